/*
 * Checks the log encoder, decoder, layout probe and file functions against byte images that
 * FixtureBuilder assembles by offset, so that writer and reader cannot agree on the same mistake
 * unnoticed. The Fill helpers set up a data set, the Golden functions give the bytes it must
 * become, and the Expect helpers compare data sets. Many reads start from the log of FillOtherLog,
 * whose unlike contents show which fields a read replaces and which it leaves. Tests that touch
 * the disk derive from LogFileTest and work in a folder of their own.
 */
#include "logdata/log_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/crc32.h"

#include "tests/file_size_limit.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- fixtures built from the layouts' offsets, independent of the writer -----------------

class FixtureBuilder {
 public:
  // Appends the characters as they are, with no length or terminator. A plain literal becomes a
  // view that ends at its first zero byte, so text holding a NUL has to come in as a view with an
  // explicit size, as the origin fixture with a NUL does.
  FixtureBuilder& Raw(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  // Needs a text no longer than size: the pad count is an unsigned difference and would wrap to a
  // huge number. The 12 bytes of kName in a 24 byte field get 12 pad bytes; a text that fills its
  // field gets none.
  FixtureBuilder& Padded(std::string_view text, std::size_t size, std::uint8_t pad = 0) {
    Raw(text);
    bytes_.insert(bytes_.end(), size - text.size(), pad);
    return *this;
  }
  FixtureBuilder& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Numbers are split by shifts, so they go in low byte first whatever the byte order of the host:
  // 0x0102 becomes 02 01. The wider helpers build on this one, low half first.
  FixtureBuilder& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  FixtureBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  FixtureBuilder& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  // Stores the bit pattern rather than a converted value, so a NaN or a negative zero keeps its
  // exact bits.
  FixtureBuilder& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
  // The layout's offset of the next field.
  FixtureBuilder& At(std::size_t offset) {
    // Adds no bytes, only checks that the fields so far end where the layout says. A mismatch is
    // recorded and building goes on, so a fixture with a slip in it is reported here, at the
    // field, as well as in the byte comparison that uses it.
    EXPECT_EQ(bytes_.size(), offset) << "fixture field out of place";
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Twelve bytes before the terminator. NameText stops at the first 0xFF and gives "Cold store",
// while a file has to carry both 0xFF bytes through.
constexpr char kName[] = "Cold store\xFF\xFF";  // raw bytes, 0xFF kept
// The arrays hold 14 characters and a terminator, which is why the spans over them give the length
// 14. The second time is one second after the first, across the end of a month.
constexpr char kTime0[] = "20240131235959";
constexpr char kTime1[] = "20240201000000";

// C = 2, N = 2: units 0 and 1, decimals 1 and 2, layout mode 4.
Bytes GoldenA() {
  // The channel fields are grouped by kind, not by channel: C unit codes from offset 51, then C
  // texts of 8 bytes, then C decimals of 4 bytes, so the rows start at 51 + 13C. With C = 2 that
  // is 77; a row takes 14 + 4C = 22 bytes and the whole file 121.
  FixtureBuilder b;
  b.At(0).Padded(kName, 24);
  b.At(24).Raw("V1.2A");
  b.At(29).U32(2);
  b.At(33).U32(2);
  b.At(37).U32(4);
  b.At(41).Raw("1234567890");
  b.At(51).U8(0).U8(1);
  b.At(51 + 2).Padded("oC", 8).Padded("%RH", 8);
  b.At(51 + 9 * 2).I32(1).I32(2);
  b.At(51 + 13 * 2).Raw(kTime0).F32(21.5f).F32(45.25f);
  b.At(51 + 13 * 2 + 22).Raw(kTime1).F32(-3.75f).F32(100.0f);
  b.At(51 + 13 * 2 + 44);
  return b.bytes();
}

// The same log as layout B from a logger of model 0x0102 (unit codes, no names).
Bytes GoldenB() {
  // The model stands four times as a 16-bit number at offset 41, which moves the id and all that
  // follows by 8 bytes against layout A. The rows therefore start at 59 + 13C = 85 and the file
  // ends at 129. Those four equal words are what sets the layout apart for the probe.
  FixtureBuilder b;
  b.At(0).Padded(kName, 24);
  b.At(24).Raw("V1.2A");
  b.At(29).U32(2);
  b.At(33).U32(2);
  b.At(37).U32(4);
  b.At(41).U16(0x0102).U16(0x0102).U16(0x0102).U16(0x0102);
  b.At(49).Raw("1234567890");
  b.At(59).U8(0).U8(1);
  b.At(61).Padded("oC", 8).Padded("%RH", 8);
  b.At(77).I32(1).I32(2);
  b.At(85).Raw(kTime0).F32(21.5f).F32(45.25f);
  b.Raw(kTime1).F32(-3.75f).F32(100.0f);
  b.At(85 + 44);
  return b.bytes();
}

// Layout B of model 39: names "Inlet" and "" as archive strings in place of the unit codes.
Bytes GoldenBNames() {
  // Names vary in length, so every later offset depends on their text: "Inlet" takes 6 bytes and
  // the empty name 1, which puts the unit texts at 59 + 7 = 66 and the rows at 90. A change of a
  // name here moves the offsets below it.
  FixtureBuilder b;
  b.At(0).Padded(kName, 24);
  b.At(24).Raw("V1.2A");
  b.At(29).U32(2);
  b.At(33).U32(2);
  b.At(37).U32(4);
  b.At(41).U16(39).U16(39).U16(39).U16(39);
  b.At(49).Raw("1234567890");
  b.At(59).U8(5).Raw("Inlet").U8(0);
  b.At(66).Padded("oC", 8).Padded("%RH", 8);
  b.At(82).I32(1).I32(2);
  b.At(90).Raw(kTime0).F32(21.5f).F32(45.25f);
  b.Raw(kTime1).F32(-3.75f).F32(100.0f);
  return b.bytes();
}

// The alarm limits block that follows the rows of the golden log: channel 1 from 2.0 to 8.0,
// channel 2 with a high limit of 85.5 only.
Bytes GoldenLimitsBlock() {
  // A header of 10 bytes (tag, 16-bit version, 32-bit payload length) comes before 9 bytes per
  // channel: flags, low, high. Flag value 1 marks a low limit and 2 a high one, so the 0.0 stored
  // as the low limit of channel 2 does not count. The payload is 2 x 9 = 18 bytes and the block,
  // checksum included, 32.
  FixtureBuilder b;
  b.At(0).Raw("LIMT").U16(1).U32(18);
  b.At(10).U8(3).F32(2.0f).F32(8.0f);
  b.At(19).U8(2).F32(0.0f).F32(85.5f);
  b.At(28);
  Bytes block = b.bytes();
  // The checksum covers the header as well as the payload, and is taken before its own four bytes
  // are added, low byte first.
  const std::uint32_t crc = Crc32(block);
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return block;
}

Bytes WithLimits(Bytes file) {
  const Bytes block = GoldenLimitsBlock();
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

// Closes a block with the checksum over its bytes so far. The bad fixtures with a wrong field go
// through here too: with a matching checksum the reader gets as far as the field itself and has to
// refuse it for its value.
Bytes Sealed(Bytes block) {
  const std::uint32_t crc = Crc32(block);
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return block;
}

// A download cancelled after 21,633 of 60,000 rows.
Bytes GoldenCompletenessBlock(std::uint8_t flags = 1, std::uint8_t end = 1) {
  // Flag value 1 says that the second number, the expected total, is known. With flag 0 the 60000
  // is still in the bytes but must read as no count. The end codes used by the tests are 1 for
  // Cancelled, 3 for LinkLost and 4 for MemoryFull. The block takes 10 + 10 + 4 = 24 bytes.
  FixtureBuilder b;
  b.At(0).Raw("CMPL").U16(1).U32(10);
  b.At(10).U32(21633).U32(60000).U8(flags).U8(end);
  return Sealed(b.bytes());
}

// Imported from the workbook "fridge 3.xlsx".
Bytes GoldenOriginBlock(std::string_view workbook = "fridge 3.xlsx") {
  // The payload is a kind byte and the name, with neither terminator nor length of its own, so the
  // reader derives the name's size from the payload length less one. The default name has 13
  // bytes, which gives a payload of 14 and a block of 28.
  FixtureBuilder b;
  b.At(0).Raw("ORIG").U16(1).U32(static_cast<std::uint32_t>(1 + workbook.size()));
  b.At(10).U8(1).Raw(workbook);
  return Sealed(b.bytes());
}

// Two rules: channel 1 below 2.0 for 15 minutes in a row, channel 2 above 80.0 for an hour in
// total.
Bytes GoldenRulesBlock() {
  // The payload opens with the rule count and a zero byte. Each rule then takes 11 bytes: channel
  // counted from 0, direction (0 Above, 1 Below), kind (0 Single, 1 Cumulative), threshold and
  // seconds, so two rules make 2 + 22 = 24. kGoldenRules below is the same pair in memory; the two
  // have to change together.
  FixtureBuilder b;
  b.At(0).Raw("ALRM").U16(1).U32(24);
  b.At(10).U8(2).U8(0);
  b.U8(0).U8(1).U8(0).F32(2.0f).U32(900);
  b.U8(1).U8(0).U8(1).F32(80.0f).U32(3600);
  return Sealed(b.bytes());
}

const std::vector<ChannelRule> kGoldenRules = {
    {0, {AlarmDirection::Below, 2.0f, 900, AlarmKind::Single}},
    {1, {AlarmDirection::Above, 80.0f, 3600, AlarmKind::Cumulative}},
};

// The name is the whole payload. An empty name thus gives a well-formed block of payload length 0,
// which the reader still has to refuse.
Bytes GoldenTimeZoneBlock(std::string_view zone = "Europe/Berlin") {
  FixtureBuilder b;
  b.At(0).Raw("TZON").U16(1).U32(static_cast<std::uint32_t>(zone.size()));
  b.At(10).Raw(zone);
  return Sealed(b.bytes());
}

// Appends the blocks in the order given and checks nothing, so it serves both for valid files and
// for ones whose blocks are swapped or repeated.
Bytes Joined(Bytes file, std::initializer_list<Bytes> blocks) {
  for (const Bytes& block : blocks) file.insert(file.end(), block.begin(), block.end());
  return file;
}

// The data set that the golden files hold.
void FillGoldenLog(LogDataSet& log, std::uint16_t model = 0x0102) {
  // The name is cleared first because only the 12 bytes of kName are copied, and the rest must be
  // zero to match the padding of the fixtures. Of the data kept in optional blocks only the limits
  // are reset, at the end; completeness, origin, rules and time zone stay as the caller had them,
  // so a comparison with plain golden bytes needs a log without them.
  std::fill(log.identity.Name.begin(), log.identity.Name.end(), 0);
  std::memcpy(log.identity.Name.data(), kName, std::strlen(kName));
  std::memcpy(log.identity.FirmwareText.data(), "V1.2A", 5);
  std::memcpy(log.identity.LoggerId.data(), "1234567890", 10);
  log.identity.ModelCode = model;
  // Only the first two names belong to a log of two channels. The names n3 to n8 would show up in
  // the bytes if the writer ran past the channel count.
  log.identity.ConfigChannelName = {"Inlet", "", "n3", "n4", "n5", "n6", "n7", "n8"};
  log.ChannelCount = 2;
  log.LayoutMode = 4;
  log.SetChannelUnit(0, 0);
  log.SetChannelUnit(1, 1);
  log.channels[0].Decimals = 1;
  log.channels[1].Decimals = 2;
  log.ClearRows();
  const float row0[] = {21.5f, 45.25f};
  const float row1[] = {-3.75f, 100.0f};
  log.AppendRow(std::span(kTime0, 14), row0);
  log.AppendRow(std::span(kTime1, 14), row1);
  log.limits = {};
}

void FillGoldenLimits(LogDataSet& log) {
  log.limits = {};
  log.limits[0] = {2.0f, 8.0f};
  log.limits[1].high = 85.5f;
}

// A data set unlike the golden one in every field, rows included.
void FillOtherLog(LogDataSet& log) {
  std::fill(log.identity.Name.begin(), log.identity.Name.end(), 'q');
  std::memcpy(log.identity.FirmwareText.data(), "X9.9Z", 5);
  std::memcpy(log.identity.LoggerId.data(), "ABCDEFGHIJ", 10);
  log.identity.ModelCode = 777;
  log.identity.ConfigChannelName = {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"};
  log.ChannelCount = 5;
  log.LayoutMode = 5;
  log.FullCount = 1234;
  log.Convertible = false;
  // Has to come before the units are set in the loop below: slot 7 gets code 17, and
  // SetChannelUnit takes the text of that code from the first user text.
  log.userUnits = {"u1", "u2", "u3"};
  log.limits = {};
  log.limits[0] = {-1.0f, 1.0f};
  log.limits[4].low = 7.5f;
  log.completeness = DownloadCompleteness{5, std::nullopt, DownloadEnd::LinkLost};
  log.origin = LogOrigin{"other.xlsx"};
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    log.SetChannelUnit(static_cast<ChannelUnit>(10 + i), i);
    log.channels[i].Decimals = static_cast<int>(7 + i);
    log.channels[i].Visible = (i % 3) == 1;
  }
  log.ClearRows();
  std::array<float, 8> values{};
  // Writes far more rows than the two of the golden files, so that old rows remain behind a short
  // read and can be checked. Each time is "1999" and ten digits, 14 characters; row 299 gives
  // 19991000000299.
  for (int r = 0; r < 300; ++r) {
    for (std::size_t i = 0; i < 8; ++i) values[i] = static_cast<float>(r * 10 + i) + 0.5f;
    const std::string time = "1999" + std::to_string(1000000000 + r).substr(0, 10);
    log.AppendRow(std::span(time.data(), 14), values);
  }
}

// Every field of two data sets, the whole row arrays included.
void ExpectSameLog(const LogDataSet& a, const LogDataSet& b) {
  EXPECT_EQ(a.identity.Name, b.identity.Name);
  EXPECT_EQ(a.identity.FirmwareText, b.identity.FirmwareText);
  EXPECT_EQ(a.identity.LoggerId, b.identity.LoggerId);
  EXPECT_EQ(a.identity.ModelCode, b.identity.ModelCode);
  EXPECT_EQ(a.identity.ConfigChannelName, b.identity.ConfigChannelName);
  EXPECT_EQ(a.ChannelCount, b.ChannelCount);
  EXPECT_EQ(a.LayoutMode, b.LayoutMode);
  EXPECT_EQ(a.FullCount, b.FullCount);
  EXPECT_EQ(a.Convertible, b.Convertible);
  EXPECT_EQ(a.userUnits, b.userUnits);
  EXPECT_EQ(a.limits, b.limits);
  EXPECT_EQ(a.completeness, b.completeness);
  EXPECT_EQ(a.origin, b.origin);
  EXPECT_EQ(a.rules, b.rules);
  EXPECT_EQ(a.timeZone, b.timeZone);
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    EXPECT_EQ(a.channels[i].UnitCode, b.channels[i].UnitCode) << i;
    EXPECT_EQ(a.channels[i].UnitText, b.channels[i].UnitText) << i;
    EXPECT_EQ(a.channels[i].AxisLabel, b.channels[i].AxisLabel) << i;
    EXPECT_EQ(a.channels[i].Decimals, b.channels[i].Decimals) << i;
    EXPECT_EQ(a.channels[i].Visible, b.channels[i].Visible) << i;
  }
  EXPECT_EQ(a.SampleCount(), b.SampleCount());
  // Counts the differing rows and reports once, instead of one failure for each of up to kMaxRows
  // rows. The loop goes past the rows in use, where unwritten rows read as blank. memcmp compares
  // bits, so a NaN equals itself and 0.0 differs from -0.0, unlike a comparison of floats.
  std::size_t differingRows = 0;
  for (std::size_t r = 0; r < kMaxRows; ++r) {
    const auto va = a.SampleValues(r);
    const auto vb = b.SampleValues(r);
    if (a.SampleTime(r) != b.SampleTime(r) ||
        std::memcmp(va.data(), vb.data(), va.size_bytes()) != 0) {
      ++differingRows;
    }
  }
  EXPECT_EQ(differingRows, 0u);
}

Bytes Encode(const LogDataSet& log, LogLayout layout) {
  Bytes out;
  const LogFileResult result = EncodeLogFile(log, layout, out);
  EXPECT_TRUE(result.ok()) << result.text();
  return out;
}

Bytes ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The process id and a random number keep test processes that run side by side out of each
    // other's folder. The explicit 0755 set below does not depend on the umask and lets the
    // unprivileged child of SaveWithoutPrivileges reach the folders inside.
    dir_ = fs::temp_directory_path() /
           ("datrel-logfile-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      // Removing the entries of a folder needs write permission on it, and one test leaves a
      // folder with mode 0555. Without this step an ordinary user's remove_all would fail there
      // and leave the test folder behind.
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }
  // Lists a single level. The save tests compare the whole set of names, so a temporary file left
  // behind shows up whatever it is called.
  std::set<std::string> FilesIn(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// ---- golden bytes ------------------------------------------------------------------------

TEST(LogFileFormat, WriterProducesTheGoldenLayoutA) {
  LogDataSet log;
  FillGoldenLog(log);
  EXPECT_EQ(Encode(log, LogLayout::A), GoldenA());
}

TEST(LogFileFormat, WriterProducesTheGoldenLayoutB) {
  LogDataSet log;
  FillGoldenLog(log);
  EXPECT_EQ(Encode(log, LogLayout::B), GoldenB());
}

TEST(LogFileFormat, WriterProducesTheGoldenLayoutBWithNamesForModel39) {
  LogDataSet log;
  FillGoldenLog(log, 39);
  EXPECT_EQ(Encode(log, LogLayout::B), GoldenBNames());
}

TEST(LogFileFormat, EightChannelLayoutBStoresNamesWhateverTheModel) {
  LogDataSet log;
  FillGoldenLog(log, 5);
  // Eight channels select the name form by themselves; model 39 selects it with fewer. Seven names
  // take 3 bytes each and the long one 1 + 2 + 300 = 303, together 324, so the unit texts start at
  // 59 + 324 = 383. With 64 bytes of texts and 32 of decimals the file without rows has 479 bytes.
  log.ChannelCount = 8;
  for (std::size_t i = 0; i < 8; ++i) {
    log.SetChannelUnit(static_cast<ChannelUnit>(i == 3 ? 1 : 0), i);
    log.channels[i].Decimals = 1;
    log.identity.ConfigChannelName[i] = std::string("T").append(std::to_string(i + 1));
  }
  log.identity.ConfigChannelName[5] = std::string(300, 'n');  // a long name: 0xFF and 16 bits
  log.ClearRows();
  FixtureBuilder b;
  b.At(0).Padded(kName, 24).Raw("V1.2A").U32(0).U32(8).U32(4);
  b.At(41).U16(5).U16(5).U16(5).U16(5);
  b.At(49).Raw("1234567890");
  b.At(59);
  for (int i = 1; i <= 8; ++i) {
    if (i == 6) {
      b.U8(0xFF).U16(300).Raw(std::string(300, 'n'));
    } else {
      b.U8(2).Raw(std::string("T").append(std::to_string(i)));
    }
  }
  for (int i = 0; i < 8; ++i) b.Padded(i == 3 ? "%RH" : "oC", 8);
  for (int i = 0; i < 8; ++i) b.I32(1);
  EXPECT_EQ(Encode(log, LogLayout::B), b.bytes());
  EXPECT_EQ(LogFileSize(log, LogLayout::B), b.bytes().size());
}

TEST(LogFileFormat, TwoChannelsNoRowsAre77And85Bytes) {
  LogDataSet log;
  FillGoldenLog(log);
  log.ClearRows();
  // The header alone: 51 + 13 x 2 = 77 in layout A, and 8 more for the four model words in layout
  // B. LogFileSize has to predict exactly what the encoder writes.
  EXPECT_EQ(Encode(log, LogLayout::A).size(), 77u);
  EXPECT_EQ(Encode(log, LogLayout::B).size(), 85u);
  EXPECT_EQ(LogFileSize(log, LogLayout::A), 77u);
  EXPECT_EQ(LogFileSize(log, LogLayout::B), 85u);
}

TEST(LogFileFormat, UnitTextIsStoredAsItsFirstEightBytes) {
  LogDataSet log;
  FillGoldenLog(log);
  log.channels[0].UnitText = "123456789";   // 9: cut to 8
  log.channels[1].UnitText = "ABCDEFGH";    // exactly 8: no zero byte
  const Bytes file = Encode(log, LogLayout::A);
  // The texts follow the two unit codes, hence 51 + 2 = 53. As a full field has no zero byte, the
  // reader must stop after 8 bytes; looking for a terminator would run the first text into the
  // second.
  EXPECT_EQ(Text(std::span(file).subspan(53, 16)), "12345678ABCDEFGH");

  LogDataSet back;
  ASSERT_TRUE(DecodeLogFile(file, "t.dtrl", back).ok());
  EXPECT_EQ(back.channels[0].UnitText, "12345678");
  EXPECT_EQ(back.channels[0].AxisLabel, "12345678");
  EXPECT_EQ(back.channels[1].UnitText, "ABCDEFGH");
  EXPECT_EQ(back.channels[1].AxisLabel, "ABCDEFGH");
}

TEST(LogFileFormat, ZoomedLogWritesOnlyItsCurrentRows) {
  LogDataSet log;
  FillGoldenLog(log);
  // Leaves only the former second row. The file is one header and one row, 77 + 22 = 99 bytes, the
  // low byte of the row count at offset 29 is 1, and the first time stored at 77 is the second
  // golden one.
  ASSERT_TRUE(log.RestrictRows(1, 2));
  const Bytes file = Encode(log, LogLayout::A);
  ASSERT_EQ(file.size(), 77u + 22u);
  EXPECT_EQ(file[29], 1);
  EXPECT_EQ(Text(std::span(file).subspan(77, 14)), kTime1);
}

TEST(LogFileFormat, EncodeRefusesAChannelCountOutsideOneToEight) {
  for (std::uint32_t c : {0u, 9u}) {
    LogDataSet log;
    FillGoldenLog(log);
    log.ChannelCount = c;
    // Starts with bytes in it to show that a refused encode empties the buffer, so a caller cannot
    // take earlier contents for the new file.
    Bytes out{1, 2, 3};
    const LogFileResult result = EncodeLogFile(log, LogLayout::A, out);
    EXPECT_EQ(result.kind(), FailureKind::Format);
    EXPECT_NE(result.text().find(std::to_string(c) + " channels"), std::string::npos) << result.text();
    EXPECT_TRUE(out.empty());
  }
}

// ---- reading the golden files --------------------------------------------------------------

void ExpectGoldenContent(const LogDataSet& log) {
  // Checks what both layouts store alike; model, names and unit codes depend on the layout and are
  // left to the callers. Name[12] is the first padding byte after kName, and Name[24] is the guard
  // byte behind the 24 bytes that the file holds.
  EXPECT_EQ(std::memcmp(log.identity.Name.data(), kName, std::strlen(kName)), 0);
  EXPECT_EQ(log.identity.Name[12], 0);
  EXPECT_EQ(log.identity.Name[24], 0);
  EXPECT_EQ(log.identity.NameText(), "Cold store");
  EXPECT_EQ(Text(log.identity.FirmwareText), "V1.2A");
  EXPECT_EQ(log.identity.LoggerIdText(), "1234567890");
  EXPECT_EQ(log.ChannelCount, 2u);
  EXPECT_EQ(log.LayoutMode, 4u);
  EXPECT_EQ(log.channels[0].UnitText, "oC");
  EXPECT_EQ(log.channels[0].AxisLabel, "oC");  // the short text, not "Temp(oC)"
  EXPECT_EQ(log.channels[1].UnitText, "%RH");
  EXPECT_EQ(log.channels[1].AxisLabel, "%RH");
  EXPECT_EQ(log.channels[0].Decimals, 1);
  EXPECT_EQ(log.channels[1].Decimals, 2);
  ASSERT_EQ(log.SampleCount(), 2u);
  EXPECT_EQ(log.SampleTime(0), kTime0);
  EXPECT_EQ(log.SampleTime(1), kTime1);
  EXPECT_EQ(log.SampleValues(0)[0], 21.5f);
  EXPECT_EQ(log.SampleValues(0)[1], 45.25f);
  EXPECT_EQ(log.SampleValues(1)[0], -3.75f);
  EXPECT_EQ(log.SampleValues(1)[1], 100.0f);
}

// The limits go after the rows in both layouts, where a reader that follows the counts stops;
// a log without limits keeps the bytes it always had.
TEST(LogFileFormat, AlarmLimitsFollowTheRowsAndReadBack) {
  for (const LogLayout layout : {LogLayout::A, LogLayout::B}) {
    SCOPED_TRACE(layout == LogLayout::A ? "A" : "B");
    const Bytes plain = layout == LogLayout::A ? GoldenA() : GoldenB();
    LogDataSet log;
    FillGoldenLog(log);
    EXPECT_EQ(Encode(log, layout), plain);
    FillGoldenLimits(log);
    EXPECT_EQ(Encode(log, layout), WithLimits(plain));
    EXPECT_EQ(LogFileSize(log, layout), WithLimits(plain).size());

    LogDataSet read;
    // This log has limits on channels 0 and 4. The loop over the channels from 2 up therefore
    // shows that the old limit on channel 4 is cleared, although the file has only two channels
    // and says nothing about it.
    FillOtherLog(read);
    LogLayout probed{};
    ASSERT_TRUE(DecodeLogFile(WithLimits(plain), "limits.dtrl", read, &probed).ok());
    EXPECT_EQ(probed, layout);
    EXPECT_EQ(read.limits[0], (AlarmLimits{2.0f, 8.0f}));
    EXPECT_EQ(read.limits[1], (AlarmLimits{std::nullopt, 85.5f}));
    for (std::size_t k = 2; k < kMaxChannels; ++k) EXPECT_FALSE(read.limits[k].Any()) << k;
    ExpectGoldenContent(read);
    // A file without the block clears the limits a log had.
    ASSERT_TRUE(DecodeLogFile(plain, "plain.dtrl", read).ok());
    for (const AlarmLimits& l : read.limits) EXPECT_FALSE(l.Any());
  }
}

// The marks of an incomplete download and of an import, the alarm rules and the time zone
// follow the limits, each optional, in a fixed order; a file without them reads as a complete
// download with none.
TEST(LogFileFormat, MarkBlocksFollowTheRowsInOrderAndReadBack) {
  const DownloadCompleteness cancelled{21633, 60000u, DownloadEnd::Cancelled};
  const LogOrigin imported{"fridge 3.xlsx"};
  struct Case {
    const char* label;
    bool limits;
    bool completeness;
    bool origin;
    bool rules = false;
    bool zone = false;
    std::initializer_list<Bytes> blocks = {};
  };
  const Case cases[] = {
      {"completeness", false, true, false, false, false, {GoldenCompletenessBlock()}},
      {"origin", false, false, true, false, false, {GoldenOriginBlock()}},
      {"limits and origin", true, false, true, false, false, {GoldenLimitsBlock(), GoldenOriginBlock()}},
      {"all three", true, true, true, false, false, {GoldenLimitsBlock(), GoldenCompletenessBlock(), GoldenOriginBlock()}},
      {"rules", false, false, false, true, false, {GoldenRulesBlock()}},
      {"time zone", false, false, false, false, true, {GoldenTimeZoneBlock()}},
      {"origin, rules and zone", false, false, true, true, true,
       {GoldenOriginBlock(), GoldenRulesBlock(), GoldenTimeZoneBlock()}},
  };
  for (const LogLayout layout : {LogLayout::A, LogLayout::B}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (layout == LogLayout::A ? " A" : " B"));
      const Bytes expected = Joined(layout == LogLayout::A ? GoldenA() : GoldenB(), c.blocks);
      LogDataSet log;
      FillGoldenLog(log);
      if (c.limits) FillGoldenLimits(log);
      if (c.completeness) log.completeness = cancelled;
      if (c.origin) log.origin = imported;
      if (c.rules) log.rules = kGoldenRules;
      if (c.zone) log.timeZone = "Europe/Berlin";
      EXPECT_EQ(Encode(log, layout), expected);
      EXPECT_EQ(LogFileSize(log, layout), expected.size());

      LogDataSet read;
      FillOtherLog(read);
      // FillOtherLog sets neither rules nor a time zone, so both are put in here. Without them the
      // cases whose files lack these blocks would pass even if the read left old values standing.
      read.rules = {{0, {}}};
      read.timeZone = "Asia/Tokyo";
      ASSERT_TRUE(DecodeLogFile(expected, "marks.dtrl", read).ok());
      ExpectGoldenContent(read);
      EXPECT_EQ(read.limits[1].high, c.limits ? std::optional<float>(85.5f) : std::nullopt);
      EXPECT_EQ(read.completeness, c.completeness ? std::optional(cancelled) : std::nullopt);
      EXPECT_EQ(read.origin, c.origin ? std::optional(imported) : std::nullopt);
      EXPECT_EQ(read.rules, c.rules ? kGoldenRules : std::vector<ChannelRule>{});
      EXPECT_EQ(read.timeZone, c.zone ? std::optional<std::string>("Europe/Berlin") : std::nullopt);
    }
  }
  // A count the logger never gave stays unknown, not zero.
  LogDataSet read;
  ASSERT_TRUE(DecodeLogFile(Joined(GoldenB(), {GoldenCompletenessBlock(0, 3)}), "lost.dtrl", read).ok());
  EXPECT_EQ(read.completeness, (DownloadCompleteness{21633, std::nullopt, DownloadEnd::LinkLost}));
  // A name the reader would refuse is stored as far as it can be read back.
  LogDataSet odd;
  FillGoldenLog(odd);
  // The explicit 10 keeps the NUL and the text behind it in the string. The writer stores the name
  // only up to the NUL, so "book" comes back; in the same way the 5000 characters further down
  // come back as the first 4096.
  odd.origin = LogOrigin{std::string("book\0.xlsx", 10)};
  ASSERT_TRUE(DecodeLogFile(Encode(odd, LogLayout::B), "odd.dtrl", read).ok());
  EXPECT_EQ(read.origin, LogOrigin{"book"});
  odd.origin = LogOrigin{std::string(5000, 'x')};
  ASSERT_TRUE(DecodeLogFile(Encode(odd, LogLayout::B), "long.dtrl", read).ok());
  EXPECT_EQ(read.origin, LogOrigin{std::string(4096, 'x')});
  // No block: a complete download, and a file read before clears the marks.
  ASSERT_TRUE(DecodeLogFile(GoldenB(), "plain.dtrl", read).ok());
  EXPECT_FALSE(read.completeness.has_value());
  EXPECT_FALSE(read.origin.has_value());
}

// The alarm rules and the time zone follow the marks (read back above with them); a rule or a
// zone the file cannot hold is left out rather than spoiling the file.
TEST(LogFileFormat, RulesAndZonesAFileCannotHoldAreLeftOut) {
  // Rules on a channel the log lacks, or with a threshold that is no number, are left out.
  LogDataSet odd;
  FillGoldenLog(odd);
  // Each rule fails for its own reason: channel 5 in a log of two channels, and a NaN threshold.
  // With none left the writer leaves out the whole block, hence the plain golden bytes; a block
  // with zero rules is one that the reader refuses.
  odd.rules = {{5, {}}, {0, {AlarmDirection::Above, std::numeric_limits<float>::quiet_NaN(), 0, AlarmKind::Single}}};
  EXPECT_EQ(Encode(odd, LogLayout::B), GoldenB());
  odd.rules.push_back(kGoldenRules[0]);
  LogDataSet read;
  ASSERT_TRUE(DecodeLogFile(Encode(odd, LogLayout::B), "odd.dtrl", read).ok());
  EXPECT_EQ(read.rules, std::vector<ChannelRule>{kGoldenRules[0]});
  // A zone name the reader would refuse is not written.
  odd.rules.clear();
  odd.timeZone = "Europe/Berlin\n";
  EXPECT_EQ(Encode(odd, LogLayout::B), GoldenB());
}

TEST(LogFileFormat, ReadsTheGoldenLayoutA) {
  LogDataSet log;
  FillOtherLog(log);
  // Set to the opposite layout beforehand, so the check after the read shows that the decoder
  // filled it in.
  LogLayout layout = LogLayout::B;
  ASSERT_TRUE(DecodeLogFile(GoldenA(), "a.dtrl", log, &layout).ok());
  EXPECT_EQ(layout, LogLayout::A);
  ExpectGoldenContent(log);
  EXPECT_EQ(log.channels[0].UnitCode, 0);
  EXPECT_EQ(log.channels[1].UnitCode, 1);
  // Layout A holds neither the model nor the channel names.
  EXPECT_EQ(log.identity.ModelCode, 777);
  EXPECT_EQ(log.identity.ConfigChannelName[0], "o1");
}

TEST(LogFileFormat, ReadsTheGoldenLayoutB) {
  LogDataSet log;
  FillOtherLog(log);
  LogLayout layout = LogLayout::A;
  ASSERT_TRUE(DecodeLogFile(GoldenB(), "b.dtrl", log, &layout).ok());
  EXPECT_EQ(layout, LogLayout::B);
  ExpectGoldenContent(log);
  EXPECT_EQ(log.identity.ModelCode, 0x0102);
  EXPECT_EQ(log.channels[0].UnitCode, 0);
  EXPECT_EQ(log.channels[1].UnitCode, 1);
  EXPECT_EQ(log.identity.ConfigChannelName[0], "o1");  // the unit-code form has no names
}

TEST(LogFileFormat, ReadsTheGoldenLayoutBWithNames) {
  LogDataSet log;
  FillOtherLog(log);
  ASSERT_TRUE(DecodeLogFile(GoldenBNames(), "n.dtrl", log).ok());
  ExpectGoldenContent(log);
  EXPECT_EQ(log.identity.ModelCode, 39);
  EXPECT_EQ(log.identity.ConfigChannelName[0], "Inlet");
  EXPECT_EQ(log.identity.ConfigChannelName[1], "");
  EXPECT_EQ(log.identity.ConfigChannelName[2], "o3");  // slots from C up are not in the file
  EXPECT_EQ(log.channels[0].UnitCode, 0);
  EXPECT_EQ(log.channels[1].UnitCode, 0);  // the name form sets every unit code to 0
  EXPECT_EQ(log.channels[1].UnitText, "%RH");
}

TEST(LogFileFormat, ChannelsFromCUpAndRowsPastNKeepTheirContents) {
  LogDataSet log;
  FillOtherLog(log);
  LogDataSet before = log;
  ASSERT_TRUE(DecodeLogFile(GoldenA(), "a.dtrl", log).ok());
  for (std::size_t i = 2; i < kMaxChannels; ++i) {
    EXPECT_EQ(log.channels[i].UnitText, before.channels[i].UnitText);
    EXPECT_EQ(log.channels[i].Decimals, before.channels[i].Decimals);
  }
  // Row 5 lies behind the two rows now in use, but its storage can still be read. The read
  // overwrites only the rows it brings and does not wipe the rest.
  EXPECT_EQ(log.SampleTime(5), before.SampleTime(5));
}

// ---- round trips ---------------------------------------------------------------------------

// A log of `c` channels and `n` rows with every header field set; values include the
// special floats so that the round trip must be bit for bit.
void FillBigLog(LogDataSet& log, std::uint32_t c, std::uint32_t n, std::uint16_t model) {
  // The bytes run from 0xE0 to 0xF7 with no zero among them, so the 24 byte field is full and has
  // no terminator. The name has to pass through as raw bytes, not as text.
  for (std::size_t i = 0; i < 24; ++i) log.identity.Name[i] = static_cast<std::uint8_t>(0xE0 + i);
  std::memcpy(log.identity.FirmwareText.data(), "2.31\xA1", 5);
  std::memcpy(log.identity.LoggerId.data(), "0123456789", 10);
  log.identity.ModelCode = model;
  for (std::size_t i = 0; i < 8; ++i) log.identity.ConfigChannelName[i] = "Ch " + std::to_string(i) + " \xC7\xB0";
  log.ChannelCount = c;
  log.LayoutMode = 3;
  log.userUnits = {"kPa", "m/s", "V"};
  const ChannelUnit codes[] = {0, 1, 7, 17, 5, 10, 14, 255};
  for (std::size_t i = 0; i < c; ++i) {
    log.SetChannelUnit(codes[i], i);
    log.channels[i].Decimals = static_cast<int>(i % 4) - 1;  // -1 checks the sign
  }
  log.ClearRows();
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(42);
  std::uniform_real_distribution<float> value(-200.0f, 200.0f);
  std::array<float, 8> values{};
  char time[15];
  for (std::uint32_t r = 0; r < n; ++r) {
    for (std::size_t i = 0; i < 8; ++i) values[i] = value(random);
    if (r == 1) {
      // With one channel, 1 % c is 0 and the infinity written last replaces the other two values;
      // with two channels it replaces the -0.0; from three on all three stay. The remainder keeps
      // the second index within the channels in use, as slots beyond them are not stored.
      values[0] = std::numeric_limits<float>::quiet_NaN();
      values[1 % c] = -0.0f;
      values[c - 1] = std::numeric_limits<float>::infinity();
    }
    // The remainders keep each field to two digits, so the text is 14 characters and fits the 15
    // byte buffer with its terminator. Row 125 gives 20230614050502. The times do not run in
    // order, which the round trip does not need.
    std::snprintf(time, sizeof time, "2023%02u%02u%02u%02u%02u", 1 + r % 12, 1 + r % 28, r % 24,
                  r % 60, (r / 60) % 60);
    log.AppendRow(std::span<const char>(time, 14), values);
  }
}

// Expects only what the layout can hold: the model in layout B alone, the names only in the form
// that stores them, and in that form unit code 0 whatever was saved. Unit text and axis label both
// come back as the first 8 bytes of the saved unit text.
void ExpectRoundTrip(const LogDataSet& saved, const LogDataSet& loaded, LogLayout layout) {
  EXPECT_EQ(saved.identity.Name, loaded.identity.Name);
  EXPECT_EQ(saved.identity.FirmwareText, loaded.identity.FirmwareText);
  EXPECT_EQ(saved.identity.LoggerId, loaded.identity.LoggerId);
  EXPECT_EQ(saved.ChannelCount, loaded.ChannelCount);
  EXPECT_EQ(saved.LayoutMode, loaded.LayoutMode);
  const std::uint32_t c = saved.ChannelCount;
  const bool names = layout == LogLayout::B && LayoutBUsesChannelNames(c, saved.identity.ModelCode);
  if (layout == LogLayout::B) {
    EXPECT_EQ(saved.identity.ModelCode, loaded.identity.ModelCode);
  }
  for (std::size_t i = 0; i < c; ++i) {
    EXPECT_EQ(loaded.channels[i].UnitCode, names ? 0 : saved.channels[i].UnitCode) << i;
    const std::string stored = saved.channels[i].UnitText.substr(0, 8);
    EXPECT_EQ(loaded.channels[i].UnitText, stored) << i;
    EXPECT_EQ(loaded.channels[i].AxisLabel, stored) << i;
    EXPECT_EQ(loaded.channels[i].Decimals, saved.channels[i].Decimals) << i;
    if (names) {
      EXPECT_EQ(loaded.identity.ConfigChannelName[i], saved.identity.ConfigChannelName[i]);
    }
    EXPECT_EQ(loaded.limits[i], saved.limits[i]) << i;
  }
  ASSERT_EQ(saved.SampleCount(), loaded.SampleCount());
  std::size_t differing = 0;
  for (std::size_t r = 0; r < saved.SampleCount(); ++r) {
    // Compares only the 4 x c bytes of the channels in use. The slots beyond them are not in the
    // file, and the two logs may hold different values there.
    if (saved.SampleTime(r) != loaded.SampleTime(r) ||
        std::memcmp(saved.SampleValues(r).data(), loaded.SampleValues(r).data(), 4 * c) != 0) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

struct RoundTripCase {
  LogLayout layout;
  std::uint32_t channels;
  std::uint32_t rows;
  std::uint16_t model;
  bool limits = false;  // alarm limits on the first and the last channel
};

class LogFileRoundTrip : public LogFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(LogFileRoundTrip, SaveThenLoadGivesBackEveryField) {
  const RoundTripCase p = GetParam();
  auto saved = std::make_unique<LogDataSet>();
  FillBigLog(*saved, p.channels, p.rows, p.model);
  if (p.limits) {
    // With a single channel both lines set slot 0, which ends up with -40.5 to 99.0. With more,
    // the last channel has a high limit only, so the round trip also covers a limit that is
    // absent.
    saved->limits[0] = {-40.5f, 30.25f};
    saved->limits[p.channels - 1].high = 99.0f;
  }
  const fs::path path = dir_ / "log.dtrl";
  const LogFileResult save = SaveLogFile(path, *saved, p.layout);
  ASSERT_TRUE(save.ok()) << save.text();
  EXPECT_EQ(fs::file_size(path), LogFileSize(*saved, p.layout));

  LogLayout probed{};
  ASSERT_TRUE(ProbeLogFile(path, probed).ok());
  EXPECT_EQ(probed, p.layout);

  auto loaded = std::make_unique<LogDataSet>();
  FillOtherLog(*loaded);
  const LogFileResult load = LoadLogFile(path, *loaded);
  ASSERT_TRUE(load.ok()) << load.text();
  ExpectRoundTrip(*saved, *loaded, p.layout);

  auto opened = std::make_unique<LogDataSet>();
  FillOtherLog(*opened);
  const LogFileResult open = OpenDocumentFile(path, *opened);
  ASSERT_TRUE(open.ok()) << open.text();
  ExpectRoundTrip(*saved, *opened, p.layout);
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"log.dtrl"});
}

// The row counts go from an empty log up to 140000, the largest that is accepted: 140001 is among
// the bad files. Eight channels make rows of 46 bytes, so the largest files pass 6.4 MB. In layout
// B, model 39 and eight channels take the name form and the other cases the unit codes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LogFileRoundTrip,
    ::testing::Values(RoundTripCase{LogLayout::A, 1, 10, 1}, RoundTripCase{LogLayout::A, 3, 500, 2},
                      RoundTripCase{LogLayout::A, 8, 1000, 39},
                      RoundTripCase{LogLayout::A, 8, 140000, 8},
                      RoundTripCase{LogLayout::B, 1, 10, 1}, RoundTripCase{LogLayout::B, 4, 500, 0x3333},
                      RoundTripCase{LogLayout::B, 3, 500, 39},  // names for model 39
                      RoundTripCase{LogLayout::B, 8, 1000, 12},  // names for 8 channels
                      RoundTripCase{LogLayout::B, 8, 140000, 8}, RoundTripCase{LogLayout::A, 2, 0, 1},
                      RoundTripCase{LogLayout::B, 2, 0, 1}, RoundTripCase{LogLayout::A, 1, 10, 1, true},
                      RoundTripCase{LogLayout::A, 8, 1000, 39, true},
                      RoundTripCase{LogLayout::B, 3, 500, 39, true},
                      RoundTripCase{LogLayout::B, 8, 140000, 8, true},
                      RoundTripCase{LogLayout::B, 2, 0, 1, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      // Test names may hold only letters, digits and underscores and must be unique in the suite.
      // The "_limits" ending tells apart cases that otherwise agree, such as the two of layout B
      // with 3 channels, 500 rows and model 39.
      const RoundTripCase& p = info.param;
      return std::string(p.layout == LogLayout::A ? "A" : "B") + "_" + std::to_string(p.channels) +
             "ch_" + std::to_string(p.rows) + "rows_model" + std::to_string(p.model) +
             (p.limits ? "_limits" : "");
    });

// Pins down what the name form loses: the saved codes 1, 7, 17 and others all come back as 0,
// because the names stand where the codes would. The unit text has its own field and survives.
TEST(LogFileFormat, EightChannelLayoutBReadsBackCelsiusCodesAndTheNames) {
  LogDataSet saved;
  FillBigLog(saved, 8, 3, 12);
  LogDataSet loaded;
  ASSERT_TRUE(DecodeLogFile(Encode(saved, LogLayout::B), "8.dtrl", loaded).ok());
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(loaded.channels[i].UnitCode, 0) << i;
    EXPECT_EQ(loaded.identity.ConfigChannelName[i], saved.identity.ConfigChannelName[i]) << i;
  }
  EXPECT_EQ(loaded.channels[1].UnitText, "%RH");  // the stored text stays
}

TEST(LogFileFormat, UserUnitTextIsStoredThroughItsEightBytes) {
  LogDataSet saved;
  FillBigLog(saved, 4, 1, 1);  // channel 3 has code 17 with the user text "kPa"
  LogDataSet loaded;            // no user unit texts here
  ASSERT_TRUE(DecodeLogFile(Encode(saved, LogLayout::B), "u.dtrl", loaded).ok());
  EXPECT_EQ(loaded.channels[3].UnitCode, 17);
  // A lookup of code 17 in the loaded log would give an empty text, since that log has no user
  // texts. "kPa" can come only from the 8 bytes in the file.
  EXPECT_EQ(loaded.channels[3].UnitText, "kPa");
  EXPECT_EQ(loaded.channels[3].AxisLabel, "kPa");
}

// ---- archive strings ------------------------------------------------------------------------

TEST(ArchiveString, LengthPrefixes) {
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  // Lengths up to 254 take one byte. From 255 on, 0xFF announces a 16-bit length, and from 65534
  // on FF FF FF announces a 32-bit one. 65534 needs the wider form because its 16-bit prefix would
  // be FF FE FF, the marker of 16-bit text. 70000 is 0x11170, stored as 70 11 01 00.
  const Case cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    // The byte already present shows that the function appends rather than overwrites. It also
    // makes the read below start at offset 1, so offsets are tested as positions in the buffer and
    // not as sizes.
    Bytes out{0xAA};
    AppendArchiveString(text, out);
    ASSERT_EQ(out.size(), 1 + c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 1 + static_cast<long>(c.prefix.size())), c.prefix)
        << c.length;
    EXPECT_EQ(ArchiveStringSize(text), c.prefix.size() + c.length);
    std::size_t offset = 1;
    std::string back;
    ASSERT_TRUE(ReadArchiveString(out, offset, back)) << c.length;
    EXPECT_EQ(back, text);
    EXPECT_EQ(offset, out.size());
  }
}

