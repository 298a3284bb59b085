// GAS: gas, light and multi-sensor loggers with clamped packets (type 19); some models announce
// their logs and stream them.
#include "families/families.h"

#include "base/little_endian.h"
#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// The pair 0x8D and 0x8F belongs to kCanSetupGprs in kTypes, so a further capability with reply
// codes of its own needs its routes here as well.
constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead},         {0x56, ConfigWritten},     {0x58, Packet},
    {0x5A, DeleteStatus},       {0x73, DeleteDone},        {0x5E, ManualDeleteOrChain},
    {0x5C, ManualLogsOrClock},  {0x68, Realtime},          {0x11, CalibrationRead},
    {0x13, CalibrationWritten}, {0x8D, GprsWritten},       {0x8F, GprsRead}};

// Three signed 32-bit values at offsets 4, 8 and 12 run to the end of the 16 bytes; the first four
// bytes are not decoded as a channel. A raw 215000 gives 21.5.
constexpr RecordLayout kThreeValuesBy10000 =
    Record(16, {Div(0, 4, Enc::I32, 10000), Div(1, 8, Enc::I32, 10000), Div(2, 12, Enc::I32, 10000)});
constexpr RecordLayout kOxygenStream =
    Record(14, {Div(0, 8, Enc::U16, 1000), Div(1, 10, Enc::U16, 1000), Div(2, 12, Enc::U16, 1)});
constexpr RecordLayout kGasFirstStream =
    Record(14, {Div(1, 4, Enc::U16, 10), Div(2, 6, Enc::U16, 10), Div(0, 8, Enc::U16, 1000)});
// Differs from kGasFirstStream in where channel 0 is read: offset 10 instead of 8. Both records
// are 14 bytes, so swapping them would raise no error and simply take channel 0 from the wrong two
// bytes.
constexpr RecordLayout kGasSecondStream =
    Record(14, {Div(1, 4, Enc::U16, 10), Div(2, 6, Enc::U16, 10), Div(0, 10, Enc::U16, 1000)});
constexpr RecordLayout kMixedQuotientStream =
    Record(20, {Quot(0, 4, 10000), Quot(1, 8, 10000), Div(2, 12, Enc::I32, 10000),
                Div(3, 16, Enc::I32, 10000)});

constexpr ModelRecord kPacketRecords[] = {{57, &kFourValuesBy10000}};
constexpr ModelRecord kClampedRecords[] = {
    {57, &kFourValuesBy10000}, {98, &kFourValuesBy10000}, {64, &kThreeValuesBy10000},
    {65, &kThreeValuesBy10000}, {66, &kThreeValuesBy10000}, {128, &kThreeValuesBy10000}};
// Models that stream their logs in the KD50 format.
constexpr ModelRecord kStreamRecords[] = {
    {57, &kFourValuesBy10000}, {70, &kOxygenStream}, {71, &kGasFirstStream},
    {72, &kGasSecondStream},   {129, &kMixedQuotientStream}};

DecodeResult DecodeStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                          PackageCounters& counters) {
  for (const ModelRecord& row : kStreamRecords) {
    if (row.model != log.identity.ModelCode) continue;
    // The matching row shows that the model streams; its own layout is not used here.
    // Kd50StreamRecord supplies the layout, and StreamRowBytes asks the same function for the
    // size, which keeps decoding and row size in step.
    return CapturedStreamResult(stream, StreamStart::KeepText,
                                DecodeFrames(stream, Kd50StreamRecord(log), log, counters),
                                kTextSuccessLine, true, log);
  }
  return {};  // a packet download that got no reply: the dialog keeps its text
}

std::size_t StreamRowBytes(const StreamContext&, const LogDataSet& log) {
  return Kd50StreamRecord(log).size;
}

