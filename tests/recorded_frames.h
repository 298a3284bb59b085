// Reading back the requests datrel-sim wrote with --record: one frame a line, in hex.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "wire/frame.h"

namespace datrel::test {

// The frames in the order received; with `command`, only those carrying that command byte.
inline std::vector<std::vector<std::uint8_t>> ReadRecordedFrames(
    const std::string& path, std::optional<std::uint8_t> command = std::nullopt) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream hex(line);
    std::vector<std::uint8_t> frame;
    unsigned byte = 0;
    while (hex >> std::hex >> byte) frame.push_back(static_cast<std::uint8_t>(byte));
    if (!command || (frame.size() > kCommandOffset && frame[kCommandOffset] == *command)) {
      frames.push_back(std::move(frame));
    }
  }
  return frames;
}

}  // namespace datrel::test
