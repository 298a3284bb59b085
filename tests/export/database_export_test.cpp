/*
 * Runs the database exporter against real ODBC drivers and reads the tables back through a second
 * connection. A connection file names the target: it is parsed, turned into a connection string,
 * and the log's serial number becomes the table name. The SQLite tests use a database file in a
 * temporary folder, while the PostgreSQL tests need a server named by environment variables. Both
 * compare the stored rows with ones computed from the log, and check what is counted as written,
 * skipped or already there.
 */
#include "export/database_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "export/table_text.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/odbc_query.h"

namespace datrel {
namespace {

// An export whose last result the checks read: the operator's text, the counts of the rows of
// one that wrote rows, and the cause a failure gives for the diagnostics.
class RecordedExport : public DatabaseExporter {
 public:
  // Hides the base class's write, passes the arguments on unchanged and keeps the whole result.
  // The caller gets just the status, and the accessors below read the rest.
  template <typename... Args>
  Status write(const Args&... args) {
    // A second export through the same object replaces the earlier result.
    last_.emplace(DatabaseExporter::write(args...));
    return last_->status();
  }
  // Takes the text from the result or from the failure, whichever the export gave, so a test can
  // compare it without knowing the outcome. Like the other two accessors it dereferences last_, so
  // write must have run before.
  std::string messageText() const { return *last_ ? (*last_)->messageText : last_->failure().text; }
  // A failed export carries no counts, so zeros stand for it.
  DatabaseExportCounts counts() const { return *last_ ? (*last_)->counts : DatabaseExportCounts{}; }
  std::string detail() const { return *last_ ? std::string() : last_->failure().detail; }

