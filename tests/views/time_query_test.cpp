#include "views/time_query.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "logdata/log_file.h"
#include "test_logs.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;

TEST(QueryInputs, DateBoxTextAndTimes) {
  EXPECT_EQ(QueryDateFromText("20180101"), 20180101u);
  EXPECT_EQ(QueryDateFromText("Please select date"), 0u);
  EXPECT_EQ(QueryDateFromText("2018011"), 0u);
  EXPECT_EQ(QueryDateFromText("2018-1-1"), 0u);
  EXPECT_EQ(QueryDateFromText(""), 0u);
  EXPECT_EQ(QueryDateText(2018, 1, 2), "20180102");
  EXPECT_EQ(QueryTimeValue(10, 5, 9), 100509u);

  struct Case {
    std::uint32_t from, to;
    bool valid;
  };
  const Case cases[] = {
      {20180101, 20180101, true}, {20180101, 20180102, true}, {0, 20180101, false},
      {20180101, 0, false},       {20180102, 20180101, false}, {10000000, 10000001, false},
      {10000001, 10000001, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueryDatesValid({c.from, 0, c.to, 0}), c.valid) << c.from << " " << c.to;
  }
}

// The date boxes show "YYYY-MM-DD" and read it back, as they still read the query's own digits.
TEST(QueryInputs, DateBoxShowsTheDateWithDashes) {
  EXPECT_EQ(QueryDateShown(20261220), "2026-12-20");
  EXPECT_EQ(QueryDateShown(20180102), "2018-01-02");
  struct Case {
    const char* text;
    std::uint32_t date;
  };
  const Case cases[] = {
      {"2026-12-20", 20261220}, {"20261220", 20261220}, {"2026-1-20", 0},
      {"2026/12/20", 0},        {"Please select date", 0}, {"20x6-12-20", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryDateFromBox(c.text), c.date) << c.text;
}

TEST(QueryInputs, SpanOfTheLogsRows) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius});
  EXPECT_FALSE(QuerySpanOf(log).has_value());
  ASSERT_TRUE(test::AddRow(log, "20261130231500", {1.0f}));
  ASSERT_TRUE(test::AddRow(log, "20261201080059", {2.0f}));
  const std::optional<QuerySpan> span = QuerySpanOf(log);
  ASSERT_TRUE(span.has_value());
  // To is a second after the last row: a query of the span keeps every row.
  EXPECT_EQ(*span, (QuerySpan{20261130, 231500, 20261201, 80100}));
  const TimeQuery whole{span->firstDate, span->firstTime, span->lastDate, span->lastTime};
  const std::optional<RowRange> rows = FindQueryRows(log, whole);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->start, 0u);
  EXPECT_EQ(rows->end, 2u);

  // The second after the year's last one is the next year's first.
  ASSERT_TRUE(test::AddRow(log, "20261231235959", {3.0f}));
  EXPECT_EQ(*QuerySpanOf(log), (QuerySpan{20261130, 231500, 20270101, 0}));
}

// Every hour from 2018-01-01 00:00:00 to 2018-01-02 00:00:00: 25 rows.
void HourlyLog(LogDataSet& log) {
  test::StartLog(log, {kUnitCelsius});
  for (long h = 0; h <= 24; ++h) {
    ASSERT_TRUE(test::AddRow(log, test::TimeAt(h * 3600).c_str(), {static_cast<float>(h)}));
  }
}

TEST(FindQueryRows, RangesOfAnHourlyLog) {
  LogDataSet log;
  HourlyLog(log);
  struct Case {
    TimeQuery query;
    bool found;
    std::size_t start, end;
  };
  const Case cases[] = {
      // 10:00 and 11:00; the row stamped with the to time is not included
      {{20180101, 100000, 20180101, 120000}, true, 10, 12},
      {{20180101, 95959, 20180101, 115959}, true, 10, 12},
      {{20180101, 0, 20180103, 0}, true, 0, 25},  // to after the log: up to the end
      {{20180102, 0, 20180102, 0}, true, 24, 24},  // empty range
      {{20180101, 120000, 20180101, 100000}, true, 12, 12},  // to time before from time
      {{20180102, 1, 20180105, 0}, false, 0, 0},   // after the last sample
  };
  for (const Case& c : cases) {
    const auto range = FindQueryRows(log, c.query);
    ASSERT_EQ(range.has_value(), c.found) << c.query.fromDate << " " << c.query.fromTime;
    if (!range) continue;
    EXPECT_EQ(range->start, c.start) << c.query.fromTime;
    EXPECT_EQ(range->end, c.end) << c.query.toTime;
  }
}

class RunTimeQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("datrel-query-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    current_.CurrentFilePath = (folder_ / "KD20123456_20180102_0000.dtrl").string();
    current_.CurrentFileName = "KD20123456_20180102_0000.dtrl";
    LogDataSet full;
    HourlyLog(full);
    ASSERT_TRUE(SaveLayoutB(current_.CurrentFilePath, full).ok());
    ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, log_).ok());
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  CurrentLogFile current_;
  LogDataSet log_;
  LogStatistics stats_;
  StatisticsOptions options_{true, true};
};

TEST_F(RunTimeQueryTest, KeepsTheRowsOfTheRangeAndStartsFromTheWholeFile) {
  // A zoom before the query does not limit it: the file is read again.
  ASSERT_TRUE(log_.RestrictRows(0, 3));
  const QueryOutcome out = RunTimeQuery(log_, current_, {20180101, 100000, 20180101, 120000},
                                        options_, stats_);
  EXPECT_EQ(out.status, QueryStatus::Restricted);
  EXPECT_EQ(out.message, "");
  ASSERT_EQ(log_.SampleCount(), 2u);
  EXPECT_EQ(log_.SampleTime(0), "20180101100000");
  EXPECT_EQ(log_.SampleTime(1), "20180101110000");
  EXPECT_EQ(log_.FullCount, 26u);
  EXPECT_EQ(stats_.SampleCount, 2u);
  EXPECT_FLOAT_EQ(stats_.StatMax[0], 11.0f);
}

TEST_F(RunTimeQueryTest, EmptyRangeLeavesTheFullLogShown) {
  ASSERT_TRUE(log_.RestrictRows(0, 3));
  const QueryOutcome out = RunTimeQuery(log_, current_, {20180101, 120000, 20180101, 100000},
                                        options_, stats_);
  EXPECT_EQ(out.status, QueryStatus::NoMatch);
  EXPECT_EQ(out.message, "No matched logs.");
  EXPECT_EQ(log_.SampleCount(), 25u);
  EXPECT_EQ(stats_.SampleCount, 25u);
}

TEST_F(RunTimeQueryTest, FromAfterTheLastSampleMatchesNothing) {
  const QueryOutcome out = RunTimeQuery(log_, current_, {20180103, 0, 20180104, 0}, options_, stats_);
  EXPECT_EQ(out.status, QueryStatus::NoMatch);
  EXPECT_EQ(out.message, "No matched logs.");
}

TEST_F(RunTimeQueryTest, MissingDatesChangeNothing) {
  ASSERT_TRUE(log_.RestrictRows(0, 3));
  const QueryOutcome out = RunTimeQuery(log_, current_, {0, 0, 20180101, 0}, options_, stats_);
  EXPECT_EQ(out.status, QueryStatus::BadDates);
  EXPECT_EQ(out.message, "Please select date and time first.");
  EXPECT_EQ(log_.SampleCount(), 3u);
}

// The query reads the file again, but the channels the operator hid stay hidden, whether the
// range matches or not.
TEST_F(RunTimeQueryTest, TheChannelsChosenStayChosen) {
  LogDataSet two;
  test::StartLog(two, {kUnitCelsius, kUnitHumidity});
  for (long h = 0; h <= 24; ++h) {
    ASSERT_TRUE(test::AddRow(two, test::TimeAt(h * 3600).c_str(), {1.0f, 50.0f}));
  }
  ASSERT_TRUE(SaveLayoutB(current_.CurrentFilePath, two).ok());
  ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, log_).ok());
  const TimeQuery queries[] = {{20180101, 100000, 20180101, 120000}, {20180103, 0, 20180104, 0}};
  for (const TimeQuery& query : queries) {
    log_.channels[0].Visible = false;
    log_.channels[1].Visible = true;
    RunTimeQuery(log_, current_, query, options_, stats_);
    EXPECT_FALSE(log_.channels[0].Visible) << query.fromDate;
    EXPECT_TRUE(log_.channels[1].Visible) << query.fromDate;
    EXPECT_FALSE(log_.channels[2].Visible) << query.fromDate;
  }
}

TEST_F(RunTimeQueryTest, UnreadableFileIsReportedAndTheLogKept) {
  ASSERT_TRUE(log_.RestrictRows(0, 3));
  fs::remove(current_.CurrentFilePath);
  const QueryOutcome out = RunTimeQuery(log_, current_, {20180101, 0, 20180102, 0}, options_, stats_);
  EXPECT_EQ(out.status, QueryStatus::LoadFailed);
  EXPECT_NE(out.message.find("KD20123456_20180102_0000.dtrl"), std::string::npos) << out.message;
  EXPECT_EQ(log_.SampleCount(), 3u);
}

}  // namespace
}  // namespace datrel
