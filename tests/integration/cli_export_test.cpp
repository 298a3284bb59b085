// A downloaded log exported through datrel-cli as a workbook, a PDF, CSV text and database
// rows, and a workbook imported back; each checked against the log as `show` prints it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/database_export.h"
#include "export/xlsx_reader.h"
#include "process.h"
#include "tests/export/odbc_query.h"

namespace datrel::test {
namespace {

namespace fs = std::filesystem;
// Runs the command-line program as a child process and judges it by exit status, printed text and
// the files it leaves. The suite downloads one log of 40 rows from the emulator, and each test
// exports or imports that log, or feeds the program bad input. ShownRows parses what `show --rows`
// prints into the reference that the workbook, PDF, CSV and database rows are compared with. The
// folder and the log path are static and shared, so tests write under file names or log roots of
// their own and leave the log unchanged.
const std::string kCli = DATREL_CLI_PATH;
const std::string kSim = DATREL_SIM_PATH;

// Gives the rest of the line after the last occurrence of `key`, or "" when the key is absent. The
// key may stand anywhere in a line. On a last line without '\n', `end` is npos and the oversized
// count makes substr stop at the end of the text.
std::string Line(const std::string& out, const std::string& key) {
  const std::size_t at = out.rfind(key);
  if (at == std::string::npos) return "";
  const std::size_t end = out.find('\n', at);
  return out.substr(at + key.size(), end - at - key.size());
}

// Keeps empty parts between separators but yields none after a trailing one: "a,,b" gives three
// parts, "a\n" gives one. Callers rely on this when they count lines or take the last line of an
// output that ends in '\n'.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// `show --rows` lines: "YYYY-MM-DD hh:mm:ss", then the values.
std::vector<std::vector<std::string>> ShownRows(const std::string& path) {
  // Each returned row holds the whole time stamp at index 0 and the channel values from index 1
  // on. A failed `show` is only recorded here, because ASSERT needs a function returning void;
  // callers then see few or no rows.
  const ProcessResult shown = RunProcess({kCli, "show", path, "--rows"});
  EXPECT_EQ(shown.exitCode, 0) << shown.out;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(shown.out, '\n')) {
    // Picks out data rows by shape, so heading lines are passed over: in "2026-11-30
    // 23:50:00\t..." index 4 is '-', 13 is ':' and 19 is the tab. The size test comes first and
    // keeps the three index reads in range.
    if (line.size() > 19 && line[4] == '-' && line[13] == ':' && line[19] == '\t') {
      rows.push_back(Split(line, '\t'));
    }
  }
  return rows;
}

// One download from the emulator, shared by the tests of this file.
class CliExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    base_ = new std::string(::testing::TempDir() + "datrel-export-" + std::to_string(getpid()));
    fs::create_directories(*base_);
    const std::string link = *base_ + "/sim.tty";
    BackgroundProcess sim({kSim, "--link", link, "--profile", "pv608", "--logs", "40",
                           "--log-start", "2026-11-30 23:50:00", "--log-interval", "30"});
    // Waits for the emulator's first line of output before the program is pointed at the link. The
    // emulator object lives only until the end of this function; the tests work from the saved
    // file.
    sim.ReadLine();
    const ProcessResult r = RunProcess({kCli, "--config-dir", *base_ + "/config", "--log-root",
                                        *base_ + "/root", "--port", link, "--yes", "download"});
    // Becomes "" when the download printed no "Saved: " line. Nothing is asserted here; SetUp
    // checks for the empty path and fails each test with a plain reason.
    log_ = new std::string(Line(r.out, "Saved: "));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*base_);
    delete base_;
    delete log_;
  }
  void SetUp() override { ASSERT_FALSE(log_->empty()) << "the download from the emulator failed"; }

  // Runs one command with the suite's config folder and a log root below base_. A test passes a
  // root name of its own when it must start with no logs or database there, as "imported" or "db2"
  // do. The global options go before the command.
  static ProcessResult Cli(std::vector<std::string> command, const std::string& root = "root") {
    std::vector<std::string> argv{kCli, "--config-dir", *base_ + "/config", "--log-root",
                                  *base_ + "/" + root};
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProcess(argv);
  }

  static std::string* base_;
  static std::string* log_;
};

std::string* CliExport::base_ = nullptr;
std::string* CliExport::log_ = nullptr;

