// 16-bit BMP files (5 bits each of red, green and blue, rows bottom-up) of the graph picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace datrel {

inline constexpr std::size_t kBmpHeaderSize = 54;

// Bytes of one stored row: two per pixel, padded to a multiple of 4.
std::size_t BmpRowSize(std::uint32_t width);
std::uint64_t BmpFileSize(std::uint32_t width, std::uint32_t height);

// The path as the file is written: ".bmp" is appended unless the path is at least 5 characters
// long and ends in ".bmp" (lower case).
std::string BmpPathWithEnding(std::string_view path);

// A picture as 32-bit pixels 0xAARRGGBB (alpha ignored), `stride` pixels from one row to the
// next, top row first.
struct PixelsRgb32 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  std::span<const std::uint32_t> pixels;
};

// The whole file. Empty when the picture is empty or its pixels are fewer than its size says.
std::vector<std::uint8_t> EncodeBmp555(const PixelsRgb32& picture);

// Done, or the I/O failure (or an empty picture) with a text that names the file.
using BmpWriteResult = Status;

// Writes the file (replacing one of that name). Nothing is left under the name when it fails.
BmpWriteResult WriteBmp555File(const std::string& path, const PixelsRgb32& picture);

}  // namespace datrel
