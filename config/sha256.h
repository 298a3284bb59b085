// SHA-256, for keeping compared passwords as salted hashes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace datrel {

std::array<std::uint8_t, 32> Sha256(std::string_view data);

}  // namespace datrel
