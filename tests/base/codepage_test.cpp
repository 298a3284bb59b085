#include "base/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace datrel {
namespace {

// Typed texts go into the record in GBK: ü A8B9, – A843, ° A1E3, each two bytes; µ has no GBK
// form. A character that does not fit whole is left out, never cut in half.
TEST(TextCut, GbkEndsBetweenCharacters) {
  struct Case {
    const char* typed;
    std::size_t width;
    const char* kept;
  };
  const Case cases[] = {
      {"K\xC3\xBChlraum", 2, "K"},
      {"K\xC3\xBChlraum", 3, "K\xA8\xB9"},
      {"20\xE2\x80\x93" "25", 3, "20"},
      {"20\xE2\x80\x93" "25", 4, "20\xA8\x43"},
      {"25 \xC2\xB0" "C", 4, "25 "},
      {"25 \xC2\xB0" "C", 5, "25 \xA1\xE3"},
      {"5 \xC2\xB5S", 24, "5 ?S"},
      {"\xFF" "C", 24, "?C"},  // not UTF-8: the stray byte alone
      {"short", 24, "short"},
      {"longer than this", 6, "longer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToGbk(c.typed, c.width), c.kept) << c.typed << " in " << c.width;
  }
}

TEST(TextCut, GbkShownAsUtf8) {
  EXPECT_EQ(GbkToUtf8("\xA1\xE3\xA8\xB9\xA8\x43"), "\xC2\xB0\xC3\xBC\xE2\x80\x93");
  EXPECT_EQ(GbkToUtf8("A\xA1"), "A?");  // a lead byte without its trail byte
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8("K\xA8\xB9hlraum")), "K\xA8\xB9hlraum");
}

// The whole text, every character that GBK lacks or that is broken as one '?'. U+00B0 is
// A1 E3; U+00B5 has no GBK form, nor has U+1F600 (the pair D83D DE00).
TEST(Utf16Text, EveryCharacterGoesOverOrBecomesOneQuestionMark) {
  const struct {
    std::vector<std::uint8_t> utf16le;
    std::string gbk;
  } cases[] = {
      {{}, ""},
      {{'A', 0, 'b', 0}, "Ab"},
      {{'A', 0, 0, 0, 'B', 0}, std::string("A\0B", 3)},  // a NUL unit is text, not an end
      {{0xB0, 0x00, 'C', 0}, "\xA1\xE3" "C"},
      {{'5', 0, 0xB5, 0x00, 'S', 0}, "5?S"},
      {{0x3D, 0xD8, 0x00, 0xDE, 'x', 0}, "?x"},
      {{0x3D, 0xD8, 'x', 0}, "?x"},      // a high surrogate without its low one
      {{0x00, 0xDE, 'x', 0}, "?x"},      // a low surrogate alone
      {{'x', 0, 0x3D, 0xD8}, "x?"},      // the text ends inside a pair
      {{'x', 0, 'y'}, "x"},              // an odd last byte is no unit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16LeToGbkLenient(c.utf16le), c.gbk) << c.utf16le.size() << " bytes";
  }
}

}  // namespace
}  // namespace datrel
