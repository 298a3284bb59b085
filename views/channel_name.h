// The name a channel goes by in the graph header and the data list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

// "Sensor <k + 1>", or the logger's own name for the channel where the logger keeps names
// (eight channels, or the model with named channels) and one is set.
std::string ChannelName(const LogView& log, std::size_t channel);

// A channel's colour in the graph, its legend and the printed report, fixed by channel number
// (0-based): red, green, blue and the opacity of its curve.
struct ChannelRgba {
  std::uint8_t red, green, blue, alpha;
};
ChannelRgba ChannelColorOf(std::size_t channel);

}  // namespace datrel
