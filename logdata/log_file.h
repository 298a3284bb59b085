// Log files (".dtrl"): the two little-endian layouts of one LogDataSet, the probe that tells
// them apart, and the reads and writes that the document, the file list, the download, the
// conversion and the Excel import use. No Qt: the callers own the messages,
// the current file name and path, the statistics pass and the redraw.
//
// Layout A (document save):
//   0 Name[24]  24 FirmwareText[5]  29 N u32  33 C u32  37 LayoutMode u32  41 LoggerId[10]
//   51 UnitCode[C]  51+C UnitText[8*C]  51+9C Decimals i32[C]  51+13C rows[N*(14+4C)]
// Layout B (download, conversion, Excel import):
//   as A up to 41, then 41 ModelCode u16 x4 (the four equal words mark the layout)
//   49 LoggerId[10]  59 per channel a UnitCode byte, or, for every channel when C is 8 or
//   ModelCode is 39, the channel name as an archive string; then UnitText, Decimals, rows.
// A row is 14 ASCII digits (YYYYMMDDhhmmss, no terminator) and C 32-bit floats.
// Optional blocks of our own may follow the rows, where a reader that goes by the counts stops.
// Each is a 4-byte tag, version u16, payload length u32, the payload, then the CRC-32 of the
// block before it; each is written only when the log needs it, in this order:
//   "LIMT" v1, 9*C bytes: per channel a flags byte (1: low set, 2: high set), low and high float
//   "CMPL" v1, 10 bytes: an incomplete download: rows received u32, rows announced u32, flags
//          (1: the announced count is known), how it ended (DownloadEnd)
//   "ORIG" v1: a log read back from a workbook: kind 1, then the workbook's file name
//
// Every read validates the whole file before it touches the LogDataSet: a failed read leaves
// every field of the data set as it was. Every write goes to a temporary file in the target's
// folder, is flushed to disk and renamed over the target; a failed write leaves the old file
// (or no file) under the target name and removes the temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

#include "base/result.h"

namespace datrel {

enum class LogLayout {
  A,  // document save and open
  B,  // adds ModelCode and, for 8-channel and model-39 loggers, the channel names
};

// A log file operation: done, or failed as I/O (the file system refused: cannot open, read,
// create, write, flush or rename) or as format (the bytes are not a log file, or the data set
// cannot be stored as one); the text names the file and what is wrong.
using LogFileResult = Status;

inline constexpr std::size_t kLogHeaderSizeA = 51;  // bytes before the unit codes
inline constexpr std::size_t kLogHeaderSizeB = 59;
inline constexpr std::size_t kUnitTextFieldSize = 8;
inline constexpr std::uint16_t kModelWithChannelNames = 39;

// True when layout B stores channel names instead of unit codes: C is 8 or the model is 39.
// The file format itself keys on the model, so the rule stays with the format and not with the
// logger families: a file is read the same whatever the families know.
bool LayoutBUsesChannelNames(std::uint32_t channelCount, std::uint16_t modelCode);
// The same for the data set's channel count and model: the exports and the views name the
// channels where the file keeps their names.
bool LayoutBUsesChannelNames(const LogView& log);

// Archive strings (the channel names of layout B). Length prefix: one byte below 255;
// 0xFF and a 16-bit length from 255 to 65,533; 0xFF, 0xFFFF and a 32-bit length above.
std::size_t ArchiveStringSize(std::string_view text);
void AppendArchiveString(std::string_view text, std::vector<std::uint8_t>& out);
// Reads one archive string at `offset` and moves `offset` past it. Also takes the 16-bit form
// (0xFF 0xFFFE, then a length prefix and two bytes per character), which becomes 8-bit text of
// code page 936 (a character it cannot hold becomes '?'). False when the bytes end inside the
// string: `offset` and `text` are then unspecified.
bool ReadArchiveString(std::span<const std::uint8_t> bytes, std::size_t& offset,
                       std::string& text);

// Size in bytes of the file that EncodeLogFile writes for this data set.
std::uint64_t LogFileSize(const LogView& log, LogLayout layout);

// The probe that every open uses. The bytes at 41..48 are four 16-bit words; when all four
// are equal the file is layout B, otherwise layout A. Where the original program would take a
// layout-A file whose LoggerId starts with four equal words (for example "0000000000") for
// layout B, this probe checks the sizes: a file that is a whole layout-A file and not a whole
// layout-B file and whose row times are all digits is layout A. A file too short to hold the
// words is layout A.
LogLayout ProbeLayout(std::span<const std::uint8_t> file);

// The file's bytes for the data set's current rows (a zoomed or filtered log writes only
// those). Format error, and `out` left empty, when ChannelCount is outside 1..8.
LogFileResult EncodeLogFile(const LogView& log, LogLayout layout,
                            std::vector<std::uint8_t>& out);

// Probes and reads a whole file image into the data set: identity, counts, LayoutMode, channel
// table (SetChannelUnit per channel, then the stored unit text as both UnitText and AxisLabel)
// and rows. Layout A keeps ModelCode and ConfigChannelName; layout B sets ModelCode and, in
// the name form, ConfigChannelName and UnitCode 0 for every channel; the alarm limits, the
// completeness and the origin come from the blocks after the rows, or are cleared without them. Visible, FullCount and the flags
// are left to LoadLogFile and OpenDocumentFile. Layout A always holds unit-code bytes, also
// with 8 channels (the original file-list open read names there, which garbles any code but 0).
// The whole file must be consumed: bytes after the last row are an error unless they are
// exactly a sequence of known blocks, in order, each once, whose versions, lengths, checksums
// and contents are right.
// On failure nothing is changed;
// `fileLabel` names the file in the message. `layoutRead`, when given, receives the layout.
LogFileResult DecodeLogFile(std::span<const std::uint8_t> file, std::string_view fileLabel,
                            LogDataSet& log, LogLayout* layoutRead = nullptr);

// Whole-file reads and writes. The write is atomic (base/atomic_file.h), through a temporary
// file ".<name>.tmp<pid>-<n>" that the file list's "*.dtrl" never shows; a file it replaces
// keeps its permissions.
LogFileResult ReadLogFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out);
LogFileResult SaveFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            bool keepExisting = false);

