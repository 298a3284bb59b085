// Alarm rules, excursions, window MKT and gaps against tables worked out by hand.
#include "views/alarm_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace datrel {
namespace {

// Checks rule evaluation, excursions, the highest MKT window, gaps and rule wording on short
// series whose results can be counted by hand. The tests of rules, excursions and windows build a
// Series, which owns its times and values, and hand its View to the function under test. They
// share one way of counting: a sample stands for one interval, so a run lasts its samples times
// the interval, not the clock time between its ends.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A series sampled every `interval` seconds from 0, unless times are given.
struct Series {
  std::vector<std::int64_t> seconds;
  std::vector<float> values;
  double interval = 60;

  static Series Every(double interval, std::vector<float> values) {
    Series s;
    s.interval = interval;
    s.values = std::move(values);
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      // Meant for whole seconds: the cast drops a fraction, so an interval of 0.5 would put every
      // row at time 0.
      s.seconds.push_back(static_cast<std::int64_t>(i) * static_cast<std::int64_t>(interval));
    }
    return s;
  }
  ChannelSeries View() const { return {seconds, values, interval}; }
};

// Short names keep the tables readable; a rule is written as direction, threshold, delay in
// seconds and kind.
constexpr auto kAbove = AlarmDirection::Above;
constexpr auto kBelow = AlarmDirection::Below;
constexpr auto kSingle = AlarmKind::Single;
constexpr auto kCumulative = AlarmKind::Cumulative;

TEST(AlarmRule, TripsAsItsDelayAndKindSay) {
  // Runs above 8: rows 1-2 and 4-6; below 2: rows 0, 3 and 7. Interval 60 s.
  const Series a = Series::Every(60, {1, 9, 9, 1, 9, 9, 9, 1});
  // A run of 1 sample at the end, one across a NaN, one that starts the log.
  const Series nan = Series::Every(60, {9, kNaN, 9});
  const Series tail = Series::Every(60, {1, 1, 9, 9});
  struct Case {
    const char* name;
    const Series& series;
    AlarmRule rule;
    std::optional<std::size_t> trippedRow;
    // Counts every run beyond the threshold, also those too short to trip, so the delay changes
    // neither this nor the durations.
    std::size_t events;
    double seconds, longest;
  };
  // The samples needed are the delay over the interval, rounded up: 150 / 60 gives 3. The first
  // run has only 2, so the single rule trips at row 6, the third sample of rows 4-6. A cumulative
  // 180 s also needs 3 but counts rows 1, 2 and 4.
  const Case cases[] = {
      {"instant", a, {kAbove, 8, 0, kSingle}, 1, 2, 300, 180},
      {"two samples in a row", a, {kAbove, 8, 120, kSingle}, 2, 2, 300, 180},
      {"a delay between rows rounds up", a, {kAbove, 8, 150, kSingle}, 6, 2, 300, 180},
      {"the second run is the first long enough", a, {kAbove, 8, 180, kSingle}, 6, 2, 300, 180},
      {"no run is long enough", a, {kAbove, 8, 240, kSingle}, std::nullopt, 2, 300, 180},
      {"cumulative counts over the runs", a, {kAbove, 8, 180, kCumulative}, 4, 2, 300, 180},
      {"cumulative at the last sample beyond", a, {kAbove, 8, 300, kCumulative}, 6, 2, 300, 180},
      {"cumulative never reaches its delay", a, {kAbove, 8, 360, kCumulative}, std::nullopt, 2, 300,
       180},
      {"below, from the first row", a, {kBelow, 2, 0, kSingle}, 0, 3, 180, 60},
      {"equal to the threshold is not beyond", a, {kAbove, 9, 0, kSingle}, std::nullopt, 0, 0, 0},
      {"not a number ends a run", nan, {kAbove, 8, 120, kSingle}, std::nullopt, 2, 120, 60},
      {"cumulative goes on past a missing value", nan, {kAbove, 8, 120, kCumulative}, 2, 2, 120, 60},
      {"a run at the end", tail, {kAbove, 8, 120, kSingle}, 3, 1, 120, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RuleVerdict v = EvaluateRule(c.series.View(), c.rule);
    EXPECT_EQ(v.trippedRow, c.trippedRow);
    EXPECT_EQ(v.events, c.events);
    EXPECT_DOUBLE_EQ(v.seconds, c.seconds);
    EXPECT_DOUBLE_EQ(v.longestSeconds, c.longest);
  }
}

TEST(AlarmRule, ARunAcrossAGapLastsItsSamplesTimesTheInterval) {
  // An hour missing between rows 2 and 3; the median step stays 60 s.
  Series s;
  s.seconds = {0, 60, 120, 3720, 3780};
  s.values = {9, 9, 9, 9, 9};
  s.interval = 60;
  // Five samples of 60 s make exactly the 300 s delay, reached at row 4. By the clock, row 3 would
  // already be 3720 s into the run and trip too early.
  const RuleVerdict v = EvaluateRule(s.View(), {kAbove, 8, 300, kSingle});
  EXPECT_EQ(v.trippedRow, 4u);
  EXPECT_EQ(v.events, 1u);
  EXPECT_DOUBLE_EQ(v.longestSeconds, 300);

  const std::vector<RecordGap> gaps = GapsIn(s.seconds, s.interval);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].rowBefore, 2u);
  EXPECT_EQ(gaps[0].seconds, 3600);
}

