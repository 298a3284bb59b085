#include "base/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace datrel {
namespace {

std::uint32_t CrcOf(std::string_view text) {
  return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The published check values of this CRC, and one flipped bit changing the result.
TEST(Crc32, KnownValues) {
  EXPECT_EQ(CrcOf(""), 0x00000000u);
  EXPECT_EQ(CrcOf("a"), 0xE8B7BE43u);
  EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
  EXPECT_EQ(CrcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_NE(CrcOf("123456789"), CrcOf("123456788"));
  static_assert(Crc32(std::span<const std::uint8_t>()) == 0);
}

}  // namespace
}  // namespace datrel
