// Downloads and realtime readings decoded by the records of the logger's family and model.
// Pure functions over the bytes a logger sent; the engine shows what they return.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "families/logger_family.h"
#include "families/download_decode.h"

namespace datrel {

// Packet reply (0x58, or 0x5C on the KD40): records by the log's ModelCode.
DecodeResult DecodePackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                           PackageCounters& counters, bool showDewPoint);

// Packet reply with times from clamped fields.
DecodeResult DecodeClampedPackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                                  PackageCounters& counters);

// The whole packet frames at the start of `pieces`, by the records DecodePackets (or, with
// `clamped`, DecodeClampedPackets) reads.
std::size_t WholePacketFramesLength(std::span<const std::uint8_t> pieces, const LogDataSet& log,
                                    bool showDewPoint, bool clamped);

// Manual-log reply (0x5C): the first frame only.
DecodeResult DecodeManualLogs(std::span<const std::uint8_t> reply, LogDataSet& log,
                              PackageCounters& counters, bool showDewPoint);

// The record formats of captured streams.
enum class StreamRecords : std::uint8_t { Type2, Type56, Type7, Type18, Type21 };

// Walks captured download frames; rows only, no texts. For StreamRecords::Type7 the record
// follows the log's ModelCode, channels and units.
DecodeResult DecodeStreamFrames(std::span<const std::uint8_t> stream, StreamRecords records,
                                LogDataSet& log, PackageCounters& counters);

// What the quiet ReplyTimer tick does with a captured stream (DownloadBuffer up to
// DownloadedBytes): the decoder of the logger type and the texts it shows.
DecodeResult DecodeCapturedStream(std::span<const std::uint8_t> stream, const StreamContext& ctx,
                                  LogDataSet& log, PackageCounters& counters);

// The bytes a row takes in the logger type's stream, headers aside; 0 for packet downloads.
std::size_t StreamRowBytes(const StreamContext& ctx, const LogDataSet& log);

// The readings of a realtime reply by logger type; false for a length the type does not send
// (the reply is then ignored).
bool DecodeRealtimeReadings(std::span<const std::uint8_t> reply, int loggerType,
                            const LogDataSet& log, std::array<float, kMaxChannels>& values);

// ---- shared by several families ----

// A record of the KD50 stream format, which some GAS models send too: the model's row in a
// family's table, else by the log's channels and units.
const RecordLayout& Kd50StreamRecord(const LogDataSet& log);

// The 31-byte realtime reply of temperature and humidity loggers.
bool DecodeThirtyOneByteReadings(std::span<const std::uint8_t> reply, const LogDataSet& log,
                                 std::array<float, kMaxChannels>& values);

}  // namespace datrel
