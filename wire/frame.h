// Request and reply frames: 01 16 7B 28, logger id, command, data, check code, 29 7D 7E 04.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace datrel {

inline constexpr std::size_t kFrameBufferSize = 1536;
inline constexpr std::size_t kFrameOverhead = 20;
inline constexpr std::size_t kLoggerIdSize = 10;
inline constexpr std::size_t kCommandOffset = 14;
inline constexpr std::size_t kDataOffset = 15;
// Replies longer than this are accepted without looking at the check code.
inline constexpr std::size_t kUncheckedReplyLength = 200;

inline constexpr std::array<std::uint8_t, 4> kFrameHead{0x01, 0x16, 0x7B, 0x28};
inline constexpr std::array<std::uint8_t, 4> kFrameTail{0x29, 0x7D, 0x7E, 0x04};

using LoggerIdBytes = std::array<std::uint8_t, kLoggerIdSize>;

// TxBuffer and RxBuffer: a fixed 1536-byte array and the length in use.
struct FrameBuffer {
  std::array<std::uint8_t, kFrameBufferSize> bytes{};
  std::size_t length = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
  // Stores `data` at the start and sets the length; a longer input is cut at the buffer size.
  void assign(std::span<const std::uint8_t> data);
};

// XOR of the bytes from offset 4 up to and including offset size-6 (identity, command, data).
std::uint8_t CheckCodeOf(std::span<const std::uint8_t> frame);

// Clears `tx` and builds a request in it. False (and `tx` left empty) when the frame
// would not fit the buffer.
bool StageFrame(FrameBuffer& tx, const LoggerIdBytes& id, std::uint8_t command,
                std::span<const std::uint8_t> data = {});

// The same frame as a vector, for the emulator and tests.
std::vector<std::uint8_t> BuildFrame(const LoggerIdBytes& id, std::uint8_t command,
                                     std::span<const std::uint8_t> data = {});

// True when byte n-5 equals the XOR of bytes 4..n-6, or when n is above 200.
// Marker bytes are not examined. Too short to carry a check code: false.
bool CheckCodeValid(std::span<const std::uint8_t> reply);

// Two replies sent close together can arrive in one read. When `bytes` are two or more whole
// frames back to back (each ending in the tail, the next starting with the head) and every one
// passes CheckCodeValid, these frames in order; otherwise nothing.
std::vector<std::span<const std::uint8_t>> SplitJoinedFrames(std::span<const std::uint8_t> bytes);

}  // namespace datrel
