// datrel-sim on a pseudo-terminal of its own, recording every request frame it receives, and
// datrel-cli run against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace datrel::test {

using Frame = std::vector<std::uint8_t>;

class RecordingEmulator {
 public:
  explicit RecordingEmulator(std::vector<std::string> options);
  ~RecordingEmulator();
  RecordingEmulator(const RecordingEmulator&) = delete;
  RecordingEmulator& operator=(const RecordingEmulator&) = delete;

  // datrel-cli on the emulator's link with no settings folder; `yes` answers its questions OK.
  ProcessResult Cli(std::vector<std::string> command, bool yes = true) const;

  // Every request frame received so far, in order.
  std::vector<Frame> Received() const;
  std::vector<Frame> ReceivedWithCommand(std::uint8_t command) const;
  // The command byte of each frame received.
  std::vector<std::uint8_t> Commands() const;
  const std::string& Banner() const { return banner_; }
  const std::string& Link() const { return link_; }

 private:
  std::string link_;
  std::string record_;
  std::string banner_;
  std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace datrel::test
