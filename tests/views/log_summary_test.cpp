/*
 * Checks the figures computed from a log and the texts made of them: mean kinetic temperature,
 * time beyond the alarm limits, log interval, time range, extremes and average. The tests are
 * mostly tables of cases; each case fills a log through the shared helpers, passes it to
 * SummarizeLog and compares the result with numbers worked out by hand or by a direct formula. One
 * log object is often reused from case to case, so it has to be started again, or the fields that
 * matter set again, before each summary. An optional without a value means that a figure does not
 * apply, which differs from a figure of zero.
 */
#include "views/log_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "test_logs.h"

namespace datrel {
namespace {

// Stands for a row without a number. The cases below expect it to count neither in the extremes,
// the average and the mean kinetic temperature nor as a row beyond a limit, where it also ends a
// run.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One channel of `code` (its stored text replaced by `unitText` when given), a row every
// `times[i]` seconds from 2018-01-01 00:00:00 with values[i].
void OneChannelLog(LogDataSet& log, ChannelUnit code, const char* unitText,
                   const std::vector<long>& times, const std::vector<float>& values) {
  // StartLog drops the rows of the case before, so callers may pass the same log again and again.
  // The unit text is replaced after it, because StartLog sets the text that belongs to the code.
  test::StartLog(log, {code});
  if (unitText != nullptr) log.channels[0].UnitText = unitText;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // `times` needs at least as many entries as `values`. A failed assertion here leaves this
    // helper but not the test that called it, which goes on with a shorter log.
    ASSERT_TRUE(test::AddRow(log, test::TimeAt(times[i]).c_str(), {values[i]}));
  }
}

std::vector<long> EveryMinute(std::size_t rows) {
  std::vector<long> times;
  for (std::size_t i = 0; i < rows; ++i) times.push_back(static_cast<long>(i) * 60);
  return times;
}

// The mean kinetic temperature written out directly, MKT = E / −ln((1/n)·Σ exp(−E/Tᵢ)), in long
// double, whose range keeps exp(−E/Tᵢ) above zero for the cases that use it. Celsius in and out.
double MktByFormula(const std::vector<double>& celsius, double energy = 10000.0) {
  // Needs at least one value: an empty list gives 0 / 0, a NaN. The terms are summed as they
  // stand, with no scaling, which keeps this a check independent of the relative sum that the
  // large energies call for.
  long double sum = 0;
  for (double c : celsius) sum += std::exp(-static_cast<long double>(energy) / (c + 273.15L));
  const long double mean = sum / static_cast<long double>(celsius.size());
  return static_cast<double>(static_cast<long double>(energy) / -std::log(mean) - 273.15L);
}

// Converts a temperature, not a difference: the offset of 32 is included. 68 F and 86 F are 20 °C
// and 30 °C, so their expected result is that of the Celsius pair converted, about 79.3 F.
double ToFahrenheit(double celsius) { return celsius * 9.0 / 5.0 + 32.0; }

// ---------------------------------------------------------------------------------------------
// Mean kinetic temperature

TEST(SummarizeLog, MeanKineticTemperatureOfTemperatureChannelsOnly) {
  // 20 °C and 30 °C: E/T = 10000/293.15 = 34.1122 and 10000/303.15 = 32.9870; the mean of
  // exp(−34.1122) = 1.5320e-15 and exp(−32.9870) = 4.7200e-15 is 3.1260e-15, −ln of it 33.3990,
  // and 10000 / 33.3990 = 299.41 K: about 26.26 °C, above the arithmetic mean of 25 °C because
  // the warm half counts three times as much.
  const double twentyThirty = MktByFormula({20.0, 30.0});
  // The reference is checked against the hand calculation before the table uses it; otherwise a
  // mistake in the helper would turn up as failures of SummarizeLog.
  ASSERT_NEAR(twentyThirty, 26.26, 0.01);
  ASSERT_GT(twentyThirty, 25.0);

  struct Case {
    const char* name;
    ChannelUnit code;
    const char* unitText;  // the stored text when it differs from the code's own
    std::vector<float> values;
    // In kelvin, since it is divided by a temperature in kelvin to give a plain exponent.
    double energy;
    bool temperature;           // IsTemperatureChannel
    std::optional<double> want;  // in the channel's unit
  };
  // With energy 1e6 the exponents for 20 °C and 30 °C are -3411.2 and -3298.7, both far below what
  // a double's exp can hold. Taken relative to the larger one they are -112.5 and 0, and the
  // result is 1e6 / (3298.7 + ln 2) = 303.09 K, about 29.94 °C. A value below absolute zero leaves
  // the whole channel without a result, whereas a NaN is merely skipped. Energy zero would come to
  // 0 / 0, so it has no result either.
  const Case cases[] = {
      {"constant 25 C", kUnitCelsius, nullptr, {25.0f, 25.0f, 25.0f, 25.0f}, 1e4, true, 25.0},
      {"20 C and 30 C", kUnitCelsius, nullptr, {20.0f, 30.0f}, 1e4, true, twentyThirty},
      {"order does not matter", kUnitCelsius, nullptr, {30.0f, 20.0f}, 1e4, true, twentyThirty},
      {"NaN is skipped", kUnitCelsius, nullptr, {20.0f, kNaN, 30.0f}, 1e4, true, twentyThirty},
      {"three values", kUnitCelsius, nullptr, {2.0f, 8.0f, 15.0f}, 1e4, true,
       MktByFormula({2.0, 8.0, 15.0})},
      {"68 F and 86 F", kUnitFahrenheit, nullptr, {68.0f, 86.0f}, 1e4, true,
       ToFahrenheit(twentyThirty)},
      {"constant 77 F", kUnitFahrenheit, nullptr, {77.0f, 77.0f}, 1e4, true, 77.0},
      {"another energy", kUnitCelsius, nullptr, {20.0f, 30.0f}, 5000.0, true,
       MktByFormula({20.0, 30.0}, 5000.0)},
      // exp(−1e6/298.15) underflows a double; only the relative sum keeps it.
      {"large energy, constant", kUnitCelsius, nullptr, {25.0f, 25.0f}, 1e6, true, 25.0},
      {"large energy", kUnitCelsius, nullptr, {20.0f, 30.0f}, 1e6, true,
       MktByFormula({20.0, 30.0}, 1e6)},
      // 0.15 K: exp(−66667) is zero even in long double.
      {"near absolute zero, constant", kUnitCelsius, nullptr, {-273.0f, -273.0f}, 1e4, true,
       -273.0},
      // The near-zero row adds nothing: MKT = E / (E/298.15 + ln 2) = 292.03 K.
      {"near absolute zero and 25 C", kUnitCelsius, nullptr, {-273.0f, 25.0f}, 1e4, true,
       1e4 / (1e4 / 298.15 + std::log(2.0)) - 273.15},
      {"below absolute zero", kUnitCelsius, nullptr, {-300.0f, 25.0f}, 1e4, true, std::nullopt},
      {"all NaN", kUnitCelsius, nullptr, {kNaN, kNaN}, 1e4, true, std::nullopt},
      {"energy zero", kUnitCelsius, nullptr, {20.0f, 30.0f}, 0.0, true, std::nullopt},
      {"humidity", kUnitHumidity, nullptr, {20.0f, 30.0f}, 1e4, false, std::nullopt},
      {"dew point", kUnitDewPoint, nullptr, {20.0f, 30.0f}, 1e4, false, std::nullopt},
      {"dew point stored as oC", kUnitDewPoint, "oC", {20.0f, 30.0f}, 1e4, false, std::nullopt},
      // An eight-channel file gives every channel code 0: the stored text decides.
      {"code 0 with %RH", kUnitCelsius, "%RH", {20.0f, 30.0f}, 1e4, false, std::nullopt},
      {"code 0 with F", kUnitCelsius, "F", {68.0f, 86.0f}, 1e4, true, ToFahrenheit(twentyThirty)},
      {"older files' degree sign", kUnitCelsius, "\xA1\xE6", {20.0f, 30.0f}, 1e4, true,
       twentyThirty},
      {"older files' Fahrenheit sign", kUnitCelsius, "\xA8\x48", {68.0f, 86.0f}, 1e4, true,
       ToFahrenheit(twentyThirty)},
      {"mV", 10, nullptr, {20.0f, 30.0f}, 1e4, false, std::nullopt},
  };
  LogDataSet log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChannelLog(log, c.code, c.unitText, EveryMinute(c.values.size()), c.values);
    // A temperature channel need not have a mean kinetic temperature: with nothing but NaN, a
    // value below absolute zero or energy zero this is true and the result is still empty.
    EXPECT_EQ(IsTemperatureChannel(log, 0), c.temperature);
    const LogSummary s = SummarizeLog(log, {c.energy});
    ASSERT_EQ(s.channels.size(), 1u);
    // Has to hold before the values are compared, as the result is dereferenced below whenever one
    // is expected.
    ASSERT_EQ(s.channels[0].mkt.has_value(), c.want.has_value());
    if (c.want) {
      // So tight a tolerance works because the inputs are whole numbers, which a float holds
      // exactly; the summary has to be computed in double.
      EXPECT_NEAR(*s.channels[0].mkt, *c.want, 1e-9);
    }
  }
}