 private:
  // Empty until the first write, as there is no result to hold before that.
  std::optional<Result<DatabaseExport>> last_;
};

namespace fs = std::filesystem;
using test::MakeLog;
using test::OdbcSession;
using test::Rows;
using test::TempFolder;

// Encodes the fields with the exporter's own encoder and replaces whatever file is at the path.
// Binary mode matters because the record holds zero bytes and fixed offsets.
void WriteConnectionFile(const fs::path& path, const OdbcConnectionFile& file) {
  const auto bytes = EncodeOdbcConnectionFile(file);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Rows are compared as text, so both sides go through this one format and tiny floating point
// differences do not count.
std::string Fixed1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The rows of a table as "time|one|two", values with one decimal.
std::vector<std::string> TableRows(OdbcSession& db, const std::string& table) {
  Rows rows;
  // A table promises no order, so the query sorts by time. Times written as "2018-01-01 00:01:01"
  // sort as text in the same order as by date. If the query fails, that is recorded and the list
  // stays empty.
  EXPECT_TRUE(db.Run("SELECT LOGS_TIME, LOGS_CHONE, LOGS_CHTWO FROM " + table + " ORDER BY LOGS_TIME", &rows));
  std::vector<std::string> out;
  for (const auto& row : rows) {
    // Drivers may spell a number differently, such as 5 or 5.0; parsing it and printing it again
    // makes both "5.0".
    out.push_back(row[0] + "|" + Fixed1(std::strtod(row[1].c_str(), nullptr)) + "|" +
                  Fixed1(std::strtod(row[2].c_str(), nullptr)));
  }
  return out;
}

// Computes from the log what TableRows should read back, for the samples from "from" up to but not
// including "to". The default end is cut to the sample count.
std::vector<std::string> ExpectedRows(const LogDataSet& log, std::size_t from = 0,
                                      std::size_t to = SIZE_MAX) {
  std::vector<std::string> out;
  for (std::size_t k = from; k < std::min<std::size_t>(to, log.SampleCount()); ++k) {
    const auto v = log.SampleValues(k);
    // The value is rounded by OneDecimal as the stored one is expected to be. A log with one
    // channel gets 0.0 in the second column, and channels after the second are ignored.
    out.push_back(DateTimeText(log.SampleTime(k)) + "|" + Fixed1(OneDecimal(v[0])) + "|" +
                  Fixed1(log.ChannelCount >= 2 ? OneDecimal(v[1]) : 0.0));
  }
  return out;
}

TEST(OdbcConnectionFile, FieldsAtTheirOffsetsAndZeroPadded) {
  OdbcConnectionFile file{1, "logs", "u", "secret"};
  const auto bytes = EncodeOdbcConnectionFile(file);
  EXPECT_EQ(bytes[0], 1);
  // Reading each field as a C string works because the encoder pads it with zeros. The fields
  // start at 1, 17 and 33, sixteen bytes apart.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), "logs");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[17])), "u");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[33])), "secret");
  const OdbcConnectionFile back = ParseOdbcConnectionFile(bytes);
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.dataSource, "logs");
  EXPECT_EQ(back.user, "u");
  EXPECT_EQ(back.password, "secret");
  // Sixteen bytes without a zero byte read as sixteen characters; a short file as what it holds.
  std::vector<std::uint8_t> full(bytes.begin(), bytes.end());
  // Fills bytes 1 to 16 and so leaves no zero before the user at 17. The name must stop after
  // sixteen characters and not run on into the user.
  std::fill(full.begin() + 1, full.begin() + 17, 'x');
  EXPECT_EQ(ParseOdbcConnectionFile(full).dataSource, std::string(16, 'x'));
  const std::vector<std::uint8_t> shortFile = {2, 'a', 'b'};
  EXPECT_EQ(ParseOdbcConnectionFile(shortFile).dataSource, "ab");
  EXPECT_EQ(ParseOdbcConnectionFile(shortFile).user, "");
}

TEST(DatabaseTarget, ConnectionStringsByType) {
  struct Case {
    OdbcConnectionFile file;
    const char* connection;  // nullptr: no connection
    bool builtIn;
  };
  // Type 1 names a data source and type 2 adds Mars_Connection. Types 0 and 7 give the built-in
  // SQLite file below the log folder and ignore the user and password, while 111 means no
  // connection. A password in the file wins over the one passed in, and a value with a semicolon
  // is put in braces so that it cannot start a new keyword.
  const Case cases[] = {
      {{1, "logs", "u", ""}, "DSN=logs;UID=u;PWD=s3cret", false},
      {{1, "logs", "u", "filepw"}, "DSN=logs;UID=u;PWD=filepw", false},
      {{2, "logs", "u", ""}, "DSN=logs;UID=u;PWD=s3cret;Mars_Connection=yes", false},
      {{1, "a;DRIVER=x", "u", ""}, "DSN={a;DRIVER=x};UID=u;PWD=s3cret", false},
      {{1, "logs", "u", "p;w"}, "DSN=logs;UID=u;PWD={p;w}", false},
      {{0, "", "sa", "x"}, "DRIVER={SQLite3};Database=/data/root/stratum8.db", true},
      {{7, "", "", ""}, "DRIVER={SQLite3};Database=/data/root/stratum8.db", true},
      {{111, "logs", "u", ""}, nullptr, false},
  };
  for (const Case& c : cases) {
    const Result<DatabaseTarget> target = DatabaseTargetFor(c.file, "/data/root/", "s3cret");
    if (!c.connection) {
      ASSERT_FALSE(target) << int(c.file.type);
      EXPECT_EQ(target.failure().kind, FailureKind::Io);
      // A refused type has no target to compare, and reading one from a failure would be wrong.
      continue;
    }
    ASSERT_TRUE(target) << target.failure().text;
    EXPECT_EQ(target->connectionString, c.connection);
    EXPECT_EQ(target->builtIn, c.builtIn);
  }
}

TEST(DatabaseTarget, RefusesFieldsThatWouldChangeTheConnection) {
  struct Case {
    OdbcConnectionFile file;
    const char* root;
    // Words the refusal must contain, so that the operator learns which field to change without
    // seeing its value.
    const char* named;
  };
  // A closing brace would end the quoting that protects a semicolon, and a line break is refused
  // too. In the last row the type is 0, so the log folder goes into the connection string and is
  // the field at fault.
  const Case cases[] = {
      {{1, "a}b", "u", ""}, "/r/", "data source"},
      {{1, "a", "u\n", ""}, "/r/", "user"},
      {{1, "a", "u", "p}w"}, "/r/", "password"},
      {{0, "", "", ""}, "/r;DRIVER=x/", "log folder"},
  };
  for (const Case& c : cases) {
    const Result<DatabaseTarget> target = DatabaseTargetFor(c.file, c.root, "pw");
    ASSERT_FALSE(target) << c.named;
    EXPECT_EQ(target.failure().kind, FailureKind::Refused) << c.named;
    EXPECT_NE(target.failure().text.find(c.named), std::string::npos) << target.failure().text;
    EXPECT_EQ(target.failure().text.find("p}w"), std::string::npos);  // the password is never shown
  }
}

TEST(LogTable, OnlyLettersAndDigitsNameATable) {
  // A null second entry means that the serial number must be refused. All ten characters have to
  // be letters or digits, which keeps text such as "1234;DROP " out of the SQL that the name is
  // placed in.
  const std::pair<const char*, const char*> cases[] = {
      {"1234567890", "logs_1234567890"}, {"AB12cd34EF", "logs_AB12cd34EF"},
      {"12345 7890", nullptr},           {"1234;DROP ", nullptr},
      {"123456789", nullptr},  // the tenth byte is zero
  };
  for (const auto& [serial, table] : cases) {
    auto log = MakeLog(1, 1, serial);
    const auto name = LogTableName(*log);
    if (table) {
      ASSERT_TRUE(name) << serial;
      EXPECT_EQ(*name, table);
    } else {
      ASSERT_FALSE(name) << serial;
      EXPECT_EQ(name.failure().kind, FailureKind::Refused) << serial;
    }
  }
}

// Each test gets an empty folder with a connection file of type 0, so the exporter uses the
// built-in database below root_. The tests open the same file themselves to read the rows back.
class SqliteExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database name is appended directly to this text, so the closing slash has to be part of
    // it.
    root_ = folder_.path().string() + "/";
    iniPath_ = folder_ / "ODBC.INI";
    WriteConnectionFile(iniPath_, {0, "", "sa", ""});
  }
  // Must name the same file that the exporter derives from root_; otherwise the checks would look
  // into another database.
  std::string Database() const { return "DRIVER={SQLite3};Database=" + root_ + "stratum8.db"; }

