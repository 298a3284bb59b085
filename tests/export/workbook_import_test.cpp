/*
 * Checks that a workbook given as bytes or as a path becomes a saved log file, and that a refused
 * or failed import leaves the log in use alone. BookOf turns rows of strings into a zip workbook
 * in memory, and GoodRows supplies a valid set whose cells or rows the tests spoil before
 * importing. Other tests import what XlsxExporter wrote and compare the result with the exported
 * log. The fixture passes the current log and a root folder to ImportWorkbook and takes over the
 * returned log and file only on success, so log_ and current_ show the outcome.
 */
#include "export/workbook_import.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <map>

#include "export/xlsx_export.h"
#include "logdata/log_file.h"
#include "tests/export/export_fixtures.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;
using test::MakeLog;
using test::TempFolder;

// A one-sheet workbook of inline strings and numbers: each row is a list of cells; a cell
// starting with '#' is a number.
std::vector<std::uint8_t> BookOf(const std::vector<std::vector<std::string>>& rows) {
  // Values go into the XML unescaped, so a cell must not hold characters such as & or <.
  std::string sheet = "<worksheet><sheetData>";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& v = rows[r][c];
      // An empty string writes no cell, yet the cells after it keep their own references: with
      // column 1 empty, column 2 is still C.
      if (v.empty()) continue;
      // One letter per column reaches only to Z, so a row can hold at most 26 cells. Row 2 and
      // column 1, counted from 0, give B3.
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
      if (v[0] == '#') {
        sheet += "<c r=\"" + ref + "\"><v>" + v.substr(1) + "</v></c>";
      } else {
        sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  const std::map<std::string, std::string> members = {
      {"xl/workbook.xml", "<workbook><sheets><sheet name='s' r:id='r1'/></sheets></workbook>"},
      {"xl/worksheets/sheet1.xml", sheet}};
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The opened archive takes over one reference to the buffer and gives it up in zip_close. The
  // extra reference taken here keeps the finished bytes readable after that, until zip_source_free
  // drops it.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, text] : members) {
    // libzip reads member data only when the archive is closed, so each member gets a heap copy.
    // The last argument of zip_source_buffer, 1, hands the copy to libzip, which releases it with
    // free; it therefore has to come from malloc.
    char* copy = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(copy, text.data(), text.size());
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, copy, text.size(), 1), 0);
  }
  // The members are compressed and written by this call, so the size and contents of the buffer
  // can only be read afterwards.
  zip_close(archive);
  zip_source_open(buffer);
  // The position at the end is the archive's size. The second seek goes back so that the read
  // starts at the first byte.
  zip_source_seek(buffer, 0, SEEK_END);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// Indexes count from 0 but sheet rows from 1: index 3 is header row 4, and the samples at 4 and 5
// are rows 5 and 6. The second sample has slashes in its date, an hour without a leading zero and
// a number stored as text after a space, all of which must be accepted. The amount 2 equals the
// number of sample rows.
std::vector<std::vector<std::string>> GoodRows() {
  return {
      {"Logger Name:", "My Logger 7"},
      {"Serial Number:", "ABCDE12345XYZ"},
      {"Logs Amount:", "#2"},
      {"SN", "DATE", "TIME", "\tTemp(oC)", "\tHumi(%RH)", "\tDew Point"},
      {"#1", "2019-03-04", "05:06:07", "#21.5", "#45", "#-3.25"},
      {"#2", "2019/3/4", "5:06:08", " 21.6", "#46", "#-3.5"},
  };
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash lets tests append "Logfiles/..." directly. The folder itself is not
    // created here. The starting log has 1 channel and 4 samples against the 3 channels and 2
    // samples of GoodRows, so a replaced log is easy to tell.
    root_ = folder_.path().string() + "/root/";
    log_ = MakeLog(1, 4, "OLDLOGGER1", "Old");
    current_.CurrentFileName = "old.dtrl";
    current_.CurrentFilePath = "/somewhere/old.dtrl";
  }

  // The log and the current file are as they were, and no log file was written.
  void ExpectNothingChanged() {
    // The expected values repeat those set in SetUp and have to change together with them.
    EXPECT_EQ(log_->identity.LoggerIdText(), "OLDLOGGER1");
    EXPECT_EQ(log_->SampleCount(), 4u);
    EXPECT_EQ(log_->ChannelCount, 1u);
    EXPECT_EQ(current_.CurrentFilePath, "/somewhere/old.dtrl");
    // A log folder that is missing or empty passes; one with an entry in it fails. The existence
    // test comes first because is_empty throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(fs::path(root_) / "Logfiles") &&
                 !fs::is_empty(fs::path(root_) / "Logfiles"));
  }

  // Imports as the window does: once imported, the log and its file are the ones in use.
  Result<ImportedLog> Import(std::span<const std::uint8_t> workbook, std::string_view label) {
    return Take(ImportWorkbook(workbook, label, *log_, root_));
  }
  Result<ImportedLog> Import(const fs::path& workbook) { return Take(ImportWorkbook(workbook, *log_, root_)); }
  Result<ImportedLog> Take(Result<ImportedLog> imported) {
    // A failure leaves both members untouched, so a test that imports in a loop starts each turn
    // from the same state.
    if (imported) {
      *log_ = imported->log;
      current_ = imported->file;
    }
    return imported;
  }
  // Works for either outcome, so a check can print it without knowing which way the import went.
  static std::string MessageOf(const Result<ImportedLog>& imported) {
    return imported ? imported->messageText : imported.failure().text;
  }

  TempFolder folder_;
  std::string root_;
  std::unique_ptr<LogDataSet> log_;
  CurrentLogFile current_;
};

