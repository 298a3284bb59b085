/*
 * Turns unit text into display bytes with two tables: one gives the lit segments of a character,
 * the other says which character and segment each output bit drives. EncodeDisplay walks the
 * output bits and asks SegmentLit about each, so a glyph can change without touching the bit
 * layout, and the reverse.
 */
#include "config/segment_display.h"

namespace datrel {

namespace {

// Characters in one row share a glyph. SegmentLit uses the first row that holds the character, so
// a character added to a second row would have no effect there. Upper and lower case are distinct.
struct CharacterPattern {
  std::string_view characters;
  std::string_view pattern;  // character i is segment i; a fifteenth character is not used
};

// Every pattern needs at least 14 digits, because SegmentLit indexes it with any segment from 0 to
// 13. For example, '7' lights segments 0, 1 and 2.
constexpr CharacterPattern kPatterns[] = {
    {"%", "00100111011101"},   {"/", "00000000010001"},   {"0DO", "11111100000000"},
    {"1i", "00000000100010"},  {"2", "11011010001000"},   {"3", "11110010001000"},
    {"4", "01100110001000"},   {"5Ss", "10110110001000"}, {"6", "10111110001000"},
    {"7", "11100000000000"},   {"8B", "11111110001000"},  {"9g", "11110110001000"},
    {"A", "11101110001000"},   {"C", "10011100000000"},   {"EG", "10011110001000"},
    {"F", "10001110001000"},   {"H", "01101110001000"},   {"I", "10010000100010"},
    {"Jj", "11110000000000"},  {"Kk", "00000000110110"},  {"Ll", "00011100000000"},
    {"M", "01101101010000"},   {"N", "01101100001001"},   {"Pp", "11001110001000"},
    {"Q", "11111100000100"},   {"R", "11001110001100"},   {"T", "10000000100010"},
    {"U", "01111100000000"},   {"V", "01100001000100"},   {"W", "01101100000101"},
    {"Xx", "00000001010101"},  {"Y", "00000001010010"},   {"Z", "10010000010001"},
    {"a", "00011010000010"},   {"b", "00111110001000"},   {"c", "00011010001000"},
    {"d", "01111010001000"},   {"e", "11011110001000"},   {"f", "00000010011010"},
    {"h", "00101110001000"},   {"m", "00101010001010"},   {"n", "00100000001010"},
    {"o", "01000000011000"},   {"q", "11100110001000"},   {"r", "00001010000000"},
    {"t", "000000010101100"},  {"u", "000000110100000"},  {"v", "00000001010000"},
    {"w", "01000110101000"},   {"y", "01110000101000"},   {"z", "10010000001001"},
};

// One bit of a display byte: segment `segment` of display character `character`, or unused.
struct SegmentBit {
  signed char character;  // -1: the bit stays 0
  unsigned char segment;
};
// Marks the four bits of the map below that drive nothing. The other 84 name each of the 6 x 14
// segments exactly once, which an edit to the map must preserve.
constexpr SegmentBit kOff{-1, 0};

// Bits 7..0 of each display byte.
constexpr SegmentBit kBitMap[kDisplayBytes][8] = {
    {{0, 12}, {0, 13}, {0, 8}, {0, 0}, {0, 4}, {0, 6}, {0, 7}, {0, 5}},
    {{1, 4}, {0, 2}, {0, 1}, {1, 5}, {0, 3}, {0, 11}, {0, 10}, {0, 9}},
    {{1, 3}, {1, 12}, {1, 8}, {1, 9}, {1, 13}, {1, 6}, {1, 7}, {1, 0}},
    {{2, 4}, {2, 6}, {2, 7}, {2, 5}, {1, 2}, {1, 11}, {1, 10}, {1, 1}},
    {kOff, {2, 11}, {2, 10}, {2, 9}, {2, 12}, {2, 13}, {2, 8}, {2, 0}},
    {{3, 4}, {3, 6}, {3, 7}, {3, 5}, kOff, {2, 3}, {2, 2}, {2, 1}},
    {{3, 3}, {3, 11}, {3, 10}, {3, 9}, {3, 12}, {3, 13}, {3, 8}, {3, 0}},
    {{4, 13}, {4, 6}, {4, 7}, {4, 0}, {4, 4}, {3, 2}, {3, 1}, {4, 5}},
    {{4, 2}, {4, 11}, {4, 10}, {4, 1}, {4, 3}, {4, 12}, {4, 8}, {4, 9}},
    {{5, 12}, {5, 13}, {5, 8}, {5, 0}, {5, 4}, {5, 6}, {5, 7}, {5, 5}},
    {kOff, {5, 3}, {5, 2}, {5, 1}, kOff, {5, 11}, {5, 10}, {5, 9}},
};

}  // namespace

bool SegmentLit(char c, std::size_t segment) {
  // Must come before the lookup, since the pattern is indexed without a check of its own.
  if (segment >= kSegmentCount) return false;
  for (const CharacterPattern& row : kPatterns) {
    if (row.characters.find(c) != std::string_view::npos) return row.pattern[segment] == '1';
  }
  return false;
}

// The map names characters 0 to 5 only, so text after the sixth character is ignored.
std::array<std::uint8_t, kDisplayBytes> EncodeDisplay(std::string_view characters) {
  std::array<std::uint8_t, kDisplayBytes> out{};
  for (std::size_t byte = 0; byte < kDisplayBytes; ++byte) {
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const SegmentBit& source = kBitMap[byte][bit];
      if (source.character < 0) continue;
      const auto index = static_cast<std::size_t>(source.character);
      // A blank has no row in kPatterns, so positions past the end of the text stay dark.
      const char c = index < characters.size() ? characters[index] : ' ';
      // The leftmost map entry is the top bit. For "7", segment 0 is entry 3 of byte 0 and gives
      // 0x10; segments 2 and 1 are entries 1 and 2 of byte 1 and give 0x60; the remaining bytes
      // are 0.
      if (SegmentLit(c, source.segment)) out[byte] |= static_cast<std::uint8_t>(0x80 >> bit);
    }
  }
  return out;
}

}  // namespace datrel
