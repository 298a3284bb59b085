/*
 * Checks the texts of the data list: single values, column titles and widths, cells, and the rows
 * copied as text. Each table test builds a small log, sets decimals, names or visibility on its
 * channels, and compares whole strings, padding included. Rows and columns count from 0, and three
 * fixed columns come before the channels, so channel k stands in column k + 3. The comma option
 * changes how a value is written, in cells and in copies alike.
 */
#include "views/data_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_logs.h"

namespace datrel {
namespace {

TEST(DataListValueText, FormatsByDecimalsAndOption) {
  struct Case {
    float value;
    int decimals;
    bool excelComma;
    const char* want;
  };
  // With the comma option a value has no padding. Without it, one to three decimals are
  // right-aligned to six characters, while any other count gives a bare whole number. 7.25 is
  // exactly half in binary and goes to the even digit, 7,2; FigureText rounds such halves away
  // from zero.
  const Case cases[] = {
      {23.45f, 2, true, "23,45"},
      {23.0f, 0, true, "23"},
      {-5.125f, 3, true, "-5,125"},
      {7.25f, 1, true, "7,2"},
      {7.0f, 9, true, "7"},  // any other count: no decimals, so no comma either
      {23.45f, 2, false, " 23.45"},
      {1.5f, 3, false, " 1.500"},
      {-12.3f, 1, false, " -12.3"},
      {123456.7f, 1, false, "123456.7"},  // wider than 6: not cut
      {23.0f, 0, false, "23"},
      {23.6f, 5, false, "24"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataListValueText(c.value, c.decimals, c.excelComma), c.want)
        << c.value << " decimals " << c.decimals << " comma " << c.excelComma;
  }
}

TEST(DataList, ColumnsAndCellsOfARow) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitHumidity});
  log.channels[1].Decimals = 2;
  ASSERT_TRUE(test::AddRow(log, "20180101093005", {21.5f, 55.25f}));
  ASSERT_TRUE(test::AddRow(log, "20180102235959", {-3.0f, 60.0f}));

  ASSERT_EQ(DataListColumnCount(log), 5u);
  // The literal is split after \xB0 because C is a hex digit and would otherwise be read as part
  // of the escape.
  const char* titles[] = {"SN", "DATE", "TIME", "Sensor 1 (\xC2\xB0" "C)", "Sensor 2 (%RH)"};
  const int widths[] = {50, 80, 70, 60, 60};
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(DataListColumnAt(log, c).title, titles[c]);
    EXPECT_EQ(DataListColumnAt(log, c).width, widths[c]);
  }
  // The serial number is the row's index plus one.
  EXPECT_EQ(DataListCellText(log, 1, 0, false), "2");
  EXPECT_EQ(DataListCellText(log, 1, 1, false), "2018-01-02");
  EXPECT_EQ(DataListCellText(log, 1, 2, false), "23:59:59");
  EXPECT_EQ(DataListCellText(log, 0, 3, false), "  21.5");
  // Two decimals come from the channel's own setting; channel 0 above shows one.
  EXPECT_EQ(DataListCellText(log, 0, 4, true), "55,25");
  // Outside the rows and columns in use.
  EXPECT_EQ(DataListCellText(log, 2, 0, false), "");
  EXPECT_EQ(DataListCellText(log, 0, 5, false), "");
}

TEST(DataList, HiddenChannelKeepsItsColumnButIsEmpty) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitCelsius, kUnitCelsius});
  ASSERT_TRUE(test::AddRow(log, "20180101000000", {1.0f, 2.0f, 3.0f}));
  log.channels[1].Visible = false;
  EXPECT_EQ(DataListColumnCount(log), 6u);
  EXPECT_EQ(DataListColumnAt(log, 4).title, "Sensor 2 (\xC2\xB0" "C)");
  // The hidden channel's cell is blank but its column stays, so channel 2 is still found in column
  // 5.
  EXPECT_EQ(DataListCellText(log, 0, 4, false), "");
  EXPECT_EQ(DataListCellText(log, 0, 5, false), "   3.0");
}