TEST(AlarmRule, WithoutAnIntervalOnlyAnInstantRuleTrips) {
  // With interval 0 a sample adds no time: a delay of 0 is met by the first sample beyond the
  // threshold, a delay of 60 is not met in either kind.
  const Series one = Series::Every(0, {9});
  EXPECT_EQ(EvaluateRule(one.View(), {kAbove, 8, 0, kSingle}).trippedRow, 0u);
  EXPECT_FALSE(EvaluateRule(one.View(), {kAbove, 8, 60, kSingle}).Tripped());
  EXPECT_FALSE(EvaluateRule(one.View(), {kAbove, 8, 60, kCumulative}).Tripped());
}

TEST(Excursions, EachRunWithItsPeakAtItsFirstOccurrence) {
  const Series s = Series::Every(60, {1, 9, 10, 1, 9, 11, 11, 1});
  const std::vector<Excursion> above = ExcursionsBeyond(s.View(), kAbove, 8);
  ASSERT_EQ(above.size(), 2u);
  EXPECT_EQ(above[0].startRow, 1u);
  EXPECT_EQ(above[0].endRow, 2u);
  EXPECT_DOUBLE_EQ(above[0].seconds, 120);
  EXPECT_EQ(above[0].peak, 10);
  EXPECT_EQ(above[0].peakRow, 2u);
  EXPECT_EQ(above[1].startRow, 4u);
  EXPECT_EQ(above[1].endRow, 6u);
  EXPECT_DOUBLE_EQ(above[1].seconds, 180);
  EXPECT_EQ(above[1].peak, 11);
  EXPECT_EQ(above[1].peakRow, 5u);

  // Below a threshold the peak is the lowest value. The missing value at row 4 ends the first run
  // and belongs to neither.
  const Series low = Series::Every(60, {3, 1, 0.5f, 0.5f, kNaN, 1, 3});
  const std::vector<Excursion> below = ExcursionsBeyond(low.View(), kBelow, 2);
  ASSERT_EQ(below.size(), 2u);
  EXPECT_EQ(below[0].startRow, 1u);
  EXPECT_EQ(below[0].endRow, 3u);
  EXPECT_EQ(below[0].peak, 0.5f);
  EXPECT_EQ(below[0].peakRow, 2u);
  EXPECT_EQ(below[1].startRow, 5u);
  EXPECT_EQ(below[1].endRow, 5u);
  EXPECT_DOUBLE_EQ(below[1].seconds, 60);
  EXPECT_TRUE(ExcursionsBeyond(low.View(), kAbove, 3).empty());
}

