/*
 * Converts Celsius logs to Fahrenheit and checks the values, units, limits and marks, both in
 * memory and after the saved file is read back. The fixture gives each test its own log folder, a
 * current file and an empty log. A test fills the log and calls ConvertToFahrenheit, which returns
 * the converted copy and, once the save succeeds, points current_ at the new file; loading through
 * current_ therefore has to come after the conversion. Several tests hand a log to a GraphDocument
 * to follow it through queries and zooms. The last test leaves conversion aside and checks how the
 * options shape a document's view.
 */
#include "views/conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "logdata/log_file.h"
#include "views/graph_document.h"
#include "views/time_query.h"
#include "test_logs.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash is part of root_, because the tests append "Logfiles" to it directly.
    root_ = (fs::path(::testing::TempDir()) / ("datrel-conv-" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(root_ + "Logfiles");
    current_.CurrentFileName = "KD20123456_20180101_0002.dtrl";
    current_.CurrentFilePath = root_ + "Logfiles/" + current_.CurrentFileName;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Three rows one minute apart, from 00:00 to 00:02. FullCount is 4, one more than the rows, so a
  // test can see whether it is carried over or worked out anew.
  void TwoCelsiusChannels() {
    test::StartLog(log_, {kUnitCelsius, kUnitCelsius});
    ASSERT_TRUE(test::AddRow(log_, "20180101000000", {20.0f, -40.0f}));
    ASSERT_TRUE(test::AddRow(log_, "20180101000100", {0.0f, 100.0f}));
    ASSERT_TRUE(test::AddRow(log_, "20180101000200", {-17.5f, 37.0f}));
    log_.FullCount = 4;
  }

  std::string root_;
  CurrentLogFile current_;
  LogDataSet log_;
  // Both options on: the first keeps a dew point channel in the view, the second allows the
  // combined temperature and humidity layout.
  StatisticsOptions options_{true, true};
};

TEST_F(ConversionTest, ConvertsValuesAndUnitsAndSavesTheConvertedLog) {
  TwoCelsiusChannels();
  ASSERT_TRUE(CanConvertToFahrenheit(log_));
  const ConversionOutcome out = ConvertToFahrenheit(log_, root_, current_);
  ASSERT_TRUE(out.converted());
  ASSERT_TRUE(out.saved()) << out.status.text();
  EXPECT_EQ(out.dialogText, "");
  EXPECT_TRUE(out.showFileList);

  const LogDataSet& converted = *out.log;
  // Celsius times 1.8 plus 32: 37 gives 66.6 + 32 = 98.6, and -17.5 gives -31.5 + 32 = 0.5. -40 is
  // the same on both scales, so that cell alone would not show a skipped conversion.
  const float want[3][2] = {{68.0f, -40.0f}, {32.0f, 212.0f}, {0.5f, 98.6f}};
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_FLOAT_EQ(converted.SampleValues(row)[k], want[row][k]) << row << " " << k;
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(converted.channels[k].UnitCode, kUnitFahrenheit);
    EXPECT_EQ(converted.channels[k].UnitText, "F");
    EXPECT_EQ(converted.channels[k].AxisLabel, "F");
  }
  EXPECT_FLOAT_EQ(RecomputeStatistics(converted, options_).StatMax[1], 212.0f);
  // The conversion changes current_ through its reference; the suffix _C keeps the converted log
  // from overwriting the file it came from.
  EXPECT_EQ(current_.CurrentFileName, "KD20123456_20180101_0002_C.dtrl");
  EXPECT_EQ(current_.CurrentFilePath, root_ + "Logfiles/KD20123456_20180101_0002_C.dtrl");
  EXPECT_EQ(out.statusPrompt, "Save the logs to KD20123456_20180101_0002_C.dtrl...");
  EXPECT_EQ(converted.FullCount, 4u);
  EXPECT_FALSE(CanConvertToFahrenheit(converted));
  // The log converted is a log of its own: the one viewed keeps its Celsius values.
  EXPECT_FLOAT_EQ(log_.SampleValues(0)[0], 20.0f);
  EXPECT_EQ(log_.channels[0].UnitCode, kUnitCelsius);
  EXPECT_TRUE(CanConvertToFahrenheit(log_));

  // The file holds the converted log and reads back as one that cannot be converted again.
  LogDataSet back;
  ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, back).ok());
  EXPECT_EQ(back.SampleCount(), 3u);
  EXPECT_FLOAT_EQ(back.SampleValues(0)[0], 68.0f);
  EXPECT_EQ(back.channels[0].UnitCode, kUnitFahrenheit);
  EXPECT_FALSE(back.Convertible);
  EXPECT_FALSE(CanConvertToFahrenheit(back));
}

