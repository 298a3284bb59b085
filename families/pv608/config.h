// The PV608 configuration pieces that the KD40 shares.
#pragma once

#include "families/family_config.h"

namespace datrel {

// Limits and offsets after the intervals, model 0x36's offsets in hundredths; the interval
// checks, shown first, with a logging interval from 1 second.
extern const WriteRules kPv608WriteRules;

}  // namespace datrel
