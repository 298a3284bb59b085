// Log download decoders: turn the bytes a logger sent (packet replies, or a captured stream)
// into rows of the log in memory. Pure functions: no port, no timers; the engine shows the
// progress updates they return and runs the finishing steps they ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"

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
  bool finish = false;        // statistics pass, file list and redraw follow
  bool save = false;          // rows were decoded: SaveDownloadedLog follows
  bool standbyAfter = false;  // OperationMode becomes 2
  bool cut = false;           // the log reached its 140,000 rows; the rest was dropped
  std::uint32_t invalidStartTimes = 0;  // kTextInvalidLogTime is shown this many times
  bool incomplete = false;  // the logger stopped before its last package; what came is kept
};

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

// Packet reply of LoggerType 1, 9, 12, 13, 17 (0x58, or 0x5C for 13).
DecodeResult DecodePackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                           PackageCounters& counters, bool showDewPoint);

// Packet reply of LoggerType 19 and 21: times from clamped fields.
DecodeResult DecodeClampedPackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                                  PackageCounters& counters);

// Manual-log reply (0x5C): the first frame only.
DecodeResult DecodeManualLogs(std::span<const std::uint8_t> reply, LogDataSet& log,
                              PackageCounters& counters, bool showDewPoint);

enum class StreamRecords : std::uint8_t { Type2, Type56, Type7, Type18, Type21 };

// Walks captured download frames; rows only, no texts. The whole type-7 model table
// applies for StreamRecords::Type7, chosen by the log's ModelCode, channels and units.
DecodeResult DecodeStreamFrames(std::span<const std::uint8_t> stream, StreamRecords records,
                                LogDataSet& log, PackageCounters& counters);

// Scans the logger's memory blocks; 2 or 4 bytes per sample. Rows only, no texts.
DecodeResult DecodeBlocks(std::span<const std::uint8_t> stream, int bytesPerSample,
                          LogDataSet& log);

// The single type-16 frame. Rows only, no texts.
DecodeResult DecodeType16Frame(std::span<const std::uint8_t> stream, LogDataSet& log);

// What the quiet ReplyTimer tick does with a captured stream (DownloadBuffer up to
// DownloadedBytes): picks the decoder of the logger type and returns the texts it shows.
struct StreamContext {
  int loggerType = 0;
  int downloadVariant = 0;  // KD10 family; 10 selects the frame decoder
};
DecodeResult DecodeCapturedStream(std::span<const std::uint8_t> stream, const StreamContext& ctx,
                                  LogDataSet& log, PackageCounters& counters);

}  // namespace datrel
