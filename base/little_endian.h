// Little-endian fields in byte buffers, as the loggers' frames and the log files hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace datrel {

// The caller has checked that the field's bytes are there.
constexpr std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::int16_t LoadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }
constexpr std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
constexpr std::int32_t LoadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadU32(p)); }
constexpr std::uint64_t LoadU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(LoadU32(p)) | (static_cast<std::uint64_t>(LoadU32(p + 4)) << 32);
}

constexpr void StoreU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void StoreU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Fields of a buffer that may be shorter than the field: 0 for bytes it does not hold.
constexpr std::uint16_t ReadU16At(std::span<const std::uint8_t> b, std::size_t at) {
  return at > b.size() || b.size() - at < 2 ? 0 : LoadU16(b.data() + at);
}
constexpr std::int16_t ReadI16At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(ReadU16At(b, at));
}
constexpr std::int32_t ReadI32At(std::span<const std::uint8_t> b, std::size_t at) {
  return at > b.size() || b.size() - at < 4 ? 0 : LoadI32(b.data() + at);
}

}  // namespace datrel
