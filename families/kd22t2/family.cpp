// KD22-T2: two-channel thermocouple loggers whose logs come in one frame (type 16).
#include "families/families.h"

#include "families/download.h"

namespace datrel {
namespace {

// The 19-byte test has to come before the frame decode, which would otherwise be handed a frame
// with no rows in it.
DecodeResult DecodeStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                          PackageCounters&) {
  // An empty log is one 19-byte frame.
  if (stream.size() == 19) return NoLogsFound();
  // C++ evaluates the arguments before the call, so DecodeType16Frame has finished with log by the
  // time CapturedStreamResult receives it.
  return CapturedStreamResult(stream, StreamStart::ReceivedCount, DecodeType16Frame(stream, log),
                              kTextSucceededAll, false, log);
}

// A fixed row size turns received bytes into progress: 800 bytes of rows, headers aside, are 100
// logs.
std::size_t StreamRowBytes(const StreamContext&, const LogDataSet&) { return 8; }

// captureCommand matches the 0x58 that answers a Logs request, so while it is pending deliveries
// are collected as stream data instead of going through the routes.
constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 16,
     .captureCommand = 0x58,
     .routes = kStreamLoggerRoutes,
     .written = {WriteReply::Box, "Success to setup the logger..", "COMM error!"},
     .deleteRequest = DeleteRequest::Plain,
     .deleteStatus = {Shown::Box, "Success!", "COMM error!"},
     .clock = {Shown::Box, "Success to setup time!", "COMM error!"},
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Begin to download logs from the logger. Please wait...",
     .decodeStream = DecodeStream,
     .streamRowBytes = StreamRowBytes},
};

constexpr ModelRow kModels[] = {
    {.code = 39, .loggerType = 16, .channelCount = 2, .units = {0, 0}},
};

}  // namespace

const LoggerFamily kKd22T2Family{
    .id = ConfigFamily::KD22T2,
    .name = "KD22-T2",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_KD22T2",
    .paneCaption = "Setup (KD22-T2)",
    .config = &kKd22T2Config,
};

}  // namespace datrel
