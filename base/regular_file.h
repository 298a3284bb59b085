// Opening files that come from outside (log files, workbooks, the settings, secrets, ports and
// connection files) for reading. A plain open of a FIFO waits for a writer, and a device may
// never answer, so the file is opened without blocking and anything but a regular file is
// refused before a byte is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace datrel {

struct RegularFile {
  UniqueFd fd;              // open for blocking reads; invalid when refused
  std::uint64_t size = 0;   // the size when it was opened
  int error = 0;            // errno of the open or fstat
  bool notRegular = false;  // a FIFO, device, socket or folder

  bool ok() const { return fd.Valid(); }
  // Why it was refused, for a message after the path: "is not a regular file" or errno's text.
  std::string Problem() const;
};

RegularFile OpenRegularFile(const std::filesystem::path& path);

// Reads up to `maxBytes` from the start of a regular file into `out` (cleared first); a read
// error sets `error`, leaves `fd` closed and `out` empty.
RegularFile ReadRegularFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                            std::size_t maxBytes);

}  // namespace datrel
