/*
 * Tests the PDF report from the inside out: its texts, the thinning of its curves, and then whole
 * documents. The text and curve tests call the functions directly on logs built in memory. The
 * document tests write through ReportExporter into a temporary folder and read the file back with
 * outside tools: PageLines and PdfPages give text and page count, InflatedStreams and Operators
 * the drawing commands, RenderFirstPage the pixels. Small logs are worked out by hand; for the
 * largest ones the expectations are computed row by row or set as bounds on size and number of
 * segments.
 */
#include "export/report_export.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "base/calendar.h"
#include "export/table_text.h"
#include "views/channel_name.h"
#include "tests/export/export_fixtures.h"
#include "tests/file_size_limit.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;
using test::CommandOutput;
using test::MakeLog;
using test::PageLines;
using test::TempFolder;

// ---------------------------------------------------------------------------------------------
// Texts

TEST(ReportTexts, Utf8BecomesWinAnsiOrQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* winAnsi;
    bool whole;
  };
  // A character WinAnsi lacks gives one question mark, malformed bytes give one each, and both
  // make the call return false. Literals are split because a hex escape swallows the hex digits
  // after it: "\xB0C" would be one escape, too large for a char.
  const Case cases[] = {
      {"Fridge 2", "Fridge 2", true},
      {"\xC2\xB0" "C", "\xB0" "C", true},                        // °C
      {"\xC2\xB5W/cm\xC2\xB2", "\xB5W/cm\xB2", true},            // µW/cm²
      {"\xE2\x80\x94", "\x97", true},                            // em dash
      {"\xE2\x82\xAC" "5", "\x80" "5", true},                    // €5
      {"\xE6\xB8\xA9" "C", "?C", false},                         // a CJK character
      {"\xC3", "?", false},                                      // cut short
      {"\xC0\xAF", "??", false},                                 // overlong
      {"\xED\xA0\x80", "???", false},                            // a surrogate
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Utf8ToWinAnsi(c.utf8, out), c.whole) << c.utf8;
    EXPECT_EQ(out, c.winAnsi) << c.utf8;
  }
}

TEST(ReportTexts, UnitsAsTheOperatorReadsThemInWinAnsi) {
  // Stored texts a file may hold, on a channel whose code says nothing of them.
  const std::pair<const char*, const char*> stored[] = {
      {"oC", "\xB0" "C"},
      {"F", "\xB0" "F"},
      {"\xA1\xE6", "\xB0" "C"},             // the stored degree-Celsius sign
      {"uw/cm2", "\xB5W/cm\xB2"},
      {"ug/m3", "\xB5g/m\xB3"},
      {"%RH", "%RH"},
      // Shown as U+0081 '@', which WinAnsi cannot hold: the stored GBK character instead.
      {"\x81\x40", "?"},
  };
  for (const auto& [text, shown] : stored) {
    LogDataSet log;
    log.ChannelCount = 1;
    log.channels[0].UnitCode = 17;
    log.channels[0].UnitText = text;
    EXPECT_EQ(ReportUnitText(log, 0), shown) << text;
  }

  // A dew point is a temperature: its unit is the temperature's, its caption says what it is.
  struct Case {
    ChannelUnit first;
    const char* unit;
    const char* caption;
  };
  // Only channel 0 differs between the two cases, and the dew point on channel 2 follows it. The
  // third argument asks for the caption, which adds "DP" to the dew point and leaves humidity as
  // it is.
  for (const Case& c : {Case{kUnitCelsius, "\xB0" "C", "DP \xB0" "C"}, Case{kUnitFahrenheit, "\xB0" "F", "DP \xB0" "F"}}) {
    LogDataSet log;
    log.ChannelCount = 3;
    log.SetChannelUnit(c.first, 0);
    log.SetChannelUnit(kUnitHumidity, 1);
    log.SetChannelUnit(kUnitDewPoint, 2);
    EXPECT_EQ(ReportUnitText(log, 2), c.unit);
    EXPECT_EQ(ReportUnitText(log, 2, true), c.caption);
    EXPECT_EQ(ReportUnitText(log, 1, true), "%RH");
  }
}

