// Round ticks of the graph's axes and the units as the plot shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "views/axis_ticks.h"

namespace datrel {
namespace {

// Checks where the ticks of the value and time axes fall, how they are labelled, and how units
// read on the plot. Tables pin down exact steps and labels, while sweeps over many ranges check
// general rules such as the tick limit, round steps and distinct neighbouring labels. Value ticks
// reach to or past both ends of the range, whereas time ticks stay inside it. Time cases are
// written as calendar dates and turned into seconds here.
std::int64_t At(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  return SecondsFromCivil({{year, month, day}, hour, minute, second});
}

TEST(ValueTicks, CoverTheRangeOnRoundSteps) {
  struct Case {
    double low, high;
    int maxTicks;
    double first, step;
    int count, decimals;
  };
  // The smallest round step that fits is taken: for -1000 to 100000, steps of 20000 would need 7
  // ticks, so 25000 is used with 6. Zero is a multiple of every step, so a range across it needs a
  // tick on each side as well, which is why a limit of 2 yields 3.
  const Case cases[] = {
      {20, 60, 6, 20, 10, 5, 0},           // a gas band: 20, 30, ... 60, not 20, 28, 36
      {-12.3, 47.9, 8, -20, 10, 8, 0},
      {0, 1, 5, 0, 0.25, 5, 2},
      {0.001, 0.004, 4, 0.001, 0.001, 4, 3},
      {25, 25, 5, 22, 2, 4, 0},            // one value: widened around it
      {-0.5, 0.2, 2, -0.5, 0.5, 3, 1},     // across zero three ticks are the fewest
      {-1000, 100000, 6, -25000, 25000, 6, 0},
      {60, 20, 6, 20, 10, 5, 0},           // ends in either order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
    const ValueTicks t = RoundValueTicks(c.low, c.high, c.maxTicks);
    EXPECT_NEAR(t.first, c.first, 1e-9);
    EXPECT_NEAR(t.step, c.step, 1e-12);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.decimals, c.decimals);
  }
}

// Over many ranges: the ticks cover the range, keep to the limit, and no smaller round step
// would have done.
TEST(ValueTicks, TheSmallestRoundStepThatFits) {
  // Scales the step into 1 to 10: 0.25 has the power 0.1 and gives 2.5. Rounding the logarithm
  // down, not towards zero, keeps this right for steps under 1.
  const auto mantissaOf = [](double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    return step / power;
  };
  for (double low : {-273.15, -40.0, -0.5, 0.0, 3.0, 19.96, 1000.0}) {
    for (double width : {0.003, 0.7, 5.0, 37.5, 120.0, 9999.0}) {
      // Starts at 3, since a range across zero cannot do with fewer ticks.
      for (int maxTicks : {3, 4, 6, 11, 16}) {
        const double high = low + width;
        SCOPED_TRACE(std::to_string(low) + " + " + std::to_string(width) + " in " + std::to_string(maxTicks));
        const ValueTicks t = RoundValueTicks(low, high, maxTicks);
        const double m = mantissaOf(t.step);
        EXPECT_TRUE(std::abs(m - 1) < 1e-9 || std::abs(m - 2) < 1e-9 || std::abs(m - 2.5) < 1e-9 ||
                    std::abs(m - 5) < 1e-9)
            << t.step;
        EXPECT_LE(t.first, low + 1e-9);
        EXPECT_GE(t.Last(), high - 1e-9);
        EXPECT_LE(t.count, maxTicks);
        EXPECT_GE(t.count, 2);
        // The remainder is taken to the nearest multiple, so a first tick a hair under one gives
        // nearly 0 and not nearly a whole step.
        EXPECT_NEAR(std::remainder(t.first, t.step), 0.0, t.step * 1e-6);
        // The next smaller round step needs more ticks than allowed.
        const double smaller = std::abs(m - 1) < 1e-9 ? t.step / 2 : std::abs(m - 2) < 1e-9 ? t.step / 2
                               : std::abs(m - 2.5) < 1e-9 ? t.step * 0.8 : t.step / 2;
        // The nudges of 1e-9 keep a bound that lies on a tick from being rounded one step further
        // out, which would count a tick too many and let too large a step pass.
        const double first = std::floor(low / smaller + 1e-9) * smaller;
        const double last = std::ceil(high / smaller - 1e-9) * smaller;
        EXPECT_GT(std::llround((last - first) / smaller) + 1, maxTicks) << smaller;
      }
    }
  }
}

TEST(ValueTicks, LabelsShowTheStepAndNeverMinusZero) {
  // A step of 0.25 gives every label two decimals, zero included; the step of 10 further down
  // gives none.
  const ValueTicks quarter = RoundValueTicks(-0.5, 0.5, 5);
  std::vector<std::string> labels;
  for (int i = 0; i < quarter.count; ++i) labels.push_back(ValueTickLabel(quarter, i));
  EXPECT_EQ(labels, (std::vector<std::string>{"-0.50", "-0.25", "0.00", "0.25", "0.50"}));
  const ValueTicks tens = RoundValueTicks(-30, 10, 5);
  labels.clear();
  for (int i = 0; i < tens.count; ++i) labels.push_back(ValueTickLabel(tens, i));
  EXPECT_EQ(labels, (std::vector<std::string>{"-30", "-20", "-10", "0", "10"}));
}

// The two lists run in parallel, one entry per tick. A time is empty where the ticks fall on whole
// days and the date alone is the label.
struct TimeCase {
  const char* name;
  std::int64_t begin, end;
  int maxTicks;
  std::vector<std::string> times;
  std::vector<std::string> dates;  // "" where the date repeats the tick before
};

TEST(TimeTicks, FallOnRoundClockTimesLabelledWithTheirTime) {
  // Over nine minutes, one-minute steps would make 10 ticks, more than the 7 allowed, so the step
  // is two minutes. Ticks follow the clock, not the start: from 10:00:05 the first is 10:00:10.
  const TimeCase cases[] = {
      {"a nine-minute log", At(2026, 12, 1, 8, 0, 0), At(2026, 12, 1, 8, 9, 0), 7,
       {"08:00", "08:02", "08:04", "08:06", "08:08"}, {"2026-12-01", "", "", "", ""}},
      {"sixteen hours across midnight", At(2026, 12, 1, 8, 0, 0), At(2026, 12, 2, 0, 39, 0), 7,
       {"09:00", "12:00", "15:00", "18:00", "21:00", "00:00"},
       {"2026-12-01", "", "", "", "", "2026-12-02"}},
      {"realtime seconds", At(2026, 12, 1, 5, 16, 48), At(2026, 12, 1, 5, 16, 50), 7,
       {"05:16:48", "05:16:49", "05:16:50"}, {"2026-12-01", "", ""}},
      {"a minute", At(2026, 12, 1, 10, 0, 5), At(2026, 12, 1, 10, 1, 5), 7,
       {"10:00:10", "10:00:20", "10:00:30", "10:00:40", "10:00:50", "10:01:00"},
       {"2026-12-01", "", "", "", "", ""}},
      {"one row", At(2026, 12, 1, 10, 0, 7), At(2026, 12, 1, 10, 0, 7), 7, {"10:00:07"}, {"2026-12-01"}},
      {"six weeks, on Mondays", At(2026, 12, 1, 0, 0, 0), At(2027, 1, 15, 0, 0, 0), 7,
       {"", "", "", "", "", ""},
       {"2026-12-07", "2026-12-14", "2026-12-21", "2026-12-28", "2027-01-04", "2027-01-11"}},
      {"a year, every other month", At(2026, 1, 1, 0, 0, 0), At(2026, 12, 31, 23, 0, 0), 7,
       {"", "", "", "", "", ""},
       {"2026-01-01", "2026-03-01", "2026-05-01", "2026-07-01", "2026-09-01", "2026-11-01"}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TimeTicks t = RoundTimeTicks(c.begin, c.end, c.maxTicks);
    std::vector<std::string> times, dates;
    for (const TimeTick& tick : t.ticks) {
      times.push_back(tick.time);
      dates.push_back(tick.date);
      EXPECT_GE(tick.seconds, std::min(c.begin, c.end));
      EXPECT_LE(tick.seconds, std::max(c.begin, c.end));
    }
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(dates, c.dates);
  }
}

// However long the log, the ticks keep to the limit and no two read the same.
TEST(TimeTicks, NeverMoreThanAskedAndNeverTheSameLabelTwice) {
  // Two seconds before a full hour, so a span of 7 s already crosses into a new minute and hour.
  const std::int64_t begin = At(2026, 3, 29, 1, 59, 58);
  for (std::int64_t span : {0LL, 1LL, 7LL, 59LL, 61LL, 3599LL, 86399LL, 86401LL, 40LL * 86400, 400LL * 86400,
                            3LL * 365 * 86400}) {
    for (int maxTicks : {2, 3, 5, 8, 12}) {
      SCOPED_TRACE(std::to_string(span) + " s in " + std::to_string(maxTicks));
      const TimeTicks t = RoundTimeTicks(begin, begin + span, maxTicks);
      ASSERT_FALSE(t.ticks.empty());
      EXPECT_LE(t.ticks.size(), static_cast<std::size_t>(maxTicks));
      for (std::size_t i = 1; i < t.ticks.size(); ++i) {
        EXPECT_GT(t.ticks[i].seconds, t.ticks[i - 1].seconds);
        // Time and date are joined because either may be blank; equal clock times on neighbouring
        // days differ only by the date.
        const std::string a = t.ticks[i - 1].time + t.ticks[i - 1].date;
        const std::string b = t.ticks[i].time + t.ticks[i].date;
        EXPECT_NE(a, b);
      }
    }
  }
}

TEST(DisplayUnit, SymbolsOnThePlotStoredBytesElsewhere) {
  // The expected texts are UTF-8. Literals are split before C and F because these are hexadecimal
  // digits and would otherwise be read as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"oC", "\xC2\xB0" "C"},
      {"Temp(oC)", "Temp(\xC2\xB0" "C)"},
      {"Temperature/DP(oC)", "Temperature/DP(\xC2\xB0" "C)"},
      {"F", "\xC2\xB0" "F"},
      {"Temperature/DP(F)", "Temperature/DP(\xC2\xB0" "F)"},
      {"uw/cm2", "\xC2\xB5W/cm\xC2\xB2"},
      {"ug/m3", "\xC2\xB5g/m\xC2\xB3"},
      {"\xA1\xE6", "\xC2\xB0" "C"},
      {"%RH", "%RH"},
      {"Humi(%RH)", "Humi(%RH)"},
      {"PPM", "PPM"},
      {"Lux", "Lux"},
      {"Voltage(mV)", "Voltage(mV)"},
      {"Coolant", "Coolant"},  // an "oC" inside a word is not a unit
      {"\xB5m", "\xC2\xB5m"},  // other stored bytes read as Latin-1
      {"m\nV", "m\\nV"},          // a file's control bytes are shown, not obeyed
      {"\x1b[2J", "\\x1b[2J"},
  };
  for (const auto& [stored, shown] : cases) EXPECT_EQ(DisplayUnit(stored), shown) << stored;
}

}  // namespace
}  // namespace datrel
