/*
 * Checks, byte by byte, the frames that carry logger settings, the clock and the refresh interval,
 * against bytes laid out here by hand. For the settings frames, a table row gives a family, a
 * model and the pieces of its body; one routine assembles the expected frame from the row, while
 * the parameterised test feeds the row and a shared set of record values to the builder and
 * compares the two. The check byte is left out of that comparison and verified by its own validity
 * function. The tests after the table pin single rules with worked numbers: offset scaling and
 * clamping, name slots, GBK conversion and BCD time.
 */
#include "families/configuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "config/config_write.h"

namespace datrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first. The cast wraps a negative value modulo 65536, so -2 becomes 0xFFFE and gives FE
// FF.
Bytes U16(int v) {
  const auto u = static_cast<std::uint16_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
}
// Takes long long so that signed limits and unsigned values both fit before the cast to 32 bits;
// -40 becomes 0xFFFFFFD8 and gives D8 FF FF FF.
Bytes U32(long long v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}
Bytes Words(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) {
    const Bytes w = U16(v);
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}
// Builds a fixed-width text field: the rest is zero when s is shorter, and s is cut when it is
// longer. A string of exactly size bytes leaves no terminating NUL.
Bytes Text(const std::string& s, std::size_t size) {
  Bytes out(size, 0);
  std::memcpy(out.data(), s.data(), std::min(s.size(), size));
  return out;
}

const LocalTime kNewYearsEve{2024, 12, 31, 23, 59, 58};
// kNewYearsEve in BCD, in the order second, minute, hour, day, month, century, year of century.
const Bytes kStamp{0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24};
const std::string kName = "Datrel-Logger-Name-24chr";  // fills the 24-byte field
const std::string kModelText = "MODELTXT";
const LoggerIdBytes kId{'S', 'N', '1', '2', '3', '4', '5', '6', '7', '8'};
// The lengths cover the slot cases: index 1 fills 16 bytes exactly, index 2 is empty and gives a
// slot of zeros, and index 7 has 17 characters, so its last one is dropped.
const std::string kNames[8] = {"CH-A",  "ABCDEFGHIJKLMNOP", "", "Zone3",
                               "Five",  "Sixth channel",    "7", "Seventeen bytes!!"};

// Values chosen so that every field's bytes differ from its neighbours'.
constexpr std::uint8_t kS = 0x0A;
// Bytes 45 23 01 00. The literal must match LogInterval in Fixture.
const Bytes kL = U32(0x00012345);
constexpr std::uint8_t kUnit = 2;
constexpr std::int32_t kStartParam = 170000;
// 170000 is 0x00029810, so the bytes are 10 98 02 00; a field cut to 16 bits would lose the 02.
const Bytes kSP = U32(kStartParam);

// One record with known values for the tests to adjust. identity is declared before config because
// members are initialised in declaration order and config is built from identity. The constructor
// body and the tests fill identity afterwards and still expect those values in the frame, although
// only config is passed to the builder.
struct Fixture {
  LoggerIdentity identity;
  LoggerConfig config{identity};

  Fixture() {
    // Copies kNameSize bytes regardless of the string's length, so kName must be at least that
    // long; the same holds for kModelText below.
    std::memcpy(identity.Name.data(), kName.data(), kNameSize);
    std::copy(kId.begin(), kId.end(), identity.LoggerId.begin());
    for (int i = 0; i < 8; ++i) identity.ConfigChannelName[i] = kNames[i];
    std::memcpy(config.ModelText.data(), kModelText.data(), kModelTextSize);
    config.SamplingInterval = kS;
    config.LogInterval = 0x00012345;
    config.DownMode = 0x21;
    config.LogStartMode = 0x22;
    config.StopMode = 0x23;
    config.StartDelay = 0x1234;
    config.AlarmSwitch = 0x31;
    config.LcdSwitch = 0x32;
    config.PowerMode = 0x33;
    config.TemperatureUnit = kUnit;
    config.FireRate = 0x55;
    config.StartMode = 2;
    config.StartParam = kStartParam;
    // Fractions and signs are mixed to expose the rounding rule: -0.25 × 10 = -2.5 must become -2,
    // which rounding down would turn into -3.
    config.Offset = {1.5f, -0.25f, 2.0f, -3.7f, 0.5f, 0.6f, 0.7f, -1.0f};
    config.HighLimit = {1000, 95, 30, 5, 7, 0, 0, 0};
    config.LowLimit = {-40, 5, -2, -1, -3, 0, 0, 0};
    config.AuxValue = -2;
  }
};