TEST(ReportTexts, VerdictsNameEachLimitCrossed) {
  LogDataSet log;
  log.ChannelCount = 2;
  log.SetChannelUnit(kUnitCelsius, 0);
  log.SetChannelUnit(kUnitHumidity, 1);
  log.channels[0].Decimals = 1;
  log.channels[1].Decimals = 2;
  const auto summary = [](std::size_t index, const char* unit, std::optional<float> low,
                          std::optional<float> high, std::optional<LimitExcursions> below,
                          std::optional<LimitExcursions> above) {
    ChannelSummary c;
    c.index = index;
    c.unit = unit;
    c.lowLimit = low;
    c.highLimit = high;
    c.belowLow = below;
    c.aboveHigh = above;
    return c;
  };
  // Stands for a limit that is set and was not crossed; an empty optional stands for a limit that
  // is not set. The first leads to "Within limits", the second on both sides to "No limits".
  const LimitExcursions none{};
  // Number of excursions, seconds in them and the start of the first: 2 and 180 read "2 times, 3
  // min", while 1 and 60 read "1 time, 1 min".
  const LimitExcursions twice{2, 180, "2026-12-01 08:01:00"};
  const LimitExcursions once{1, 60, "2026-12-01 08:04:00"};
  struct Case {
    const char* name;
    ChannelSummary channel;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no limits", summary(0, "oC", {}, {}, {}, {}), {"No limits"}},
      {"inside both", summary(0, "oC", 2.0f, 8.0f, none, none), {"Within limits"}},
      {"inside the one set", summary(0, "oC", {}, 8.0f, {}, none), {"Within limits"}},
      {"above", summary(0, "oC", 2.0f, 8.0f, none, twice),
       {"Above 8.0 \xB0" "C: 2 times, 3 min, first 2026-12-01 08:01:00"}},
      {"below and above, the low one first", summary(0, "oC", 2.0f, 8.0f, once, twice),
       {"Below 2.0 \xB0" "C: 1 time, 1 min, first 2026-12-01 08:04:00",
        "Above 8.0 \xB0" "C: 2 times, 3 min, first 2026-12-01 08:01:00"}},
      {"the channel's decimals and unit", summary(1, "%RH", {}, 50.0f, {}, once),
       {"Above 50.00 %RH: 1 time, 1 min, first 2026-12-01 08:04:00"}},
  };
  for (const Case& c : cases) EXPECT_EQ(VerdictLines(log, c.channel), c.lines) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Thinning

void AppendRow(LogDataSet& log, std::int64_t seconds, std::span<const float> values) {
  // The seconds count from 1970-01-01 00:00:00. The time goes into the log as digits run together,
  // such as 20261201080000, without the closing null.
  const CivilTime t = CivilFromSeconds(seconds);
  char time[32];
  std::snprintf(time, sizeof time, "%04lld%02u%02u%02d%02d%02d", static_cast<long long>(t.date.year),
                t.date.month, t.date.day, t.hour, t.minute, t.second);
  ASSERT_TRUE(log.AppendRow(std::span<const char>(time, kSampleTimeSize), values));
}

// The years 1970 to 2025 have 56 x 365 + 14 = 20,454 days, and 334 more lead from 1 January to 1
// December 2026.
constexpr std::int64_t kDec2026 = 20788LL * 86400;  // 2026-12-01 00:00:00

TEST(ReportCurve, RowsFallInTheColumnsOfTheirTimes) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> seconds;
    std::size_t columns;
    std::vector<std::uint32_t> expected;
  };
  // 40 s over 4 columns make a column 10 s wide: 30 s falls in column 3, and 40 s would fall in
  // column 4 but is held to the last. In the third case 20 s alone would give column 2, but the
  // row stays in column 5, so that the columns do not run backwards. Times without a span go to
  // column 0, where a division by the span would fail.
  const Case cases[] = {
      {"even steps", {0, 10, 20, 30, 40}, 4, {0, 1, 2, 3, 3}},
      {"a gap", {0, 1, 2, 100}, 10, {0, 0, 0, 9}},
      {"a clock that went back stays in its column", {0, 50, 20, 100}, 10, {0, 5, 5, 9}},
      {"one row", {0}, 10, {0}},
      {"no span", {0, 0, 0}, 10, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    LogDataSet log;
    log.ChannelCount = 1;
    for (std::int64_t s : c.seconds) AppendRow(log, kDec2026 + s, std::array<float, 1>{1});
    EXPECT_EQ(TimeColumns(log, c.columns), c.expected) << c.name;
  }
}

