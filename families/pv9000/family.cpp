// PV9000: infrared loggers (type 4); the clock frame finishes their configuration write.
#include "families/families.h"

#include "families/download.h"

namespace datrel {
namespace {

// Neither the stream context nor the package counters play a part: the rows come from
// DecodeBlocks, and CapturedStreamResult turns its result into the answer.
DecodeResult DecodeStream(std::span<const std::uint8_t> stream, const StreamContext&, LogDataSet& log,
                          PackageCounters&) {
  // A stream of 21 bytes ends here as no logs found and leaves the log alone; 22 bytes is the
  // shortest that reaches DecodeBlocks.
  if (stream.size() <= 21) return NoLogsFound();
  return CapturedStreamResult(stream, StreamStart::ReceivedCount, DecodeBlocks(stream, 2, log),
                              kTextSucceededAll, false, log);
}

// The same 2 that DecodeStream passes to DecodeBlocks, so the two change together.
std::size_t StreamRowBytes(const StreamContext&, const LogDataSet&) { return 2; }

constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 4,
     .capabilities = kCanRealtime,
     .captureCommand = 0x58,
     .routes = kStreamLoggerRoutes,
     .configRefused = {Shown::Box,
                       "An error occured when reading configuration from the logger. Please try again."},
     .written = {WriteReply::ClockFollows, "",
                 "Failed to set new configuration to the logger. Please try it again."},
     .deleteRequest = DeleteRequest::Plain,
     .deleteStatus = {Shown::Box, "Successfully to delete all the logs from the logger.",
                      "Failed to delete the logs from the logger. Please try again."},
     .clock = {Shown::Box, "Successfully set the logger time.", "Failed to synchronize time to the logger."},
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Begin to download logs from the logger. Please wait...",
     .decodeStream = DecodeStream,
     .streamRowBytes = StreamRowBytes},
};

// The trait outweighs kCanRealtime in the type row: CapabilitiesOf(4, 23) takes that bit away
// again.
constexpr ModelRow kModels[] = {
    {.code = 23, .loggerType = 4, .channelCount = 1, .units = {0}, .traits = kNoRealtime},
};

}  // namespace

// The registry's lookups reach this family through its entry in kFamilies: type 4 by
// FamilyListing, model 23 by ForEachModelRow.
const LoggerFamily kPv9000Family{
    .id = ConfigFamily::PV9000,
    .name = "PV9000",
    .types = kTypes,
    .models = kModels,
    .paneClass = "CPropertiesPane_PV9000",
    .paneCaption = "IR Data Logger Setup",
    .config = &kPv9000Config,
};

}  // namespace datrel
