// What a logger family is, as data: its logger types, the models that identify as them, what
// they can do, how they answer, and the texts the operator reads. Each family's folder fills one
// LoggerFamily; families/registry.h lists them. The engine, the enabling rules, the window and
// datrel-cli ask these rows instead of comparing type numbers or model codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/logger_types.h"
#include "families/download_decode.h"

namespace datrel {

// ---- identification -------------------------------------------------------------------------

// The identification reply lengths, as a mask: a model may identify differently by length.
enum ReplyLengthMask : std::uint8_t {
  kReply22 = 1,
  kReply23 = 2,
  kReply47 = 4,
  kReply51 = 8,
  kAnyReply = 15,
};

enum class DewPointRule : std::uint8_t { Any, On, Off };

inline constexpr int kKeepType = 0;  // the type given by the reply length
inline constexpr std::int8_t kKeepDecimals = -1;

using ChannelBytes = std::array<std::int8_t, 8>;
inline constexpr ChannelBytes kOneDecimal{1, 1, 1, 1, 1, 1, 1, 1};
inline constexpr ChannelBytes kTwoDecimals{2, 2, 2, 2, 2, 2, 2, 2};

// Behaviour that belongs to a model rather than to its logger type.
enum ModelTrait : std::uint8_t {
  kNoRealtime = 1,           // no realtime readings, whatever the type allows
  kDeleteAsksDirectly = 2,   // the Auto delete asks its question instead of the Auto/Manu choice
  kDeleteBy72 = 4,           // the Auto delete sends 0x72 instead of 0x59
  kAnnouncesDownload = 8,    // answers the download request with an availability reply first
  kDownloadsBy57 = 16,       // the KD40-style download is requested with 0x57
  kTwoHumidityPairs = 32,    // realtime readings hold two temperature and humidity pairs
};

// One way a model identifies: the first row of a model code that fits the reply length and the
// "Show Dew Point" option decides the logger type, the channel count, units and decimals.
struct ModelRow {
  std::uint8_t code = 0;
  std::uint8_t replyLengths = kAnyReply;
  DewPointRule dewPoint = DewPointRule::Any;
  int loggerType = kKeepType;
  int channelCount = 1;
  ChannelBytes units{};
  ChannelBytes decimals = kOneDecimal;  // kKeepDecimals leaves a channel's decimals as they were
  std::uint8_t traits = 0;              // ModelTrait bits
};

// ---- what the operator can do -----------------------------------------------------------------

enum Capability : std::uint16_t {
  kCanRealtime = 1,        // realtime sampling (models may still say kNoRealtime)
  kCanChangeMode = 2,      // Log, Standby and Stop; such loggers are put in Standby on connect
  kCanSetupChannels = 4,   // the KD21 channel setup pane
  kCanSetupGprs = 8,       // both GPRS dialogs
  kCanAdjust = 16,         // the adjustment write; its 0x13 reply belongs to it
  kAsksDownloadKind = 32,  // Download first asks Auto or Manu
};

// ---- how the logger answers --------------------------------------------------------------------

// What the engine does with the deliveries of a logger type.
enum class ReceiveKind : std::uint8_t {
  Handler,  // deliveries go through the type's routes
  Ignore,   // deliveries are dropped
  Unknown,  // every delivery shows "Unknown logger type!"
};

// What the engine does with a reply; the reply table keeps one handler per kind.
enum class ReplyKind : std::uint8_t {
  ConfigRead,
  ConfigWritten,
  SamplingIntervalRead,
  DeleteStatus,         // 0x5A: delete result, or the availability of a download
  DeleteDone,           // 0x73
  ManualDeleteOrChain,  // 0x5E: Delete MANU, or the sampling-interval step of a write
  Clock,
  ManualLogsOrClock,    // 0x5C: manual logs, KD40 packets or the clock
  Packet,
  OperationMode,
  Realtime,
  CalibrationRead,
  CalibrationWritten,
  GsmWritten,
  GsmRead,
  GprsWritten,
  GprsRead,
  GprsTextRead,
  ChannelsRead,
  ChannelsWritten,
  UniversalWritten,
  UniversalRead,
};

struct ReplyRoute {
  std::uint8_t command;  // byte 14 of the reply
  ReplyKind kind;
};

enum class Shown : std::uint8_t { Box, Dialog };

// A result shown to the operator: the text for success and for a refusal.
struct ResultTexts {
  Shown shown = Shown::Box;
  std::string_view success;
  std::string_view failure;
};

struct OperatorText {
  Shown shown = Shown::Box;
  std::string_view text;
};

// How a configuration write is answered.
enum class WriteReply : std::uint8_t {
  Ignored,
  Dialog,                 // result dialog; the delete offer follows when the settings ask for it
  DialogWithoutDelete,    // result dialog only
  SamplingIntervalChain,  // the sampling interval and then the clock are written next
  BoxThenDeleteQuestion,  // a refusal box, or the question whether to delete the logs
  ClockFollows,           // the clock frame finishes the write
  Box,
};

struct WriteReplyTexts {
  WriteReply style = WriteReply::Ignored;
  std::string_view success;
  std::string_view failure;
};

// The delete request and the reply it waits for.
enum class DeleteRequest : std::uint8_t {
  AutoRepeated,        // 0x59 (or 0x72 by model) re-sent until the logger answers
  Erase,               // 0x72, answered by 0x73
  EraseWithCode,       // 0x72 01 and the delete code, answered by 0x73
  AnnouncedWithCode,   // 0x72 01 and the delete code, answered by 0x5A
  Announced,           // 0x72, answered by 0x5A
  Plain,               // 0x59, answered by 0x5A
};

enum class DownloadRequest : std::uint8_t {
  Generic,    // 0x57; the pending reply is left as it was
  Logs,       // 0x57, answered by 0x58 packets or a stream
  Kd40,       // 0x5B 01 01 00 (0x57 by model), packets in 0x5C replies
  Announced,  // 0x59, an availability reply, then the stream
};

// The configuration read that a reply starts by itself.
enum class AutoAuxRead : std::uint8_t { None, ChannelsAfterLongReply, UniversalOnFirstRead };

// Everything one logger type does differently from the others.
struct LoggerTypeRow {
  // The sampling interval is read after the configuration, and written between it and the clock.
  constexpr bool SamplingIntervalChain() const {
    return written.style == WriteReply::SamplingIntervalChain;
  }

