/*
 * Turns alarm rules and durations typed by an operator into values, and a rule back into text.
 * ParseAlarmOption cuts off the channel at the first '=' and hands the rest to ParseRuleText,
 * which splits it at the colons and gives the pieces to PlainDecimal and ParseDuration. A piece
 * that does not fit comes back as a Usage failure that quotes it, and the first failure ends the
 * parse. No state is kept between calls.
 */
#include "logdata/alarm_rule.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>


namespace datrel {
namespace {

Failure Usage(std::string text) { return Failure{FailureKind::Usage, std::move(text)}; }

std::string Quote(std::string_view text) {
  // Appended rather than added up: GCC 12 at -O3 warns wrongly of overlapping copies otherwise.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

}  // namespace

std::optional<float> PlainDecimal(std::string_view text) {
  // strtod would skip leading blanks and take "nan" and hex; a figure typed is a plain decimal.
  if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string_view::npos) {
    return std::nullopt;
  }
  // strtod needs a terminating NUL, which a view into a longer text does not have.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The character filter lets "1e" and "1-2" through; strtod stops early on both, so the end
  // pointer rejects them. "1e999" becomes infinity and fails the finite test. The bound is checked
  // on the double, before the narrowing to float.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || std::fabs(value) > 1e9) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

Result<double> ParseDuration(std::string_view text, std::string_view option) {
  const auto bad = [&] {
    return Usage(std::string(option) + ": " + Quote(text) +
                 " is not a duration (a whole number with s, m, h or d: 90s, 15m, 2h, 1d)");
  };
  // Zero is the one duration without a unit; a lone "5" falls to the size test below. "0s" also
  // gives 0.
  if (text == "0") return 0.0;
  if (text.size() < 2) return bad();
  const std::string_view digits = text.substr(0, text.size() - 1);
  unsigned long long count = 0;
  // from_chars takes no blanks and, for an unsigned count, no sign, so "-5m" fails; a count too
  // big for the type is reported in ec. "15m" gives the digits "15", the unit 60 and 900 seconds.
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return bad();
  double unit = 0;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    default: return bad();
  }
  // Ten years is more than any log covers; beyond it a typo is likelier than a wish.
  const double seconds = static_cast<double>(count) * unit;
  // "3650d" is exactly the limit and passes; "3651d" does not.
  if (seconds > 3650.0 * 86400) return Usage(std::string(option) + ": " + Quote(text) + " is too long");
  return seconds;
}

Result<AlarmRule> ParseRuleText(std::string_view text, std::string_view option,
                                std::string_view whole) {
  const auto form = [&] {
    return Usage(std::string(option) + " takes " +
                 (option == "--alarm" ? "CH=" : "") +
                 "above|below:THRESHOLD[:DELAY[:single|cumulative]], not " + Quote(whole));
  };
  // above|below, threshold, delay, kind
  std::string_view parts[4];
  std::size_t count = 0;
  std::string_view rest = text;
  while (true) {
    // Tested before a piece is stored, so a fifth piece is refused rather than written past the
    // array. A trailing colon counts as an empty piece: "above:8:" reaches ParseDuration with ""
    // and fails there.
    if (count == 4) return form();
    const std::size_t colon = rest.find(':');
    parts[count++] = rest.substr(0, colon);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (count < 2) return form();
  const std::string named = std::string(option) + ": ";
  AlarmRule rule;
  if (parts[0] == "above") {
    rule.direction = AlarmDirection::Above;
  } else if (parts[0] == "below") {
    rule.direction = AlarmDirection::Below;
  } else {
    return Usage(named + Quote(parts[0]) + " is neither above nor below");
  }
  const std::optional<float> threshold = PlainDecimal(parts[1]);
  if (!threshold) return Usage(named + Quote(parts[1]) + " is not a number");
  rule.threshold = *threshold;
  // Pieces left out keep the defaults of AlarmRule: no delay, single.
  if (count > 2) {
    Result<double> delay = ParseDuration(parts[2], option);
    if (!delay) return delay.failure();
    rule.delaySeconds = *delay;
  }
  if (count > 3) {
    if (parts[3] == "single") {
      rule.kind = AlarmKind::Single;
    } else if (parts[3] == "cumulative") {
      rule.kind = AlarmKind::Cumulative;
    } else {
      return Usage(named + Quote(parts[3]) + " is neither single nor cumulative");
    }
  }
  return rule;
}

// Writes all four parts whatever their values, so a rule of below 2 without delay becomes
// "below:2:0:single". The delay is rounded to whole seconds, as ParseDuration takes no fractions:
// 900 gives "900s".
std::string RuleTextOf(const AlarmRule& rule) {
  // The shortest text that reads back as the same float: "0.1", not "0.100000001".
  char threshold[64];
  const auto written = std::to_chars(threshold, threshold + sizeof threshold, rule.threshold);
  char delay[32];
  std::snprintf(delay, sizeof delay, "%.0fs", rule.delaySeconds);
  return std::string(rule.direction == AlarmDirection::Above ? "above:" : "below:") +
         std::string(threshold, written.ptr) + ":" + (rule.delaySeconds > 0 ? delay : "0") + ":" +
         (rule.kind == AlarmKind::Cumulative ? "cumulative" : "single");
}

Result<ChannelRule> ParseAlarmOption(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return Usage("--alarm takes CH=above|below:THRESHOLD[:DELAY[:single|cumulative]], not " +
                 Quote(text));
  }
  ChannelRule out;
  const std::string_view number = text.substr(0, equals);
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), out.channel);
  if (number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) {
    return Usage("--alarm: " + Quote(number) + " is not a channel number");
  }
  // The whole option goes along so that a message about the wrong form quotes what was typed,
  // channel included.
  Result<AlarmRule> rule = ParseRuleText(text.substr(equals + 1), "--alarm", text);
  if (!rule) return rule.failure();
  out.rule = *rule;
  return out;
}

}  // namespace datrel