// The alarm limits and the rules' thresholds take the formula with the values, are saved with
// the converted log, and a time query and the zooms of the converted file keep them.
TEST_F(ConversionTest, AlarmLimitsAreConvertedSavedAndKeptByAQuery) {
  TwoCelsiusChannels();
  log_.limits[0] = {2.0f, 8.0f};
  log_.limits[1].high = 100.0f;
  log_.rules = {{1, {AlarmDirection::Below, -10.0f, 900, AlarmKind::Cumulative}},
                {0, {AlarmDirection::Above, 8.0f, 0, AlarmKind::Single}}};
  log_.timeZone = "America/New_York";
  const ConversionOutcome out = ConvertToFahrenheit(log_, root_, current_);
  ASSERT_TRUE(out.saved());
  const auto& limits = out.log->limits;
  EXPECT_FLOAT_EQ(*limits[0].low, 35.6f);
  EXPECT_FLOAT_EQ(*limits[0].high, 46.4f);
  // A limit that is not set stays unset; running the formula on a default of 0 would invent a
  // limit of 32.
  EXPECT_FALSE(limits[1].low.has_value());
  EXPECT_FLOAT_EQ(*limits[1].high, 212.0f);
  const std::vector<ChannelRule>& rules = out.log->rules;
  ASSERT_EQ(rules.size(), 2u);
  // -10 times 1.8 plus 32 is 14. The delay below is a time in seconds and stays at 900.
  EXPECT_FLOAT_EQ(rules[0].rule.threshold, 14.0f);
  EXPECT_FLOAT_EQ(rules[1].rule.threshold, 46.4f);
  EXPECT_EQ(rules[0].rule.delaySeconds, 900);
  EXPECT_EQ(log_.rules[0].rule.threshold, -10.0f);  // the log converted from stays as it was

  LogDataSet back;
  ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, back).ok());
  EXPECT_EQ(back.limits, limits);
  EXPECT_EQ(back.rules, rules);
  EXPECT_EQ(back.timeZone, std::optional<std::string>("America/New_York"));
  GraphDocument document(back, current_);
  document.Options() = options_;
  // Dates and times are passed as plain numbers, so 100 is 00:01:00 and 200 is 00:02:00. Rows
  // stand at both times, yet one is expected, so the two bounds are not both inclusive.
  ASSERT_EQ(document.Query({20180101, 100, 20180101, 200}).status, QueryStatus::Restricted);
  ASSERT_EQ(document.View().SampleCount(), 1u);
  EXPECT_EQ(document.View().limits, limits);

  // Leaves the query first, so that the row numbers of the zoom count from the full log's three
  // rows.
  ASSERT_TRUE(document.RestoreFull());
  // The end is exclusive: rows 1 and 2 are shown, and Back returns to all three.
  ASSERT_TRUE(document.Zoom(1, 3));
  EXPECT_EQ(document.View().limits, limits);
  ASSERT_TRUE(document.Back());
  EXPECT_EQ(document.View().SampleCount(), 3u);
  EXPECT_EQ(document.View().limits, limits);
}

