#include "views/data_list.h"

#include <gtest/gtest.h>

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
  const Case cases[] = {
      {23.45f, 2, true, "\t23,45"},
      {23.0f, 0, true, "\t23"},
      {-5.125f, 3, true, "\t-5,125"},
      {7.25f, 1, true, "\t7,2"},
      {7.0f, 9, true, "\t7"},  // any other count: no decimals, so no comma either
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
  const char* titles[] = {"SN", "DATE", "TIME", "oC", "%RH"};
  const int widths[] = {50, 80, 70, 60, 60};
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(DataListColumnAt(log, c).title, titles[c]);
    EXPECT_EQ(DataListColumnAt(log, c).width, widths[c]);
  }
  EXPECT_EQ(DataListCellText(log, 1, 0, false), "2");
  EXPECT_EQ(DataListCellText(log, 1, 1, false), "2018-01-02");
  EXPECT_EQ(DataListCellText(log, 1, 2, false), "23:59:59");
  EXPECT_EQ(DataListCellText(log, 0, 3, false), "  21.5");
  EXPECT_EQ(DataListCellText(log, 0, 4, true), "\t55,25");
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
  EXPECT_EQ(DataListColumnAt(log, 4).title, "oC");
  EXPECT_EQ(DataListCellText(log, 0, 4, false), "");
  EXPECT_EQ(DataListCellText(log, 0, 5, false), "   3.0");
}

}  // namespace
}  // namespace datrel
