#include "logdata/log_data_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datrel {
namespace {

TEST(ChannelUnit, TextsOfEveryCode) {
  UserUnitTexts user{"kPa", "m/s", "V"};
  struct Case {
    int code;
    const char* unit;
    const char* axis;
  };
  const Case cases[] = {
      {0, "oC", "Temp(oC)"},  {1, "%RH", "Humi(%RH)"}, {2, "PPM", "PPM"},
      {3, "mBar", "mBar"},    {4, "Lux", "Lux"},       {5, "F", "F"},
      {6, "I/O", "I/O"},      {7, "DP", "Dew Point"},  {8, "Un", "Un"},
      {9, "uw/cm2", "uw/cm2"}, {10, "mV", "Voltage(mV)"}, {11, "Pa", "Pa"},
      {12, "g", "g"},         {13, "ug/m3", "ug/m3"},  {14, "", ""},
      {15, "PPM", "PPM"},     {16, "PPM", "PPM"},      {17, "kPa", "kPa"},
      {18, "m/s", "m/s"},     {19, "V", "V"},          {20, "Un", "Un"},
      {255, "Un", "Un"},
  };
  for (const Case& c : cases) {
    const UnitTexts t = UnitTextsFor(static_cast<ChannelUnit>(c.code), user);
    EXPECT_EQ(t.unitText, c.unit) << c.code;
    EXPECT_EQ(t.axisLabel, c.axis) << c.code;
  }
}

TEST(ChannelUnit, SetChannelUnitUsesTheLogsUserTexts) {
  LogDataSet log;
  log.userUnits = {"", "Amp", ""};
  log.SetChannelUnit(18, 2);
  EXPECT_EQ(log.channels[2].UnitCode, 18);
  EXPECT_EQ(log.channels[2].UnitText, "Amp");
  log.SetChannelUnit(0, 8);  // no such slot: ignored
}

TEST(ChannelUnit, UnitFromText) {
  const std::pair<std::string, int> cases[] = {
      {"Temp(oC)", 0},  {"\xA1\xE6", 0}, {"Humi(%RH)", 1}, {"DP", 7},    {"Dew Point", 17},
      {"PPM", 17},      {"", 17},        {"F", 5},         {"Flow", 5},  {"\xA8\x48", 5},
      {"Lux", 4},       {"uw/cm2", 9},   {"oC DP", 0},     {"%RH F", 1}, {"mV", 17},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(UnitFromText(text), code) << text;
}

TEST(LoggerIdentity, NameEndsAtNulOrErasedMemory) {
  LoggerIdentity id;
  id.Name.fill(0xFF);
  EXPECT_EQ(id.NameText(), "");
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWX";  // all 24 bytes used, no terminator
  std::copy(full.begin(), full.end(), id.Name.begin());
  id.Name[24] = 'Z';  // the guard byte is never part of the name
  EXPECT_EQ(id.NameText(), full);
  id.Name[5] = 0xFF;
  EXPECT_EQ(id.NameText(), "ABCDE");
}

// Rows are never negative here; the room for a sign keeps the compiler's length check quiet.
std::string TimeOf(int row) {
  char text[24];
  std::snprintf(text, sizeof text, "2026%010d", row);
  return std::string(text).substr(0, kSampleTimeSize);
}

class RowsTest : public ::testing::Test {
 protected:
  void Fill(int rows) {
    log.ChannelCount = 3;
    for (int r = 0; r < rows; ++r) {
      const float values[3] = {float(r), float(r) + 0.5f, -float(r)};
      ASSERT_TRUE(log.AppendRow(TimeOf(r), values));
    }
  }
  LogDataSet log;
};

TEST_F(RowsTest, AppendWritesOnlyTheChannelsInUse) {
  log.ChannelCount = 2;
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(log.AppendRow(std::string("20261213101112"), values));
  EXPECT_EQ(log.SampleCount(), 1u);
  EXPECT_EQ(log.SampleTime(0), "20261213101112");
  EXPECT_EQ(log.SampleValues(0)[1], 2.0f);
  EXPECT_EQ(log.SampleValues(0)[2], 0.0f);
}

TEST_F(RowsTest, TheLastRowFitsAndTheNextIsRefused) {
  log.ChannelCount = 8;
  const float values[8] = {};
  for (std::size_t r = 0; r < kMaxRows; ++r) ASSERT_TRUE(log.AppendRow(TimeOf(1), values));
  EXPECT_TRUE(log.Full());
  const float other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(log.AppendRow(TimeOf(2), other));
  EXPECT_EQ(log.SampleCount(), kMaxRows);
  EXPECT_EQ(log.SampleValues(kMaxRows - 1)[0], 0.0f);
  EXPECT_TRUE(log.SampleValues(kMaxRows).empty());
}

// The storage grows with the rows: a new log holds none, and the largest log no more than
// kMaxRows.
TEST_F(RowsTest, StorageGrowsWithTheRowsUpToTheLimit) {
  EXPECT_EQ(log.RowsAllocated(), 0u);
  log.ChannelCount = 8;
  float values[8] = {};
  std::vector<std::size_t> steps;
  for (std::size_t r = 0; r < kMaxRows; ++r) {
    values[7] = static_cast<float>(r);
    ASSERT_TRUE(log.AppendRow(TimeOf(static_cast<int>(r)), values));
    if (steps.empty() || log.RowsAllocated() != steps.back()) {
      ASSERT_GE(log.RowsAllocated(), log.SampleCount());
      steps.push_back(log.RowsAllocated());
    }
  }
  // A few steps, the last exactly at the limit.
  EXPECT_LE(steps.size(), 6u);
  EXPECT_EQ(steps.back(), kMaxRows);
  // Every row kept its contents through the moves of the storage.
  for (std::size_t r = 0; r < kMaxRows; r += 997) {
    EXPECT_EQ(log.SampleTime(r), TimeOf(static_cast<int>(r))) << r;
    EXPECT_EQ(log.SampleValues(r)[7], static_cast<float>(r)) << r;
  }
  log.ClearRows();
  EXPECT_EQ(log.RowsAllocated(), kMaxRows);  // a new document reuses the storage
}

// Rows that were never written read as a blank row wherever the storage ends; past kMaxRows
// nothing is read.
TEST_F(RowsTest, RowsNeverWrittenReadBlank) {
  const LogDataSet fresh;
  Fill(300);  // the storage ends somewhere past row 299
  for (const LogDataSet* set : {&fresh, static_cast<const LogDataSet*>(&log)}) {
    for (const std::size_t row : {std::size_t{300}, std::size_t{511}, std::size_t{512},
                                  std::size_t{70000}, kMaxRows - 1}) {
      EXPECT_EQ(set->SampleTime(row), "00000000000000") << row;
      const auto values = set->SampleValues(row);
      ASSERT_EQ(values.size(), kMaxChannels) << row;
      for (float v : values) EXPECT_EQ(v, 0.0f) << row;
    }
    EXPECT_TRUE(set->SampleTime(kMaxRows).empty());
    EXPECT_TRUE(set->SampleValues(kMaxRows).empty());
  }
  EXPECT_EQ(fresh.RowsAllocated(), 0u);  // reading makes no room
}

// A value written ahead of the rows in use stays for the row's append to find, as it did when
// every row was allocated up front; channels past ChannelCount are not overwritten.
TEST_F(RowsTest, WritingAheadMakesRoomForTheRow) {
  log.ChannelCount = 2;
  log.SampleValues(5000)[3] = 7.5f;
  EXPECT_GT(log.RowsAllocated(), 5000u);
  const float values[2] = {1, 2};
  for (int r = 0; r <= 5000; ++r) ASSERT_TRUE(log.AppendRow(TimeOf(r), values));
  EXPECT_EQ(log.SampleValues(5000)[0], 1.0f);
  EXPECT_EQ(log.SampleValues(5000)[3], 7.5f);
  EXPECT_TRUE(log.SampleValues(kMaxRows).empty());
}

// Appending one of the log's own rows when the storage has to grow: the row is read before
// the storage moves.
TEST_F(RowsTest, AppendingAnOwnRowAcrossGrowth) {
  Fill(1);
  for (int r = 1; r < 2000; ++r) {
    const std::string_view t = log.SampleTime(0);
    ASSERT_TRUE(log.AppendRow(std::span<const char>(t.data(), t.size()), log.SampleValues(0)));
  }
  for (std::size_t r = 0; r < 2000; r += 111) {
    EXPECT_EQ(log.SampleTime(r), TimeOf(0)) << r;
    EXPECT_EQ(log.SampleValues(r)[1], 0.5f) << r;
  }
}

TEST_F(RowsTest, RestrictMovesTheRangeDown) {
  Fill(10);
  ASSERT_TRUE(log.RestrictRows(3, 7));
  ASSERT_EQ(log.SampleCount(), 4u);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(log.SampleTime(r), TimeOf(r + 3));
    EXPECT_EQ(log.SampleValues(r)[0], float(r + 3));
    EXPECT_EQ(log.SampleValues(r)[2], -float(r + 3));
  }
}

TEST_F(RowsTest, RestrictEdgeRanges) {
  Fill(10);
  EXPECT_FALSE(log.RestrictRows(5, 5));
  EXPECT_FALSE(log.RestrictRows(6, 2));
  EXPECT_FALSE(log.RestrictRows(2, 11));  // past the rows in use
  EXPECT_EQ(log.SampleCount(), 10u);
  EXPECT_TRUE(log.RestrictRows(0, 10));
  EXPECT_EQ(log.SampleCount(), 10u);
  EXPECT_EQ(log.SampleTime(9), TimeOf(9));
  EXPECT_TRUE(log.RestrictRows(9, 10));
  EXPECT_EQ(log.SampleTime(0), TimeOf(9));
}

// A zoom copies only the rows it shows: the same log as a whole copy cut down to them.
TEST_F(RowsTest, CopyingARangeEqualsCopyingAllAndRestricting) {
  Fill(10);
  log.FullCount = 10;
  struct Range {
    std::size_t a, b;
    bool ok;
  };
  for (const Range& r : {Range{0, 10, true}, Range{3, 7, true}, Range{9, 10, true}, Range{5, 5, false},
                         Range{6, 2, false}, Range{2, 11, false}}) {
    SCOPED_TRACE(testing::Message() << r.a << ".." << r.b);
    LogDataSet whole, part;
    whole.CopyFrom(log);
    const bool restricted = whole.RestrictRows(r.a, r.b);
    part.ChannelCount = 8;
    const float stale[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(part.AppendRow(TimeOf(100 + i), stale));
    ASSERT_EQ(part.CopyRowsFrom(log, r.a, r.b), r.ok);
    ASSERT_EQ(restricted, r.ok);
    if (!r.ok) {
      EXPECT_EQ(part.SampleCount(), 12u);  // unchanged
      continue;
    }
    ASSERT_EQ(part.SampleCount(), whole.SampleCount());
    EXPECT_EQ(part.ChannelCount, whole.ChannelCount);
    EXPECT_EQ(part.FullCount, 10u);
    for (std::size_t i = 0; i < part.SampleCount(); ++i) {
      EXPECT_EQ(part.SampleTime(i), whole.SampleTime(i));
      for (std::size_t k = 0; k < part.ChannelCount; ++k) {
        EXPECT_EQ(part.SampleValues(i)[k], whole.SampleValues(i)[k]);
      }
    }
  }
}

// The window shows a copy of the connection's log: the copy must be whole, and later changes
// to either side (a new download, a zoom) must not reach the other.
TEST_F(RowsTest, CopyIsWholeAndIndependent) {
  Fill(5);
  log.identity.LoggerId = {'G', 'A', 'S', '0', '0', '0', '0', '0', '0', '1'};
  log.identity.ModelCode = 0x42;
  log.identity.ConfigChannelName[1] = "Freezer";
  log.SetChannelUnit(kUnitHumidity, 1);
  log.LayoutMode = 4;
  log.FullCount = 6;
  log.Convertible = true;
  log.limits[1] = {40.0f, 85.5f};
  log.limits[2].high = -18.0f;

  LogDataSet shown;
  shown.ChannelCount = 8;
  const float stale[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  for (int r = 0; r < 9; ++r) ASSERT_TRUE(shown.AppendRow(TimeOf(100 + r), stale));
  shown.CopyFrom(log);

  EXPECT_EQ(shown.SampleCount(), 5u);
  EXPECT_EQ(shown.ChannelCount, 3u);
  EXPECT_EQ(shown.identity.LoggerIdText(), "GAS0000001");
  EXPECT_EQ(shown.identity.ModelCode, 0x42);
  EXPECT_EQ(shown.identity.ConfigChannelName[1], "Freezer");
  EXPECT_EQ(shown.channels[1].UnitText, "%RH");
  EXPECT_EQ(shown.LayoutMode, 4u);
  EXPECT_EQ(shown.FullCount, 6u);
  EXPECT_TRUE(shown.Convertible);
  EXPECT_EQ(shown.limits[1], (AlarmLimits{40.0f, 85.5f}));
  EXPECT_EQ(shown.limits[2], (AlarmLimits{std::nullopt, -18.0f}));
  EXPECT_FALSE(shown.limits[0].Any());
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(shown.SampleTime(r), TimeOf(r));
    EXPECT_EQ(shown.SampleValues(r)[1], float(r) + 0.5f);
  }

  // Into a log that never held a row: its storage grows to take them.
  LogDataSet empty;
  empty.CopyFrom(shown);
  EXPECT_EQ(empty.SampleCount(), 5u);
  EXPECT_EQ(empty.SampleTime(4), TimeOf(4));
  EXPECT_EQ(empty.SampleValues(4)[2], -4.0f);

  log.ClearRows();
  log.identity.ModelCode = 1;
  ASSERT_TRUE(shown.RestrictRows(1, 3));
  EXPECT_EQ(shown.identity.ModelCode, 0x42);
  EXPECT_EQ(shown.SampleTime(0), TimeOf(1));
  EXPECT_EQ(log.SampleCount(), 0u);
}

}  // namespace
}  // namespace datrel