// The marks of an incomplete download and of an import stay with the log through the converted
// copy, a time query, a zoom and its save: a part of a log never passes for a whole one.
TEST_F(ConversionTest, MarksStayThroughConversionQueryAndZoom) {
  TwoCelsiusChannels();
  // The first number matches the three rows in the log, the second is the count the download
  // should have reached.
  const DownloadCompleteness cancelled{3, 60000u, DownloadEnd::Cancelled};
  const LogOrigin imported{"fridge.xlsx"};
  log_.completeness = cancelled;
  log_.origin = imported;
  ASSERT_TRUE(ConvertToFahrenheit(log_, root_, current_).saved());
  LogDataSet back;
  ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, back).ok());
  EXPECT_EQ(back.completeness, cancelled);
  EXPECT_EQ(back.origin, imported);

  GraphDocument document(back, current_);
  ASSERT_EQ(document.Query({20180101, 100, 20180101, 200}).status, QueryStatus::Restricted);
  EXPECT_EQ(document.View().completeness, cancelled);
  EXPECT_EQ(document.View().origin, imported);

  ASSERT_TRUE(document.RestoreFull());
  ASSERT_TRUE(document.Zoom(1, 3));
  const std::string zoomed = root_ + "Logfiles/zoomed.dtrl";
  // Saves the document's zoomed view, not its full log, so the file has to carry the marks by way
  // of the view.
  ASSERT_TRUE(SaveLayoutB(zoomed, document.View()).ok());
  LogDataSet part;
  ASSERT_TRUE(LoadLogFile(zoomed, part).ok());
  EXPECT_EQ(part.SampleCount(), 2u);
  EXPECT_EQ(part.SampleTime(0), "20180101000100");
  // The mark still says 3 rows though the file holds 2: it describes the download, not the part
  // saved.
  EXPECT_EQ(part.completeness, cancelled);
  EXPECT_EQ(part.origin, imported);
}

TEST_F(ConversionTest, AfterAZoomOnlyTheRowsShownAreConvertedAndSaved) {
  TwoCelsiusChannels();
  GraphDocument document(log_, current_);
  document.Recompute();
  // Shows row 1 alone, with the values 0 and 100.
  ASSERT_TRUE(document.Zoom(1, 2));
  const ConversionOutcome out = ConvertToFahrenheit(document.View(), root_, current_);
  ASSERT_TRUE(out.saved()) << out.status.text();
  // The number in the name follows the last row saved: 00:01 here, 00:02 for the whole log.
  EXPECT_EQ(current_.CurrentFileName, "KD20123456_20180101_0001_C.dtrl");
  // One row gives 2, again one more than the rows; the full log's 4 is not carried into the part.
  EXPECT_EQ(out.log->FullCount, 2u);
  LogDataSet back;
  ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, back).ok());
  ASSERT_EQ(back.SampleCount(), 1u);
  EXPECT_FLOAT_EQ(back.SampleValues(0)[1], 212.0f);
}

// A log opened from elsewhere, before anything was downloaded: the log folder is made.
TEST_F(ConversionTest, AMissingLogFolderIsCreated) {
  TwoCelsiusChannels();
  fs::remove_all(root_ + "Logfiles");
  const ConversionOutcome out = ConvertToFahrenheit(log_, root_, current_);
  ASSERT_TRUE(out.saved()) << out.status.text();
  EXPECT_EQ(current_.CurrentFilePath, root_ + "Logfiles/KD20123456_20180101_0002_C.dtrl");
  LogDataSet back;
  EXPECT_TRUE(LoadLogFile(current_.CurrentFilePath, back).ok());
}