TEST(IsTemperatureChannel, FalseForChannelsPastTheCount) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitCelsius});
  EXPECT_TRUE(IsTemperatureChannel(log, 1));
  EXPECT_FALSE(IsTemperatureChannel(log, 2));  // its unit is still oC from before
  // kMaxChannels is past the last valid index, so the count must be looked at before the channel's
  // entry is read.
  EXPECT_FALSE(IsTemperatureChannel(log, kMaxChannels));
}

TEST(SummarizeLog, MeanKineticTemperatureOfTheLargestLog) {
  struct Case {
    const char* name;
    float value;      // every row
    float lastValue;  // the last row
    double want;
  };
  const double n = static_cast<double>(kMaxRows);
  // One 40 °C row among 5 °C rows, by the formula: exp(−E/T) of both stay far above zero.
  const double mixed =
      1e4 / -std::log(((n - 1) * std::exp(-1e4 / 278.15) + std::exp(-1e4 / 313.15)) / n) - 273.15;
  // The warm row weighs e^(35.952 - 31.934), about 55.6 times a cold one. That raises the
  // logarithm of the mean by 54.6 / 140,000 = 0.00039, and times T² / E = 7.74 this is about 0.003
  // °C. The arithmetic mean would move by 35 / 140,000 = 0.00025 °C.
  const Case cases[] = {
      {"constant 25 C", 25.0f, 25.0f, 25.0},
      {"one warm row", 5.0f, 40.0f, mixed},
  };
  LogDataSet log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StartLog(log, {kUnitCelsius});
    for (std::size_t i = 0; i < kMaxRows; ++i) {
      const float v = i + 1 == kMaxRows ? c.lastValue : c.value;
      // One time serves for all rows, because the mean kinetic temperature weighs rows and not the
      // time between them.
      ASSERT_TRUE(test::AddRow(log, "20180101000000", {v}));
    }
    const LogSummary s = SummarizeLog(log);
    ASSERT_TRUE(s.channels.at(0).mkt.has_value());
    EXPECT_NEAR(*s.channels[0].mkt, c.want, 1e-9);
  }
  EXPECT_GT(mixed, 5.003);  // one warm row in 140,000 shows at the third decimal
}