// The offsets above ×10, raw (truncated) and the limits' pieces used by many layouts.
const Bytes kOff10x4 = Words({15, -2, 20, -37});
// The 7 depends on single precision: 0.7f lies just below 0.7, and its float product with 10
// rounds to 7.0, whereas a double product of about 6.9999999 would truncate to 6.
const Bytes kOff10x8 = Words({15, -2, 20, -37, 5, 6, 7, -10});
// High then low limit for channels 0 to 3: the first pair takes 4 bytes a value, the other three
// pairs 2 bytes, 20 bytes in total. A layout that starts this block at 53 therefore continues at
// 73.
const Bytes kLimitsWide = [] {
  Bytes b = U32(1000);
  for (auto x : {U32(-40), Words({95, 5, 30, -2, 5, -1})}) b.insert(b.end(), x.begin(), x.end());
  return b;
}();
// Eight slots of 16 bytes, 128 in total, in channel order.
const Bytes kEightNames = [] {
  Bytes b;
  for (const auto& n : kNames) {
    const Bytes t = Text(n, 16);
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}();

// Selects what stands between offset 16 and the body. T has the time stamp, the name at 23 and the
// model byte at 47; M has the model text and the name at 24; N has the name alone. The body thus
// starts at 48 for T and M, and at 40 for N.
enum class Head { T, M, N };

// A run of expected bytes; at counts from the start of the frame, not from the start of the body.
struct Piece {
  std::size_t at;
  Bytes bytes;
};

// One row of the layout table. checkAt is the offset of the check byte, and four closing bytes
// follow it, so the frame length is checkAt + 5. variant and hasSampling are set on the record,
// while loggerType and channelCount go to the builder as a separate argument. The label becomes
// part of the test name, so it must be unique and use only letters, digits and underscores.
struct WriteCase {
  const char* label;
  ConfigFamily family;
  std::uint16_t model;
  Head head;
  std::size_t checkAt;
  std::vector<Piece> body;
  int variant = 0;
  bool hasSampling = false;
  int loggerType = 0;
  std::uint32_t channelCount = 0;
};

// GoogleTest finds this through argument-dependent lookup and prints the label for a failing row
// instead of a dump of the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

// The 15 bytes from 48 to 62 that the KD50 and KD21 rows share; what follows starts at 63.
const std::vector<Piece> kKdSettings = {{48, {kS}}, {49, kL},     {53, {0x21}}, {54, {0x22}},
                                        {55, {0x23}}, {56, U32(0x1234)}, {60, {0x31}},
                                        {61, {0x32}}, {62, {0x33}}};

// Takes a by value, so the shared lists passed in stay unchanged and can be reused by other rows.
std::vector<Piece> Join(std::vector<Piece> a, const std::vector<Piece>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 4-byte first limits, second limits, then Offset[0..1] raw: 1 and 0.
const std::vector<Piece> kKdOtherTail = {
    {63, U32(1000)}, {67, U32(-40)}, {71, Words({95, 5})}, {75, Words({1, 0})}};

// Scaling varies by model. PV608 model 0x36 expects -24 and -369 for -0.25 and -3.7, which fits ×
// 100 plus 0.5, then truncation: -24.5 gives -24. GAS models 0x41 and 0x80 scale only the first
// offset by 100, and 0x42 by 1000. GAS 0x47 uses 10 for channels 0 and 1 and 1000 for channels 2
// to 4, limits included, so 30 becomes 30000. The sixteen words at 53 in KD22T8_other are fixed
// values and do not come from the fixture's limits.
const std::vector<WriteCase>& Cases() {
  static const std::vector<WriteCase> cases = {
      {"PV608", ConfigFamily::PV608, 0x32, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, kOff10x4}}},
      {"KD40", ConfigFamily::KD40, 0x40, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, kOff10x4}}},
      {"PV608_model36_hundredths", ConfigFamily::PV608, 0x36, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, Words({150, -24, 200, -369})}}},
      {"PV270", ConfigFamily::PV270, 0x0D, Head::N, 60,
       {{40, kL},
        {44, Words({15, -2, 20})},
        {50, {kUnit}},
        {51, {0xE8, 0xD8, 0x5F, 0x05}},  // lowest 8 bits of 1000, -40, 95, 5
        {55, {2}},
        {56, kSP}}},
      {"PV9000", ConfigFamily::PV9000, 0x04, Head::N, 56,
       {{40, {kS}}, {41, kL}, {45, U16(15)}, {47, {0x55}}, {48, {kUnit}}, {49, {0x0F, 0x00}},
        {51, {2}}, {52, kSP}}},
      {"PV260", ConfigFamily::PV260, 0x16, Head::N, 51,
       {{40, kL}, {44, Words({15, -2, 20})}, {50, {1}}}},
      {"KD22T2", ConfigFamily::KD22T2, 0x10, Head::M, 101,
       {{48, {kS}},
        {49, kL},
        {53, Words({15, -2, 20})},
        {59, {kUnit}},
        {60, {2}},
        {61, kSP},
        {65, {0xE8, 0xD8, 0x5F, 0x05}},
        {69, Text(kNames[0], 16)},
        {85, Text(kNames[1], 16)}}},
      {"KD22T8_other", ConfigFamily::KD22T8, 0x20, Head::T, 101,
       {{48, {kS}},
        {49, kL},
        {53, Words({100, 0, 0, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0})},
        {85, kOff10x8}}},
      {"KD22T8_model50", ConfigFamily::KD22T8, 0x50, Head::T, 197,
       {{48, {kS}}, {49, kL}, {53, kOff10x8}, {69, kEightNames}}},
      {"KD22T8_model51", ConfigFamily::KD22T8, 0x51, Head::T, 198,
       {{48, {kUnit}}, {49, {kS}}, {50, kL}, {54, kOff10x8}, {70, kEightNames}}},
      {"GAS_model39", ConfigFamily::GAS, 0x39, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, kOff10x4}}},
      {"GAS_model81", ConfigFamily::GAS, 0x81, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, kOff10x4}}},
      {"GAS_model62", ConfigFamily::GAS, 0x62, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, kOff10x4}}},
      {"GAS_model41", ConfigFamily::GAS, 0x41, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, Words({150, -2, 20, -37})}}},
      {"GAS_model80", ConfigFamily::GAS, 0x80, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, Words({150, -2, 20, -37})}}},
      {"GAS_model42", ConfigFamily::GAS, 0x42, Head::T, 81,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}, {73, Words({1500, -2, 20, -37})}}},
      {"GAS_model47", ConfigFamily::GAS, 0x47, Head::T, 83,
       {{48, {kS}},
        {49, kL},
        {53, Words({10000, -400, 950, 50, 30000, -2000, 5000, -1000, 7000, -3000})},
        {73, Words({15, -2, 2000, -3700, 500})}}},
      {"GAS_no_offsets", ConfigFamily::GAS, 0x50, Head::T, 73,
       {{48, {kS}}, {49, kL}, {53, kLimitsWide}}},
      {"KD10_variant10", ConfigFamily::KD10, 2, Head::N, 52,
       {{40, {kS}}, {41, kL}, {45, Words({15, -2, 20})}, {51, {kUnit}}}, kVariantB},
      {"KD10_variant20", ConfigFamily::KD10, 13, Head::N, 56,
       {{40, kL}, {44, Words({15, -2, 20})}, {50, {kUnit}}, {51, {2}}, {52, kSP}}, kVariantD},
      {"KD10_variant30", ConfigFamily::KD10, 13, Head::N, 56,
       {{40, kL}, {44, Words({15, -2, 20})}, {50, {kUnit}}, {51, {2}}, {52, kSP}}, kVariantA},
      {"KD10_variant40", ConfigFamily::KD10, 13, Head::N, 57,
       {{40, {kS}}, {41, kL}, {45, Words({15, -2, 20})}, {51, {kUnit}}, {52, {2}}, {53, kSP}},
       kVariantE},
      {"KD10_other_sampling_type5", ConfigFamily::KD10, 7, Head::N, 57,
       {{40, {kS}}, {41, kL}, {45, Words({15, -2, 20})}, {51, {kUnit}}, {52, {2}}, {53, kSP}},
       0, true, 5},
      {"KD10_other_no_sampling_type5", ConfigFamily::KD10, 7, Head::N, 56,
       {{40, kL}, {44, Words({15, -2, 20})}, {50, {kUnit}}, {51, {2}}, {52, kSP}}, 0, false, 5},
      {"KD10_other_sampling_type6", ConfigFamily::KD10, 7, Head::N, 52,
       {{40, {kS}}, {41, kL}, {45, Words({15, -2, 20})}, {51, {kUnit}}}, 0, true, 6},
      {"KD10_other_no_sampling_type6", ConfigFamily::KD10, 7, Head::N, 51,
       {{40, kL}, {44, Words({15, -2, 20})}, {50, {kUnit}}}, 0, false, 6},
      {"KD50_model61", ConfigFamily::KD50, 0x61, Head::T, 91,
       Join(kKdSettings, {{63, U32(1000)},
                          {67, U32(-40)},
                          {71, Words({95, 5})},
                          {75, Words({1, 0, 2, -3, 0, 0, 0, -1})}})},
      {"KD21_model61_is_other", ConfigFamily::KD21, 0x61, Head::T, 79,
       Join(kKdSettings, kKdOtherTail)},
      {"KD50_model45", ConfigFamily::KD50, 0x45, Head::T, 91,
       Join(kKdSettings, {{63, U32(1000)},
                          {67, U32(-40)},
                          {71, Words({95, 5, 1, 0, 30, -2, 5, -1, 2, -3})}})},
      {"KD21_model45", ConfigFamily::KD21, 0x45, Head::T, 91,
       Join(kKdSettings, {{63, U32(1000)},
                          {67, U32(-40)},
                          {71, Words({95, 5, 1, 0, 30, -2, 5, -1, 2, -3})}})},
      {"KD50_model42", ConfigFamily::KD50, 0x42, Head::T, 85,
       Join(kKdSettings,
            {{63, U32(1000)}, {67, U32(-40)}, {71, Words({95, 5, 30, -2, 1, 0, 2})}})},
      {"KD21_model30", ConfigFamily::KD21, 0x30, Head::T, 79,
       Join(kKdSettings, {{63, Words({1000, -40, 95, 5, 30, -2})}, {75, {1, 0, 2, 0}}})},
      {"KD50_model30", ConfigFamily::KD50, 0x30, Head::T, 79,
       Join(kKdSettings, {{63, Words({1000, -40, 95, 5, 30, -2})}, {75, {1, 0, 2, 0}}})},
      {"KD50_model8_three_channels", ConfigFamily::KD50, 8, Head::T, 79,
       Join(kKdSettings, {{63, U32(1000)}, {67, U32(-40)}, {71, Words({95, 5, 30, -2})}}),
       0, false, 7, 3},
      {"KD50_model8_two_channels", ConfigFamily::KD50, 8, Head::T, 79,
       Join(kKdSettings, kKdOtherTail), 0, false, 7, 2},
      {"KD21_model8_three_channels", ConfigFamily::KD21, 8, Head::T, 79,
       Join(kKdSettings, kKdOtherTail), 0, false, 21, 3},
      {"KD50_model4C_aux", ConfigFamily::KD50, 0x4C, Head::T, 81,
       Join(kKdSettings, Join(kKdOtherTail, {{79, U16(-2)}}))},
      {"KD21_model4C", ConfigFamily::KD21, 0x4C, Head::T, 79, Join(kKdSettings, kKdOtherTail)},
      {"KD50_other", ConfigFamily::KD50, 0x49, Head::T, 79, Join(kKdSettings, kKdOtherTail)},
  };
  // The KD10 rows with variant 0 show two independent choices: the sampling byte shifts what
  // follows by one, and type 5 adds a start mode and a 4-byte parameter, so checkAt runs 51, 52,
  // 56, 57. For KD50 model 8, three channels replace the two raw offsets with a third limit pair
  // and the length stays the same; KD21 keeps the offsets even with three channels.
  return cases;
}

