// Files written whole or not at all. The content goes to a hidden temporary file in the
// target's folder, is flushed to disk and renamed over the target, and the folder is flushed
// after it; a failed write leaves the old file (or none) under the target name and removes
// the temporary file. The callers word the failures: the result says which step failed and
// its errno.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/unique_fd.h"

namespace datrel {

enum class AtomicWriteStep {
  None,      // nothing failed
  Name,      // the target names no file: empty, "." or ".."
  Create,    // the temporary file cannot be created
  Write,
  Flush,     // fsync, or opening the temporary file again to do it
  Close,
  Rename,    // moving the temporary file over the target
  Unstaged,  // Commit without a staged file, or once more after it
};

struct AtomicWriteResult {
  AtomicWriteStep step = AtomicWriteStep::None;
  int error = 0;  // errno of the failed step; 0 for Name and Unstaged
  // The temporary file; when Create failed, the name it tried last (its folder is the
  // target's). Empty for Name and Unstaged.
  std::filesystem::path tempPath;

  bool ok() const { return step == AtomicWriteStep::None; }
};

struct AtomicFileOptions {
  // The temporary file is "." + target name + tag + "<pid>-<n>": hidden, and never matched by
  // a pattern on the target's extension.
  std::string_view tag = ".tmp";
  // The file's rights. Without, a file that replaces a regular file keeps that file's rights
  // and a new file gets 0666 less the umask; so does one that replaces a symbolic link (the
  // link itself is replaced, its target left as it was).
  std::optional<mode_t> mode;
  // Commit fails (Rename, EEXIST) rather than replace a file of the target's name: the new
  // file is linked in, which no other writer can race.
  bool keepExisting = false;
};

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();  // removes the temporary file unless it was committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates a new, empty temporary file for `target` and keeps it open. A file staged before
  // and not committed is removed.
  AtomicWriteResult Create(const std::filesystem::path& target,
                           const AtomicFileOptions& options = {});
  const std::filesystem::path& tempPath() const { return temp_; }
  // Appends to the temporary file; a write cut short by a signal goes on.
  AtomicWriteResult Write(std::span<const std::uint8_t> bytes);
  // For a writer that opens tempPath() itself: closes the descriptor now, and Commit flushes
  // the file through its path.
  void CloseDescriptor() { fd_.Reset(); }
  // Flushes and closes the temporary file, renames it over the target and flushes the folder.
  AtomicWriteResult Commit();

 private:
  AtomicWriteResult Failed(AtomicWriteStep step, int error) const;
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool keepExisting_ = false;
  UniqueFd fd_;
  bool committed_ = false;
};

// The writer's pid when `name` is one of our temporary names with this tag
// (".<name><tag><pid>-<n>"); nothing otherwise.
std::optional<pid_t> TemporaryFileWriter(std::string_view name, std::string_view tag);

// How old a temporary file of a process that no longer runs must be to be removed.
inline constexpr long kStaleTemporaryAgeSeconds = 10 * 60;

// Removes the temporary files with this tag in `folder` that a killed writer left: regular
// files of this user, whose pid runs no process, older than kStaleTemporaryAgeSeconds.
// StagedFile::Create does this for the folder it writes into.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view tag);

// Create, Write and Commit in one.
AtomicWriteResult WriteFileAtomically(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes,
                                      const AtomicFileOptions& options = {});

}  // namespace datrel
