// GAS: gas, light and multi-sensor loggers with clamped packets (type 19); some models announce
// their logs and stream them.
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead},         {0x56, ConfigWritten},     {0x58, Packet},
    {0x5A, DeleteStatus},       {0x73, DeleteDone},        {0x5E, ManualDeleteOrChain},
    {0x5C, ManualLogsOrClock},  {0x68, Realtime},          {0x11, CalibrationRead},
    {0x13, CalibrationWritten}, {0x8D, GprsWritten},       {0x8F, GprsRead}};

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
     .clampedPackets = true},
};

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
};

}  // namespace datrel
