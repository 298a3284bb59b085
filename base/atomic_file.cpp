#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace datrel {
namespace {

constexpr int kNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

void SyncFolder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the data is already on disk and the name in place.
  if (fd.Valid()) ::fsync(fd.Get());
}

}  // namespace

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Discard() {
  fd_.Reset();
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
  temp_.clear();
}

AtomicWriteResult StagedFile::Failed(AtomicWriteStep step, int error) const {
  return {step, error, temp_};
}

AtomicWriteResult StagedFile::Create(const std::filesystem::path& target,
                                     const AtomicFileOptions& options) {
  Discard();
  committed_ = false;
  target_ = target;
  keepExisting_ = options.keepExisting;
  const std::string fileName = target.filename().string();
  if (fileName.empty() || fileName == "." || fileName == "..") {
    return {AtomicWriteStep::Name, 0, {}};
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::filesystem::path candidate;
  const mode_t createMode = options.mode.value_or(0666);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    candidate = folder / ("." + fileName + std::string(options.tag) + std::to_string(::getpid()) +
                          "-" + std::to_string(g_tempCounter.fetch_add(1)));
    fd_.Reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
    if (fd_.Valid() || errno != EEXIST) break;
  }
  if (!fd_.Valid()) return {AtomicWriteStep::Create, errno, candidate};
  temp_ = std::move(candidate);

  if (options.mode) {
    ::fchmod(fd_.Get(), *options.mode);  // the umask may have taken rights away
  } else {
    // The rename replaces a symbolic link itself, so the rights of whatever it points to are
    // not the new file's: only a regular file under the target name passes its rights on.
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      ::fchmod(fd_.Get(), old.st_mode & 07777);
    }
  }
  return {};
}

AtomicWriteResult StagedFile::Write(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const std::size_t chunk = std::min<std::size_t>(size, 1u << 30);
    const ssize_t written = ::write(fd_.Get(), data, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failed(AtomicWriteStep::Write, errno);
    }
    if (written == 0) return Failed(AtomicWriteStep::Write, ENOSPC);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

AtomicWriteResult StagedFile::Commit() {
  if (temp_.empty() || committed_) return {AtomicWriteStep::Unstaged, 0, {}};
  if (!fd_.Valid()) {
    fd_.Reset(::open(temp_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.Valid()) return Failed(AtomicWriteStep::Flush, errno);
  }
  if (::fsync(fd_.Get()) != 0) return Failed(AtomicWriteStep::Flush, errno);
  if (!fd_.Close()) return Failed(AtomicWriteStep::Close, errno);
  if (keepExisting_) {
    if (::link(temp_.c_str(), target_.c_str()) != 0) return Failed(AtomicWriteStep::Rename, errno);
    ::unlink(temp_.c_str());
  } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    return Failed(AtomicWriteStep::Rename, errno);
  }
  committed_ = true;
  SyncFolder(temp_.parent_path());
  return {};
}

AtomicWriteResult WriteFileAtomically(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes,
                                      const AtomicFileOptions& options) {
  StagedFile staged;
  AtomicWriteResult result = staged.Create(target, options);
  if (result.ok()) result = staged.Write(bytes);
  if (result.ok()) result = staged.Commit();
  return result;
}

}  // namespace datrel
