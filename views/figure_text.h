// How every view writes a channel's figures and names its unit: the graph header, the status
// bar readout, the data list's titles, the summary pane, the limits dialog, datrel-cli's show
// and the cold-chain report. Files and table exports keep the stored bytes instead.
#pragma once

#include <cstddef>
#include <string>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

// A figure (value, extreme, average, MKT, limit) with 3, 2 or otherwise 1 decimals. It is
// rounded half away from zero from the shortest decimal that reads back as the same 32-bit
// float, so that a mean taken in single or in double precision shows the same text (the mean
// of 20.4 and 20.5 is 20.5, not 20.4 from the double just below 20.45). Never "-0.0";
// "—" for a value that is not a number.
std::string FigureText(double value, int decimals);

// A channel's unit as the operator reads it, decided by its unit code so that a log shows the
// same texts right after a download and after it was opened from its file.
struct ChannelDisplay {
  std::string unit;     // behind figures: "°C", "°F", "%RH"; a dew point in its temperature's scale
  std::string kind;     // what the unit alone does not tell: "Dew point" (a temperature's unit); else empty
  std::string label;    // the graph's name for it: "Temp(°C)", "Humi(%RH)", "Dew Point(°C)", "Voltage(mV)"
  std::string caption;  // where the unit stands alone: the unit, "DP °C" for a dew point
};

// UTF-8. A stored text that is not the one of the channel's unit code (an eight-channel file
// keeps code 0 on every channel) decides instead: "oC", "F", "%RH" and "DP" as their codes,
// anything else shown as stored (DisplayUnit). A channel past the table gives empty texts.
ChannelDisplay ChannelDisplayOf(const LogView& log, std::size_t channel);

// "20.5 °C": the figure and the channel's unit; the figure alone when the unit is empty.
std::string FigureWithUnit(double value, int decimals, const std::string& unit);

}  // namespace datrel
