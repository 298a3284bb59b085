/*
 * Turns the in-memory settings into a fixed-size byte record and back, and moves that record to
 * and from disk. Encoding and decoding share the offset constants below, so a changed offset must
 * suit both directions and the files already written. Reading decodes whatever bytes the file gave
 * over the settings passed in, which should therefore hold their defaults first. Writing encodes
 * the complete record before it touches the target. The remaining functions build the per-user
 * paths and create the log folder.
 */
#include "config/settings_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/atomic_file.h"
#include "base/regular_file.h"

namespace datrel {

namespace {

constexpr std::size_t kPortOffset = 0;
constexpr std::size_t kBaudOffset = 1;
constexpr std::size_t kReservedOffset = 5;
constexpr std::size_t kFlagsOffset = 6;
constexpr std::size_t kPathFlagOffset = 11;

// A variable that is set but empty counts as unset. Without either variable the result is relative
// to the working directory, for example "./datrel". The leaf is appended unchanged, which is how
// the log root gets its trailing slash.
std::string FromEnv(const char* xdgName, const char* homeFallback, const char* leaf) {
  if (const char* xdg = std::getenv(xdgName); xdg && *xdg) return std::string(xdg) + "/" + leaf;
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/" + homeFallback + "/" + leaf;
  }
  return std::string("./") + leaf;
}

}  // namespace

// The longest path is 1024 - 12 - 1 = 1011 bytes, which puts the end byte at index 1023, the last
// of the record. A path containing the end byte is refused because decoding would stop there and
// yield a shorter path.
bool SettingsPathFits(std::string_view logRoot) {
  return logRoot.size() <= kSettingsMaxPathLength &&
         logRoot.find(static_cast<char>(kSettingsPathEnd)) == std::string_view::npos;
}

SettingsRecord EncodeSettingsRecord(const Settings& s) {
  SettingsRecord r{};
  r[kPortOffset] = static_cast<std::uint8_t>(s.PortNumber & 0xFF);
  // Only three bytes of the rate are kept, low byte first: 19200 is 0x4B00 and is stored as 00 4B
  // 00 00.
  const std::uint32_t baud = static_cast<std::uint32_t>(s.BaudRate) & 0x00FFFFFFu;
  r[kBaudOffset] = static_cast<std::uint8_t>(baud & 0xFF);
  r[kBaudOffset + 1] = static_cast<std::uint8_t>((baud >> 8) & 0xFF);
  r[kBaudOffset + 2] = static_cast<std::uint8_t>((baud >> 16) & 0xFF);
  r[kBaudOffset + 3] = 0;
  r[kReservedOffset] = s.ReservedByte;
  const bool flags[5] = {s.ShowDewPoint, s.ShowTHCombined, s.ShowHighLowLines,
                         s.ShowDeleteAfterSync, s.ShowExcelComma};
  for (std::size_t i = 0; i < 5; ++i) r[kFlagsOffset + i] = flags[i] ? 1 : 0;
  // When the path does not fit, the flag stays 0 from the zeroed record and decoding keeps the
  // LogRoot it was given.
  if (SettingsPathFits(s.LogRoot)) {
    r[kPathFlagOffset] = 1;
    std::memcpy(r.data() + kSettingsPathOffset, s.LogRoot.data(), s.LogRoot.size());
    r[kSettingsPathOffset + s.LogRoot.size()] = kSettingsPathEnd;
  }
  return r;
}

