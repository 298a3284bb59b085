// The auxiliary setups (GSM, GPRS, KD21 channels, KD22 universal inputs): one read, one write
// and their two replies, the same for every setup; what differs is a row of the setup table.
#pragma once

#include <cstddef>
#include <variant>

#include "config/aux_setups.h"
#include "protocol/engine_interfaces.h"

namespace datrel {

class LoggerEngine;
struct ReplyContext;

// A setup's form as the operator typed it; the alternative names the setup, in the order of
// AuxSetupKind.
using AuxForm = std::variant<GsmForm, GprsForm, GprsTextForm, ChannelsForm, UniversalForm>;

inline AuxSetupKind KindOf(const AuxForm& form) { return static_cast<AuxSetupKind>(form.index()); }

// The reply to a setup's read (0x8B, 0x8F, 0x85, 0x6A, 0xA7) and to its write (0x81; 0x8D and
// 0x83 for both GPRS writes; 0x6E, 0xA5).
void OnAuxRead(const ReplyContext& r, AuxSetupKind setup);
void OnAuxWritten(const ReplyContext& r, AuxSetupKind setup);

// After a configuration reply: the KD21 channel read follows a 98-byte reply, the KD22
// universal read the first reply of a type-12 logger.
void StartAutomaticAuxRead(const ReplyContext& r, std::size_t replyLength);

}  // namespace datrel
