// datrel-cli watch as a collection desk: emulated loggers whose links appear while it runs are
// downloaded side by side, saved as a plain download saves them, and their rows go into the
// database once, however often they are plugged in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/secrets.h"
#include "config/settings.h"
#include "export/database_export.h"
#include "process.h"
#include "tests/export/odbc_query.h"
#include "tests/temp_folder.h"

namespace datrel::test {
namespace {

namespace fs = std::filesystem;

// Both paths come in as macros. They become argv[0] for posix_spawn, which does not search PATH,
// so each must name the program file itself.
const std::string kCli = DATREL_CLI_PATH;
const std::string kSim = DATREL_SIM_PATH;

// A file that cannot be opened reads as an empty string, so two equal results count only together
// with a check of their size.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that ends with its statement: the bytes are flushed and the file
// closed before the function returns, so a watch started next finds it complete.
void WriteConnectionFile(const fs::path& path, const OdbcConnectionFile& file) {
  const auto bytes = EncodeOdbcConnectionFile(file);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One desk: a folder for the links, the configuration and the log root, the emulated loggers
// and the watch.
class WatchDesk {
 public:
  // The links folder must exist before the first logger is plugged in, since its link is made
  // there. The log root is only named, not created; that is left to the program.
  WatchDesk() {
    fs::create_directories(ConfigDir());
    fs::create_directories(Links());
  }

  fs::path Links() const { return folder_.path() / "links"; }
  std::string Link(const std::string& name) const { return (Links() / (name + ".tty")).string(); }
  std::string ConfigDir() const { return (folder_.path() / "config").string(); }
  // Ends with a slash because callers append "Logfiles", "again/" or the database file name
  // directly to it.
  std::string LogRoot() const { return (folder_.path() / "root").string() + "/"; }

  // An emulated logger whose link appears now.
  void Plug(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> argv{kSim, "--link", Link(name)};
    argv.insert(argv.end(), options.begin(), options.end());
    // Kept until the desk is destroyed, so a test can remove a link and make it again while the
    // logger behind it keeps running.
    sims_.push_back(std::make_unique<BackgroundProcess>(argv));
    sims_.back()->ReadLine();  // its banner: the link is there
  }

  // Starts the watch on the listed links (none of which needs to exist yet).
  BackgroundProcess& Watch(const std::vector<std::string>& names, std::vector<std::string> args,
                           std::vector<std::string> env = {}) {
    std::string listed;
    // Joined with colons: names {"a", "b"} give "<links>/a.tty:<links>/b.tty", in the order
    // listed.
    for (const std::string& name : names) listed += (listed.empty() ? "" : ":") + Link(name);
    env.push_back("DATREL_PORTS=" + listed);
    std::vector<std::string> argv{kCli, "--config-dir", ConfigDir(), "--log-root", LogRoot(), "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Standard error shares the output pipe, so one reader sees progress, results and failures in
    // the order they were written.
    watch_ = std::make_unique<BackgroundProcess>(argv, BackgroundProcess::Streams::ErrorWithOutput, env);
    // Lines before it say what this machine cannot tell (no udev events in a container).
    std::string line;
    // Reads at most five lines and stops at the announcement. They are consumed here and do not
    // reach output_. Tests plug in their loggers after this returns, so the links appear while the
    // watch is already running.
    for (int i = 0; i < 5 && line != "Watching for loggers."; ++i) line = watch_->ReadLine();
    EXPECT_EQ(line, "Watching for loggers.");
    return *watch_;
  }

  // What the watch writes, up to the line for which `enough` holds (or its end, or a minute).
  std::string ReadUntil(const std::function<bool(const std::string& line)>& enough) {
    std::string text;
    // The count covers the whole call and is not reset by a line that arrives. Six reads of ten
    // seconds, the default of ReadLine, make the minute. At the end of the output ReadLine returns
    // "" at once, so a watch that has ended does not cost that time. An empty line counts as
    // silence as well and is left out of the text.
    for (int silentReads = 0; silentReads < 6;) {
      const std::string line = watch_->ReadLine();
      if (line.empty()) {
        ++silentReads;
        continue;
      }
      text += line + "\n";
      if (enough(line)) break;
    }
    // Collected over all calls, so a test can check the whole run and not just the last stretch.
    output_ += text;
    return text;
  }
  std::string ReadUntilLines(const std::string& key, std::size_t count) {
    std::size_t seen = 0;
    // The prefix is tested first, so seen grows on matching lines only. The count starts anew with
    // each call: asking for 1 after an earlier download waits for the next one. If too few lines
    // come, the text read so far is returned and the caller has to check it.
    return ReadUntil([&](const std::string& line) { return line.rfind(key, 0) == 0 && ++seen == count; });
  }
  const std::string& Output() const { return output_; }

  // A plain download of a link's logger into a log root of its own; the file it saved.
  std::string PlainDownload(const std::string& name) const {
    // The root "plain-<name>/" keeps this file apart from the one the watch saved under the same
    // file name, so that the two can be compared.
    const ProcessResult r = RunProcess({kCli, "--config-dir", ConfigDir(), "--log-root",
                                        (folder_.path() / ("plain-" + name)).string() + "/", "--port",
                                        Link(name), "--yes", "download"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto saved = LinesAfter(r.out, "Saved: ");
    // An empty path tells the caller that nothing was saved; the expectation above records a
    // failure but does not end the test.
    return saved.empty() ? "" : saved.back();
  }

 private:
  // Members are destroyed in reverse order: the watch is stopped first, then the loggers, and the
  // folder they all use goes last. Keep this order when adding members.
  TempFolder folder_{"datrel-watch"};
  std::vector<std::unique_ptr<BackgroundProcess>> sims_;
  std::unique_ptr<BackgroundProcess> watch_;
  std::string output_;
};

// Gives 0 when the database cannot be opened or the table is missing, so such a failure shows as a
// wrong count in the caller's comparison.
std::size_t SqliteRows(const std::string& logRoot, const std::string& loggerId) {
  OdbcSession db("DRIVER={SQLite3};Database=" + logRoot + std::string(kBuiltInDatabaseName));
  Rows rows;
  if (!db.connected() || !db.Run("SELECT COUNT(*) FROM logs_" + loggerId, &rows) || rows.empty()) return 0;
  return std::stoul(rows[0][0]);
}

TEST(CliWatch, LoggersPluggedInAreCollectedSideBySideIntoFilesAndTheDatabase) {
  WatchDesk desk;
  // Type 0 selects the built-in database, the SQLite file under the log root that SqliteRows
  // opens.
  WriteConnectionFile(fs::path(desk.ConfigDir()) / "ODBC.INI", {0, "", "", ""});
  BackgroundProcess& watch = desk.Watch({"a", "b"}, {"--db"});
  desk.Plug("a", {"--id", "WATCHA0001", "--logs", "6000"});
  desk.Plug("b", {"--id", "WATCHB0001", "--logs", "4000", "--log-start", "2026-11-02 10:00:00"});
  const std::string out = desk.ReadUntilLines("Done: ", 2);

  // Side by side: both downloads had begun before either ended.
  const std::size_t firstDone = out.find("\nDone: ");
  ASSERT_NE(firstDone, std::string::npos) << out;
  for (const char* name : {"a", "b"}) {
    // If a link never began its download, find gives npos, the largest value, and the comparison
    // fails as it should.
    const std::size_t began = out.find(desk.Link(name) + ": Downloading data, please wait...");
    EXPECT_LT(began, firstDone) << name << "\n" << out;
  }

  struct Expected {
    std::string name, id;
    std::size_t rows;
  };
  const Expected loggers[] = {{"a", "WATCHA0001", 6000}, {"b", "WATCHB0001", 4000}};
  const auto done = LinesAfter(out, "Done: ");
  const auto saved = LinesAfter(out, "Saved: ");
  ASSERT_EQ(done.size(), 2u) << out;
  for (const Expected& logger : loggers) {
    SCOPED_TRACE(logger.id);
    std::string path;
    for (const std::string& line : done) {
      // A line reads "WATCHA0001 6000 rows <path>" once its key is cut off. The path starts six
      // characters after the start of " rows ", the length of that piece. The space after the id
      // keeps a longer id from matching.
      if (line.rfind(logger.id + " ", 0) == 0) path = line.substr(line.find(" rows ") + 6);
    }
    ASSERT_FALSE(path.empty()) << out;
    // Putting the whole line together again also checks the row count, which the search for the
    // path skipped.
    EXPECT_NE(std::find(done.begin(), done.end(), logger.id + " " + std::to_string(logger.rows) + " rows " + path),
              done.end());
    EXPECT_NE(std::find(saved.begin(), saved.end(), path), saved.end()) << out;
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(desk.LogRoot() + "Logfiles"));
    EXPECT_EQ(SqliteRows(desk.LogRoot(), logger.id), logger.rows);
  }

  // Unplugged and plugged in again: downloaded again, and the database takes nothing new.
  const fs::path target = fs::read_symlink(desk.Link("a"));
  fs::remove(desk.Link("a"));
  fs::create_symlink(target, desk.Link("a"));
  const std::string again = desk.ReadUntilLines("Done: ", 1);
  EXPECT_NE(again.find(desk.Link("a") + ": 6000 rows were already in the database and not written again."),
            std::string::npos)
      << again;
  // Either logger may finish first, so the earlier line of this one is looked up by its id.
  // Expecting the same line again means the same row count and the same path: the second download
  // does not leave a second file under another name.
  EXPECT_EQ(LinesAfter(again, "Done: "), std::vector<std::string>{done[0].rfind("WATCHA0001", 0) == 0 ? done[0] : done[1]});
  EXPECT_EQ(SqliteRows(desk.LogRoot(), "WATCHA0001"), 6000u);
  // The watch has to end before the plain downloads below, which talk to the same loggers over the
  // same links.
  EXPECT_EQ(watch.SignalAndWait(SIGTERM), 0);

  // Byte for byte what a plain download of the same logger saves.
  for (const Expected& logger : loggers) {
    SCOPED_TRACE(logger.id);
    const std::string plain = desk.PlainDownload(logger.name);
    ASSERT_FALSE(plain.empty());
    const std::string watched = desk.LogRoot() + "Logfiles/" + fs::path(plain).filename().string();
    EXPECT_EQ(ReadAll(watched), ReadAll(plain));
    // Two missing or empty files would also compare equal. More than 8 bytes a row, so over 48000
    // for 6000 rows, shows that there was real content.
    EXPECT_GT(ReadAll(plain).size(), logger.rows * 8);
  }
}

TEST(CliWatch, ASilentDeviceFailsAloneWhileAnotherFinishes) {
  WatchDesk desk;
  BackgroundProcess& watch = desk.Watch({"quiet", "a"}, {});
  desk.Plug("quiet", {"--silent", "all"});
  desk.Plug("a", {"--id", "WATCHA0002", "--logs", "500"});
  bool done = false, failed = false;
  // The two results may come in either order, so each flag stays set once its line was seen, and
  // reading goes on until both are.
  desk.ReadUntil([&](const std::string& line) {
    done = done || line.rfind("Done: WATCHA0002 500 rows ", 0) == 0;
    failed = failed || line.rfind("Failed: " + desk.Link("quiet") + ": ", 0) == 0;
    return done && failed;
  });
  EXPECT_TRUE(done) << desk.Output();
  EXPECT_TRUE(failed) << desk.Output();
  // Exactly one failure in everything read: the other logger was not drawn in, and the silent one
  // was not reported twice.
  EXPECT_EQ(LinesAfter(desk.Output(), "Failed: ").size(), 1u) << desk.Output();
  EXPECT_EQ(watch.SignalAndWait(SIGTERM), 0);
}

TEST(CliWatch, StoppingDuringADownloadSavesWhatArrived) {
  WatchDesk desk;
  // The reply time at its real length, so that the download is still running when stopped.
  BackgroundProcess& watch = desk.Watch({"a"}, {}, {"DATREL_TIME_SCALE=1"});
  desk.Plug("a", {"--id", "WATCHA0003", "--logs", "8000"});
  // Waits for a progress line with at least 50 packages received. "Downloading " is 12 characters
  // long, so the number starts at at + 12. The earlier line "Downloading data, please wait..." has
  // no total and does not match.
  const std::string out = desk.ReadUntil([](const std::string& line) {
    const std::size_t at = line.find("Downloading ");
    return at != std::string::npos && line.find(" packages, total 400 ") != std::string::npos &&
           std::atoi(line.c_str() + at + 12) >= 50;
  });
  // Reading also ends after silence; this makes sure that the progress was really seen before the
  // watch is stopped.
  ASSERT_NE(out.find("packages, total 400"), std::string::npos) << out;
  EXPECT_EQ(watch.SignalAndWait(SIGTERM), 0);
  // The process is gone by now, but what it wrote before its exit is still in the pipe and is read
  // from there.
  const std::string rest = out + watch.ReadRest();
  const auto saved = LinesAfter(rest, "Saved: ");
  ASSERT_EQ(saved.size(), 1u) << rest;
  EXPECT_NE(rest.find("Failed: " + desk.Link("a") + ": The watch was stopped during the download; what arrived is in " +
                      saved[0] + "."),
            std::string::npos)
      << rest;
  EXPECT_TRUE(LinesAfter(rest, "Done: ").empty()) << rest;
  const ProcessResult shown = RunProcess({kCli, "show", saved[0]});
  const auto rows = LinesAfter(shown.out, "Rows: ");
  ASSERT_EQ(rows.size(), 1u) << shown.out;
  // 8000 rows in 400 packages are 20 a package, so the 50 packages waited for hold 1000 rows.
  // Fewer than 8000 shows that the stop came before the end.
  EXPECT_GE(std::stoul(rows[0]), 1000u);
  EXPECT_LT(std::stoul(rows[0]), 8000u);
  EXPECT_EQ(LinesAfter(shown.out, "Begin: "), std::vector<std::string>{"2026-12-01 08:00:00"});
  // The file says the download was stopped, with the logger's count.
  EXPECT_EQ(LinesAfter(shown.out, "Incomplete download: "),
            std::vector<std::string>{rows[0] + " of 8000 rows (stopped)"});
}

TEST(CliWatch, LogsAreDeletedOnlyWhenEveryRowIsStored) {
  struct Case {
    const char* what;
    std::uint8_t connection;  // 0 the built-in database, 111 no connection
    std::vector<std::string> logger;
    bool deleted;
    const char* failure;  // the reason of the Failed line when not deleted
  };
  // A delete needs every row stored and the logger's consent. In the last case the rows are
  // stored, yet the watch reports a failure because the logger turned the delete down.
  const Case cases[] = {
      {"rows in the database", 0, {}, true, ""},
      {"no database", kOdbcTypeNone, {}, false, "Not every row went into the database."},
      {"the logger refuses the delete", 0, {"--delete-status", "0"}, false, "004 Failed, please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new desk for each case, so that no rows, files or links carry over from the one before.
    WatchDesk desk;
    WriteConnectionFile(fs::path(desk.ConfigDir()) / "ODBC.INI", {c.connection, "", "", ""});
    BackgroundProcess& watch = desk.Watch({"a"}, {"--db", "--delete-after-download"});
    std::vector<std::string> logger{"--id", "WATCHA0004", "--logs", "300"};
    logger.insert(logger.end(), c.logger.begin(), c.logger.end());
    desk.Plug("a", logger);
    // Either outcome ends the reading, so an unexpected one fails at once instead of after a
    // minute of silence.
    const std::string out =
        desk.ReadUntil([](const std::string& line) { return line.rfind("Done: ", 0) == 0 || line.rfind("Failed: ", 0) == 0; });
    EXPECT_EQ(LinesAfter(out, "Done: ").size(), c.deleted ? 1u : 0u) << out;
    if (!c.deleted) {
      EXPECT_EQ(LinesAfter(out, "Failed: " + desk.Link("a") + ": "), std::vector<std::string>{c.failure}) << out;
    }
    EXPECT_EQ(watch.SignalAndWait(SIGTERM), 0);
    // What the logger still holds.
    const ProcessResult again = RunProcess({kCli, "--config-dir", desk.ConfigDir(), "--log-root",
                                            desk.LogRoot() + "again/", "--port", desk.Link("a"), "download"});
    EXPECT_EQ(LinesAfter(again.out, "Saved: ").size(), c.deleted ? 0u : 1u) << again.out << again.err;
  }
}

TEST(CliWatch, WrongUsageAndAMissingConnectionFileAreToldAtOnce) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* said;
  };
  // Arguments that cannot be understood end with 2; a correct call that lacks its connection file
  // ends with 1.
  const Case cases[] = {
      {{"--count"}, 2, "--count needs a number of loggers"},
      {{"--count", "0"}, 2, "--count needs a number of loggers"},
      {{"--port-scan"}, 2, "watch takes --db, --delete-after-download and --count N, not --port-scan"},
      {{"--db"}, 1, "watch --db needs the database connection file "},
  };
  // Stays empty, so --db finds no connection file here.
  TempFolder folder;
  for (const Case& c : cases) {
    std::vector<std::string> argv{kCli, "--config-dir", folder.path().string(), "watch"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // A watch that wrongly accepted its arguments would go on running. The short deadline kills
    // it, and the exit code -1 then fails the comparison.
    const ProcessResult r = RunProcess(argv, {}, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.said;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
  }
}

// The scale-out path: every desk writes into one PostgreSQL server.
TEST(CliWatch, RowsReachPostgresOnceHoweverOftenALoggerIsPluggedIn) {
  const char* host = std::getenv("DATREL_TEST_PG_HOST");
  if (!host || !*host) {
    // Without a server the test is normally skipped; with DATREL_REQUIRE_POSTGRES set it fails, so
    // a run that counts on the server cannot pass by leaving this out.
    if (std::getenv("DATREL_REQUIRE_POSTGRES")) FAIL() << "no PostgreSQL server was started";
    GTEST_SKIP() << "no PostgreSQL server: run through scripts/with-postgres";
  }
  // These four have to be set whenever the host is: getenv gives null for a missing variable, and
  // a std::string must not be built from null.
  const std::string port = std::getenv("DATREL_TEST_PG_PORT");
  const std::string database = std::getenv("DATREL_TEST_PG_DATABASE");
  const std::string user = std::getenv("DATREL_TEST_PG_USER");
  const std::string password = std::getenv("DATREL_TEST_PG_PASSWORD");
  // The braces keep characters such as a semicolon inside the password from ending its value in
  // the connection string.
  OdbcSession admin("DRIVER={PostgreSQL Unicode};Servername=" + std::string(host) + ";Port=" + port +
                    ";Database=" + database + ";UID=" + user + ";PWD={" + password + "}");
  ASSERT_TRUE(admin.connected());
  // A time column without a key: only the watch keeps the rows from going in twice.
  ASSERT_TRUE(admin.Run("DROP TABLE IF EXISTS logs_WATCHP0001"));
  ASSERT_TRUE(admin.Run("CREATE TABLE logs_WATCHP0001 (LOGS_TIME timestamp, LOGS_CHONE real, LOGS_CHTWO real)"));

  WatchDesk desk;
  // ODBCINI points the watch to this file, so the data source exists for this test alone and the
  // user's own ODBC settings are not touched.
  const std::string odbcIni = desk.ConfigDir() + "/odbc.ini";
  std::ofstream(odbcIni) << "[desk_pg]\nDriver=PostgreSQL Unicode\nServername=" << host << "\nPort=" << port
                         << "\nDatabase=" << database << "\n";
  // The connection file names the data source and the user. The password goes separately into the
  // secrets of the same configuration folder, so the watch has to bring the two together to
  // connect.
  WriteConnectionFile(fs::path(desk.ConfigDir()) / "ODBC.INI", {1, "desk_pg", user, ""});
  Settings secrets;
  secrets.DatabasePassword = password;
  ASSERT_TRUE(SaveSecrets(desk.ConfigDir(), secrets));

  BackgroundProcess& watch = desk.Watch({"a"}, {"--db"}, {"ODBCINI=" + odbcIni});
  desk.Plug("a", {"--id", "WATCHP0001", "--logs", "700"});
  // A failed query gives "?", which can never equal an expected count.
  auto count = [&] {
    Rows rows;
    return admin.Run("SELECT COUNT(*) FROM logs_WATCHP0001", &rows) && !rows.empty() ? rows[0][0] : "?";
  };
  std::string out = desk.ReadUntilLines("Done: ", 1);
  ASSERT_EQ(LinesAfter(out, "Done: ").size(), 1u) << out;
  EXPECT_EQ(count(), "700");
  const fs::path target = fs::read_symlink(desk.Link("a"));
  fs::remove(desk.Link("a"));
  fs::create_symlink(target, desk.Link("a"));
  out = desk.ReadUntilLines("Done: ", 1);
  EXPECT_NE(out.find("700 rows were already in the database and not written again."), std::string::npos) << out;
  EXPECT_EQ(count(), "700");
  EXPECT_EQ(out.find(password), std::string::npos);
  EXPECT_EQ(watch.SignalAndWait(SIGTERM), 0);
}

}  // namespace
}  // namespace datrel::test
