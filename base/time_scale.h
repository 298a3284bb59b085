// One speed for every wait of the programs: the engine's timers, the serial read gap and the
// emulator's pauses. DATREL_TIME_SCALE=5 makes each wait five times shorter, so that test
// suites run the real conversations quickly; unset, waits are as the loggers need them.
#pragma once

#include <string_view>

namespace datrel {

// The divisor from DATREL_TIME_SCALE, read once: a number from 1 to 100, otherwise 1.
double TimeScale();

// A wait of `ms` at that speed; never below 1 ms for a wait that was at least 1 ms.
int ScaledMs(int ms);
int ScaledMs(int ms, double scale);

// The divisor a text gives, for TimeScale and its tests; 1 for anything else than a number
// from 1 to 100.
double ParseTimeScale(std::string_view text);

}  // namespace datrel
