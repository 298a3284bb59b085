// Loggers whose serial numbers collide, collected by datrel-cli watch: serial numbers that clean
// to one file name, and serial numbers that differ only in letter case (one database table).
// No logger's logs or rows are lost, and a logger whose rows were not stored keeps its memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fault_support.h"

namespace datrel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogs = 40;

// A watch over listed links in a fault workplace, with one emulator per link.
class CollisionDesk {
 public:
  explicit CollisionDesk(FaultWorkplace& place) : place_(place) {
    fs::create_directories(place.Base() + "/links");
    fs::create_directories(place.Base() + "/config");
    // A connection file of zero bytes: type 0, the built-in database in the log root.
    const std::string connectionFile(128, '\0');
    std::ofstream(place.Base() + "/config/ODBC.INI", std::ios::binary) << connectionFile;
  }

  std::string Link(const std::string& name) const { return place_.Base() + "/links/" + name + ".tty"; }

  void Plug(const std::string& name, const std::string& id) {
    sims_.push_back(std::make_unique<BackgroundProcess>(std::vector<std::string>{
        kSim, "--link", Link(name), "--id", id, "--logs", std::to_string(kLogs)}));
    sims_.back()->ReadLine();  // the banner: the link is there
  }

  // Runs the watch until `lines` lines start with one of `keys`; then it is stopped.
  std::string Watch(const std::vector<std::string>& links, std::vector<std::string> args,
                    const std::vector<std::string>& keys, std::size_t lines) {
    std::string listed;
    for (const std::string& name : links) listed += (listed.empty() ? "" : ":") + Link(name);
    std::vector<std::string> argv{kCli, "--config-dir", place_.Base() + "/config", "--log-root",
                                  place_.LogRoot(), "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    BackgroundProcess watch(argv, BackgroundProcess::Streams::ErrorWithOutput, {"DATREL_PORTS=" + listed});
    std::string text;
    std::size_t seen = 0;
    for (int silent = 0; silent < 6 && seen < lines;) {
      const std::string line = watch.ReadLine();
      if (line.empty()) {
        ++silent;
        continue;
      }
      text += line + "\n";
      for (const std::string& key : keys) seen += line.rfind(key, 0) == 0 ? 1 : 0;
    }
    watch.SignalAndWait(SIGTERM);
    return text;
  }

  // The rows a plain download of the link's logger finds now (0: the logger was emptied).
  std::size_t RowsInLogger(const std::string& name) const {
    const std::string root = place_.Base() + "/check-" + name + "/";
    const ProcessResult r = RunProcess({kCli, "--config-dir", place_.Base() + "/config", "--log-root",
                                        root, "--port", Link(name), "--yes", "download"});
    const std::string saved = SavedPath(r.out);
    LogDataSet log;
    if (saved.empty() || !LoadLogFile(saved, log).ok()) return 0;
    return log.SampleCount();
  }

 private:
  FaultWorkplace& place_;
  std::vector<std::unique_ptr<BackgroundProcess>> sims_;
};

std::string Sqlite(const std::string& database, const std::string& sql) {
  // sqlite3 from the PATH: the rows as the database holds them, read by a tool of its own.
  const ProcessResult r = RunProcess({"/bin/sh", "-c", "exec sqlite3 \"$0\" \"$1\"", database, sql});
  EXPECT_EQ(r.exitCode, 0) << sql << "\n" << r.err;
  return r.out;
}

// 'AB/CD00001' and 'AB:CD00001' both name AB-CD00001_<time>.dtrl: both downloads are kept,
// each in a file of its own logger, and the second is told its file's name.
TEST(SerialCollision, SerialNumbersThatNameTheSameFileKeepBothLogs) {
  FaultWorkplace place;
  CollisionDesk desk(place);
  const std::string ids[] = {"AB/CD00001", "AB:CD00001"};
  desk.Plug("a", ids[0]);
  desk.Plug("b", ids[1]);
  const std::string out = desk.Watch({"a", "b"}, {"--delete-after-download", "--count", "2"}, {"Done: ", "Failed: "}, 2);

  const std::vector<std::string> done = LinesAfter(out, "Done: ");
  ASSERT_EQ(done.size(), 2u) << out;
  std::vector<std::string> paths;
  for (const std::string& line : done) paths.push_back(line.substr(line.find(" rows ") + 6));
  EXPECT_NE(paths[0], paths[1]) << out;
  std::vector<std::string> owners;
  for (const std::string& path : paths) {
    LogDataSet log;
    ASSERT_TRUE(LoadLogFile(path, log).ok()) << path;
    EXPECT_EQ(log.SampleCount(), kLogs) << path;
    owners.push_back(log.identity.LoggerIdText());
    EXPECT_NE(done[owners.size() - 1].find(owners.back() + " " + std::to_string(kLogs) + " rows "), std::string::npos)
        << out;
  }
  std::sort(owners.begin(), owners.end());
  EXPECT_EQ(owners, (std::vector<std::string>{ids[0], ids[1]}));
  EXPECT_EQ(LinesAfter(out, "Saved: ").size(), 2u) << out;
  const std::string told = "A log file of that name holds the logs of another logger: this download was saved as ";
  EXPECT_NE(out.find(told), std::string::npos) << out;
  // Both were saved, so both were emptied.
  EXPECT_EQ(desk.RowsInLogger("a"), 0u);
  EXPECT_EQ(desk.RowsInLogger("b"), 0u);
  place.ExpectEarlierFilesUnchanged();
}

// CASE000001 and then case000001 into the built-in database: the second one's rows are not
// "already in the database" (they are the first one's), so it is not emptied.
TEST(SerialCollision, SerialNumbersDifferingInCaseKeepTheSecondLoggersLogs) {
  FaultWorkplace place;
  CollisionDesk desk(place);
  desk.Plug("upper", "CASE000001");
  const std::string first =
      desk.Watch({"upper"}, {"--db", "--delete-after-download", "--count", "1"}, {"Done: ", "Failed: "}, 1);
  ASSERT_EQ(LinesAfter(first, "Done: ").size(), 1u) << first;
  EXPECT_EQ(desk.RowsInLogger("upper"), 0u);

  desk.Plug("lower", "case000001");
  const std::string second =
      desk.Watch({"lower"}, {"--db", "--delete-after-download"}, {"Done: ", "Failed: "}, 1);
  EXPECT_EQ(second.find("already in the database"), std::string::npos) << second;
  EXPECT_TRUE(LinesAfter(second, "Done: ").empty()) << second;
  EXPECT_NE(second.find("the table logs_case000001 holds the rows of logger CASE000001"), std::string::npos)
      << second;
  EXPECT_NE(second.find("Failed: " + desk.Link("lower") + ": Not every row went into the database."),
            std::string::npos)
      << second;
  // Its logs stay in the logger and in its file; the table holds the first logger's rows only.
  EXPECT_EQ(desk.RowsInLogger("lower"), kLogs);
  const std::vector<std::string> saved = LinesAfter(second, "Saved: ");
  ASSERT_EQ(saved.size(), 1u) << second;
  LogDataSet log;
  ASSERT_TRUE(LoadLogFile(saved[0], log).ok());
  EXPECT_EQ(log.identity.LoggerIdText(), "case000001");
  const std::string database = place.LogRoot() + "stratum8.db";
  EXPECT_EQ(Sqlite(database, "SELECT COUNT(*) FROM logs_CASE000001"), std::to_string(kLogs) + "\n");
  EXPECT_EQ(Sqlite(database, "SELECT LOGGER_ID FROM datrel_log_tables WHERE LOG_TABLE = 'logs_case000001'"),
            "CASE000001\n");
  place.ExpectEarlierFilesUnchanged();
}

}  // namespace
}  // namespace datrel::test
