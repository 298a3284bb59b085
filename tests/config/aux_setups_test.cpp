// The auxiliary setup models: the 14-segment display encoding, the numbers as the dialogs read
// them, the forms and their fields by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/aux_setups.h"
#include "config/segment_display.h"

namespace datrel {
namespace {

// The display's character patterns as published for the logger: character i is segment i.
struct PublishedPattern {
  const char* characters;  // separated by blanks
  // The digit for segment 0 comes first, and '1' means lit. The texts for t and u have 15 digits;
  // reading stops at kSegmentCount, so their last digit has no effect.
  const char* pattern;
};
// Characters that share a row look the same on the display, such as 0, D and O. A character in no
// row stays dark.
const PublishedPattern kPublished[] = {
    {"%", "00100111011101"},   {"/", "00000000010001"},   {"0 D O", "11111100000000"},
    {"1 i", "00000000100010"}, {"2", "11011010001000"},   {"3", "11110010001000"},
    {"4", "01100110001000"},   {"5 S s", "10110110001000"}, {"6", "10111110001000"},
    {"7", "11100000000000"},   {"8 B", "11111110001000"}, {"9 g", "11110110001000"},
    {"A", "11101110001000"},   {"C", "10011100000000"},   {"E G", "10011110001000"},
    {"F", "10001110001000"},   {"H", "01101110001000"},   {"I", "10010000100010"},
    {"J j", "11110000000000"}, {"K k", "00000000110110"}, {"L l", "00011100000000"},
    {"M", "01101101010000"},   {"N", "01101100001001"},   {"P p", "11001110001000"},
    {"Q", "11111100000100"},   {"R", "11001110001100"},   {"T", "10000000100010"},
    {"U", "01111100000000"},   {"V", "01100001000100"},   {"W", "01101100000101"},
    {"X x", "00000001010101"}, {"Y", "00000001010010"},   {"Z", "10010000010001"},
    {"a", "00011010000010"},   {"b", "00111110001000"},   {"c", "00011010001000"},
    {"d", "01111010001000"},   {"e", "11011110001000"},   {"f", "00000010011010"},
    {"h", "00101110001000"},   {"m", "00101010001010"},   {"n", "00100000001010"},
    {"o", "01000000011000"},   {"q", "11100110001000"},   {"r", "00001010000000"},
    {"t", "000000010101100"},  {"u", "000000110100000"},  {"v", "00000001010000"},
    {"w", "01000110101000"},   {"y", "01110000101000"},   {"z", "10010000001001"},
};

// The published bit map, bits 7..0 of display bytes 0..10.
const char* const kPublishedBitMap[kDisplayBytes] = {
    "c0[12] c0[13] c0[8] c0[0] c0[4] c0[6] c0[7] c0[5]",
    "c1[4] c0[2] c0[1] c1[5] c0[3] c0[11] c0[10] c0[9]",
    "c1[3] c1[12] c1[8] c1[9] c1[13] c1[6] c1[7] c1[0]",
    "c2[4] c2[6] c2[7] c2[5] c1[2] c1[11] c1[10] c1[1]",
    "0 c2[11] c2[10] c2[9] c2[12] c2[13] c2[8] c2[0]",
    "c3[4] c3[6] c3[7] c3[5] 0 c2[3] c2[2] c2[1]",
    "c3[3] c3[11] c3[10] c3[9] c3[12] c3[13] c3[8] c3[0]",
    "c4[13] c4[6] c4[7] c4[0] c4[4] c3[2] c3[1] c4[5]",
    "c4[2] c4[11] c4[10] c4[1] c4[3] c4[12] c4[8] c4[9]",
    "c5[12] c5[13] c5[8] c5[0] c5[4] c5[6] c5[7] c5[5]",
    "0 c5[3] c5[2] c5[1] 0 c5[11] c5[10] c5[9]",
};

// Characters and blanks alternate, so steps of two visit only the characters: "5 S s" is read at
// 0, 2 and 4. A character in no row, the blank included, gets a pattern of zeros.
std::string PublishedPatternOf(char c) {
  for (const PublishedPattern& p : kPublished) {
    const std::string chars = p.characters;
    for (std::size_t i = 0; i < chars.size(); i += 2) {
      if (chars[i] == c) return p.pattern;
    }
  }
  return std::string(kSegmentCount, '0');
}

// The display bytes worked out from the published texts alone.
std::array<std::uint8_t, kDisplayBytes> PublishedEncoding(const std::string& six) {
  // Starts dark, so the bits marked 0 in the map stay clear. For six 8s, whose lit segments are 0
  // to 6 and 10, the row of byte 0 gives the bits 0 0 0 1 1 1 0 1, which is 0x1D.
  std::array<std::uint8_t, kDisplayBytes> out{};
  for (std::size_t byte = 0; byte < kDisplayBytes; ++byte) {
    std::istringstream row(kPublishedBitMap[byte]);
    std::string token;
    // A row lists bit 7 first, so the bit number falls with each token, also for one skipped as 0.
    for (int bit = 7; row >> token; --bit) {
      if (token == "0") continue;
      // In "c0[12]" the digit at position 1 is the place on the display, and the text from
      // position 3 is "12]", where stoul stops at the bracket.
      const std::size_t character = static_cast<std::size_t>(token[1] - '0');
      const std::size_t segment = std::stoul(token.substr(3));
      if (PublishedPatternOf(six[character])[segment] == '1') out[byte] |= 1u << bit;
    }
  }
  return out;
}

TEST(SegmentDisplay, EveryCharacterLightsItsPublishedSegments) {
  for (const PublishedPattern& p : kPublished) {
    const std::string chars = p.characters;
    for (std::size_t i = 0; i < chars.size(); i += 2) {
      SCOPED_TRACE(std::string(1, chars[i]));
      for (std::size_t s = 0; s < kSegmentCount; ++s) {
        EXPECT_EQ(SegmentLit(chars[i], s), p.pattern[s] == '1') << "segment " << s;
      }
      EXPECT_FALSE(SegmentLit(chars[i], kSegmentCount));  // a fifteenth character is not used
    }
  }
}

TEST(SegmentDisplay, CharactersNotListedLightNothing) {
  using Display = std::array<std::uint8_t, kDisplayBytes>;
  // Characters without a pattern, here with the blank and two control characters, are accepted and
  // shown dark, alone and in all the places at once.
  for (char c : std::string(" #+-.,:;<>=?@_*&()[]\x7f\x01")) {
    for (std::size_t s = 0; s < kSegmentCount; ++s) EXPECT_FALSE(SegmentLit(c, s)) << int(c);
    EXPECT_EQ(EncodeDisplay(std::string(kDisplayCharacters, c)), Display{}) << int(c);
  }
  EXPECT_EQ(EncodeDisplay(""), Display{});  // missing characters are blanks
  // Padding goes on the right, so a short text keeps to the first places.
  EXPECT_EQ(EncodeDisplay("mA"), EncodeDisplay("mA    "));
}

TEST(SegmentDisplay, EachCharacterInEachPlaceFollowsThePublishedBitMap) {
  std::string all;
  for (const PublishedPattern& p : kPublished) {
    for (const char* c = p.characters; *c; ++c) {
      if (*c != ' ') all.push_back(*c);
    }
  }
  for (char c : all) {
    for (std::size_t place = 0; place < kDisplayCharacters; ++place) {
      // The other places are blank, so a lit bit can come only from this character, and a bit sent
      // to the wrong place is reported with the place.
      std::string six(kDisplayCharacters, ' ');
      six[place] = c;
      // Compares the encoder with the bytes computed above from the two tables, which do not call
      // it.
      EXPECT_EQ(EncodeDisplay(six), PublishedEncoding(six)) << c << " at " << place;
    }
  }
}

TEST(SegmentDisplay, WorkedExamples) {
  using Display = std::array<std::uint8_t, kDisplayBytes>;
  // The expected bytes are written out, so a misreading of the bit map shared by the encoder and
  // PublishedEncoding would still show. In the first case m lights segments 2, 4, 6, 10 and 12;
  // byte 0 takes bits 7, 3 and 2 from them, which is 0x8C.
  struct Case {
    const char* six;
    Display bytes;
  };
  const Case cases[] = {
      // the symbols mA and Hz, each padded to three characters
      {"mA Hz ", {0x8C, 0xD2, 0x05, 0x0B, 0x00, 0xD0, 0x20, 0x96, 0x28, 0x00, 0x00}},
      {"%/0123", {0x47, 0x47, 0x18, 0x90, 0x01, 0x07, 0x0A, 0x58, 0x38, 0x14, 0x72}},
      {"ABCDEF", {0x1D, 0xF2, 0x85, 0x9B, 0x01, 0x94, 0x81, 0x5F, 0x28, 0x1D, 0x02}},
      {"tu t u", {0x82, 0x05, 0x16, 0x00, 0x00, 0x20, 0x58, 0x00, 0x00, 0x06, 0x01}},
      {"888888", {0x1D, 0xFA, 0x85, 0xDB, 0x21, 0xD7, 0xA1, 0x5F, 0xB8, 0x1D, 0x72}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeDisplay(c.six), c.bytes) << c.six;
}

// ---- numbers as the dialogs read them --------------------------------------------------------

TEST(AuxNumbers, FieldsReadLikeTheirLeadingNumber) {
  // Leading blanks and one sign are taken, then digits up to the first other character; without
  // digits the value is 0. Numbers too large are held at the limits of int. The lowest int is
  // written as a difference because 2147483648 does not fit an int literal.
  const std::pair<const char*, int> integers[] = {
      {"42", 42},   {"  -17", -17}, {"+8", 8},  {"12abc", 12}, {"", 0},
      {"abc", 0},   {"-", 0},       {"3.9", 3}, {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, value] : integers) EXPECT_EQ(IntegerValueOf(text), value) << text;
  // The comma is no decimal point, so "1,5" ends after the 1. inf and nan, which the C library
  // would accept, count as text and give 0.
  const std::pair<const char*, double> decimals[] = {
      {"1.5", 1.5}, {" 0.25x", 0.25}, {"-2", -2}, {"+3.5", 3.5}, {"", 0}, {"x1", 0},
      {"inf", 0},   {"nan", 0},       {"1,5", 1},
  };
  for (const auto& [text, value] : decimals) EXPECT_DOUBLE_EQ(DecimalValueOf(text), value) << text;
}

// ---- forms -----------------------------------------------------------------------------------

TEST(AuxForms, MultiplierIsShownWithFourDecimalsAndSentAsTheTypedValue) {
  struct Case {
    const char* typed;
    // The typed value times 10000: 1.5 becomes 15000 and 0.0001 becomes 1. For 1e12 the product is
    // beyond 32 bits and is held at the largest value.
    std::int32_t wire;
    // nullptr leaves the shown text unchecked.
    const char* shown;
  };
  const Case cases[] = {{"1.5", 15000, "1.5000"}, {"0.7", 7000, "0.7000"},
                        {"0.0001", 1, "0.0001"},  {"-2.25", -22500, "-2.2500"},
                        {"oops", 0, "0.0000"},    {"1e12", 2147483647, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ChannelsForm form;
    form.Multiplier = c.typed;
    CurrentInputSetup setup;
    UserUnitTexts units;
    ASSERT_EQ(TakeChannelsForm(form, setup, units), "");
    const auto data = ChannelsWriteData(setup, units);
    // Fatal, because bytes 42 to 45 are read next.
    ASSERT_EQ(data.size(), 46u);
    // The multiplier is the last four bytes, low byte first. The unsigned top byte makes the whole
    // expression unsigned, and the outer cast brings the sign back: 0xFFFFA81C is -22500.
    const std::int32_t wire = static_cast<std::int32_t>(data[42] | data[43] << 8 | data[44] << 16 |
                                                        static_cast<std::uint32_t>(data[45]) << 24);
    EXPECT_EQ(wire, c.wire);
    if (c.shown) {
      EXPECT_EQ(ChannelsFormFrom(setup, units).Multiplier, c.shown);
    }
  }
}

TEST(AuxForms, ChannelValuesBeyondTheirFieldsAreHeldAtTheNearestValue) {
  ChannelsForm form;
  // Currents are held within 0 to 255 and display values within -32768 to 32767. Plain narrowing
  // would turn 300 into 44 and 40000 into a negative number. The "x" is no number and reads as 0.
  form.CurrentLow = {"-3", "300"};
  form.CurrentHigh = {"20", "x"};
  form.DisplayLow = {"-40000", "12"};
  form.DisplayHigh = {"40000", "-12"};
  CurrentInputSetup setup;
  UserUnitTexts units;
  ASSERT_EQ(TakeChannelsForm(form, setup, units), "");
  EXPECT_EQ(setup.CurrentLow, (std::array<std::uint8_t, 2>{0, 255}));
  EXPECT_EQ(setup.CurrentHigh, (std::array<std::uint8_t, 2>{20, 0}));
  EXPECT_EQ(setup.DisplayLow, (std::array<std::int16_t, 2>{-32768, 12}));
  EXPECT_EQ(setup.DisplayHigh, (std::array<std::int16_t, 2>{32767, -12}));
}

TEST(AuxForms, LongGprsFormCutsAtItsOwnWidths) {
  GprsSetup gprs;
  // Has to be set before TakeGprsForm, which cuts by it: 32 characters of RemoteIp, 4 of
  // RemotePort and 28 of Apn in the long form, but 15 of RemoteIp in the short one.
  gprs.GprsLongForm = true;
  TakeGprsForm({std::string(40, 'i'), "80808", std::string(40, 'a')}, gprs);
  EXPECT_EQ(gprs.RemoteIp, std::string(32, 'i'));
  EXPECT_EQ(gprs.RemotePort, "8080");
  EXPECT_EQ(gprs.Apn, std::string(28, 'a'));
  EXPECT_EQ(GprsWriteData(gprs).size(), 65u);
  gprs.GprsLongForm = false;
  TakeGprsForm({std::string(40, 'i'), "1", ""}, gprs);
  EXPECT_EQ(gprs.RemoteIp, std::string(15, 'i'));
  // The data has 52 bytes even with a port of one character and an empty Apn.
  EXPECT_EQ(GprsWriteData(gprs).size(), 52u);
}

TEST(AuxForms, FieldsByNameReadAndEditTheForm) {
  UniversalForm form;
  // The fields refer to the form itself: an edit through them changes it at once, so the form must
  // outlive them.
  auto fields = FieldsOf(form);
  EXPECT_EQ(ApplyFormEdit(fields, "MeasureLow[2]=-40"), "");
  EXPECT_EQ(form.MeasureLow[2], "-40");
  // A choice given by its text is stored as its index from 0, so "3. Thermocouple" becomes 2.
  EXPECT_EQ(ApplyFormEdit(fields, "InputType[1]=3. Thermocouple"), "");
  EXPECT_EQ(form.InputType[1], 2);
  // A number is taken as the index itself; 6 is the last of the seven thermocouple types.
  EXPECT_EQ(ApplyFormEdit(fields, "TcType[3]=6"), "");
  EXPECT_EQ(form.TcType[3], 6);
  // Only the first '=' after the name separates, so a value may contain another.
  EXPECT_EQ(ApplyFormEdit(fields, "UnitSymbol[0]=a=b"), "");
  EXPECT_EQ(form.UnitSymbol[0], "a=b");

  // Refused in turn are an index past the last choice, a text that is no choice, an unknown name,
  // an edit without '=', and an array element that the form does not have.
  const std::string refusals[] = {
      ApplyFormEdit(fields, "TcType[3]=7"), ApplyFormEdit(fields, "TcType[3]=X"),
      ApplyFormEdit(fields, "Nothing=1"), ApplyFormEdit(fields, "MeasureLow[2]"),
      ApplyFormEdit(fields, "InputType[4]=1")};
  for (const std::string& why : refusals) EXPECT_FALSE(why.empty());
  // The refused edits of this field must leave the 6 set earlier.
  EXPECT_EQ(form.TcType[3], 6);
  // The refusal of a wrong choice lists the possible ones.
  EXPECT_NE(refusals[1].find("K, J, E, T, R, S, B"), std::string::npos) << refusals[1];

  ChannelsForm channels;
  channels.WorkMode = 1;
  auto channelFields = FieldsOf(channels);
  const auto mode = std::find_if(channelFields.begin(), channelFields.end(),
                                 [](const FormField& f) { return f.name == "WorkMode"; });
  // Fatal, because the iterator is dereferenced next.
  ASSERT_NE(mode, channelFields.end());
  // A choice reads back as its text, not as the stored 1.
  EXPECT_EQ(FieldValue(*mode), "RATE");
  EXPECT_EQ(ApplyFormEdit(channelFields, "WorkMode=COUNT"), "");
  EXPECT_EQ(channels.WorkMode, 0);
}

}  // namespace
}  // namespace datrel

namespace datrel {
namespace {

// Every reply decoder, fed every cut of a well-formed reply: nothing is read past the bytes
// given, and a reply too short for its fields takes nothing.
TEST(AuxReplies, CutRepliesAreRefusedWithoutReadingPastThem) {
  struct Case {
    const char* name;
    std::size_t length;  // the whole reply
    // The lambdas keep references to the objects below, so the three gprs cases write into the
    // same setup one after the other.
    std::function<AuxReply(std::span<const std::uint8_t>)> parse;
  };
  GsmSetup gsm;
  GprsSetup gprs;
  CurrentInputSetup kd21;
  UserUnitTexts units;
  UniversalSetup va;
  LogDataSet data;
  const Case cases[] = {
      {"gsm", 84, [&](auto r) { return ParseGsmReply(r, gsm); }},
      {"gprs short", 72, [&](auto r) { return ParseGprsReply(r, gprs); }},
      {"gprs long", 85, [&](auto r) { return ParseGprsReply(r, gprs); }},
      {"gprs text", 85, [&](auto r) { return ParseGprsTextReply(r, gprs); }},
      {"kd21", 55, [&](auto r) { return ParseChannelsReply(r, kd21, units); }},
      {"kd22", 81, [&](auto r) { return ParseUniversalReply(r, va, data); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with the empty reply and ends with the whole one, so both borders are covered.
    for (std::size_t n = 0; n <= c.length; ++n) {
      // Exactly n bytes on the heap, so a read past them is caught by the sanitizers.
      std::vector<std::uint8_t> bytes(n, '7');
      // Byte 15 exists only from 16 bytes on, hence the guard for the shorter cuts.
      if (n > 15) bytes[15] = 1;
      const AuxReply result = c.parse(bytes);
      // ParseGprsReply takes both forms, so a long reply cut to between 72 and 84 bytes still
      // passes as a whole short one. The text reply also has 85 bytes but no such shorter form, so
      // the exception goes by the case's name as well as its length.
      if (n < c.length && !(c.length == 85 && n >= 72 && std::string(c.name) == "gprs long")) {
        EXPECT_EQ(result, AuxReply::TooShort) << n;
      } else {
        EXPECT_EQ(result, AuxReply::Ok) << n;
      }
    }
  }
  // Cut replies take nothing, so this text comes from the whole reply of 84 bytes.
  EXPECT_EQ(gsm.PhoneNumber[2], std::string(20, '7'));
  EXPECT_EQ(gprs.RemoteIp, std::string(32, '7'));  // the last one parsed was 85 bytes long
}

}  // namespace
}  // namespace datrel