TEST(ArchiveString, SixteenBitTextBecomesCodePage936) {
  std::size_t offset = 0;
  std::string text;
  // After the marker FF FE FF the length counts 16-bit units, not bytes: 2 units are 4 bytes, so
  // the string ends at 3 + 1 + 4 = 8. The 0x99 behind it must stay unread.
  const Bytes ascii{0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'B', 0, 0x99};
  ASSERT_TRUE(ReadArchiveString(ascii, offset, text));
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(offset, 8u);

  // U+4E2D U+6587 are D6 D0 CE C4 in code page 936; a smiley (a surrogate pair) has no code.
  const Bytes chinese{0xFF, 0xFE, 0xFF, 0x04, 0x2D, 0x4E, 0x87, 0x65, 0x3D, 0xD8, 0x00, 0xDE};
  offset = 0;
  ASSERT_TRUE(ReadArchiveString(chinese, offset, text));
  EXPECT_EQ(text, "\xD6\xD0\xCE\xC4?");
  EXPECT_EQ(offset, chinese.size());

  // After the marker a 16-bit length follows as usual.
  Bytes longWide{0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01};
  for (int i = 0; i < 256; ++i) longWide.insert(longWide.end(), {'z', 0});
  offset = 0;
  ASSERT_TRUE(ReadArchiveString(longWide, offset, text));
  EXPECT_EQ(text, std::string(256, 'z'));
}

