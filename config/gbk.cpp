#include "config/gbk.h"

#include <iconv.h>

namespace datrel {

std::size_t Utf16LeToGbk(std::span<const std::uint8_t> utf16le, std::span<std::uint8_t> out) {
  std::size_t units = 0;
  while (units < utf16le.size() / 2 &&
         (utf16le[2 * units] != 0 || utf16le[2 * units + 1] != 0)) {
    ++units;
  }
  if (units == 0 || out.empty()) return 0;

  iconv_t cd = iconv_open("GBK", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;

  // iconv takes a non-const input pointer but does not write through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(utf16le.data()));
  std::size_t inLeft = units * 2;
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  // Stops on its own at E2BIG (the next character does not fit whole), EILSEQ (no GBK
  // form, or a lone low surrogate) and EINVAL (a high surrogate without its pair); everything
  // converted before the stop is in `out`.
  iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  return out.size() - outLeft;
}

}  // namespace datrel
