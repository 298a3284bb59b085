#include "config/codepage.h"

#include <cerrno>

namespace datrel {

std::optional<std::vector<std::uint8_t>> ConvertGbkToUtf16le(std::span<const std::uint8_t> gbk) {
  IconvConverter converter("UTF-16LE", "GBK");
  if (!converter.valid()) return std::nullopt;

  // Every GBK character takes at least one byte and becomes one UTF-16 unit.
  std::vector<std::uint8_t> out(2 * gbk.size() + 2);
  // iconv's interface is not const-correct; it only reads the input.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(gbk.data()));
  std::size_t inLeft = gbk.size();
  char* dst = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();

  while (inLeft > 0) {
    if (iconv(converter.get(), &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) {
      break;
    }
    if ((errno != EILSEQ && errno != EINVAL) || outLeft < 2) break;
    *dst++ = '?';
    *dst++ = 0;
    outLeft -= 2;
    ++in;
    --inLeft;
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // drop any shift state
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::size_t Utf16LeToGbk(std::span<const std::uint8_t> utf16le, std::span<std::uint8_t> out) {
  std::size_t units = 0;
  while (units < utf16le.size() / 2 &&
         (utf16le[2 * units] != 0 || utf16le[2 * units + 1] != 0)) {
    ++units;
  }
  if (units == 0 || out.empty()) return 0;
  IconvConverter converter("GBK", "UTF-16LE");
  if (!converter.valid()) return 0;

  char* in = const_cast<char*>(reinterpret_cast<const char*>(utf16le.data()));
  std::size_t inLeft = units * 2;
  char* dst = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  // Stops on its own at E2BIG (the next character does not fit whole), EILSEQ (no GBK form,
  // or a lone low surrogate) and EINVAL (a high surrogate without its pair); everything
  // converted before the stop is in `out`.
  iconv(converter.get(), &in, &inLeft, &dst, &outLeft);
  return out.size() - outLeft;
}

}  // namespace datrel
