/*
 * Decides which values an editable number may take and words the refusal. RangeOf starts from what
 * the record holds and applies the hint or the frame's bounds, CheckRange tests one value against
 * the result, and CheckCarriedRanges does both for each number of a frame, gathering the refusals
 * into one text.
 */
#include "config/field_ranges.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "config/field_description.h"

namespace datrel {

namespace {

// Fixed notation: 100000 rather than 1e+05.
template <typename T>
std::string FixedText(T value) {
  // Even the longest double in fixed notation, with over 300 digits, fits in 400 characters, so
  // the error code is not looked at.
  std::array<char, 400> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return std::string(text.data(), result.ptr);
}

}  // namespace

std::string NumberText(double value) { return FixedText(value); }
// Kept apart from the double form: 0.1f prints as 0.1 here but as 0.10000000149011612 once
// widened.
std::string NumberText(float value) { return FixedText(value); }

FieldRange RangeOf(const WriteRanges& write, const LoggerConfig& config, NumberField field,
                   std::size_t index) {
  FieldRange range = HeldRangeOf(config, field, index);
  // A hint replaces the held range outright, and the frame's bounds are then not consulted.
  if (const auto hint = Describe(field).hint(config, write.lowestLogInterval)) {
    range.low = hint->first;
    range.high = hint->second;
    return range;
  }
  for (const CarriedNumber& n : write.carried) {
    if (n.field != field || n.index != index) continue;
    range.low = std::max(range.low, n.low);
    range.high = std::min(range.high, n.high);
  }
  return range;
}

Status CheckRange(const FieldRange& range, double value, std::string_view typed) {
  double low = range.low;
  double high = range.high;
  // As a float, -3276.8 is about -3276.80005, which would fall below the double bound -3276.8 and
  // be refused.
  if (range.single) {
    low = static_cast<float>(low);
    high = static_cast<float>(high);
  }
  // Written as "not inside" so that NaN is outside too.
  if (value >= low && value <= high) return Status::Done();
  return Status::Failed(FailureKind::Refused, range.name + ": " + std::string(typed) + " is outside " +
                                                  NumberText(range.low / range.unit) + " to " +
                                                  NumberText(range.high / range.unit) + ".");
}

Status CheckCarriedRanges(const WriteRanges& write, const LoggerConfig& config) {
  std::string lines;
  for (const CarriedNumber& n : write.carried) {
    const FieldRange range = RangeOf(write, config, n.field, n.index);
    const double value = NumberValue(config, n.field, n.index);
    const std::string shown = range.single ? NumberText(static_cast<float>(value)) : NumberText(value);
    if (const Status checked = CheckRange(range, value, shown); !checked) {
      if (!lines.empty()) lines += "\r\n";
      lines += checked.text();
    }
  }
  if (lines.empty()) return Status::Done();
  return Status::Failed(FailureKind::Refused, lines);
}

}  // namespace datrel