TEST(ArchiveString, TruncatedStringsAreRefused) {
  // The cuts fall in the text, in the 16-bit length, after the marker and in the 32-bit length; FF
  // 2C 01 promises 300 bytes and one follows. The row of fifteen 0xFF bytes gives a length of all
  // ones, where adding it to the offset without care could wrap around and seem to fit.
  const Bytes cases[] = {
      {},
      {0x05, 'a', 'b'},
      {0xFF},
      {0xFF, 0x2C},
      {0xFF, 0x2C, 0x01, 'a'},
      {0xFF, 0xFE, 0xFF},
      {0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'B'},
      {0xFF, 0xFF, 0xFF, 0x00, 0x00},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const Bytes& bytes : cases) {
    std::size_t offset = 0;
    std::string text;
    EXPECT_FALSE(ReadArchiveString(bytes, offset, text)) << bytes.size();
  }
}

// ---- the probe -------------------------------------------------------------------------------

TEST(LogFileProbe, TellsTheLayouts) {
  EXPECT_EQ(ProbeLayout(GoldenA()), LogLayout::A);
  EXPECT_EQ(ProbeLayout(GoldenB()), LogLayout::B);
  EXPECT_EQ(ProbeLayout(GoldenBNames()), LogLayout::B);
  EXPECT_EQ(ProbeLayout(Bytes(48, 0)), LogLayout::A);  // too short to hold the four words
}

