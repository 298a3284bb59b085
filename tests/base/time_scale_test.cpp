/*
 * Checks how a speed factor is read from text and how waits in milliseconds are divided by it.
 * Text that is not wholly a number from 1 to 100 gives 1.0, the normal speed.
 */
#include "base/time_scale.h"

#include <gtest/gtest.h>

namespace datrel {
namespace {

TEST(TimeScale, OnlyANumberFromOneToAHundredChangesTheSpeed) {
  const struct {
    const char* text;
    double scale;
  } cases[] = {
      {"5", 5.0}, {"1", 1.0}, {"2.5", 2.5}, {"100", 100.0}, {"", 1.0},     {"0", 1.0},
      {"0.5", 1.0}, {"-5", 1.0}, {"101", 1.0}, {"5x", 1.0}, {"nan", 1.0}, {"inf", 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTimeScale(c.text), c.scale) << c.text;
}

// 1300 / 5 is 260. 1 / 100 would come to 0 but is held at 1, while 0 and -1 pass through
// unchanged.
TEST(TimeScale, WaitsShrinkButNeverVanish) {
  const struct {
    int ms;
    double scale;
    int scaled;
  } cases[] = {
      {1300, 1, 1300}, {1300, 5, 260}, {130, 5, 26}, {2600, 2.5, 1040},
      {1, 100, 1},     {0, 5, 0},      {-1, 5, -1},  {120000, 10, 12000},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaledMs(c.ms, c.scale), c.scaled) << c.ms << " / " << c.scale;
}

}  // namespace
}  // namespace datrel
