// Log download decoders: turn the bytes a logger sent (packet replies, or a captured stream)
// into rows of the log in memory. Pure functions: no port, no timers; the engine shows the
// progress updates they return and runs the finishing steps they ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"
#include "families/record_layout.h"

namespace datrel {

// Texts shown by the download's message dialog.
inline constexpr const char* kTextNoLogs = "No logs.";
inline constexpr const char* kTextNoLogsFound = "No logs were found.";
inline constexpr const char* kTextNoManuLogs = "\r\nNo MANU logs.";
inline constexpr const char* kTextSuccessLine = "\r\nSuccess.";
inline constexpr const char* kTextSuccess = "Success.";
inline constexpr const char* kTextSucceededAll = "Succeeded to download all the logs.";
// Message box, once for each block whose start time is invalid.
inline constexpr const char* kTextInvalidLogTime =
    "Invalid log time. The log time has been set to 2010-01-01 00:00:00! The logger time may not "
    "be synchronized.";

inline constexpr std::size_t kDownloadBufferSize = 2097152;

// Package counters of a download; packet decoders read and advance them, stream decoders
// only record what the frames announce.
struct PackageCounters {
  std::uint32_t LastPackage = 0;
  std::uint32_t TotalPackages = 0;
  // Packages decoded by a packet download; fewer than TotalPackages at the last one means
  // some never came.
  std::uint32_t ReceivedPackages = 0;
};

struct ProgressUpdate {
  std::string text;
  bool final = false;
  // Show again the text the dialog already holds (the update only enables its buttons).
  bool keepText = false;
};

struct DecodeResult {
  std::vector<ProgressUpdate> updates;  // in the order they are shown
  std::uint32_t rowsAdded = 0;
  bool ignored = false;       // the delivery is not an answer: timers keep running
  bool finish = false;        // the log file, file list and redraw follow
  bool save = false;          // rows were decoded: SaveDownloadedLog follows
  bool standbyAfter = false;  // OperationMode becomes 2
  bool cut = false;           // the log reached its 140,000 rows; the rest was dropped
  std::uint32_t invalidStartTimes = 0;  // kTextInvalidLogTime is shown this many times
  bool incomplete = false;  // the logger stopped before its last package; what came is kept
  bool cancelled = false;   // the operator stopped the download; what came is kept
  // Why an incomplete download ended; the log file records it.
  DownloadEnd end = DownloadEnd::LoggerStopped;
};

// Final text when the operator stopped a download; %u is the number of rows kept.
inline constexpr const char* kTextDownloadCancelled =
    "\r\nThe download was cancelled. The %u logs received so far have been kept.";

// Final text when the port failed during a download; %u is the number of rows kept.
inline constexpr const char* kTextDownloadLinkLost =
    "\r\nThe connection to the logger was lost. The %u logs received so far have been kept.";

// Final text when a packet download stops before its last package.
inline constexpr const char* kTextPackagesMissing =
    "\r\nThe logger stopped sending after package %u of %u. The logs received so far have "
    "been kept.";
// Final text when a packet download reached its last package with packages missing before it.
inline constexpr const char* kTextPackagesSkipped =
    "\r\nOnly %u of %u packages arrived: the logs of the missing packages are not in the log. "
    "The logs received have been kept.";
// Final text when a packet download got no reply at all.
inline constexpr const char* kTextNoDownloadReply = "\r\nNo answer from the logger.";

// Dew point (Magnus 17.62, 243.12) from relative humidity and temperature of one record; in
// Fahrenheit, for input and output, when the first channel's unit is Fahrenheit.
float DewPoint(double rh, double t, ChannelUnit firstChannelUnit);

// ddmm.mmmm to decimal degrees.
double NmeaToDegrees(double x);

enum class PacketTimes : std::uint8_t { AsSent, Clamped };

// A packet reply (0x58, or 0x5C on the KD40) of records laid out as `layout`: "No logs." when
// it carries nothing, else its frames, the package counter and, with the last package, the
// end of the download.
DecodeResult DecodePacketReply(std::span<const std::uint8_t> reply, const RecordLayout& layout,
                               PacketTimes times, LogDataSet& log, PackageCounters& counters);

// The length of the whole frames of `layout` records at the start of `pieces`: a packet download
// whose frames run across read blocks decodes these and keeps the rest for the next block. A
// frame without records ends the prefix, as it ends a walk.
std::size_t WholeFramesLength(std::span<const std::uint8_t> pieces, const RecordLayout& layout);

// A manual-log reply (0x5C): the first frame only, times clamped.
DecodeResult DecodeManualReply(std::span<const std::uint8_t> reply, const RecordLayout& layout,
                               LogDataSet& log, PackageCounters& counters);

// Walks captured download frames of `layout` records; rows only, no texts.
DecodeResult DecodeFrames(std::span<const std::uint8_t> stream, const RecordLayout& layout,
                          LogDataSet& log, PackageCounters& counters);

// Scans the logger's memory blocks; 2 or 4 bytes per sample. Rows only, no texts.
DecodeResult DecodeBlocks(std::span<const std::uint8_t> stream, int bytesPerSample,
                          LogDataSet& log);

// Whether a piece of line data holds part of a download: a download frame whose package
// counters make sense (a package of its total), or a marker of the logger's memory blocks.
// Another device's data (a GPS receiver's sentences, a modem's answers) holds neither.
bool LooksLikeDownloadData(std::span<const std::uint8_t> piece);

// The package counters of the last download frame that starts in `piece` (one whose counters
// make sense: 1 <= package <= total); nothing when no such frame starts there.
struct DownloadFrameCounters {
  std::uint16_t package = 0;
  std::uint16_t total = 0;
};
std::optional<DownloadFrameCounters> LastDownloadFrameCounters(std::span<const std::uint8_t> piece);

// The single type-16 frame. Rows only, no texts.
DecodeResult DecodeType16Frame(std::span<const std::uint8_t> stream, LogDataSet& log);

// What a family's stream decoder knows of the download besides the bytes.
struct StreamContext {
  int loggerType = 0;
  int downloadVariant = 0;  // KD10 family; 10 selects the frame decoder
};

// The quiet end of a captured stream with nothing to decode.
DecodeResult NoLogsFound();

// How the dialog's text starts once a stream is decoded: the byte count, or the text it holds.
enum class StreamStart : std::uint8_t { ReceivedCount, KeepText };

// The texts and finishing steps around the rows decoded from a captured stream: `successText`
// when rows came, "No logs." otherwise.
DecodeResult CapturedStreamResult(std::span<const std::uint8_t> stream, StreamStart start,
                                  const DecodeResult& rows, const char* successText,
                                  bool standbyAfter, const LogDataSet& log);

}  // namespace datrel