TEST(ReportCurve, EachColumnKeepsItsLowestAndHighestInRowOrder) {
  LogDataSet log;
  log.ChannelCount = 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {5, 1, 9, 4, 4, 7, nan, 2, 8, 3};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    AppendRow(log, kDec2026 + static_cast<std::int64_t>(i), std::array<float, 1>{values[i]});
  }
  const std::vector<std::uint32_t> columns = {0, 0, 0, 1, 1, 2, 2, 2, 2, 3};
  const std::vector<ThinnedPoint> points = ThinnedCurve(log, 0, columns);
  // Column 0: 1 then 9; column 1: one value twice; column 2: 7, the gap, then 2 and 8.
  const std::vector<std::tuple<std::size_t, std::uint32_t, bool>> expected = {
      {1, 0, true}, {2, 0, false}, {3, 1, false}, {5, 2, false}, {7, 2, true}, {8, 2, false}, {9, 3, false}};
  // Row 0 lies between its column's extremes and drops out; row 4 repeats the value of row 3 and
  // does too. startsLine is set on row 1, the first point, and on row 7, the first behind the NaN
  // of row 6, so no line is drawn across the gap. Column 2 therefore keeps three rows.
  std::vector<std::tuple<std::size_t, std::uint32_t, bool>> got;
  for (const ThinnedPoint& p : points) got.emplace_back(p.row, p.column, p.startsLine);
  EXPECT_EQ(got, expected);
}

