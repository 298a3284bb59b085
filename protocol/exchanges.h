// Reply handlers of the exchanges after identification; the reply table routes to them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace datrel {

struct ReplyContext;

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

void OnConfigReply(const ReplyContext& r);               // 0x54
void OnConfigWritten(const ReplyContext& r);             // 0x56
void OnSamplingIntervalReply(const ReplyContext& r);     // 0x60, PV270
void OnModeReply(const ReplyContext& r);                 // 0x58, KD50
void OnDeleteStatusReply(const ReplyContext& r);         // 0x5A
void OnDeleteDoneReply(const ReplyContext& r);           // 0x73
void OnManualDeleteOrChainReply(const ReplyContext& r);  // 0x5E: Delete MANU, or the PV270 chain
void OnTimeReply(const ReplyContext& r);                 // 0x5C
void OnCalibrationRead(const ReplyContext& r);           // 0x11
void OnCalibrationWritten(const ReplyContext& r);        // 0x13
void OnPacketReply(const ReplyContext& r);               // 0x58 packets (0x5C on the KD40)
// The same for packet frames joined from several deliveries.
void OnPacketBytes(const ReplyContext& r, std::span<const std::uint8_t> reply);
void OnManualLogsOrClockReply(const ReplyContext& r);    // 0x5C: manual logs, KD40 packets or clock
void OnAvailabilityReply(const ReplyContext& r);         // 0x5A after 0x59 on streaming loggers
void OnRealtimeReply(const ReplyContext& r);             // 0x68

}  // namespace datrel
