// Which channels a log shows and the graph layout that follows: the first step of the
// statistics pass, kept here so that a download's save writes the layout the graph will use.
#pragma once

#include <cstdint>

#include "logdata/log_data_set.h"

namespace datrel {

inline constexpr std::uint32_t kLayoutCommonAxis = 3;    // one value axis for all channels
inline constexpr std::uint32_t kLayoutBands = 4;         // one band per channel
inline constexpr std::uint32_t kLayoutTempHumidity = 5;  // temperature and humidity, two axes

// The display options the layout depends on.
struct LayoutOptions {
  bool ShowDewPoint = false;    // "Show Dew Point"
  bool ShowTHCombined = false;  // "Show TH in combined mode"
  bool operator==(const LayoutOptions&) const = default;
};

// A temperature, humidity and dew-point log whose dew point is not shown.
bool DropsDewPoint(const LogDataSet& log, const LayoutOptions& options);

// The layout of the log with the options: 5 for a temperature, humidity and dew-point log with
// both options on, else 3 when every channel shown has the same unit, else 4. Reads no rows.
std::uint32_t ChooseLayout(const LogDataSet& log, const LayoutOptions& options);

}  // namespace datrel
