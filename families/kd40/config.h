// The KD40's 100-byte configuration reply, which GAS and KD21 loggers send as well.
#pragma once

#include "families/family_config.h"

namespace datrel {

// Offsets in tenths on a KD40; on the others they depend on the model.
enum class Kd40ReplyOffsets { Tenths, ByModel };

void DecodeKd40Reply(const ReplyReader& r, Kd40ReplyOffsets offsets, LoggerConfig& c);

}  // namespace datrel
