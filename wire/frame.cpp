/*
 * Builds outgoing frames and checks or splits incoming ones. StageFrame and BuildFrame share one
 * writer, differing only in where the bytes land, and the writer computes its check code with the
 * same XOR that CheckCodeValid applies to replies. SplitJoinedFrames relies on that check to
 * confirm the boundaries it finds.
 */
#include "wire/frame.h"

#include <algorithm>

namespace datrel {

void FrameBuffer::assign(std::span<const std::uint8_t> data) {
  length = std::min(data.size(), bytes.size());
  // Bytes past the new length keep their old contents; view() hides them.
  std::copy_n(data.begin(), length, bytes.begin());
}

std::uint8_t CheckCodeOf(std::span<const std::uint8_t> frame) {
  std::uint8_t x = 0;
  if (frame.size() < 6) return x;
  // A 20-byte frame without data covers offsets 4 to 14, with the check code at 15.
  for (std::size_t i = 4; i + 5 < frame.size(); ++i) x ^= frame[i];
  return x;
}

namespace {
// Does no bounds check: `out` must have room for data.size() + kFrameOverhead bytes.
std::size_t WriteFrame(std::uint8_t* out, const LoggerIdBytes& id, std::uint8_t command,
                       std::span<const std::uint8_t> data) {
  std::size_t p = 0;
  for (auto b : kFrameHead) out[p++] = b;
  for (auto b : id) out[p++] = b;
  out[p++] = command;
  for (auto b : data) out[p++] = b;
  // The check code's slot and the tail are unwritten here, but the span must count them because
  // CheckCodeOf leaves out the last five bytes.
  out[p] = CheckCodeOf({out, p + kFrameTail.size() + 1});  // reads only the bytes before it
  ++p;
  for (auto b : kFrameTail) out[p++] = b;
  return p;
}
}  // namespace

bool StageFrame(FrameBuffer& tx, const LoggerIdBytes& id, std::uint8_t command,
                std::span<const std::uint8_t> data) {
  tx.bytes.fill(0);
  tx.length = 0;
  // At most 1516 data bytes fit.
  if (data.size() > kFrameBufferSize - kFrameOverhead) return false;
  tx.length = WriteFrame(tx.bytes.data(), id, command, data);
  return true;
}

std::vector<std::uint8_t> BuildFrame(const LoggerIdBytes& id, std::uint8_t command,
                                     std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.size() + kFrameOverhead);
  WriteFrame(out.data(), id, command, data);
  return out;
}

bool CheckCodeValid(std::span<const std::uint8_t> reply) {
  const std::size_t n = reply.size();
  if (n > kUncheckedReplyLength) return true;
  if (n < 6) return false;
  return CheckCodeOf(reply) == reply[n - 5];
}

std::vector<std::span<const std::uint8_t>> SplitJoinedFrames(std::span<const std::uint8_t> bytes) {
  const auto markerAt = [&](std::size_t p, const std::array<std::uint8_t, 4>& marker) {
    return p + marker.size() <= bytes.size() &&
           std::equal(marker.begin(), marker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
  };
  if (!markerAt(0, kFrameHead)) return {};
  std::vector<std::span<const std::uint8_t>> frames;
  std::size_t start = 0;
  for (std::size_t p = kFrameOverhead; p < bytes.size(); ++p) {
    if (p - start < kFrameOverhead) continue;
    // A head or tail pattern alone inside the data does not split; both must meet at p.
    if (markerAt(p - kFrameTail.size(), kFrameTail) && markerAt(p, kFrameHead)) {
      frames.push_back(bytes.subspan(start, p - start));
      start = p;
    }
  }
  const std::size_t rest = bytes.size() - start;
  // No boundary found means a single frame, which also gives an empty result.
  if (frames.empty() || rest < kFrameOverhead || !markerAt(bytes.size() - kFrameTail.size(), kFrameTail)) {
    return {};
  }
  // The spans point into the caller's bytes, which must outlive them.
  frames.push_back(bytes.subspan(start));
  for (const auto& frame : frames) {
    if (!CheckCodeValid(frame)) return {};
  }
  return frames;
}

}  // namespace datrel
