// Every configuration reply decoder over arbitrary replies: the 0x54 record of each logger
// type and identification length, the PV270 sampling-interval reply and the calibration read.
#include <cstddef>
#include <cstdint>

#include "config/calibration.h"
#include "config/config_decode.h"
#include "families/configuration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  constexpr int kIdentificationLengths[] = {22, 23, 47, 51};
  fuzz::InputReader in(data, size);
  ConfigDecodeInput input;
  input.loggerType = 1 + in.Byte() % 21;
  input.replyLength = kIdentificationLengths[in.Byte() % 4];
  const auto reply = in.Rest();

  LogDataSet& log = fuzz::FreshLog();
  log.ChannelCount = 8;
  LoggerConfig config{log.identity};
  config.SamplingInterval = 7;
  config.LogInterval = 1234;
  config.HighLimit.fill(55);
  const ConfigDecodeResult result = ParseConfigReply(reply, input, config, log);
  // A reply of a length the family does not decode leaves the record as it was.
  if (result.status == ConfigReplyStatus::WrongLength &&
      (config.SamplingInterval != 7 || config.LogInterval != 1234 || config.HighLimit[7] != 55)) {
    __builtin_trap();
  }
  ParseRefreshIntervalReply(reply, config);
  CalibrationTable table;
  ParseCalibrationReply(reply, table);
  if (table.CalChannelCount > kCalChannels) __builtin_trap();
  return 0;
}
