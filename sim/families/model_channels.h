// How many channels a logger of a model code records. One table serves every family: the
// model code together with the identification length tells the loggers apart.
#pragma once

#include <cstddef>

#include "sim/families/family.h"

namespace datrel::sim {

std::size_t ChannelCount(const LoggerCodes& codes);

}  // namespace datrel::sim