  TempFolder folder_;
  std::string root_;
  fs::path iniPath_;
};

TEST_F(SqliteExportTest, OneChannelRowsGetZeroInTheSecondColumn) {
  auto log = MakeLog(1, 3);
  RecordedExport exporter;
  ASSERT_TRUE(exporter.write(*log, iniPath_, root_, "pw")) << exporter.messageText();
  EXPECT_EQ(exporter.messageText(), "write database ok.");
  EXPECT_EQ(exporter.counts().written, 3u);
  OdbcSession db(Database());
  ASSERT_TRUE(db.connected());
  // The samples are 61 seconds apart, which makes minutes and seconds both change from row to row.
  EXPECT_EQ(TableRows(db, "logs_1234567890"),
            (std::vector<std::string>{"2018-01-01 00:00:00|5.0|0.0", "2018-01-01 00:01:01|5.4|0.0",
                                      "2018-01-01 00:02:02|5.7|0.0"}));
}

TEST_F(SqliteExportTest, FourChannelsExportTheFirstTwoInBatchesAndAlone) {
  // 257 is 2 x 128 + 1, so the last row goes out on its own, apart from the full batches.
  auto log = MakeLog(4, 257);  // two full batches and a tail
  RecordedExport exporter;
  std::size_t lastDone = 0;
  // Returning true lets the export go on. The last call must report all 257 rows, including the
  // tail after the batches.
  exporter.onProgress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 257u);
    lastDone = done;
    return true;
  };
  ASSERT_TRUE(exporter.write(*log, iniPath_, root_, "pw")) << exporter.messageText();
  EXPECT_EQ(lastDone, 257u);
  OdbcSession db(Database());
  EXPECT_EQ(TableRows(db, "logs_1234567890"), ExpectedRows(*log));
}

// Stopped in the middle, the export's transaction is rolled back: not one of its rows stays,
// and what an earlier export wrote is untouched.
TEST_F(SqliteExportTest, ACancelledExportLeavesNoRow) {
  auto earlier = MakeLog(2, 10);
  // Another logger's rows, committed before the cancelled export, show that the rollback does not
  // reach beyond its own transaction.
  ASSERT_TRUE(DatabaseExporter().write(*earlier, iniPath_, root_, "pw"));
  auto log = MakeLog(2, 9000, "ABCDEFGHIJ");
  RecordedExport exporter;
  std::size_t stoppedAt = 0;
  exporter.onProgress = [&](std::size_t done, std::size_t total) {
    // Half of 9000 is 4500, so the first report at or above that number stops the export, when
    // many rows have already been handed over.
    if (done < total / 2) return true;
    stoppedAt = done;
    return false;
  };
  const Status status = exporter.write(*log, iniPath_, root_, "pw");
  EXPECT_TRUE(status.Is(FailureKind::Cancelled)) << status.text();
  EXPECT_GE(stoppedAt, 4500u);
  EXPECT_EQ(exporter.messageText(), "The export was cancelled; no rows were written.");
  // Rows sent before the stop were rolled back, so they must not be counted as written.
  EXPECT_EQ(exporter.counts().written, 0u);
  OdbcSession db(Database());
  // The query itself has to succeed as well, so the table is there but holds no rows.
  EXPECT_TRUE(TableRows(db, "logs_ABCDEFGHIJ").empty());
  EXPECT_EQ(TableRows(db, "logs_1234567890"), ExpectedRows(*earlier));
}

