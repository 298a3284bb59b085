// The name a channel goes by in the graph header and the data list.
#pragma once

#include <cstddef>
#include <string>

#include "logdata/log_data_set.h"

namespace datrel {

// "Sensor <k + 1>", or the logger's own name for the channel where the logger keeps names
// (eight channels, or the model with named channels) and one is set.
std::string ChannelName(const LogDataSet& log, std::size_t channel);

}  // namespace datrel
