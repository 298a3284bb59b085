// Parts of one family's dialect that other families answer with too. Each is defined in the
// file of the family it belongs to.
#pragma once

#include <cstdint>

#include "sim/families/family.h"

namespace datrel::sim {

// The KD40's 100-byte configuration form, which GAS and KD21 loggers also answer with.
ConfigForm Kd40ConfigForm(std::uint8_t model);

}  // namespace datrel::sim
