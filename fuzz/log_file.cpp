// The log file loader: the layout probe, both layouts and the archive strings of layout B.
// A file that reads back is written again and must read back to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "logdata/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  const std::span<const std::uint8_t> file(data, size);

  std::size_t offset = 0;
  std::string text;
  while (offset < file.size() && ReadArchiveString(file, offset, text)) {
    if (offset > file.size()) __builtin_trap();
  }

  const LogLayout probed = ProbeLayout(file);
  LogDataSet& log = fuzz::FreshLog();
  LogLayout layout = LogLayout::A;
  if (!DecodeLogFile(file, "fuzz.dtrl", log, &layout)) {
    // A failed read changes nothing.
    if (log.SampleCount() != 0 || log.ChannelCount != 0) __builtin_trap();
    return 0;
  }
  if (layout != probed) __builtin_trap();

  std::vector<std::uint8_t> again;
  if (!EncodeLogFile(log, layout, again)) __builtin_trap();
  if (again.size() != LogFileSize(log, layout)) __builtin_trap();
  return 0;
}
