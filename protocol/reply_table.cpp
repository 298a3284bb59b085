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
    case ReplyKind::GsmWritten: return [](LoggerEngine& e) { OnAuxWritten(e, AuxSetupKind::Gsm); };
    case ReplyKind::GsmRead: return [](LoggerEngine& e) { OnAuxRead(e, AuxSetupKind::Gsm); };
    case ReplyKind::GprsWritten: return [](LoggerEngine& e) { OnAuxWritten(e, AuxSetupKind::Gprs); };
    case ReplyKind::GprsRead: return [](LoggerEngine& e) { OnAuxRead(e, AuxSetupKind::Gprs); };
    case ReplyKind::GprsTextRead: return [](LoggerEngine& e) { OnAuxRead(e, AuxSetupKind::GprsText); };
    case ReplyKind::ChannelsRead: return [](LoggerEngine& e) { OnAuxRead(e, AuxSetupKind::Channels); };
    case ReplyKind::ChannelsWritten: return [](LoggerEngine& e) { OnAuxWritten(e, AuxSetupKind::Channels); };
    case ReplyKind::UniversalWritten: return [](LoggerEngine& e) { OnAuxWritten(e, AuxSetupKind::Universal); };
    case ReplyKind::UniversalRead: return [](LoggerEngine& e) { OnAuxRead(e, AuxSetupKind::Universal); };
  }
  return nullptr;
}

}  // namespace datrel