// Starts from zeros, so a byte that no piece covers is expected to be 0. The check byte at checkAt
// also stays 0, and the caller must skip it. Pieces must end at or before checkAt: put does no
// bounds check, and a later copy overwrites an earlier one.
Bytes ExpectedFrame(const WriteCase& c) {
  Bytes f(c.checkAt + 5, 0);
  const Bytes start{0x01, 0x16, 0x7B, 0x28};
  std::copy(start.begin(), start.end(), f.begin());
  std::copy(kId.begin(), kId.end(), f.begin() + 4);
  f[14] = 0x55;
  f[15] = 0x01;
  auto put = [&f](std::size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), f.begin() + at); };
  switch (c.head) {
    case Head::T:
      put(16, kStamp);
      put(23, Text(kName, 24));
      // Only the low byte of the model code is sent.
      f[47] = static_cast<std::uint8_t>(c.model);
      break;
    case Head::M:
      put(16, Text(kModelText, 8));
      put(24, Text(kName, 24));
      break;
    case Head::N: put(16, Text(kName, 24)); break;
  }
  for (const Piece& p : c.body) put(p.at, p.bytes);
  // The closing bytes sit directly after the check byte and end the frame.
  put(c.checkAt + 1, {0x29, 0x7D, 0x7E, 0x04});
  return f;
}

