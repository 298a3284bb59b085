/*
 * Maps each reply kind to the function that handles it, as a plain lookup without state; the
 * handler is returned, not called.
 */
#include "protocol/reply_table.h"

#include "protocol/aux_setup_exchange.h"
#include "protocol/exchanges.h"

namespace datrel {

// The kind decides, because a command byte is not enough: 0x58 may answer a mode request or carry
// a packet, and the two have different handlers.
ReplyHandler HandlerOf(ReplyKind kind) {
  // Without a default label, a compiler can warn when a new ReplyKind has no case.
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
    case ReplyKind::GsmWritten: return OnGsmWritten;
    case ReplyKind::GsmRead: return OnGsmRead;
    case ReplyKind::GprsWritten: return OnGprsWritten;
    case ReplyKind::GprsRead: return OnGprsRead;
    case ReplyKind::GprsTextRead: return OnGprsTextRead;
    case ReplyKind::ChannelsRead: return OnChannelsRead;
    case ReplyKind::ChannelsWritten: return OnChannelsWritten;
    case ReplyKind::UniversalWritten: return OnUniversalWritten;
    case ReplyKind::UniversalRead: return OnUniversalRead;
  }
  // Reached for a value that matches no case, so a caller must be prepared for null.
  return nullptr;
}

}  // namespace datrel