// ---------------------------------------------------------------------------------------------
// Time outside the alarm limits

TEST(SummarizeLog, ExcursionsBeyondTheLimits) {
  // `events` counts runs of consecutive rows beyond the limit, `seconds` is the number of such
  // rows times the log interval, and `first` is the time of the earliest one. A missing Want means
  // that the limit is unset; Want{0, 0, ""} means that it is set and was not crossed.
  struct Want {
    std::size_t events;
    double seconds;
    const char* first;
  };
  struct Case {
    const char* name;
    std::vector<long> times;  // empty: every minute
    std::vector<float> values;
    AlarmLimits limits;
    std::optional<Want> below, above;
  };
  // Steps 60, 60, 60, 3600, 60: the interval is their median, 60 s.
  const std::vector<long> gap = {0, 60, 120, 180, 3780, 3840};
  // Time is counted by rows, not by the clock. In "a run across a gap in time" three rows lie
  // above the limit, so 3 * 60 = 180 s, although more than an hour passes between the first and
  // the last of them, and the gap does not split the run. In "two middle steps" two rows of 20 s
  // each make 40 s.
  const Case cases[] = {
      {"above at the start", {}, {9, 9, 5, 5, 5}, {std::nullopt, 8.0f},
       std::nullopt, Want{1, 120, "2018-01-01 00:00:00"}},
      {"above at the end", {}, {5, 5, 5, 9, 9}, {std::nullopt, 8.0f},
       std::nullopt, Want{1, 120, "2018-01-01 00:03:00"}},
      {"below in the middle", {}, {5, 1, 1, 1, 5}, {2.0f, std::nullopt},
       Want{1, 180, "2018-01-01 00:01:00"}, std::nullopt},
      {"every row above", {}, {9, 9, 9}, {std::nullopt, 8.0f},
       std::nullopt, Want{1, 180, "2018-01-01 00:00:00"}},
      {"runs on both sides", {}, {1, 5, 9, 9, 5, 1, 1, 9}, {2.0f, 8.0f},
       Want{2, 180, "2018-01-01 00:00:00"}, Want{2, 180, "2018-01-01 00:02:00"}},
      {"a run across a gap in time", gap, {5, 5, 9, 9, 9, 5}, {std::nullopt, 8.0f},
       std::nullopt, Want{1, 180, "2018-01-01 00:02:00"}},
      {"runs separated by a gap in time", gap, {9, 9, 5, 5, 9, 9}, {std::nullopt, 8.0f},
       std::nullopt, Want{2, 240, "2018-01-01 00:00:00"}},
      {"NaN splits a run", {}, {5, 9, 9, kNaN, 9, 5}, {std::nullopt, 8.0f},
       std::nullopt, Want{2, 180, "2018-01-01 00:01:00"}},
      {"NaN splits a run below", {}, {1, kNaN, 1}, {2.0f, 8.0f},
       Want{2, 120, "2018-01-01 00:00:00"}, Want{0, 0, ""}},
      {"on the limit is inside", {}, {8, 2, 8, 2}, {2.0f, 8.0f},
       Want{0, 0, ""}, Want{0, 0, ""}},
      {"limits unset", {}, {-100, 100}, {}, std::nullopt, std::nullopt},
      {"only the low limit", {}, {1, 9, 9}, {2.0f, std::nullopt},
       Want{1, 60, "2018-01-01 00:00:00"}, std::nullopt},
      {"freezer limit", {}, {-20, -17, -19, -19}, {std::nullopt, -18.0f},
       std::nullopt, Want{1, 60, "2018-01-01 00:01:00"}},
      // Steps 10 and 30: the interval is their mean, 20 s.
      {"two middle steps", {0, 10, 40}, {9, 5, 9}, {std::nullopt, 8.0f},
       std::nullopt, Want{2, 40, "2018-01-01 00:00:00"}},
      {"no rows", {}, {}, {2.0f, 8.0f}, Want{0, 0, ""}, Want{0, 0, ""}},
  };
  LogDataSet log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChannelLog(log, kUnitCelsius, nullptr, c.times.empty() ? EveryMinute(c.values.size()) : c.times,
                  c.values);
    // Set again for each case, with both sides given, so that no limit is left over from the case
    // before.
    log.limits[0] = c.limits;
    const LogSummary s = SummarizeLog(log);
    ASSERT_EQ(s.channels.size(), 1u);
    const ChannelSummary& ch = s.channels[0];
    EXPECT_EQ(ch.lowLimit, c.limits.low);
    EXPECT_EQ(ch.highLimit, c.limits.high);
    // Pairs each side of the summary with its expectation so that one loop checks both. Pointers
    // avoid copies, and the address also tells which side the trace should name.
    const std::pair<const std::optional<LimitExcursions>*, const std::optional<Want>*> sides[] = {
        {&ch.belowLow, &c.below}, {&ch.aboveHigh, &c.above}};
    for (const auto& [got, want] : sides) {
      SCOPED_TRACE(got == &ch.belowLow ? "below" : "above");
      ASSERT_EQ(got->has_value(), want->has_value());
      // Both sides are empty here, which is agreement, and there is nothing to dereference.
      if (!got->has_value()) continue;
      EXPECT_EQ((*got)->events, (*want)->events);
      EXPECT_DOUBLE_EQ((*got)->seconds, (*want)->seconds);
      EXPECT_EQ((*got)->first, (*want)->first);
    }
  }
}