class ConfigWriteLayout : public testing::TestWithParam<WriteCase> {};

TEST_P(ConfigWriteLayout, FrameMatchesTheFamilyTable) {
  const WriteCase& c = GetParam();
  Fixture fx;
  fx.identity.ModelCode = c.model;
  fx.config.DownloadVariant = c.variant;
  fx.config.HasSamplingField = c.hasSampling;
  FrameBuffer tx;
  // A non-zero fill exposes bytes the builder forgets to write: a reserved byte or padding must be
  // zeroed by the builder itself, not happen to be zero already.
  tx.bytes.fill(0xEE);
  ASSERT_TRUE(BuildConfigWrite(c.family, fx.config, {c.loggerType, c.channelCount},
                               kNewYearsEve, tx));

  // Must stop the test on a mismatch, because the loop below indexes expected by tx.length.
  ASSERT_EQ(tx.length, c.checkAt + 5);
  const Bytes expected = ExpectedFrame(c);
  for (std::size_t i = 0; i < tx.length; ++i) {
    // The expected frame holds no computed check byte; CheckCodeValid covers it after the loop.
    if (i == c.checkAt) continue;
    EXPECT_EQ(tx.bytes[i], expected[i]) << "offset " << i;
  }
  EXPECT_TRUE(CheckCodeValid(tx.view()));
  // The buffer was filled with 0xEE, so a zero here shows that the builder also clears beyond the
  // frame's end.
  EXPECT_EQ(tx.bytes[tx.length], 0) << "nothing left behind the frame";
}

