/*
 * Checks the little-endian loads and stores through raw pointers, and the readers that take a
 * buffer with an offset. The pointer functions are given room enough by the caller, while the
 * readers check the offset themselves and give 0 for a field that does not fit.
 */
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace datrel {
namespace {

TEST(LittleEndian, FieldsRoundTripLowByteFirst) {
  std::array<std::uint8_t, 8> b{};
  StoreU32(b.data(), 0x89ABCDEFu);
  StoreU16(b.data() + 4, 0xFEDC);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[3], 0x89);
  EXPECT_EQ(b[4], 0xDC);
  EXPECT_EQ(LoadU32(b.data()), 0x89ABCDEFu);
  EXPECT_EQ(LoadI32(b.data()), static_cast<std::int32_t>(0x89ABCDEFu));
  EXPECT_EQ(LoadU16(b.data() + 4), 0xFEDC);
  // 0xFEDC is 65244, and 65244 - 65536 = -292.
  EXPECT_EQ(LoadI16(b.data() + 4), -292);
  // The later field lands in the higher bits, and the two bytes never stored to are the zeros on
  // top.
  EXPECT_EQ(LoadU64(b.data()), 0x0000FEDC89ABCDEFull);
}

// A field that does not fit whole in the buffer reads as 0, also at offsets near the top of
// the address range.
TEST(LittleEndian, BoundedReadersNeverLeaveTheBuffer) {
  const std::array<std::uint8_t, 5> b{0x01, 0x02, 0x03, 0x80, 0xFF};
  // huge + 2 wraps round to 1, so a plain test of offset plus size against the length would let it
  // through.
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  const struct {
    std::size_t at;
    std::uint16_t u16;
    std::int32_t i32;
  } cases[] = {
      {0, 0x0201, static_cast<std::int32_t>(0x80030201u)},
      {1, 0x0302, static_cast<std::int32_t>(0xFF800302u)},
      {2, 0x8003, 0},
      {3, 0xFF80, 0},
      {4, 0, 0},
      {5, 0, 0},
      {6, 0, 0},
      {huge, 0, 0},
      {huge - 1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadU16At(b, c.at), c.u16) << c.at;
    EXPECT_EQ(ReadI16At(b, c.at), static_cast<std::int16_t>(c.u16)) << c.at;
    EXPECT_EQ(ReadI32At(b, c.at), c.i32) << c.at;
  }
}

}  // namespace
}  // namespace datrel