TEST_F(SqliteExportTest, RowsThatFailAreCountedAndTheOthersWritten) {
  auto first = MakeLog(2, 150);
  RecordedExport exporter;
  ASSERT_TRUE(exporter.write(*first, iniPath_, root_, "pw"));
  // The same times again and 60 new ones: the old ones are duplicates.
  auto second = MakeLog(2, 210);
  // Gives the repeated times a different first value, so an old row that was overwritten instead
  // of skipped would show 99.0.
  for (std::size_t k = 0; k < 210; ++k) second->SampleValues(k)[0] = 99.0f;
  RecordedExport again;
  // One new row is enough for success: here 210 - 150 = 60 go in, and the 150 refused by the
  // table's key are reported as skipped.
  EXPECT_TRUE(again.write(*second, iniPath_, root_, "pw"));
  EXPECT_EQ(again.counts().written, 60u);
  EXPECT_EQ(again.counts().skipped, 150u);
  EXPECT_NE(again.messageText().find("write database: 60 of 210 rows written, 150 skipped."),
            std::string::npos) << again.messageText();
  // The text includes the database's own reason, SQLite's UNIQUE constraint message.
  EXPECT_NE(again.messageText().find("UNIQUE"), std::string::npos) << again.messageText();
  OdbcSession db(Database());
  std::vector<std::string> expected = ExpectedRows(*first);
  // The first 150 rows keep the first export's values; the rest come from the second log, from
  // sample 150 on.
  for (const std::string& row : ExpectedRows(*second, 150)) expected.push_back(row);
  EXPECT_EQ(TableRows(db, "logs_1234567890"), expected);

  // Every row a duplicate: nothing written, and the command says so.
  RecordedExport none;
  // With skipRowsAlreadyThere off, an export in which no row gets in counts as failed. With it on,
  // the same situation is a success, as the next test shows.
  EXPECT_FALSE(none.write(*first, iniPath_, root_, "pw"));
  EXPECT_EQ(none.counts().written, 0u);
  EXPECT_NE(none.messageText().find("0 of 150 rows written, 150 skipped"), std::string::npos);
}

// Unattended collection: the rows whose time the table holds are not written again and are
// counted apart; the same memory downloaded twice adds nothing.
TEST_F(SqliteExportTest, RowsAlreadyThereAreLeftOutAndCounted) {
  auto first = MakeLog(2, 150);
  RecordedExport exporter;
  // Off unless set, so the tests above see duplicates as skipped rows and this one sees them as
  // already there.
  exporter.skipRowsAlreadyThere = true;
  ASSERT_TRUE(exporter.write(*first, iniPath_, root_, "pw"));
  EXPECT_EQ(exporter.messageText(), "write database ok.");
  EXPECT_EQ(exporter.counts().alreadyThere, 0u);

  auto second = MakeLog(2, 410);  // the 150 again, and 260 new ones
  RecordedExport again;
  again.skipRowsAlreadyThere = true;
  ASSERT_TRUE(again.write(*second, iniPath_, root_, "pw")) << again.messageText();
  // 410 - 150 = 260 rows are new. The other 150 are left out beforehand, so they appear in
  // alreadyThere and not in skipped.
  EXPECT_EQ(again.counts().written, 260u);
  EXPECT_EQ(again.counts().skipped, 0u);
  EXPECT_EQ(again.counts().alreadyThere, 150u);
  EXPECT_EQ(again.messageText(),
            "write database ok.\r\n150 rows were already in the database and not written again.");
  OdbcSession db(Database());
  EXPECT_EQ(TableRows(db, "logs_1234567890"), ExpectedRows(*second));

  RecordedExport twice;
  twice.skipRowsAlreadyThere = true;
  // All 410 rows are stored already, and the export still succeeds with nothing written.
  ASSERT_TRUE(twice.write(*second, iniPath_, root_, "pw")) << twice.messageText();
  EXPECT_EQ(twice.counts().written, 0u);
  EXPECT_EQ(twice.counts().alreadyThere, 410u);
  EXPECT_EQ(TableRows(db, "logs_1234567890"), ExpectedRows(*second));
}