TEST(ReportCurve, TheLargestLogKeepsTwoRowsPerColumnWithTheColumnsExtremes) {
  LogDataSet log;
  log.ChannelCount = 2;
  // The fixed seed makes the engine give the same numbers in each run, so a failure can be
  // repeated. Channel 0 is pure noise, with extremes anywhere in a column; channel 1 is a slow
  // wave.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1, 1);
  for (std::size_t k = 0; k < kMaxRows; ++k) {
    const float values[2] = {noise(random), 10 + static_cast<float>(std::sin(k / 3000.0))};
    AppendRow(log, kDec2026 + static_cast<std::int64_t>(k) * 30, values);
  }
  const std::size_t columnCount = 937;
  const std::vector<std::uint32_t> columns = TimeColumns(log, columnCount);
  for (std::size_t channel : {0u, 1u}) {
    SCOPED_TRACE(channel);
    // The extremes of every column, row by row.
    std::vector<float> low(columnCount, INFINITY), high(columnCount, -INFINITY);
    // A plain pass over the log without thinning, as the figures to hold the curve against. low
    // starts at plus infinity and high at minus infinity, so the first value replaces both.
    for (std::size_t k = 0; k < kMaxRows; ++k) {
      const float v = log.SampleValues(k)[channel];
      low[columns[k]] = std::min(low[columns[k]], v);
      high[columns[k]] = std::max(high[columns[k]], v);
    }
    const std::vector<ThinnedPoint> points = ThinnedCurve(log, channel, columns);
    EXPECT_LE(points.size(), 2 * columnCount);
    std::vector<std::vector<float>> kept(columnCount);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // There is no NaN in this log, so a single line runs from the first point to the last.
      EXPECT_EQ(points[i].startsLine, i == 0);
      if (i > 0) {
        EXPECT_GT(points[i].row, points[i - 1].row);
      }
      EXPECT_EQ(points[i].column, columns[points[i].row]);
      kept[points[i].column].push_back(log.SampleValues(points[i].row)[channel]);
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
      // Stops before min_element, whose result for an empty list is the end and must not be read.
      ASSERT_FALSE(kept[c].empty()) << "column " << c;
      EXPECT_EQ(*std::min_element(kept[c].begin(), kept[c].end()), low[c]) << "column " << c;
      EXPECT_EQ(*std::max_element(kept[c].begin(), kept[c].end()), high[c]) << "column " << c;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The document

// pdfinfo's page count.
std::size_t PdfPages(const std::string& path) {
  const std::string out = CommandOutput("pdfinfo '" + path + "' 2>&1");
  // "Pages:" and blanks, then the count (std::regex trips the compiler's warnings under the
  // sanitizers).
  const std::size_t at = out.find("Pages:");
  const std::size_t digits = at == std::string::npos ? at : out.find_first_of("0123456789", at);
  // The first character behind "Pages:" that is not a blank or tab must be the digit found. A line
  // feed is neither, so a number from a later line is not taken for the count.
  if (digits == std::string::npos || out.find_first_not_of(" \t", at + 6) != digits) {
    ADD_FAILURE() << "pdfinfo (poppler-utils) failed: " << out;
    return 0;
  }
  return std::stoul(out.substr(digits));
}

// Compares whole lines: a table row with one figure too many or out of order does not pass, as it
// could in a search through the page.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Two channels worked out by hand: °C with limits 2..8, %RH without; rows a minute apart with
// an hour's gap before the last two.
LogDataSet SmallLog() {
  LogDataSet log;
  log.ChannelCount = 2;
  log.SetChannelUnit(kUnitCelsius, 0);
  log.SetChannelUnit(kUnitHumidity, 1);
  for (std::size_t k = 0; k < 2; ++k) {
    log.channels[k].Decimals = 1;
    log.channels[k].Visible = true;
  }
  std::memcpy(log.identity.LoggerId.data(), "SM00000001", 10);
  std::memcpy(log.identity.Name.data(), "Fridge A", 8);
  log.identity.ModelCode = 5;
  log.limits[0] = {2.0f, 8.0f};
  const char* times[] = {"20261201080000", "20261201080100", "20261201080200", "20261201080300",
                         "20261201080400", "20261201090400", "20261201090500"};
  // The temperatures sum to 43 over 7 rows, 6.14, shown as 6.1. Above 8 are 9 and 9.5 in one run
  // and 8.5 after the gap: 2 times, 3 rows of a minute each. The single 1 lies below 2 for 1 min,
  // and the hour until the next row is not counted. Humidity sums to 341, an average of 48.7.
  const float values[][2] = {{5, 40}, {9, 55}, {9.5f, 60}, {5, 45}, {1, 50}, {8.5f, 51}, {5, 40}};
  for (int i = 0; i < 7; ++i) log.AppendRow(std::span<const char>(times[i], 14), values[i]);
  return log;
}

TEST(ReportExport, FirstPageHoldsTheLoggerTheFiguresAndTheVerdicts) {
  TempFolder folder;
  LogDataSet log = SmallLog();
  ReportExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(log, "fridge-a.dtrl", (folder / "fridge").string())));
  // The name was given without an ending; the exporter adds ".pdf" and path() tells the name in
  // use.
  EXPECT_EQ(exporter.path(), (folder / "fridge.pdf").string());
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"fridge.pdf"});
  EXPECT_EQ(exporter.pageCount(), 2u);
  EXPECT_EQ(PdfPages(exporter.path()), 2u);

  const std::vector<std::string> lines = PageLines(exporter.path(), 1);
  const std::string page = Joined(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Cold-Chain Report");
  for (const char* fact : {"Logger Fridge A", "Serial number SM00000001", "Model code 5",
                           "Begin 2026-12-01 08:00:00", "End 2026-12-01 09:05:00", "Duration 1 h 5 min",
                           "Samples 7", "Interval 1 min"}) {
    EXPECT_NE(page.find(fact), std::string::npos) << fact << "\n" << page;
  }
  // Minimum, maximum, average, MKT (ΔH/R = 10,000 K), limits, time below and above; the times of
  // the extremes on the line under them.
  EXPECT_TRUE(HasLine(lines, "Sensor 1 \xC2\xB0" "C 1.0 9.5 6.1 6.6 2.0 8.0 1 min 3 min")) << page;
  // Five dashes: humidity has no mean kinetic temperature, and with no limits set there is neither
  // a limit nor a time outside one.
  EXPECT_TRUE(HasLine(lines, "Sensor 2 %RH 40.0 60.0 48.7 \xE2\x80\x94 \xE2\x80\x94 \xE2\x80\x94 \xE2\x80\x94 \xE2\x80\x94"))
      << page;
  EXPECT_NE(page.find("2026-12-01 08:04:00 2026-12-01 08:02:00"), std::string::npos) << page;
  // 40 %RH stands in the first and the last row; the time printed is the first, 08:00.
  EXPECT_NE(page.find("2026-12-01 08:00:00 2026-12-01 08:02:00"), std::string::npos) << page;
  EXPECT_TRUE(HasLine(lines, "Sensor 1: Below 2.0 \xC2\xB0" "C: 1 time, 1 min, first 2026-12-01 08:04:00")) << page;
  EXPECT_TRUE(HasLine(lines, "Above 8.0 \xC2\xB0" "C: 2 times, 3 min, first 2026-12-01 08:01:00")) << page;
  EXPECT_TRUE(HasLine(lines, "Sensor 2: No limits")) << page;
  EXPECT_EQ(lines.back(), "fridge-a.dtrl Page 1 of 2");

  // Limits the log stays inside.
  log.limits[0] = {0.0f, 10.0f};
  // Writes over the first report with the same exporter, so a verdict left from the earlier call
  // would show. The values run from 1 to 9.5, inside 0 to 10.
  ASSERT_TRUE(exporter.write(log, "fridge-a.dtrl", (folder / "fridge").string()));
  EXPECT_TRUE(HasLine(PageLines(exporter.path(), 1), "Sensor 1: Within limits"));
}

