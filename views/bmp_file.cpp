/*
 * Encodes a 32-bit picture as an uncompressed 16-bit BMP and saves it. EncodeBmp555 builds the
 * whole file in memory, header first and then the padded rows, and returns nothing if the picture
 * cannot be encoded. WriteBmp555File turns that empty result into a failure before it touches the
 * disk.
 */
#include "views/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "logdata/log_file.h"

namespace datrel {
namespace {

// BMP numbers are little-endian; writing byte by byte gives that on any machine.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Keeps the top five bits of each colour and drops alpha: 0xFFFF8040 gives 31, 16 and 8, packed as
// 0x7E08.
std::uint16_t To555(std::uint32_t argb) {
  const std::uint32_t r = (argb >> 16) & 0xFF;
  const std::uint32_t g = (argb >> 8) & 0xFF;
  const std::uint32_t b = argb & 0xFF;
  return static_cast<std::uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

}  // namespace

std::size_t BmpRowSize(std::uint32_t width) {
  // Rows are padded to a multiple of four bytes: three pixels take 6 bytes and are stored in 8.
  return (static_cast<std::size_t>(width) * 2 + 3) / 4 * 4;
}

std::uint64_t BmpFileSize(std::uint32_t width, std::uint32_t height) {
  return kBmpHeaderSize + static_cast<std::uint64_t>(BmpRowSize(width)) * height;
}

std::string BmpPathWithEnding(std::string_view path) {
  std::string out(path);
  // The comparison is case-sensitive, so "a.BMP" becomes "a.BMP.bmp". A bare ".bmp" has no name
  // before the ending and gets a second one.
  const bool ends = path.size() >= 5 && path.substr(path.size() - 4) == ".bmp";
  if (!ends) out += ".bmp";
  return out;
}

std::vector<std::uint8_t> EncodeBmp555(const PixelsRgb32& picture) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  if (w == 0 || h == 0 || picture.stride < w) return {};
  // The last row needs only its w pixels, not a full stride.
  if (picture.pixels.size() < picture.stride * (h - 1) + w) return {};
  const std::uint64_t size = BmpFileSize(w, h);
  // The header holds the file size in 32 bits.
  if (size > 0xFFFFFFFFu) return {};
  // The zero fill also supplies the row padding and the header fields not set below.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size), 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(size));
  Put32(out, 10, kBmpHeaderSize);
  Put32(out, 14, 40);
  Put32(out, 18, w);
  Put32(out, 22, h);
  Put16(out, 26, 1);
  // With the compression field left at zero, 16 bits per pixel means the 5-5-5 layout that To555
  // produces.
  Put16(out, 28, 16);
  const std::size_t rowSize = BmpRowSize(w);
  for (std::uint32_t y = 0; y < h; ++y) {
    // Bottom-up: the last picture row is stored first.
    const std::uint32_t* src = picture.pixels.data() + static_cast<std::size_t>(h - 1 - y) * picture.stride;
    std::uint8_t* dst = out.data() + kBmpHeaderSize + static_cast<std::size_t>(y) * rowSize;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint16_t px = To555(src[x]);
      dst[2 * x] = static_cast<std::uint8_t>(px);
      dst[2 * x + 1] = static_cast<std::uint8_t>(px >> 8);
    }
  }
  return out;
}

BmpWriteResult WriteBmp555File(const std::string& path, const PixelsRgb32& picture) {
  const std::vector<std::uint8_t> bytes = EncodeBmp555(picture);
  if (bytes.empty()) return Status::Failed(FailureKind::Format, path + ": the picture is empty");
  return SaveFileBytes(path, bytes);
}

}  // namespace datrel
