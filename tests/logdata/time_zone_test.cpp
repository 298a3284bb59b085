// Time zones from the system's database: offsets of wall-clock times, including the hours the
// clocks skip or pass twice, and logs across a daylight-saving change.
#include "logdata/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/calendar.h"

namespace datrel {
namespace {

// No zone enters the sum, so the result counts wall-clock seconds and can name an hour the clocks
// skip. For 2:30 it adds 2 * 3600 + 30 * 60 = 9000 to the start of the day.
std::int64_t At(std::int64_t year, unsigned month, unsigned day, int hour, int minute = 0) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

TEST(TimeZone, OffsetsOfWallClockTimes) {
  struct Case {
    const char* zone;
    std::int64_t local;
    // Empty stands for a zone the database does not know. The same field gives the expected answer
    // of KnownTimeZone, so a row checks both functions.
    std::optional<std::int32_t> offset;
  };
  const Case cases[] = {
      {"Europe/Berlin", At(2026, 1, 15, 12), 3600},
      {"Europe/Berlin", At(2026, 7, 15, 12), 7200},
      {"Europe/Berlin", At(2026, 3, 29, 2, 30), 3600},   // skipped: the offset before
      {"Europe/Berlin", At(2026, 10, 25, 2, 30), 7200},  // twice: the first occurrence
      {"America/New_York", At(2026, 1, 15, 12), -18000},
      {"America/New_York", At(2026, 7, 15, 12), -14400},
      {"Asia/Kathmandu", At(2026, 7, 15, 12), 20700},
      {"Etc/UTC", At(2026, 7, 15, 12), 0},
      {"Not/A_Zone", At(2026, 7, 15, 12), std::nullopt},
      {"", At(2026, 7, 15, 12), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.local));
    EXPECT_EQ(UtcOffsetAt(c.zone, c.local), c.offset);
    EXPECT_EQ(KnownTimeZone(c.zone), c.offset.has_value());
  }
}

TEST(TimeZone, OffsetTexts) {
  EXPECT_EQ(UtcOffsetText(3600), "+01:00");
  EXPECT_EQ(UtcOffsetText(-18000), "-05:00");
  EXPECT_EQ(UtcOffsetText(20700), "+05:45");
  EXPECT_EQ(UtcOffsetText(0), "+00:00");
  // The sign has to come from the whole offset: -1800 / 3600 is 0 in integer division, so the
  // hours alone would lose the minus.
  EXPECT_EQ(UtcOffsetText(-1800), "-00:30");
}

TEST(TimeZone, LogsAcrossADaylightSavingChange) {
  struct Case {
    const char* zone;
    std::int64_t first, last;
    std::optional<bool> changes;
  };
  const Case cases[] = {
      {"Europe/Berlin", At(2026, 3, 28, 12), At(2026, 3, 30, 12), true},
      {"Europe/Berlin", At(2026, 1, 1, 0), At(2026, 1, 31, 0), false},
      {"Europe/Berlin", At(2026, 3, 1, 0), At(2026, 12, 1, 0), true},  // there and back
      {"America/New_York", At(2026, 11, 1, 0), At(2026, 11, 1, 3), true},
      {"America/New_York", At(2026, 11, 2, 0), At(2026, 11, 9, 0), false},
      {"Asia/Tokyo", At(2026, 1, 1, 0), At(2026, 12, 31, 0), false},
      {"Etc/UTC", At(2020, 1, 1, 0), At(2026, 12, 31, 0), false},
      {"Not/A_Zone", At(2026, 1, 1, 0), At(2026, 12, 31, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.first));
    // The Berlin row from March to December starts and ends at the winter offset of 3600.
    // Comparing just the two ends would give false, so the changes in between have to count.
    EXPECT_EQ(OffsetChangesBetween(c.zone, c.first, c.last), c.changes);
  }
}

class MachineZone : public ::testing::Test {
 protected:
  // TZ belongs to the whole process, so its value is kept before a test overwrites it. An empty
  // saved_ means it was not set, which differs from set to an empty text.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(MachineZone, TZNamesTheZoneWhenTheDatabaseKnowsIt) {
  ::setenv("TZ", "Europe/Berlin", 1);
  EXPECT_EQ(MachineTimeZone(), "Europe/Berlin");
  ::setenv("TZ", ":America/New_York", 1);
  // The colon in front is not part of the name that comes back.
  EXPECT_EQ(MachineTimeZone(), "America/New_York");

  ::unsetenv("TZ");
  // With TZ unset the answer comes from the system's setting, so this part needs a machine that
  // has one.
  const std::optional<std::string> system = MachineTimeZone();
  ASSERT_TRUE(system);
  EXPECT_TRUE(KnownTimeZone(*system));
  // A rule of the C library's own form, not a zone's name: the system's setting stands.
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  EXPECT_EQ(MachineTimeZone(), system);
}

}  // namespace
}  // namespace datrel