TEST(WindowMkt, TheHighestWindowAndTheFirstOfEqualOnes) {
  // Hourly rows 5, 5, 25, 5 °C. Two-hour windows end at rows 1, 2 and 3 and hold {5, 5},
  // {5, 25} and {25, 5}: the last two are equal, the first of them is the answer.
  const Series s = Series::Every(3600, {5, 5, 25, 5});
  struct Case {
    const char* name;
    double window;
    std::optional<WindowMkt> expected;
  };
  // Each expectation is the MKT, first row and last row. Warm samples weigh more: {5, 25} gives
  // about 19.7, where the plain average is 15. Five days would need 120 hourly samples and the log
  // has 4, so there is no answer.
  const Case cases[] = {
      {"two hours", 7200, WindowMkt{19.69772136370875, 1, 2}},
      {"the whole log is one window", 14400, WindowMkt{15.132218289420678, 0, 3}},
      {"one sample per window", 3600, WindowMkt{25, 2, 2}},
      {"longer than the log", 5 * 86400.0, std::nullopt},
      {"no window", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WindowMkt> w = HighestWindowMkt(s.View(), c.window, {});
    ASSERT_EQ(w.has_value(), c.expected.has_value());
    if (!w) continue;
    EXPECT_NEAR(w->mkt, c.expected->mkt, 1e-9);
    EXPECT_EQ(w->startRow, c.expected->startRow);
    EXPECT_EQ(w->endRow, c.expected->endRow);
  }
}

TEST(WindowMkt, FahrenheitMissingValuesAndAbsoluteZero) {
  // 41 °F and 77 °F are 5 °C and 25 °C: the same window in the other unit.
  const Series f = Series::Every(3600, {41, kNaN, 77});
  // The window spans three rows, but the missing one does not enter the mean: 19.69772136370875 ×
  // 1.8 + 32 = 67.45589845467575.
  const std::optional<WindowMkt> w = HighestWindowMkt(f.View(), 3 * 3600.0, {10000, true});
  ASSERT_TRUE(w);
  EXPECT_NEAR(w->mkt, 67.45589845467575, 1e-9);
  EXPECT_EQ(w->startRow, 0u);
  EXPECT_EQ(w->endRow, 2u);

  // -280 °C lies below absolute zero, -273.15 °C. Both two-row windows, rows 0-1 and 1-2, hold
  // that reading, so none is left to report.
  const Series frozen = Series::Every(60, {5, -280, 5});
  EXPECT_FALSE(HighestWindowMkt(frozen.View(), 120, {}));
}

TEST(WindowMkt, ASteadyLogGivesItsFirstWindow) {
  // A running sum over 20,000 equal rows must not make a later window look higher.
  const Series s = Series::Every(60, std::vector<float>(20000, 4.7f));
  const std::optional<WindowMkt> w = HighestWindowMkt(s.View(), 600, {});
  ASSERT_TRUE(w);
  EXPECT_EQ(w->startRow, 0u);
  EXPECT_EQ(w->endRow, 9u);
  // The tolerance is wider here because 4.7f, widened to double, differs from 4.7 by more than
  // 1e-9.
  EXPECT_NEAR(w->mkt, 4.7, 1e-5);
}

TEST(Gaps, StepsLongerThanOneAndAHalfIntervals) {
  // The steps are 60, 90, 90, 91, 60 and 109 s.
  const std::vector<std::int64_t> t = {0, 60, 150, 240, 331, 391, 500};
  const std::vector<RecordGap> gaps = GapsIn(t, 60);
  ASSERT_EQ(gaps.size(), 2u);  // 90 s is not longer than 1.5 × 60; 91 s is
  EXPECT_EQ(gaps[0].rowBefore, 3u);
  EXPECT_EQ(gaps[0].seconds, 91);
  EXPECT_EQ(gaps[1].rowBefore, 5u);
  EXPECT_EQ(gaps[1].seconds, 109);
  EXPECT_TRUE(GapsIn(t, 0).empty());
}

// The second argument sets the threshold's decimals. A delay of 0 leaves the duration out of the
// text.
TEST(AlarmRuleText, ARuleInWords) {
  EXPECT_EQ(AlarmRuleText({AlarmDirection::Below, 2, 0, AlarmKind::Single}, 1), "below 2.0");
  EXPECT_EQ(AlarmRuleText({AlarmDirection::Above, 8, 900, AlarmKind::Single}, 1),
            "above 8.0 for 15 min in a row");
  EXPECT_EQ(AlarmRuleText({AlarmDirection::Above, 8, 3600, AlarmKind::Cumulative}, 2),
            "above 8.00 for 1 h in total");
}

}  // namespace
}  // namespace datrel
