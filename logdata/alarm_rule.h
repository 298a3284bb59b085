// An alarm rule on a channel: a threshold, a delay and whether one run or the time beyond it
// in total trips it; and rules and durations as an operator types them ("0=above:8:15m",
// "90s"). Saved with a log and in named rule sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace datrel {

enum class AlarmDirection : std::uint8_t { Above, Below };
enum class AlarmKind : std::uint8_t { Single, Cumulative };

// Beyond the threshold means greater than it (Above) or less than it (Below); a value equal to
// it, or not a number, is not beyond and ends a run.
struct AlarmRule {
  AlarmDirection direction = AlarmDirection::Above;
  float threshold = 0;
  double delaySeconds = 0;  // 0: instant
  AlarmKind kind = AlarmKind::Single;
  bool operator==(const AlarmRule&) const = default;
};

// A plain decimal number of the C locale ("-2", "8.5", "1e3"), at most 1e9 either side; no
// blanks, "nan" or hex.
std::optional<float> PlainDecimal(std::string_view text);

// A whole number of seconds, minutes, hours or days: "90s", "15m", "2h", "1d"; "0" alone is no
// time at all. A Usage failure says what is wrong, naming `option`.
Result<double> ParseDuration(std::string_view text, std::string_view option);

// "above|below:THRESHOLD[:DELAY[:single|cumulative]]", the delay 0 and the kind single unless
// given; a Usage failure names `option` and, for the wrong form, `whole`, the text it came in.
Result<AlarmRule> ParseRuleText(std::string_view text, std::string_view option,
                                std::string_view whole);

// The same form as ParseRuleText reads: "above:8:900s:cumulative", "below:2".
std::string RuleTextOf(const AlarmRule& rule);

struct ChannelRule {
  std::size_t channel = 0;  // from 0, as --limit counts
  AlarmRule rule;
  bool operator==(const ChannelRule&) const = default;
};

// "CH=above|below:THRESHOLD[:DELAY[:single|cumulative]]". Whether the log has channel CH is
// the caller's to check.
Result<ChannelRule> ParseAlarmOption(std::string_view text);

}  // namespace datrel