TEST(LogFileProbe, LayoutAWhoseIdStartsWithFourEqualWordsIsStillLayoutA) {
  // The first 8 characters of each id are four equal 16-bit words at offset 41, just as the model
  // words of layout B are. The words alone therefore cannot decide; the probe has to see that the
  // rest of the file does not fit layout B. The model left at 77 shows that the decoder followed
  // the same answer.
  for (const char* id : {"0000000012", "\0\0\0\0\0\0\0\0\0\0", "ZZZZZZZZ99"}) {
    Bytes file = GoldenA();
    std::memcpy(&file[41], id, 10);
    EXPECT_EQ(ProbeLayout(file), LogLayout::A) << id;
    LogDataSet log;
    log.identity.ModelCode = 77;
    ASSERT_TRUE(DecodeLogFile(file, "a.dtrl", log).ok());
    EXPECT_EQ(std::memcmp(log.identity.LoggerId.data(), id, 10), 0);
    EXPECT_EQ(log.identity.ModelCode, 77);
    EXPECT_EQ(log.SampleTime(1), kTime1);
  }
}

TEST(LogFileProbe, LayoutAWithEqualWordsAndNoRowsIsLayoutA) {
  LogDataSet log;
  FillGoldenLog(log);
  log.ClearRows();
  // Without rows the file has 77 bytes, while layout B needs at least 85 for two channels, so the
  // equal words must not win.
  std::memcpy(log.identity.LoggerId.data(), "1111111111", 10);
  EXPECT_EQ(ProbeLayout(Encode(log, LogLayout::A)), LogLayout::A);
}