// The 37-byte realtime reply, laid out by model; other models read as zeros.
bool DecodeReadings(std::span<const std::uint8_t> r, const LogDataSet& log,
                    std::array<float, kMaxChannels>& ch) {
  // Checked before the reads, the furthest of which ends at byte 27. The offsets are those of the
  // stream records moved on by 12: channel 0 of model 71 is at 8 in the stream and at 20 here.
  if (r.size() != 37) return false;
  switch (log.identity.ModelCode) {
    case 64:
    case 129:
      // Reads offsets 16, 20 and 24. Dividing as double and narrowing last keeps digits of a large
      // 32-bit count that a float could not hold.
      for (int k = 0; k < 3; ++k) ch[k] = static_cast<float>(ReadI32At(r, 16 + 4 * k) / 10000.0);
      break;
    case 70:
      ch[0] = ReadU16At(r, 20) / 1000.0f;
      ch[1] = ReadU16At(r, 22) / 1000.0f;
      ch[2] = ReadU16At(r, 24);
      break;
    case 71:
    case 72:
      ch[1] = ReadU16At(r, 16) / 10.0f;
      ch[2] = ReadU16At(r, 18) / 10.0f;
      // Model 72 passes over the two bytes at 20 and reads those at 22; a raw 1234 becomes 1.234.
      ch[0] = ReadU16At(r, log.identity.ModelCode == 71 ? 20 : 22) / 1000.0f;
      break;
    default:
      // Nothing is stored, so ch keeps what the caller put in it, and the reply still counts as
      // read.
      break;
  }
  return true;
}

// Designated initialisers must follow the member order of LoggerTypeRow, so a new entry has to go
// in at its declared place. modelMayAnnounce goes with the kAnnouncesDownload trait that models
// 70, 71 and 72 carry in kModels.
constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 19,
     .capabilities = kCanRealtime | kCanSetupGprs,
     .captureCommand = 0x5E,
     .routes = kRoutes,
     .written = {WriteReply::Dialog, "Success!", "ERROR004: Failed, please try again."},
     .deleteRequest = DeleteRequest::Announced,
     .downloadRequest = DownloadRequest::Logs,
     .modelMayAnnounce = true,
     .downloadText = "Begin to download logs from the logger. Please wait...",
     .clampedPackets = true,
     .decodeStream = DecodeStream,
     .streamRowBytes = StreamRowBytes,
     .decodeReadings = DecodeReadings},
};

// Units and decimals are listed in channel order. Code 66 fits a 22-byte identification reply
// alone; after another length IdentifyModel passes over this row.
constexpr ModelRow kModels[] = {
    {.code = 57, .loggerType = 19, .channelCount = 4, .units = {4, 9, 0, 1}, .traits = kDownloadsBy57},
    {.code = 64, .loggerType = 19, .channelCount = 3, .units = {2, 0, 1}, .decimals = {0, 1, 1}},
    {.code = 65, .loggerType = 19, .channelCount = 3, .units = {2, 0, 1}, .decimals = {2, 1, 1}},
    {.code = 66, .replyLengths = kReply22, .loggerType = 19, .channelCount = 3, .units = {2, 0, 1},
     .decimals = {3, 1, 1}},
    {.code = 70, .loggerType = 19, .channelCount = 3, .units = {14, 14, 14}, .decimals = {0, 0, 0},
     .traits = kAnnouncesDownload},
    {.code = 71, .loggerType = 19, .channelCount = 3, .units = {15, 0, 1}, .decimals = {3, 1, 1},
     .traits = kAnnouncesDownload},
    {.code = 72, .loggerType = 19, .channelCount = 3, .units = {16, 0, 1}, .decimals = {3, 1, 1},
     .traits = kAnnouncesDownload},
    {.code = 98, .loggerType = 19, .channelCount = 4, .units = {0, 1, 0, 1}},
    {.code = 128, .loggerType = 19, .channelCount = 1, .units = {12}, .decimals = {2}},
    {.code = 129, .loggerType = 19, .channelCount = 4, .units = {13, 13, 0, 1},
     .decimals = {0, 0, 1, 1}},
};

}  // namespace

const LoggerFamily kGasFamily{
    .id = ConfigFamily::GAS,
    .name = "GAS",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_GAS",
    .paneCaption = "Setup (USB Normal)",
    .config = &kGasConfig,
    .packetRecords = kPacketRecords,
    .clampedRecords = kClampedRecords,
    .streamRecords = kStreamRecords,
};

}  // namespace datrel
