// Texts in the loggers' Chinese code page (GBK, 936), the UTF-16LE some models store their
// name in, and the UTF-8 the program shows.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace datrel {

// An iconv conversion descriptor, closed when it goes.
class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (valid()) iconv_close(handle_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// UTF-16LE bytes of `gbk`, without a byte-order mark. A byte that does not start a valid GBK
// character becomes '?'. Empty when the system has no GBK converter.
std::optional<std::vector<std::uint8_t>> ConvertGbkToUtf16le(std::span<const std::uint8_t> gbk);

// UTF-16LE text as GBK, the whole of it (an odd last byte is not a unit): a character GBK
// cannot hold, or a broken surrogate, becomes '?'; without a converter every character
// outside ASCII does.
std::string Utf16LeToGbkLenient(std::span<const std::uint8_t> utf16le);

// Converts UTF-16LE text to GBK into `out` and returns the number of bytes written. The text
// ends at the first NUL unit or at the end of `utf16le` (an odd last byte is not a unit).
// Conversion stops at the first character that GBK cannot hold, at a broken surrogate and
// when the next character does not fit in `out`; what converted before stays, and a
// multibyte character is never written in part. Nothing is written without a converter.
std::size_t Utf16LeToGbk(std::span<const std::uint8_t> utf16le, std::span<std::uint8_t> out);

// `text` converted between two code pages that keep ASCII as it is, at most `limit` bytes,
// whole characters only. A character the target cannot hold, or bytes that start no character of the source,
// become '?'; without a converter every byte outside ASCII does.
std::string ConvertText(std::string_view text, const char* to, const char* from,
                        std::size_t limit = std::string_view::npos);

// The record keeps its texts in the loggers' code page, GBK; the windows, the command line and
// the exports use UTF-8. A typed text goes in cut at a GBK character boundary, never in half.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8, std::size_t width = std::string_view::npos);

}  // namespace datrel