// Run where no runtime folder is set (cron, a service): every export says its one line on
// standard output, nothing on standard error, and leaves nothing in the temporary folder.
TEST_F(CliExport, EveryFormatWithoutARuntimeFolder) {
  // A folder used by nothing else, so the check that it is empty speaks only of what the export
  // left there.
  const std::string tmp = *base_ + "/tmp-runtime";
  fs::create_directories(tmp);
  struct Case {
    const char* option;
    std::string out;
    std::string said;
  } cases[] = {
      {"--bmp", *base_ + "/quiet.bmp", "Save logs to " + *base_ + "/quiet.bmp successfully!\n"},
      {"--csv", *base_ + "/quiet.csv", "Save logs to " + *base_ + "/quiet.csv successfully!\n"},
      {"--xlsx", *base_ + "/quiet.xlsx", "Save logs to " + *base_ + "/quiet.xlsx successfully!\n"},
      {"--pdf", *base_ + "/quiet.pdf", "Success!\n"},
  };
  // The folder is checked after each format, so a leftover file is reported under the option that
  // made it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // `env` changes the variables for the child alone: XDG_RUNTIME_DIR is removed, not just
    // emptied, and TMPDIR points at the watched folder. The test's own environment stays as it
    // was.
    const ProcessResult r = RunProcess({"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + tmp, kCli,
                                        "--config-dir", *base_ + "/config", "export", *log_, c.option, c.out});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(c.out));
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

TEST_F(CliExport, WorkbookHoldsEveryRowAsShown) {
  // Given without an extension: the message and the file read below show that the program adds
  // ".xlsx" itself.
  const std::string out = *base_ + "/book";
  const ProcessResult r = Cli({"export", *log_, "--xlsx", out});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Save logs to " + out + ".xlsx successfully!\n");
  const Result<WorkbookSheet> read = ReadFirstSheet(fs::path(out + ".xlsx"));
  ASSERT_TRUE(read) << read.failure().text;
  const WorkbookSheet& sheet = *read;
  const auto rows = ShownRows(*log_);
  ASSERT_EQ(rows.size(), 40u);
  // Four heading rows and 40 data rows.
  ASSERT_EQ(sheet.rowCount(), 44u);
  // Row by row: SN, date, time, then the values as `show` prints them.
  std::vector<std::vector<std::string>> cells(45);
  // Rows and columns of the sheet count from 1. `cells` has 45 entries, so it is indexed by the
  // sheet's row number with entry 0 unused, while columns are shifted down by one. A row grows to
  // the highest column seen, whatever the order of the cells, and a missing cell stays "".
  for (const SheetCell& cell : sheet.cells()) {
    auto& row = cells[cell.row];
    if (row.size() < cell.column) row.resize(cell.column);
    row[cell.column - 1] = sheet.displayText(cell);
  }
  // Row 3, column 2 of the sheet holds the number of rows.
  EXPECT_EQ(cells[3][1], "40");
  // Log row k stands in sheet row 5 + k, so the last one, k = 39, is row 44.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& row = cells[5 + k];
    // The sheet splits the time stamp into date and time and adds SN, so it has two columns more
    // than `show`. With one value, `show` gives 2 fields and the sheet 4: SN, date, time, value.
    ASSERT_EQ(row.size(), 2 + rows[k].size()) << k;
    EXPECT_EQ(row[0], std::to_string(k + 1));
    EXPECT_EQ(row[1] + " " + row[2], rows[k][0]);
    for (std::size_t v = 1; v < rows[k].size(); ++v) {
      // Compared as numbers, so a different count of trailing zeros is no failure. Value v of the
      // shown row is at index 2 + v here; the first value, v = 1, is at index 3, after SN, date
      // and time.
      EXPECT_DOUBLE_EQ(std::stod(row[2 + v]), std::stod(rows[k][v])) << k << "," << v;
    }
  }
  EXPECT_EQ(rows.front()[0], "2026-11-30 23:50:00");  // across midnight
  // 39 intervals of 30 seconds are 19 minutes 30 seconds, which takes 23:50:00 to 00:09:30 of the
  // next day and month.
  EXPECT_EQ(rows.back()[0], "2026-12-01 00:09:30");
}

