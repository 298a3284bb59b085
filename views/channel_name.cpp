#include "views/channel_name.h"

#include "logdata/log_file.h"

namespace datrel {

std::string ChannelName(const LogDataSet& log, std::size_t channel) {
  if (channel < kMaxChannels && LayoutBUsesChannelNames(log) &&
      !log.identity.ConfigChannelName[channel].empty()) {
    return log.identity.ConfigChannelName[channel];
  }
  return "Sensor " + std::to_string(channel + 1);
}

}  // namespace datrel
