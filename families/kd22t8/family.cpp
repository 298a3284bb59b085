// KD22-T8: eight-channel thermocouple loggers with packet downloads (type 17).
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x58, Packet},          {0x5A, DeleteStatus},
    {0x73, DeleteDone}, {0x68, Realtime},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 17,
     .capabilities = kCanRealtime,
     .routes = kRoutes,
     .configRefused = {Shown::Dialog, "Failed, please try again."},
     .written = {WriteReply::Dialog, "Success!", "ERROR004: Failed, please try again."},
     .deleteQuestion = "Do you want to delete all logs from memory?",
     .deleteRequest = DeleteRequest::Erase,
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Begin to download logs from the logger. Please wait..."},
};

constexpr ModelRow kModels[] = {
    {.code = 50, .loggerType = 17, .channelCount = 8, .units = {}, .traits = kDeleteAsksDirectly | kDeleteBy72},
    {.code = 80, .loggerType = 17, .channelCount = 8, .units = {}},
    {.code = 81, .loggerType = 17, .channelCount = 8, .units = {}},
};

}  // namespace

const LoggerFamily kKd22T8Family{
    .id = ConfigFamily::KD22T8,
    .name = "KD22-T8",
    .types = kTypes,
    .models = kModels,
};

}  // namespace datrel
