// KD10: temperature and humidity loggers with an adjustment table (types 5 and 6); their reply
// form decides the download's form.
#include "families/families.h"

#include "config/logger_config.h"
#include "families/download.h"

#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x5A, DeleteStatus},
    {0x5C, Clock},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

constexpr RecordLayout kStreamRecord =
    Record(10, {Div(0, 4, Enc::I16, 10), Div(1, 6, Enc::I16, 10)}, Dew::MultiChannel);

DecodeResult Finished(std::span<const std::uint8_t> stream, const DecodeResult& rows, const LogDataSet& log) {
  return CapturedStreamResult(stream, StreamStart::KeepText, rows, kTextSuccess, true, log);
}

DecodeResult DecodeFrameStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                               PackageCounters& counters) {
  return Finished(stream, DecodeFrames(stream, kStreamRecord, log, counters), log);
}

// The download follows the reply form: frames after form B, memory blocks otherwise.
DecodeResult DecodeStreamByVariant(std::span<const std::uint8_t> stream, const StreamContext& context,
                                   LogDataSet& log, PackageCounters& counters) {
  if (context.downloadVariant == kVariantB) return DecodeFrameStream(stream, context, log, counters);
  return Finished(stream, stream.size() >= 41 ? DecodeBlocks(stream, 4, log) : DecodeResult{}, log);
}

constexpr LoggerTypeRow Kd10Type(int loggerType,
                                 DecodeResult (*decodeStream)(std::span<const std::uint8_t>,
                                                              const StreamContext&, LogDataSet&,
                                                              PackageCounters&)) {
  return {.loggerType = loggerType,
          .capabilities = kCanAdjust,
          .captureCommand = 0x58,
          .routes = kRoutes,
          .configRefused = {Shown::Box, "Communication errorr, code 05."},
          .written = {WriteReply::BoxThenDeleteQuestion,
                      "Succeeded to setup the logger. Would you like to delete all the old logs?",
                      "Communication errorr, code 06."},
          .deleteRequest = DeleteRequest::Plain,
          .deleteStatus = {Shown::Box, "Succeeded to delete old logs.", "Communication errorr, code 07."},
          .downloadRequest = DownloadRequest::Logs,
          .downloadText = "Downloading...",
          .decodeStream = decodeStream};
}

// Type 5 always streams frames; type 6 as its reply form says.
constexpr LoggerTypeRow kTypes[] = {Kd10Type(5, DecodeFrameStream), Kd10Type(6, DecodeStreamByVariant)};

constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply47, .loggerType = 5, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 2, .replyLengths = kReply47, .loggerType = 5, .channelCount = 1, .units = {0}},
    {.code = 25, .loggerType = 6, .channelCount = 1, .units = {0}},
    {.code = 32, .loggerType = 6, .channelCount = 3, .units = {0, 1, 7}, .traits = kDeleteAsksDirectly},
};

}  // namespace

const RecordLayout& Kd10StreamRecord() { return kStreamRecord; }

const LoggerFamily kKd10Family{
    .id = ConfigFamily::KD10,
    .name = "KD10",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_KD10",
    .paneCaption = "VX-LR-SH Data Logger Setup",
    .config = &kKd10Config,
};

}  // namespace datrel
