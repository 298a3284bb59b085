// Which replies each logger type accepts after identification, as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace datrel {

class LoggerEngine;

// Called with the reply in the engine's RxBuffer (length already stored, check code valid).
using ReplyHandler = void (*)(LoggerEngine& engine);

struct ReplyRoute {
  std::uint8_t command;  // byte 14 of the reply
  ReplyHandler handler;
};

struct ReceiveRow {
  std::vector<int> loggerTypes;
  // While PendingCommand equals this value every delivery is download stream data; 0: never.
  std::uint8_t captureCommand = 0;
  std::vector<ReplyRoute> routes;
};

// The row of a logger type, or nullptr for types without a handler.
const ReceiveRow* ReceiveRowFor(int loggerType);
// The route of a reply command within a row, or nullptr when the row ignores it.
const ReplyRoute* RouteFor(const ReceiveRow& row, std::uint8_t command);

}  // namespace datrel
