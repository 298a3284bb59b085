// The pyramid's extremes of a run of rows are those of reading every row of it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_logs.h"
#include "views/minmax_pyramid.h"

namespace datrel {
namespace {

// Values with many ties (whole numbers from a small range) and some rows not a number.
void TiedLog(LogDataSet& log, std::size_t rows) {
  test::StartLog(log, {kUnitCelsius, kUnitCelsius, kUnitCelsius});
  std::uint32_t state = 99;
  for (std::size_t i = 0; i < rows; ++i) {
    std::vector<float> values;
    for (int k = 0; k < 3; ++k) {
      state = state * 1664525u + 1013904223u;
      const int draw = static_cast<int>(state >> 24) % 13;
      values.push_back(draw == 12 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(draw - 6));
    }
    test::AddRow(log, test::TimeAt(static_cast<long>(i)).c_str(), values);
  }
}

MinMaxPyramid::Extremes ByEveryRow(const LogDataSet& log, std::size_t channel, std::size_t a, std::size_t b) {
  MinMaxPyramid::Extremes out;
  for (std::size_t i = a; i < b; ++i) {
    const float v = log.SampleValues(i)[channel];
    if (std::isnan(v)) continue;
    if (!out.any || v > log.SampleValues(out.highest)[channel]) out.highest = i;
    if (!out.any || v < log.SampleValues(out.lowest)[channel]) out.lowest = i;
    out.any = true;
  }
  return out;
}

TEST(MinMaxPyramid, ARunsExtremesAreTheFirstRowsOfEveryRowsExtremes) {
  for (std::size_t rows : {1u, 7u, 8u, 9u, 100u, 1000u, 4099u}) {
    SCOPED_TRACE(rows);
    LogDataSet log;
    TiedLog(log, rows);
    MinMaxPyramid pyramid;
    pyramid.Build(log);
    ASSERT_TRUE(pyramid.Matches(log));
    std::uint32_t state = 7;
    for (int trial = 0; trial < 400; ++trial) {
      state = state * 1664525u + 1013904223u;
      const std::size_t a = (state >> 8) % rows;
      state = state * 1664525u + 1013904223u;
      const std::size_t b = a + 1 + (state >> 8) % (rows - a);
      std::array<MinMaxPyramid::Extremes, kMaxChannels> all;
      pyramid.FindAll(log, a, b, all);
      for (std::size_t k = 0; k < 3; ++k) {
        const auto want = ByEveryRow(log, k, a, b);
        // One channel at a time, and all at once.
        for (const auto& got : {pyramid.Find(log, k, a, b), all[k]}) {
          ASSERT_EQ(got.any, want.any) << a << " " << b;
          if (!want.any) continue;
          ASSERT_EQ(got.highest, want.highest) << a << " " << b << " channel " << k;
          ASSERT_EQ(got.lowest, want.lowest) << a << " " << b << " channel " << k;
        }
      }
      EXPECT_FALSE(all[3].any);  // a channel the log does not have
    }
  }
}

TEST(MinMaxPyramid, ALogChangedSinceNoLongerMatches) {
  LogDataSet log;
  TiedLog(log, 500);
  MinMaxPyramid pyramid;
  pyramid.Build(log);
  EXPECT_TRUE(pyramid.Matches(log));
  log.SampleValues(250)[1] = 1000.0f;  // a converted value
  EXPECT_FALSE(pyramid.Matches(log));
  pyramid.Build(log);
  EXPECT_EQ(pyramid.Find(log, 1, 0, 500).highest, 250u);
  log.RestrictRows(0, 499);
  EXPECT_FALSE(pyramid.Matches(log));
  // Past the rows it was built from nothing is read.
  EXPECT_FALSE(pyramid.Find(log, 9, 0, 10).any);
}

}  // namespace
}  // namespace datrel