// What the blocks after the rows say about a log, for a list of files, and whose log it is.
struct LogFileMarks {
  std::optional<DownloadCompleteness> completeness;  // empty: a complete log
  std::optional<LogOrigin> origin;                   // empty: not an import
  std::array<std::uint8_t, 10> loggerId{};           // the header's serial number bytes
};
// Reads only the header and what follows the rows, so that a folder of large logs lists fast.
// Format error when the file is no log file or its blocks are not right.
LogFileResult ReadLogFileMarks(const std::filesystem::path& path, LogFileMarks& marks);

// Reads the file and tells its layout (the probe above). Format error for an empty file.
LogFileResult ProbeLogFile(const std::filesystem::path& path, LogLayout& layout);

// Writes the data set as the given layout, atomically.
LogFileResult SaveLogFile(const std::filesystem::path& path, const LogView& log,
                          LogLayout layout);
// The same as a new file only: a file of that name is kept, and the result is Refused.
LogFileResult SaveNewLogFile(const std::filesystem::path& path, const LogView& log,
                             LogLayout layout);
// The document save ("Save(&S)").
LogFileResult SaveLayoutA(const std::filesystem::path& path, const LogView& log);
// The download save, the converted log and the Excel import.
LogFileResult SaveLayoutB(const std::filesystem::path& path, const LogView& log);

// Sets the alarm limits kept in the log file at `path`: its rows and everything else stay as
// they are (a zoom or a query in memory does not cut the file), in its own layout, written
// atomically. On failure the file is unchanged.
LogFileResult SaveLimitsInFile(const std::filesystem::path& path,
                               const std::array<AlarmLimits, kMaxChannels>& limits);

// The file-list open, "Original(100%)" and every reload: probes and reads `path`, then sets
// FullCount to N + 1; Visible to 1 for channels below C and to 0 from C up; and Convertible to
// 0 when `path` contains "_C.dtrl" after its first character, otherwise 1. The views see a new
// generation of the log; the caller redraws and sets the title and the current file name and
// path. On failure nothing is changed.
LogFileResult LoadLogFile(const std::filesystem::path& path, LogDataSet& log);

// The document open ("Open(&O)...", the recent files, the command line): the same probe as
// LoadLogFile, so a layout-B file chosen in the File menu reads correctly; then FullCount is
// N + 1, the Visible flags are set as LoadLogFile sets them, and Convertible is set. The caller sets the current file name and path. On failure nothing is changed.
LogFileResult OpenDocumentFile(const std::filesystem::path& path, LogDataSet& log);

}  // namespace datrel
