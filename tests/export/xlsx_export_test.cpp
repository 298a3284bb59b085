/*
 * Checks exported workbooks by reading them back with ReadFirstSheet and, for styles and column
 * widths, by searching the raw XML that ZipMember pulls from the archive. Most tests build a log
 * with MakeLog, adjust a few values, write it into a temporary folder and pass the sheet to
 * ExpectSheetMatchesLog. That helper looks cells up through ByName and compares them with the log
 * they came from. The remaining tests cover the choice of path, progress reports, values that are
 * no number, and what is left on disk after a failed write.
 */
#include "export/xlsx_export.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <limits>
#include <map>

#include "export/table_text.h"
#include "export/xlsx_reader.h"
#include "tests/export/export_fixtures.h"

namespace datrel {
namespace {

using test::MakeLog;
using test::TempFolder;
namespace fs = std::filesystem;

// The text of one archive member, for the formatting checks.
std::string ZipMember(const fs::path& book, const char* name) {
  // An archive that cannot be opened and a member that does not exist both give an empty string,
  // so an empty result alone does not prove that the archive is there.
  int code = 0;
  zip_t* archive = zip_open(book.c_str(), ZIP_RDONLY, &code);
  if (!archive) return {};
  std::string text;
  if (zip_file_t* file = zip_fopen(archive, name, 0)) {
    char buffer[65536];
    zip_int64_t got;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    zip_fclose(file);
  }
  // Closes the archive without writing anything back, which is enough after reading.
  zip_discard(archive);
  return text;
}

// Cells by A1-style name.
std::map<std::string, const SheetCell*> ByName(const WorkbookSheet& sheet) {
  // The map holds pointers to the sheet's own cells, so the sheet has to outlive them. The map
  // itself may be a temporary, as in ByName(sheet).at("B1").
  std::map<std::string, const SheetCell*> cells;
  for (const SheetCell& cell : sheet.cells()) {
    std::string letters;
    // Columns count from 1 and there is no zero digit, hence the c - 1 in both places. Column 28
    // gives 27 % 26 = 1, so B, then 27 / 26 = 1, so A in front: AB.
    for (std::uint32_t c = cell.column; c > 0; c = (c - 1) / 26) {
      letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    cells[letters + std::to_string(cell.row)] = &cell;
  }
  return cells;
}

// Counts from 0, unlike the columns in ByName, and reaches only to Z; eight channels end at K.
std::string Letter(std::size_t column) { return std::string(1, static_cast<char>('A' + column)); }

// Every cell of the sheet against the log: header block, header row, one row per sample.
void ExpectSheetMatchesLog(const WorkbookSheet& sheet, const LogDataSet& log,
                           const std::vector<std::string>& headers) {
  // The logger name in B1 is not compared here; tests that care about it check it themselves.
  const auto cells = ByName(sheet);
  const std::size_t channels = log.ChannelCount;
  // Six cells for the three label and value pairs, then one full row for the headers and one per
  // sample. Two channels and three samples give 6 + 5 * 4 = 26 cells in 4 + 3 = 7 rows. The exact
  // count also catches cells that should not be there.
  ASSERT_EQ(sheet.cells().size(), 6 + (3 + channels) * (1 + log.SampleCount()));
  ASSERT_EQ(sheet.rowCount(), 4 + log.SampleCount());
  EXPECT_EQ(sheet.text(*cells.at("A1")), "Logger Name:");
  EXPECT_EQ(sheet.text(*cells.at("A2")), "Serial Number:");
  EXPECT_EQ(sheet.text(*cells.at("B2")), log.identity.LoggerIdText());
  EXPECT_EQ(sheet.text(*cells.at("A3")), "Logs Amount:");
  EXPECT_EQ(cells.at("B3")->kind, SheetCellKind::Number);
  EXPECT_EQ(cells.at("B3")->number, log.SampleCount());
  for (std::size_t col = 0; col < headers.size(); ++col) {
    EXPECT_EQ(sheet.text(*cells.at(Letter(col) + "4")), headers[col]) << "column " << col;
  }
  char text[64];
  for (std::size_t k = 0; k < log.SampleCount(); ++k) {
    // Three header block rows and the header row come first, so sample 0 is in row 5 while its
    // serial number in column A is 1.
    const std::string row = std::to_string(5 + k);
    ASSERT_EQ(cells.at("A" + row)->kind, SheetCellKind::Number);
    EXPECT_EQ(cells.at("A" + row)->number, k + 1);
    EXPECT_EQ(sheet.text(*cells.at("B" + row)), DateText(log.SampleTime(k)));
    EXPECT_EQ(sheet.text(*cells.at("C" + row)), TimeText(log.SampleTime(k)));
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const SheetCell* cell = cells.at(Letter(3 + ch) + row);
      // The expected number is the shown text parsed back, not the stored float. A float 21.6
      // widened to double is about 21.6000004, while the cell must hold exactly what "21.6" parses
      // to, so the comparison needs no tolerance.
      FormatWorkbookValue(log.SampleValues(k)[ch], log.channels[ch].Decimals, text);
      ASSERT_EQ(cell->kind, SheetCellKind::Number) << Letter(3 + ch) << row;
      EXPECT_EQ(cell->number, std::strtod(text, nullptr)) << Letter(3 + ch) << row;
    }
  }
}

TEST(WorkbookPath, AppendsXlsxOnlyWhenTheFileNameHasNoDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"report", "report.xlsx"},
      {"report.old", "report.old"},
      {"/tmp/a.b/report", "/tmp/a.b/report.xlsx"},
      {"/tmp/book.xlsx", "/tmp/book.xlsx"},
  };
  // Only a dot after the last slash counts: the one in the folder a.b does not stop the extension
  // from being added, whereas "report.old" stays as it is.
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(WorkbookPathFor(chosen), expected) << chosen;
}