TEST_F(CliExport, PdfAndCsvHoldEveryRow) {
  const std::string pdf = *base_ + "/table";
  ProcessResult r = Cli({"export", *log_, "--pdf", pdf});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Success!\n");
  // "-layout" keeps the cells of one table row on one text line, which the comparison by line
  // needs; "-" sends the text to standard output.
  const ProcessResult text = RunProcess({"/usr/bin/pdftotext", "-layout", pdf + ".pdf", "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Each line of the text with its words one space apart.
  std::vector<std::string> lines;
  for (const std::string& line : Split(text.out, '\n')) {
    std::string squeezed;
    std::istringstream words(line);
    // Column gaps vary with the width of the cells, so each run of blanks becomes one space. Lines
    // without a word are dropped and do not count in the check of the size.
    for (std::string word; words >> word;) squeezed += (squeezed.empty() ? "" : " ") + word;
    if (!squeezed.empty()) lines.push_back(squeezed);
  }
  const auto rows = ShownRows(*log_);
  // Two heading lines come before the rows, 42 lines in all. The exact count also fails on extra
  // text such as a page number or a heading repeated on a later page.
  ASSERT_EQ(lines.size(), 2 + rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::string expected = std::to_string(k + 1) + " " + rows[k][0];
    // Values are compared as text here, so the PDF must show the same decimals as `show`.
    for (std::size_t v = 1; v < rows[k].size(); ++v) expected += " " + rows[k][v];
    EXPECT_EQ(lines[2 + k], expected);
  }

  const std::string csv = *base_ + "/rows.csv";
  r = Cli({"export", *log_, "--csv", csv});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::ifstream in(csv);
  std::vector<std::string> csvLines;
  for (std::string line; std::getline(in, line);) csvLines.push_back(line);
  ASSERT_EQ(csvLines.size(), 41u);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the channel
  // headings after TIME are left open.
  EXPECT_EQ(csvLines[0].rfind("SN,DATE,TIME,", 0), 0u) << csvLines[0];
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // "2026-11-30 23:50:00" is cut around its blank at index 10: characters 0 to 9 are the date,
    // those from 11 on the time.
    std::string expected = std::to_string(k + 1) + "," + rows[k][0].substr(0, 10) + "," + rows[k][0].substr(11);
    for (std::size_t v = 1; v < rows[k].size(); ++v) expected += "," + rows[k][v];
    EXPECT_EQ(csvLines[1 + k], expected);
  }
}

TEST_F(CliExport, ImportedWorkbookComesBackAsTheSameRows) {
  const std::string book = *base_ + "/again.xlsx";
  ASSERT_EQ(Cli({"export", *log_, "--xlsx", book}).exitCode, 0);
  const ProcessResult r = Cli({"import", book}, "imported");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string saved = Line(r.out, "Saved: ");
  // The imported log takes the name of the downloaded one, although the workbook itself is called
  // again.xlsx. The separate root matters, since no log of that name stands there yet.
  ASSERT_EQ(saved, *base_ + "/imported/Logfiles/" + fs::path(*log_).filename().string()) << r.out;
  EXPECT_EQ(ShownRows(saved), ShownRows(*log_));
}

// Imported next to the downloaded log it was exported from, twice: the download keeps its
// bytes, each import takes a name of its own, and "Saved: <path>" stays the last line.
TEST_F(CliExport, ImportBesideTheDownloadedLogNeverReplacesIt) {
  const std::string folder = *base_ + "/beside/Logfiles/";
  fs::create_directories(folder);
  const std::string original = folder + fs::path(*log_).filename().string();
  fs::copy_file(*log_, original);
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytesOf(original);
  const std::string book = *base_ + "/beside.xlsx";
  ASSERT_EQ(Cli({"export", original, "--xlsx", book}).exitCode, 0);
  // Cuts the five characters of ".dtrl", so the endings below can be put after the stem.
  const std::string stem = original.substr(0, original.size() - 5);
  // The order counts: the first import takes "_import", and the second finds that name in use and
  // takes "_import2".
  for (const std::string ending : {"_import.dtrl", "_import2.dtrl"}) {
    const ProcessResult r = Cli({"import", book}, "beside");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> lines = Split(r.out, '\n');
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Saved: " + stem + ending) << r.out;
    EXPECT_NE(r.out.find("exists and was kept"), std::string::npos) << r.out;
    EXPECT_EQ(ShownRows(stem + ending), ShownRows(original));
  }
  EXPECT_EQ(bytesOf(original), before);
}

TEST_F(CliExport, DatabaseRowsThroughTheBuiltInConnection) {
  const std::string ini = *base_ + "/ODBC.INI";
  {
    const auto bytes = EncodeOdbcConnectionFile({0, "", "sa", ""});
    // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
    // before the program reads it.
    std::ofstream(ini, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ProcessResult r = Cli({"db-export", *log_, "--odbc-ini", ini}, "db");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "write database ok.\n");
  const auto rows = ShownRows(*log_);
  // The database is created below the log root passed to the command, here "db", and is opened
  // directly to read back what was stored.
  OdbcSession db("DRIVER={SQLite3};Database=" + *base_ + "/db/stratum8.db");
  ASSERT_TRUE(db.connected());
  Rows stored;
  // The table is named after the first ten characters of the log's file name.
  const std::string table = "logs_" + fs::path(*log_).filename().string().substr(0, 10);
  // Sorted by time so that stored row k can be compared with shown row k; the log's rows are in
  // time order too.
  ASSERT_TRUE(db.Run("SELECT LOGS_TIME, LOGS_CHONE, LOGS_CHTWO FROM " + table + " ORDER BY LOGS_TIME", &stored));
  ASSERT_EQ(stored.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(stored[k][0], rows[k][0]);
    EXPECT_NEAR(std::stod(stored[k][1]), std::stod(rows[k][1]), 0.05);
    // A log with a single channel has no rows[k][2]; the second column is then expected to hold 0.
    EXPECT_NEAR(std::stod(stored[k][2]), rows[k].size() > 2 ? std::stod(rows[k][2]) : 0.0, 0.05);
  }
  // The same rows again are all duplicates: nothing written, and the exit status says so.
  r = Cli({"db-export", *log_, "--odbc-ini", ini}, "db");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("write database: 0 of 40 rows written, 40 skipped."), std::string::npos) << r.out;
  // No connection file: the message, and no database.
  r = Cli({"db-export", *log_, "--odbc-ini", *base_ + "/none.ini"}, "db2");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.rfind(std::string(kNoOdbcText), 0), 0u) << r.out;
  // "db2" is used by no other run, so its absence shows that the failed command did not even
  // create the log root.
  EXPECT_FALSE(fs::exists(*base_ + "/db2"));
}