// Ten rows of a temperature-humidity logger: the average is half-way (20.45) and shows as the
// window shows it; the dew point's unit is a temperature's, named as a dew point.
TEST(ReportExport, FirstPageShowsFiguresAndUnitsAsTheWindowDoes) {
  TempFolder folder;
  LogDataSet log;
  log.ChannelCount = 3;
  for (ChannelUnit code : {kUnitCelsius, kUnitHumidity, kUnitDewPoint}) {
    const std::size_t k = code == kUnitCelsius ? 0 : code == kUnitHumidity ? 1 : 2;
    log.SetChannelUnit(code, k);
    log.channels[k].Decimals = 1;
    log.channels[k].Visible = true;
  }
  std::memcpy(log.identity.LoggerId.data(), "PV60800001", 10);
  for (int i = 0; i < 10; ++i) {
    char time[15];
    std::snprintf(time, sizeof time, "2026120108%02d00", i);
    const float values[] = {20.0f + 0.1f * static_cast<float>(i), 50.0f + static_cast<float>(i),
                            9.5f + 0.3f * static_cast<float>(i)};
    log.AppendRow(std::span<const char>(time, 14), values);
  }
  ReportExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(log, "pv608.dtrl", (folder / "pv608").string())));
  const std::vector<std::string> lines = PageLines(exporter.path(), 1);
  const std::string page = Joined(lines);
  const std::string dash = "\xE2\x80\x94";
  EXPECT_TRUE(HasLine(lines, "Sensor 1 \xC2\xB0" "C 20.0 20.9 20.5 20.5 " + dash + " " + dash + " " + dash + " " + dash))
      << page;
  // The average is 9.5 + 0.3 x 4.5 = 10.85, shown as 10.9. The fifth dash is the mean kinetic
  // temperature, which a dew point does not get even though its unit is a temperature's.
  EXPECT_TRUE(HasLine(lines, "Sensor 3 DP \xC2\xB0" "C 9.5 12.2 10.9 " + dash + " " + dash + " " + dash + " " + dash +
                                 " " + dash))
      << page;
}