// Serial numbers that differ only in letter case name one SQLite table: the second logger's rows
// are never counted as already stored, nor mixed into the first one's table.
TEST_F(SqliteExportTest, SerialNumbersDifferingInCaseNeverShareATable) {
  const std::string file = root_ + "stratum8.db";
  // Asks the sqlite3 program instead of going through ODBC. The SQL stands in double quotes on the
  // shell's command line, so it may contain single quotes but no double ones.
  auto sqlite = [&](const std::string& sql) {
    int status = -1;
    const std::string out = test::CommandOutput("sqlite3 '" + file + "' \"" + sql + "\"", &status);
    EXPECT_EQ(status, 0) << sql;
    return out;
  };
  struct Case {
    const char* serial;
    bool skipRowsAlreadyThere;
    bool written;
    std::size_t alreadyThere;
  };
  // The order matters, as each case meets the tables the earlier ones left. The first claims the
  // table, the next two are refused with and without skipping, the fourth finds its own 40 rows,
  // and the fifth has a table to itself.
  const Case cases[] = {
      {"CASE000001", true, true, 0},
      {"case000001", true, false, 0},   // the rows there are CASE000001's
      {"case000001", false, false, 0},  // nor are they added to its table
      {"CASE000001", true, true, 40},   // its own rows are there
      {"CASE000002", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + (c.skipRowsAlreadyThere ? " skipping" : ""));
    auto log = MakeLog(2, 40, c.serial);
    // Lower-case serial numbers write -7 and upper-case ones 7, so a single mixed-in row would
    // change the minimum checked at the end.
    for (std::size_t k = 0; k < 40; ++k) log->SampleValues(k)[0] = c.serial[0] == 'c' ? -7.0f : 7.0f;
    RecordedExport exporter;
    exporter.skipRowsAlreadyThere = c.skipRowsAlreadyThere;
    const Status status = exporter.write(*log, iniPath_, root_, "pw");
    EXPECT_EQ(status.ok(), c.written) << exporter.messageText();
    EXPECT_EQ(exporter.counts().alreadyThere, c.alreadyThere);
    // An accepted export writes what is not yet there: 40 - 0 rows the first time and 40 - 40 = 0
    // in the fourth case.
    EXPECT_EQ(exporter.counts().written, c.written ? 40 - c.alreadyThere : 0u);
    if (!c.written) {
      EXPECT_TRUE(status.Is(FailureKind::Refused)) << status.text();
      EXPECT_EQ(exporter.messageText(),
                "write database failed: the table logs_case000001 holds the rows of logger "
                "CASE000001, whose serial number differs only in letter case, so the rows of "
                "case000001 cannot go into it. No rows were written.");
    }
  }
  EXPECT_EQ(sqlite("SELECT COUNT(*), MIN(LOGS_CHONE), MAX(LOGS_CHONE) FROM logs_CASE000001"), "40|7.0|7.0\n");
  // The owners are recorded under the table name in lower case, so both spellings find one entry,
  // while the logger's number keeps its own spelling.
  EXPECT_EQ(sqlite("SELECT LOG_TABLE, LOGGER_ID FROM datrel_log_tables ORDER BY LOG_TABLE"),
            "logs_case000001|CASE000001\nlogs_case000002|CASE000002\n");
}

// Where the owners cannot be read, rows of the same times in the table may be another logger's:
// none counts as stored, so a watch never empties a logger for them.
TEST_F(SqliteExportTest, WithoutTheOwnersNoRowCountsAsAlreadyStored) {
  auto first = MakeLog(2, 40, "CASE000003");
  {
    // The block closes this session before the export opens the database.
    OdbcSession db(Database());
    // An owners table with the wrong columns makes the lookup fail without being absent, so it
    // cannot simply be created anew.
    ASSERT_TRUE(db.Run("CREATE TABLE " + std::string(kLogTablesTable) + " (SOMETHING_ELSE INTEGER)"));
    ASSERT_TRUE(db.Run("CREATE TABLE logs_CASE000003 (LOGS_TIME TEXT PRIMARY KEY, LOGS_CHONE REAL, LOGS_CHTWO REAL)"));
  }
  RecordedExport exporter;
  exporter.skipRowsAlreadyThere = true;
  // An unreadable owner does not stop an export whose rows can go in.
  ASSERT_TRUE(exporter.write(*first, iniPath_, root_, "pw")) << exporter.messageText();
  RecordedExport other;
  other.skipRowsAlreadyThere = true;
  // The same times meet the table's primary key, so no row can be added. Reporting them as already
  // there instead would suggest that this logger's data is stored.
  EXPECT_FALSE(other.write(*MakeLog(2, 40, "case000003"), iniPath_, root_, "pw"));
  EXPECT_EQ(other.counts().alreadyThere, 0u);
  OdbcSession db(Database());
  EXPECT_EQ(TableRows(db, "logs_CASE000003").size(), 40u);
}

