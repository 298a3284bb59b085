// PV608: temperature and humidity loggers with packet downloads (types 1, 9, 10 and 12).
#include "families/families.h"

#include "base/little_endian.h"
#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// Type 1 alone routes 0x5E and 0x5C, the replies about manual logs, and it is also the type whose
// row sets kAsksDownloadKind.
constexpr ReplyRoute kType1Routes[] = {
    {0x54, ConfigRead},   {0x56, ConfigWritten},       {0x58, Packet},
    {0x5A, DeleteStatus}, {0x73, DeleteDone},          {0x5E, ManualDeleteOrChain},
    {0x5C, ManualLogsOrClock}, {0x68, Realtime},       {0x11, CalibrationRead},
    {0x13, CalibrationWritten}};
// Type 1's routes without 0x5E and 0x5C.
constexpr ReplyRoute kType9Routes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x58, Packet},          {0x5A, DeleteStatus},
    {0x73, DeleteDone}, {0x68, Realtime},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};
// Type 9's routes plus 0xA5 and 0xA7, which the universal read requested through autoAuxRead in
// the type row relies on.
constexpr ReplyRoute kType12Routes[] = {
    {0x54, ConfigRead},      {0x56, ConfigWritten},      {0x58, Packet},
    {0x5A, DeleteStatus},    {0x73, DeleteDone},         {0x68, Realtime},
    {0x11, CalibrationRead}, {0x13, CalibrationWritten}, {0xA5, UniversalWritten},
    {0xA7, UniversalRead}};

// Type 12 sends four values with a dew point (31 bytes) or four sensors in ten-thousandths
// (37 bytes).
bool DecodeType12Readings(std::span<const std::uint8_t> r, const LogDataSet& log,
                          std::array<float, kMaxChannels>& ch) {
  // The exact size selects the format and also keeps the fixed positions inside the span: the last
  // read ends at byte 24 of 31 here and at byte 32 of 37 below.
  if (r.size() == 31) {
    ch[0] = ReadI32At(r, 16) / 10.0f;
    ch[1] = ReadI16At(r, 20) / 10.0f;
    // The dew point is calculated, not received. It needs ch[0] and ch[1] already scaled, so it
    // can't move above them, and the value sent after them goes to ch[3].
    ch[2] = DewPoint(ch[1], ch[0], log.channels[0].UnitCode);
    ch[3] = ReadI16At(r, 22) / 10.0f;
    return true;
  }
  if (r.size() == 37) {
    // Four 32-bit values at bytes 16, 20, 24 and 28. The division is done in double and narrowed
    // afterwards; a raw 123456 becomes 12.3456.
    for (int k = 0; k < 4; ++k) ch[k] = static_cast<float>(ReadI32At(r, 16 + 4 * k) / 10000.0);
    return true;
  }
  // Other sizes leave ch untouched, and false tells the caller that there are no readings.
  return false;
}

// Reads only bytes 4 to 5 and 8 to 9, but the record still takes 14 bytes; a smaller size would
// put every following record out of step.
constexpr RecordLayout kTwoChannels = Record(14, {Div(0, 4, Enc::I16, 10), Div(1, 8, Enc::I16, 10)});
// The channels are not evenly spaced: the first is at byte 4, the others at 8, 10 and 12, with
// bytes 6 and 7 skipped.
constexpr RecordLayout kFourChannels =
    Record(14, {Div(0, 4, Enc::I16, 10), Div(1, 8, Enc::I16, 10), Div(2, 10, Enc::I16, 10),
                Div(3, 12, Enc::I16, 10)});
// 32-bit values in hundredths, back to back from byte 4 to the end at 20; a raw 2534 reads as
// 25.34.
constexpr RecordLayout kFourValuesBy100 =
    Record(20, {Div(0, 4, Enc::I32, 100), Div(1, 8, Enc::I32, 100), Div(2, 12, Enc::I32, 100),
                Div(3, 16, Enc::I32, 100)});
// Manual logs come in one 14-byte record size.
static_assert(kTwoChannels.size == 14 && kFourChannels.size == 14 && kPacketDefault.size == 14);