// An incomplete download and an import say so on page 1, under the facts; a full download's
// page has neither line.
TEST(ReportExport, FirstPageNamesAnIncompleteDownloadAndAnImport) {
  TempFolder folder;
  const char* const incomplete = "Incomplete download: 21633 of 60000 rows (cancelled)";
  const char* const imported = "Imported from the workbook fridge 3.xlsx";
  struct Case {
    const char* name;
    bool completeness;
    bool origin;
  };
  for (const Case& c : {Case{"full", false, false}, Case{"cancelled", true, false},
                        Case{"imported", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    LogDataSet log = SmallLog();
    // The line repeats the download's own figures; the log in this test holds seven rows.
    if (c.completeness) log.completeness = DownloadCompleteness{21633, 60000u, DownloadEnd::Cancelled};
    if (c.origin) log.origin = LogOrigin{"fridge 3.xlsx"};
    ReportExporter exporter;
    ASSERT_TRUE(test::Done(exporter.write(log, "fridge-a.dtrl", (folder / "fridge").string())));
    const std::vector<std::string> lines = PageLines(exporter.path(), 1);
    EXPECT_EQ(HasLine(lines, incomplete), c.completeness) << Joined(lines);
    EXPECT_EQ(HasLine(lines, imported), c.origin) << Joined(lines);
    // The marks come after the facts and before the table.
    const auto at = [&](const std::string& text) {
      // Gives the first line holding the text, so a smaller result is higher on the page. "Sensor
      // 1 " ends in a blank to find the table row and not the verdict "Sensor 1:".
      return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    for (const char* mark : {incomplete, imported}) {
      if (!HasLine(lines, mark)) continue;
      EXPECT_LT(at("Serial number"), at(mark));
      EXPECT_LT(at(mark), at("Sensor 1 "));
    }
  }
}

TEST(ReportExport, DataPagesListEveryRowOnce) {
  TempFolder folder;
  const std::size_t perPage = ReportRowsPerPage();
  ASSERT_GT(perPage, 40u);
  struct Case {
    std::size_t rows;
    std::size_t pages;
  };
  // One first page and then rows divided by perPage, rounded up: one row too many for two pages, 2
  // x perPage + 1, needs three data pages, 4 in all. No rows means no data page.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{perPage, 2}, Case{2 * perPage + 1, 4}}) {
    SCOPED_TRACE(c.rows);
    auto log = MakeLog(3, c.rows);
    log->channels[1].Decimals = 2;
    ReportExporter exporter;
    ASSERT_TRUE(test::Done(exporter.write(*log, "log.dtrl", (folder / "rows.pdf").string())));
    EXPECT_EQ(exporter.pageCount(), c.pages);
    ASSERT_EQ(PdfPages(exporter.path()), c.pages);
    // Runs on across the pages, so a row lost, repeated or out of order at a page break shifts the
    // comparison from there on.
    std::size_t k = 0;
    for (std::size_t page = 2; page <= c.pages; ++page) {
      const std::vector<std::string> lines = PageLines(exporter.path(), page);
      // The heading, the channel names over their units and "Time" between the two.
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(lines[0], "Samples of Cold Room 2, serial number 1234567890");
      EXPECT_EQ(lines[1], "Sensor 1 Sensor 2 Sensor 3");
      EXPECT_EQ(lines[2], "Time");
      EXPECT_EQ(lines[3], "\xC2\xB0" "C %RH DP \xC2\xB0" "C");  // the dew point in its temperature's unit
      for (const std::string& line : lines) {
        // The sample times of this log begin with "201"; rfind at position 0 tests the start of
        // the line only.
        if (line.rfind("201", 0) != 0) continue;  // heading, header and footer
        ASSERT_LT(k, c.rows) << line;
        char value[64];
        std::string expected = DateTimeText(log->SampleTime(k));
        for (std::size_t ch = 0; ch < 3; ++ch) {
          // FormatPdfValue fills the buffer, and its result marks how much of it is text. Blanks
          // in front are cut off, because the lines read from the page have one blank between
          // figures.
          std::string text(value, FormatPdfValue(log->SampleValues(k)[ch], log->channels[ch].Decimals, value));
          expected += " " + text.substr(text.find_first_not_of(' '));
        }
        EXPECT_EQ(line, expected) << "page " << page;
        ++k;
      }
      EXPECT_EQ(lines.back(), "log.dtrl Page " + std::to_string(page) + " of " + std::to_string(c.pages));
    }
    EXPECT_EQ(k, c.rows);
    if (c.rows == 0) {
      const std::vector<std::string> lines = PageLines(exporter.path(), 1);
      EXPECT_TRUE(HasLine(lines, "No samples")) << Joined(lines);
      EXPECT_EQ(lines.back(), "log.dtrl Page 1 of 1");
    }
  }
}

// The streams of a PDF, inflated.
std::vector<std::string> InflatedStreams(const std::string& pdf) {
  std::vector<std::string> streams;
  for (std::size_t at = pdf.find("stream\r\n"); at != std::string::npos; at = pdf.find("stream\r\n", at)) {
    // "endstream" ends in the same word, so a hit with "end" in front is no start and is passed
    // over, by the 8 characters of "stream\r\n".
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) {
      at += 8;
      continue;
    }
    const std::size_t begin = at + 8;
    const std::size_t end = pdf.find("endstream", begin);
    if (end == std::string::npos) break;
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + begin));
    z.avail_in = static_cast<uInt>(end - begin);
    int rc = Z_OK;
    // Takes the output one buffer at a time while zlib reports Z_OK. The end of the data, an error
    // or input used up ends the loop, and what came out until then is kept.
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = inflate(&z, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    streams.push_back(std::move(out));
    at = end;
  }
  return streams;
}

