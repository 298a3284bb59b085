/*
 * Checks how the rows of a log become the figures a graph is drawn from: axis ends and steps,
 * maxima, minima, averages and time ticks. Logs are built in memory, mostly through Fill, and go
 * to RecomputeStatistics with two switches, dew point and combined view; the result is compared
 * with worked numbers. Units and switches decide between three layouts: 3 puts the visible
 * channels on a common axis, 4 gives one band per channel, 5 shares one axis between temperature
 * and dew point beside another for humidity.
 */
#include "views/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace datrel {
namespace {

// time is borrowed, so its characters must outlive the call to Fill, and there must be at least
// kSampleTimeSize of them, because Fill reads that many without looking for a terminator.
struct Row {
  const char* time;
  std::vector<float> values;
};

// A log with the given channel units, all visible, and rows.
void Fill(LogDataSet& log, std::initializer_list<ChannelUnit> units, const std::vector<Row>& rows) {
  // Old rows go first, so a test can call Fill again on a used log. LayoutMode is not written
  // here, which lets a test set it and check later that it stayed as it was.
  log.ClearRows();
  log.ChannelCount = static_cast<std::uint32_t>(units.size());
  std::size_t k = 0;
  for (ChannelUnit u : units) {
    log.SetChannelUnit(u, k);
    log.channels[k].Visible = true;
    ++k;
  }
  for (const Row& r : rows) {
    // ASSERT_TRUE returns from Fill alone, which is also why Fill returns void: after a refused
    // row the calling test goes on with the rows added so far.
    ASSERT_TRUE(log.AppendRow(std::span<const char>(r.time, kSampleTimeSize), r.values));
  }
}

std::string OneDecimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4.1f", v);
  return buf;
}

// ---------------------------------------------------------------------------------------------
// Axis ends

TEST(ScaleAxis, EndsAndStepForGivenExtremes) {
  struct Case {
    float top, bottom;
    std::int32_t multiple, divisions;
    std::int32_t wantTop, wantBottom, wantStep;
  };
  // The top is rounded up and the bottom down to a multiple, and the step is their distance over
  // the divisions: 63.9 and 41.2 by 5 give 65 and 40, and 25 / 5 = 5. Negative bottoms also round
  // down, not towards zero: -38.2 by 10 gives -40.
  const Case cases[] = {
      // common axis of layout 3: multiples of 10, 10 divisions
      {27.8f, 21.3f, 10, 10, 30, 20, 1},
      {4.2f, -3.5f, 10, 10, 10, -10, 2},
      {25.0f, 25.0f, 10, 10, 30, 20, 1},  // equal ends: 26, raised to 30
      {0.0f, 0.0f, 10, 10, 10, 0, 1},
      {20.0f, 10.0f, 10, 10, 20, 10, 1},  // whole multiples stay
      {-25.0f, -25.0f, 10, 10, -20, -30, 1},
      {-10.0f, -10.0f, 10, 10, 0, -10, 1},
      {0.5f, -0.5f, 10, 10, 10, -10, 2},
      {-1.5f, -38.2f, 10, 10, 0, -40, 4},
      {123.4f, 0.1f, 10, 10, 130, 0, 13},
      // one band per channel: multiples of 5, 5 divisions
      {27.8f, 21.3f, 5, 5, 30, 20, 2},
      {63.9f, 41.2f, 5, 5, 65, 40, 5},
      {-3.5f, -3.5f, 5, 5, 0, -5, 1},
      // temperature and humidity: multiples of 50, 5 divisions
      {55.7f, 55.7f, 50, 5, 100, 50, 10},
      {27.8f, 8.1f, 50, 5, 50, 0, 10},
      {3.0f, -20.1f, 50, 5, 50, -50, 20},
      {100.0f, 0.0f, 50, 5, 100, 0, 20},
  };
  for (const Case& c : cases) {
    const AxisScale a = ScaleAxis(c.top, c.bottom, c.multiple, c.divisions);
    SCOPED_TRACE(testing::Message() << c.bottom << ".." << c.top << " by " << c.multiple);
    EXPECT_EQ(a.Top, c.wantTop);
    EXPECT_EQ(a.Bottom, c.wantBottom);
    EXPECT_EQ(a.Step, c.wantStep);
  }
}