// A table written before the tables were recorded is taken by the first logger that comes.
TEST_F(SqliteExportTest, ATableFromBeforeIsTakenByItsLogger) {
  auto log = MakeLog(2, 30, "OLDTABLE01");
  {
    OdbcSession db(Database());
    ASSERT_TRUE(db.Run("CREATE TABLE logs_OLDTABLE01 (LOGS_TIME TEXT PRIMARY KEY, LOGS_CHONE REAL, LOGS_CHTWO REAL)"));
    // Takes the time of sample 0, so exactly one of the 30 rows is there before the export: 1
    // already there and 29 written.
    ASSERT_TRUE(db.Run("INSERT INTO logs_OLDTABLE01 VALUES ('" + DateTimeText(log->SampleTime(0)) + "', 1, 2)"));
  }
  RecordedExport exporter;
  exporter.skipRowsAlreadyThere = true;
  ASSERT_TRUE(exporter.write(*log, iniPath_, root_, "pw")) << exporter.messageText();
  EXPECT_EQ(exporter.counts().alreadyThere, 1u);
  EXPECT_EQ(exporter.counts().written, 29u);
  RecordedExport other;  // ten rows at new times, none of which may go in
  EXPECT_FALSE(other.write(*MakeLog(2, 40, "oldtable01"), iniPath_, root_, "pw"));
  OdbcSession db(Database());
  EXPECT_EQ(TableRows(db, "logs_OLDTABLE01").size(), 30u);
}

TEST_F(SqliteExportTest, TheDriverIsFoundByPathWhenTheDriverManagerHasNoEntryForIt) {
  // An empty system configuration folder: no driver is registered.
  // The driver manager reads its configuration folder once per process (ctest runs each test
  // in a process of its own).
  fs::create_directory(folder_ / "odbcsys");
  ::setenv("ODBCSYSINI", (folder_ / "odbcsys").c_str(), 1);
  // If the driver still opens by name, the driver manager had read its configuration before the
  // variable was set, and the test could prove nothing.
  if (OdbcSession(Database()).connected()) {
    ::unsetenv("ODBCSYSINI");
    GTEST_SKIP() << "this process already read the driver manager's configuration";
  }
  auto log = MakeLog(2, 4);
  RecordedExport exporter;
  // The status is kept and the variable cleared before the first assertion, which could otherwise
  // leave the test with ODBCSYSINI still set.
  const Status written = exporter.write(*log, iniPath_, root_, "pw");
  ::unsetenv("ODBCSYSINI");
  ASSERT_TRUE(written) << exporter.messageText();
  // The name {SQLite3} stays unknown to this process even with the variable cleared, so the check
  // names the driver by its path.
  OdbcSession db(std::string("DRIVER=") + DATREL_SQLITE_ODBC_DRIVER + ";Database=" + root_ + "stratum8.db");
  ASSERT_TRUE(db.connected());
  EXPECT_EQ(TableRows(db, "logs_1234567890"), ExpectedRows(*log));
}

TEST_F(SqliteExportTest, ASerialNumberThatNamesNoTableWritesNothing) {
  auto log = MakeLog(2, 3, "12 4;x");
  RecordedExport exporter;
  EXPECT_FALSE(exporter.write(*log, iniPath_, root_, "pw"));
  EXPECT_NE(exporter.messageText().find("No rows were written"), std::string::npos);
  // The serial number is refused before the database is opened; otherwise SQLite would have
  // created an empty file.
  EXPECT_FALSE(fs::exists(root_ + "stratum8.db"));
}

TEST_F(SqliteExportTest, NoConnectionSaysSoAndWritesNothing) {
  auto log = MakeLog(1, 3);
  const std::string noOdbc(kNoOdbcText);
  struct Case {
    const char* what;
    std::optional<OdbcConnectionFile> file;
  };
  const Case cases[] = {
      {"no connection file", std::nullopt},
      {"type 111", OdbcConnectionFile{111, "", "", ""}},
      {"unknown data source", OdbcConnectionFile{1, "nosuchsource", "u", "never-shown"}},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, which also gives the first case its missing one.
    fs::remove(iniPath_);
    if (c.file) WriteConnectionFile(iniPath_, *c.file);
    RecordedExport exporter;
    EXPECT_FALSE(exporter.write(*log, iniPath_, root_, "pw")) << c.what;
    // Compares just the start, as the cause may follow the fixed text.
    EXPECT_EQ(exporter.messageText().substr(0, noOdbc.size()), noOdbc) << c.what;
    EXPECT_EQ(exporter.messageText().find("never-shown"), std::string::npos);
    EXPECT_EQ(exporter.counts().written, 0u);
  }
  EXPECT_FALSE(fs::exists(root_ + "stratum8.db"));
}

