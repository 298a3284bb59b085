#include "sim/profiles.h"

#include <algorithm>
#include <array>

namespace datrel::sim {

namespace {
constexpr std::array kProfiles{
    Profile{"pv608", 22, 5, "PV60800001", "short identification"},
    Profile{"pv608-4t", 22, 4, "PV6084T001", "short identification"},
    Profile{"pv608-long", 22, 51, "PV608LONG1", "short identification"},
    Profile{"pv608-2dp", 22, 41, "PV6082DP01", "short identification"},
    Profile{"pv270", 51, 1, "PV27000001", "identification with alarm limits"},
    Profile{"pv270-th", 51, 37, "PV270TH001", "identification with alarm limits"},
    Profile{"pv9000", 51, 23, "PV90000001", "identification with alarm limits"},
    Profile{"kd10", 47, 1, "KD10000001", "long identification, no limits"},
    Profile{"kd10-t", 47, 25, "KD10T00001", "long identification, no limits"},
    Profile{"kd50", 23, 1, "KD50000001", "identification with one spare byte"},
    Profile{"kd50-th", 23, 76, "KD50TH0001", "identification with one spare byte"},
    Profile{"kd22t2", 22, 39, "KD22T20001", "short identification"},
    Profile{"kd22t8", 22, 50, "KD22T80001", "short identification"},
    Profile{"pv260", 51, 22, "PV26000001", "identification with alarm limits"},
    Profile{"gas", 22, 57, "GAS0000001", "short identification"},
    Profile{"kd21", 22, 21, "KD21000001", "short identification"},
};
}  // namespace

std::span<const Profile> Profiles() { return kProfiles; }

const Profile* FindProfile(std::string_view name) {
  const auto it = std::find_if(kProfiles.begin(), kProfiles.end(),
                               [name](const Profile& p) { return p.name == name; });
  return it == kProfiles.end() ? nullptr : &*it;
}

}  // namespace datrel::sim
