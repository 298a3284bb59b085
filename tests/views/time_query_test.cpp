/*
 * Checks a time query from the text of its date boxes to the rows shown in the graph. The first
 * tests take the input conversions and the row search on logs in memory; the fixture then saves an
 * hourly log, loads it and runs queries through a GraphDocument. Dates and times travel as decimal
 * digits in integers, 20180101 and 100000, and row ranges are half-open, so the end row is not
 * part of them.
 */
#include "views/time_query.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "logdata/log_file.h"
#include "views/graph_document.h"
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
  // Hours, minutes and seconds become decimal digits: 10 * 10000 + 5 * 100 + 9 = 100509. Midnight
  // is therefore 0, a valid time, whereas a date of 0 means none was chosen.
  EXPECT_EQ(QueryTimeValue(10, 5, 9), 100509u);

  struct Case {
    std::uint32_t from, to;
    bool valid;
  };
  // Equal dates pass and a from date after the to date fails, as does a missing one. 10000000 is
  // rejected and 10000001 accepted, so the lower bound itself is excluded.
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
  // Row index, hour and stored value are the same number up to row 24, so row 10 is 10:00 with the
  // value 10. The range and maximum checks below rely on this.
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
  // Start is the first row at or after the from time, end the first at or after the to time:
  // 09:59:59 gives 10 and 11:59:59 gives 12. A to time before the from time ends the range at its
  // start, 12 and 12, and still counts as found; a from time past the last row gives no range.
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

// The query through the graph's document: it reads the whole log whatever is shown, and only
// the rows shown change.
class RunTimeQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder, which
    // TearDown deletes whole.
    folder_ = fs::path(::testing::TempDir()) / ("datrel-query-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    current_.CurrentFilePath = (folder_ / "KD20123456_20180102_0000.dtrl").string();
    current_.CurrentFileName = "KD20123456_20180102_0000.dtrl";
    LogDataSet full;
    HourlyLog(full);
    ASSERT_TRUE(SaveLayoutB(current_.CurrentFilePath, full).ok());
    ASSERT_TRUE(LoadLogFile(current_.CurrentFilePath, log_).ok());
    // doc_ was constructed while log_ was still empty, so it has to work out its figures again
    // once the file is loaded.
    doc_.Recompute();
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  CurrentLogFile current_;
  LogDataSet log_;
  // Must stay below log_ and current_: members are constructed in the order of declaration, and
  // this one is handed both.
  GraphDocument doc_{log_, current_};
};

TEST_F(RunTimeQueryTest, KeepsTheRowsOfTheRangeAndStartsFromTheWholeLog) {
  // A zoom before the query does not limit it.
  ASSERT_TRUE(doc_.Zoom(0, 3));
  const std::uint64_t generation = log_.Generation();
  // Rows 10 and 11 lie outside the zoomed rows 0 to 2, so finding them shows that the query
  // searched the whole log.
  const QueryOutcome out = doc_.Query({20180101, 100000, 20180101, 120000});
  EXPECT_EQ(out.status, QueryStatus::Restricted);
  EXPECT_EQ(out.message, "");
  const LogView shown = doc_.View();
  ASSERT_EQ(shown.SampleCount(), 2u);
  EXPECT_EQ(shown.SampleTime(0), "20180101100000");
  EXPECT_EQ(shown.SampleTime(1), "20180101110000");
  EXPECT_EQ(doc_.Stats().SampleCount, 2u);
  EXPECT_FLOAT_EQ(doc_.Stats().StatMax[0], 11.0f);
  EXPECT_TRUE(doc_.Narrowed());
  EXPECT_EQ(log_.SampleCount(), 25u) << "the log keeps every row";
  EXPECT_EQ(log_.Generation(), generation);
}

TEST_F(RunTimeQueryTest, EmptyRangeLeavesTheFullLogShown) {
  ASSERT_TRUE(doc_.Zoom(0, 3));
  // The to time is before the from time, so the range is empty. The zoom is given up as well: 25
  // rows are shown, not 3. Bad dates, tested below, leave the zoom alone.
  const QueryOutcome out = doc_.Query({20180101, 120000, 20180101, 100000});
  EXPECT_EQ(out.status, QueryStatus::NoMatch);
  EXPECT_EQ(out.message, "No matched logs.");
  EXPECT_EQ(doc_.View().SampleCount(), 25u);
  EXPECT_EQ(doc_.Stats().SampleCount, 25u);
}

TEST_F(RunTimeQueryTest, FromAfterTheLastSampleMatchesNothing) {
  const QueryOutcome out = doc_.Query({20180103, 0, 20180104, 0});
  EXPECT_EQ(out.status, QueryStatus::NoMatch);
  EXPECT_EQ(out.message, "No matched logs.");
}

TEST_F(RunTimeQueryTest, MissingDatesChangeNothing) {
  ASSERT_TRUE(doc_.Zoom(0, 3));
  const QueryOutcome out = doc_.Query({0, 0, 20180101, 0});
  EXPECT_EQ(out.status, QueryStatus::BadDates);
  EXPECT_EQ(out.message, "Please select date and time first.");
  EXPECT_EQ(doc_.View().SampleCount(), 3u);
}

// The channels the operator hid stay hidden, whether the range matches or not.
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
    // Set again for each query, so the second one, which matches nothing, starts from the same
    // choice as the first.
    doc_.ShowChannels({false, true});
    doc_.Query(query);
    const LogView shown = doc_.View();
    EXPECT_FALSE(shown.Visible[0]) << query.fromDate;
    EXPECT_TRUE(shown.Visible[1]) << query.fromDate;
    EXPECT_FALSE(shown.Visible[2]) << query.fromDate;
  }
}

// Zooms, pans and Back stay inside the rows of a query; the right click shows every row again.
TEST_F(RunTimeQueryTest, ZoomsStayInsideTheQueriedRowsUntilTheWholeLogIsRestored) {
  ASSERT_EQ(doc_.Query({20180101, 100000, 20180101, 200000}).status, QueryStatus::Restricted);
  ASSERT_EQ(doc_.View().Rows(), (LogRows{10, 20}));
  EXPECT_FALSE(doc_.ZoomAbout(5, 4.0)) << "already every row of the query";
  // Zoom counts from the first row shown, not from the start of the log: 0 and 5 here mean rows 10
  // to 15 of the log. The pans keep those five rows' width and stop at 20 and at 10, the ends of
  // the query.
  ASSERT_TRUE(doc_.Zoom(0, 5));
  doc_.BeginPan();
  EXPECT_TRUE(doc_.Pan(100));
  EXPECT_EQ(doc_.View().Rows(), (LogRows{15, 20}));
  EXPECT_TRUE(doc_.Pan(-100));
  EXPECT_EQ(doc_.View().Rows(), (LogRows{10, 15}));
  ASSERT_TRUE(doc_.RestoreFull());
  EXPECT_EQ(doc_.View().Rows(), (LogRows{0, 25}));
  EXPECT_EQ(doc_.Stats().SampleCount, 25u);
  EXPECT_FALSE(doc_.Narrowed());
  EXPECT_FALSE(doc_.RestoreFull());
}

}  // namespace
}  // namespace datrel
