// Logs compared over a period against tables worked out by hand.
#include "views/log_comparison.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace datrel {
namespace {

struct Log {
  std::vector<std::int64_t> seconds;
  std::vector<float> values;
  double interval;
  bool temperature = false;
  ComparedChannel Channel() const {
    ComparedChannel c{{seconds, values, interval}, std::nullopt};
    if (temperature) c.kinetic = KineticScale{};
    return c;
  }
};

// A every 60 s from 0; B every 120 s from 30 with an 8-minute gap at the end; C after the
// period.
const Log kA{{0, 60, 120, 180, 240}, {5, 6, 7, 6, 5}, 60};
const Log kB{{30, 150, 270, 390, 870}, {4, 9, 3, 4, 8}, 120};
const Log kC{{5000, 5060}, {1, 2}, 60};

TEST(CompareLogs, ThreeLogsOfTheirOwnTimesAndIntervals) {
  const std::vector<ComparedChannel> channels = {kA.Channel(), kB.Channel(), kC.Channel()};
  const Comparison c = CompareChannels(channels, {0, 900}, AlarmLimits{4.0f, 8.0f});
  ASSERT_EQ(c.logs.size(), 3u);
  ASSERT_TRUE(c.logs[0]);
  const ComparedFigures& a = *c.logs[0];
  EXPECT_EQ(a.samples, 5u);
  EXPECT_EQ(a.min, 5);
  EXPECT_EQ(a.minTime, 0);
  EXPECT_EQ(a.max, 7);
  EXPECT_EQ(a.maxTime, 120);
  EXPECT_DOUBLE_EQ(a.average, 5.8);
  EXPECT_FALSE(a.mkt);
  EXPECT_EQ(a.belowLowSeconds, 0.0);
  EXPECT_EQ(a.aboveHighSeconds, 0.0);
  ASSERT_TRUE(c.logs[1]);
  const ComparedFigures& b = *c.logs[1];
  EXPECT_EQ(b.min, 3);
  EXPECT_EQ(b.minTime, 270);
  EXPECT_EQ(b.max, 9);
  EXPECT_EQ(b.maxTime, 150);
  EXPECT_DOUBLE_EQ(b.average, 5.6);
  EXPECT_EQ(b.belowLowSeconds, 120.0);   // 3 is below 4
  EXPECT_EQ(b.aboveHighSeconds, 120.0);  // 9 is above 8; 8 is not
  EXPECT_FALSE(c.logs[2]);               // no sample in the period

  ASSERT_TRUE(c.hottest && c.coldest && c.largestSpread);
  EXPECT_EQ(c.hottest->log, 1u);
  EXPECT_EQ(c.hottest->value, 9);
  EXPECT_EQ(c.hottest->time, 150);
  EXPECT_EQ(c.coldest->log, 1u);
  EXPECT_EQ(c.coldest->time, 270);
  // At 240 A reads 5 and B still 9 (its sample at 150 is 90 s old, within its 120 s); at 390
  // A's last sample is older than its interval, so one log alone has a value.
  EXPECT_EQ(c.largestSpread->value, 4);
  EXPECT_EQ(c.largestSpread->time, 240);
  EXPECT_EQ(c.largestSpread->highest, 1u);
  EXPECT_EQ(c.largestSpread->lowest, 0u);
}

TEST(CompareLogs, ThePeriodBoundsAreInclusiveAndLimitsOptional) {
  const std::vector<ComparedChannel> channels = {kA.Channel(), kB.Channel()};
  const Comparison c = CompareChannels(channels, {60, 150}, AlarmLimits{std::nullopt, 6.5f});
  ASSERT_TRUE(c.logs[0] && c.logs[1]);
  EXPECT_EQ(c.logs[0]->samples, 2u);  // 60 and 120
  EXPECT_EQ(c.logs[1]->samples, 1u);  // 150
  EXPECT_FALSE(c.logs[0]->belowLowSeconds);
  EXPECT_EQ(c.logs[0]->aboveHighSeconds, 60.0);
  // B's sample at 30 is outside the period: at 60 and 120 it has no value.
  ASSERT_TRUE(c.largestSpread);
  EXPECT_EQ(c.largestSpread->time, 150);
  EXPECT_EQ(c.largestSpread->value, 2);
}

TEST(CompareLogs, TiesGoToTheFirstGivenAndTheEarliestMoment) {
  const Log x{{0, 60}, {2, 8}, 60};
  const Log y{{0, 60}, {8, 2}, 60};
  const std::vector<ComparedChannel> channels = {x.Channel(), y.Channel()};
  const Comparison c = CompareChannels(channels, {}, {});
  ASSERT_TRUE(c.hottest && c.coldest && c.largestSpread);
  EXPECT_EQ(c.hottest->log, 0u);
  EXPECT_EQ(c.hottest->time, 60);
  EXPECT_EQ(c.coldest->log, 0u);
  EXPECT_EQ(c.coldest->time, 0);
  EXPECT_EQ(c.largestSpread->time, 0);
  EXPECT_EQ(c.largestSpread->highest, 1u);
  EXPECT_EQ(c.largestSpread->lowest, 0u);
}

TEST(CompareLogs, MissingValuesAndTheMeanKineticTemperature) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Log t{{0, 3600, 7200}, {5, nan, 25}, 3600, true};
  const Log u{{3600}, {10}, 3600, true};
  const std::vector<ComparedChannel> channels = {t.Channel(), u.Channel()};
  const Comparison c = CompareChannels(channels, {}, {});
  ASSERT_TRUE(c.logs[0]);
  EXPECT_EQ(c.logs[0]->samples, 3u);
  EXPECT_DOUBLE_EQ(c.logs[0]->average, 15);
  ASSERT_TRUE(c.logs[0]->mkt);
  EXPECT_NEAR(*c.logs[0]->mkt, 19.69772136370875, 1e-9);
  // At 3600 the first log's value is missing: u alone has one. At 7200 u's sample is an
  // interval old and still counts.
  ASSERT_TRUE(c.largestSpread);
  EXPECT_EQ(c.largestSpread->time, 7200);
  EXPECT_EQ(c.largestSpread->value, 15);

  t.values = {nan, nan, nan};
  const std::vector<ComparedChannel> none = {t.Channel()};
  const Comparison empty = CompareChannels(none, {}, {});
  EXPECT_FALSE(empty.logs[0]);
  EXPECT_FALSE(empty.hottest);
  EXPECT_FALSE(empty.largestSpread);
}

}  // namespace
}  // namespace datrel
