// Every export is written under a hidden temporary name in the target's folder and renamed
// over the target once complete (base/atomic_file.h), so a failed export never leaves a
// partial file under the chosen name. The writers are libraries that take a file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/atomic_file.h"
#include "base/result.h"

namespace datrel {

// Reserves a new, empty temporary file ".<name>.part<pid>-<n>" beside `target` for a writer
// that opens staged.tempPath() itself, or with `keepOpen` for WriteExport; a file it replaces
// keeps its permissions. An I/O failure with the text for the operator when it cannot.
Status StageExport(StagedFile& staged, const std::filesystem::path& target, bool keepOpen = false);
// Appends to a file staged with `keepOpen`; a failure names the target and the system's cause.
Status WriteExport(StagedFile& staged, const std::filesystem::path& target,
                   std::span<const std::uint8_t> bytes);
// Flushes the temporary file to disk and renames it over `target`.
Status CommitExport(StagedFile& staged, const std::filesystem::path& target);

// "Cannot write <path>: <reason>." for the operator.
std::string WriteFailureText(const std::filesystem::path& path, const std::string& reason);

}  // namespace datrel
