// Reply handlers of the exchanges after identification; the reply table routes to them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace datrel {

class LoggerEngine;

// The status of an exchange whose reply said yes (status byte 1) or no.
inline Status AnswerStatus(bool yes, std::string_view refusal = {}) {
  return yes ? Status::Done() : Status::Failed(FailureKind::Refused, std::string(refusal));
}
// A reply of the wrong length or with fields that cannot be read.
inline Status UnusableReply(std::string_view text = {}) {
  return Status::Failed(FailureKind::Protocol, std::string(text));
}
inline constexpr const char* kUnpluggedText =
    "The USB cable was unplugged and the connection was broken!";

inline Status CancelledByOperator() { return Status::Failed(FailureKind::Cancelled); }

void OnConfigReply(LoggerEngine& engine);               // 0x54
void OnConfigWritten(LoggerEngine& engine);             // 0x56
void OnSamplingIntervalReply(LoggerEngine& engine);     // 0x60, PV270
void OnModeReply(LoggerEngine& engine);                 // 0x58, KD50
void OnDeleteStatusReply(LoggerEngine& engine);         // 0x5A
void OnDeleteDoneReply(LoggerEngine& engine);           // 0x73
void OnManualDeleteOrChainReply(LoggerEngine& engine);  // 0x5E: Delete MANU, or the PV270 chain
void OnTimeReply(LoggerEngine& engine);                 // 0x5C
void OnCalibrationRead(LoggerEngine& engine);           // 0x11
void OnCalibrationWritten(LoggerEngine& engine);        // 0x13
void OnPacketReply(LoggerEngine& engine);               // 0x58 packets (0x5C on the KD40)
// The same for packet frames joined from several deliveries.
void OnPacketBytes(LoggerEngine& engine, std::span<const std::uint8_t> reply);
void OnManualLogsOrClockReply(LoggerEngine& engine);    // 0x5C: manual logs, KD40 packets or clock
void OnAvailabilityReply(LoggerEngine& engine);         // 0x5A after 0x59 on streaming loggers
void OnRealtimeReply(LoggerEngine& engine);             // 0x68

}  // namespace datrel
