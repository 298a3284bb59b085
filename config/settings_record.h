// The settings file "datrel.ini": a 1024-byte record of raw bytes (port, baud rate, display
// flags, the download folder), read at start and written at exit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.h"

#include "base/result.h"

namespace datrel {

inline constexpr std::size_t kSettingsRecordSize = 1024;
inline constexpr std::string_view kSettingsFileName = "datrel.ini";
inline constexpr std::uint8_t kSettingsPathEnd = 0x01;
inline constexpr std::size_t kSettingsPathOffset = 12;
// The longest LogRoot the record holds: the path and its end byte fill the rest.
inline constexpr std::size_t kSettingsMaxPathLength = kSettingsRecordSize - kSettingsPathOffset - 1;

using SettingsRecord = std::array<std::uint8_t, kSettingsRecordSize>;

// The record of the settings in memory. A LogRoot that does not fit (or holds the end byte)
// is left out with byte 11 at 0, so the next start falls back to the default folder instead
// of a cut path.
SettingsRecord EncodeSettingsRecord(const Settings& settings);
bool SettingsPathFits(std::string_view logRoot);

// Takes what the bytes hold into `settings`; what a short file lacks keeps its value (the
// defaults). A path without its end byte inside the bytes is ignored. LogRoot gets a
// trailing '/'. Never reads past `bytes`.
void DecodeSettingsRecord(std::span<const std::uint8_t> bytes, Settings& settings);

// The per-user folders: $XDG_CONFIG_HOME/datrel (settings, secrets) and
// $XDG_DATA_HOME/datrel/ (default LogRoot, ends with '/').
std::string DefaultConfigDir();
std::string DefaultLogRoot();
// The folder path with a '/' at its end, as a log root is kept; an empty path stays empty.
std::string WithSlash(std::string folder);
std::string SettingsFilePath(const std::string& configDir);

// Reads the file (up to 1024 bytes) into `settings`; false when it cannot be read, in which
// case nothing changes.
bool ReadSettingsFile(const std::string& path, Settings& settings);
// Writes the 1024 bytes through a staged file renamed over the old one, creating the folder
// when missing. Fails as I/O with the reason; the earlier file then stays as it was.
Status WriteSettingsFile(const std::string& path, const Settings& settings);

// Creates LogRoot + "Logfiles" (one level) when it does not exist; false when it cannot.
bool CreateLogFolder(std::string_view logRoot);

}  // namespace datrel