TEST(XlsxExport, TwoChannelsThreeRowsCellByCell) {
  TempFolder folder;
  auto log = MakeLog(2, 3);
  log->channels[1].Decimals = 2;
  XlsxExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*log, (folder / "report").string())));
  EXPECT_EQ(exporter.path(), (folder / "report.xlsx").string());
  EXPECT_EQ(exporter.successText(), "Save logs to " + exporter.path() + " successfully!");
  // The finished workbook is the only entry, so no temporary file was left beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"report.xlsx"});

  const Result<WorkbookSheet> read = ReadFirstSheet(fs::path(exporter.path()));
  ASSERT_TRUE(read) << read.failure().text;
  // A reference into the result, so read has to stay alive as long as the sheet is used.
  const WorkbookSheet& sheet = *read;
  EXPECT_EQ(sheet.text(*ByName(sheet).at("B1")), "Cold Room 2");
  ExpectSheetMatchesLog(sheet, *log, {"SN", "DATE", "TIME", "\toC", "\t%RH"});
  // Decimals 2 shows two places: row 5 holds 20 - 5 = 15.00 in E5.
  EXPECT_EQ(ByName(sheet).at("E5")->number, 15.0);
}

TEST(XlsxExport, EightChannelsShowNameAndUnitAndNonAsciiTextsBecomeUtf8) {
  TempFolder folder;
  auto log = MakeLog(8, 5);
  log->identity.ConfigChannelName[0] = "\xce\xc2\xb6\xc8";  // "温度" in GBK
  const std::string name = "\xc0\xe4\xbf\xe2";               // "冷库" in GBK
  // Clearing first matters because the new name has only four bytes: copied over "Cold Room 2" it
  // would leave " Room 2" behind it.
  log->identity.Name.fill(0);
  std::copy(name.begin(), name.end(), log->identity.Name.begin());
  XlsxExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*log, (folder / "eight.xlsx").string())));
  const Result<WorkbookSheet> read = ReadFirstSheet(fs::path(exporter.path()));
  ASSERT_TRUE(read) << read.failure().text;
  const WorkbookSheet& sheet = *read;
  // With eight channels a header joins name and unit with a hyphen, whereas the tests with two and
  // four channels expect the unit alone. Channel 0 has the name set above; the others fall back to
  // their number counted from 1, so index 1 gives CH2.
  std::vector<std::string> headers = {"SN", "DATE", "TIME", "\t温度-oC"};
  for (std::size_t ch = 1; ch < 8; ++ch) {
    headers.push_back("\tCH" + std::to_string(ch + 1) + "-" + log->channels[ch].UnitText);
  }
  EXPECT_EQ(sheet.text(*ByName(sheet).at("B1")), "冷库");
  ExpectSheetMatchesLog(sheet, *log, headers);
}

