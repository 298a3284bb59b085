// KD50: loggers with operation modes, GSM and GPRS modems (types 7 and 8); they announce and
// stream their logs.
#include "families/families.h"

#include "base/little_endian.h"
#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// 0x58 answers a mode change here, not a packet download as on the KD22-T8. 0x5A is needed
// although deletes end with 0x73, because the same handler takes the availability reply that comes
// before a download.
constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead},      {0x56, ConfigWritten},      {0x58, OperationMode},
    {0x5A, DeleteStatus},    {0x73, DeleteDone},         {0x68, Realtime},
    {0x11, CalibrationRead}, {0x13, CalibrationWritten}, {0x81, GsmWritten},
    {0x8B, GsmRead},         {0x83, GprsWritten},        {0x8D, GprsWritten},
    {0x85, GprsTextRead},    {0x8F, GprsRead}};

constexpr RecordLayout kOneQuotient = Record(20, {Quot(0, 4, 10000)});
// The channels are not contiguous: after the first two at 4 and 6, the next starts at 16, so bytes
// 8 to 15 feed no channel. The values are unsigned, and a raw 65535 reads as 6553.5, not as a
// negative number.
constexpr RecordLayout kEightUnsigned =
    Record(32, {Div(0, 4, Enc::U16, 10), Div(1, 6, Enc::U16, 10), Div(2, 16, Enc::U16, 10),
                Div(3, 18, Enc::U16, 10), Div(4, 20, Enc::U16, 10), Div(5, 22, Enc::U16, 10),
                Div(6, 24, Enc::U16, 10), Div(7, 26, Enc::U16, 10)});
// Channel 0 takes four bytes, 4 to 7, and the others two each, which ends the record at 14.
constexpr RecordLayout kWrappedFirst =
    Record(14, {Div(0, 4, Enc::I32Wrap16, 10), Div(1, 8, Enc::I16, 10), Div(2, 10, Enc::I16, 10),
                Div(3, 12, Enc::U16, 10)});
// The last two channels hold coordinates, four bytes each at 12 and 16, and not scaled readings.
constexpr RecordLayout kWithCoordinates =
    Record(20, {Div(0, 4, Enc::I32, 10), Div(1, 8, Enc::I16, 10), Nmea(2, 12), Nmea(3, 16)});

// The codes are decimal, as in kModels. Most of this family's models have no row here, and
// Kd50StreamRecord still has to supply a record for them.
constexpr ModelRecord kStreamRecords[] = {
    {77, &kOneQuotient}, {97, &kEightUnsigned}, {69, &kWrappedFirst, 4}, {96, &kWithCoordinates, 4}};

DecodeResult DecodeStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                          PackageCounters& counters) {
  // The record is chosen from log before DecodeFrames starts, so the model and channels in log
  // must be settled before the stream is decoded.
  return CapturedStreamResult(stream, StreamStart::KeepText,
                              DecodeFrames(stream, Kd50StreamRecord(log), log, counters),
                              kTextSuccessLine, true, log);
}

// Asks for the same record as DecodeStream, so progress and decoding agree on the row size. With
// the 32-byte record, 3200 bytes of rows are 100 logs.
std::size_t StreamRowBytes(const StreamContext&, const LogDataSet& log) {
  return Kd50StreamRecord(log).size;
}

// Realtime replies of 29, 33 and 37 bytes.
bool DecodeReadings(std::span<const std::uint8_t> r, const LogDataSet& log,
                    std::array<float, kMaxChannels>& ch) {
  // The length alone selects the layout. In all three, channel 0 is a 32-bit value at 16, which is
  // why channel 1 starts at 20.
  switch (r.size()) {
    case 29:
      ch[0] = ReadI32At(r, 16) / 10.0f;
      ch[1] = ReadI16At(r, 20) / 10.0f;
      ch[2] = ReadI16At(r, 22) / 10.0f;
      if (log.ChannelCount >= 2 && log.channels[2].UnitCode == kUnitDewPoint) {
        // The computed dew point replaces the value just read for channel 2. It needs channels 0
        // and 1 already scaled, so it must stay after those reads.
        ch[2] = DewPoint(ch[1], ch[0], log.channels[0].UnitCode);
      }
      return true;
    case 33:
      ch[0] = ReadI32At(r, 16) / 10.0f;
      ch[1] = ReadI16At(r, 20) / 10.0f;
      // Channel 2 sits at 24 in this reply, not at 22 as in the 29-byte one.
      ch[2] = ReadI16At(r, 24) / 10.0f;
      ch[3] = ReadI16At(r, 26) / 10.0f;
      return true;
    case 37:
      // The channel of each value is not settled; channel 2 is left empty.
      ch[0] = ReadI32At(r, 16) / 10.0f;
      ch[1] = ReadI16At(r, 20) / 10.0f;
      ch[3] = ReadI32At(r, 24) / 10.0f;
      ch[4] = ReadI32At(r, 28) / 10.0f;
      return true;
    // An unknown length leaves ch as the caller had it.
    default:
      return false;
  }
}

