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
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(shown.SampleTime(r), TimeOf(r));
    EXPECT_EQ(shown.SampleValues(r)[1], float(r) + 0.5f);
  }

  log.ClearRows();
  log.identity.ModelCode = 1;
  ASSERT_TRUE(shown.RestrictRows(1, 3));
  EXPECT_EQ(shown.identity.ModelCode, 0x42);
  EXPECT_EQ(shown.SampleTime(0), TimeOf(1));
  EXPECT_EQ(log.SampleCount(), 0u);
}

}  // namespace
}  // namespace datrel
