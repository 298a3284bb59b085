/*
 * Keeps the logger models in one constant table and hands out views into it: the whole table as a
 * span, or one row looked up by name. Neither function copies or allocates, so the spans and
 * pointers stay valid for the life of the program and callers free nothing.
 */
#include "sim/profiles.h"

#include <algorithm>
#include <array>

namespace datrel::sim {

namespace {
// Values are positional in the member order of Profile, with the reply length before the model
// code: kd50-4a gives a 23-byte reply with model 74. A row that stops after the family leaves
// configLength at 0. The array length is deduced from the rows.
constexpr std::array kProfiles{
    Profile{"pv608", 22, 5, "PV60800001", "short identification", 1, "PV608"},
    Profile{"pv608-4t", 22, 4, "PV6084T001", "short identification", 1, "PV608", 101},
    Profile{"pv608-long", 22, 51, "PV608LONG1", "short identification", 12, "PV608"},
    Profile{"pv608-2dp", 22, 41, "PV6082DP01", "short identification", 9, "PV608"},
    Profile{"pv270", 51, 1, "PV27000001", "identification with alarm limits", 2, "PV270"},
    Profile{"pv270-th", 51, 37, "PV270TH001", "identification with alarm limits", 3, "PV270"},
    Profile{"pv9000", 51, 23, "PV90000001", "identification with alarm limits", 4, "PV9000"},
    // Model 1 answers the 74-byte form, which makes it a type-6 logger on the PC side.
    Profile{"kd10", 47, 1, "KD10000001", "long identification, no limits", 6, "KD10"},
    Profile{"kd10-t", 47, 25, "KD10T00001", "long identification, no limits", 6, "KD10"},
    Profile{"kd10-m13", 47, 13, "KD10M13001", "long identification, forms A, D and E", 5, "KD10"},
    Profile{"kd10-m2", 47, 2, "KD10M20001", "long identification, form B", 5, "KD10"},
    Profile{"kd50", 23, 1, "KD50000001", "identification with one spare byte", 7, "KD50"},
    Profile{"kd50-th", 23, 76, "KD50TH0001", "identification with one spare byte", 7, "KD50"},
    Profile{"kd50-4a", 23, 74, "KD504A0001", "UTF-16 name in a 98-byte configuration", 7,
            "KD50"},
    Profile{"kd22t2", 22, 39, "KD22T20001", "short identification", 16, "KD22T2"},
    Profile{"kd22t8", 22, 50, "KD22T80001", "short identification", 17, "KD22T8"},
    Profile{"pv260", 51, 22, "PV26000001", "identification with alarm limits", 18, "PV260"},
    Profile{"gas", 22, 57, "GAS0000001", "short identification", 19, "GAS"},
    Profile{"gas-40", 22, 64, "GAS4000001", "short identification, offsets in the configuration",
            19, "GAS"},
    Profile{"kd21", 22, 21, "KD21000001", "short identification", 21, "KD21"},
};
}  // namespace

std::span<const Profile> Profiles() { return kProfiles; }

// The match is exact and case-sensitive, and the first match wins, so a row repeating an earlier
// name could not be found here.
const Profile* FindProfile(std::string_view name) {
  const auto it = std::find_if(kProfiles.begin(), kProfiles.end(),
                               [name](const Profile& p) { return p.name == name; });
  // Turns the iterator into a plain pointer; end() must be tested first because it cannot be
  // dereferenced.
  return it == kProfiles.end() ? nullptr : &*it;
}

}  // namespace datrel::sim
