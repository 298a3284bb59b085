// Frames that carry LoggerConfig and the PC clock back to the logger. A configuration write is
// a head and a run of fields; each family's layouts live in its folder and
// families/configuration.h picks them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "config/local_time.h"
#include "config/logger_config.h"
#include "wire/frame.h"

namespace datrel {

// A float as the frames carry it: value × scale truncated toward zero, held to the 16-bit range
// (NaN gives 0).
std::int16_t ScaledWord(float value, float scale);

// Second, minute, hour, day, month, century, year within century; each in BCD.
std::array<std::uint8_t, 7> TimeStamp7(const LocalTime& time);

struct WriteContext {
  int loggerType = 0;
  std::uint32_t channelCount = 0;
};

// One field of a write body; the fields of a layout follow each other without gaps.
enum class FieldKind : std::uint8_t {
  Sampling,       // SamplingInterval, 1 byte
  LogInterval,    // 4 bytes
  DownMode,       // 1 byte
  LogStartMode,   // 1 byte
  StopMode,       // 1 byte
  StartDelay,     // 4 bytes
  AlarmSwitch,    // 1 byte
  LcdSwitch,      // 1 byte
  PowerMode,      // 1 byte
  TempUnit,       // 1 byte
  FireRate,       // 1 byte
  StartMode,      // 1 byte
  StartParam,     // 4 bytes
  High32,         // HighLimit[index], 4 bytes
  Low32,          // LowLimit[index], 4 bytes
  High16,         // HighLimit[index] × arg, lowest 16 bits
  Low16,          // LowLimit[index] × arg, lowest 16 bits
  HighByte,       // HighLimit[index], lowest 8 bits
  LowByte,        // LowLimit[index], lowest 8 bits
  Offset16,       // Offset[index] × arg, 16 bits
  OffsetCenti36,  // (Offset[index] + 0.001) × 100, 16 bits
  OffsetByte,     // Offset[index] truncated, 1 byte
  OffsetSplit,    // Offset[index] × 10: low byte, then the value / 256 (toward zero)
  Aux16,          // AuxValue, 16 bits
  ChannelName,    // ConfigChannelName[index], 16 bytes NUL-padded
  Word,           // the constant arg, 16 bits
  Byte,           // the constant arg, 1 byte
};

struct WriteField {
  FieldKind kind;
  std::uint8_t index = 0;
  std::int16_t arg = 0;
};

using WriteFields = std::span<const WriteField>;

// What comes before the fields.
enum class WriteHead {
  TimeNameModel,  // TimeStamp7, the 16-byte name, ModelCode
  ModelTextName,  // the 8 ModelText bytes, the name
  Name,           // the name
};

struct WriteLayout {
  WriteHead head = WriteHead::Name;
  std::array<WriteFields, 3> parts{};
  bool gbkName = false;      // the logger keeps its name as UTF-16LE
  bool setsCelsius = false;  // the record's TemperatureUnit becomes 1 before the frame is built
};

// Shorthands for the layout tables of the families. The names tell the fields' widths, and
// keep them apart from the pane's item ids that a family's unit uses beside them.
namespace write_field {
constexpr WriteField F(FieldKind k, std::uint8_t i = 0, std::int16_t a = 0) { return {k, i, a}; }
constexpr WriteField Off10(std::uint8_t i) { return F(FieldKind::Offset16, i, 10); }
constexpr WriteField OffRaw(std::uint8_t i) { return F(FieldKind::Offset16, i, 1); }
constexpr WriteField H16(std::uint8_t i, std::int16_t scale = 1) {
  return F(FieldKind::High16, i, scale);
}
constexpr WriteField L16(std::uint8_t i, std::int16_t scale = 1) {
  return F(FieldKind::Low16, i, scale);
}

inline constexpr WriteField kSamplingByte = F(FieldKind::Sampling);
inline constexpr WriteField kLogInterval32 = F(FieldKind::LogInterval);
inline constexpr WriteField kUnitByte = F(FieldKind::TempUnit);
inline constexpr WriteField kStartModeByte = F(FieldKind::StartMode);
inline constexpr WriteField kStartParam32 = F(FieldKind::StartParam);
inline constexpr WriteField kHigh32 = F(FieldKind::High32);
inline constexpr WriteField kLow32 = F(FieldKind::Low32);
}  // namespace write_field

// A number that a write frame carries, and the values its bytes can hold, in the record's
// units (an offset sent ×10 in 16 bits holds -3276.8 to 3276.7).
struct CarriedNumber {
  NumberField field;
  std::size_t index = 0;
  double low = 0;
  double high = 0;
};

// What BuildConfigWrite would send of the record with `layout`, field by field, in frame
// order; a field sent twice appears once, with the values both places hold.
std::vector<CarriedNumber> CarriedNumbers(const WriteLayout& layout);

// Builds the configuration write (command 0x55) of `layout` in `tx`. False when the frame
// cannot be built.
bool BuildConfigWrite(const WriteLayout& layout, LoggerConfig& config, const LocalTime& now,
                      FrameBuffer& tx);

// The clock frame: command 0x5B, data 01 and TimeStamp7 (28 bytes).
bool BuildTimeWrite(const LoggerIdBytes& id, const LocalTime& now, FrameBuffer& tx);

// The PV270 sampling-interval write: command 0x5D, data 01, SamplingInterval, 00 00 00.
bool BuildRefreshIntervalWrite(const LoggerConfig& config, FrameBuffer& tx);

}  // namespace datrel
