// KD40: loggers whose download and clock both answer with 0x5C (type 13).
#include "families/families.h"

#include "families/download.h"

namespace datrel {
namespace {
using enum ReplyKind;

// One handler serves 0x5C for both download and clock, so the command byte alone does not tell
// which of the two was answered.
constexpr ReplyRoute kRoutes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x5C, ManualLogsOrClock}, {0x73, DeleteDone},
    {0x68, Realtime},   {0x11, CalibrationRead}, {0x13, CalibrationWritten}};

// deleteRequest keeps its default, AutoRepeated, so the request is sent again until the logger
// answers. The answer arrives as 0x73, and one of an unexpected length is ignored. Without
// decodeStream, logs are taken from packets.
constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 13,
     .capabilities = kCanRealtime,
     .routes = kRoutes,
     .configRefused = {Shown::Dialog, "Failed, please try again."},
     .written = {WriteReply::DialogWithoutDelete, "Success!", "ERROR004: Failed, please try again."},
     .deleteDone = {Shown::Dialog, "\r\nSuccess.", "\r\n004 Failed, please try again."},
     .deleteDoneChecksLength = true,
     .downloadRequest = DownloadRequest::Kd40,
     .downloadText = "\r\nDownloading...",
     .decodeReadings = DecodeThirtyOneByteReadings},
};

}  // namespace

// Model 13 identifies by reply length alone (registry.cpp).
const LoggerFamily kKd40Family{
    .id = ConfigFamily::KD40,
    .name = "KD40",
    .types = kTypes,
    .models = {},
    .paneClass = "CPropertiesPane_KD40",
    .paneCaption = "Setup",
    .config = &kKd40Config,
};

}  // namespace datrel
