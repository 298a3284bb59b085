// Downloads through datrel-cli from the emulator's memory, saved and read back with `show`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace datrel::test {
namespace {

const std::string kCli = DATREL_CLI_PATH;
const std::string kSim = DATREL_SIM_PATH;
// The emulator repeats its value pattern every this many records.
constexpr std::size_t kPatternWrap = 400;

class DownloadEmulator {
 public:
  explicit DownloadEmulator(std::vector<std::string> options) {
    static int counter = 0;
    const std::string base = ::testing::TempDir() + "datrel-dl-" + std::to_string(getpid()) + "-" +
                             std::to_string(++counter);
    link_ = base + ".tty";
    logRoot_ = base + "-root/";
    std::vector<std::string> argv{kSim, "--link", link_};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<BackgroundProcess>(argv);
    banner_ = process_->ReadLine();
  }
  ~DownloadEmulator() { std::filesystem::remove_all(logRoot_); }

  ProcessResult Cli(std::vector<std::string> command) const { return RunProcess(CliArgv(command)); }
  std::vector<std::string> CliArgv(const std::vector<std::string>& command) const {
    std::vector<std::string> argv{kCli, "--config-dir", ::testing::TempDir() + "no-config",
                                  "--log-root", logRoot_, "--port", link_, "--yes"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }
  const std::string& LogRoot() const { return logRoot_; }

 private:
  std::string link_;
  std::string logRoot_;
  std::string banner_;
  std::unique_ptr<BackgroundProcess> process_;
};

std::string SavedPath(const std::string& out) {
  const std::string key = "Saved: ";
  const std::size_t at = out.rfind(key);
  if (at == std::string::npos) return "";
  const std::size_t end = out.find('\n', at);
  return out.substr(at + key.size(), end - at - key.size());
}

// Whether `text` holds a drawn bar: "\r[", twenty cells of '#' or '-', "] ", a percentage, then
// "package N of M, R of 3,000 rows".
bool HoldsBar(const std::string& text) {
  for (std::size_t at = text.find("\r["); at != std::string::npos; at = text.find("\r[", at + 1)) {
    const std::string cells = text.substr(at + 2, 20);
    if (cells.size() != 20 || cells.find_first_not_of("#-") != std::string::npos) continue;
    const std::size_t end = text.find_first_of("\r\n", at + 2);
    const std::string rest = text.substr(at + 22, end == std::string::npos ? end : end - at - 22);
    if (rest.rfind("] ", 0) == 0 && rest.find("% package ") != std::string::npos &&
        rest.find(" of 3,000 rows") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Whether `text` holds a line "Downloading N packages, total `total` packages...".
bool HoldsPackageLine(const std::string& text, const std::string& total) {
  for (std::size_t at = text.find("\nDownloading "); at != std::string::npos;
       at = text.find("\nDownloading ", at + 1)) {
    const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    if (line.find(" packages, total " + total + " packages...") != std::string::npos) return true;
  }
  return false;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> RowLines(const std::string& out) {
  std::vector<std::string> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 19 && line[4] == '-' && line[13] == ':' && line[19] == '\t') rows.push_back(line);
  }
  return rows;
}

class CliDownloadFamily : public ::testing::TestWithParam<const char*> {};

TEST_P(CliDownloadFamily, DownloadsSavesAndShowsTheLog) {
  const char* profile = GetParam();
  SCOPED_TRACE(profile);
  DownloadEmulator sim({"--profile", profile, "--logs", "25", "--log-start",
                        "2026-12-01 08:00:00", "--log-interval", "60"});
  const ProcessResult r = sim.Cli({"download"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string path = SavedPath(r.out);
  ASSERT_FALSE(path.empty()) << r.out;
  EXPECT_EQ(path.rfind(sim.LogRoot() + "Logfiles/", 0), 0u) << path;
  EXPECT_TRUE(std::filesystem::exists(path));

  const ProcessResult shown = RunProcess({kCli, "show", path, "--rows"});
  EXPECT_EQ(shown.exitCode, 0) << shown.out;
  EXPECT_NE(shown.out.find("Rows: 25\n"), std::string::npos) << shown.out;
  const auto rows = RowLines(shown.out);
  ASSERT_EQ(rows.size(), 25u) << shown.out;
  EXPECT_EQ(rows.front().substr(0, 19), "2026-12-01 08:00:00");
  EXPECT_EQ(rows.back().substr(0, 19), "2026-12-01 08:24:00");
  // The emulator's first channel reads 20.0 + 0.1 k in record k, in every family's scale.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double first = std::stod(rows[k].substr(20, rows[k].find('\t', 20) - 20));
    EXPECT_NEAR(first, 20.0 + 0.1 * static_cast<double>(k), 0.001) << rows[k];
  }
}

// One profile of every download dialect: packets, clamped packets, availability and stream,
// stream frames, memory blocks of 2 and 4 bytes, the single frame.
INSTANTIATE_TEST_SUITE_P(Profiles, CliDownloadFamily,
                         ::testing::Values("pv608", "pv608-long", "pv608-2dp", "kd22t8", "gas",
                                           "kd50", "kd21", "pv270", "pv270-th", "pv9000", "kd10",
                                           "kd10-m13", "pv260", "kd22t2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// The file of a download or of realtime rows holds at offset 37 the layout its graph is drawn
// in with the options of a first start (dew point shown, temperature and humidity combined).
TEST(CliDownload, TheFileHoldsTheLayoutOfItsGraph) {
  struct Case {
    const char* profile;
    const char* command;
    std::uint32_t layout;
  };
  const Case cases[] = {
      {"pv608", "download", 5},  // temperature, humidity and dew point on two axes
      {"pv608", "realtime", 5},
      {"gas", "download", 4},    // gas and temperature: a band each
      {"pv270", "download", 3},  // one temperature channel
      {"kd22t8", "download", 3}, // eight temperatures on one axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.command);
    DownloadEmulator sim({"--profile", c.profile, "--logs", "5", "--cfg", "SamplingInterval=1"});
    const ProcessResult r = std::string(c.command) == "download"
                                ? sim.Cli({"download"})
                                : sim.Cli({"realtime", "--samples", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string bytes = ReadAll(SavedPath(r.out));
    ASSERT_GE(bytes.size(), 41u) << r.out;
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    EXPECT_EQ(byte(37) | byte(38) << 8 | byte(39) << 16 | byte(40) << 24, c.layout);
  }
}

// The emulator sends its packages back to back, so frames run across the read blocks.
TEST(CliDownload, ManyPackagesKeepEveryRow) {
  DownloadEmulator sim({"--profile", "pv608", "--logs", "1000", "--log-start",
                        "2026-12-01 08:00:00", "--log-interval", "60"});
  const ProcessResult r = sim.Cli({"download"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string path = SavedPath(r.out);
  ASSERT_FALSE(path.empty()) << r.out;
  const ProcessResult shown = RunProcess({kCli, "show", path, "--rows"});
  const auto rows = RowLines(shown.out);
  ASSERT_EQ(rows.size(), 1000u) << r.out;
  EXPECT_EQ(rows.front().substr(0, 19), "2026-12-01 08:00:00");
  EXPECT_EQ(rows.back().substr(0, 19), "2026-12-02 00:39:00");
  // Record k's first channel reads 20.0 + 0.1 (k mod the emulator's pattern length).
  for (std::size_t k = 0; k < rows.size(); k += 37) {
    const double first = std::stod(rows[k].substr(20, rows[k].find('\t', 20) - 20));
    EXPECT_NEAR(first, 20.0 + 0.1 * static_cast<double>(k % kPatternWrap), 0.001) << rows[k];
  }
}

// On a terminal the download draws its bar, counting the packages and the rows against the
// log count the logger reported; in a pipe the progress texts stay lines.
TEST(CliDownload, ATerminalSeesABarAndAPipeThePlainLines) {
  DownloadEmulator sim({"--profile", "pv608", "--logs", "3000", "--log-start",
                        "2026-12-01 08:00:00", "--log-interval", "60"});
  const ProcessResult onTerminal =
      RunProcess(sim.CliArgv({"download"}), {}, std::chrono::seconds(60), ErrorOutput::Terminal);
  EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.out << onTerminal.err;
  EXPECT_FALSE(SavedPath(onTerminal.out).empty()) << onTerminal.out;
  EXPECT_TRUE(HoldsBar(onTerminal.err)) << onTerminal.err;
  EXPECT_EQ(onTerminal.err.find("packages, total"), std::string::npos) << onTerminal.err;

  const ProcessResult inPipe = sim.Cli({"download"});
  EXPECT_EQ(inPipe.exitCode, 0) << inPipe.out << inPipe.err;
  EXPECT_FALSE(HoldsBar(inPipe.err)) << inPipe.err;
  EXPECT_EQ(inPipe.err.find("\033[K"), std::string::npos);
  EXPECT_TRUE(HoldsPackageLine(inPipe.err, "150")) << inPipe.err;
}

// Ctrl+C during a download stops it at a quarter, at half and at the last package: the operator
// reads how many rows were kept, those rows are saved as a log that reads back, the exit status
// is 1, the log saved before is untouched, and the logger can be connected again.
TEST(CliDownload, InterruptKeepsWhatArrived) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    int signalAfterPackage;  // of 200, twenty rows each
    std::size_t fewestKept;
    std::size_t mostKept;
  };
  const Case cases[] = {
      {"a quarter", {}, 50, 1000, 3999},
      {"half", {}, 100, 2000, 3999},
      // The last package never comes: the download waits for it when the operator stops it.
      {"the last package", {"--drop-package", "200"}, 199, 3980, 3980},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options{"--profile", "pv608", "--logs", "4000", "--log-start",
                                     "2026-12-01 08:00:00", "--log-interval", "60"};
    options.insert(options.end(), c.faults.begin(), c.faults.end());
    DownloadEmulator sim(options);
    // A log saved before: the dropped package is the last one, so this is all but its rows.
    const ProcessResult before = sim.Cli({"download"});
    const std::string earlier = SavedPath(before.out);
    ASSERT_FALSE(earlier.empty()) << before.out << before.err;
    const std::string earlierBytes = ReadAll(earlier);

    // The reply time at its real length, so that the wait for the last package outlasts the
    // test's reading of the line before it.
    BackgroundProcess cli(sim.CliArgv({"download"}), BackgroundProcess::Streams::ErrorWithOutput,
                          {"DATREL_TIME_SCALE=1"});
    // A read block holds about five packages: the first count at or past the package is taken.
    std::string out;
    bool reached = false;
    for (std::string line = cli.ReadLine(); !line.empty() || out.size() < 100000; line = cli.ReadLine()) {
      out += line + "\n";
      if (line.rfind("Downloading ", 0) == 0 && line.find(" packages, total 200 ") != std::string::npos &&
          std::stoi(line.substr(12)) >= c.signalAfterPackage) {
        reached = true;
        break;
      }
      if (line.find("Saved:") != std::string::npos) break;
    }
    ASSERT_TRUE(reached) << out;
    EXPECT_EQ(cli.SignalAndWait(SIGINT), 1);
    out += cli.ReadRest();

    const std::string head = "The download was cancelled. The ";
    const std::size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t kept = std::stoul(out.substr(at + head.size()));
    EXPECT_NE(out.find(" logs received so far have been kept.", at), std::string::npos) << out;
    EXPECT_GE(kept, c.fewestKept);
    EXPECT_LE(kept, c.mostKept);
    const std::string path = SavedPath(out);
    if (kept == 3980) {
      // The same rows as the log saved before, so the same name: that file is kept.
      EXPECT_EQ(path, "") << out;
      EXPECT_NE(out.find("a log file of the same name exists: that file was kept"), std::string::npos)
          << out;
    } else {
      ASSERT_FALSE(path.empty()) << out;
      EXPECT_NE(path, earlier);
      const auto rows = RowLines(RunProcess({kCli, "show", path, "--rows"}).out);
      ASSERT_EQ(rows.size(), kept);
      EXPECT_EQ(rows.front().substr(0, 19), "2026-12-01 08:00:00");
      // The file says it is not the whole log, and of how many rows the logger told.
      const std::string shown = RunProcess({kCli, "show", path}).out;
      EXPECT_NE(shown.find("Rows: " + std::to_string(kept) + "\nIncomplete download: " +
                           std::to_string(kept) + " of 4000 rows (cancelled)\n"),
                std::string::npos) << shown;
    }
    EXPECT_EQ(ReadAll(earlier), earlierBytes);

    // The logger goes on sending the packages it was asked for: the next connection lets them
    // run out and is answered at its first attempt.
    const ProcessResult again = sim.Cli({"identify"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("LoggerId: "), std::string::npos) << again.out;
  }
}

// A download whose program was killed goes on in the logger. The next connect says that it waits
// for that rest and how far it has come; Ctrl+C ends the wait at once, closes the port and
// exits with 1.
TEST(CliDownload, InterruptEndsTheWaitForAKilledDownloadsRest) {
  // What a program wrote up to the first line holding `text` (or up to a quiet spell).
  const auto readUpTo = [](BackgroundProcess& process, const std::string& text) {
    std::string read;
    for (int quiet = 0; quiet < 3 && read.find(text) == std::string::npos;) {
      const std::string line = process.ReadLine(std::chrono::seconds(5));
      quiet = line.empty() ? quiet + 1 : 0;
      read += line + "\n";
    }
    return read;
  };
  DownloadEmulator sim({"--profile", "kd50", "--logs", "60000"});
  BackgroundProcess download(sim.CliArgv({"download"}), BackgroundProcess::Streams::ErrorWithOutput);
  const std::string out = readUpTo(download, "Downloading data: ");
  ASSERT_NE(out.find("Downloading data: "), std::string::npos) << out;
  download.SignalAndWait(SIGKILL);

  BackgroundProcess identify(sim.CliArgv({"identify"}), BackgroundProcess::Streams::ErrorWithOutput);
  const std::string waiting = readUpTo(identify, "still sending");
  ASSERT_NE(waiting.find("The logger is still sending the rest of a cancelled download: "), std::string::npos)
      << waiting;
  EXPECT_NE(waiting.find(" bytes received, package "), std::string::npos) << waiting;
  EXPECT_EQ(identify.SignalAndWait(SIGINT, std::chrono::seconds(5)), 1);
  EXPECT_NE(identify.ReadRest().find("The wait was cancelled and the port closed.\n"), std::string::npos);
}

TEST(CliDownload, EmptyMemoryWritesNoFile) {
  DownloadEmulator sim({"--profile", "pv608", "--logs", "0"});
  const ProcessResult r = sim.Cli({"download"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("No logs."), std::string::npos) << r.out;
  EXPECT_EQ(SavedPath(r.out), "");
  EXPECT_FALSE(std::filesystem::exists(sim.LogRoot() + "Logfiles"));
}

TEST(CliShow, BadFilesAreReportedClearly) {
  const std::string dir = ::testing::TempDir() + "datrel-show-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string empty = dir + "/empty.dtrl";
  { std::ofstream(empty).flush(); }
  for (const std::string& path : {empty, dir + "/missing.dtrl"}) {
    const ProcessResult r = RunProcess({kCli, "show", path});
    EXPECT_EQ(r.exitCode, 1) << path;
    EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace datrel::test

namespace datrel::test {
namespace {

TEST(CliRealtime, SamplesSavesAndShows) {
  for (const char* profile : {"pv608", "kd50", "kd21", "kd22t8"}) {
    SCOPED_TRACE(profile);
    DownloadEmulator sim({"--profile", profile, "--cfg", "SamplingInterval=1"});
    const ProcessResult r = sim.Cli({"realtime", "--samples", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string path = SavedPath(r.out);
    ASSERT_FALSE(path.empty()) << r.out;
    const ProcessResult shown = RunProcess({kCli, "show", path, "--rows"});
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_EQ(RowLines(shown.out).size(), 3u) << shown.out;
  }
}

TEST(CliRealtime, LoggersWithoutReadingsAreRefused) {
  DownloadEmulator sim({"--profile", "pv270"});
  const ProcessResult r = sim.Cli({"realtime", "--samples", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("This logger has no realtime readings."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace datrel::test