// A PostgreSQL server started by scripts/with-postgres (scripts/test and CI run the suite
// under it), reached through psqlODBC with a data source of its own.
class PostgresExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* host = std::getenv("DATREL_TEST_PG_HOST");
    // An empty variable counts as no server.
    if (!host || !*host) {
      // Turns the skip into a failure, so a run that is supposed to have a server cannot pass
      // without testing it.
      if (std::getenv("DATREL_REQUIRE_POSTGRES")) {
        FAIL() << "DATREL_REQUIRE_POSTGRES is set but no PostgreSQL server was started";
      }
      GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/test or "
                      "scripts/with-postgres, which start one on loopback";
    }
    port_ = std::getenv("DATREL_TEST_PG_PORT");
    database_ = std::getenv("DATREL_TEST_PG_DATABASE");
    user_ = std::getenv("DATREL_TEST_PG_USER");
    password_ = std::getenv("DATREL_TEST_PG_PASSWORD");
    host_ = host;
    // The data source lives in a user odbc.ini of the test's own.
    const fs::path odbcIni = folder_ / "odbc.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // driver manager reads it.
    std::ofstream(odbcIni) << "[datrel_pg]\nDriver=PostgreSQL Unicode\nServername=" << host_
                           << "\nPort=" << port_ << "\nDatabase=" << database_ << "\n";
    ::setenv("ODBCINI", odbcIni.c_str(), 1);
    iniPath_ = folder_ / "ODBC.INI";
    // Type 1 with an empty password, so the exporter has to use the password handed to write.
    WriteConnectionFile(iniPath_, {1, "datrel_pg", user_, ""});
    // This session names the driver directly and does not depend on the data source under test.
    // The braces let the password contain a semicolon.
    admin_ = std::make_unique<OdbcSession>(
        "DRIVER={PostgreSQL Unicode};Servername=" + host_ + ";Port=" + port_ + ";Database=" +
        database_ + ";UID=" + user_ + ";PWD={" + password_ + "}");
    ASSERT_TRUE(admin_->connected());
  }
  // GoogleTest calls this after a skipped SetUp too; clearing a variable that was not set does no
  // harm.
  void TearDown() override { ::unsetenv("ODBCINI"); }

  TempFolder folder_;
  std::string host_, port_, database_, user_, password_;
  fs::path iniPath_;
  // A pointer because the session can be opened only after SetUp has read the server's address.
  std::unique_ptr<OdbcSession> admin_;
};

TEST_F(PostgresExportTest, RowsArriveThroughPsqlOdbcWithThePasswordSetting) {
  // The server outlives a single test, so a table left by an earlier run is dropped first.
  ASSERT_TRUE(admin_->Run("DROP TABLE IF EXISTS logs_PG00000001"));
  ASSERT_TRUE(admin_->Run("CREATE TABLE logs_PG00000001 (LOGS_TIME varchar(19) PRIMARY KEY, "
                          "LOGS_CHONE real, LOGS_CHTWO real)"));
  auto log = MakeLog(3, 345, "PG00000001");
  RecordedExport exporter;
  ASSERT_TRUE(exporter.write(*log, iniPath_, folder_.path().string(), password_))
      << exporter.messageText();
  EXPECT_EQ(exporter.messageText(), "write database ok.");
  EXPECT_EQ(TableRows(*admin_, "logs_PG00000001"), ExpectedRows(*log));

  // Again with 10 more rows: the old ones are duplicates and skipped, the transaction survives.
  auto more = MakeLog(3, 355, "PG00000001");
  RecordedExport again;
  // After an error PostgreSQL rejects further statements until a rollback, to a savepoint or of
  // the whole transaction. The 345 duplicates come before the 10 new rows, so these arrive only if
  // each error was contained.
  EXPECT_TRUE(again.write(*more, iniPath_, folder_.path().string(), password_));
  EXPECT_EQ(again.counts().written, 10u);
  EXPECT_EQ(again.counts().skipped, 345u);
  EXPECT_EQ(TableRows(*admin_, "logs_PG00000001"), ExpectedRows(*more));
}

TEST_F(PostgresExportTest, TimestampAndNumericColumnsTakeTheTextAndTheValues) {
  ASSERT_TRUE(admin_->Run("DROP TABLE IF EXISTS logs_PG00000002"));
  // The exporter sends times as text, and a timestamp column must accept them and give back the
  // same "2018-01-01 00:00:00" form that ExpectedRows builds. The numeric columns keep one
  // decimal.
  ASSERT_TRUE(admin_->Run("CREATE TABLE logs_PG00000002 (LOGS_TIME timestamp, "
                          "LOGS_CHONE numeric(8,1), LOGS_CHTWO numeric(8,1))"));
  auto log = MakeLog(2, 120, "PG00000002");
  RecordedExport exporter;
  ASSERT_TRUE(exporter.write(*log, iniPath_, folder_.path().string(), password_))
      << exporter.messageText();
  EXPECT_EQ(TableRows(*admin_, "logs_PG00000002"), ExpectedRows(*log));
}