TEST_F(ImportTest, ReadsTheSheetSavesItUnderItsStandardNameAndLoadsIt) {
  const auto bytes = BookOf(GoodRows());
  const Result<ImportedLog> outcome = Import(std::span<const std::uint8_t>(bytes), "book.xlsx");
  ASSERT_TRUE(bool(outcome)) << MessageOf(outcome);
  // The name comes from the serial number cut to ten characters and the first sample's time
  // without its seconds: ABCDE12345XYZ at 2019-03-04 05:06:07 gives ABCDE12345_20190304_0506.
  const std::string expectedPath = root_ + "Logfiles/ABCDE12345_20190304_0506.dtrl";
  EXPECT_EQ(outcome->file.CurrentFilePath, expectedPath);
  EXPECT_EQ(current_.CurrentFilePath, expectedPath);
  EXPECT_EQ(current_.CurrentFileName, "ABCDE12345_20190304_0506.dtrl");
  EXPECT_TRUE(fs::exists(expectedPath));

  // The spaces of "My Logger 7" are dropped.
  EXPECT_EQ(log_->identity.NameText(), "MyLogger7");
  EXPECT_EQ(log_->identity.LoggerIdText(), "ABCDE12345");
  ASSERT_EQ(log_->ChannelCount, 3u);
  // The unit codes are derived from the header texts: "oC" in the first gives 0 and "%RH" in the
  // second gives 1.
  EXPECT_EQ(log_->channels[0].UnitCode, 0);
  EXPECT_EQ(log_->channels[1].UnitCode, 1);
  EXPECT_EQ(log_->channels[2].UnitCode, 17);  // "Dew Point" has no "DP"
  EXPECT_EQ(log_->LayoutMode, 4u);
  for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_EQ(log_->channels[ch].Decimals, 1);
  ASSERT_EQ(log_->SampleCount(), 2u);
  EXPECT_EQ(log_->SampleTime(0), "20190304050607");
  EXPECT_EQ(log_->SampleTime(1), "20190304050608");
  EXPECT_FLOAT_EQ(log_->SampleValues(0)[0], 21.5f);
  EXPECT_FLOAT_EQ(log_->SampleValues(1)[0], 21.6f);
  EXPECT_FLOAT_EQ(log_->SampleValues(1)[2], -3.5f);
  EXPECT_EQ(log_->FullCount, 3u);  // loaded back from the file
  ASSERT_TRUE(log_->origin.has_value());
  EXPECT_EQ(log_->origin->workbook, "book.xlsx");
}