TEST(ScaleAxis, OutOfRangeValuesStayUsable) {
  // Casting NaN, an infinity or 1e30 to a 32-bit integer is undefined in C++, so the ends must be
  // bounded before the conversion. No exact ends are expected here, just a top above the bottom, a
  // positive step and whole multiples of 50.
  const float nan = std::nanf("");
  struct Case {
    float top, bottom;
  };
  const Case cases[] = {{nan, nan}, {1e30f, -1e30f}, {INFINITY, -INFINITY}, {nan, 3.0f}};
  for (const Case& c : cases) {
    const AxisScale a = ScaleAxis(c.top, c.bottom, 50, 5);
    EXPECT_GT(a.Top, a.Bottom) << c.bottom << ".." << c.top;
    EXPECT_GT(a.Step, 0) << c.bottom << ".." << c.top;
    EXPECT_EQ(a.Top % 50, 0);
    EXPECT_EQ(a.Bottom % 50, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout choice and the dew-point channel

TEST(RecomputeStatistics, ChoosesTheLayout) {
  struct Case {
    const char* name;
    std::vector<ChannelUnit> units;
    bool showDewPoint, showTHCombined;
    std::uint32_t wantLayout, wantChannels;
  };
  // With exactly three channels and the dew point third, switching the dew point off drops that
  // channel: 0, 1, 7 counts 2 and gets bands even with the combined switch on. The dew point in
  // second place, or a fourth channel, keeps the full count. Channels of one unit share layout 3,
  // as three 7s show.
  const Case cases[] = {
      {"one Celsius channel", {0}, false, false, 3, 1},
      {"two Celsius channels", {0, 0}, false, false, 3, 2},
      {"eight Celsius channels", {0, 0, 0, 0, 0, 0, 0, 0}, true, true, 3, 8},
      {"temperature and humidity", {0, 1}, true, true, 4, 2},
      {"T, RH, DP without dew point", {0, 1, 7}, false, false, 4, 2},
      {"T, RH, DP without dew point, combined on", {0, 1, 7}, false, true, 4, 2},
      {"T, RH, DP with dew point only", {0, 1, 7}, true, false, 4, 3},
      {"T, RH, DP combined", {0, 1, 7}, true, true, 5, 3},
      {"Fahrenheit T, RH, DP combined", {5, 1, 7}, true, true, 5, 3},
      {"three Celsius channels", {0, 0, 0}, false, true, 3, 3},
      {"dew point not third", {0, 7, 1}, false, true, 4, 3},
      {"four channels with a dew point third", {0, 1, 7, 0}, false, true, 4, 4},
      {"all dew point", {7, 7, 7}, true, false, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogDataSet log;
    log.ClearRows();
    log.ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t k = 0; k < c.units.size(); ++k) {
      log.SetChannelUnit(c.units[k], k);
      log.channels[k].Visible = true;
    }
    const std::vector<float> v(c.units.size(), 20.0f);
    ASSERT_TRUE(log.AppendRow(std::span<const char>("20240101120000", 14), v));
    // 0 is none of the wanted layouts, so a layout written back into the log would show up in the
    // check below.
    log.LayoutMode = 0;
    const LogStatistics s = RecomputeStatistics(log, {c.showDewPoint, c.showTHCombined});
    EXPECT_TRUE(s.Valid);
    EXPECT_EQ(s.LayoutMode, c.wantLayout);
    EXPECT_EQ(s.ChannelCount, c.wantChannels);
    // Looking at the log changes nothing in it.
    EXPECT_EQ(log.LayoutMode, 0u);
    EXPECT_EQ(log.ChannelCount, c.units.size());
  }
}

// Three rows of temperature, humidity and dew point, the arrangement that can reach layout 5.
// GoogleTest builds a new fixture for each test, so a test may hide channels or replace rows
// without affecting the next one.
class TempHumidityDewPoint : public testing::Test {
 protected:
  void SetUp() override {
    Fill(log, {0, 1, 7},
         {{"20240101120000", {21.3f, 41.2f, 8.1f}},
          {"20240101120100", {27.8f, 63.9f, 15.2f}},
          {"20240101120200", {24.0f, 50.0f, 12.0f}}});
  }
  LogDataSet log;
};

TEST_F(TempHumidityDewPoint, DroppedWithoutTheOptionAndBackWithIt) {
  const LogStatistics dropped = RecomputeStatistics(log, {false, true});
  EXPECT_EQ(dropped.ChannelCount, 2u);
  EXPECT_EQ(dropped.LayoutMode, 4u);
  // The dew point is gone from the statistics, but the log keeps the channel and its values.
  EXPECT_EQ(dropped.StatMax[2], 0.0f);
  EXPECT_EQ(log.ChannelCount, 3u);
  EXPECT_EQ(log.SampleValues(1)[2], 15.2f);

  // The option on again: three channels, without reading the file again.
  const LogStatistics back = RecomputeStatistics(log, {true, false});
  EXPECT_EQ(back.ChannelCount, 3u);
  EXPECT_EQ(back.LayoutMode, 4u);
  EXPECT_FLOAT_EQ(back.StatMax[2], 15.2f);
  EXPECT_FLOAT_EQ(back.StatMin[2], 8.1f);
  EXPECT_EQ(back.ChannelTop[2], 20);
  EXPECT_EQ(back.ChannelBottom[2], 5);
  EXPECT_EQ(back.ChannelStep[2], 3);
}

TEST_F(TempHumidityDewPoint, CombinedLayoutAxes) {
  log.channels[2].Visible = false;  // every channel counts in this layout
  const LogStatistics s = RecomputeStatistics(log, {true, true});
  EXPECT_EQ(s.LayoutMode, 5u);
  // Temperature and dew point share 8.1 .. 27.8 -> 0 .. 50; humidity 41.2 .. 63.9 -> 0 .. 100.
  EXPECT_EQ(s.AxisTop, 50);
  EXPECT_EQ(s.AxisBottom, 0);
  EXPECT_EQ(s.AxisStep, 10);
  EXPECT_EQ(s.HumidityTop, 100);
  EXPECT_EQ(s.HumidityBottom, 0);
  EXPECT_EQ(s.HumidityStep, 20);
  const float wantMax[] = {27.8f, 63.9f, 15.2f};
  const float wantMin[] = {21.3f, 41.2f, 8.1f};
  const float wantAverage[] = {73.1f / 3, 155.1f / 3, 35.3f / 3};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(s.StatMax[k], wantMax[k]) << k;
    EXPECT_FLOAT_EQ(s.StatMin[k], wantMin[k]) << k;
    EXPECT_NEAR(s.StatAverage[k], wantAverage[k], 1e-4) << k;
  }
}

TEST_F(TempHumidityDewPoint, CombinedLayoutBelowFreezing) {
  // Fill clears the rows from SetUp, so these two are the whole log. Temperature and dew point
  // span -20.1 .. 3.0, which by 50 becomes -50 .. 50 with step 100 / 5 = 20; humidity 80.0 .. 99.5
  // becomes 50 .. 100 with step 10.
  Fill(log, {0, 1, 7},
       {{"20240101120000", {-12.5f, 80.0f, -20.1f}}, {"20240101120100", {3.0f, 99.5f, -1.0f}}});
  const LogStatistics s = RecomputeStatistics(log, {true, true});
  EXPECT_EQ(s.AxisTop, 50);
  EXPECT_EQ(s.AxisBottom, -50);
  EXPECT_EQ(s.AxisStep, 20);
  EXPECT_EQ(s.HumidityTop, 100);
  EXPECT_EQ(s.HumidityBottom, 50);
  EXPECT_EQ(s.HumidityStep, 10);
}

// The average of a full log of one humidity reading is that reading, to the decimal shown.
TEST_F(TempHumidityDewPoint, AverageOfAFullLogKeepsItsDecimal) {
  log.ClearRows();
  const float row[] = {25.3f, 55.7f, 16.7f};
  // A running sum in single precision drifts as it outgrows the value added, and more rows give it
  // more room to drift, so the log is filled to kMaxRows. An average off by more than about 0.05
  // would print another decimal.
  for (std::size_t i = 0; i < kMaxRows; ++i) {
    ASSERT_TRUE(log.AppendRow(std::span<const char>("20240101120000", 14), row));
  }
  const LogStatistics s = RecomputeStatistics(log, {true, true});
  ASSERT_EQ(s.LayoutMode, 5u);
  EXPECT_EQ(OneDecimal(s.StatAverage[0]), "25.3");
  EXPECT_EQ(OneDecimal(s.StatAverage[1]), "55.7");
  EXPECT_EQ(OneDecimal(s.StatAverage[2]), "16.7");
}

// ---------------------------------------------------------------------------------------------
// Layouts 3 and 4

TEST(RecomputeStatistics, CommonAxisFromVisibleChannels) {
  LogDataSet log;
  Fill(log, {0, 0, 0},
       {{"20240101120000", {21.3f, 22.0f, -3.5f}},
        {"20240101120100", {27.8f, 23.0f, 4.2f}},
        {"20240101120200", {24.0f, 25.5f, 0.0f}}});
  // Hidden, channel 2 does not pull the axis down: 21.3 .. 27.8 gives 20 .. 30. Shown again
  // further down, it makes the range -3.5 .. 27.8, so -10 .. 30 with step 40 / 10 = 4.
  log.channels[2].Visible = false;
  const LogStatistics s = RecomputeStatistics(log, {});
  EXPECT_EQ(s.LayoutMode, 3u);
  EXPECT_EQ(s.AxisTop, 30);
  EXPECT_EQ(s.AxisBottom, 20);
  EXPECT_EQ(s.AxisStep, 1);
  EXPECT_FLOAT_EQ(s.StatMax[0], 27.8f);
  EXPECT_FLOAT_EQ(s.StatMin[0], 21.3f);
  EXPECT_NEAR(s.StatAverage[0], 73.1 / 3, 1e-5);
  EXPECT_FLOAT_EQ(s.StatMax[1], 25.5f);
  EXPECT_FLOAT_EQ(s.StatMin[1], 22.0f);
  EXPECT_FLOAT_EQ(s.StatAverage[1], 23.5f);
  // The hidden channel keeps its own statistics at its own slot and leaves the axis alone.
  EXPECT_FALSE(s.Visible[2]);
  EXPECT_FLOAT_EQ(s.StatMax[2], 4.2f);
  EXPECT_FLOAT_EQ(s.StatMin[2], -3.5f);
  EXPECT_NEAR(s.StatAverage[2], 0.7f / 3, 1e-6);

  log.channels[2].Visible = true;
  const LogStatistics all = RecomputeStatistics(log, {});
  EXPECT_EQ(all.AxisTop, 30);
  EXPECT_EQ(all.AxisBottom, -10);
  EXPECT_EQ(all.AxisStep, 4);
}

TEST(RecomputeStatistics, HiddenFirstChannelDoesNotShiftTheOthers) {
  LogDataSet log;
  Fill(log, {0, 0}, {{"20240101120000", {10.0f, -3.5f}}, {"20240101120100", {11.0f, 4.2f}}});
  // Results stay at the channel's own index. If hidden channels were skipped when storing, the 4.2
  // and -3.5 of channel 1 would land in slot 0.
  log.channels[0].Visible = false;
  const LogStatistics s = RecomputeStatistics(log, {});
  EXPECT_FLOAT_EQ(s.StatMax[1], 4.2f);
  EXPECT_FLOAT_EQ(s.StatMin[1], -3.5f);
  EXPECT_FLOAT_EQ(s.StatMax[0], 11.0f);
  EXPECT_EQ(s.AxisTop, 10);
  EXPECT_EQ(s.AxisBottom, -10);
  EXPECT_EQ(s.AxisStep, 2);
}

TEST(RecomputeStatistics, NoVisibleChannelGivesADefaultAxis) {
  LogDataSet log;
  Fill(log, {0}, {{"20240101120000", {55.0f}}, {"20240101120100", {65.0f}}});
  // With its one channel hidden the axis has no values to cover, and gets the ends that 0.0 .. 0.0
  // would get. The hidden 55 .. 65 would have given 50 .. 70 with step 2.
  log.channels[0].Visible = false;
  const LogStatistics s = RecomputeStatistics(log, {});
  EXPECT_EQ(s.AxisTop, 10);
  EXPECT_EQ(s.AxisBottom, 0);
  EXPECT_EQ(s.AxisStep, 1);
}

TEST(RecomputeStatistics, OneBandPerChannelEvenHidden) {
  LogDataSet log;
  Fill(log, {0, 1},
       {{"20240101120000", {21.3f, 41.2f}},
        {"20240101120100", {27.8f, 63.9f}},
        {"20240101120200", {24.0f, 50.0f}}});
  // Unlike the common axis, bands ignore Visible: the hidden humidity still gets its own 40 .. 65
  // with step 5.
  log.channels[1].Visible = false;
  const LogStatistics s = RecomputeStatistics(log, {});
  EXPECT_EQ(s.LayoutMode, 4u);
  EXPECT_EQ(s.ChannelTop[0], 30);
  EXPECT_EQ(s.ChannelBottom[0], 20);
  EXPECT_EQ(s.ChannelStep[0], 2);
  EXPECT_EQ(s.ChannelTop[1], 65);
  EXPECT_EQ(s.ChannelBottom[1], 40);
  EXPECT_EQ(s.ChannelStep[1], 5);
  EXPECT_FLOAT_EQ(s.StatMax[1], 63.9f);
  EXPECT_FLOAT_EQ(s.StatMin[1], 41.2f);
  EXPECT_NEAR(s.StatAverage[1], 155.1 / 3, 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Empty, single-row and constant logs

TEST(RecomputeStatistics, NothingHappensWithoutRowsOrChannels) {
  LogDataSet log;
  Fill(log, {0, 1, 7}, {});
  log.LayoutMode = 4;
  const LogStatistics empty = RecomputeStatistics(log, {false, false});
  EXPECT_FALSE(empty.Valid);
  EXPECT_EQ(log.ChannelCount, 3u);
  EXPECT_EQ(log.LayoutMode, 4u);
  EXPECT_EQ(empty.SampleCount, 0u);
  EXPECT_TRUE(empty.BeginTime.empty());

  Fill(log, {0}, {{"20240101120000", {20.0f}}});
  log.ChannelCount = 0;
  const LogStatistics noChannels = RecomputeStatistics(log, {});
  EXPECT_FALSE(noChannels.Valid);
  EXPECT_EQ(log.LayoutMode, 4u);
}

TEST(RecomputeStatistics, ReusedResultForgetsTheLastLog) {
  LogDataSet log;
  Fill(log, {0, 1}, {{"20240101120000", {20.0f, 50.0f}}});
  LogStatistics s;
  // This overload fills a result the caller owns. The first call leaves a 50 in slot 1, axis ends
  // and times behind, and the second, on a log without rows, must clear them rather than return
  // early with the old figures in place.
  RecomputeStatistics(log, {}, s);
  ASSERT_TRUE(s.Valid);
  log.ClearRows();
  RecomputeStatistics(log, {}, s);
  EXPECT_FALSE(s.Valid);
  EXPECT_EQ(s.StatMax[1], 0.0f);
  EXPECT_EQ(s.ChannelTop[0], 0);
  EXPECT_TRUE(s.EndTime.empty());
  EXPECT_TRUE(s.TimeTicks[6].Date.empty());
}

TEST(RecomputeStatistics, SingleRow) {
  LogDataSet log;
  // Equal ends are moved apart before rounding: 25.0 becomes 25 .. 26 and then, by 5, 25 .. 30
  // with step 1.
  Fill(log, {0, 1}, {{"20240305140709", {25.0f, 47.5f}}});
  const LogStatistics s = RecomputeStatistics(log, {});
  ASSERT_TRUE(s.Valid);
  EXPECT_EQ(s.BeginTime, "2024-03-05 14:07:09");
  EXPECT_EQ(s.EndTime, "2024-03-05 14:07:09");
  EXPECT_FLOAT_EQ(s.StatMax[0], 25.0f);
  EXPECT_FLOAT_EQ(s.StatMin[0], 25.0f);
  EXPECT_FLOAT_EQ(s.StatAverage[0], 25.0f);
  EXPECT_FLOAT_EQ(s.StatAverage[1], 47.5f);
  EXPECT_EQ(s.ChannelTop[0], 30);
  EXPECT_EQ(s.ChannelBottom[0], 25);
  EXPECT_EQ(s.ChannelStep[0], 1);
  // One instant still gives a time scale the drawing can divide by.
  EXPECT_EQ(s.TimeSpan, 6);
  // The span of 0 s was raised to 6, one second for each of the six intervals between seven ticks,
  // so the last tick is 14:07:15.
  EXPECT_EQ(s.TimeTicks[0].Time, "14:07:09");
  EXPECT_EQ(s.TimeTicks[6].Time, "14:07:15");
  for (std::uint32_t row : s.TimeTickRow) EXPECT_EQ(row, 0u);
}

TEST(RecomputeStatistics, ConstantValuesGiveFiniteAxes) {
  struct Case {
    std::vector<ChannelUnit> units;
    bool combined;
    float value;
  };
  // Each line of the table is one layout: 3, 4, then 5. With constant values the minimum equals
  // the maximum, so an axis that was not widened could end up with no height and a step of 0.
  const Case cases[] = {
      {{0, 0}, false, 25.0f},   {{0, 0}, false, 0.0f},     {{0, 0}, false, -40.0f},
      {{0, 1}, false, 25.0f},   {{0, 1}, false, 0.0f},     {{0, 1}, false, -0.1f},
      {{0, 1, 7}, true, 25.0f}, {{0, 1, 7}, true, 0.0f},   {{0, 1, 7}, true, -40.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.units.size() << " channels at " << c.value);
    LogDataSet log;
    log.ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t k = 0; k < c.units.size(); ++k) {
      log.SetChannelUnit(c.units[k], k);
      log.channels[k].Visible = true;
    }
    const std::vector<float> v(c.units.size(), c.value);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(log.AppendRow(std::span<const char>("20240101120000", 14), v));
    }
    const LogStatistics s = RecomputeStatistics(log, {true, c.combined});
    for (std::size_t k = 0; k < c.units.size(); ++k) {
      EXPECT_TRUE(std::isfinite(s.StatAverage[k]));
      EXPECT_FLOAT_EQ(s.StatAverage[k], c.value);
      EXPECT_FLOAT_EQ(s.StatMax[k], c.value);
      EXPECT_FLOAT_EQ(s.StatMin[k], c.value);
    }
    if (s.LayoutMode == 4) {
      for (std::size_t k = 0; k < c.units.size(); ++k) {
        EXPECT_GT(s.ChannelTop[k], s.ChannelBottom[k]);
        EXPECT_GT(s.ChannelStep[k], 0);
      }
    } else {
      EXPECT_GT(s.AxisTop, s.AxisBottom);
      EXPECT_GT(s.AxisStep, 0);
    }
    if (s.LayoutMode == 5) {
      EXPECT_GT(s.HumidityStep, 0);
    }
  }
}

TEST(RecomputeStatistics, ExamplesOfTheCommonAxis) {
  struct Case {
    float a, b;
    std::int32_t top, bottom, step;
  };
  const Case cases[] = {
      {21.3f, 27.8f, 30, 20, 1}, {-3.5f, 4.2f, 10, -10, 2},
      {25.0f, 25.0f, 30, 20, 1}, {0.0f, 0.0f, 10, 0, 1},
  };
  for (const Case& c : cases) {
    LogDataSet log;
    Fill(log, {0}, {{"20240101120000", {c.a}}, {"20240101120100", {c.b}}});
    const LogStatistics s = RecomputeStatistics(log, {});
    EXPECT_EQ(s.AxisTop, c.top) << c.a << ".." << c.b;
    EXPECT_EQ(s.AxisBottom, c.bottom) << c.a << ".." << c.b;
    EXPECT_EQ(s.AxisStep, c.step) << c.a << ".." << c.b;
  }
}

TEST(RecomputeStatistics, NeverReadsMoreThanEightChannels) {
  LogDataSet log;
  Fill(log, {0, 0, 0, 0, 0, 0, 0, 0}, {{"20240101120000", {1, 2, 3, 4, 5, 6, 7, 8}}});
  // Set after Fill, which writes the count itself. The log was filled with eight channels, so a
  // count of 9 has to be cut to 8 before it serves as a loop bound.
  log.ChannelCount = 9;
  const LogStatistics s = RecomputeStatistics(log, {});
  EXPECT_EQ(s.ChannelCount, 8u);
  EXPECT_FLOAT_EQ(s.StatMax[7], 8.0f);
}

// ---------------------------------------------------------------------------------------------
// Time axis

TEST(RecomputeStatistics, TimeTicksByRow) {
  LogDataSet log;
  std::vector<Row> rows;
  std::vector<std::string> times;
  for (int i = 0; i < 12; ++i) times.push_back("202401011200" + std::string(i < 10 ? "0" : "") +
                                               std::to_string(i));
  // times is complete before this loop takes any c_str(): growing the vector moves the strings,
  // and pointers into short ones would dangle.
  for (const std::string& t : times) rows.push_back({t.c_str(), {20.0f}});
  Fill(log, {0}, rows);
  const LogStatistics s = RecomputeStatistics(log, {});
  // With 12 rows, tick k takes row k * 11 / 6, rounded down: 11 / 6 gives 1, 22 / 6 gives 3 and 66
  // / 6 gives 11, so the first and the last row both carry a tick.
  const std::uint32_t want[] = {0, 1, 3, 5, 7, 9, 11};
  for (std::size_t k = 0; k < kTimeTicks; ++k) {
    EXPECT_EQ(s.TimeTickRow[k], want[k]) << k;
    EXPECT_EQ(s.TimeTicks[k].Time, "12:00:" + times[want[k]].substr(12)) << k;
    EXPECT_EQ(s.TimeTicks[k].Date, "2024-01-01") << k;
  }
  EXPECT_EQ(s.BeginTime, "2024-01-01 12:00:00");
  EXPECT_EQ(s.EndTime, "2024-01-01 12:00:11");
}

TEST(RecomputeStatistics, TimeTicksByClockInBands) {
  LogDataSet log;
  // 23 s across a leap day, raised to 24 s: a tick every 4 s.
  Fill(log, {0, 1},
       {{"20240228235950", {20.0f, 50.0f}},
        {"20240228235959", {20.0f, 50.0f}},
        {"20240229000013", {20.0f, 50.0f}}});
  const LogStatistics s = RecomputeStatistics(log, {});
  ASSERT_EQ(s.LayoutMode, 4u);
  // The span is raised to a multiple of six, so the ticks fall on whole seconds: 24 / 6 = 4. The
  // last tick, 00:00:14, is therefore a second past the last row.
  EXPECT_EQ(s.TimeSpan, 24);
  const char* wantTime[] = {"23:59:50", "23:59:54", "23:59:58", "00:00:02",
                            "00:00:06", "00:00:10", "00:00:14"};
  for (std::size_t k = 0; k < kTimeTicks; ++k) {
    EXPECT_EQ(s.TimeTicks[k].Time, wantTime[k]) << k;
    EXPECT_EQ(s.TimeTicks[k].Date, k < 3 ? "2024-02-28" : "2024-02-29") << k;
  }
  EXPECT_EQ(SampleSeconds(log.SampleTime(2)) - s.BeginSeconds, 23);
}

TEST(SampleSeconds, DifferencesFollowTheCalendar) {
  struct Case {
    const char* from;
    const char* to;
    std::int64_t seconds;
  };
  // 2024 and 2000 are leap years, 2023 and 2100 are not: 2100 divides by 100 but not by 400. The
  // last line is 1 * 3600 + 2 * 60 + 3 = 3723. Differences are compared, not absolute values, so
  // the moment counted from is left open.
  const Case cases[] = {
      {"20240228000000", "20240301000000", 2 * 86400},
      {"20230228000000", "20230301000000", 86400},
      {"21000228000000", "21000301000000", 86400},
      {"20000228000000", "20000301000000", 2 * 86400},
      {"20231231235959", "20240101000000", 1},
      {"20240101000000", "20240101010203", 3723},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleSeconds(c.to) - SampleSeconds(c.from), c.seconds) << c.from << " " << c.to;
  }
}

}  // namespace
}  // namespace datrel