// Names each instance after its label instead of an index, so a row can be selected with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Families, ConfigWriteLayout, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Worked examples, each on the family it names.
TEST(ConfigWrite, WorkedOffsetExamples) {
  {
    Fixture fx;
    fx.identity.ModelCode = 0x36;
    fx.config.Offset[0] = 2.91f;
    FrameBuffer tx;
    ASSERT_TRUE(BuildConfigWrite(ConfigFamily::PV608, fx.config, {}, kNewYearsEve, tx));
    EXPECT_EQ(tx.bytes[73], 0x23);  // 291 = 0x0123
    EXPECT_EQ(tx.bytes[74], 0x01);
  }
  {
    Fixture fx;
    // -0.5 × 10 = -5, or 0xFFFB. The word at 45 is FB FF, while the second copy at 49 holds the
    // low byte FB and then -5 / 256 = 0.
    fx.config.Offset[0] = -0.5f;
    FrameBuffer tx;
    ASSERT_TRUE(BuildConfigWrite(ConfigFamily::PV9000, fx.config, {4, 1}, kNewYearsEve, tx));
    EXPECT_EQ(Bytes(tx.bytes.begin() + 45, tx.bytes.begin() + 47), (Bytes{0xFB, 0xFF}));
    EXPECT_EQ(Bytes(tx.bytes.begin() + 49, tx.bytes.begin() + 51), (Bytes{0xFB, 0x00}));
  }
  {
    Fixture fx;
    // -2.5 is truncated toward zero to -2.
    fx.config.Offset[0] = -0.25f;
    FrameBuffer tx;
    ASSERT_TRUE(BuildConfigWrite(ConfigFamily::PV270, fx.config, {2, 2}, kNewYearsEve, tx));
    EXPECT_EQ(Bytes(tx.bytes.begin() + 44, tx.bytes.begin() + 46), U16(-2));
  }
}

