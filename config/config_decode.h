// What a configuration reply (command 0x54) decodes into, and the pieces every family's reply
// layout shares. Each family's layouts live in its folder; families/configuration.h picks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "config/logger_config.h"
#include "config/logger_types.h"
#include "config/reply_reader.h"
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
  int loggerType = 0;  // the KD10 decoder may turn type 5 into 6
  // Some replies are shown in another family's pane than their type's: a KD10-form reply of
  // model 22 in the PV260 pane, a 100-byte KD21 reply in the GAS pane.
  std::optional<ConfigFamily> otherPane;
};

inline constexpr std::size_t kModelOffset = 40;  // of the model code in every reply

// Where a layout carries the temperature unit as Fahrenheit, channel 0 of the log shows it.
void FahrenheitChannelZero(const LoggerConfig& c, LogDataSet& data);

}  // namespace datrel