constexpr std::string_view kAskLower = "Do you want to delete all logs from memory?";

// While 0x5E is pending, deliveries are collected as the log stream and bypass the routes. Type 8
// sets neither routes nor a stream decoder, since its replies never get that far.
constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 7,
     .capabilities = kCanRealtime | kCanChangeMode | kCanSetupGprs,
     .captureCommand = 0x5E,
     .routes = kRoutes,
     .configRefused = {Shown::Box, "Communication errorr, code 08."},
     .written = {WriteReply::Box, "Successfully setup the logger.", "Communication errorr, code 09."},
     .deleteQuestion = kAskLower,
     .deleteRequest = DeleteRequest::EraseWithCode,
     .deleteDone = {Shown::Box, "Succeeded to delete old logs.", "Communication errorr, code 11."},
     .downloadRequest = DownloadRequest::Announced,
     .downloadText = "\r\nDownloading...",
     .realtimeRequestByte = 0x5D,
     .decodeStream = DecodeStream,
     .streamRowBytes = StreamRowBytes,
     .decodeReadings = DecodeReadings},
    // Replies of this type are dropped; its requests go out as for type 7.
    {.loggerType = 8,
     .capabilities = kCanRealtime | kCanChangeMode,
     .receive = ReceiveKind::Ignore,
     .deleteQuestion = kAskLower,
     .deleteRequest = DeleteRequest::EraseWithCode,
     .downloadRequest = DownloadRequest::Announced,
     .downloadText = "\r\nDownloading..."},
};

// The codes are decimal, while config.cpp has them in hexadecimal: 66 is 0x42 there and 74 is
// 0x4A. Codes 1 and 2 match only a 23-byte identification reply, and 66 matches any length but 22.
// For 74 and 75 the second channel keeps its decimals. Model 97 has no realtime readings although
// type 7 allows them.
constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply23, .loggerType = 7, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 2, .replyLengths = kReply23, .loggerType = 7, .channelCount = 1, .units = {0}},
    {.code = 3, .loggerType = 7, .channelCount = 2, .units = {0, 0}},
    {.code = 8, .loggerType = 7, .channelCount = 3, .units = {3, 0, 1}},
    {.code = 10, .loggerType = 7, .channelCount = 1, .units = {11}},
    {.code = 66, .replyLengths = kReply23 | kReply47 | kReply51, .loggerType = 7, .channelCount = 3,
     .units = {0, 0, 0}},
    {.code = 69, .loggerType = 7, .channelCount = 4, .units = {0, 1, 0, 1}},
    {.code = 73, .loggerType = 7, .channelCount = 1, .units = {0}},
    {.code = 77, .loggerType = 7, .channelCount = 1, .units = {0}},
    {.code = 99, .loggerType = 7, .channelCount = 1, .units = {0}},
    {.code = 74, .loggerType = 7, .channelCount = 2, .units = {0, 1}, .decimals = {1, kKeepDecimals}},
    {.code = 75, .loggerType = 7, .channelCount = 2, .units = {0, 0}, .decimals = {1, kKeepDecimals}},
    {.code = 76, .loggerType = 7, .channelCount = 2, .units = {0, 1}},
    {.code = 100, .loggerType = 7, .channelCount = 2, .units = {0, 1}},
    {.code = 96, .loggerType = 7, .channelCount = 4, .units = {0, 1, 12, 12}},
    {.code = 97, .loggerType = 7, .channelCount = 8, .units = {0, 1, 0, 1, 0, 1, 0, 1},
     .traits = kNoRealtime},
};

}  // namespace

// Only streamRecords is filled, because these loggers send their logs as a stream and not in
// packets.
const LoggerFamily kKd50Family{
    .id = ConfigFamily::KD50,
    .name = "KD50",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_KD50",
    .paneCaption = "Data Logger Setup",
    .config = &kKd50Config,
    .streamRecords = kStreamRecords,
};

}  // namespace datrel
