#include "protocol/reply_table.h"

#include <algorithm>

namespace datrel {

namespace {

// Routes are added here as each exchange (configuration, download, delete, modes, clock,
// realtime, auxiliary setups) gets its handler.
const std::vector<ReceiveRow>& Rows() {
  static const std::vector<ReceiveRow> rows = {
      {{1}, 0, {}},          // PV608
      {{9}, 0, {}},          // PV608, two decimals
      {{12}, 0, {}},         // PV608 long
      {{13}, 0, {}},         // KD40
      {{17}, 0, {}},         // KD22-T8
      {{19}, 0x5E, {}},      // GAS
      {{21}, 0x5E, {}},      // KD21
      {{7}, 0x5E, {}},       // KD50
      {{2}, 0x58, {}},       // PV270
      {{3}, 0x58, {}},       // PV270
      {{4}, 0x58, {}},       // PV9000
      {{16}, 0x58, {}},      // KD22-T2
      {{18}, 0x58, {}},      // PV260
      {{5, 6}, 0x58, {}},    // KD10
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
