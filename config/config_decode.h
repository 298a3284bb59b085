// Configuration replies (command 0x54) of every logger family into LoggerConfig.
#pragma once

#include <cstdint>
#include <span>

#include "config/logger_config.h"
#include "logdata/log_data_set.h"

namespace datrel {

enum class ConfigReplyStatus {
  Decoded,      // the record holds the reply's fields
  Ignored,      // a form the family answers with but that carries nothing (KD10, 76 bytes)
  WrongLength,  // the family does not decode this length; the record is unchanged
};

struct ConfigDecodeInput {
  int loggerType = 0;
  int replyLength = 0;  // length of the identification reply (22, 23, 47, 51)
};

struct ConfigDecodeResult {
  ConfigReplyStatus status = ConfigReplyStatus::WrongLength;
  int loggerType = 0;          // the KD10 decoder may turn type 5 into 6
  bool showPv260Pane = false;  // a KD10-form reply of model 22 refreshes the PV260 pane
  bool showGasPane = false;    // a 100-byte KD21 reply is shown in the GAS pane
};

// Decodes `reply` (the whole frame) by the layout of its logger type and length. Reads only
// bytes inside `reply`: fields that a short reply does not reach keep their values. Where a
// layout carries the temperature unit, channel units of `data` follow it.
ConfigDecodeResult ParseConfigReply(std::span<const std::uint8_t> reply,
                                    const ConfigDecodeInput& input, LoggerConfig& config,
                                    LogDataSet& data);

// The PV270 sampling-interval reply (command 0x60): 25 bytes with status 1 set
// SamplingInterval from byte 16. False when the reply does not qualify.
bool ParseRefreshIntervalReply(std::span<const std::uint8_t> reply, LoggerConfig& config);

}  // namespace datrel