TEST(LogFileProbe, ThreeEqualWordsAreNotEnough) {
  Bytes file = GoldenA();
  // The words are "00", "00", "00" and "X0": the fourth differs, which rules out layout B.
  std::memcpy(&file[41], "000000X012", 10);
  EXPECT_EQ(ProbeLayout(file), LogLayout::A);
}

TEST_F(LogFileTest, ProbeOfFiles) {
  WriteWhole(dir_ / "a.dtrl", GoldenA());
  WriteWhole(dir_ / "b.dtrl", GoldenB());
  WriteWhole(dir_ / "e.dtrl", {});
  LogLayout layout = LogLayout::B;
  ASSERT_TRUE(ProbeLogFile(dir_ / "a.dtrl", layout).ok());
  EXPECT_EQ(layout, LogLayout::A);
  ASSERT_TRUE(ProbeLogFile(dir_ / "b.dtrl", layout).ok());
  EXPECT_EQ(layout, LogLayout::B);
  // An empty file can be opened but holds no header, so it is a Format failure. A missing one
  // cannot be opened at all, which is Io.
  EXPECT_EQ(ProbeLogFile(dir_ / "e.dtrl", layout).kind(), FailureKind::Format);
  EXPECT_EQ(ProbeLogFile(dir_ / "none.dtrl", layout).kind(), FailureKind::Io);
}