  int loggerType = 0;
  std::uint16_t capabilities = 0;  // Capability bits
  // While PendingCommand equals this value every delivery is download stream data; 0: never.
  std::uint8_t captureCommand = 0;
  std::span<const ReplyRoute> routes{};
  ReceiveKind receive = ReceiveKind::Handler;
  // A configuration reply of a length the type does not decode.
  OperatorText configRefused{Shown::Dialog, "ERROR003: Failed, please try again."};
  WriteReplyTexts written{};
  std::string_view deleteQuestion = "Do you want to Delete all logs from memory?";
  DeleteRequest deleteRequest = DeleteRequest::AutoRepeated;
  // 0x5A. A box ends the delete whatever the reply's length; a dialog needs a status reply.
  ResultTexts deleteStatus{Shown::Dialog, "\r\nSuccess.", "\r\n004 Failed, please try again."};
  ResultTexts deleteDone{Shown::Dialog, "Success.", "Failed, please try again."};  // 0x73
  bool deleteDoneChecksLength = false;  // other lengths are ignored
  ResultTexts clock{Shown::Box, "Succeeded to setup logger time.", "Failed to synchronize time to the logger."};
  DownloadRequest downloadRequest = DownloadRequest::Generic;
  bool modelMayAnnounce = false;  // models with kAnnouncesDownload use the Announced request
  std::string_view downloadText = "Downloading data, please wait...";
  bool clampedPackets = false;          // packet times held to the calendar's ranges
  std::uint8_t realtimeRequestByte = 0;  // a fixed byte in place of the request's check code
  bool realtimeStartsItself = false;     // a 37-byte reading starts sampling without a timer
  AutoAuxRead autoAuxRead = AutoAuxRead::None;

  // download and realtime decoding
  // The rows of a captured stream at its quiet end; nullptr: the type's logs come as packets.
  DecodeResult (*decodeStream)(std::span<const std::uint8_t> stream, const StreamContext& context,
                               LogDataSet& log, PackageCounters& counters) = nullptr;
  // The bytes one row takes in the type's stream, headers aside, to tell how far a download
  // has come from the logger's log count; set with decodeStream.
  std::size_t (*streamRowBytes)(const StreamContext& context, const LogDataSet& log) = nullptr;
  // The readings of a realtime reply; false for a length the type does not send.
  bool (*decodeReadings)(std::span<const std::uint8_t> reply, const LogDataSet& log,
                         std::array<float, kMaxChannels>& values) = nullptr;
};

struct FamilyConfig;  // families/family_config.h

struct LoggerFamily {
  ConfigFamily id;
  std::string_view name;
  std::span<const LoggerTypeRow> types;
  std::span<const ModelRow> models{};
  // configuration
  std::string_view paneClass{};  // the object name of the family's property pane
  std::string_view paneCaption{};
  const FamilyConfig* config = nullptr;  // reply layouts, write layouts, checks and pane

  // download records by model
  std::span<const ModelRecord> packetRecords{};   // packet replies
  std::span<const ModelRecord> manualRecords{};   // manual-log replies
  std::span<const ModelRecord> clampedRecords{};  // packets with clamped times
  std::span<const ModelRecord> streamRecords{};   // streams in the KD50 record format
};

}  // namespace datrel