TEST_F(ConversionTest, FailedSaveKeepsTheConvertedValuesAndTheOldPath) {
  TwoCelsiusChannels();
  // A plain file where the log folder belongs: nothing can be written there.
  fs::remove_all(root_ + "Logfiles");
  { std::ofstream blocker(root_ + "Logfiles"); }
  // Copied before the call, since a conversion that saves would change current_.
  const std::string oldPath = current_.CurrentFilePath;
  const ConversionOutcome out = ConvertToFahrenheit(log_, root_, current_);
  // Converting and saving are reported apart: the save fails with an Io status, while out.log
  // still holds the converted rows.
  ASSERT_TRUE(out.converted());
  EXPECT_FALSE(out.saved());
  EXPECT_EQ(out.dialogText, "\r\n Failed.");
  EXPECT_FALSE(out.status.text().empty());
  EXPECT_TRUE(out.status.Is(FailureKind::Io)) << out.status.text();
  EXPECT_EQ(current_.CurrentFilePath, oldPath);
  EXPECT_FLOAT_EQ(out.log->SampleValues(0)[0], 68.0f);
  EXPECT_EQ(out.log->FullCount, 4u);
  // Never a second conversion of the same values.
  EXPECT_FALSE(CanConvertToFahrenheit(*out.log));
}

TEST_F(ConversionTest, OnlyCelsiusLogsWithRowsThatMayBeConverted) {
  test::StartLog(log_, {kUnitCelsius, kUnitHumidity});
  ASSERT_TRUE(test::AddRow(log_, "20180101000000", {20.0f, 50.0f}));
  EXPECT_FALSE(CanConvertToFahrenheit(log_));  // humidity is not Celsius
  // The conversion refuses such a log itself, even when the caller has not asked
  // CanConvertToFahrenheit first.
  const ConversionOutcome out = ConvertToFahrenheit(log_, root_, current_);
  EXPECT_FALSE(out.converted());
  EXPECT_FLOAT_EQ(log_.SampleValues(0)[0], 20.0f);

  test::StartLog(log_, {kUnitCelsius});
  EXPECT_FALSE(CanConvertToFahrenheit(log_));  // no rows
  ASSERT_TRUE(test::AddRow(log_, "20180101000000", {20.0f}));
  EXPECT_TRUE(CanConvertToFahrenheit(log_));
  // The flag overrides the unit codes, which still say Celsius here.
  log_.Convertible = false;  // a converted file was loaded
  EXPECT_FALSE(CanConvertToFahrenheit(log_));
}

// The dew point leaves the view with the option off and comes back with it; the log keeps it.
TEST_F(ConversionTest, DewPointChannelLeavesTheViewWithTheOptionOff) {
  test::StartLog(log_, {kUnitCelsius, kUnitHumidity, kUnitDewPoint});
  ASSERT_TRUE(test::AddRow(log_, "20180101000000", {25.0f, 60.0f, 16.7f}));
  ASSERT_TRUE(test::AddRow(log_, "20180101000100", {26.0f, 61.0f, 17.9f}));
  // Kept to show that the options act on the document's view and statistics while the log's own
  // layout stays as stored.
  const std::uint32_t storedLayout = log_.LayoutMode;

  GraphDocument doc(log_, current_);
  doc.Options() = {false, true};
  doc.Recompute();
  EXPECT_EQ(doc.View().ChannelCount, 2u);
  // The combined layout goes with the dew point: the remaining temperature and humidity are drawn
  // as bands.
  EXPECT_EQ(doc.View().LayoutMode, kLayoutBands);
  EXPECT_EQ(doc.Stats().ChannelCount, 2u);
  EXPECT_EQ(doc.Stats().LayoutMode, kLayoutBands);
  EXPECT_EQ(log_.ChannelCount, 3u);
  EXPECT_EQ(log_.LayoutMode, storedLayout);

  doc.Options() = {true, true};
  // Changing the options is enough to make the statistics stale, so this call works them out
  // again.
  doc.RecomputeIfStale();
  EXPECT_EQ(doc.Stats().ChannelCount, 3u);
  EXPECT_EQ(doc.Stats().LayoutMode, kLayoutTempHumidity);

  doc.Options() = {true, false};
  doc.RecomputeIfStale();
  // With the second option off the layout falls back to bands, though the dew point option is on.
  EXPECT_EQ(doc.Stats().LayoutMode, kLayoutBands);
  EXPECT_EQ(log_.LayoutMode, storedLayout);
}

}  // namespace
}  // namespace datrel
