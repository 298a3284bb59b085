// The configuration record of the connected logger. Its identity fields are the log's.
#pragma once

#include <array>
#include <cstdint>

#include "logdata/log_data_set.h"

namespace datrel {

struct LoggerConfig {
  explicit LoggerConfig(LoggerIdentity& sharedIdentity) : identity(sharedIdentity) {}

  LoggerIdentity& identity;
  std::array<std::int32_t, kMaxChannels> HighLimit{};
  std::array<std::int32_t, kMaxChannels> LowLimit{};
};

}  // namespace datrel