// ---- opens -----------------------------------------------------------------------------------

TEST_F(LogFileTest, DocumentOpenReadsLayoutBThroughTheProbe) {
  WriteWhole(dir_ / "download.dtrl", GoldenBNames());
  LogDataSet log;
  FillOtherLog(log);
  const LogFileResult result = OpenDocumentFile(dir_ / "download.dtrl", log);
  ASSERT_TRUE(result.ok()) << result.text();
  ExpectGoldenContent(log);
  EXPECT_EQ(log.identity.ModelCode, 39);
  EXPECT_EQ(log.identity.ConfigChannelName[0], "Inlet");
}

TEST_F(LogFileTest, DocumentOpenSetsFlagsAndShowsTheChannelsInUse) {
  WriteWhole(dir_ / "x_C.dtrl", GoldenA());
  for (const bool fresh : {true, false}) {
    LogDataSet log;  // fresh: nothing shown yet, as at start
    if (!fresh) FillOtherLog(log);  // slots 1, 4, 7 shown
    ASSERT_TRUE(OpenDocumentFile(dir_ / "x_C.dtrl", log).ok());
    EXPECT_TRUE(log.Convertible);  // the document open does not look at the name
    // The file has two rows: FullCount is the number of rows plus one. Below, the log that showed
    // slots 1, 4 and 7 must gain slot 0 and lose 4 and 7, so visibility is set for all slots and
    // not just added.
    EXPECT_EQ(log.FullCount, 3u);
    for (std::size_t i = 0; i < kMaxChannels; ++i) {
      EXPECT_EQ(log.channels[i].Visible, i < 2) << i << (fresh ? " fresh" : " after another log");
    }
  }
}

TEST_F(LogFileTest, FileListOpenSetsVisibilityFullCountAndConvertible) {
  WriteWhole(dir_ / "a.dtrl", GoldenA());
  LogDataSet log;
  FillOtherLog(log);  // slots 1, 4, 7 visible
  ASSERT_TRUE(LoadLogFile(dir_ / "a.dtrl", log).ok());
  EXPECT_EQ(log.FullCount, 3u);
  // FillOtherLog left this false, so the read itself has set it, going by a name that does not end
  // in "_C.dtrl".
  EXPECT_TRUE(log.Convertible);
  for (std::size_t i = 0; i < kMaxChannels; ++i) EXPECT_EQ(log.channels[i].Visible, i < 2) << i;
}

TEST_F(LogFileTest, ConvertedFileNameDisablesConversion) {
  WriteWhole(dir_ / "S1_2024_C.dtrl", GoldenB());
  WriteWhole(dir_ / "S1_2024.dtrl", GoldenB());
  LogDataSet log;
  ASSERT_TRUE(LoadLogFile(dir_ / "S1_2024_C.dtrl", log).ok());
  EXPECT_FALSE(log.Convertible);
  ASSERT_TRUE(LoadLogFile(dir_ / "S1_2024.dtrl", log).ok());
  EXPECT_TRUE(log.Convertible);

  // "_C.dtrl" must stand after the path's first character.
  WriteWhole(dir_ / "_C.dtrl", GoldenB());
  const fs::path previous = fs::current_path();
  // Only a path without a folder has the ending at its very first character, so the test has to
  // work from inside the folder. The old directory is restored before the ASSERT, because a
  // failing ASSERT leaves the test at once and TearDown would then remove the current directory.
  fs::current_path(dir_);
  const LogFileResult result = LoadLogFile("_C.dtrl", log);
  fs::current_path(previous);
  ASSERT_TRUE(result.ok()) << result.text();
  EXPECT_TRUE(log.Convertible);
}

// ---- bad files ---------------------------------------------------------------------------------

struct BadFile {
  std::string label;
  Bytes bytes;
  // Empty for the generated cuts, whose message depends on where the cut falls; for them only the
  // Format kind and the file's name in the message are checked.
  std::string expected;  // part of the message that says what is wrong
};

// Patches a number in place, low byte first. In the header the row count is at 29, the channel
// count at 33 and the layout mode at 37; in a block the payload length is 6 bytes after its start.
// All four bytes must lie within the file.
Bytes WithU32(Bytes file, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return file;
}

Bytes Prefix(const Bytes& file, std::size_t size) {
  return Bytes(file.begin(), file.begin() + static_cast<long>(size));
}

