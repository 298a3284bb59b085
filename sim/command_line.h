// datrel-sim's options, parsed without touching the system so they can be tested.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/emulator.h"

namespace datrel::sim {

struct CommandLine {
  EmulatorSettings settings;
  std::string link;  // empty: the default place under the runtime folder
  std::string recordFile;  // empty: requests are not written out
  bool trace = false;
  bool listProfiles = false;
  bool help = false;
};

struct ParseResult {
  std::optional<CommandLine> commandLine;
  std::string error;  // set when commandLine is empty
};

// `args` without the program name. Options apply on top of the profile wherever they stand.
ParseResult ParseCommandLine(std::span<const std::string_view> args);

std::string UsageText();
std::string ProfileListing();

}  // namespace datrel::sim