// How often each operator ("m", "l", "S", ...) stands in a content stream.
std::map<std::string, std::size_t> Operators(const std::string& content) {
  std::map<std::string, std::size_t> counts;
  std::istringstream words(content);
  for (std::string word; words >> word;) {
    // Numbers, names such as /F1 and the opening of a string start with other characters and are
    // passed over. A later word of a string can count, as "Report)" does, but under a key of its
    // own. The cast is needed because isalpha is undefined for negative values, which WinAnsi
    // bytes above 127 can be as char.
    if (std::isalpha(static_cast<unsigned char>(word[0])) || word == "'" || word == "\"") ++counts[word];
  }
  return counts;
}

// A page rendered without smoothing: width, height and RGB bytes.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // Pixels lie row by row with three bytes each: x = 5, y = 2 at width 100 is pixel 205, byte 615.
  // The caller keeps x and y inside the picture.
  bool Is(int x, int y, ChannelRgba c) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb[at] == c.red && rgb[at + 1] == c.green && rgb[at + 2] == c.blue;
  }
};

Picture RenderFirstPage(const std::string& pdf, const fs::path& folder) {
  const std::string prefix = (folder / "page1").string();
  // With smoothing, the pixels of thin lines would blend into the background, and Is, which
  // compares colours exactly, would miss them. -singlefile names the file page1.ppm without a page
  // number.
  CommandOutput("pdftoppm -r 50 -f 1 -l 1 -aa no -aaVector no -singlefile '" + pdf + "' '" + prefix + "'");
  const std::vector<std::uint8_t> bytes = test::ReadBytes(prefix + ".ppm");
  Picture p;
  std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
  std::istringstream in(head);
  std::string magic;
  int depth = 0;
  in >> magic >> p.width >> p.height >> depth;
  // An empty picture, width 0, tells the caller that rendering failed.
  if (magic != "P6" || depth != 255) return {};
  // One blank byte parts the header from the pixels: in "P6 414 585 255" with single separators,
  // reading stops at 14 and the pixels start at 15.
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  if (bytes.size() != start + static_cast<std::size_t>(p.width) * p.height * 3) return {};
  p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  return p;
}

