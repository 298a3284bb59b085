/*
 * Gives a channel its shown name, the logger's own where it applies and "Sensor" with a 1-based
 * number otherwise, and its fixed colour.
 */
#include "views/channel_name.h"

#include "logdata/log_file.h"

namespace datrel {

std::string ChannelName(const LogView& log, std::size_t channel) {
  if (channel < kMaxChannels && LayoutBUsesChannelNames(log) &&
      !log.identity.ConfigChannelName[channel].empty()) {
    return log.identity.ConfigChannelName[channel];
  }
  return "Sensor " + std::to_string(channel + 1);
}

ChannelRgba ChannelColorOf(std::size_t channel) {
  static constexpr ChannelRgba kColors[kMaxChannels] = {
      {0, 0, 255, 192},   {255, 0, 0, 192},    {0, 0, 0, 192},     {245, 216, 75, 192},
      {128, 64, 128, 192}, {255, 0, 255, 192}, {0, 255, 255, 192}, {255, 128, 0, 192},
  };
  // Channel numbers past the table wrap round, so the index stays within it.
  return kColors[channel % kMaxChannels];
}

}  // namespace datrel
