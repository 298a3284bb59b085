#include "base/shown_text.h"

#include <cstdio>

#include "base/codepage.h"

namespace datrel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

unsigned char At(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned char lead = At(text, 0);
  if (lead < 0x80) return 1;
  // The range the second byte may take follows from the lead byte (RFC 3629, table 3-7 of
  // Unicode): it rules out overlong forms, surrogates and code points past U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;  // a continuation byte, C0, C1, F5..FF
  }
  if (text.size() < length || At(text, 1) < low || At(text, 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((At(text, k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

namespace {

// Calls `take` with each character of `text` in turn; a byte that starts no valid character
// comes as the replacement character.
template <class Take>
void ForEachCharacter(std::string_view text, Take take) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8CharacterLength(text.substr(i));
    take(length == 0 ? kReplacement : text.substr(i, length));
    i += length == 0 ? 1 : length;
  }
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCharacter(text, [&](std::string_view character) { out.append(character); });
  return out;
}

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCharacter(text, [&](std::string_view character) {
    const unsigned char lead = At(character, 0);
    char escape[8];
    if (lead < 0x20 || lead == 0x7F) {
      switch (lead) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          std::snprintf(escape, sizeof escape, "\\x%02x", lead);
          out += escape;
      }
    } else if (lead == 0xC2 && At(character, 1) < 0xA0) {  // U+0080..U+009F
      std::snprintf(escape, sizeof escape, "\\u%04x", At(character, 1));
      out += escape;
    } else {
      out.append(character);
    }
  });
  return out;
}

std::string ShownGbkText(std::string_view gbk) { return ShownText(GbkToUtf8(gbk)); }

}  // namespace datrel