TEST_F(CliExport, FailuresLeaveNothingBehind) {
  const std::string missing = *base_ + "/no/such/folder/out.xlsx";
  ProcessResult r = Cli({"export", *log_, "--xlsx", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(missing), std::string::npos) << r.out;
  r = Cli({"export", *log_, "--pdf", *base_ + "/no/such/folder/out.pdf"});
  EXPECT_EQ(r.exitCode, 1);
  // The missing parent folders must not be created on the way to failing, by either export.
  EXPECT_FALSE(fs::exists(*base_ + "/no"));

  r = Cli({"export", *log_, "--gif", *base_ + "/x"});
  // Status 2 is for a command line that is wrong in itself, an unknown format or an option without
  // its value; status 1 is for work that was tried and failed.
  EXPECT_EQ(r.exitCode, 2);
  r = Cli({"export", *log_, "--csv"});
  EXPECT_EQ(r.exitCode, 2);

  const std::string junk = *base_ + "/junk.xlsx";
  std::ofstream(junk) << "SN,DATE\n";
  r = Cli({"import", junk}, "junkroot");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Nothing was imported"), std::string::npos) << r.out;
  EXPECT_EQ(Line(r.out, "Saved: "), "");
  // A refused workbook leaves no Logfiles folder behind, not even an empty one.
  EXPECT_FALSE(fs::exists(*base_ + "/junkroot/Logfiles"));
}

// A FIFO opened for reading waits for a writer that never comes: every file the command line
// reads from outside is refused (or, for the ports list, passed over) at once.
TEST_F(CliExport, FifosInPlaceOfFilesAreRefusedWithoutWaiting) {
  const std::string dir = *base_ + "/fifos";
  const struct {
    const char* fifo;  // made in `dir`
    std::vector<std::string> command;
    int exitCode;
    const char* seen;  // in the output
    bool onStandardError;
  } cases[] = {
      {"f.dtrl", {"show", dir + "/f.dtrl"}, 1, "is not a regular file", false},
      {"book.xlsx", {"import", dir + "/book.xlsx"}, 1, "book.xlsx: it is not a regular file", false},
      {"ODBC.INI", {"db-export", *log_, "--odbc-ini", dir + "/ODBC.INI"}, 1,
       "ODBC.INI is not a regular file", false},
      {"config/secrets", {"db-export", *log_, "--odbc-ini", dir + "/none.ini"}, 1,
       "secrets is not a regular file", true},
      {"config/ports", {"ports"}, 0, "/dev/listed-by-env", false},
  };
  // The folder is rebuilt for each case, so only the FIFO under test exists; one left in config/
  // could stop a later case for the wrong reason.
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir + "/config");
    ASSERT_EQ(::mkfifo((dir + "/" + c.fifo).c_str(), 0600), 0) << c.fifo;
    // Built by hand because Cli() always passes the suite's config folder, while two of the cases
    // need a FIFO inside the config folder.
    std::vector<std::string> argv{kCli, "--config-dir", dir + "/config", "--log-root", dir + "/root"};
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    // The time limit turns a blocked open into a failure with status -1 instead of a test run that
    // hangs. The variable is set for every case, but only `ports` is checked for it: the listed
    // device must still appear when the ports file is passed over.
    const ProcessResult r =
        RunProcess(argv, {"DATREL_PORTS=/dev/listed-by-env"}, std::chrono::seconds(20));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.fifo << " (-1: it waited until killed)";
    const std::string& text = c.onStandardError ? r.err : r.out;
    EXPECT_NE(text.find(c.seen), std::string::npos) << c.fifo << ": " << r.out << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace datrel::test
