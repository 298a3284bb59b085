// Code-page conversion for logger names that travel as UTF-16LE (KD50 models 0x4A, 0x4B, 0x4D).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace datrel {

// Converts UTF-16LE text to GBK (code page 936) into `out` and returns the number of bytes
// written. The text ends at the first NUL unit or at the end of `utf16le` (an odd last byte is
// not a unit). Conversion stops at the first character that GBK cannot hold, at a broken
// surrogate and when the next character does not fit in `out`; what converted before stays,
// and a multibyte character is never written in part. Nothing is written when the converter
// is not available.
std::size_t Utf16LeToGbk(std::span<const std::uint8_t> utf16le, std::span<std::uint8_t> out);

}  // namespace datrel