TEST(ConfigWrite, PV9000SecondOffsetCopyDividesTowardZero) {
  // -300: low byte 0xD4, then -300/256 = -1 (not -2 as a shift would give).
  Fixture fx;
  fx.config.Offset[0] = -30.0f;
  FrameBuffer tx;
  ASSERT_TRUE(BuildConfigWrite(ConfigFamily::PV9000, fx.config, {4, 1}, kNewYearsEve, tx));
  // For a negative offset these two bytes differ from the plain 16-bit form, which would be D4 FE
  // for -300. Sharing one encoder between the copies at 45 and 49 would break this.
  EXPECT_EQ(Bytes(tx.bytes.begin() + 49, tx.bytes.begin() + 51), (Bytes{0xD4, 0xFF}));
}

TEST(ConfigWrite, PV260WriteSetsCelsiusInTheRecord) {
  Fixture fx;
  // Starts at 0 so that the 1 found in both places can only come from the build. The builder
  // changes the caller's record, so code that reads TemperatureUnit afterwards sees the new value.
  fx.config.TemperatureUnit = 0;
  FrameBuffer tx;
  ASSERT_TRUE(BuildConfigWrite(ConfigFamily::PV260, fx.config, {18, 1}, kNewYearsEve, tx));
  EXPECT_EQ(tx.bytes[50], 1);
  EXPECT_EQ(fx.config.TemperatureUnit, 1);
}

