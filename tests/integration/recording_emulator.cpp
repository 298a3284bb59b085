/*
 * Runs datrel-sim in the background and datrel-cli against it, and gives tests the frames that the
 * emulator received. The constructor names the link and the record file by process id and counter,
 * then waits for the banner line before any command can run. Each query reads the record file
 * anew, so its result grows as commands run.
 */
#include "recording_emulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "wire/frame.h"
#include "tests/recorded_frames.h"

namespace datrel::test {

RecordingEmulator::RecordingEmulator(std::vector<std::string> options) {
  static int counter = 0;
  const std::string base = ::testing::TempDir() + "datrel-rec-" + std::to_string(getpid()) + "-" +
                           std::to_string(++counter);
  link_ = base + ".tty";
  record_ = base + ".frames";
  std::vector<std::string> argv{DATREL_SIM_PATH, "--link", link_, "--record", record_};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<BackgroundProcess>(argv);
  banner_ = process_->ReadLine();
}

RecordingEmulator::~RecordingEmulator() { std::remove(record_.c_str()); }

ProcessResult RecordingEmulator::Cli(std::vector<std::string> command, bool yes) const {
  std::vector<std::string> argv{DATREL_CLI_PATH, "--config-dir",
                                ::testing::TempDir() + "no-config", "--port", link_};
  if (yes) argv.push_back("--yes");
  argv.insert(argv.end(), command.begin(), command.end());
  return RunProcess(argv);
}

std::vector<Frame> RecordingEmulator::Received() const { return ReadRecordedFrames(record_); }

std::vector<Frame> RecordingEmulator::ReceivedWithCommand(std::uint8_t command) const {
  return ReadRecordedFrames(record_, command);
}

std::vector<std::uint8_t> RecordingEmulator::Commands() const {
  std::vector<std::uint8_t> out;
  // A frame too short to hold a command byte counts as 0, so the result keeps one entry per frame
  // received.
  for (const Frame& f : Received()) out.push_back(f.size() > kCommandOffset ? f[kCommandOffset] : 0);
  return out;
}

}  // namespace datrel::test
