// The family units; registry.cpp lists them. Each family's configuration is in its config.cpp.
#pragma once

#include "families/logger_family.h"

namespace datrel {

// The replies of the loggers that stream their logs after a 0x58 reply and answer the clock
// with 0x5C: configuration, write, delete, clock and calibration.
inline constexpr ReplyRoute kStreamLoggerRoutes[] = {
    {0x54, ReplyKind::ConfigRead},      {0x56, ReplyKind::ConfigWritten},
    {0x5A, ReplyKind::DeleteStatus},    {0x5C, ReplyKind::Clock},
    {0x11, ReplyKind::CalibrationRead}, {0x13, ReplyKind::CalibrationWritten}};

using StreamDecoder = DecodeResult (*)(std::span<const std::uint8_t> stream,
                                       const StreamContext& context, LogDataSet& log,
                                       PackageCounters& counters);
using StreamRowSize = std::size_t (*)(const StreamContext& context, const LogDataSet& log);

// A streaming logger whose refusals are numbered boxes (codes 05, 06 and 07) and whose write
// ends with the question whether to delete the logs.
constexpr LoggerTypeRow NumberedErrorStreamType(int loggerType, std::uint16_t capabilities,
                                                StreamDecoder decodeStream,
                                                StreamRowSize streamRowBytes) {
  return {.loggerType = loggerType,
          .capabilities = capabilities,
          .captureCommand = 0x58,
          .routes = kStreamLoggerRoutes,
          .configRefused = {Shown::Box, "Communication errorr, code 05."},
          .written = {WriteReply::BoxThenDeleteQuestion,
                      "Succeeded to setup the logger. Would you like to delete all the old logs?",
                      "Communication errorr, code 06."},
          .deleteRequest = DeleteRequest::Plain,
          .deleteStatus = {Shown::Box, "Succeeded to delete old logs.", "Communication errorr, code 07."},
          .downloadRequest = DownloadRequest::Logs,
          .downloadText = "Downloading...",
          .decodeStream = decodeStream,
          .streamRowBytes = streamRowBytes};
}

extern const LoggerFamily kPv608Family;
extern const LoggerFamily kKd40Family;
extern const LoggerFamily kPv270Family;
extern const LoggerFamily kGasFamily;
extern const LoggerFamily kKd21Family;
extern const LoggerFamily kKd50Family;
extern const LoggerFamily kKd10Family;
extern const LoggerFamily kPv9000Family;
extern const LoggerFamily kKd22T2Family;
extern const LoggerFamily kKd22T8Family;
extern const LoggerFamily kPv260Family;

// The stream records of the families that stream frames.
const RecordLayout& Pv270StreamRecord(const LogDataSet& log);
const RecordLayout& Kd10StreamRecord();
const RecordLayout& Pv260StreamRecord();
const RecordLayout& Kd21StreamRecord();

extern const FamilyConfig kPv608Config;
extern const FamilyConfig kKd40Config;
extern const FamilyConfig kPv270Config;
extern const FamilyConfig kGasConfig;
extern const FamilyConfig kKd21Config;
extern const FamilyConfig kKd50Config;
extern const FamilyConfig kKd10Config;
extern const FamilyConfig kPv9000Config;
extern const FamilyConfig kKd22T2Config;
extern const FamilyConfig kKd22T8Config;
extern const FamilyConfig kPv260Config;

}  // namespace datrel
