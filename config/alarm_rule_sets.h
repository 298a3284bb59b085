// Named alarm rule sets ("Vaccine fridge 2–8 °C") kept beside the settings in a text file of
// their own, so that a site sets its rules once and applies them to every log. A rule names a
// unit, not a channel: it applies to each channel of a log whose unit reads that way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "logdata/alarm_rule.h"

namespace datrel {

struct UnitRule {
  std::string unit;  // as a channel's unit is shown alone: "°C", "°F", "%RH", "DP °C"
  AlarmRule rule;
  bool operator==(const UnitRule&) const = default;
};

struct AlarmRuleSet {
  std::string name;
  std::vector<UnitRule> rules;
  bool operator==(const AlarmRuleSet&) const = default;
};

// "<config dir>/alarm-rules". Lines: "[NAME]" starts a set; "UNIT=above|below:THRESHOLD[:DELAY
// [:single|cumulative]]" is one of its rules; empty lines and lines from "#" are skipped.
std::string AlarmRuleSetsPath(const std::string& configDir);

// The sets in the order of the file; none when there is no file. Fails as I/O for a file that
// cannot be read and as format, naming each line ("<path>:<line>: ..."), for lines it does not
// understand, a rule before any set or a name given twice; nothing is taken then.
Result<std::vector<AlarmRuleSet>> LoadAlarmRuleSets(const std::string& configDir);

// The same for the file's text; `path` names it in the failure.
Result<std::vector<AlarmRuleSet>> ParseAlarmRuleSets(std::string_view text, const std::string& path);

// Writes the sets whole or not at all. Fails as usage, before anything is written, for a name
// that is empty, given twice or holds a line break, and for a unit that is empty or holds "="
// or a line break; as I/O when the file cannot be written.
Status SaveAlarmRuleSets(const std::string& configDir, const std::vector<AlarmRuleSet>& sets);

// The set of that name; nullptr when there is none.
const AlarmRuleSet* FindRuleSet(const std::vector<AlarmRuleSet>& sets, std::string_view name);

}  // namespace datrel
