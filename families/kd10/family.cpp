// KD10: temperature and humidity loggers with an adjustment table (types 5 and 6); their reply
// form decides the download's form.
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x5A, DeleteStatus},
    {0x5C, Clock},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

constexpr LoggerTypeRow Kd10Type(int loggerType) {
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
          .downloadText = "Downloading..."};
}

constexpr LoggerTypeRow kTypes[] = {Kd10Type(5), Kd10Type(6)};

constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply47, .loggerType = 5, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 2, .replyLengths = kReply47, .loggerType = 5, .channelCount = 1, .units = {0}},
    {.code = 25, .loggerType = 6, .channelCount = 1, .units = {0}},
    {.code = 32, .loggerType = 6, .channelCount = 3, .units = {0, 1, 7}, .traits = kDeleteAsksDirectly},
};

}  // namespace

const LoggerFamily kKd10Family{
    .id = ConfigFamily::KD10,
    .name = "KD10",
    .types = kTypes,
    .models = kModels,
};

}  // namespace datrel