TEST(SummarizeLog, ExcursionsOfEachChannelFollowItsOwnLimits) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitHumidity});
  log.limits[0] = {2.0f, 8.0f};
  log.limits[1] = {std::nullopt, 60.0f};
  // Rows 300 s apart. The first channel is above its limit in row 0 and below in row 2, at
  // 00:10:00. The second is above 60 in rows 0, 1 and 3: two runs, and 3 * 300 = 900 s.
  const float rows[][2] = {{9, 70}, {5, 70}, {1, 50}, {5, 70}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(test::AddRow(log, test::TimeAt(static_cast<long>(i) * 300).c_str(),
                             {rows[i][0], rows[i][1]}));
  }
  const LogSummary s = SummarizeLog(log);
  ASSERT_EQ(s.channels.size(), 2u);
  ASSERT_TRUE(s.channels[0].aboveHigh && s.channels[0].belowLow && s.channels[1].aboveHigh);
  EXPECT_FALSE(s.channels[1].belowLow);
  EXPECT_EQ(s.channels[0].aboveHigh->events, 1u);
  EXPECT_EQ(s.channels[0].belowLow->first, "2018-01-01 00:10:00");
  EXPECT_EQ(s.channels[1].aboveHigh->events, 2u);
  EXPECT_DOUBLE_EQ(s.channels[1].aboveHigh->seconds, 900.0);
}