TEST(ReportExport, TheLargestLogDrawsThinnedCurvesAndStaysSmall) {
  TempFolder folder;
  LogDataSet log;
  log.ChannelCount = 8;
  for (std::size_t k = 0; k < 8; ++k) {
    log.SetChannelUnit(kUnitCelsius, k);
    log.channels[k].Visible = true;
  }
  // Eight bands ten apart, each a slow wave with noise; the dashed limits of channels 0 and 1
  // lie between the bands.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (std::size_t k = 0; k < kMaxRows; ++k) {
    float values[8];
    for (std::size_t c = 0; c < 8; ++c) {
      // A wave of 2.5 and noise of 0.5 keep channel c within 3 of 10c: channel 0 up to 3, channel
      // 1 from 7 to 13, channel 2 from 17. The limits 5 and 15 stay 2 clear of the curves.
      values[c] = 10.0f * c + 2.5f * static_cast<float>(std::sin(k / 4000.0 + c)) + noise(random);
    }
    AppendRow(log, kDec2026 + static_cast<std::int64_t>(k) * 60, values);
  }
  log.limits[0] = {{}, 5.0f};
  log.limits[1] = {{}, 15.0f};

  // What the graph adds: the same report with every channel hidden has the same tables and no
  // curves. One segment per row would add megabytes (8 x 140,000 segments of some 20 bytes).
  ReportExporter exporter;
  for (std::size_t k = 0; k < 8; ++k) log.channels[k].Visible = false;
  ASSERT_TRUE(test::Done(exporter.write(log, "large.dtrl", (folder / "hidden.pdf").string())));
  for (std::size_t k = 0; k < 8; ++k) log.channels[k].Visible = true;
  ASSERT_TRUE(test::Done(exporter.write(log, "large.dtrl", (folder / "large.pdf").string())));
  const std::string pdf = test::ReadText(exporter.path());
  const std::size_t withoutGraph = fs::file_size(folder / "hidden.pdf");
  ASSERT_GT(pdf.size(), withoutGraph);
  EXPECT_LT(pdf.size() - withoutGraph, 250'000u);

  // Page 1's content: a few segments per column of the page's width, not one per row.
  const auto streams = InflatedStreams(pdf);
  const auto first = std::find_if(streams.begin(), streams.end(), [](const std::string& s) {
    return s.find("(Cold-Chain Report) Tj") != std::string::npos;
  });
  ASSERT_NE(first, streams.end());
  const auto ops = Operators(*first);
  // Columns across the full page width, 595.276 points at 72 to the inch, as the measure for the
  // bounds below: two segments per column for 8 curves, and 200 more for the other lines.
  const std::size_t pageColumns = static_cast<std::size_t>(595.276 / 72 * kReportDotsPerInch);
  const std::size_t segments = ops.count("l") ? ops.at("l") : 0;
  EXPECT_LT(segments, 8 * 2 * pageColumns + 200);
  EXPECT_GT(segments, 8 * pageColumns / 2);  // every curve crosses the plot
  EXPECT_LT(first->size(), 400'000u);

  // Rendered: each curve in its colour and the two limits as dashed lines (many short runs of
  // one colour on one pixel row).
  const Picture picture = RenderFirstPage(exporter.path(), folder.path());
  ASSERT_GT(picture.width, 0) << "pdftoppm (poppler-utils) failed";
  for (std::size_t k : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) {  // channel 2 is black like the frame
    std::size_t pixels = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) pixels += picture.Is(x, y, ChannelColorOf(k));
    }
    EXPECT_GT(pixels, 300u) << "channel " << k;
  }
  for (std::size_t k : {0u, 1u}) {
    int dashedRows = 0;
    for (int y = 0; y < picture.height; ++y) {
      // A run starts where a pixel has the colour and its left neighbour has not. A solid level
      // line gives one run, a dashed one gives a run per dash; 25 on one pixel row count as
      // dashed.
      int runs = 0;
      for (int x = 1; x < picture.width; ++x) {
        runs += picture.Is(x, y, ChannelColorOf(k)) && !picture.Is(x - 1, y, ChannelColorOf(k));
      }
      dashedRows += runs >= 25;
    }
    EXPECT_GE(dashedRows, 1) << "channel " << k;
  }
}

// A disk that cannot take the report (a file size limit stands in for a full one): the cause
// and the file are named, not the library's error number.
TEST(ReportExport, AFullDiskIsNamedWithTheFile) {
  TempFolder folder;
  const LogDataSet log = SmallLog();
  const std::string target = (folder / "full.pdf").string();
  ReportExporter exporter;
  Status status;
  {
    // The braces end the limit as soon as the write has returned, so it does not touch what the
    // test does afterwards.
    const test::FileSizeLimit limit(512);
    ASSERT_TRUE(limit.set());
    status = exporter.write(log, "small.dtrl", target);
  }
  EXPECT_TRUE(status.Is(FailureKind::Io));
  EXPECT_EQ(status.text(), "Cannot write " + target + ": writing failed: File too large.");
  // The part written up to the limit must be gone again, and so must any helper file.
  EXPECT_TRUE(folder.Names().empty());
}

TEST(ReportExport, AFolderThatCannotBeWrittenIsAnIoFailureAndLeavesNothing) {
  TempFolder folder;
  const LogDataSet log = SmallLog();
  { std::ofstream(folder / "plain") << "a file, not a folder"; }
  // The first target's folder does not exist; the second names an ordinary file as its folder.
  for (const fs::path& target : {folder / "no" / "r.pdf", folder / "plain" / "r.pdf"}) {
    ReportExporter exporter;
    const Status status = exporter.write(log, "small.dtrl", target.string());
    EXPECT_TRUE(status.Is(FailureKind::Io)) << status.text();
    EXPECT_NE(status.text().find(target.string()), std::string::npos) << status.text();
    // Neither a partial report nor a newly made folder "no" may appear.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"plain"});
  }
}

}  // namespace
}  // namespace datrel
