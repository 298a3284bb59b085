/*
 * Turns a channel's stored unit and its raw figures into the texts shown to the operator.
 * ChannelDisplayOf first settles which unit code applies, through ShownCode, and then builds the
 * unit, label and caption from that code's texts, or from the stored text when no code fits.
 * FigureText rounds on decimal digits instead of binary values, and FigureWithUnit appends a unit
 * to its result. Nothing is kept between calls.
 */
#include "views/figure_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "views/axis_ticks.h"

namespace datrel {

namespace {

constexpr std::string_view kNotANumber = "\xE2\x80\x94";  // —

// The unit code whose texts a channel shows, or none when its stored text is no unit the
// table knows.
std::optional<ChannelUnit> ShownCode(const LogView& log, std::size_t channel) {
  // Indexes without a check, so the caller must have made sure that channel is below kMaxChannels.
  const ChannelInfo& info = log.channels[channel];
  if (UnitTextsFor(info.UnitCode, log.userUnits).unitText == info.UnitText) return info.UnitCode;
  struct Known {
    std::string_view text;
    ChannelUnit code;
  };
  static constexpr Known kKnown[] = {
      {"oC", kUnitCelsius},     {"\xA1\xE6", kUnitCelsius}, {"F", kUnitFahrenheit},
      {"\xA8\x48", kUnitFahrenheit}, {"%RH", kUnitHumidity}, {"DP", kUnitDewPoint},
  };
  for (const Known& k : kKnown) {
    if (info.UnitText == k.text) return k.code;
  }
  return std::nullopt;
}

}  // namespace

std::string FigureText(double value, int decimals) {
  if (!std::isfinite(value)) return std::string(kNotANumber);
  const std::size_t places = decimals == 3 || decimals == 2 ? static_cast<std::size_t>(decimals) : 1;
  // The values are 32-bit floats: digits past a float's are noise of the arithmetic.
  char buffer[400];
  // A double beyond float's range cannot be narrowed, so it is written as a double; its at most
  // 309 digits and sign still fit the buffer.
  const auto written = std::fabs(value) <= std::numeric_limits<float>::max()
                           ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                           std::chars_format::fixed)
                           : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  std::string fraction(dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1));
  // Pads with zeros or cuts to one digit past the places kept; that digit alone decides the
  // rounding.
  fraction.resize(places + 1, '0');
  std::string digits = std::string(text.substr(0, dot)) + fraction.substr(0, places);
  if (fraction[places] >= '5') {  // half away from zero
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    // Every digit was a 9, so the carry needs a new leading digit: 99.96 with one decimal goes
    // from "999" to "000" to "1000", giving "100.0".
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string out = digits.substr(0, digits.size() - places) + "." + digits.substr(digits.size() - places);
  // The sign returns only if a nonzero digit is left: -0.04 with one decimal gives "0.0".
  if (negative && digits.find_first_not_of('0') != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

ChannelDisplay ChannelDisplayOf(const LogView& log, std::size_t channel) {
  ChannelDisplay out;
  if (channel >= kMaxChannels) return out;
  const std::optional<ChannelUnit> code = ShownCode(log, channel);
  if (!code) {
    out.unit = DisplayUnit(log.channels[channel].UnitText);
    out.label = out.caption = out.unit;
    return out;
  }
  const UnitTexts texts = UnitTextsFor(*code, log.userUnits);
  if (*code == kUnitCelsius || *code == kUnitFahrenheit) {
    out.unit = DisplayUnit(texts.unitText);
    out.label = "Temp(" + out.unit + ")";  // Fahrenheit's own label is the bare unit
  } else if (*code == kUnitDewPoint) {
    // Computed in the scale of the first channel (Fahrenheit when that one is).
    const bool fahrenheit = channel != 0 && ShownCode(log, 0) == kUnitFahrenheit;
    // A first channel without a known code, or a dew point on channel 0 itself, falls to Celsius.
    out.unit = DisplayUnit(fahrenheit ? "F" : "oC");
    out.kind = "Dew point";
    out.label = DisplayUnit(texts.axisLabel) + "(" + out.unit + ")";
    out.caption = texts.unitText + " " + out.unit;
    return out;
  } else {
    out.unit = DisplayUnit(texts.unitText);
    out.label = DisplayUnit(texts.axisLabel);
  }
  out.caption = out.unit;
  return out;
}

std::string FigureWithUnit(double value, int decimals, const std::string& unit) {
  std::string out = FigureText(value, decimals);
  if (!unit.empty()) out += " " + unit;
  return out;
}

}  // namespace datrel
