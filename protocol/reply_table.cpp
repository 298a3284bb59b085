#include "protocol/reply_table.h"

#include <algorithm>

#include "protocol/aux_setup_exchange.h"
#include "protocol/exchanges.h"

namespace datrel {

namespace {

// Each row lists the replies its logger type accepts. Downloads, realtime readings and the
// auxiliary setups add their rows as they are built.
const std::vector<ReceiveRow>& Rows() {
  const ReplyRoute config{0x54, OnConfigReply};
  const ReplyRoute written{0x56, OnConfigWritten};
  const ReplyRoute delete5A{0x5A, OnDeleteReply5A};
  const ReplyRoute delete73{0x73, OnDeleteReply73};
  const ReplyRoute reply5E{0x5E, OnReply5E};
  const ReplyRoute time{0x5C, OnTimeReply};
  const ReplyRoute calRead{0x11, OnCalibrationRead};
  const ReplyRoute calWritten{0x13, OnCalibrationWritten};
  const ReplyRoute packet{0x58, OnPacketReply};
  const ReplyRoute reply5C{0x5C, OnReply5C};
  const ReplyRoute realtime{0x68, OnRealtimeReply};
  const ReplyRoute gprsWritten{0x8D, OnGprsWritten};
  const ReplyRoute gprsRead{0x8F, OnGprsRead};
  static const std::vector<ReceiveRow> rows = {
      // PV608 and its long and two-decimal forms
      {{1}, 0, {config, written, packet, delete5A, delete73, reply5E, reply5C, realtime, calRead, calWritten}},
      {{9}, 0, {config, written, packet, delete5A, delete73, realtime, calRead, calWritten}},
      {{12}, 0,
       {config, written, packet, delete5A, delete73, realtime, calRead, calWritten,
        {0xA5, OnUniversalWritten}, {0xA7, OnUniversalRead}}},
      {{13}, 0, {config, written, reply5C, delete73, realtime, calRead, calWritten}},  // KD40
      {{17}, 0, {config, written, packet, delete5A, delete73, realtime, calRead, calWritten}},  // KD22-T8
      {{19}, 0x5E,
       {config, written, packet, delete5A, delete73, reply5E, reply5C, realtime, calRead,
        calWritten, gprsWritten, gprsRead}},  // GAS
      {{21}, 0x5E,
       {config, written, packet, delete5A, delete73, reply5E, reply5C, realtime, calRead,
        calWritten, {0x6A, OnChannelsRead}, {0x6E, OnChannelsWritten}}},  // KD21
      {{7}, 0x5E,
       {config, written, {0x58, OnModeReply}, delete5A, delete73, realtime, calRead,
        calWritten, {0x81, OnGsmWritten}, {0x8B, OnGsmRead}, {0x83, OnGprsWritten}, gprsWritten,
        {0x85, OnGprsTextRead}, gprsRead}},  // KD50
      {{2}, 0x58,
       {config, written, delete5A, reply5E, time, {0x60, OnRefreshIntervalReply}, calRead,
        calWritten}},  // PV270 with the sampling-interval chain
      {{3}, 0x58, {config, written, delete5A, time, calRead, calWritten}},   // PV270
      {{4}, 0x58, {config, written, delete5A, time, calRead, calWritten}},   // PV9000
      {{16}, 0x58, {config, written, delete5A, time, calRead, calWritten}},  // KD22-T2
      {{18}, 0x58, {config, written, delete5A, time, calRead, calWritten}},  // PV260
      {{5, 6}, 0x58, {config, written, delete5A, time, calRead, calWritten}},  // KD10
  };
  return rows;
}

}  // namespace

const ReceiveRow* ReceiveRowFor(int loggerType) {
  for (const ReceiveRow& row : Rows()) {
    if (std::find(row.loggerTypes.begin(), row.loggerTypes.end(), loggerType) !=
        row.loggerTypes.end()) {
      return &row;
    }
  }
  return nullptr;
}

const ReplyRoute* RouteFor(const ReceiveRow& row, std::uint8_t command) {
  for (const ReplyRoute& route : row.routes) {
    if (route.command == command) return &route;
  }
  return nullptr;
}

}  // namespace datrel
