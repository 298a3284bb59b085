// The logger families the emulator knows, and which of them answers for a logger type.
#pragma once

#include <span>

#include "sim/families/family.h"

namespace datrel::sim {

std::span<const LoggerFamily* const> Families();

// The family that lists `loggerType`; nullptr for a type of no family.
const LoggerFamily* FamilyOf(int loggerType);

// The dialect a logger of `loggerType` answers in: its family's, or, for a type of no family
// and one whose deliveries the PC side drops, none beyond the identification.
const LoggerFamily& AnsweringFamily(int loggerType);

}  // namespace datrel::sim
