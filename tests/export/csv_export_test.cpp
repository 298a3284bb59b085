/*
 * Exports small generated logs with CsvExporter and compares the files as text. The header joins
 * channel names and units, the rows follow each channel's decimals, and text passes the quoting
 * rules that CsvTextField shows alone. A failed write must leave nothing behind.
 */
#include "export/csv_export.h"

#include <gtest/gtest.h>

#include "tests/export/export_fixtures.h"

namespace datrel {
namespace {

using test::MakeLog;
using test::TempFolder;

TEST(CsvExport, OneHeaderLineAndOneLinePerRowWithTheChannelsDecimals) {
  TempFolder folder;
  auto log = MakeLog(2, 3);
  // Set for the second channel alone, so 15.37 appears as 15.370 while the first column keeps one
  // decimal.
  log->channels[1].Decimals = 3;
  CsvExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*log, (folder / "out.csv").string())));
  EXPECT_EQ(test::ReadText(folder / "out.csv"),
            "SN,DATE,TIME,oC,%RH\n"
            "1,2018-01-01,00:00:00,5.0,15.000\n"
            "2,2018-01-01,00:01:01,5.4,15.370\n"
            "3,2018-01-01,00:02:02,5.7,15.740\n");
  EXPECT_EQ(exporter.successText(), "Save logs to " + (folder / "out.csv").string() + " successfully!");
}

TEST(CsvExport, EightChannelHeadersCarryTheNamesQuotedWhereNeeded) {
  TempFolder folder;
  auto log = MakeLog(8, 1);
  // Quotes enclose the name together with its unit, and a leading equals sign gets an apostrophe
  // so that a spreadsheet takes it as text.
  log->identity.ConfigChannelName[0] = "Room, north";
  log->identity.ConfigChannelName[1] = "=HYPERLINK(1)";
  CsvExporter exporter;
  ASSERT_TRUE(exporter.write(*log, (folder / "eight.csv").string()));
  const std::string text = test::ReadText(folder / "eight.csv");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "SN,DATE,TIME,\"Room, north-oC\",'=HYPERLINK(1)-%RH,CH3-DP,CH4-oC,CH5-%RH,CH6-PPM,"
            "CH7-mBar,CH8-Lux");
}

TEST(CsvTextField, QuotesAndDefusesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"oC", "oC"},           {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"-5", "'-5"},          {"@x", "'@x"},            {"line\nbreak", "\"line\nbreak\""},
      {"", ""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvTextField(text), field) << text;
}

TEST(CsvExport, FailureLeavesNoFile) {
  TempFolder folder;
  auto log = MakeLog(1, 3);
  CsvExporter exporter;
  // The parent folder is missing and must not be created either.
  const Status written = exporter.write(*log, (folder / "none" / "x.csv").string());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.kind(), FailureKind::Io);
  EXPECT_NE(written.text().find("x.csv"), std::string::npos);
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace datrel
