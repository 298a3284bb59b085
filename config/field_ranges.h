// The values each editable number of the record may take for a family's Write. The property
// panes, datrel-cli's edits and the engine's Write all check through RangeOf and CheckRange, so
// an out-of-range value is refused the same way wherever it was typed, and never sent.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "config/config_write.h"
#include "config/logger_config.h"

namespace datrel {

struct FieldRange {
  std::string name;  // as the panes call the field: "Logging Interval", "CH2 High"
  double low = 0;    // inclusive, in the record's units
  double high = 0;
  bool single = false;  // the record keeps a float: the bounds count at float precision
  double unit = 1;      // record units per unit the operator types (KD21/KD50 offsets: 10)
};

// All that a record member of type T holds, under the name an out-of-range text gives it.
template <typename T>
FieldRange HeldRange(std::string name) {
  return {std::move(name), static_cast<double>(std::numeric_limits<T>::lowest()),
          static_cast<double>(std::numeric_limits<T>::max()), std::is_floating_point_v<T>};
}

// What a family's Write accepts: the numbers its frame carries, and the lowest logging
// interval it takes.
struct WriteRanges {
  std::vector<CarriedNumber> carried;
  double lowestLogInterval = 2;  // " 2-86400." on most panes; the PV608 takes 1, some KD10s 10
};

// The range of field[index] for a Write: the pane's hint where the panes give one (the sampling
// and logging intervals, the delay, the start time), else what the write frame carries, else
// what the record holds.
FieldRange RangeOf(const WriteRanges& write, const LoggerConfig& config, NumberField field,
                   std::size_t index = 0);

// The one range check. `value` is in the record's units; `typed` is the value as the operator
// wrote it. A value outside is refused with "Logging Interval: -5 is outside 2 to 86400.".
Status CheckRange(const FieldRange& range, double value, std::string_view typed);

// Numbers as the range texts write them: the shortest text that reads back the same, in fixed
// notation (100000, -3276.8).
std::string NumberText(double value);
std::string NumberText(float value);

// Every number the write frame carries, against its range: refused with the texts of those
// outside, one a line.
Status CheckCarriedRanges(const WriteRanges& write, const LoggerConfig& config);

}  // namespace datrel
