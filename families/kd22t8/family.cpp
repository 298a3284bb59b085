// KD22-T8: eight-channel thermocouple loggers with packet downloads (type 17).
#include "families/families.h"

#include "base/little_endian.h"
#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// 0x58 carries log packets here. The type sets no captureCommand, so these replies reach the route
// instead of being collected as a stream.
constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x58, Packet},          {0x5A, DeleteStatus},
    {0x73, DeleteDone}, {0x68, Realtime},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

// The length is checked first, so a refused reply leaves ch untouched. Values are signed tenths
// from byte 16 on: channel 7 is at 30, and a raw 253 gives 25.3. Channels past ChannelCount keep
// what the caller put there.
bool DecodeReadings(std::span<const std::uint8_t> r, const LogDataSet& log,
                    std::array<float, kMaxChannels>& ch) {
  if (r.size() != 37) return false;
  for (std::size_t k = 0; k < log.ChannelCount && k < kMaxChannels; ++k) {
    ch[k] = ReadI16At(r, 16 + 2 * k) / 10.0f;
  }
  return true;
}

// Eight two-byte values from 4 to 19 end exactly at the record size of 20.
constexpr RecordLayout kEightChannels =
    Record(20, {Div(0, 4, Enc::I16, 10), Div(1, 6, Enc::I16, 10), Div(2, 8, Enc::I16, 10),
                Div(3, 10, Enc::I16, 10), Div(4, 12, Enc::I16, 10), Div(5, 14, Enc::I16, 10),
                Div(6, 16, Enc::I16, 10), Div(7, 18, Enc::I16, 10)});
// All three models share one packet record, even though their configuration replies and writes
// differ.
constexpr ModelRecord kPacketRecords[] = {{50, &kEightChannels}, {80, &kEightChannels}, {81, &kEightChannels}};

constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 17,
     .capabilities = kCanRealtime,
     .routes = kRoutes,
     .configRefused = {Shown::Dialog, "Failed, please try again."},
     .written = {WriteReply::Dialog, "Success!", "ERROR004: Failed, please try again."},
     .deleteQuestion = "Do you want to delete all logs from memory?",
     .deleteRequest = DeleteRequest::Erase,
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Begin to download logs from the logger. Please wait...",
     .decodeReadings = DecodeReadings},
};

// Every channel starts with unit code 0. A configuration reply that carries the unit byte can
// change that later.
constexpr ModelRow kModels[] = {
    {.code = 50, .loggerType = 17, .channelCount = 8, .units = {}, .traits = kDeleteAsksDirectly | kDeleteBy72},
    {.code = 80, .loggerType = 17, .channelCount = 8, .units = {}},
    {.code = 81, .loggerType = 17, .channelCount = 8, .units = {}},
};

}  // namespace

// A new model code needs a row in kPacketRecords as well as in kModels, because logs arrive as
// packets and are decoded by model.
const LoggerFamily kKd22T8Family{
    .id = ConfigFamily::KD22T8,
    .name = "KD22-T8",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_KD22T8",
    .paneCaption = "Setup (VX-LR-TC)",
    .config = &kKd22T8Config,
    .packetRecords = kPacketRecords,
};

}  // namespace datrel