TEST(ConfigWrite, OffsetsBeyondSixteenBitsKeepTheirSign) {
  Fixture fx;
  fx.config.Offset[0] = 4000.0f;   // ×10 = 40000
  fx.config.Offset[1] = -4000.0f;  // ×10 = -40000
  FrameBuffer tx;
  ASSERT_TRUE(BuildConfigWrite(ConfigFamily::PV270, fx.config, {2, 2}, kNewYearsEve, tx));
  // Out-of-range values are clamped to the int16 limits. Plain wrapping would turn 40000 into
  // -25536 and -40000 into 25536.
  EXPECT_EQ(Bytes(tx.bytes.begin() + 44, tx.bytes.begin() + 48), Words({32767, -32768}));
}

TEST(ConfigWrite, ChannelNameSlots) {
  // 16 bytes fill the slot with no NUL, shorter names are NUL-padded, and a longer one
  // stops at its slot instead of running into the next.
  Fixture fx;
  fx.identity.ModelCode = 0x50;
  fx.identity.ConfigChannelName[0] = "0123456789ABCDEF";
  fx.identity.ConfigChannelName[1] = "ab";
  // The last slot covers 181 to 196, and the check byte follows at 197, so an overrun here would
  // hit the end of the frame rather than another name.
  fx.identity.ConfigChannelName[7] = "0123456789ABCDEFGHIJ";
  FrameBuffer tx;
  ASSERT_TRUE(BuildConfigWrite(ConfigFamily::KD22T8, fx.config, {17, 8}, kNewYearsEve, tx));
  EXPECT_EQ(Bytes(tx.bytes.begin() + 69, tx.bytes.begin() + 85), Text("0123456789ABCDEF", 16));
  EXPECT_EQ(Bytes(tx.bytes.begin() + 85, tx.bytes.begin() + 101), Text("ab", 16));
  EXPECT_EQ(Bytes(tx.bytes.begin() + 181, tx.bytes.begin() + 197), Text("0123456789ABCDEF", 16));
  EXPECT_TRUE(CheckCodeValid(tx.view()));
}

// KD50 models 0x4A, 0x4B and 0x4D send the name as UTF-16LE converted from GBK. Model 0x49, and
// KD21 even with model 0x4A, copy the raw bytes, so the choice depends on family and model
// together. The field stays 24 bytes wide in both forms.
TEST(ConfigWrite, KD50UnicodeNameModels) {
  struct Case {
    ConfigFamily family;
    std::uint16_t model;
    Bytes name;      // as held in the record
    Bytes expected;  // the 24 name bytes at 23
  };
  const Bytes gbkHello{0xC4, 0xE3, 0xBA, 0xC3};  // two characters in GBK
  // U+4F60 and U+597D, low byte first; the resize adds the zero padding expected up to 24 bytes.
  Bytes helloWide{0x60, 0x4F, 0x7D, 0x59};
  helloWide.resize(24, 0);
  const std::string longAscii = "ABCDEFGHIJKLMNOPQRST";
  Bytes longWide;
  // 24 bytes hold 12 UTF-16 units, so the 20-character name is cut after L. An ASCII character
  // becomes its own byte followed by zero.
  for (char ch : longAscii.substr(0, 12)) longWide.insert(longWide.end(), {std::uint8_t(ch), 0});
  const Case cases[] = {
      {ConfigFamily::KD50, 0x4A, gbkHello, helloWide},
      {ConfigFamily::KD50, 0x4B, gbkHello, helloWide},
      {ConfigFamily::KD50, 0x4D, Bytes(longAscii.begin(), longAscii.end()), longWide},
      {ConfigFamily::KD50, 0x49, gbkHello, Text("\xC4\xE3\xBA\xC3", 24)},
      {ConfigFamily::KD21, 0x4A, gbkHello, Text("\xC4\xE3\xBA\xC3", 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model);
    Fixture fx;
    // The fixture's name fills the whole field, so without this its tail would remain after a
    // shorter name.
    fx.identity.Name.fill(0);
    std::copy(c.name.begin(), c.name.end(), fx.identity.Name.begin());
    fx.identity.ModelCode = c.model;
    FrameBuffer tx;
    ASSERT_TRUE(BuildConfigWrite(c.family, fx.config, {7, 2}, kNewYearsEve, tx));
    EXPECT_EQ(Bytes(tx.bytes.begin() + 23, tx.bytes.begin() + 47), c.expected);
    EXPECT_EQ(tx.bytes[47], c.model);
    // The check byte stays at 79 whichever encoding is used: 79 + 5 = 84.
    EXPECT_EQ(tx.length, 84u);
    EXPECT_TRUE(CheckCodeValid(tx.view()));
  }
}

TEST(Codepage, InvalidGbkBytesBecomeQuestionMarks) {
  // The bad lead byte is replaced on its own and does not swallow the byte after it, so the NUL
  // and the B survive and four input bytes give four UTF-16 units.
  const Bytes in{'A', 0x81, '\0', 'B'};  // 0x81 needs a trail byte; NUL is not one
  const auto out = ConvertGbkToUtf16le(in);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, (Bytes{'A', 0, '?', 0, 0, 0, 'B', 0}));
}

