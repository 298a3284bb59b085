// A scenario's workplace: a log folder holding earlier saved logs, the emulator on its own
// link, and datrel-cli runs against it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logdata/log_file.h"
#include "process.h"

namespace datrel::test {

inline const std::string kCli = DATREL_CLI_PATH;
inline const std::string kSim = DATREL_SIM_PATH;

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text after the last "Saved: " line, or "".
inline std::string SavedPath(const std::string& out) {
  const std::string key = "Saved: ";
  const std::size_t at = out.rfind(key);
  if (at == std::string::npos) return "";
  const std::size_t end = out.find('\n', at);
  return out.substr(at + key.size(), end - at - key.size());
}

class FaultWorkplace {
 public:
  FaultWorkplace() {
    static int counter = 0;
    base_ = ::testing::TempDir() + "datrel-fault-" + std::to_string(getpid()) + "-" +
            std::to_string(++counter);
    std::filesystem::create_directories(base_);
    logRoot_ = base_ + "/root/";
    link_ = base_ + "/tty";
    std::filesystem::create_directories(logRoot_ + "Logfiles");
    WriteEarlierLogs();
  }
  ~FaultWorkplace() {
    sim_.reset();
    before_.reset();
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }

  const std::string& Base() const { return base_; }
  const std::string& Link() const { return link_; }
  const std::string& LogRoot() const { return logRoot_; }
  void SetLogRoot(std::string root) { logRoot_ = std::move(root); }

  void StartSim(const std::vector<std::string>& options) {
    sim_.reset();
    std::vector<std::string> argv{kSim, "--link", link_};
    argv.insert(argv.end(), options.begin(), options.end());
    sim_ = std::make_unique<BackgroundProcess>(argv);
    banner_ = sim_->ReadLine();
  }
  const std::string& Banner() const { return banner_; }
  // Another device on a port listed before the emulator's: from now on datrel-cli finds both
  // through DATREL_PORTS, that one first, instead of being told the emulator's port.
  void StartDeviceListedBefore(const std::vector<std::string>& options) {
    std::vector<std::string> argv{kSim, "--link", base_ + "/tty-before"};
    argv.insert(argv.end(), options.begin(), options.end());
    before_ = std::make_unique<BackgroundProcess>(argv);
    before_->ReadLine();
  }

  // datrel-cli with this workplace's folders and port, `--yes` and the command.
  std::vector<std::string> CliArgs(const std::vector<std::string>& command,
                                   const std::string& port = "") const {
    std::vector<std::string> argv{kCli, "--config-dir", base_ + "/config", "--log-root", logRoot_};
    if (!before_ || !port.empty()) {
      argv.push_back("--port");
      argv.push_back(port.empty() ? link_ : port);
    }
    argv.push_back("--yes");
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }
  ProcessResult Cli(const std::vector<std::string>& command, const std::string& port = "") const {
    std::vector<std::string> env;
    if (before_) env.push_back("DATREL_PORTS=" + base_ + "/tty-before:" + link_);
    return RunProcess(CliArgs(command, port), env, std::chrono::seconds(90));
  }

  // Every file that was in the log folder before the scenario, other than `except`, still
  // holds its bytes.
  void ExpectEarlierFilesUnchanged(const std::string& except = "") const {
    for (const auto& [path, bytes] : earlier_) {
      if (path == except) continue;
      EXPECT_EQ(ReadBytes(path), bytes) << path << " changed";
    }
  }
  // The next Connect works: the logger is identified again.
  void ExpectNextConnectWorks() const {
    const ProcessResult r = Cli({"identify"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("LoggerType: "), std::string::npos) << r.out;
  }

 private:
  // Two logs saved before: one of another logger and one under the name a clean download of
  // the default emulator gets, so an overwrite by a failed download shows.
  void WriteEarlierLogs() {
    LogDataSet log;
    log.ChannelCount = 2;
    log.SetChannelUnit(kUnitCelsius, 0);
    log.SetChannelUnit(kUnitHumidity, 1);
    const char id[] = "PV60899999";
    std::copy_n(id, 10, log.identity.LoggerId.begin());
    const float values[2] = {21.5f, 48.0f};
    log.AppendRow(std::string_view("20261130120000"), values);
    const std::string other = logRoot_ + "Logfiles/PV60899999_20261130_1200.dtrl";
    EXPECT_TRUE(SaveLayoutB(other, log).ok());
    earlier_[other] = ReadBytes(other);
  }

  std::string base_;
  std::string logRoot_;
  std::string link_;
  std::string banner_;
  std::unique_ptr<BackgroundProcess> sim_;
  std::unique_ptr<BackgroundProcess> before_;
  std::map<std::string, std::string> earlier_;
};

}  // namespace datrel::test
