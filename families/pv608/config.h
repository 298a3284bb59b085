// The PV608 configuration pieces that the KD40 shares.
#pragma once

#include "families/family_config.h"

namespace datrel {

// Limits and offsets after the intervals; model 0x36 sends its offsets in hundredths.
WriteLayout Pv608WriteLayout(const LoggerConfig& config, const WriteContext& context);

// The interval checks, shown first, with a logging interval from 1 second.
CheckPlan Pv608Checks(const LoggerConfig& config);

}  // namespace datrel