// The year spans two BCD bytes with the century first, so 1999 gives 19 99. Single-digit parts
// keep a leading zero: 9 seconds gives 09.
TEST(TimeStamp, BcdOfEachPart) {
  struct Case {
    LocalTime time;
    Bytes expected;
  };
  const Case cases[] = {
      {kNewYearsEve, kStamp},
      {{2009, 1, 5, 7, 8, 9}, {0x09, 0x08, 0x07, 0x05, 0x01, 0x20, 0x09}},
      {{1999, 10, 20, 0, 0, 0}, {0x00, 0x00, 0x00, 0x20, 0x10, 0x19, 0x99}},
  };
  for (const Case& c : cases) {
    const auto stamp = TimeStamp7(c.time);
    EXPECT_EQ(Bytes(stamp.begin(), stamp.end()), c.expected);
  }
}

TEST(TimeWrite, ClockFrame) {
  FrameBuffer tx;
  ASSERT_TRUE(BuildTimeWrite(kId, kNewYearsEve, tx));
  // 4 start bytes, 10 of id, the 0x5B and 0x01 pair, 7 of time stamp, the check byte at 23 and 4
  // closing bytes make 28.
  ASSERT_EQ(tx.length, 28u);
  EXPECT_EQ(Bytes(tx.bytes.begin() + 4, tx.bytes.begin() + 14), Bytes(kId.begin(), kId.end()));
  EXPECT_EQ(tx.bytes[14], 0x5B);
  EXPECT_EQ(Bytes(tx.bytes.begin() + 15, tx.bytes.begin() + 23),
            (Bytes{0x01, 0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24}));
  EXPECT_EQ(Bytes(tx.bytes.begin() + 24, tx.bytes.begin() + 28), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
  EXPECT_TRUE(CheckCodeValid(tx.view()));
}

TEST(TimeWrite, RefreshIntervalFrame) {
  Fixture fx;
  // Here the interval takes four bytes, low byte first, unlike the single byte in the settings
  // frames. 240 is above 127, so a sign-extended value would show FF in the upper three bytes
  // instead of 0.
  fx.config.SamplingInterval = 240;
  FrameBuffer tx;
  ASSERT_TRUE(BuildRefreshIntervalWrite(fx.config, tx));
  ASSERT_EQ(tx.length, 25u);
  EXPECT_EQ(Bytes(tx.bytes.begin() + 4, tx.bytes.begin() + 14), Bytes(kId.begin(), kId.end()));
  EXPECT_EQ(tx.bytes[14], 0x5D);
  EXPECT_EQ(Bytes(tx.bytes.begin() + 15, tx.bytes.begin() + 20), (Bytes{0x01, 240, 0, 0, 0}));
  EXPECT_TRUE(CheckCodeValid(tx.view()));
}

}  // namespace
}  // namespace datrel