// ---------------------------------------------------------------------------------------------
// The log interval and the time range

TEST(SummarizeLog, IntervalIsTheMedianStepBetweenRows) {
  struct Case {
    const char* name;
    std::vector<std::string> times;
    double interval;
    const char* begin;
    const char* end;
  };
  const auto at = [](long seconds) { return test::TimeAt(seconds); };
  // The steps have to be sorted first: 40, 10, 30, 20 become 10, 20, 30, 40 with the median 25,
  // while the middle two as they stand would give 20. In "a gap" the mean step would be 3840 / 5 =
  // 768 s, but the median stays at 60. Begin and end are the first and last rows in stored order,
  // so a clock set back gives an end earlier than the begin.
  const Case cases[] = {
      {"no rows", {}, 0, "", ""},
      {"one row", {at(0)}, 0, "2018-01-01 00:00:00", "2018-01-01 00:00:00"},
      {"two rows", {at(0), at(300)}, 300, "2018-01-01 00:00:00", "2018-01-01 00:05:00"},
      {"a gap", {at(0), at(60), at(120), at(180), at(3780), at(3840)}, 60, "2018-01-01 00:00:00",
       "2018-01-01 01:04:00"},
      {"two steps", {at(0), at(10), at(40)}, 20, "2018-01-01 00:00:00", "2018-01-01 00:00:40"},
      // Steps 40, 10, 30, 20: the middle ones are 20 and 30.
      {"four steps out of order", {at(0), at(40), at(50), at(80), at(100)}, 25,
       "2018-01-01 00:00:00", "2018-01-01 00:01:40"},
      {"five steps out of order", {at(0), at(50), at(60), at(90), at(110), at(150)}, 30,
       "2018-01-01 00:00:00", "2018-01-01 00:02:30"},
      {"the clock set back", {at(3600), at(3660), at(60), at(120)}, 60, "2018-01-01 01:00:00",
       "2018-01-01 00:02:00"},
      {"across a year", {"20171231235930", "20180101000030", "20180101000130"}, 60,
       "2017-12-31 23:59:30", "2018-01-01 00:01:30"},
  };
  LogDataSet log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StartLog(log, {kUnitCelsius});
    for (const std::string& t : c.times) ASSERT_TRUE(test::AddRow(log, t.c_str(), {1.0f}));
    const LogSummary s = SummarizeLog(log);
    EXPECT_EQ(s.samples, c.times.size());
    EXPECT_DOUBLE_EQ(s.intervalSeconds, c.interval);
    EXPECT_EQ(s.begin, c.begin);
    EXPECT_EQ(s.end, c.end);
  }
}

// ---------------------------------------------------------------------------------------------
// Extremes and average

TEST(SummarizeLog, ExtremesAtTheirFirstRowAndAverageOfTheNumbers) {
  struct Case {
    const char* name;
    std::vector<float> values;  // a row every minute
    // Tells a channel without numbers from one whose readings are really zero, since minimum,
    // maximum and average are 0 in both.
    bool hasValues;
    float min, max;
    const char *minTime, *maxTime;
    double average;
  };
  // A repeated extreme keeps the time of its first row: 7 occurs in rows 1 and 3 and is reported
  // at 00:01:00. The negative case fails if the maximum is started from zero. The average divides
  // by the count of numbers, not rows: 4 and 2 among two NaN give 6 / 2 = 3.
  const Case cases[] = {
      {"repeated extremes", {3, 7, 1, 7, 1}, true, 1, 7, "2018-01-01 00:02:00",
       "2018-01-01 00:01:00", 3.8},
      {"negative values", {-5, -5, -10, -10}, true, -10, -5, "2018-01-01 00:02:00",
       "2018-01-01 00:00:00", -7.5},
      {"NaN is skipped", {kNaN, 4, kNaN, 2}, true, 2, 4, "2018-01-01 00:03:00",
       "2018-01-01 00:01:00", 3.0},
      {"one row", {12.5f}, true, 12.5f, 12.5f, "2018-01-01 00:00:00", "2018-01-01 00:00:00", 12.5},
      // A float sum would stay at 2^24.
      {"summed in double", {16777216.0f, 1, 1, 1}, true, 1, 16777216.0f, "2018-01-01 00:01:00",
       "2018-01-01 00:00:00", 16777219.0 / 4},
      {"all NaN", {kNaN, kNaN, kNaN}, false, 0, 0, "", "", 0},
      {"no rows", {}, false, 0, 0, "", "", 0},
  };
  LogDataSet log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneChannelLog(log, kUnitCelsius, nullptr, EveryMinute(c.values.size()), c.values);
    const LogSummary s = SummarizeLog(log);
    ASSERT_EQ(s.channels.size(), 1u);
    const ChannelSummary& ch = s.channels[0];
    EXPECT_EQ(ch.hasValues, c.hasValues);
    EXPECT_EQ(ch.min, c.min);
    EXPECT_EQ(ch.max, c.max);
    EXPECT_EQ(ch.minTime, c.minTime);
    EXPECT_EQ(ch.maxTime, c.maxTime);
    EXPECT_DOUBLE_EQ(ch.average, c.average);
    if (!c.hasValues) {
      EXPECT_FALSE(ch.mkt.has_value());
    }
  }
}

