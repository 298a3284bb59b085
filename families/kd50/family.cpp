// KD50: loggers with operation modes, GSM and GPRS modems (types 7 and 8); they announce and
// stream their logs.
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead},      {0x56, ConfigWritten},      {0x58, OperationMode},
    {0x5A, DeleteStatus},    {0x73, DeleteDone},         {0x68, Realtime},
    {0x11, CalibrationRead}, {0x13, CalibrationWritten}, {0x81, GsmWritten},
    {0x8B, GsmRead},         {0x83, GprsWritten},        {0x8D, GprsWritten},
    {0x85, GprsTextRead},    {0x8F, GprsRead}};

constexpr std::string_view kAskLower = "Do you want to delete all logs from memory?";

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
     .realtimeRequestByte = 0x5D},
    // Replies of this type are dropped; its requests go out as for type 7.
    {.loggerType = 8,
     .capabilities = kCanRealtime | kCanChangeMode,
     .deleteQuestion = kAskLower,
     .deleteRequest = DeleteRequest::EraseWithCode,
     .downloadRequest = DownloadRequest::Announced,
     .downloadText = "\r\nDownloading..."},
};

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

const LoggerFamily kKd50Family{
    .id = ConfigFamily::KD50,
    .name = "KD50",
    .types = kTypes,
    .models = kModels,
};

}  // namespace datrel
