/*
 * Decides which values a number of the record may take for a write, and words the refusal. RangeOf
 * starts from what the record's type holds, then lets a pane's hint replace that range or, without
 * a hint, narrows it to what the frame's bytes carry. CheckRange compares one value with such a
 * range, and CheckCarriedRanges does so for the numbers listed in the WriteRanges. The range and
 * name of StartParam follow the record's current StartMode, so the mode has to be set before the
 * parameter is checked.
 */
#include "config/field_ranges.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace datrel {

namespace {

// The panes' hints (" 1-240", " 2-86400.", " 0-43200", "HHMMSS").
constexpr double kSamplingLow = 1;
constexpr double kSamplingHigh = 240;
// Only the upper end is fixed; the lower one comes with the WriteRanges as lowestLogInterval.
constexpr double kLoggingHigh = 86400;
constexpr double kDelayHigh = 43200;
constexpr double kStartTimeHigh = 235959;

// Indexes count from 0 and the shown channels from 1: index 0 with "High" gives "CH1 High".
std::string Channel(std::size_t index, const char* what) {
  return "CH" + std::to_string(index + 1) + " " + what;
}

// What the record itself holds, named as the panes name the field.
FieldRange RecordRange(const LoggerConfig& config, NumberField field, std::size_t index) {
  switch (field) {
    case NumberField::SamplingInterval: return HeldRange<std::uint8_t>("Sampling Interval");
    case NumberField::LogInterval: return HeldRange<std::uint32_t>("Logging Interval");
    case NumberField::DownMode: return HeldRange<std::uint8_t>("Downmode");
    case NumberField::LogStartMode:
    case NumberField::StartMode: return HeldRange<std::uint8_t>("Start Mode");
    case NumberField::StopMode: return HeldRange<std::uint8_t>("Stop Mode");
    case NumberField::StartDelay: return HeldRange<std::int32_t>("Delay Time");
    case NumberField::AlarmSwitch: return HeldRange<std::uint8_t>("Alarm");
    case NumberField::LcdSwitch: return HeldRange<std::uint8_t>("LCD");
    case NumberField::PowerMode: return HeldRange<std::uint8_t>("Power");
    case NumberField::TemperatureUnit: return HeldRange<std::uint8_t>("Temperature Type");
    case NumberField::FireRate: return HeldRange<std::uint8_t>("Firerate");
    case NumberField::StartParam:
      // Modes other than 2 share the delay's name, including those for which Hint has no range.
      return HeldRange<std::int32_t>(config.StartMode == 2 ? "Set Start Time" : "Delay Time");
    case NumberField::HighLimit: return HeldRange<std::int32_t>(Channel(index, "High"));
    case NumberField::LowLimit: return HeldRange<std::int32_t>(Channel(index, "Low"));
    case NumberField::Offset: return HeldRange<float>(Channel(index, "Offset"));
    case NumberField::AuxValue: return HeldRange<std::int32_t>("AuxValue");
  }
  return {};
}

// The panes' hint for the field, where they give one.
std::optional<std::pair<double, double>> Hint(const WriteRanges& write, const LoggerConfig& config,
                                              NumberField field) {
  switch (field) {
    case NumberField::SamplingInterval: return std::pair{kSamplingLow, kSamplingHigh};
    case NumberField::LogInterval: return std::pair{write.lowestLogInterval, kLoggingHigh};
    case NumberField::StartDelay: return std::pair{0.0, kDelayHigh};
    case NumberField::StartParam:
      // A delay in seconds for a delayed start, hhmmss for a timed one.
      if (config.StartMode == 1) return std::pair{0.0, kDelayHigh};
      if (config.StartMode == 2) return std::pair{0.0, kStartTimeHigh};
      // In other modes the parameter has no hint, so RangeOf falls back to the bytes of the frame.
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The index matters only for the limits and offsets and must lie within their arrays. Integers of
// 32 bits and floats widen to double without loss.
double ValueOf(const LoggerConfig& c, NumberField field, std::size_t i) {
  switch (field) {
    case NumberField::SamplingInterval: return c.SamplingInterval;
    case NumberField::LogInterval: return c.LogInterval;
    case NumberField::DownMode: return c.DownMode;
    case NumberField::LogStartMode: return c.LogStartMode;
    case NumberField::StopMode: return c.StopMode;
    case NumberField::StartDelay: return c.StartDelay;
    case NumberField::AlarmSwitch: return c.AlarmSwitch;
    case NumberField::LcdSwitch: return c.LcdSwitch;
    case NumberField::PowerMode: return c.PowerMode;
    case NumberField::TemperatureUnit: return c.TemperatureUnit;
    case NumberField::FireRate: return c.FireRate;
    case NumberField::StartMode: return c.StartMode;
    case NumberField::StartParam: return c.StartParam;
    case NumberField::HighLimit: return c.HighLimit[i];
    case NumberField::LowLimit: return c.LowLimit[i];
    case NumberField::Offset: return c.Offset[i];
    case NumberField::AuxValue: return c.AuxValue;
  }
  return 0;
}

}  // namespace

namespace {

// Fixed notation: 100000 rather than 1e+05.
template <typename T>
std::string FixedText(T value) {
  // The longest double in fixed notation takes fewer than 330 characters, so the conversion cannot
  // run out of room and its error code needs no check.
  std::array<char, 400> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return std::string(text.data(), result.ptr);
}

}  // namespace

std::string NumberText(double value) { return FixedText(value); }
// Kept apart from the double version for the shortest text: 0.1f prints as 0.1, but widened to
// double first it would print as 0.10000000149011612.
std::string NumberText(float value) { return FixedText(value); }

FieldRange RangeOf(const WriteRanges& write, const LoggerConfig& config, NumberField field,
                   std::size_t index) {
  FieldRange range = RecordRange(config, field, index);
  // A hint replaces the range instead of narrowing it, and the carried bytes are then not
  // consulted: SamplingInterval gets 1 to 240, not the 0 to 255 of its byte.
  if (const auto hint = Hint(write, config, field)) {
    range.low = hint->first;
    range.high = hint->second;
    return range;
  }
  // A 32-bit AuxValue sent in 16 bits is narrowed here to -32768 to 32767. A number that the frame
  // does not carry keeps the record's range.
  for (const CarriedNumber& n : write.carried) {
    if (n.field != field || n.index != index) continue;
    range.low = std::max(range.low, n.low);
    range.high = std::min(range.high, n.high);
  }
  return range;
}

std::optional<std::string> CheckRange(const FieldRange& range, double value, std::string_view typed) {
  double low = range.low;
  double high = range.high;
  // A float value must meet bounds rounded the same way: 327.67 as a float widens to about
  // 327.670013, which is above the double 327.67 and would be refused at its own limit.
  if (range.single) {
    low = static_cast<float>(low);
    high = static_cast<float>(high);
  }
  // Written as "not inside" so that NaN is outside too.
  if (value >= low && value <= high) return std::nullopt;
  // Shows the unrounded bounds, divided by the unit, so the text reads 327.67 and not the widened
  // float. The unit must not be 0.
  return range.name + ": " + std::string(typed) + " is outside " + NumberText(range.low / range.unit) +
         " to " + NumberText(range.high / range.unit) + ".";
}

std::optional<std::string> CheckCarriedRanges(const WriteRanges& write, const LoggerConfig& config) {
  std::string lines;
  for (const CarriedNumber& n : write.carried) {
    const FieldRange range = RangeOf(write, config, n.field, n.index);
    const double value = ValueOf(config, n.field, n.index);
    // Goes through the float version where the field is one, so the message shows the short
    // decimal.
    const std::string shown = range.single ? NumberText(static_cast<float>(value)) : NumberText(value);
    if (const auto text = CheckRange(range, value, shown)) {
      // Each failure gets its own line, and the loop runs on so that one message names them all.
      if (!lines.empty()) lines += "\r\n";
      lines += *text;
    }
  }
  // No text means that each carried number is in range; an empty string is not returned.
  if (lines.empty()) return std::nullopt;
  return lines;
}

}  // namespace datrel