TEST(SummarizeLog, OneSummaryPerChannelInUse) {
  struct Case {
    const char* name;
    std::uint32_t channelCount;
    std::size_t want;
  };
  const Case cases[] = {
      {"three channels", 3, 3},
      {"none", 0, 0},
      {"eight", 8, 8},
      {"a count past eight from a file", 12, 8},
  };
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitHumidity, kUnitDewPoint, kUnitFahrenheit, kUnitPressure,
                       kUnitCelsius, kUnitCelsius, kUnitCelsius});
  std::vector<float> row;
  // Each channel gets a value of its own, 0, 10, 20 and so on, so a summary that reads the wrong
  // channel shows in its maximum.
  for (std::size_t k = 0; k < kMaxChannels; ++k) row.push_back(static_cast<float>(k) * 10.0f);
  ASSERT_TRUE(test::AddRow(log, test::TimeAt(0).c_str(), row));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row was stored while the count was eight and stays as it is; the cases change the count
    // alone. A count of 12 must be cut to eight before it is used as an index.
    log.ChannelCount = c.channelCount;
    const LogSummary s = SummarizeLog(log);
    ASSERT_EQ(s.channels.size(), c.want);
    for (std::size_t k = 0; k < s.channels.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(s.channels[k].index, k);
      EXPECT_EQ(s.channels[k].unit, log.channels[k].UnitText);
      EXPECT_EQ(s.channels[k].max, row[k]);
      // Channels 0 and 5 to 7 are Celsius and channel 3 is Fahrenheit; humidity, dew point and
      // pressure have no mean kinetic temperature.
      EXPECT_EQ(s.channels[k].mkt.has_value(), k == 0 || k == 3 || k >= 5);
    }
  }
  EXPECT_EQ(log.channels[1].UnitText, "%RH");  // the texts compared above are the stored ones
}

TEST(DurationText, ShowsItsNonZeroParts) {
  // Parts that are zero are left out, even in the middle: 3605 s has no minutes and reads "1 h 5
  // s". Seconds show at most one decimal here, so 0.04 rounds away to "0 s". NaN is false in every
  // ordered comparison, so a test for negative values alone would let it through.
  const std::pair<double, const char*> cases[] = {
      {0, "0 s"},          {-5, "0 s"},           {59, "59 s"},      {60, "1 min"},
      {3605, "1 h 5 s"},   {86400, "1 d"},        {90.5, "1 min 30.5 s"},
      {2 * 86400 + 3 * 3600 + 5 * 60, "2 d 3 h 5 min"}, {0.04, "0 s"},
      {std::numeric_limits<double>::quiet_NaN(), "0 s"}, {3900, "1 h 5 min"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(ExcursionText, NeverOrHowOftenHowLongAndWhenFirst) {
  // A record without events gives "never" instead of a count and a duration. The next two differ
  // in the singular "1 time" and the plural.
  EXPECT_EQ(ExcursionText({}), "never");
  EXPECT_EQ(ExcursionText({1, 60, "2026-12-01 08:04:00"}), "1 time, 1 min, first 2026-12-01 08:04:00");
  EXPECT_EQ(ExcursionText({2, 180, "2026-12-01 08:01:00"}), "2 times, 3 min, first 2026-12-01 08:01:00");
}

}  // namespace
}  // namespace datrel
