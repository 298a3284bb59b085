#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace datrel {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Every byte that starts no well-formed character becomes one U+FFFD; the rest is kept.
TEST(ShownText, OnlyWellFormedUtf8IsKept) {
  struct Case {
    const char* what;
    std::string text, valid;
  } cases[] = {
      {"ASCII", "Cold store 7", "Cold store 7"},
      {"two, three and four bytes", "\xC2\xB0 \xE2\x84\x83 \xF0\x9F\x8C\xA1", "\xC2\xB0 \xE2\x84\x83 \xF0\x9F\x8C\xA1"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"F5..FF are no lead bytes", "\xF8\x80\x80", kFffd + kFffd + kFffd},
      {"FF", "a\xFF" "b", "a" + kFffd + "b"},
      {"F5", "\xF5\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"overlong two bytes", "\xC0\xAF", kFffd + kFffd},
      {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", kFffd + kFffd + kFffd + kFffd},
      {"a surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"the last before the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"lone continuation bytes", "\x80\xBF" "x", kFffd + kFffd + "x"},
      {"cut short at the end", "ok\xE2\x84", "ok" + kFffd + kFffd},
      {"cut short by ASCII", "\xE2\x84" "A", kFffd + kFffd + "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValidUtf8(c.text), c.valid);
    EXPECT_EQ(ShownText(c.text), c.valid);  // nothing to escape in these
  }
}

TEST(ShownText, ControlCharactersAreWrittenOutOnOneLine) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"A\nDone: X", "A\\nDone: X"},
      {"\x1b]0;PWN\x07" "ab", "\\x1b]0;PWN\\x07ab"},
      {"tab\tand\rreturn", "tab\\tand\\rreturn"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"csi \xC2\x9B" "2J nel \xC2\x85", "csi \\u009b2J nel \\u0085"},
      {"\xC2\xA0 no-break space stays", "\xC2\xA0 no-break space stays"},
      {"a \\ backslash", "a \\ backslash"},
      {"\x1b\xFF", "\\x1b" + kFffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

// The loggers' texts are converted first: a broken GBK byte cannot take a control byte after
// it into a character, nor pass itself as one.
TEST(ShownText, GbkTextsAreConvertedThenEscaped) {
  struct Case {
    std::string gbk, shown;
  } cases[] = {
      {"K\xA8\xB9hlraum 25\xA1\xE3" "C", "K\xC3\xBChlraum 25\xC2\xB0" "C"},
      {"\xD6\xD0\n", "\xE4\xB8\xAD\\n"},
      {"\x81\n", "?\\n"},        // a lead byte before a line break
      {"\x81", "?"},             // a lead byte at the end
      {"\xFF" "a", "?a"},        // a byte that starts no GBK character
      {"\x1b[2J", "\\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ShownGbkText(c.gbk), c.shown);
  }
}

}  // namespace
}  // namespace datrel
