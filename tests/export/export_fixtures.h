// Logs, temporary folders and a few file helpers shared by the export tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_data_set.h"
#include "tests/temp_folder.h"

#include "base/result.h"

namespace datrel::test {

namespace fs = std::filesystem;

// A log of `rows` rows from 2018-01-01 00:00:00, one row every 61 seconds; channel c of row k holds
// (c + 1) * 10 + k * 0.37 - 5 (negative values in the first rows).
inline std::unique_ptr<LogDataSet> MakeLog(std::size_t channels, std::size_t rows,
                                           std::string_view serial = "1234567890",
                                           std::string_view name = "Cold Room 2") {
  auto log = std::make_unique<LogDataSet>();
  log->identity.Name.fill(0);
  std::copy(name.begin(), name.end(), log->identity.Name.begin());
  log->identity.LoggerId.fill(0);
  std::copy_n(serial.begin(), std::min<std::size_t>(serial.size(), 10), log->identity.LoggerId.begin());
  log->ChannelCount = static_cast<std::uint32_t>(channels);
  const ChannelUnit units[8] = {0, 1, 7, 0, 1, 2, 3, 4};
  for (std::size_t ch = 0; ch < channels; ++ch) {
    log->SetChannelUnit(units[ch], ch);
    log->channels[ch].Decimals = 1;
    log->channels[ch].Visible = true;
    log->identity.ConfigChannelName[ch] = "CH" + std::to_string(ch + 1);
  }
  for (std::size_t k = 0; k < rows; ++k) {
    const std::time_t when = 1514764800 + static_cast<std::time_t>(k) * 61;  // 2018-01-01
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char time[32];
    std::strftime(time, sizeof time, "%Y%m%d%H%M%S", &parts);
    float values[8];
    for (std::size_t ch = 0; ch < 8; ++ch) {
      values[ch] = static_cast<float>((ch + 1) * 10.0 + k * 0.37 - 5.0);
    }
    EXPECT_TRUE(log->AppendRow(std::span<const char>(time, kSampleTimeSize),
                               std::span<const float>(values, channels)));
  }
  return log;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell command and returns its standard output; `status` gets its exit status.
inline std::string CommandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int rc = ::pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// The words of one page of a PDF as pdftotext (poppler-utils) lays them out, lines with single
// spaces, empty lines left out.
inline std::vector<std::string> PageLines(const std::string& path, std::size_t page) {
  const std::string n = std::to_string(page);
  const std::string out = CommandOutput("pdftotext -layout -f " + n + " -l " + n + " '" + path + "' -");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::string squeezed;
    std::istringstream words(line);
    for (std::string word; words >> word;) squeezed += (squeezed.empty() ? "" : " ") + word;
    if (!squeezed.empty()) lines.push_back(squeezed);
  }
  return lines;
}

// A status as a test shows it: fails with the failure's text.
inline ::testing::AssertionResult Done(const Status& status) {
  if (status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.text();
}

}  // namespace datrel::test
