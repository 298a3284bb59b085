/*
 * Opens a path and judges the opened descriptor, then returns it or the reason for refusal; the
 * bounded read builds on that and reports its own failure the same way, through ok().
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace datrel {

std::string RegularFile::Problem() const {
  // Tested first because `error` is still 0 in this case.
  if (notRegular) return "is not a regular file";
  return std::strerror(error);
}

RegularFile OpenRegularFile(const std::filesystem::path& path) {
  RegularFile file;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    file.error = errno;
    return file;
  }
  struct stat info {};
  // Asks the descriptor, so a path replaced after the open cannot change the answer.
  if (::fstat(fd.Get(), &info) != 0) {
    file.error = errno;
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.notRegular = true;
    return file;
  }
  // Reads of a regular file never block anyway; readers expect the usual blocking mode.
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  file.size = static_cast<std::uint64_t>(info.st_size);
  // Set last: on the earlier returns `file.fd` stays invalid and the local descriptor closes
  // itself.
  file.fd = std::move(fd);
  return file;
}

RegularFile ReadRegularFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                            std::size_t maxBytes) {
  out.clear();
  RegularFile file = OpenRegularFile(path);
  if (!file.ok()) return file;
  // With 5000 bytes and a `maxBytes` of 4096, `out` gets 4096 while `file.size` stays 5000, which
  // shows the cut.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, maxBytes)));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(file.fd.Get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = errno;
      file.fd.Reset();
      out.clear();
      return file;
    }
    if (n == 0) break;  // it shrank while read
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return file;
}

}  // namespace datrel