TEST(XlsxExport, LargeLogIsWrittenInConstantMemoryAndReadsBackWhole) {
  TempFolder folder;
  // Goes past the row limit by 2500, so the size stays above it even if the constant changes.
  auto log = MakeLog(4, XlsxExporter::kConstantMemoryRows + 2500);
  XlsxExporter exporter;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  exporter.onProgress = [&](std::size_t done, std::size_t total) {
    progress.emplace_back(done, total);
    return true;
  };
  ASSERT_TRUE(test::Done(exporter.write(*log, (folder / "large.xlsx").string())));
  ASSERT_GE(progress.size(), 3u);
  // Pairs are ordered by their first part, so this shows that the number of finished rows never
  // goes back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The last report has to be the full count. Multiplying by std::size_t{1} gives the first part
  // the same type as the recorded pairs.
  EXPECT_EQ(progress.back(), std::make_pair(log->SampleCount() * std::size_t{1}, std::size_t{log->SampleCount()}));
  // Constant memory keeps texts inline: no string table.
  EXPECT_EQ(ZipMember(exporter.path(), "xl/sharedStrings.xml"), "");
  // Also proves that the archive could be read, which the empty string table above does not show
  // by itself.
  EXPECT_NE(ZipMember(exporter.path(), "xl/worksheets/sheet1.xml").find("inlineStr"), std::string::npos);
  const Result<WorkbookSheet> read = ReadFirstSheet(fs::path(exporter.path()));
  ASSERT_TRUE(read) << read.failure().text;
  const WorkbookSheet& sheet = *read;
  ExpectSheetMatchesLog(sheet, *log, {"SN", "DATE", "TIME", "\toC", "\t%RH", "\tDP", "\toC"});
}

TEST(XlsxExport, SheetIsCentredInTheFontWithRowHeightAndFittedColumns) {
  TempFolder folder;
  auto log = MakeLog(2, 3);
  // Sample 1 of three: a width taken from just the first or last row would miss it. At one decimal
  // -123.25 lies halfway and is shown as -123.2.
  log->SampleValues(1)[1] = -123.25f;  // the longest text of column E, in a middle row
  XlsxExporter exporter;
  ASSERT_TRUE(exporter.write(*log, (folder / "f.xlsx").string()));
  const std::string styles = ZipMember(exporter.path(), "xl/styles.xml");
  const std::string sheet = ZipMember(exporter.path(), "xl/worksheets/sheet1.xml");
  EXPECT_NE(styles.find("<name val=\"宋体\"/>"), std::string::npos) << styles;
  EXPECT_NE(styles.find("<sz val=\"11\"/>"), std::string::npos);
  EXPECT_NE(styles.find("horizontal=\"center\" vertical=\"center\""), std::string::npos);
  EXPECT_NE(sheet.find("defaultRowHeight=\"21\""), std::string::npos) << sheet.substr(0, 600);
  // A: "Serial Number:" is the longest text (14), B: the date (10), C: the time (8),
  // D: "\toC" and values 5.0 to 5.7 (3), E: "-123.2" (6); two more for the margins.
  for (const char* col : {"<col min=\"1\" max=\"1\" width=\"16",
                          "<col min=\"2\" max=\"2\" width=\"13",
                          "<col min=\"3\" max=\"3\" width=\"10",
                          "<col min=\"4\" max=\"4\" width=\"5",
                          "<col min=\"5\" max=\"5\" width=\"8"}) {
    // The searched texts stop before the closing quote, so a width with a fraction after these
    // digits matches too. Column B also holds "Cold Room 2", whose eleven characters plus two make
    // 13.
    EXPECT_NE(sheet.find(col), std::string::npos) << col << "\n" << sheet.substr(0, 800);
  }
}

