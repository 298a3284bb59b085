#include "base/codepage.h"

#include <algorithm>
#include <cerrno>

#include "base/little_endian.h"

namespace datrel {

namespace {

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-16LE character that starts `text`: a surrogate pair is one.
std::size_t Utf16CharacterSize(std::string_view text) {
  if (text.size() < 4) return std::min<std::size_t>(text.size(), 2);
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint16_t unit = LoadU16(p);
  const std::uint16_t next = LoadU16(p + 2);
  return unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000 ? 4 : 2;
}

// Bytes of the source character at the start of `text` that did not convert: it is replaced
// as a whole.
std::size_t BrokenCharacterSize(std::string_view from, std::string_view text) {
  if (from == "UTF-16LE") return Utf16CharacterSize(text);
  std::size_t size = 1;
  // A broken UTF-8 character goes with its lead byte and its continuations.
  while (from == "UTF-8" && size < text.size() &&
         IsUtf8Continuation(static_cast<unsigned char>(text[size]))) {
    ++size;
  }
  return size;
}

struct Lenient {
  const char* to;
  const char* from;
  std::string_view replacement;  // in the target code page
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts `in` into at most `limit` bytes. A character the target cannot hold, or a byte that
// starts no character, becomes the replacement; conversion stops where the next character does
// not fit whole. Nullopt without a converter.
std::optional<std::string> ConvertLenient(const Lenient& how, std::string_view in, std::size_t limit) {
  IconvConverter converter(how.to, how.from);
  if (!converter.valid()) return std::nullopt;
  std::string out(limit, '\0');
  // iconv's interface is not const-correct; it only reads the input.
  char* src = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(converter.get(), &src, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) {
      break;
    }
    // E2BIG: the next character does not fit, and nothing of it was written.
    if ((errno != EILSEQ && errno != EINVAL) || outLeft < how.replacement.size()) break;
    dst = std::copy(how.replacement.begin(), how.replacement.end(), dst);
    outLeft -= how.replacement.size();
    const std::size_t skipped = BrokenCharacterSize(how.from, {src, inLeft});
    src += skipped;
    inLeft -= skipped;
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // drop any shift state
  }
  out.resize(out.size() - outLeft);
  return out;
}

constexpr std::string_view kWideQuestionMark{"?\0", 2};

}  // namespace

std::optional<std::vector<std::uint8_t>> ConvertGbkToUtf16le(std::span<const std::uint8_t> gbk) {
  // Every GBK character takes at least one byte and becomes one UTF-16 unit.
  const auto wide = ConvertLenient({"UTF-16LE", "GBK", kWideQuestionMark},
                                   {reinterpret_cast<const char*>(gbk.data()), gbk.size()},
                                   2 * gbk.size() + 2);
  if (!wide) return std::nullopt;
  return std::vector<std::uint8_t>(wide->begin(), wide->end());
}

std::string Utf16LeToGbkLenient(std::span<const std::uint8_t> utf16le) {
  const std::string_view text(reinterpret_cast<const char*>(utf16le.data()),
                              utf16le.size() & ~std::size_t{1});
  // A GBK character takes at most two bytes, as does the UTF-16 unit it came from.
  if (const auto out = ConvertLenient({"GBK", "UTF-16LE", "?"}, text, text.size())) return *out;
  std::string ascii;
  for (std::size_t at = 0; at < text.size(); at += Utf16CharacterSize(text.substr(at))) {
    const std::uint16_t unit = LoadU16(reinterpret_cast<const std::uint8_t*>(text.data() + at));
    ascii.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return ascii;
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

std::string ConvertText(std::string_view text, const char* to, const char* from, std::size_t limit) {
  if (IsAscii(text)) return std::string(text.substr(0, std::min(limit, text.size())));
  // Four bytes hold any character of the code pages in use.
  const auto out = ConvertLenient({to, from, "?"}, text, std::min(limit, 4 * text.size() + 8));
  if (out) return *out;
  std::string ascii;
  for (char c : text.substr(0, std::min(limit, text.size()))) {
    ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  }
  return ascii;
}

std::string GbkToUtf8(std::string_view gbk) { return ConvertText(gbk, "UTF-8", "GBK"); }

std::string Utf8ToGbk(std::string_view utf8, std::size_t width) { return ConvertText(utf8, "GBK", "UTF-8", width); }

}  // namespace datrel
