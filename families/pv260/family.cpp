// PV260: single-channel loggers that stream their logs after a 0x58 reply (type 18).
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x5A, DeleteStatus},
    {0x5C, Clock},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 18,
     .captureCommand = 0x58,
     .routes = kRoutes,
     .configRefused = {Shown::Box, "Communication errorr, code 05."},
     .written = {WriteReply::BoxThenDeleteQuestion,
                 "Succeeded to setup the logger. Would you like to delete all the old logs?",
                 "Communication errorr, code 06."},
     .deleteRequest = DeleteRequest::Plain,
     .deleteStatus = {Shown::Box, "Succeeded to delete old logs.", "Communication errorr, code 07."},
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Downloading..."},
};

constexpr ModelRow kModels[] = {
    {.code = 22, .loggerType = 18, .channelCount = 1, .units = {4}, .decimals = {kKeepDecimals}},
};

}  // namespace

const LoggerFamily kPv260Family{
    .id = ConfigFamily::PV260,
    .name = "PV260",
    .types = kTypes,
    .models = kModels,
};

}  // namespace datrel