// Each entry is a golden file with one thing wrong, so that the expected text points at one check
// of the reader. Entries with a text are also written to disk by a later test; the generated cuts
// are decoded from memory only.
std::vector<BadFile> BadFiles() {
  // The numbers in the messages follow from the layouts. Three rows of 22 bytes need 66 where 44
  // are left, and 140000 rows need 3080000. Taking 13 bytes off the limits block leaves 10 + 9 =
  // 19, a header and one channel. An origin length of 200 makes a block of 10 + 200 + 4 = 214
  // bytes where 28 are present.
  std::vector<BadFile> cases = {
      {"empty", {}, "the file is empty"},
      {"header cut", Prefix(GoldenA(), 40), "ends inside its header"},
      {"B header cut", Prefix(GoldenB(), 55), "ends inside its header"},
      {"no channels", WithU32(GoldenA(), 33, 0), "the channel count is 0"},
      {"nine channels", WithU32(GoldenA(), 33, 9), "the channel count is 9"},
      {"huge channel count", WithU32(GoldenB(), 33, 0xFFFFFFFF), "the channel count is 4294967295"},
      {"too many rows", WithU32(GoldenA(), 29, 140001), "the row count is 140001"},
      {"huge row count", WithU32(GoldenB(), 29, 0xFFFFFFFF), "the row count is 4294967295"},
      {"rows the file cannot hold", WithU32(GoldenA(), 29, 3), "rows of 2 channels need 66 bytes"},
      {"B rows the file cannot hold", WithU32(GoldenB(), 29, 140000), "need 3080000 bytes"},
      {"more channels than the file holds", WithU32(GoldenA(), 33, 8), "8 channels"},
      {"a row cut", Prefix(GoldenA(), GoldenA().size() - 1), "truncated"},
      {"name past the end", [] { Bytes f = GoldenBNames(); f[59] = 200; return f; }(),
       "ends inside the name of channel 1"},
      {"bytes after the rows", [] { Bytes f = GoldenA(); f.insert(f.end(), {1, 2, 3}); return f; }(),
       "3 bytes follow the last of its 2 rows"},
      {"B cut by eight", Prefix(GoldenB(), GoldenB().size() - 8), "truncated"},
      {"limits checksum", [] { Bytes f = WithLimits(GoldenA()); f.back() ^= 1; return f; }(),
       "checksum does not match"},
      {"limit changed", [] { Bytes f = WithLimits(GoldenB()); f[GoldenB().size() + 12] ^= 0x40; return f; }(),
       "checksum does not match"},
      {"limits version", [] { Bytes f = WithLimits(GoldenA()); f[GoldenA().size() + 4] = 2; return f; }(),
       "version 2"},
      {"limits length", WithU32(WithLimits(GoldenA()), GoldenA().size() + 6, 27), "take 32 bytes"},
      {"byte after the limits", [] { Bytes f = WithLimits(GoldenA()); f.push_back(0); return f; }(),
       "take 33 bytes"},
      {"limits of one channel fewer", [] { const Bytes f = WithLimits(GoldenA()); return Prefix(f, f.size() - 13); }(),
       "take 19 bytes where 2 channels take 32"},
      {"limits cut inside their header", Prefix(WithLimits(GoldenA()), GoldenA().size() + 9), "cut short"},
      {"bytes that are not limits", [] { Bytes f = GoldenA(); for (char ch : std::string("LIMX1234567890")) f.push_back(static_cast<std::uint8_t>(ch)); return f; }(),
       "14 bytes follow the last of its 2 rows"},
      {"limit not a number", [] {
         // The golden limits with channel 1's low limit not a number.
         FixtureBuilder b;
         // Built afresh and sealed rather than patched, because a changed byte in a finished block
         // would be reported as a checksum error before the value is looked at.
         b.Raw("LIMT").U16(1).U32(18).U8(3).F32(std::numeric_limits<float>::quiet_NaN()).F32(8.0f);
         b.U8(2).F32(0.0f).F32(85.5f);
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "alarm limits of channel 1 are not valid"},
      {"blocks out of order", Joined(GoldenA(), {GoldenCompletenessBlock(), GoldenLimitsBlock()}),
       "alarm limits after the rows come out of order"},
      {"block twice", Joined(GoldenB(), {GoldenOriginBlock(), GoldenOriginBlock()}),
       "import details after the rows come twice"},
      {"completeness checksum", [] { Bytes f = Joined(GoldenA(), {GoldenCompletenessBlock()}); f[GoldenA().size() + 11] ^= 1; return f; }(),
       "download figures after the rows are damaged"},
      {"origin checksum", [] { Bytes f = Joined(GoldenB(), {GoldenLimitsBlock(), GoldenOriginBlock()}); f.back() ^= 0x80; return f; }(),
       "import details after the rows are damaged"},
      {"completeness version", [] { Bytes f = Joined(GoldenA(), {GoldenCompletenessBlock()}); f[GoldenA().size() + 4] = 9; return f; }(),
       "download figures after the rows have version 9"},
      {"completeness length", [] {
         FixtureBuilder b;
         // The end byte is missing and the length field agrees with that, so the block is
         // consistent in itself: 10 + 9 + 4 = 23 bytes. Only the fixed size of this kind of block,
         // 24, gives it away.
         b.Raw("CMPL").U16(1).U32(9).U32(1).U32(2).U8(1);
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "download figures after the rows take 23 bytes where they take 24"},
      {"completeness unknown end", Joined(GoldenA(), {GoldenCompletenessBlock(1, 0)}), "download figures after the rows are not valid"},
      {"completeness end past the known", Joined(GoldenA(), {GoldenCompletenessBlock(1, 7)}), "download figures after the rows are not valid"},
      {"completeness flags", Joined(GoldenA(), {GoldenCompletenessBlock(2, 1)}), "download figures after the rows are not valid"},
      {"origin with a NUL", Joined(GoldenA(), {GoldenOriginBlock(std::string_view("a\0b.xlsx", 8))}), "import details after the rows are not valid"},
      {"origin of an unknown kind", [] {
         FixtureBuilder b;
         // Kind 2 instead of the 1 that the golden block has; everything else is well formed.
         b.Raw("ORIG").U16(1).U32(2).U8(2).Raw("x");
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "import details after the rows are not valid"},
      {"origin longer than the file", [] { Bytes f = Joined(GoldenA(), {GoldenOriginBlock()}); f[GoldenA().size() + 6] = 200; return f; }(),
       "import details after the rows take 28 bytes where its length says 214"},
      {"rules checksum", [] { Bytes f = Joined(GoldenA(), {GoldenRulesBlock()}); f[GoldenA().size() + 16] ^= 1; return f; }(),
       "alarm rules after the rows are damaged"},
      {"rules on a channel the log lacks", [] {
         FixtureBuilder b;
         // Channels count from 0, so channel 2 is the first one that a log of two channels lacks.
         // One rule makes the payload 2 + 11 = 13.
         b.Raw("ALRM").U16(1).U32(13).U8(1).U8(0).U8(2).U8(0).U8(0).F32(2.0f).U32(0);
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "alarm rules after the rows are not valid"},
      {"rules of an unknown kind", [] {
         FixtureBuilder b;
         // The fifth byte of the payload is the rule's kind; 2 is one past Cumulative.
         b.Raw("ALRM").U16(1).U32(13).U8(1).U8(0).U8(0).U8(0).U8(2).F32(2.0f).U32(0);
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "alarm rules after the rows are not valid"},
      {"rules counting more than they hold", [] {
         FixtureBuilder b;
         // The count says two rules, but the payload length of 13 has room for one. The reader has
         // to compare the two before it reads a second rule.
         b.Raw("ALRM").U16(1).U32(13).U8(2).U8(0).U8(0).U8(0).U8(0).F32(2.0f).U32(0);
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "alarm rules after the rows are not valid"},
      {"no rules", [] {
         FixtureBuilder b;
         // A writer with no rules leaves out the block, so a block that counts zero is refused
         // rather than read as none.
         b.Raw("ALRM").U16(1).U32(2).U8(0).U8(0);
         return Joined(GoldenA(), {Sealed(b.bytes())});
       }(), "alarm rules after the rows are not valid"},
      {"rules before the origin", Joined(GoldenA(), {GoldenRulesBlock(), GoldenOriginBlock()}),
       "import details after the rows come out of order"},
      {"zone with a line break", Joined(GoldenA(), {GoldenTimeZoneBlock("Europe/Berlin\n")}),
       "time zone after the rows is not valid"},
      {"empty zone", Joined(GoldenA(), {GoldenTimeZoneBlock("")}), "time zone after the rows is not valid"},
      {"unknown block after a known one", [] {
         Bytes f = Joined(GoldenA(), {GoldenLimitsBlock()});
         // 14 bytes are a header and a checksum with no payload between them, the smallest size a
         // block can have. The message must count them from the end of the last block that was
         // recognised, not from the end of the rows.
         const std::uint8_t zone[14] = {'Z', 'O', 'N', 'E', 1};
         f.insert(f.end(), std::begin(zone), std::end(zone));
         return f;
       }(), "14 bytes follow its alarm limits after the rows"},
  };
  // Every cut of every golden file.
  const std::pair<const char*, Bytes> goldens[] = {
      {"A", GoldenA()}, {"B", GoldenB()}, {"B names", GoldenBNames()}};
  for (const auto& [name, file] : goldens) {
    // The header, the names and the rows are cut at each byte. With 121, 129 and 134 bytes the
    // three files give 384 cases.
    for (std::size_t size = 0; size < file.size(); ++size) {
      cases.push_back({std::string(name) + " cut at " + std::to_string(size),
                       Prefix(file, size), ""});
    }
    // Cut inside the limits block (cut before it, the file is the one without limits).
    const Bytes limited = WithLimits(file);
    // Starts one byte past the rows, since a cut exactly there leaves a valid file. The block of
    // 32 bytes thus gives 31 cuts.
    for (std::size_t size = file.size() + 1; size < limited.size(); ++size) {
      cases.push_back({std::string(name) + " with limits cut at " + std::to_string(size),
                       Prefix(limited, size), ""});
    }
    // Cut inside any of the mark blocks after the limits.
    const Bytes marked = Joined(limited, {GoldenCompletenessBlock(), GoldenOriginBlock()});
    // Where the origin block starts. A cut at this point leaves limits and completeness whole,
    // which is a valid file and does not belong among the bad ones.
    const std::size_t origin = marked.size() - GoldenOriginBlock().size();
    for (std::size_t size = limited.size() + 1; size < marked.size(); ++size) {
      if (size == origin) continue;  // a whole file without the origin
      cases.push_back({std::string(name) + " with marks cut at " + std::to_string(size),
                       Prefix(marked, size), ""});
    }
  }
  return cases;
}

TEST(LogFileBadBytes, EveryBadFileIsAFormatErrorAndChangesNothing) {
  auto log = std::make_unique<LogDataSet>();
  FillOtherLog(*log);
  const auto before = std::make_unique<LogDataSet>(*log);
  for (const BadFile& bad : BadFiles()) {
    SCOPED_TRACE(bad.label);
    const LogFileResult result = DecodeLogFile(bad.bytes, "/logs/bad.dtrl", *log);
    EXPECT_EQ(result.kind(), FailureKind::Format);
    EXPECT_NE(result.text().find("\"/logs/bad.dtrl\""), std::string::npos) << result.text();
    if (!bad.expected.empty()) {
      EXPECT_NE(result.text().find(bad.expected), std::string::npos) << result.text();
    }
  }
  // Compared once, because a comparison walks through all kMaxRows rows and there are hundreds of
  // cases. No failed read may write to the log, so a change made by one of them would show here.
  ExpectSameLog(*log, *before);
}

TEST_F(LogFileTest, BadFilesLeaveTheLogExactlyAsItWas) {
  auto log = std::make_unique<LogDataSet>();
  ASSERT_TRUE(DecodeLogFile(GoldenBNames(), "start", *log).ok());
  FillOtherLog(*log);
  const auto before = std::make_unique<LogDataSet>(*log);
  int index = 0;
  for (const BadFile& bad : BadFiles()) {
    if (bad.expected.empty()) continue;  // the cuts are covered above, without files
    SCOPED_TRACE(bad.label);
    const fs::path path = dir_ / ("bad" + std::to_string(index++) + ".dtrl");
    WriteWhole(path, bad.bytes);
    for (int open = 0; open < 2; ++open) {
      const LogFileResult result = open == 0 ? LoadLogFile(path, *log) : OpenDocumentFile(path, *log);
      EXPECT_EQ(result.kind(), FailureKind::Format);
      EXPECT_NE(result.text().find(path.string()), std::string::npos) << result.text();
      EXPECT_NE(result.text().find(bad.expected), std::string::npos) << result.text();
      // Here the comparison follows each single read, so the trace names the file that changed the
      // log.
      ExpectSameLog(*log, *before);
    }
  }
}

// The file list reads the marks from the header and the blocks alone; they are the ones the
// whole read finds, and a damaged block is refused the same way.
TEST_F(LogFileTest, MarksAreReadWithoutTheRows) {
  const DownloadCompleteness cut{21633, std::nullopt, DownloadEnd::MemoryFull};
  struct Case {
    const char* label;
    Bytes file;
    bool ok;
  };
  const Case cases[] = {
      {"plain B", GoldenB(), true},
      {"A with limits and origin", Joined(GoldenA(), {GoldenLimitsBlock(), GoldenOriginBlock()}), true},
      {"B names with every block", Joined(GoldenBNames(), {GoldenLimitsBlock(), GoldenCompletenessBlock(0, 4), GoldenOriginBlock()}), true},
      {"B with completeness", Joined(GoldenB(), {GoldenCompletenessBlock()}), true},
      {"damaged origin", [] { Bytes f = Joined(GoldenB(), {GoldenOriginBlock()}); f.back() ^= 1; return f; }(), false},
      {"rows cut", Prefix(GoldenB(), GoldenB().size() - 3), false},
      {"empty", {}, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = dir_ / ("marks" + std::to_string(index++) + ".dtrl");
    WriteWhole(path, c.file);
    LogFileMarks marks;
    const LogFileResult result = ReadLogFileMarks(path, marks);
    EXPECT_EQ(result.ok(), c.ok) << result.text();
    if (!c.ok) {
      EXPECT_EQ(result.kind(), FailureKind::Format);
      continue;
    }
    LogDataSet whole;
    ASSERT_TRUE(DecodeLogFile(c.file, "whole", whole).ok());
    EXPECT_EQ(marks.completeness, whole.completeness);
    EXPECT_EQ(marks.origin, whole.origin);
  }
  LogFileMarks marks;
  // The third case, counted from 0, whose completeness block has flags 0 and end code 4. Its count
  // must come back as unknown and its end as MemoryFull. Moving the cases in the table changes
  // which file this name means.
  ASSERT_TRUE(ReadLogFileMarks(dir_ / "marks2.dtrl", marks).ok());
  EXPECT_EQ(marks.completeness, cut);
  EXPECT_TRUE(ReadLogFileMarks(dir_ / "none.dtrl", marks).Is(FailureKind::Io));
}

// The window's Limits dialog changes the limits in the file and nothing else.
TEST_F(LogFileTest, SettingLimitsInAFileKeepsItsLayoutAndRows) {
  for (const auto& [layout, golden] : {std::pair{LogLayout::A, GoldenA()}, std::pair{LogLayout::B, GoldenBNames()}}) {
    SCOPED_TRACE(layout == LogLayout::A ? "A" : "B");
    const fs::path path = dir_ / "limits.dtrl";
    WriteWhole(path, golden);
    std::array<AlarmLimits, kMaxChannels> limits{};
    limits[0] = {2.0f, 8.0f};
    limits[1].high = 85.5f;
    ASSERT_TRUE(SaveLimitsInFile(path, limits).ok());
    EXPECT_EQ(ReadWhole(path), WithLimits(golden));
    // Unset again: the file is the one it was.
    ASSERT_TRUE(SaveLimitsInFile(path, {}).ok());
    EXPECT_EQ(ReadWhole(path), golden);
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"limits.dtrl"});
  }
  // A file that is not a log stays as it is.
  const fs::path bad = dir_ / "bad.dtrl";
  WriteWhole(bad, {1, 2, 3});
  EXPECT_EQ(SaveLimitsInFile(bad, {}).kind(), FailureKind::Format);
  EXPECT_EQ(ReadWhole(bad), (Bytes{1, 2, 3}));
  EXPECT_EQ(SaveLimitsInFile(dir_ / "missing.dtrl", {}).kind(), FailureKind::Io);
}

TEST_F(LogFileTest, MissingFileOrFolderIsAnIoErrorAndChangesNothing) {
  auto log = std::make_unique<LogDataSet>();
  FillOtherLog(*log);
  const auto before = std::make_unique<LogDataSet>(*log);
  // A folder is the second path: it exists, but its contents cannot be read as a file, and that
  // has to count as Io rather than as a bad format.
  for (const fs::path& path : {dir_ / "missing.dtrl", dir_}) {
    for (int open = 0; open < 2; ++open) {
      const LogFileResult result = open == 0 ? LoadLogFile(path, *log) : OpenDocumentFile(path, *log);
      EXPECT_EQ(result.kind(), FailureKind::Io);
      EXPECT_NE(result.text().find(path.string()), std::string::npos) << result.text();
    }
  }
  const LogFileResult missing = LoadLogFile(dir_ / "missing.dtrl", *log);
  EXPECT_NE(missing.text().find("No such file or directory"), std::string::npos) << missing.text();
  ExpectSameLog(*log, *before);
}

// ---- saving ------------------------------------------------------------------------------------

TEST_F(LogFileTest, SaveWritesTheGoldenBytesAndLeavesNoTemporaryFile) {
  LogDataSet log;
  FillGoldenLog(log);
  ASSERT_TRUE(SaveLayoutA(dir_ / "a.dtrl", log).ok());
  ASSERT_TRUE(SaveLayoutB(dir_ / "b.dtrl", log).ok());
  EXPECT_EQ(ReadWhole(dir_ / "a.dtrl"), GoldenA());
  EXPECT_EQ(ReadWhole(dir_ / "b.dtrl"), GoldenB());
  // Saving over an existing file replaces it.
  log.LayoutMode = 5;
  // Writes layout A over a file in layout B that is 8 bytes longer. The result must be exactly the
  // shorter file, with only the layout mode at offset 37 changed and nothing left of the old end.
  ASSERT_TRUE(SaveLayoutA(dir_ / "b.dtrl", log).ok());
  EXPECT_EQ(ReadWhole(dir_ / "b.dtrl"), WithU32(GoldenA(), 37, 5));
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"a.dtrl", "b.dtrl"}));
}

TEST_F(LogFileTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
  LogDataSet log;
  FillGoldenLog(log);
  const fs::path path = dir_ / "a.dtrl";
  WriteWhole(path, {1, 2, 3});
  // A save goes through a temporary file that is renamed into place, so the result is a new file
  // with a mode of its own unless the save carries the old one over.
  fs::permissions(path, fs::perms(0640));
  ASSERT_TRUE(SaveLayoutA(path, log).ok());
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
}

TEST_F(LogFileTest, SaveRefusesALogThatNoFileCanHold) {
  LogDataSet log;
  FillGoldenLog(log);
  log.ChannelCount = 0;
  const LogFileResult result = SaveLayoutB(dir_ / "a.dtrl", log);
  EXPECT_EQ(result.kind(), FailureKind::Format);
  EXPECT_NE(result.text().find((dir_ / "a.dtrl").string()), std::string::npos) << result.text();
  // The refusal must leave neither the target nor a temporary file.
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(LogFileTest, SaveIntoAMissingFolderFails) {
  LogDataSet log;
  FillGoldenLog(log);
  const fs::path path = dir_ / "no" / "a.dtrl";
  const LogFileResult result = SaveLayoutB(path, log);
  EXPECT_EQ(result.kind(), FailureKind::Io);
  EXPECT_NE(result.text().find(path.string()), std::string::npos) << result.text();
  EXPECT_NE(result.text().find("No such file or directory"), std::string::npos) << result.text();
  EXPECT_TRUE(FilesIn(dir_).empty());
}

// Runs `save` in a child process without root's right to write anywhere, and returns its result.
template <class Save>
LogFileResult SaveWithoutPrivileges(Save save) {
  // Permission bits do not stop root, so a save into a read-only folder would succeed for it. Any
  // other user is already bound by them and can make the call directly.
  if (::geteuid() != 0) return save();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return Status::Failed(FailureKind::Io, "pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The groups go first: once setuid has given up root, the process may no longer change them.
    // If any step fails the child exits with 3, so the save never runs with rights that would
    // spoil the test.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    const LogFileResult result = save();
    // The result crosses the pipe as one byte and the message: 'D' for success, otherwise the
    // failure kind as a digit. The parent subtracts '0' again, which works as long as the kinds
    // stay within 0 to 9.
    const char kind = result.ok() ? 'D' : static_cast<char>('0' + static_cast<int>(result.kind()));
    if (::write(pipeFds[1], &kind, 1) != 1) _exit(4);
    if (::write(pipeFds[1], result.text().data(), result.text().size()) < 0) _exit(4);
    // _exit and not exit, because the child is a copy of the test process: exit would run its exit
    // handlers and flush its buffered output a second time.
    _exit(0);
  }
  ::close(pipeFds[1]);
  std::string reply;
  char buffer[512];
  // Reads until the end of the pipe, which comes only when no writing end is open. The parent's
  // own copy has to be closed first, or this loop would wait forever. Emptying the pipe before
  // waitpid also keeps a child with a long message from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty()) {
    // A kind and text that stand for trouble with the child itself, so the caller can tell it from
    // a save that failed; the test rejects this text before it looks at the kind.
    return Status::Failed(FailureKind::Protocol, "child failed");
  }
  if (reply[0] == 'D') return Status::Done();
  return Status::Failed(static_cast<FailureKind>(reply[0] - '0'), reply.substr(1));
}

TEST_F(LogFileTest, SaveIntoANonWritableFolderFailsAndLeavesTheOldFile) {
  LogDataSet log;
  FillGoldenLog(log);
  const fs::path folder = dir_ / "readonly";
  fs::create_directory(folder);
  const Bytes old{9, 8, 7, 6};
  WriteWhole(folder / "old.dtrl", old);
  fs::permissions(folder, fs::perms(0555));

  // One name exists and one does not. Both have to fail, since replacing a file by renaming needs
  // the right to write in the folder just as creating one does, whatever the mode of the old file.
  for (const char* name : {"old.dtrl", "new.dtrl"}) {
    const fs::path path = folder / name;
    const LogFileResult result = SaveWithoutPrivileges([&] { return SaveLayoutB(path, log); });
    ASSERT_NE(result.text(), "child failed");
    EXPECT_EQ(result.kind(), FailureKind::Io) << name;
    EXPECT_NE(result.text().find(path.string()), std::string::npos) << result.text();
    EXPECT_NE(result.text().find("Permission denied"), std::string::npos) << result.text();
  }
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{"old.dtrl"});
  EXPECT_EQ(ReadWhole(folder / "old.dtrl"), old);
}

TEST_F(LogFileTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  auto log = std::make_unique<LogDataSet>();
  FillBigLog(*log, 8, 10000, 1);  // 460 KB
  const fs::path path = dir_ / "big.dtrl";
  // Small and unlike any log, so a target that was truncated or partly overwritten would show at
  // once.
  const Bytes old(5000, 0x5A);
  WriteWhole(path, old);

  LogFileResult result;
  {
    // 10000 rows of 46 bytes need 460000 bytes, so the write breaks off at 65536 with part of the
    // file already on disk. The limit lives only in this block and does not cover the checks after
    // it.
    const test::FileSizeLimit limit(65536);
    ASSERT_TRUE(limit.set());
    result = SaveLayoutB(path, *log);
  }

  EXPECT_EQ(result.kind(), FailureKind::Io);
  EXPECT_NE(result.text().find(path.string()), std::string::npos) << result.text();
  EXPECT_NE(result.text().find("File too large"), std::string::npos) << result.text();
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"big.dtrl"});
  EXPECT_EQ(ReadWhole(path), old);
}

TEST_F(LogFileTest, AFailedRenameRemovesTheTemporaryFile) {
  LogDataSet log;
  FillGoldenLog(log);
  const fs::path path = dir_ / "taken.dtrl";
  // A file cannot be renamed over a folder, so everything up to the last step succeeds. By then
  // the temporary file is complete, and the save has to remove it itself; the folder and what is
  // in it must stay.
  fs::create_directory(path);  // a folder stands where the file should go
  WriteWhole(path / "inside", {1});
  const LogFileResult result = SaveLayoutA(path, log);
  EXPECT_EQ(result.kind(), FailureKind::Io);
  EXPECT_NE(result.text().find(path.string()), std::string::npos) << result.text();
  EXPECT_NE(result.text().find("renaming"), std::string::npos) << result.text();
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"taken.dtrl"});
  EXPECT_EQ(FilesIn(path), std::set<std::string>{"inside"});
}

}  // namespace
}  // namespace datrel
