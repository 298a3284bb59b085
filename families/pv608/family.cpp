// PV608: temperature and humidity loggers with packet downloads (types 1, 9, 10 and 12).
#include "families/families.h"

namespace datrel {
namespace {
using enum ReplyKind;

constexpr ReplyRoute kType1Routes[] = {
    {0x54, ConfigRead},   {0x56, ConfigWritten},       {0x58, Packet},
    {0x5A, DeleteStatus}, {0x73, DeleteDone},          {0x5E, ManualDeleteOrChain},
    {0x5C, ManualLogsOrClock}, {0x68, Realtime},       {0x11, CalibrationRead},
    {0x13, CalibrationWritten}};
constexpr ReplyRoute kType9Routes[] = {
    {0x54, ConfigRead}, {0x56, ConfigWritten}, {0x58, Packet},          {0x5A, DeleteStatus},
    {0x73, DeleteDone}, {0x68, Realtime},      {0x11, CalibrationRead}, {0x13, CalibrationWritten}};
constexpr ReplyRoute kType12Routes[] = {
    {0x54, ConfigRead},      {0x56, ConfigWritten},      {0x58, Packet},
    {0x5A, DeleteStatus},    {0x73, DeleteDone},         {0x68, Realtime},
    {0x11, CalibrationRead}, {0x13, CalibrationWritten}, {0xA5, UniversalWritten},
    {0xA7, UniversalRead}};

constexpr WriteReplyTexts kWritten{WriteReply::Dialog, "Success!", "ERROR004: Failed, please try again."};

constexpr LoggerTypeRow kTypes[] = {
    {.loggerType = 1,
     .capabilities = kCanRealtime | kAsksDownloadKind,
     .routes = kType1Routes,
     .written = kWritten},
    {.loggerType = 9, .capabilities = kCanRealtime, .routes = kType9Routes, .written = kWritten},
    // Replies of this type are dropped; its requests go out as for the others.
    {.loggerType = 10, .capabilities = kCanRealtime},
    {.loggerType = 12,
     .capabilities = kCanRealtime,
     .routes = kType12Routes,
     .written = {WriteReply::Dialog, "Succeed to synchronize the configuration to the logger.",
                 "ERROR004: Failed, please try again."},
     .deleteQuestion = "Do you want to delete all logs from memory?",
     .deleteRequest = DeleteRequest::Erase,
     .downloadRequest = DownloadRequest::Logs,
     .downloadText = "Begin to download logs from the logger. Please wait...",
     .realtimeStartsItself = true,
     .autoAuxRead = AutoAuxRead::UniversalOnFirstRead},
};

constexpr ModelRow kModels[] = {
    {.code = 1, .replyLengths = kReply22, .loggerType = 1, .channelCount = 1, .units = {0}},
    {.code = 2, .replyLengths = kReply22, .loggerType = 1, .channelCount = 2, .units = {0, 0}},
    {.code = 4, .loggerType = 1, .channelCount = 4, .units = {0, 0, 0, 0}},
    {.code = 67, .loggerType = 1, .channelCount = 4, .units = {0, 0, 0, 0}},
    {.code = 5, .loggerType = 1, .channelCount = 3, .units = {0, 1, 7}},
    {.code = 6, .dewPoint = DewPointRule::On, .loggerType = 1, .channelCount = 6,
     .units = {0, 1, 7, 0, 1, 7}},
    {.code = 6, .dewPoint = DewPointRule::Off, .loggerType = 1, .channelCount = 4,
     .units = {0, 1, 0, 1}},
    {.code = 40, .loggerType = 10, .channelCount = 4, .units = {0, 0, 0, 10},
     .decimals = kTwoDecimals, .traits = kDeleteAsksDirectly},
    {.code = 41, .loggerType = 9, .channelCount = 4, .units = {0, 0, 0, 0},
     .decimals = kTwoDecimals, .traits = kDeleteAsksDirectly},
    {.code = 51, .loggerType = 12, .channelCount = 4, .units = {8, 8, 8, 8},
     .traits = kDeleteAsksDirectly | kDeleteBy72},
    {.code = 53, .loggerType = 12, .channelCount = 4, .units = {8, 8, 8, 8},
     .traits = kDeleteAsksDirectly | kDeleteBy72},
    {.code = 54, .loggerType = 12, .channelCount = 4, .units = {8, 8, 8, 8},
     .decimals = {3, 3, 3, 3}},
};

}  // namespace

const LoggerFamily kPv608Family{
    .id = ConfigFamily::PV608,
    .name = "PV608",
    .types = kTypes,
    .models = kModels,
};

}  // namespace datrel