// Keyed by model code, not by logger type. A layout added here has to keep the 14-byte size
// asserted above.
constexpr ModelRecord kManualRecords[] = {{2, &kTwoChannels}, {4, &kFourChannels}};
// Models 2 and 4 use the same layouts as for manual logs. The others have four values each: 40 and
// 41 share one layout, and the type 12 models 51, 53 and 54 share another.
constexpr ModelRecord kPacketRecords[] = {
    {2, &kTwoChannels},          {4, &kFourChannels},         {40, &kFourValuesBy100},
    {41, &kFourValuesBy100},     {51, &kFourValuesBy10000},   {53, &kFourValuesBy10000},
    {54, &kFourValuesBy10000}};

// Shared by types 1 and 9; type 12 has its own success text but the same failure text, so a change
// to the latter has to be made twice.
constexpr WriteReplyTexts kWritten{WriteReply::Dialog, "Success!", "ERROR004: Failed, please try again."};

// Types 1 and 9 use the same readings decoder and differ in routes and in the download question.
// Type 12 replaces the decoder and sets its own delete and download requests.
constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 1,
     .capabilities = kCanRealtime | kAsksDownloadKind,
     .routes = kType1Routes,
     .written = kWritten,
     .decodeReadings = DecodeThirtyOneByteReadings},
    {.loggerType = 9,
     .capabilities = kCanRealtime,
     .routes = kType9Routes,
     .written = kWritten,
     .decodeReadings = DecodeThirtyOneByteReadings},
    // Replies of this type are dropped; its requests go out as for the others.
    {.loggerType = 10, .capabilities = kCanRealtime, .receive = ReceiveKind::Ignore},
    {.loggerType = 12,
     .capabilities = kCanRealtime,
     .routes = kType12Routes,
     .written = {WriteReply::Dialog, "Succeed to synchronize the configuration to the logger.",
                 "ERROR004: Failed, please try again."},
     .deleteQuestion = "Do you want to delete all logs from memory?",
     .deleteRequest = DeleteRequest::Erase,
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Begin to download logs from the logger. Please wait...",
     .realtimeStartsItself = true,
     .autoAuxRead = AutoAuxRead::UniversalOnFirstRead,
     .decodeReadings = DecodeType12Readings},
};

// Code 6 has two rows told apart by dewPoint: six channels with it on, four with it off, where the
// two unit 7 channels drop out. A lookup by code alone can't tell them apart. Each loggerType must
// have its row in kTypes.
constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply22, .loggerType = 1, .channelCount = 1, .units = {0}},
    {.code = 2, .replyLengths = kReply22, .loggerType = 1, .channelCount = 2, .units = {0, 0}},
    {.code = 4, .loggerType = 1, .channelCount = 4, .units = {0, 0, 0, 0}},
    {.code = 67, .loggerType = 1, .channelCount = 4, .units = {0, 0, 0, 0}},
    {.code = 5, .loggerType = 1, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 6, .dewPoint = DewPointRule::On, .loggerType = 1, .channelCount = 6,
     .units = {0, 1, 7, 0, 1, 7}, .traits = kTwoHumidityPairs},
    {.code = 6, .dewPoint = DewPointRule::Off, .loggerType = 1, .channelCount = 4,
     .units = {0, 1, 0, 1}, .traits = kTwoHumidityPairs},
    {.code = 40, .loggerType = 10, .channelCount = 4, .units = {0, 0, 0, 10},
     .decimals = kTwoDecimals, .traits = kDeleteAsksDirectly},
    {.code = 41, .loggerType = 9, .channelCount = 4, .units = {0, 0, 0, 0},
     .decimals = kTwoDecimals, .traits = kDeleteAsksDirectly},
    {.code = 51, .loggerType = 12, .channelCount = 4, .units = {8, 8, 8, 8},
     .traits = kDeleteAsksDirectly | kDeleteBy72},
    {.code = 53, .loggerType = 12, .channelCount = 4, .units = {8, 8, 8, 8},
     .traits = kDeleteAsksDirectly | kDeleteBy72},
    {.code = 54, .loggerType = 12, .channelCount = 4, .units = {8, 8, 8, 8},
     .decimals = {3, 3, 3, 3}},
};

}  // namespace

// The record tables are attached to the family rather than to a type, so models that share a type
// can still have packets of different layouts.
const LoggerFamily kPv608Family{
    .id = ConfigFamily::PV608,
    .name = "PV608",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_PV608",
    .paneCaption = "Setup",
    .config = &kPv608Config,
    .packetRecords = kPacketRecords,
    .manualRecords = kManualRecords,
};

}  // namespace datrel