TEST_F(ImportTest, AWorkbookThatDoesNotFitChangesNothing) {
  struct Case {
    const char* what;
    std::size_t row, column;  // cell to change, from 0
    std::string value;        // "" removes the cell
    const char* reason;
  };
  // Row and column count from 0, while the reason uses sheet names: row 5, column 4 is E6. Date
  // and time faults are reported by row, the others by cell. The amount 3 fails because only two
  // sample rows follow, and 1e300 because a float ends near 3.4e38.
  const Case cases[] = {
      {"amount above the rows", 2, 1, "#3", "B3"},
      {"amount as text that is no number", 2, 1, "two", "B3"},
      {"no amount", 2, 1, "", "B3"},
      {"date that is none", 4, 1, "2019-13-04", "row 5"},
      {"date with another separator", 5, 1, "2019.03.04", "row 6"},
      {"time that is none", 4, 2, "25:00:00", "row 5"},
      {"value that is no number", 5, 4, "wet", "E6"},
      {"value missing", 5, 5, "", "F6"},
      {"value beyond a float", 5, 3, "#1e300", "D6"},
  };
  for (const Case& c : cases) {
    // Fresh rows on every turn keep the changed cell the only fault, so the reason found in the
    // message belongs to it.
    auto rows = GoodRows();
    rows[c.row][c.column] = c.value;
    const auto bytes = BookOf(rows);
    const Result<ImportedLog> outcome = Import(std::span<const std::uint8_t>(bytes), "book.xlsx");
    EXPECT_FALSE(bool(outcome)) << c.what;
    EXPECT_NE(MessageOf(outcome).find("Cannot import book.xlsx"), std::string::npos) << MessageOf(outcome);
    EXPECT_NE(MessageOf(outcome).find(c.reason), std::string::npos) << c.what << ": " << MessageOf(outcome);
    EXPECT_EQ(outcome.failure().kind, FailureKind::Format) << c.what;
    ExpectNothingChanged();
  }
}

TEST_F(ImportTest, HeaderCountsAndSizesOutsideALogAreRefused) {
  auto nine = GoodRows();
  // Only the header row grows; its three channels plus six make the nine.
  for (int i = 0; i < 6; ++i) nine[3].push_back("\toC");  // 9 channels
  auto none = GoodRows();
  // Keeps SN, DATE and TIME, so no channel is left.
  none[3].resize(3);
  auto empty = GoodRows();
  // Keeps the three lines of the header block, without a header row or samples.
  empty.resize(3);
  for (const auto& rows : {nine, none, empty}) {
    const auto bytes = BookOf(rows);
    const Result<ImportedLog> outcome = Import(std::span<const std::uint8_t>(bytes), "b");
    EXPECT_FALSE(bool(outcome));
    ExpectNothingChanged();
  }
  const std::string junk = "not a workbook";
  const Result<ImportedLog> outcome =
      Import(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()), "junk.xlsx");
  EXPECT_FALSE(bool(outcome));
  EXPECT_NE(MessageOf(outcome).find("not a workbook"), std::string::npos);
  ExpectNothingChanged();
}

TEST_F(ImportTest, LongNamesAreCutAtWholeCharactersOfTheLoggersCodePage) {
  auto rows = GoodRows();
  rows[0][1] = "abcdefghijklmnopqrstuvw温度";  // 23 ASCII letters, then two-byte characters
  const auto bytes = BookOf(rows);
  ASSERT_TRUE(Import(std::span<const std::uint8_t>(bytes), "b"));
  // The letters fill 23 bytes and the next character would need bytes 24 and 25. It is left out
  // whole, since half of a two-byte character would be unreadable.
  EXPECT_EQ(log_->identity.NameText(), "abcdefghijklmnopqrstuvw");
}

TEST_F(ImportTest, AFailedSaveChangesNothing) {
  // A file where the log folder should be: the folder cannot be made.
  fs::create_directories(root_);
  { std::ofstream(fs::path(root_) / "Logfiles") << "x"; }
  const auto bytes = BookOf(GoodRows());
  const Result<ImportedLog> outcome = Import(std::span<const std::uint8_t>(bytes), "book.xlsx");
  EXPECT_FALSE(bool(outcome));
  // ExpectNothingChanged does not fit here: Logfiles exists as a non-empty plain file, which its
  // folder check would count as a written log.
  EXPECT_EQ(log_->identity.LoggerIdText(), "OLDLOGGER1");
  EXPECT_EQ(log_->SampleCount(), 4u);
  EXPECT_EQ(current_.CurrentFilePath, "/somewhere/old.dtrl");
}

