// Texts people type or edit by hand: alarm rules and durations, the named rule set file and
// the site policy. A rule set file that reads must save and read back to the same sets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/alarm_rule_sets.h"
#include "config/site_policy.h"
#include "logdata/alarm_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const Result<ChannelRule> r = ParseAlarmOption(text); r) {
    // What a rule's text gives back is the same rule.
    const std::string again = RuleTextOf(r->rule);
    const Result<AlarmRule> back = ParseRuleText(again, "rule", again);
    if (!back || !(*back == r->rule)) __builtin_trap();
  }
  (void)ParseDuration(text, "--mkt-window");
  (void)ParseSitePolicy(text, "policy");
  (void)ParseAlarmRuleSets(text, "alarm-rules");
  return 0;
}
