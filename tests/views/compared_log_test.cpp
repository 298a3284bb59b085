// Logs as the comparison takes them from their files, and the moments the CSV lists.
#include "views/compared_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace datrel {
namespace {

// Builds a log with one row per entry of `seconds`, counted from 08:00:00. Channel 0 holds the
// row's index as its value, so a test can tell from a value which row it came from; channel 1 is a
// constant 50.
LogDataSet TwoChannelLog(ChannelUnit first, const std::vector<int>& seconds) {
  LogDataSet log;
  log.ChannelCount = 2;
  log.SetChannelUnit(first, 0);
  log.SetChannelUnit(kUnitHumidity, 1);
  for (std::size_t k = 0; k < seconds.size(); ++k) {
    char time[32];
    const int s = seconds[k];
    // The offset is carried into hours, minutes and seconds by hand: 720 gives 08:12:00. Offsets
    // must stay under 16 hours, or the hour passes 23.
    std::snprintf(time, sizeof time, "20261201%02d%02d%02d", 8 + s / 3600, s / 60 % 60, s % 60);
    const float values[2] = {static_cast<float>(k), 50};
    log.AppendRow(std::span<const char>(time, kSampleTimeSize), values);
  }
  return log;
}

TEST(ComparedLog, TakesTheChannelTheIntervalAndTheUnitOfTheLog) {
  // Steps 60, 60, 600, 60: the gap does not change the interval.
  const LogDataSet log = TwoChannelLog(kUnitFahrenheit, {0, 60, 120, 720, 780});
  const ComparedLog f = ComparedLogOf(log, 0);
  EXPECT_EQ(f.seconds.size(), 5u);
  // Differences are compared, not absolute seconds, so the test does not depend on where the count
  // starts.
  EXPECT_EQ(f.seconds[3] - f.seconds[0], 720);
  EXPECT_EQ(f.values, (std::vector<float>{0, 1, 2, 3, 4}));
  EXPECT_EQ(f.intervalSeconds, 60);
  EXPECT_EQ(f.unit, "\u00B0F");
  ASSERT_TRUE(f.kinetic);
  EXPECT_TRUE(f.kinetic->fahrenheit);
  const ComparedLog h = ComparedLogOf(log, 1);
  EXPECT_EQ(h.unit, "%RH");
  EXPECT_FALSE(h.kinetic);
  EXPECT_TRUE(ComparedLogOf(TwoChannelLog(kUnitCelsius, {0}), 0).kinetic);
}

TEST(ComparedLog, MomentsReadOnlyAsTheyAreWritten) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Each refused text breaks one rule: a day the month lacks, an hour or minute out of range, a
  // wrong separator, missing seconds, or a character too many.
  const Case cases[] = {
      {"2026-12-01 08:00:00", true},  {"2024-02-29 23:59:59", true},  {"2026-02-29 08:00:00", false},
      {"2026-04-31 08:00:00", false}, {"2026-12-01 24:00:00", false}, {"2026-12-01 08:60:00", false},
      {"2026-12-01T08:00:00", false}, {"2026-12-01 08:00", false},    {" 2026-12-01 08:00:00", false},
      {"2026-12-01 08:00:00x", false}, {"2026-1a-01 08:00:00", false}, {"", false},
  };
  for (const Case& c : cases) {
    const auto seconds = MomentSeconds(c.text);
    EXPECT_EQ(seconds.has_value(), c.valid) << c.text;
    if (seconds) {
      // An accepted text must come back unchanged, so reading and writing moments stay inverse.
      EXPECT_EQ(MomentText(*seconds), c.text);
    }
  }
  EXPECT_EQ(*MomentSeconds("2026-12-01 08:01:30") - *MomentSeconds("2026-11-30 08:00:00"), 86400 + 90);
}

TEST(ComparedLog, EveryMomentOfAnyLogWithEachLogsValueAtIt) {
  const float nan = std::nanf("");
  // A every 60 s; B every 100 s from 30 with a missing value at 130; C ends before the period.
  const std::vector<std::int64_t> aT{0, 60, 120, 180}, bT{30, 130, 230}, cT{-500, -400};
  const std::vector<float> aV{1, 2, 3, 4}, bV{10, nan, 30}, cV{7, 8};
  const std::vector<ComparedChannel> channels = {
      {{aT, aV, 60}, std::nullopt}, {{bT, bV, 100}, std::nullopt}, {{cT, cV, 100}, std::nullopt}};
  std::vector<std::int64_t> times;
  std::vector<std::vector<float>> rows;
  ForEachComparedMoment(channels, {std::int64_t{0}, std::int64_t{200}}, [&](std::int64_t t, std::span<const float> v) {
    times.push_back(t);
    rows.emplace_back(v.begin(), v.end());
  });
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 30, 60, 120, 130, 180}));
  // B's 10, read at 30, still holds at 120, 90 s later and within its 100 s interval. The missing
  // value at 130 replaces it, so B stays NaN at 180 and does not fall back to 10. C's last reading
  // is 400 s old at moment 0 and is not carried in.
  const std::vector<std::vector<float>> expected = {
      {1, nan, nan}, {1, 10, nan}, {2, 10, nan}, {3, 10, nan}, {3, nan, nan}, {4, nan, nan}};
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < 3; ++i) {
      // NaN is unequal to itself, so an expected gap needs its own check.
      if (std::isnan(expected[r][i])) {
        EXPECT_TRUE(std::isnan(rows[r][i])) << "moment " << times[r] << " log " << i;
      } else {
        EXPECT_EQ(rows[r][i], expected[r][i]) << "moment " << times[r] << " log " << i;
      }
    }
  }
}

}  // namespace
}  // namespace datrel