TEST_F(ImportTest, AnExportedWorkbookComesBackAsTheSameLog) {
  auto exported = MakeLog(4, 300, "7788990011", "Round Trip");
  exported->channels[1].Decimals = 2;  // the import gives every channel one decimal
  XlsxExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*exported, (folder_ / "round.xlsx").string())));
  const Result<ImportedLog> outcome = Import(fs::path(exporter.path()));
  ASSERT_TRUE(bool(outcome)) << MessageOf(outcome);
  EXPECT_EQ(log_->identity.NameText(), "RoundTrip");
  EXPECT_EQ(log_->identity.LoggerIdText(), "7788990011");
  ASSERT_EQ(log_->ChannelCount, 4u);
  ASSERT_EQ(log_->SampleCount(), 300u);
  // The same codes the exported channels carry, recovered from their header texts alone; "DP"
  // gives 7.
  const ChannelUnit units[] = {0, 1, 7, 0};
  for (std::size_t ch = 0; ch < 4; ++ch) EXPECT_EQ(log_->channels[ch].UnitCode, units[ch]);
  for (std::size_t k = 0; k < 300; ++k) {
    EXPECT_EQ(log_->SampleTime(k), exported->SampleTime(k)) << k;
    for (std::size_t ch = 0; ch < 4; ++ch) {
      // The workbook holds rounded values, so the allowed difference is half of the last shown
      // place: 0.005 for channel 1 with two decimals and 0.05 for the others. The extra 1e-4
      // covers float error.
      const double places = ch == 1 ? 100.0 : 10.0;
      EXPECT_NEAR(log_->SampleValues(k)[ch], exported->SampleValues(k)[ch], 0.5 / places + 1e-4)
          << k << "," << ch;
    }
  }
  // The saved file holds the same log.
  auto reread = std::make_unique<LogDataSet>();
  ASSERT_TRUE(LoadLogFile(outcome->file.CurrentFilePath, *reread).ok());
  EXPECT_EQ(reread->SampleCount(), 300u);
}

// A workbook is an editable copy of a log: reading it back never replaces a file, also not the
// downloaded log it was exported from, and the log it becomes is marked as imported.
TEST_F(ImportTest, ImportingTwiceBesideTheDownloadedOriginalKeepsItAndTakesNewNames) {
  auto original = MakeLog(2, 50, "PV60800001", "Vaccine Fridge 3 - Pharm");
  original->identity.ModelCode = 37;
  original->limits[0] = {2.0f, 8.0f};
  const Result<std::string> standard = StandardLogName(*original, LogNameKind::Downloaded);
  ASSERT_TRUE(standard);
  const fs::path originalPath = fs::path(root_) / "Logfiles" / *standard;
  fs::create_directories(originalPath.parent_path());
  // With this file in place the standard name is taken, which forces the import to find another
  // one.
  ASSERT_TRUE(SaveLayoutB(originalPath, *original).ok());
  std::vector<std::uint8_t> before;
  ASSERT_TRUE(ReadLogFileBytes(originalPath, before).ok());

  XlsxExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*original, (folder_ / "fridge 3.xlsx").string())));
  // Cuts off the five characters of ".dtrl" so that an ending can be put before the extension.
  const std::string stem = standard->substr(0, standard->size() - 5);
  // The order matters: the second import gets "_import2" only because the first one left its
  // "_import" file behind.
  for (const std::string ending : {"_import.dtrl", "_import2.dtrl"}) {
    SCOPED_TRACE(ending);
    const Result<ImportedLog> outcome = Import(fs::path(exporter.path()));
    ASSERT_TRUE(bool(outcome)) << MessageOf(outcome);
    const std::string expected = root_ + "Logfiles/" + stem + ending;
    EXPECT_EQ(outcome->file.CurrentFilePath, expected);
    EXPECT_EQ(current_.CurrentFileName, stem + ending);
    EXPECT_NE(MessageOf(outcome).find("into " + expected + "."), std::string::npos) << MessageOf(outcome);
    EXPECT_NE(MessageOf(outcome).find("The log file " + *standard + " exists and was kept"),
              std::string::npos) << MessageOf(outcome);
    ASSERT_TRUE(log_->origin.has_value());
    EXPECT_EQ(log_->origin->workbook, "fridge 3.xlsx");

    // The saved bytes end with the origin record naming the workbook.
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(ReadLogFileBytes(expected, saved).ok());
    // The compared part is 24 bytes long, 11 of record start and 13 of workbook name; the 4 bytes
    // after it are left out.
    const std::string tail(saved.end() - 28, saved.end() - 4);
    // The length 11 is given because the literal contains zero bytes, at the first of which a
    // plain C string would end.
    EXPECT_EQ(tail, std::string("ORIG\x01\x00\x0e\x00\x00\x00\x01", 11) + "fridge 3.xlsx");
  }
  std::vector<std::uint8_t> after;
  ASSERT_TRUE(ReadLogFileBytes(originalPath, after).ok());
  EXPECT_EQ(after, before);
  // The original and the two imports, all listed in one group.
  EXPECT_EQ(RefreshFileList(root_)->groups.at(0).files.size(), 3u);
}

}  // namespace
}  // namespace datrel
