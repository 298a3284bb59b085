// Logger models the emulator can pose as: reply length and model code of the identification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace datrel::sim {

struct Profile {
  std::string_view name;
  std::size_t replyLength = 0;  // total bytes of the identification reply
  std::uint8_t modelCode = 0;
  std::string_view defaultId;   // 10 ASCII characters: the name in capitals, padded with digits
  std::string_view description;
};

std::span<const Profile> Profiles();
// nullptr when no row has that name.
const Profile* FindProfile(std::string_view name);

}  // namespace datrel::sim
