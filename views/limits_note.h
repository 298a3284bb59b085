// The short note a graph shows when its log has alarm limits that are not drawn: which limits,
// and whether the values shown crossed them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

// Whether a value of the channel lies below its low limit or above its high one (a value equal
// to a limit, or not a number, is within).
bool LimitsCrossed(const LogView& log, std::size_t channel);

// The note for the shown channels among `channels` that have limits; empty when none has.
// One set of limits shared by all of them: "Limits 2.0–8.0 °C: crossed", "High limit 8.0 °C:
// within", "Low limit 2.0 °C: crossed"; different ones: "Limits: crossed (Sensor 1, Sensor 3)"
// or "Limits: within". UTF-8, units as the plot shows them. `brief`: "Limits: crossed" or
// "Limits: within" alone, for a narrow plot.
std::string LimitsNote(const LogView& log, const std::vector<std::size_t>& channels, bool brief = false);

}  // namespace datrel
