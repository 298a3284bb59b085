// KD21: current-input loggers with user units (type 21); they announce and stream their logs.
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead},         {0x56, ConfigWritten},    {0x58, Packet},
    {0x5A, DeleteStatus},       {0x73, DeleteDone},       {0x5E, ManualDeleteOrChain},
    {0x5C, ManualLogsOrClock},  {0x68, Realtime},         {0x11, CalibrationRead},
    {0x13, CalibrationWritten}, {0x6A, ChannelsRead},     {0x6E, ChannelsWritten}};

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
     .autoAuxRead = AutoAuxRead::ChannelsAfterLongReply},
};

constexpr ModelRow kModels[] = {
    {.code = 21, .loggerType = 21, .channelCount = 3, .units = {17, 18, 19}, .decimals = {1, 1, 0}},
};

}  // namespace

const LoggerFamily kKd21Family{
    .id = ConfigFamily::KD21,
    .name = "KD21",
    .types = kTypes,
    .models = kModels,
};

}  // namespace datrel
