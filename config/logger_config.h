// The configuration record of the connected logger. Its identity fields are the log's, so
// reading a configuration changes the identity shown with the log.
#pragma once

#include <array>
#include <cstdint>

#include "logdata/log_data_set.h"

namespace datrel {

inline constexpr std::size_t kModelTextSize = 8;
inline constexpr std::size_t kChannelNameSize = 16;
inline constexpr std::size_t kAdjustWords = 12;

// Which reply form a KD10-family logger sent; its download follows the same form.
inline constexpr int kVariantB = 10;
inline constexpr int kVariantD = 20;
inline constexpr int kVariantA = 30;
inline constexpr int kVariantE = 40;

// The record's numbers that an edit can change and a write frame carries; ranges are kept per
// field (config/field_ranges.h).
enum class NumberField : std::uint8_t {
  SamplingInterval,
  LogInterval,
  DownMode,
  LogStartMode,
  StopMode,
  StartDelay,
  AlarmSwitch,
  LcdSwitch,
  PowerMode,
  TemperatureUnit,
  FireRate,
  StartMode,
  StartParam,
  HighLimit,
  LowLimit,
  Offset,
  AuxValue,
};

struct LoggerConfig {
  explicit LoggerConfig(LoggerIdentity& sharedIdentity) : identity(sharedIdentity) {}

  // The logger's name, serial number, model, firmware and channel names: the log's own.
  LoggerIdentity& identity;

  std::array<std::uint8_t, kModelTextSize> ModelText{};
  std::uint8_t OperationMode = 0;  // 1 Log, 2 Standby, 3 Stop, 4 realtime sampling
  std::uint8_t BatteryLow = 0;     // 0 normal
  std::uint8_t SamplingInterval = 0;
  std::uint32_t LogInterval = 0;
  std::uint8_t DownMode = 0;      // 0 "Save always"
  std::uint8_t LogStartMode = 0;  // 0 "No delay"
  std::uint8_t StopMode = 0;      // 0 "FIFO"
  std::int32_t StartDelay = 0;
  std::uint32_t LogCount = 0;
  std::int32_t Capacity = 0;
  std::uint8_t ManuCount = 0;
  std::uint8_t AlarmSwitch = 0;      // 0 off
  std::uint8_t LcdSwitch = 0;        // 0 display on
  std::uint8_t PowerMode = 0;        // 0 normal
  std::uint8_t TemperatureUnit = 0;  // 0 Fahrenheit, other Celsius
  std::uint8_t FireRate = 0;
  std::uint8_t StartMode = 0;  // 0 button, 1 delayed (StartParam seconds), 2 timed (hhmmss)
  std::int32_t StartParam = 0;
  std::array<float, kMaxChannels> Offset{};
  std::array<std::int32_t, kMaxChannels> HighLimit{};
  std::array<std::int32_t, kMaxChannels> LowLimit{};
  std::int32_t AuxValue = 0;
  std::array<std::uint32_t, kAdjustWords> AdjustTable{};
  bool HasSamplingField = false;
  int DownloadVariant = 0;  // kVariantA..E once a KD10 reply was seen
  std::uint8_t KD21ModeByte = 0;  // kept from the KD21 reply for the mode commands
};

}  // namespace datrel
