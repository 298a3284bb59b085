// Alarm rules and durations as an operator types them: "0=above:8:15m:cumulative", "90s".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "views/alarm_rules.h"

namespace datrel {

// A plain decimal number of the C locale ("-2", "8.5", "1e3"), at most 1e9 either side; no
// blanks, "nan" or hex.
std::optional<float> PlainDecimal(std::string_view text);

// A whole number of seconds, minutes, hours or days: "90s", "15m", "2h", "1d"; "0" alone is no
// time at all. A Usage failure says what is wrong, naming `option`.
Result<double> ParseDuration(std::string_view text, std::string_view option);

struct ChannelRule {
  std::size_t channel = 0;  // from 0, as --limit counts
  AlarmRule rule;
};

// "CH=above|below:THRESHOLD[:DELAY[:single|cumulative]]", the delay 0 and the kind single
// unless given. Whether the log has channel CH is the caller's to check.
Result<ChannelRule> ParseAlarmOption(std::string_view text);

// "above 8 for 15 min in total", "below 2", "above 8 for 1 h in a row": a rule in words.
std::string AlarmRuleText(const AlarmRule& rule, int decimals);

}  // namespace datrel
