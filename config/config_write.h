// Frames that carry LoggerConfig and the PC clock back to the logger.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/local_time.h"
#include "config/logger_config.h"
#include "config/logger_types.h"
#include "protocol/frame.h"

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

// A number that the family's write frame carries, and the values its bytes can hold, in the
// record's units (an offset sent ×10 in 16 bits holds -3276.8 to 3276.7).
struct CarriedNumber {
  NumberField field;
  std::size_t index = 0;
  double low = 0;
  double high = 0;
};

// What BuildConfigWrite would send of the record, field by field, in frame order; a field sent
// twice appears once, with the values both places hold.
std::vector<CarriedNumber> CarriedNumbers(ConfigFamily family, const LoggerConfig& config,
                                          const WriteContext& context);

// Builds the family's configuration write (command 0x55) in `tx`. The KD50, KD22-T8 and KD10
// builders choose their form by ModelCode or DownloadVariant. The PV260 write sets
// TemperatureUnit to 1 in the record. False when the frame cannot be built.
bool BuildConfigWrite(ConfigFamily family, LoggerConfig& config, const WriteContext& context,
                      const LocalTime& now, FrameBuffer& tx);

// The clock frame: command 0x5B, data 01 and TimeStamp7 (28 bytes).
bool BuildTimeWrite(const LoggerIdBytes& id, const LocalTime& now, FrameBuffer& tx);

// The PV270 sampling-interval write: command 0x5D, data 01, SamplingInterval, 00 00 00.
bool BuildRefreshIntervalWrite(const LoggerConfig& config, FrameBuffer& tx);

}  // namespace datrel
