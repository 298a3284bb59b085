/*
 * Checks the short text that tells which alarm limits apply and whether values crossed them. Each
 * test fills a small two-channel log, sets limits, visibility or decimals on it, and compares the
 * note for a list of channel indexes.
 */
#include "views/limits_note.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_logs.h"

namespace datrel {
namespace {

// Two Celsius channels, the first from 1.6 to 9.8 °C, the second from 4.0 to 6.0 °C.
void FridgeLog(LogDataSet& log) {
  test::StartLog(log, {kUnitCelsius, kUnitCelsius});
  const float first[] = {1.6f, 5.0f, 9.8f, 4.0f};
  // The missing last value lets a case show that NaN crosses neither limit.
  const float second[] = {4.0f, 5.0f, 6.0f, NAN};
  for (int i = 0; i < 4; ++i) test::AddRow(log, test::TimeAt(i * 60).c_str(), {first[i], second[i]});
}

// Limits are spelled out when the shown channels that have any share the same ones; otherwise only
// the verdict stands, with the crossing channels named. With 0 to 9 and 4.5 to 8, 9.8 is too high
// and 4.0 too low, so both sensors are listed.
TEST(LimitsNote, SaysWhichLimitsAndWhetherTheValuesCrossedThem) {
  const std::optional<float> none;
  struct Case {
    const char* name;
    AlarmLimits first, second;
    bool secondShown;
    const char* note;
  } cases[] = {
      {"no limits", {}, {}, true, ""},
      {"both crossed", {2.0f, 8.0f}, {2.0f, 8.0f}, true, "Limits 2.0\xE2\x80\x93" "8.0 \xC2\xB0" "C: crossed"},
      {"a value on a limit is within", {1.6f, 9.8f}, {}, true, "Limits 1.6\xE2\x80\x93" "9.8 \xC2\xB0" "C: within"},
      {"high only", {none, 10.0f}, {}, true, "High limit 10.0 \xC2\xB0" "C: within"},
      {"low only, crossed", {2.0f, none}, {}, true, "Low limit 2.0 \xC2\xB0" "C: crossed"},
      {"different limits, one crossed", {0.0f, 9.0f}, {4.5f, 8.0f}, true, "Limits: crossed (Sensor 1, Sensor 2)"},
      {"different limits, none crossed", {0.0f, 10.0f}, {3.0f, 8.0f}, true, "Limits: within"},
      {"a hidden channel does not count", {0.0f, 10.0f}, {4.5f, 8.0f}, false, "Limits 0.0\xE2\x80\x93" "10.0 \xC2\xB0" "C: within"},
      {"not a number is within", {}, {4.0f, 6.0f}, true, "Limits 4.0\xE2\x80\x93" "6.0 \xC2\xB0" "C: within"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogDataSet log;
    FridgeLog(log);
    log.limits[0] = c.first;
    log.limits[1] = c.second;
    log.channels[1].Visible = c.secondShown;
    EXPECT_EQ(LimitsNote(log, {0, 1}), c.note);
  }
}

// The second channel's 4.0 to 6.0 lies inside 3 to 7, so asking for it alone gives "within"
// although the first channel crosses its limits. Index 5 has no channel in this log and yields an
// empty note, brief or not.
TEST(LimitsNote, OnlyTheChannelsAskedForAndTheirDecimals) {
  LogDataSet log;
  FridgeLog(log);
  log.limits[0] = {2.0f, 8.0f};
  log.channels[1].Decimals = 2;
  log.limits[1] = {3.0f, 7.0f};
  EXPECT_EQ(LimitsNote(log, {1}), "Limits 3.00\xE2\x80\x93" "7.00 \xC2\xB0" "C: within");
  EXPECT_EQ(LimitsNote(log, {5}), "");
  // Briefly, for a narrow plot: the verdict alone.
  EXPECT_EQ(LimitsNote(log, {0, 1}, true), "Limits: crossed");
  EXPECT_EQ(LimitsNote(log, {1}, true), "Limits: within");
  EXPECT_EQ(LimitsNote(log, {5}, true), "");
  EXPECT_TRUE(LimitsCrossed(log, 0));
  EXPECT_FALSE(LimitsCrossed(log, 1));
}

}  // namespace
}  // namespace datrel
