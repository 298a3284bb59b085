// Alarm rules and durations typed by an operator: what is taken and what each mistake says.
#include "logdata/alarm_rule.h"

#include <gtest/gtest.h>

namespace datrel {
namespace {

TEST(AlarmRuleText, DurationsInTheirFourUnits) {
  struct Case {
    const char* text;
    double seconds;
  };
  // Each unit is turned into seconds: "2h" is 2 * 3600 = 7200. Zero is taken with or without a
  // unit.
  for (const Case& c : {Case{"0", 0}, Case{"90s", 90}, Case{"15m", 900}, Case{"2h", 7200},
                        Case{"1d", 86400}, Case{"0m", 0}}) {
    SCOPED_TRACE(c.text);
    const Result<double> d = ParseDuration(c.text, "--mkt-window");
    ASSERT_TRUE(d) << d.status().text();
    // Whole seconds of this size are exact in a double, so plain equality is enough.
    EXPECT_EQ(*d, c.seconds);
  }
  // Refused are an empty text, a number without its unit, a unit without its number, fractions,
  // signs, spaces, capital letters, longer unit names and a number that is too large.
  for (const char* bad : {"", "15", "m", "1.5h", "-2h", "2 h", "2H", "15min", "99999999999d"}) {
    SCOPED_TRACE(bad);
    const Result<double> d = ParseDuration(bad, "--mkt-window");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.failure().kind, FailureKind::Usage);
    // The message has to begin with the option's name and the text as typed, so the operator sees
    // which input was meant; the wording after that is left open.
    EXPECT_EQ(d.failure().text.rfind("--mkt-window: \"" + std::string(bad) + "\"", 0), 0u)
        << d.failure().text;
  }
}

TEST(AlarmRuleText, RulesWithTheirDefaults) {
  struct Case {
    const char* text;
    std::size_t channel;
    AlarmRule rule;
  };
  // Without further parts the delay is 0 and the kind single. In the second rule "15m" becomes 900
  // seconds, and the threshold may be negative.
  const Case cases[] = {
      {"0=above:8", 0, {AlarmDirection::Above, 8, 0, AlarmKind::Single}},
      {"2=below:-2.5:15m", 2, {AlarmDirection::Below, -2.5f, 900, AlarmKind::Single}},
      {"1=above:8:1h:cumulative", 1, {AlarmDirection::Above, 8, 3600, AlarmKind::Cumulative}},
      {"7=below:2:0:single", 7, {AlarmDirection::Below, 2, 0, AlarmKind::Single}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ChannelRule> r = ParseAlarmOption(c.text);
    ASSERT_TRUE(r) << r.status().text();
    EXPECT_EQ(r->channel, c.channel);
    EXPECT_EQ(r->rule, c.rule);
  }
}

TEST(AlarmRuleText, EachMistakeIsNamed) {
  struct Case {
    const char* text;
    const char* says;
  };
  // Each text breaks one part of the rule, and the message quotes that part. "0=above:8:15" fails
  // because a delay other than 0 needs a unit.
  const Case cases[] = {
      {"above:8", "--alarm takes CH=above|below:THRESHOLD[:DELAY[:single|cumulative]], not \"above:8\""},
      {"0=above", "--alarm takes CH=above|below:THRESHOLD[:DELAY[:single|cumulative]], not \"0=above\""},
      {"0=above:8:1h:single:x", "--alarm takes CH"},
      {"x=above:8", "--alarm: \"x\" is not a channel number"},
      {"-1=above:8", "--alarm: \"-1\" is not a channel number"},
      {"0=over:8", "--alarm: \"over\" is neither above nor below"},
      {"0=above:nan", "--alarm: \"nan\" is not a number"},
      {"0=above:8:15", "--alarm: \"15\" is not a duration"},
      {"0=above:8:15m:total", "--alarm: \"total\" is neither single nor cumulative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ChannelRule> r = ParseAlarmOption(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().kind, FailureKind::Usage);
    // Compared as a beginning, so an entry may give the whole message or just its start.
    EXPECT_EQ(r.failure().text.rfind(c.says, 0), 0u) << r.failure().text;
  }
}

TEST(AlarmRuleText, RulesReadBackFromTheirText) {
  // 0.1f has no exact binary form: the text must carry enough digits to lead back to the very same
  // float, or the comparison below fails.
  for (const AlarmRule& rule :
       {AlarmRule{AlarmDirection::Above, 8, 0, AlarmKind::Single},
        AlarmRule{AlarmDirection::Below, -2.25f, 900, AlarmKind::Single},
        AlarmRule{AlarmDirection::Above, 0.1f, 86400, AlarmKind::Cumulative}}) {
    const std::string text = RuleTextOf(rule);
    SCOPED_TRACE(text);
    const Result<AlarmRule> back = ParseRuleText(text, "rule", text);
    ASSERT_TRUE(back) << back.status().text();
    EXPECT_EQ(*back, rule);
  }
}

}  // namespace
}  // namespace datrel
