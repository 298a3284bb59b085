// Little-endian fields of one configuration reply, read without ever leaving the reply.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "base/little_endian.h"
#include "config/logger_config.h"

namespace datrel {

// Reads little-endian fields of one reply. A field is taken whole or not at all: when any of
// its bytes lies past the end of the reply, the destination keeps its value. Nothing is ever
// read outside `bytes_`.
class ReplyReader {
 public:
  explicit ReplyReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  bool Has(std::size_t offset, std::size_t width) const {
    return offset <= bytes_.size() && width <= bytes_.size() - offset;
  }

  // Unsigned byte.
  bool U8(std::size_t offset, std::uint8_t& out) const {
    if (!Has(offset, 1)) return false;
    out = bytes_[offset];
    return true;
  }

  // Unsigned byte as the float value ("byte raw").
  void ByteRaw(std::size_t offset, float& out) const {
    if (Has(offset, 1)) out = static_cast<float>(bytes_[offset]);
  }

  void U32(std::size_t offset, std::uint32_t& out) const {
    if (Has(offset, 4)) out = Dword(offset);
  }

  void S32(std::size_t offset, std::int32_t& out) const {
    if (Has(offset, 4)) out = static_cast<std::int32_t>(Dword(offset));
  }

  // Signed 32-bit divided by `divisor` (truncating toward zero).
  void S32Div(std::size_t offset, std::int32_t divisor, std::int32_t& out) const {
    if (Has(offset, 4)) out = static_cast<std::int32_t>(Dword(offset)) / divisor;
  }

  // Signed 16-bit into a 32-bit field ("s16").
  void S16(std::size_t offset, std::int32_t& out) const {
    if (Has(offset, 2)) out = static_cast<std::int16_t>(Word(offset));
  }

  // Signed 16-bit divided by `divisor` (truncating toward zero) into a 32-bit field.
  void S16Div(std::size_t offset, std::int32_t divisor, std::int32_t& out) const {
    if (Has(offset, 2)) out = static_cast<std::int16_t>(Word(offset)) / divisor;
  }

  void U16(std::size_t offset, std::uint32_t& out) const {
    if (Has(offset, 2)) out = Word(offset);
  }

  // s16/divisor into a float ("s16/10", "s16/100", ...; divisor 1 is "s16 raw").
  void S16Scaled(std::size_t offset, float divisor, float& out) const {
    if (Has(offset, 2)) out = static_cast<float>(static_cast<std::int16_t>(Word(offset))) / divisor;
  }

  // u16/divisor into a float.
  void U16Scaled(std::size_t offset, float divisor, float& out) const {
    if (Has(offset, 2)) out = static_cast<float>(Word(offset)) / divisor;
  }

  // `count` raw bytes to `out`.
  void Bytes(std::size_t offset, std::uint8_t* out, std::size_t count) const {
    if (Has(offset, count)) std::memcpy(out, bytes_.data() + offset, count);
  }
  template <std::size_t N>
  void Bytes(std::size_t offset, std::array<std::uint8_t, N>& out) const {
    Bytes(offset, out.data(), N);
  }

  // A 16-byte channel name: the bytes up to the first NUL.
  void ChannelName(std::size_t offset, std::string& out) const {
    if (!Has(offset, kChannelNameSize)) return;
    const std::uint8_t* begin = bytes_.data() + offset;
    const std::uint8_t* end = std::find(begin, begin + kChannelNameSize, std::uint8_t{0});
    out.assign(begin, end);
  }

  std::span<const std::uint8_t> Sub(std::size_t offset, std::size_t width) const {
    return bytes_.subspan(offset, width);
  }

 private:
  std::uint16_t Word(std::size_t offset) const { return LoadU16(bytes_.data() + offset); }
  std::uint32_t Dword(std::size_t offset) const { return LoadU32(bytes_.data() + offset); }

  std::span<const std::uint8_t> bytes_;
};

}  // namespace datrel
