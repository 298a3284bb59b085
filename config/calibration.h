// The calibration table and the KD10 adjustment words, written with command 0x12.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/logger_config.h"
#include "wire/frame.h"

namespace datrel {

inline constexpr std::size_t kCalChannels = 4;
inline constexpr std::size_t kCalPoints = 5;
inline constexpr std::uint8_t kCalUndefinedPoints = 6;

struct CalibrationPoint {
  float standard = 0;  // "STD": the reference reading
  float meter = 0;     // the logger's own reading
};

struct CalibrationTable {
  std::uint8_t CalChannelCount = 0;
  std::uint8_t CalPointCount = 2;  // 2..5, 6 for "Undefined"
  std::array<std::array<CalibrationPoint, kCalPoints>, kCalChannels> CalPoint{};
};

// The "Points:" choice as a count: "2" to "5" give 2-5, anything else ("Undefined") 6.
std::uint8_t CalibrationPointCount(std::string_view choice);

// An edit's text as the frame carries it: the number ×10 truncated toward zero; text that is
// not a number counts as 0. Values beyond the 16-bit range are held at its ends.
std::int16_t CalibrationWord(std::string_view text);

// The calibration read request: command 0x10, no data.
bool BuildCalibrationRead(const LoggerIdBytes& id, FrameBuffer& tx);

// Command 0x12, data 01, channel count, point count, then one 20-byte block per channel
// (at least one): five points, STD then Meter, ×10 as 16-bit words.
bool BuildCalibrationWrite(const LoggerIdBytes& id, const CalibrationTable& table, FrameBuffer& tx);

// Command 0x12, data 01, the twelve adjustment words as 16-bit words (45 bytes).
bool BuildAdjustmentWrite(const LoggerConfig& config, FrameBuffer& tx);

// A calibration read reply (command 0x11) laid out like the write's data; false (table
// unchanged) when its length does not match the channel count it claims.
bool ParseCalibrationReply(std::span<const std::uint8_t> reply, CalibrationTable& table);

}  // namespace datrel
