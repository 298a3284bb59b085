/*
 * Turns a logger's serial number and last sample time into a file name, saves logs under it, and
 * lists, opens, renames and deletes the files of the log folder. Both saves take the same path:
 * standard name, folder, a usable name, the caller's saver, then TakeWrite, which records the file
 * in use. They differ in how they find a name: a download reads who holds it first, an import lets
 * the saver refuse it. The list groups names by the text before the first '_', which works because
 * the naming step replaces any '_' inside the serial number.
 */
#include "logdata/log_naming.h"

#include "logdata/log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace datrel {
namespace {

constexpr std::size_t kSerialChars = 10;
constexpr std::size_t kNamedTimeChars = 12;  // YYYYMMDDhhmm

// Characters that cannot stand in a name on this or the other systems the folder may be copied to.
bool IsForbiddenNameChar(unsigned char c) {
  // NUL is caught here, since the search below covers only the listed characters. Bytes from 0x80
  // up pass, so an operator may type a non-ASCII name; NameSafeChar replaces them itself.
  if (c < 0x20 || c == 0x7F) return true;
  return std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// unique_ptr does not call its deleter on a null pointer, so a failed opendir needs no special
// case.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string Reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// Keeps a name joined to the log folder inside that folder. A NUL is refused too, because it would
// cut the path short at c_str().
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// '*' matches any run of characters, as the folder enumeration of *_*.dtrl does.
bool MatchesListPattern(std::string_view name) {
  // The extension is cut off before the '_' is looked for, and at least one character must precede
  // it: "a_b.dtrl" matches, "ab.dtrl" does not.
  if (name.size() < 1 + kLogExtension.size()) return false;
  if (!name.ends_with(kLogExtension)) return false;
  return name.substr(0, name.size() - kLogExtension.size()).find('_') != std::string_view::npos;
}

// The needle must start at index 1 or later: for "_", the text "a_" passes and "_a" does not. A
// true result also proves that the text is not empty.
bool HasAfterFirst(std::string_view text, std::string_view needle) {
  return text.size() > 1 && text.substr(1).find(needle) != std::string_view::npos;
}

// Renames without ever replacing newPath; EEXIST when it exists.
int RenameNoReplace(const std::string& oldPath, const std::string& newPath) {
  // The kernel tests for the new name and moves the file in one step, so no other process can
  // create that name in between.
  if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  const int err = errno;
  // Only these two errors lead to the fallback; any other, EEXIST among them, is the final answer.
  if (err != EINVAL && err != ENOSYS) return err;
  // The file system cannot rename without replacing: a hard link fails on an existing name.
  if (::link(oldPath.c_str(), newPath.c_str()) != 0) return errno;
  // Between link and unlink the file has both names. If the old one cannot be removed, the new one
  // is taken back, and errno is saved first because that second unlink may change it.
  if (::unlink(oldPath.c_str()) != 0) {
    const int unlinkErr = errno;
    ::unlink(newPath.c_str());
    return unlinkErr;
  }
  return 0;
}

}  // namespace

std::string LogFolder(std::string_view logRoot) {
  std::string folder(logRoot);
  folder += kLogFolderName;
  return folder;
}

std::string LogFilePath(std::string_view logRoot, std::string_view fileName) {
  std::string path = LogFolder(logRoot);
  path += '/';
  path += fileName;
  return path;
}

char NameSafeChar(std::uint8_t byte) {
  if (byte >= 0x80 || byte == '.' || byte == '_' || IsForbiddenNameChar(byte)) {
    // Different serials can become alike here: "AB_1" and "AB.1" both give "AB-1". That is why a
    // download checks whose file already has the name.
    return kNameReplacement;
  }
  return static_cast<char>(byte);
}

Result<std::string> StandardLogName(const std::array<std::uint8_t, 10>& loggerId,
                                    std::string_view lastSampleTime, LogNameKind kind) {
  // The loops below read characters 0 to 11 without further checks, so a shorter time must stop
  // here.
  if (lastSampleTime.size() < kNamedTimeChars) {
    return Failure{FailureKind::Format, "the last sample time cannot name a file"};
  }
  std::string name;
  // Sized for the longer ending: 10 + 1 + 12 + 1 + 7 = 31 characters, enough for either kind.
  name.reserve(kSerialChars + 1 + kNamedTimeChars + 1 + kConvertedLogEnding.size());
  for (std::uint8_t b : loggerId) name.push_back(NameSafeChar(b));
  name.push_back('_');
  for (std::size_t i = 0; i < 8; ++i) name.push_back(NameSafeChar(lastSampleTime[i]));
  name.push_back('_');
  for (std::size_t i = 8; i < kNamedTimeChars; ++i) name.push_back(NameSafeChar(lastSampleTime[i]));
  name += kind == LogNameKind::Converted ? kConvertedLogEnding : kLogExtension;
  return name;
}

Result<std::string> StandardLogName(const LogDataSet& log, LogNameKind kind) {
  // Must come before the index below, as SampleCount() - 1 names no row in an empty log.
  if (log.SampleCount() == 0) return Failure{FailureKind::Refused, "no rows to save"};
  return StandardLogName(log.identity.LoggerId, log.SampleTime(log.SampleCount() - 1), kind);
}

std::string SaveFailedText(std::string_view cause) {
  std::string text(kSaveFailedText);
  if (!cause.empty()) {
    text += "\r\n";
    text += cause;
  }
  return text;
}

namespace {

// Creates the log folder with any missing parents.
Status MakeLogFolder(std::string_view logRoot) {
  std::error_code ec;
  const std::string folder = LogFolder(logRoot);
  std::filesystem::create_directories(folder, ec);
  // Success is judged by the error code, because create_directories also returns false when the
  // folder already exists.
  if (!ec) return Status::Done();
  return Status::Failed(FailureKind::Io,
                        SaveFailedText("Cannot create the folder \"" + folder + "\": " + ec.message() + "."),
                        folder + ": " + ec.message());
}

// The standard name of a downloaded log; without rows, the failure the operator is told.
Result<std::string> StandardNameToSave(const LogDataSet& log) {
  Result<std::string> name = StandardLogName(log, LogNameKind::Downloaded);
  if (!name) return Failure{name.failure().kind, std::string(kNothingToSaveText), name.failure().text};
  return name;
}

// The end of the write of a log saved as `name`: why it failed, or the file in use from now on.
SaveResult TakeWrite(const Status& written, const std::string& name, const std::string& path, LogDataSet& log,
                     CurrentLogFile& current) {
  // A failed write returns before the path and FullCount change. CurrentFileName is left to the
  // callers: a download sets it before the write, an import only after success.
  if (!written) {
    return Failure{written.kind(), SaveFailedText(written.text()), name + ": " + written.text()};
  }
  current.CurrentFilePath = path;
  // One more than the row count, as LoadLogFile sets it: 500 rows give 501.
  log.FullCount = log.SampleCount() + 1;
  return SavedLog{name, path, "Save the logs to " + name + "...", {}};
}

// A refusal whose text for the operator is the fixed save failure with its cause.
Failure SaveRefused(const std::string& cause) {
  return Failure{FailureKind::Refused, SaveFailedText(cause), cause};
}

enum class NameHolder { Nobody, SameLogger, Other };

// Who holds the file at `path`: a file that cannot be read as a log counts as another's, so
// that nothing unknown is written over.
NameHolder HolderOf(const std::string& path, const std::array<std::uint8_t, 10>& loggerId) {
  std::error_code ec;
  // A folder that cannot be looked into: the write says why.
  if (!std::filesystem::exists(path, ec)) return NameHolder::Nobody;
  LogFileMarks marks;
  if (!ReadLogFileMarks(path, marks).ok()) return NameHolder::Other;
  // Compares the raw ten bytes, not their name-safe form, so serials that differ only in a
  // replaced character are still told apart.
  return marks.loggerId == loggerId ? NameHolder::SameLogger : NameHolder::Other;
}

}  // namespace

std::string DownloadLogName(std::string_view standardName, int attempt) {
  if (attempt <= 0) return std::string(standardName);
  std::string_view stem = standardName;
  if (stem.ends_with(kLogExtension)) stem.remove_suffix(kLogExtension.size());
  // The standard name counts as the first, so attempt 1 gives "_2" and attempt 99 gives "_100".
  return std::string(stem) + "_" + std::to_string(attempt + 1) + std::string(kLogExtension);
}

SaveResult SaveDownloadedLog(LogDataSet& log, std::string_view logRoot, CurrentLogFile& current,
                             const LogSaver& saver, bool replaceExisting) {
  // Enough for any number of loggers whose serial numbers name files alike.
  constexpr int kMaxDownloadNames = 100;
  // Naming comes first, so a log without rows returns before the folder is created or `current` is
  // changed.
  const Result<std::string> standard = StandardNameToSave(log);
  if (!standard) return standard.failure();
  current.CurrentFileName = *standard;
  if (const Status folder = MakeLogFolder(logRoot); !folder) return *folder.failure();

  std::string name, path;
  NameHolder holder = NameHolder::Other;
  // Starting from Other makes the loop run at least once. It ends at the first name that is free
  // or the same logger's, and `name`, `path` and `holder` then describe that one file.
  for (int attempt = 0; attempt < kMaxDownloadNames && holder == NameHolder::Other; ++attempt) {
    name = DownloadLogName(*standard, attempt);
    path = LogFilePath(logRoot, name);
    holder = HolderOf(path, log.identity.LoggerId);
  }
  if (holder == NameHolder::Other) {
    return SaveRefused(*standard + ": every name up to " + DownloadLogName(*standard, kMaxDownloadNames - 1) +
                       " holds another logger's logs");
  }
  current.CurrentFileName = name;
  // A free name is written even when replacing is not allowed. On this refusal CurrentFileName is
  // already set, while CurrentFilePath and FullCount keep their old values.
  if (!replaceExisting && holder == NameHolder::SameLogger) {
    return Failure{FailureKind::Refused, std::string(kIncompleteNotSavedText),
                   name + ": an earlier file of that name was kept"};
  }
  // Calling an empty std::function would throw, so a missing saver becomes an ordinary I/O
  // failure.
  const Status written = saver ? saver(path) : Status::Failed(FailureKind::Io, "no log writer");
  SaveResult saved = TakeWrite(written, name, path, log, current);
  if (saved && name != *standard) saved->dialogText = std::string(kOtherLoggersFileText) + name + ".";
  return saved;
}

std::string ImportLogName(std::string_view standardName, int attempt) {
  if (attempt <= 0) return std::string(standardName);
  std::string_view stem = standardName;
  if (stem.ends_with(kLogExtension)) stem.remove_suffix(kLogExtension.size());
  std::string name(stem);
  name += kImportNameEnding;
  // Attempt 1 carries no number: the endings run "_import", "_import2", "_import3".
  if (attempt > 1) name += std::to_string(attempt);
  name += kLogExtension;
  return name;
}

SaveResult SaveImportedLog(LogDataSet& log, std::string_view logRoot, CurrentLogFile& current,
                           const LogSaver& saver) {
  // Enough for any folder a person keeps; past it something else is wrong.
  constexpr int kMaxImportNames = 1000;
  const Result<std::string> standard = StandardNameToSave(log);
  if (!standard) return standard.failure();
  if (const Status folder = MakeLogFolder(logRoot); !folder) return *folder.failure();
  // Checked once ahead of the loop, which calls the saver directly.
  if (!saver) return Failure{FailureKind::Io, {}, "no log writer"};
  for (int attempt = 0; attempt < kMaxImportNames; ++attempt) {
    const std::string name = ImportLogName(*standard, attempt);
    const std::string path = LogFilePath(logRoot, name);
    const Status written = saver(path);
    // The saver's refusal is itself the test for a taken name. Any other failure ends the search,
    // since it is not about the name, and TakeWrite reports it.
    if (written.Is(FailureKind::Refused)) continue;  // taken: the next name
    if (written) current.CurrentFileName = name;
    return TakeWrite(written, name, path, log, current);
  }
  return SaveRefused(*standard + ": every import name up to " + ImportLogName(*standard, kMaxImportNames - 1) +
                     " is taken");
}

bool IsListedName(std::string_view name) {
  // More than 7 characters: "a_.dtrl" has exactly 7 and is left out, "ab_.dtrl" has 8 and is
  // listed. Rename and delete use the same test to decide which files they may touch.
  return IsPlainName(name) && name.size() > 7 && name.front() != '.' && MatchesListPattern(name);
}

Result<FileListTree> RefreshFileList(std::string_view logRoot) {
  FileListTree tree;
  // With an empty root the folder would be the relative path "Logfiles" in the working directory.
  if (logRoot.empty()) return tree;
  const std::string folder = LogFolder(logRoot);
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) {
    // errno is copied before the string work below can change it. ENOENT only means that there is
    // no log folder yet, so the list is empty.
    const int err = errno;
    if (err != ENOENT) return Failure{FailureKind::Io, folder + ": " + Reason(err)};
    return tree;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    // The view points into the directory entry, which the next readdir may overwrite, so accepted
    // names are copied into `names`.
    const std::string_view name = entry->d_name;
    if (!IsListedName(name)) continue;
    // A folder or device with a log's name cannot be opened as a log.
    struct stat st {};
    // Looked up relative to the open directory. Flag 0 follows symbolic links, so a link to a
    // regular file is listed.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());  // byte order: std::string compares as unsigned char

  for (std::string& name : names) {
    std::string group = name.substr(0, name.find('_'));
    // Files of one group share the prefix up to and including '_', so sorting has put them side by
    // side and comparing with the last group is enough.
    if (tree.groups.empty() || tree.groups.back().text != group) {
      tree.groups.push_back({std::move(group), {}});
    }
    // Built before `name` is moved into the entry below.
    std::string path = LogFilePath(logRoot, name);
    LogFileMarks marks;
    std::string marksText;
    if (ReadLogFileMarks(path, marks).ok()) marksText = MarksText(marks.completeness, marks.origin);
    tree.groups.back().files.push_back({std::move(name), std::move(path), std::move(marksText)});
  }
  return tree;
}

bool OpensOnDoubleClick(std::string_view itemText) {
  // Group texts stop before their first '_' and the root text "Files" has none, so neither can
  // open.
  return itemText.size() > 7 && HasAfterFirst(itemText, "_") && IsPlainName(itemText);
}

bool OpenFromFileList(std::string_view itemText, std::string_view logRoot,
                      CurrentLogFile& current) {
  // `current` changes only for an item that passes. Whether the file exists is not looked at here;
  // the caller's load finds out.
  if (!OpensOnDoubleClick(itemText)) return false;
  current.CurrentFileName = std::string(itemText);
  current.CurrentFilePath = LogFilePath(logRoot, itemText);
  return true;
}

bool OffersFileMenu(std::string_view itemText) { return HasAfterFirst(itemText, "dtrl"); }

bool IsValidNewName(std::string_view newName) {
  if (!HasAfterFirst(newName, "_") || !HasAfterFirst(newName, kLogExtension)) return false;
  // front() is valid because the checks above fail for an empty name.
  if (newName.front() == '.' || newName.find("..") != std::string_view::npos) return false;
  return std::none_of(newName.begin(), newName.end(),
                      [](char c) { return IsForbiddenNameChar(static_cast<unsigned char>(c)); });
}

std::string DeleteConfirmText(std::string_view contextFile) {
  return "Are you sure to delete the log file " + std::string(contextFile) + "?";
}

namespace {

// The text stays empty so that the operator sees no message; only the trace gets the detail.
Status NotListed(std::string_view contextFile) {
  return Status::Failed(FailureKind::Refused, {}, std::string(contextFile) + ": not a log file of the list");
}

}  // namespace

Status RenameLogFile(std::string_view logRoot, std::string_view contextFile, std::string_view newName) {
  // Tested before the file to be renamed, so a mistyped name gets its message whichever item was
  // chosen.
  if (!IsValidNewName(newName)) {
    return Status::Failed(FailureKind::Usage, std::string(kInvalidNewNameText),
                          std::string(newName) + ": invalid new file name");
  }
  if (!IsListedName(contextFile)) return NotListed(contextFile);
  const int err = RenameNoReplace(LogFilePath(logRoot, contextFile), LogFilePath(logRoot, newName));
  if (err != 0) {
    return Status::Failed(FailureKind::Io, {},
                          "rename " + std::string(contextFile) + " to " + std::string(newName) + ": " + Reason(err));
  }
  return Status::Done();
}

Status DeleteLogFile(std::string_view logRoot, std::string_view contextFile) {
  // The path to unlink is built from this name, so one with a '/' or without the log extension
  // stops here.
  if (!IsListedName(contextFile)) return NotListed(contextFile);
  if (::unlink(LogFilePath(logRoot, contextFile).c_str()) != 0) {
    return Status::Failed(FailureKind::Io, {}, "delete " + std::string(contextFile) + ": " + Reason(errno));
  }
  return Status::Done();
}

}  // namespace datrel
