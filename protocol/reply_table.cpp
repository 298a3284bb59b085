/*
 * Maps the kind of a reply to the function that handles it, as a lookup that keeps no state. Most
 * kinds have a handler of their own, while the GSM, GPRS, channels and universal setups share
 * OnAuxRead and OnAuxWritten, told apart by the AuxSetupKind that is passed along.
 */
#include "protocol/reply_table.h"

#include "protocol/aux_setup_exchange.h"
#include "protocol/exchanges.h"

namespace datrel {

ReplyHandler HandlerOf(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::ConfigRead: return OnConfigReply;
    case ReplyKind::ConfigWritten: return OnConfigWritten;
    case ReplyKind::SamplingIntervalRead: return OnSamplingIntervalReply;
    case ReplyKind::DeleteStatus: return OnDeleteStatusReply;
    case ReplyKind::DeleteDone: return OnDeleteDoneReply;
    case ReplyKind::ManualDeleteOrChain: return OnManualDeleteOrChainReply;
    case ReplyKind::Clock: return OnTimeReply;
    case ReplyKind::ManualLogsOrClock: return OnManualLogsOrClockReply;
    case ReplyKind::Packet: return OnPacketReply;
    case ReplyKind::OperationMode: return OnModeReply;
    case ReplyKind::Realtime: return OnRealtimeReply;
    case ReplyKind::CalibrationRead: return OnCalibrationRead;
    case ReplyKind::CalibrationWritten: return OnCalibrationWritten;
    // ReplyHandler is a plain function pointer, and only a lambda without captures converts to
    // one, so each setup kind is written out in its own lambda body instead of being captured.
    case ReplyKind::GsmWritten: return [](const ReplyContext& r) { OnAuxWritten(r, AuxSetupKind::Gsm); };
    case ReplyKind::GsmRead: return [](const ReplyContext& r) { OnAuxRead(r, AuxSetupKind::Gsm); };
    case ReplyKind::GprsWritten: return [](const ReplyContext& r) { OnAuxWritten(r, AuxSetupKind::Gprs); };
    case ReplyKind::GprsRead: return [](const ReplyContext& r) { OnAuxRead(r, AuxSetupKind::Gprs); };
    case ReplyKind::GprsTextRead: return [](const ReplyContext& r) { OnAuxRead(r, AuxSetupKind::GprsText); };
    case ReplyKind::ChannelsRead: return [](const ReplyContext& r) { OnAuxRead(r, AuxSetupKind::Channels); };
    case ReplyKind::ChannelsWritten: return [](const ReplyContext& r) { OnAuxWritten(r, AuxSetupKind::Channels); };
    case ReplyKind::UniversalWritten: return [](const ReplyContext& r) { OnAuxWritten(r, AuxSetupKind::Universal); };
    case ReplyKind::UniversalRead: return [](const ReplyContext& r) { OnAuxRead(r, AuxSetupKind::Universal); };
  }
  // Reached only by a value that has no case above; a caller has to test for null before calling
  // the result.
  return nullptr;
}

}  // namespace datrel
