// Frames that carry LoggerConfig and the PC clock back to the logger. A configuration write is
// a head and a run of fields; each family's layouts live in its folder and
// families/configuration.h picks them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// One field of a write body; the fields of a layout follow each other without gaps. Numbers
// are those of config/field_description.h, read through their descriptions.
enum class FieldKind : std::uint8_t {
  Number,       // field[index] as its description carries it (1 or 4 bytes)
  Low8,         // field[index], lowest 8 bits
  Times16,      // field[index] × arg, lowest 16 bits
  Scaled16,     // field[index] × arg toward zero, saturated to 16 bits
  Centi16,      // (field[index] + 0.001) × 100 toward zero, saturated to 16 bits
  Whole8,       // field[index] toward zero, 1 byte
  Split16,      // field[index] × 10: low byte, then the value / 256 (toward zero)
  ChannelName,  // the channel name of index, 16 bytes NUL-padded
  Word,         // the constant arg, 16 bits
  Byte,         // the constant arg, 1 byte
};

struct WriteField {
  FieldKind kind;
  NumberField field{};
  std::uint8_t index = 0;
  std::int16_t arg = 0;
};

using WriteFields = std::span<const WriteField>;

// What comes before the fields.
enum class WriteHead {
  TimeNameModel,  // TimeStamp7, the 16-byte name, the model code
  ModelTextName,  // the 8 model text bytes, the name
  Name,           // the name
};

struct WriteLayout {
  WriteHead head = WriteHead::Name;
  std::array<WriteFields, 3> parts{};
  bool gbkName = false;      // the logger keeps its name as UTF-16LE
  // A value the record takes before the frame is built (the PV260 writes Celsius).
  struct Preset {
    NumberField field;
    double value;
  };
  std::optional<Preset> preset{};
};

// Constants and texts of a layout; families/family_config.h has the shorthands for numbers.
constexpr WriteField F(FieldKind k, std::uint8_t i = 0, std::int16_t a = 0) { return {k, NumberField{}, i, a}; }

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

// The logger id that the record's request frames carry.
LoggerIdBytes IdOf(const LoggerConfig& config);

// The clock frame: command 0x5B, data 01 and TimeStamp7 (28 bytes).
bool BuildTimeWrite(const LoggerIdBytes& id, const LocalTime& now, FrameBuffer& tx);

// The PV270 sampling-interval write: command 0x5D, data 01, the sampling interval, 00 00 00.
bool BuildRefreshIntervalWrite(const LoggerConfig& config, FrameBuffer& tx);

// Its reply (command 0x60): 25 bytes with status 1 set the sampling interval from byte 16.
// False when the reply does not qualify.
bool ParseRefreshIntervalReply(std::span<const std::uint8_t> reply, LoggerConfig& config);

}  // namespace datrel