// Loggers that keep channel names head their columns with them, as the graph header does.
TEST(DataList, ChannelColumnsAreHeadedByNameAndUnit) {
  struct Case {
    std::vector<ChannelUnit> units;
    std::uint16_t model;
    std::vector<std::string> names;
    std::vector<std::string> want;
  };
  // The model decides whether stored names count: model 5 ignores "Inlet", models 39 and 50 use
  // it. An empty name falls back to "Sensor" and the channel's number, as in the second case.
  // Without a unit text the brackets are left out too.
  const Case cases[] = {
      {{kUnitCelsius, kUnitHumidity}, 5, {"Inlet", "Outlet"}, {"Sensor 1 (\xC2\xB0" "C)", "Sensor 2 (%RH)"}},
      {{kUnitCelsius, kUnitCelsius}, 39, {"Inlet", ""}, {"Inlet (\xC2\xB0" "C)", "Sensor 2 (\xC2\xB0" "C)"}},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 50, {"A", "B", "C", "D", "E", "F", "G", "H"},
       {"A (\xC2\xB0" "C)", "B (\xC2\xB0" "C)", "C (\xC2\xB0" "C)", "D (\xC2\xB0" "C)", "E (\xC2\xB0" "C)", "F (\xC2\xB0" "C)", "G (\xC2\xB0" "C)", "H (%RH)"}},
      {{14, kUnitFahrenheit}, 1, {}, {"Sensor 1", "Sensor 2 (\xC2\xB0" "F)"}},  // code 14 has no unit text
      // The dew point in its temperature's unit, named as a dew point.
      {{kUnitFahrenheit, kUnitHumidity, kUnitDewPoint}, 5, {}, {"Sensor 1 (\xC2\xB0" "F)", "Sensor 2 (%RH)", "Sensor 3 (DP \xC2\xB0" "F)"}},
      // A name's control bytes are shown, not obeyed.
      {{0, 0, 0, 0, 0, 0, 0, 0}, 50, {"A\nB", "\x1b[2J", "C", "D", "E", "F", "G", "\xD6\xD0\r"},
       {"A\\nB (\xC2\xB0" "C)", "\\x1b[2J (\xC2\xB0" "C)", "C (\xC2\xB0" "C)", "D (\xC2\xB0" "C)", "E (\xC2\xB0" "C)",
        "F (\xC2\xB0" "C)", "G (\xC2\xB0" "C)", "\xE4\xB8\xAD\\r (\xC2\xB0" "C)"}},
  };
  for (const Case& c : cases) {
    LogDataSet log;
    test::StartLog(log, {});
    // The units come from a vector, so the count and the codes are set here instead of through
    // StartLog.
    log.ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t k = 0; k < c.units.size(); ++k) {
      log.SetChannelUnit(c.units[k], k);
      // Channels beyond the names listed get an empty one, which leads to the "Sensor" title.
      log.identity.ConfigChannelName[k] = k < c.names.size() ? c.names[k] : "";
    }
    log.identity.ModelCode = c.model;
    ASSERT_EQ(DataListColumnCount(log), c.units.size() + 3);
    for (std::size_t k = 0; k < c.units.size(); ++k) {
      EXPECT_EQ(DataListColumnAt(log, k + 3).title, c.want[k]) << "model " << c.model << " channel " << k;
    }
  }
}

// A copy sets every field behind a tab; the option gives the values their decimal comma.
TEST(DataList, CopiedRowsAreTabSeparated) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitHumidity, kUnitCelsius});
  log.channels[1].Decimals = 2;
  ASSERT_TRUE(test::AddRow(log, "20180101093005", {21.5f, 55.25f, -3.0f}));
  ASSERT_TRUE(test::AddRow(log, "20180102235959", {-3.0f, 60.0f, 4.5f}));
  ASSERT_TRUE(test::AddRow(log, "20180103000000", {1.0f, 2.0f, 3.0f}));
  log.channels[2].Visible = false;
  struct Case {
    std::vector<std::size_t> rows;
    bool excelComma;
    const char* want;
  };
  // The hidden third channel leaves its field empty but keeps the tab before it, so each line ends
  // in a tab and a newline and the columns still line up when pasted. Values are not padded here
  // even without the comma: "-3.0", where a cell would have leading spaces. A row past the end is
  // skipped without dropping the others.
  const Case cases[] = {
      {{0, 1}, true, "1\t2018-01-01\t09:30:05\t21,5\t55,25\t\n2\t2018-01-02\t23:59:59\t-3,0\t60,00\t\n"},
      {{1}, false, "2\t2018-01-02\t23:59:59\t-3.0\t60.00\t\n"},
      {{2, 7}, true, "3\t2018-01-03\t00:00:00\t1,0\t2,00\t\n"},  // row 7 is not in use
      {{}, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataListCopyText(log, c.rows, c.excelComma), c.want) << "comma " << c.excelComma;
  }
}

}  // namespace
}  // namespace datrel
