// KD21: current-input loggers with user units (type 21); they announce and stream their logs.
#include "families/families.h"

#include "base/little_endian.h"
#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// Codes 0x6A and 0x6E carry the channel setup that kCanSetupChannels and autoAuxRead in kTypes
// rely on.
constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead},         {0x56, ConfigWritten},    {0x58, Packet},
    {0x5A, DeleteStatus},       {0x73, DeleteDone},       {0x5E, ManualDeleteOrChain},
    {0x5C, ManualLogsOrClock},  {0x68, Realtime},         {0x11, CalibrationRead},
    {0x13, CalibrationWritten}, {0x6A, ChannelsRead},     {0x6E, ChannelsWritten}};

// The values start 3 bytes apart but take 2, so bytes 6 and 9 are skipped; the third value ends
// the 12-byte record. A raw 123 becomes 12.3.
constexpr RecordLayout kThreeInputs =
    Record(12, {Div(0, 4, Enc::I16, 10), Div(1, 7, Enc::I16, 10), Div(2, 10, Enc::I16, 10)});

DecodeResult DecodeStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                          PackageCounters& counters) {
  // Leaves before DecodeFrames, so log and counters stay untouched when 21 bytes or fewer arrive;
  // 22 bytes go on to decoding.
  if (stream.size() <= 21) return NoLogsFound();
  return CapturedStreamResult(stream, StreamStart::KeepText, DecodeFrames(stream, kThreeInputs, log, counters),
                              kTextSuccessLine, true, log);
}

std::size_t StreamRowBytes(const StreamContext&, const LogDataSet&) { return kThreeInputs.size; }

bool DecodeReadings(std::span<const std::uint8_t> r, const LogDataSet&, std::array<float, kMaxChannels>& ch) {
  // Guards the reads below, the last of which ends at byte 24, and leaves ch untouched on a wrong
  // length. The offsets are uneven: bytes 19 and 20 lie between the first two values and are not
  // read.
  if (r.size() != 29) return false;
  ch[0] = ReadI16At(r, 17) / 10.0f;
  ch[1] = ReadI16At(r, 21) / 10.0f;
  ch[2] = ReadI16At(r, 23) / 10.0f;
  return true;
}

constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 21,
     .capabilities = kCanRealtime | kCanSetupChannels,
     .captureCommand = 0x5E,
     .routes = kRoutes,
     .written = {WriteReply::DialogWithoutDelete, "Success!", "ERROR004: Failed, please try again."},
     .deleteRequest = DeleteRequest::AnnouncedWithCode,
     .downloadRequest = DownloadRequest::Announced,
     .downloadText = "\r\nDownloading...",
     .clampedPackets = true,
     .autoAuxRead = AutoAuxRead::ChannelsAfterLongReply,
     .decodeStream = DecodeStream,
     .streamRowBytes = StreamRowBytes,
     .decodeReadings = DecodeReadings},
};

// The three channels match the three values in kThreeInputs and in DecodeReadings; a different
// count would mean changing those too.
constexpr ModelRow kModels[] = {
    {.code = 21, .loggerType = 21, .channelCount = 3, .units = {17, 18, 19}, .decimals = {1, 1, 0}},
};

}  // namespace

const RecordLayout& Kd21StreamRecord() { return kThreeInputs; }

const LoggerFamily kKd21Family{
    .id = ConfigFamily::KD21,
    .name = "KD21",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_KD21",
    .paneCaption = "Setup (USB Normal)",
    .config = &kKd21Config,
};

}  // namespace datrel