// A table without a key would take the same rows twice: with skipRowsAlreadyThere it does not,
// also when its time column is a timestamp.
TEST_F(PostgresExportTest, RowsAlreadyThereAreLeftOutOfATableWithoutAKey) {
  ASSERT_TRUE(admin_->Run("DROP TABLE IF EXISTS logs_PG00000004"));
  ASSERT_TRUE(admin_->Run("CREATE TABLE logs_PG00000004 (LOGS_TIME timestamp, "
                          "LOGS_CHONE real, LOGS_CHTWO real)"));
  auto log = MakeLog(2, 120, "PG00000004");
  // The first round fills the table with 120 rows and the second must add none, although no key
  // would stop it.
  for (int round = 0; round < 2; ++round) {
    RecordedExport exporter;
    exporter.skipRowsAlreadyThere = true;
    ASSERT_TRUE(exporter.write(*log, iniPath_, folder_.path().string(), password_))
        << exporter.messageText();
    EXPECT_EQ(exporter.counts().written, round == 0 ? 120u : 0u);
    EXPECT_EQ(exporter.counts().alreadyThere, round == 0 ? 0u : 120u);
  }
  auto more = MakeLog(2, 130, "PG00000004");
  RecordedExport exporter;
  exporter.skipRowsAlreadyThere = true;
  ASSERT_TRUE(exporter.write(*more, iniPath_, folder_.path().string(), password_));
  EXPECT_EQ(exporter.counts().written, 10u);
  EXPECT_EQ(TableRows(*admin_, "logs_PG00000004"), ExpectedRows(*more));
  // Without it, the table takes them again.
  ASSERT_TRUE(DatabaseExporter().write(*log, iniPath_, folder_.path().string(), password_));
  // 130 rows from before plus the same 120 again make 250.
  EXPECT_EQ(TableRows(*admin_, "logs_PG00000004").size(), 250u);
}

// PostgreSQL folds unquoted names: logs_PGCASE0001 and logs_pgcase0001 are one table.
TEST_F(PostgresExportTest, SerialNumbersDifferingInCaseNeverShareATable) {
  ASSERT_TRUE(admin_->Run("DROP TABLE IF EXISTS logs_PGCASE0001"));
  ASSERT_TRUE(admin_->Run("CREATE TABLE logs_PGCASE0001 (LOGS_TIME varchar(19) PRIMARY KEY, "
                          "LOGS_CHONE real, LOGS_CHTWO real)"));
  // The owner's entry may remain from an earlier run and would decide who holds the table. The
  // result is not checked, because the owners table may not exist yet.
  admin_->Run("DELETE FROM " + std::string(kLogTablesTable) + " WHERE LOG_TABLE = 'logs_pgcase0001'");
  auto first = MakeLog(2, 40, "PGCASE0001");
  RecordedExport exporter;
  exporter.skipRowsAlreadyThere = true;
  ASSERT_TRUE(exporter.write(*first, iniPath_, folder_.path().string(), password_))
      << exporter.messageText();
  RecordedExport other;
  other.skipRowsAlreadyThere = true;
  const Status status = other.write(*MakeLog(2, 40, "pgcase0001"), iniPath_, folder_.path().string(), password_);
  EXPECT_TRUE(status.Is(FailureKind::Refused)) << other.messageText();
  EXPECT_EQ(other.counts().alreadyThere, 0u);
  // The refusal names the logger that holds the table, spelled as that logger's serial number.
  EXPECT_NE(other.messageText().find("PGCASE0001"), std::string::npos) << other.messageText();
  EXPECT_EQ(TableRows(*admin_, "logs_PGCASE0001"), ExpectedRows(*first));
}

TEST_F(PostgresExportTest, AMissingTableOrAWrongPasswordWritesNothingAndShowsNoPassword) {
  ASSERT_TRUE(admin_->Run("DROP TABLE IF EXISTS logs_PG00000003"));
  auto log = MakeLog(1, 5, "PG00000003");
  RecordedExport missing;
  EXPECT_FALSE(missing.write(*log, iniPath_, folder_.path().string(), password_));
  EXPECT_EQ(missing.counts().written, 0u);
  // The name appears in lower case because PostgreSQL folds it, and the text must say which table
  // is missing.
  EXPECT_NE(missing.messageText().find("logs_pg00000003"), std::string::npos) << missing.messageText();

  RecordedExport refused;
  // The wrong password contains the right one, so a single search in the checks below finds either
  // of them.
  EXPECT_FALSE(refused.write(*log, iniPath_, folder_.path().string(), "wrong-" + password_));
  // Searching backwards from position 0 finds a match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(refused.messageText().rfind(std::string(kNoOdbcText), 0), 0u) << refused.messageText();
  EXPECT_EQ(refused.messageText().find(password_), std::string::npos);
  // The detail meant for the diagnostics must keep the password out as well, not just the text
  // shown to the operator.
  EXPECT_EQ(refused.detail().find(password_), std::string::npos);
}

}  // namespace
}  // namespace datrel
