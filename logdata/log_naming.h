// Log file names, the log folder, the file list and its rename and delete commands.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "logdata/log_data_set.h"

namespace datrel {

inline constexpr std::string_view kLogFolderName = "Logfiles";
inline constexpr std::string_view kLogExtension = ".dtrl";
inline constexpr std::string_view kConvertedLogEnding = "_C.dtrl";
inline constexpr char kNameReplacement = '-';

// Texts the operator sees.
inline constexpr std::string_view kSaveFailedText =
    "\r\n Save Failed. File Path no found, Please configuration download path or delete file "
    "datrel.ini.";
// The save failure with its cause on a line of its own ("Cannot save "<path>": ... No space
// left on device."): the fixed text alone sends the operator to the wrong fix.
std::string SaveFailedText(std::string_view cause);
inline constexpr std::string_view kNothingToSaveText =
    "No samples to save: no log file was written.";
// An incomplete download is not written over a log file of the same name.
inline constexpr std::string_view kIncompleteNotSavedText =
    "\r\nThe download is incomplete and a log file of the same name exists: that file was kept "
    "and the logs received were not saved.";
// A download never replaces another logger's file (serial numbers that name files alike).
inline constexpr std::string_view kOtherLoggersFileText =
    "\r\nA log file of that name holds the logs of another logger: this download was saved as ";
inline constexpr std::string_view kInvalidNewNameText = "Invalid new file name.";
inline constexpr std::string_view kFileListRootText = "Files";
inline constexpr std::string_view kFileMenuPopupText = "Operation";
inline constexpr std::string_view kRenameCommandText = "Rename";
inline constexpr std::string_view kDeleteCommandText = "Delete";
inline constexpr std::string_view kRenameCaption = "Rename";
inline constexpr std::string_view kRenameFormatLabel = "Format: *_*.dtrl";
inline constexpr std::string_view kRenameNewNameLabel = "New Name:";

// The log in use: the document title and the file that a reload reads.
struct CurrentLogFile {
  std::string CurrentFileName;
  std::string CurrentFilePath;
};

enum class LogNameKind { Downloaded, Converted };

// LogRoot ends with '/'; the log folder is LogRoot + "Logfiles".
std::string LogFolder(std::string_view logRoot);
std::string LogFilePath(std::string_view logRoot, std::string_view fileName);

// A serial-number or time byte as it may stand in a log file name: the byte itself, or '-' for
// NUL, control and non-ASCII bytes, path separators, characters other systems refuse in names,
// '.' (hidden names, "..", a false ".dtrl") and '_' (the group is the text before the first '_').
char NameSafeChar(std::uint8_t byte);

// serial_YYYYMMDD_hhmm.dtrl (or _C.dtrl): the 10 bytes of the logger id and characters 0..11 of
// the last sample time; seconds are not part of the name. A format failure when the time is
// too short.
Result<std::string> StandardLogName(const std::array<std::uint8_t, 10>& loggerId,
                                    std::string_view lastSampleTime, LogNameKind kind);
// Refused when the log has no rows: there is no last sample to name it after.
Result<std::string> StandardLogName(const LogDataSet& log, LogNameKind kind);

// Writes the log to the path (created or truncated): done, or the I/O or format failure.
using LogSaver = std::function<Status(const std::string& path)>;

// A log written: the file in use from now on and what the operator is told of it.
struct SavedLog {
  std::string name;
  std::string path;
  std::string statusPrompt;  // "Save the logs to <name>..."
  std::string dialogText;    // for the message dialog; empty when there is nothing to show
};

// Written, or why not: the failure's text is the message dialog's, its detail names the file
// and the cause for the trace. Kinds: I/O (the folder or the file), format (the log cannot be
// stored), refused (no rows, or an earlier file that an incomplete download must not replace).
// A log written shows the file list pane and refreshes it.
using SaveResult = Result<SavedLog>;

// Names the log, creates the log folder with any missing parents and lets the saver write it.
// Sets CurrentFileName (also when the write fails, as the title of the data still shown),
// CurrentFilePath and FullCount (only when written). No rows: nothing is written or changed.
// A file of that name replaced is one of the same logger (a newer download of its memory);
// one whose LoggerId differs, or that is no readable log, is kept and the log goes to the first
// of DownloadLogName's other names that is free or the same logger's, and dialogText says so.
// With `replaceExisting` false an existing file of the same logger is kept and nothing is written.
SaveResult SaveDownloadedLog(LogDataSet& log, std::string_view logRoot, CurrentLogFile& current,
                             const LogSaver& saver, bool replaceExisting = true);

// The download's names: `attempt` 0 is the standard name, then "<stem>_2.dtrl", "<stem>_3.dtrl".
std::string DownloadLogName(std::string_view standardName, int attempt);

// The import's names: the standard name while no file has it, then "<stem>_import.dtrl",
// "<stem>_import2.dtrl", ... `attempt` 0 is the standard name.
inline constexpr std::string_view kImportNameEnding = "_import";
std::string ImportLogName(std::string_view standardName, int attempt);

// Saves a log read back from a workbook under the first of its import names that no file has:
// it never replaces a file. The saver must refuse (FailureKind::Refused) a name that exists
// rather than write over it. Sets CurrentFileName, CurrentFilePath and FullCount once written;
// on failure `current` is unchanged.
SaveResult SaveImportedLog(LogDataSet& log, std::string_view logRoot, CurrentLogFile& current,
                           const LogSaver& saver);

// The file list: root "Files", one group per serial number, the file names under it.
struct FileListEntry {
  std::string text;  // the file name
  std::string path;  // LogRoot + "Logfiles/" + name
  std::string marks;  // what the file says of itself: "incomplete", "imported"; empty for a full download
};

struct FileListGroup {
  std::string text;  // the text before the first '_' of its files
  std::vector<FileListEntry> files;
};

struct FileListTree {
  std::string rootText{kFileListRootText};
  std::vector<FileListGroup> groups;  // every group and the root are shown expanded
};

// A directory entry that the list shows: matches *_*.dtrl, is longer than 7 characters and
// is not a hidden name.
bool IsListedName(std::string_view name);

// Reads the log folder and builds the tree: names sorted in byte order, consecutive names with
// the same text before their first '_' under one group. Only regular files are listed. Each
// file's marks come from the blocks after its rows (ReadLogFileMarks); a file that cannot be
// read is listed without marks, as its open will say what is wrong. A missing folder lists
// nothing; one that cannot be read is an I/O failure that names it and why (the list then shows
// the root alone).
Result<FileListTree> RefreshFileList(std::string_view logRoot);

// Double click: item texts longer than 7 characters with a '_' after the first open; the root
// and the group items do nothing. Sets CurrentFileName and CurrentFilePath; the caller loads.
bool OpensOnDoubleClick(std::string_view itemText);
bool OpenFromFileList(std::string_view itemText, std::string_view logRoot,
                      CurrentLogFile& current);

// Right click: items whose text holds "dtrl" after the first character get the file menu.
bool OffersFileMenu(std::string_view itemText);

// A new name is valid with a '_' and ".dtrl" after its first character, and when it stays a
// plain name in the log folder: not empty, no path separator, no "..", not hidden, no NUL,
// control bytes or characters other systems refuse in names.
bool IsValidNewName(std::string_view newName);

std::string DeleteConfirmText(std::string_view contextFile);

// The file commands' failures: the text is the message dialog's (empty when the operator is told
// nothing: a failed move or delete is silent), the detail "<name>: <reason>" for the trace. An
// invalid new name is wrong usage and leaves the list as it is; after any other outcome a file
// operation was tried and the list is refreshed.

// Moves Logfiles/contextFile to Logfiles/newName. Never replaces an existing file.
// The log in use keeps its CurrentFileName and CurrentFilePath.
Status RenameLogFile(std::string_view logRoot, std::string_view contextFile, std::string_view newName);

// Deletes Logfiles/contextFile, after the operator confirmed DeleteConfirmText.
Status DeleteLogFile(std::string_view logRoot, std::string_view contextFile);

}  // namespace datrel
