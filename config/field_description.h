// One description per editable number of the record: where it lives, the name datrel-cli
// takes, the range the panes and the Write check, and how a write frame carries it. The
// pane items that show the record are described beside them (config/pane_traits.h reads them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "config/field_ranges.h"
#include "config/logger_config.h"

namespace datrel {

struct NumberDescription {
  NumberField field;
  const char* cliName;
  std::size_t count;      // 1, or the array size
  const char* rangeName;  // as the panes call it; per channel after "CH<n> "
  double low;             // what the record holds
  double high;
  bool single;  // the record keeps a float
  // The panes' hint, where they give one; `lowestLogInterval` is that of the Write.
  std::optional<std::pair<double, double>> (*hint)(const LoggerConfig& config, double lowestLogInterval);
  // A plain write carries it in this many bytes (1 or 4; 0: only in forms of its own), signed or not.
  std::uint8_t wireBytes;
  bool wireSigned;
  double (*get)(const LoggerConfig& config, std::size_t index);
  // `value` lies inside what the record holds.
  void (*set)(LoggerConfig& config, std::size_t index, double value);
  bool perChannel = false;
  // Where the name follows the record; nullptr where it does not.
  const char* (*rangeNameOf)(const LoggerConfig& config) = nullptr;
};

// Every editable number, in the order of NumberField.
std::span<const NumberDescription> NumberDescriptions();
const NumberDescription& Describe(NumberField field);

inline double NumberValue(const LoggerConfig& config, NumberField field, std::size_t index = 0) {
  return Describe(field).get(config, index);
}

// What the record holds of field[index], under the name the panes give it ("CH2 High").
FieldRange HeldRangeOf(const LoggerConfig& config, NumberField field, std::size_t index = 0);

}  // namespace datrel
