/*
 * Maps a logger type to the family that plays it. `FamilyOf` takes the first family in the table
 * that lists the type. `AnsweringFamily` builds on it and returns a family with nothing but a name
 * for unknown and ignored types, so its callers need no null check.
 */
#include "sim/families/registry.h"

#include <algorithm>
#include <array>

namespace datrel::sim {

namespace {
// A family missing from this table is never found.
constexpr std::array kFamilies{&kPv608Family,  &kKd40Family,   &kPv270Family, &kGasFamily,
                               &kKd21Family,   &kKd50Family,   &kKd10Family,  &kPv9000Family,
                               &kKd22t2Family, &kKd22t8Family, &kPv260Family};

const LoggerFamily kNoFamily{.name = "none"};

bool Lists(std::span<const int> types, int loggerType) {
  return std::ranges::find(types, loggerType) != types.end();
}
}  // namespace

std::span<const LoggerFamily* const> Families() { return kFamilies; }

const LoggerFamily* FamilyOf(int loggerType) {
  const auto it = std::ranges::find_if(
      kFamilies, [&](const LoggerFamily* f) { return Lists(f->loggerTypes, loggerType); });
  return it == kFamilies.end() ? nullptr : *it;
}

const LoggerFamily& AnsweringFamily(int loggerType) {
  const LoggerFamily* family = FamilyOf(loggerType);
  if (family == nullptr || Lists(family->ignoredTypes, loggerType)) return kNoFamily;
  return *family;
}

}  // namespace datrel::sim
