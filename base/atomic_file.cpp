#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string>

namespace datrel {
namespace {

// Only a name already taken leads to another attempt; other open errors end the search at once.
constexpr int kNameAttempts = 100;

// Gives each attempt in this process its own number, across threads too; the process id in the
// name separates processes.
std::atomic<unsigned> g_tempCounter{0};

void SyncFolder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the data is already on disk and the name in place.
  if (fd.Valid()) ::fsync(fd.Get());
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the process runs: one we may not signal runs too.
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::optional<pid_t> TemporaryFileWriter(std::string_view name, std::string_view tag) {
  const std::size_t dash = name.rfind('-');
  if (name.size() < 2 || name.front() != '.' || dash == std::string_view::npos ||
      !AllDigits(name.substr(dash + 1))) {
    return std::nullopt;
  }
  const std::string_view head = name.substr(0, dash);
  std::size_t digits = head.size();
  while (digits > 0 && head[digits - 1] >= '0' && head[digits - 1] <= '9') --digits;
  const std::string_view pidText = head.substr(digits);
  const std::string_view named = head.substr(0, digits);
  // "." and at least one character of the target's name before the tag.
  if (pidText.empty() || !named.ends_with(tag) || named.size() < tag.size() + 2) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  if (error != std::errc() || end != pidText.data() + pidText.size() || pid <= 0) return std::nullopt;
  return pid;
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view tag) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return;  // the write itself says what is wrong with the folder
  const std::time_t now = std::time(nullptr);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    const std::optional<pid_t> writer = TemporaryFileWriter(name, tag);
    if (!writer || *writer == ::getpid() || ProcessRuns(*writer)) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A pid can be seen from elsewhere (another namespace) while its write goes on: only
    // files older than any write are taken for left-overs, and only the user's own.
    if (info.st_uid != ::geteuid() || now - info.st_mtime < kStaleTemporaryAgeSeconds) continue;
    ::unlink(entry.path().c_str());
  }
}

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

  // A writer killed part way left its temporary file; nothing else would remove it.
  RemoveStaleTemporaryFiles(folder, options.tag);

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
    // No progress and no errno: reported as a full disk, since the loop might otherwise never end.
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

// A failed step skips the rest, and the destructor of staged then removes the temporary file, so
// tempPath in a failed result names a file already gone.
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