void DecodeSettingsRecord(std::span<const std::uint8_t> b, Settings& s) {
  const std::size_t n = b.size();
  if (n > kPortOffset) s.PortNumber = b[kPortOffset];
  // The rate is taken only when its four bytes are all present, since a partial one would be a
  // different number.
  if (n >= kBaudOffset + 4) {
    s.BaudRate = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[kBaudOffset]) |
                                           (static_cast<std::uint32_t>(b[kBaudOffset + 1]) << 8) |
                                           (static_cast<std::uint32_t>(b[kBaudOffset + 2]) << 16) |
                                           (static_cast<std::uint32_t>(b[kBaudOffset + 3]) << 24));
  }
  if (n > kReservedOffset) s.ReservedByte = b[kReservedOffset];
  bool* flags[5] = {&s.ShowDewPoint, &s.ShowTHCombined, &s.ShowHighLowLines,
                    &s.ShowDeleteAfterSync, &s.ShowExcelComma};
  // The order of this array must match the one in EncodeSettingsRecord, because position alone
  // ties a byte to its flag.
  for (std::size_t i = 0; i < 5; ++i) {
    if (n > kFlagsOffset + i) *flags[i] = b[kFlagsOffset + i] != 0;
  }
  if (n <= kPathFlagOffset || b[kPathFlagOffset] != 1) return;
  // Bytes beyond the record size are not searched, even when the span is longer.
  const std::size_t limit = std::min(n, kSettingsRecordSize);
  for (std::size_t i = kSettingsPathOffset; i < limit; ++i) {
    if (b[i] != kSettingsPathEnd) continue;
    // An empty LogRoot is encoded as flag 1 followed directly by the end byte, so this case does
    // arise from our own records.
    if (i == kSettingsPathOffset) return;  // an empty path names no folder
    std::string path(reinterpret_cast<const char*>(b.data() + kSettingsPathOffset),
                     i - kSettingsPathOffset);
    // A zero byte would cut the path short in system calls that take C strings.
    if (path.find('\0') != std::string::npos) return;
    if (path.back() != '/') path += '/';
    s.LogRoot = std::move(path);
    return;
  }
}

std::string DefaultConfigDir() { return FromEnv("XDG_CONFIG_HOME", ".config", "datrel"); }

std::string DefaultLogRoot() { return FromEnv("XDG_DATA_HOME", ".local/share", "datrel/"); }

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string SettingsFilePath(const std::string& configDir) {
  std::string path = configDir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(kSettingsFileName);
}

// Decoding starts only after a successful read, so a failure leaves the settings untouched.
bool ReadSettingsFile(const std::string& path, Settings& settings) {
  std::vector<std::uint8_t> record;
  if (!ReadRegularFile(path, record, kSettingsRecordSize).ok()) return false;
  DecodeSettingsRecord(record, settings);
  return true;
}

Status WriteSettingsFile(const std::string& path, const Settings& settings) {
  std::error_code ec;
  const std::filesystem::path target(path);
  // The error code is not examined here; a folder that is still missing makes the staged write
  // below fail, and that failure is reported.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const SettingsRecord record = EncodeSettingsRecord(settings);
  // Something other than a file under the name (a FIFO would hold the exit until someone reads
  // it) is left alone.
  struct stat info {};
  // A missing target passes this test, as does a symbolic link to a regular file, because stat
  // follows links.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return Status::Failed(FailureKind::Io, path + " is not a regular file");
  }
  // Staged and renamed: a write that fails part way (a full disk) keeps the earlier settings.
  const AtomicWriteResult written = WriteFileAtomically(target, record);
  if (written.ok()) return Status::Done();
  const char* step = "";
  switch (written.step) {
    case AtomicWriteStep::Create: step = "cannot create a file beside it: "; break;
    case AtomicWriteStep::Write: step = "writing failed: "; break;
    case AtomicWriteStep::Flush:
    case AtomicWriteStep::Close: step = "flushing failed: "; break;
    case AtomicWriteStep::Rename: step = "renaming into place failed: "; break;
    case AtomicWriteStep::Name:
    case AtomicWriteStep::Unstaged:
    case AtomicWriteStep::None:
      return Status::Failed(FailureKind::Io, path + ": it does not name a file");
  }
  return Status::Failed(FailureKind::Io, path + ": " + step + std::strerror(written.error));
}

// The name is joined without a separator, so logRoot must end with '/': "/data/" gives
// "/data/Logfiles".
bool CreateLogFolder(std::string_view logRoot) {
  const std::string folder = std::string(logRoot) + "Logfiles";
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  struct stat st {};
  // mkdir also fails when the name exists; that counts as success if it is a directory, or a link
  // to one.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace datrel
