// From the identification reply to the logger type and the channel table.
#pragma once

#include <array>
#include <cstdint>

#include "families/logger_family.h"

namespace datrel {

// Identification replies come in four lengths; each gives a first logger type.
int LoggerTypeForReplyLength(int replyLength);  // 22: 19, 23: 7, 47: 5, 51: 2; otherwise 0
bool IsIdentificationLength(int replyLength);
int LongestIdentificationLength();

struct ModelIdentification {
  int loggerType = 0;
  int channelCount = 1;
  std::array<std::uint8_t, 8> units{};
  std::array<std::int8_t, 8> decimals{};  // kKeepDecimals leaves a channel's decimals as they were
};

// The model rows of the families: ModelCode, reply length and the "Show Dew Point" option decide
// the logger type, the channel count, the units and the decimals. Unknown models get one
// Celsius channel.
ModelIdentification IdentifyModel(int modelCode, int replyLength, bool showDewPoint);

}  // namespace datrel
