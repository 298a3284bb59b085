#include "config/codepage.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace datrel
