// Logger models the emulator can pose as: identification reply, the handler type the PC side
// picks for it, and the family whose configuration record it carries.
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
  int loggerType = 0;           // what the PC side derives from length and model
  std::string_view family;      // default name "Datrel <family>" and model text
  std::size_t configLength = 0; // configuration reply form; 0: the family's usual one
};

std::span<const Profile> Profiles();
// nullptr when no row has that name.
const Profile* FindProfile(std::string_view name);

}  // namespace datrel::sim