TEST(XlsxExport, EachCellHoldsTheNumberItShowsAlsoAtTies) {
  TempFolder folder;
  auto log = MakeLog(4, 0);
  // Each value is written into four columns with 0 to 3 decimals, so one row tests every rounding
  // place.
  for (int d = 0; d < 4; ++d) log->channels[d].Decimals = d;
  // The halves lie at different places: 0.5 at no decimals, 0.25 at one, 1.125 at two and 0.0625
  // at three. For -0.0 the comparison cannot tell the sign, since -0.0 equals 0.0.
  const float ties[] = {0.5f, 1.5f, 2.5f, -2.5f, 0.25f, 0.75f, -0.05f, 1.125f, 1.375f, 0.0625f,
                        3.0517578125e-05f, 123456.789f, -9999.9995f, -0.0f};
  for (float v : ties) {
    const float row[4] = {v, v, v, v};
    // The length 14 leaves out the literal's closing zero byte. The rows share one time, as only
    // the values matter here.
    log->AppendRow(std::span<const char>("20180101000000", 14), row);
  }
  XlsxExporter exporter;
  ASSERT_TRUE(exporter.write(*log, (folder / "ties.xlsx").string()));
  const Result<WorkbookSheet> read = ReadFirstSheet(fs::path(exporter.path()));
  ASSERT_TRUE(read) << read.failure().text;
  const WorkbookSheet& sheet = *read;
  ExpectSheetMatchesLog(sheet, *log, {"SN", "DATE", "TIME", "\toC", "\t%RH", "\tDP", "\toC"});
}

TEST(XlsxExport, ValuesThatAreNoNumberStayTexts) {
  TempFolder folder;
  auto log = MakeLog(1, 2);
  // A numeric cell cannot hold NaN, so the exporter has to fall back to text. Sample 1 is row 6,
  // hence D6 below. ExpectSheetMatchesLog is not used because it demands a number in every value
  // cell.
  log->SampleValues(1)[0] = std::numeric_limits<float>::quiet_NaN();
  XlsxExporter exporter;
  ASSERT_TRUE(exporter.write(*log, (folder / "nan.xlsx").string()));
  const Result<WorkbookSheet> read = ReadFirstSheet(fs::path(exporter.path()));
  ASSERT_TRUE(read) << read.failure().text;
  const WorkbookSheet& sheet = *read;
  const SheetCell* cell = ByName(sheet).at("D6");
  EXPECT_EQ(cell->kind, SheetCellKind::Text);
  EXPECT_EQ(sheet.text(*cell), "nan");
}

TEST(XlsxExport, FailureLeavesNoFileAndKeepsTheOldOne) {
  TempFolder folder;
  auto log = MakeLog(2, 3);
  {
    XlsxExporter exporter;
    // The parent folder does not exist and must not be created. The message has to carry both the
    // full path and the system's reason.
    const Status written = exporter.write(*log, (folder / "missing" / "r.xlsx").string());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.kind(), FailureKind::Io);
    EXPECT_NE(written.text().find((folder / "missing" / "r.xlsx").string()), std::string::npos) << written.text();
    EXPECT_NE(written.text().find("No such file or directory"), std::string::npos) << written.text();
  }
  // A folder under the chosen name: the rename fails and the temporary file goes away.
  fs::create_directory(folder / "taken.xlsx");
  {
    XlsxExporter exporter;
    const Status written = exporter.write(*log, (folder / "taken.xlsx").string());
    ASSERT_FALSE(written);
    EXPECT_NE(written.text().find("taken.xlsx"), std::string::npos) << written.text();
  }
  // Covers both failures: neither a "missing" folder nor a temporary file was left, and the folder
  // that blocked the name is still there.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken.xlsx"});
  EXPECT_TRUE(fs::is_directory(folder / "taken.xlsx"));
}

}  // namespace
}  // namespace datrel

