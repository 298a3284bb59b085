/*
 * Checks the decoders that turn downloaded bytes into log rows. The builders at the top assemble
 * captures byte by byte: Packed and Vals make a record, Frame wraps records in a header and
 * trailer, and Block makes a memory block. A Log supplies the model code and channel units, which
 * have to be set before decoding because they select the record layout, and its Rows method copies
 * the result out for comparison. The tests go from packet replies and manual logs through stream
 * frames and memory blocks to the choice of decoder, and end with cut input, a full log and the
 * recognition of download data.
 */
#include "families/download.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace datrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Capture builders, written from the wire layouts ----

Bytes Packed(int year, int month, int day, int hour, int minute, int second) {
  // Seconds take bits 0 to 5, minutes 6 to 11, hours 12 to 16, days 17 to 21, months 22 to 25 and
  // years since 2000 bits 26 to 31. Packed(24, 3, 15, 10, 30, 0) gives 0x60DEA780, sent as 80 A7
  // DE 60. Nothing is masked, so impossible dates can be built, but a value too wide for its
  // field, such as month 16, would spill into the next one.
  const std::uint32_t w = static_cast<std::uint32_t>(second) | (static_cast<std::uint32_t>(minute) << 6) |
                          (static_cast<std::uint32_t>(hour) << 12) | (static_cast<std::uint32_t>(day) << 17) |
                          (static_cast<std::uint32_t>(month) << 22) | (static_cast<std::uint32_t>(year) << 26);
  return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
}

// `more` must not be the same vector as `out`, since inserting a vector's own range into itself is
// undefined.
void Add(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// Keeps the low 16 bits, so one helper serves signed and unsigned fields: -2 becomes FE FF and
// 65535 becomes FF FF.
void Le16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The 64-bit parameter holds negative numbers as well as unsigned 32-bit ones; the low four bytes
// are written, so -5 becomes FB FF FF FF.
void Le32(Bytes& out, std::int64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A record: packed time, then the value bytes.
Bytes Rec(const Bytes& time, const Bytes& values) {
  Bytes r = time;
  Add(r, values);
  return r;
}

// Value bytes built from a list of 16-bit, 32-bit and padding items.
class Vals {
 public:
  // Each call returns the object itself, so that a layout reads as one chain, and the conversion
  // to Bytes lets the chain be passed straight to Rec or into a case table.
  Vals& w16(int v) { Le16(b_, v); return *this; }
  Vals& w32(std::int64_t v) { Le32(b_, v); return *this; }
  // The filler is not zero, so a decoder that reads a padding field by mistake gives a visibly
  // wrong value: EE EE as a signed tenth is -437.0.
  Vals& pad(int n) { b_.insert(b_.end(), static_cast<std::size_t>(n), 0xEE); return *this; }
  operator Bytes() const { return b_; }
 private:
  Bytes b_;
};

// The command is at offset 14, the total at 16, the package number at 18, the record count at 20,
// and records start at 21; the trailer adds 5 bytes. `count` is written as given and not taken
// from `records`, which lets tests announce more or fewer records than the frame holds.
Bytes Frame(int total, int package, int count, const std::vector<Bytes>& records,
            std::uint8_t command = 0x58) {
  Bytes f{0x01, 0x16, 0x7B, 0x28, 'K', 'D', '0', '0', '0', '0', '0', '0', '0', '1', command, 0x00};
  Le16(f, total);
  Le16(f, package);
  f.push_back(static_cast<std::uint8_t>(count));
  for (const Bytes& r : records) Add(f, r);
  Add(f, {0x55, 0x29, 0x7D, 0x7E, 0x04});
  return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Add(out, p);
  return out;
}

// Only a view: the bytes must outlive the call. A temporary passed to S inside a decoder call
// lives until that statement ends, so this is enough there, but the span must not be stored.
std::span<const std::uint8_t> S(const Bytes& b) { return {b.data(), b.size()}; }

// An owned copy of one log row, with the time as 14 digits in the order year, month, day, hour,
// minute, second. It stays valid after the log is cleared or decoded into again.
struct Row {
  std::string time;
  std::vector<float> values;
};

// The log with its channel table; every test gets its own because the data set is global state.
struct Log {
  std::unique_ptr<LogDataSet> set = std::make_unique<LogDataSet>();
  // Tests that have their units in a vector pass an empty list here and fill ChannelCount and the
  // units themselves, because an initializer_list cannot be made from a vector.
  Log(int model, std::initializer_list<ChannelUnit> units) {
    set->identity.ModelCode = static_cast<std::uint16_t>(model);
    set->ChannelCount = static_cast<std::uint32_t>(units.size());
    std::size_t i = 0;
    for (ChannelUnit u : units) set->SetChannelUnit(u, i++);
  }
  LogDataSet& operator*() { return *set; }
  // Cuts the values of each sample down to ChannelCount, so the count must still be the one used
  // for decoding when this is called.
  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    for (std::size_t r = 0; r < set->SampleCount(); ++r) {
      auto v = set->SampleValues(r);
      rows.push_back({std::string(set->SampleTime(r)),
                      std::vector<float>(v.begin(), v.begin() + set->ChannelCount)});
    }
    return rows;
  }
};

// Magnus dew point as textbook: gamma = ln(rh/100) + b t / (c + t).
double Magnus(double rh, double t) {
  const double g = std::log(rh / 100.0) + 17.62 * t / (243.12 + t);
  return 243.12 * g / (17.62 - g);
}

// The product's own rounding of ln: log10 scaled by 0.4343.
double LoggerMagnus(double rh, double t) {
  // log10(rh) - 2 equals log10(rh / 100), and dividing by 0.4343 turns it nearly into a natural
  // logarithm. At 50 % and 20 degrees the result differs from Magnus by about 0.00013, more than
  // ExpectRow tolerates there, so decoded dew points have to be compared with this function.
  const double g = (std::log10(rh) - 2.0) / 0.4343 + 17.62 * t / (243.12 + t);
  return 243.12 * g / (17.62 - g);
}

// The tolerance has a fixed part and one that grows with the value, since a float holds about
// seven digits: 1013.2 may be off by about 0.0011. The ASSERT on the number of values leaves only
// this helper; the calling test goes on.
void ExpectRow(const Row& row, const std::string& time, std::initializer_list<double> values) {
  EXPECT_EQ(row.time, time);
  ASSERT_EQ(row.values.size(), values.size()) << time;
  std::size_t i = 0;
  for (double v : values) {
    EXPECT_NEAR(row.values[i], v, 1e-4 + std::fabs(v) * 1e-6) << time << " channel " << i;
    ++i;
  }
}

// Flattens the updates for comparison in one step: "F:" marks a final text, "P:" a passing one,
// and "<keep>" stands for an update that keeps the text already shown.
std::vector<std::string> Texts(const DecodeResult& r) {
  std::vector<std::string> t;
  for (const auto& u : r.updates) t.push_back((u.final ? "F:" : "P:") + (u.keepText ? "<keep>" : u.text));
  return t;
}

// ---- DewPoint and NmeaToDegrees ----

TEST(DewPoint, FollowsMagnusInCelsius) {
  for (double t : {-10.0, 0.0, 20.0, 35.5}) {
    // Humidity is the first argument and temperature the second. At 100 % the logarithm is zero
    // and the dew point equals the temperature, which the last check uses. The tolerance of 0.01
    // covers the logger's rounded logarithm.
    for (double rh : {10.0, 50.0, 85.0, 100.0}) {
      EXPECT_NEAR(DewPoint(rh, t, kUnitCelsius), Magnus(rh, t), 0.01) << rh << " " << t;
    }
  }
  // Worked value: 20 oC at 50 %RH has its dew point near 9.26 oC.
  EXPECT_NEAR(DewPoint(50, 20, kUnitCelsius), 9.26, 0.01);
  EXPECT_NEAR(DewPoint(100, 15, kUnitCelsius), 15.0, 0.01);
}

TEST(DewPoint, WorksInFahrenheitWhenTheFirstChannelIs) {
  // The expected value goes to Celsius, through the formula and back. 68 °F is 20 °C, whose dew
  // point of 9.26 °C is 48.67 °F. The tolerance is doubled because the way back multiplies an
  // error by 1.8.
  for (double f : {14.0, 68.0, 95.0}) {
    const double c = (f - 32) / 1.8;
    EXPECT_NEAR(DewPoint(60, f, kUnitFahrenheit), Magnus(60, c) * 1.8 + 32, 0.02) << f;
  }
  EXPECT_NEAR(DewPoint(50, 68, kUnitFahrenheit), 48.67, 0.02);
  // Any other unit leaves the temperature as it is.
  EXPECT_NEAR(DewPoint(50, 20, kUnitHumidity), 9.26, 0.01);
}

TEST(NmeaToDegrees, TurnsDegreesAndMinutesIntoDegrees) {
  struct Case {
    double in, out;
  };
  // The digits above the hundreds are degrees and the rest is minutes: 2233.5 means 22 degrees and
  // 33.5 minutes, or 22.5583. The expected values write the fraction of a minute in
  // ten-thousandths, so 0.5 is 5000 / 600000 of a degree. With 0.25 there are no degrees at all.
  for (const Case& c : {Case{2233.5, 22 + 33 / 60.0 + 5000 / 600000.0}, Case{11400.0, 114.0},
                        Case{4530.0, 45.5}, Case{0.25, 0.25 / 60}, Case{0.0, 0.0},
                        Case{12059.75, 120 + 59 / 60.0 + 7500 / 600000.0}}) {
    EXPECT_NEAR(NmeaToDegrees(c.in), c.out, 1e-9) << c.in;
  }
}

// ---- Packet mode ----

TEST(PackedTime, FieldsAreWrittenAsSentOrClamped) {
  // The same four bytes go through three decoders. Packets keep the month 00 and minute 60 as
  // sent, while clamped packets and manual logs turn them into 01 and 00.
  const Bytes odd{0x3B, 0x5F, 0x13, 0x60};  // second 59, minute 60, hour 21, day 9, month 0
  const Bytes zero{0, 0, 0, 0};
  {
    Log log(2, {0, 1});
    PackageCounters c;
    // Model 2 uses 10 value bytes after the time. The second record starts where the first ends,
    // so its time comes out right only if the decoder steps by 14 bytes.
    DecodePackets(S(Frame(1, 1, 2, {Rec(odd, Vals().w16(1).pad(2).w16(2).pad(4)),
                                     Rec(zero, Vals().pad(10))})),
                  *log, c, true);
    auto rows = log.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, "20240009216059");
    EXPECT_EQ(rows[1].time, "20000000000000");
  }
  {
    Log log(1, {0});
    PackageCounters c;
    DecodeClampedPackets(S(Frame(1, 1, 1, {odd})), *log, c);
    ASSERT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(log.Rows()[0].time, "20240109210059");
  }
  {
    Log log(2, {0, 1});
    PackageCounters c;
    Bytes manual = Frame(1, 1, 1, {Rec(odd, Vals().pad(10))}, 0x5C);
    DecodeManualLogs(S(manual), *log, c, true);
    ASSERT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(log.Rows()[0].time, "20240109210059");
  }
}

TEST(ClampedPackets, EachFieldFallsBackToItsDefault) {
  struct Case {
    Bytes time;
    std::string expected;
  };
  // Fields are corrected one by one, and a bad one leaves its neighbours alone. Month 13 and day 0
  // become 01, hours above 24, minutes above 59 and seconds above 59 become 00. Hour 24 itself is
  // kept, as the first case shows.
  for (const Case& c : {Case{Packed(23, 13, 0, 24, 59, 59), "20230101245959"},
                        Case{Packed(23, 12, 31, 25, 60, 63), "20231231000000"},
                        Case{Packed(63, 15, 31, 31, 63, 0), "20630131000000"}}) {
    Log log(1, {0});
    PackageCounters counters;
    DecodeClampedPackets(S(Frame(1, 1, 1, {c.time})), *log, counters);
    ASSERT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(log.Rows()[0].time, c.expected);
  }
}

// One model's record without its time, and the channel values it must give. The clamped test uses
// only the number of units and ignores showDew.
struct PacketCase {
  const char* name;
  int model;
  bool showDew;
  std::vector<ChannelUnit> units;
  Bytes values;
  std::vector<double> expected;
};

TEST(DecodePackets, ValuesFollowTheModelTable) {
  const double dp1 = LoggerMagnus(55.5, 21.5), dp2 = LoggerMagnus(40.0, -3.2);
  // The models differ in divisor, field width and gaps: -1234 is -12.34 for model 40, 123456 is
  // 12.3456 for model 53, and model 2 skips two bytes between its values. With dew points on, four
  // sent values fill six channels, the third and sixth being computed from the two before them.
  // The unit list must therefore match the dew point flag.
  const std::vector<PacketCase> cases = {
      {"model 40", 40, true, {0, 0, 0, 10}, Vals().w32(-1234).w32(5).w32(100000).w32(0), {-12.34, 0.05, 1000, 0}},
      {"model 41", 41, true, {0, 0, 0, 0}, Vals().w32(1).w32(2).w32(3).w32(4), {0.01, 0.02, 0.03, 0.04}},
      {"model 53", 53, true, {0, 0, 0, 0}, Vals().w32(123456).w32(-5).w32(0).w32(10000), {12.3456, -0.0005, 0, 1}},
      {"model 80", 80, true, {0, 0, 0, 0, 0, 0, 0, 0},
       Vals().w16(1).w16(-2).w16(3).w16(4).w16(5).w16(6).w16(7).w16(32767),
       {0.1, -0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 3276.7}},
      {"model 2", 2, true, {0, 1}, Vals().w16(215).pad(2).w16(555).pad(4), {21.5, 55.5}},
      {"model 4", 4, true, {0, 1, 0, 1}, Vals().w16(215).pad(2).w16(555).w16(-32).w16(400), {21.5, 55.5, -3.2, 40}},
      {"default, dew point on", 6, true, {0, 1, 7, 0, 1, 7}, Vals().w32(215).w16(555).w16(-32).w16(400),
       {21.5, 55.5, dp1, -3.2, 40, dp2}},
      {"default, dew point off", 6, false, {0, 1, 0, 1}, Vals().w32(215).w16(555).w16(-32).w16(400),
       {21.5, 55.5, -3.2, 40}},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    Log log(c.model, {});
    log.set->ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t i = 0; i < c.units.size(); ++i) log.set->SetChannelUnit(c.units[i], i);
    PackageCounters counters;
    const Bytes t1 = Packed(24, 3, 15, 10, 30, 0), t2 = Packed(24, 3, 15, 10, 31, 0);
    // Two records with different times are sent because the second is decoded rightly only if the
    // record length of the model is right.
    DecodeResult r = DecodePackets(S(Frame(1, 1, 2, {Rec(t1, c.values), Rec(t2, c.values)})), *log,
                                   counters, c.showDew);
    EXPECT_EQ(r.rowsAdded, 2u);
    auto rows = log.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(rows[i].time, i == 0 ? "20240315103000" : "20240315103100");
      ASSERT_EQ(rows[i].values.size(), c.expected.size());
      for (std::size_t k = 0; k < c.expected.size(); ++k)
        EXPECT_NEAR(rows[i].values[k], c.expected[k], 2e-4 + std::fabs(c.expected[k]) * 1e-7) << "channel " << k;
    }
  }
}

TEST(ClampedPackets, ValuesFollowTheModelTable) {
  // Models 98 and 128 send four and three 32-bit values in ten-thousandths. For the other model a
  // record is just the four bytes of time, and its channels read as 0.
  const std::vector<PacketCase> cases = {
      {"model 98", 98, false, {0, 0, 0, 0}, Vals().w32(123456).w32(-1).w32(7).w32(20000), {12.3456, -0.0001, 0.0007, 2}},
      {"model 128", 128, false, {0, 0, 0}, Vals().w32(10000).w32(-25000).w32(3), {1, -2.5, 0.0003}},
      {"other: time only", 1, false, {0, 1}, Bytes{}, {0, 0}},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    Log log(c.model, {});
    log.set->ChannelCount = static_cast<std::uint32_t>(c.units.size());
    PackageCounters counters;
    const Bytes t = Packed(24, 3, 15, 10, 30, 0);
    DecodeClampedPackets(S(Frame(1, 1, 2, {Rec(t, c.values), Rec(t, c.values)})), *log, counters);
    auto rows = log.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const Row& row : rows) {
      EXPECT_EQ(row.time, "20240315103000");
      // The tolerance is ten times narrower than for plain packets, because values as small as
      // -0.0001 have to be told from zero.
      for (std::size_t k = 0; k < c.expected.size(); ++k)
        EXPECT_NEAR(row.values[k], c.expected[k], 2e-5 + std::fabs(c.expected[k]) * 1e-7) << "channel " << k;
    }
  }
}

// Log and counters last through all the replies of a test, which the repeat check depends on, and
// start anew for the next test because GoogleTest creates a fixture object for each.
class PacketDownload : public ::testing::Test {
 protected:
  Log log{2, {0, 1}};
  PackageCounters counters;
  // The first channel holds the package number and the second the record's index, both in tenths,
  // and the minute rises with each record. A row thus tells which package and record it came from.
  // Records are 14 bytes long.
  static Bytes Package(int total, int number, int firstMinute, int count) {
    std::vector<Bytes> recs;
    for (int i = 0; i < count; ++i)
      recs.push_back(Rec(Packed(24, 5, 1, 8, firstMinute + i, 0), Vals().w16(number).pad(2).w16(i).pad(4)));
    return Frame(total, number, count, recs);
  }
  DecodeResult Reply(const Bytes& b) { return DecodePackets(S(b), *log, counters, true); }
};

TEST_F(PacketDownload, ShortRepliesAreIgnoredAndTwentyOneBytesMeanNoLogs) {
  // 21 bytes are a header without records. One byte less is not even that, so the reply is ignored
  // and produces no text.
  EXPECT_TRUE(Reply(Bytes(20, 0)).ignored);
  const DecodeResult r = Reply(Bytes(21, 0));
  EXPECT_FALSE(r.ignored);
  EXPECT_EQ(Texts(r), std::vector<std::string>{"F:No logs."});
  EXPECT_FALSE(r.finish);
  EXPECT_EQ(log.set->SampleCount(), 0u);
}

TEST_F(PacketDownload, RepeatedPackageAddsNoRowsAndLeavesCountersAlone) {
  DecodeResult r = Reply(Package(3, 1, 0, 2));
  EXPECT_EQ(Texts(r), std::vector<std::string>{"P:\r\nDownloading 1 packages, total 3 packages..."});
  EXPECT_FALSE(r.finish);
  r = Reply(Package(3, 1, 0, 2));
  EXPECT_EQ(r.rowsAdded, 0u);
  EXPECT_EQ(counters.LastPackage, 1u);
  EXPECT_EQ(log.set->SampleCount(), 2u);
  // An older package after a newer one is a repeat as well.
  Reply(Package(3, 2, 2, 1));
  // This package 1 has other times and more records than the first one. It is still skipped, since
  // a repeat is recognised by a number not above LastPackage and not by its content.
  r = Reply(Package(3, 1, 9, 4));
  EXPECT_EQ(r.rowsAdded, 0u);
  EXPECT_EQ(counters.LastPackage, 2u);
  EXPECT_EQ(log.set->SampleCount(), 3u);
}

TEST_F(PacketDownload, ARepeatInsideADeliveryIsSkippedAndTheNextPackageDecoded) {
  // The repeated frame must be stepped over by its full length, or the header of package 2 would
  // not be found behind it. The rows are 2 + 3 = 5.
  const DecodeResult r =
      Reply(Cat({Package(2, 1, 0, 2), Package(2, 1, 0, 2), Package(2, 2, 2, 3)}));
  EXPECT_EQ(r.rowsAdded, 5u);
  EXPECT_EQ(counters.LastPackage, 2u);
  EXPECT_TRUE(r.finish);
  // A repeat cut short at the end of the delivery ends the walk without reading past it.
  const Bytes cut = Package(2, 2, 2, 3);
  // Taking 8 bytes off removes the 5-byte trailer and the last 3 bytes of the final record.
  // Package 2 is already known at this point, so the skip has to cope with a length that reaches
  // beyond the data.
  EXPECT_EQ(Reply(Bytes(cut.begin(), cut.end() - 8)).rowsAdded, 0u);
}

TEST_F(PacketDownload, TwoFramesInOneDeliveryAreBothDecoded) {
  const DecodeResult r = Reply(Cat({Package(2, 1, 0, 2), Package(2, 2, 2, 3)}));
  EXPECT_EQ(r.rowsAdded, 5u);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 5u);
  // The last row is record 2 of package 2: minute 2 + 2 = 4, and both channels are 2 / 10.
  ExpectRow(rows[4], "20240501080400", {0.2, 0.2});
  // One delivery yields one progress text, with the number of its latest package, and then the
  // final one.
  EXPECT_EQ(Texts(r), (std::vector<std::string>{"P:\r\nDownloading 2 packages, total 2 packages...",
                                                 "F:\r\nSuccess."}));
  EXPECT_TRUE(r.finish);
  EXPECT_TRUE(r.save);
}

TEST_F(PacketDownload, LastPackageEndsTheDownloadEvenWithAGap) {
  Reply(Package(3, 1, 0, 1));
  // Package 2 never arrives. The end is recognised by a package number equal to the total and not
  // by how many packages were received.
  const DecodeResult r = Reply(Package(3, 3, 5, 1));
  EXPECT_TRUE(r.finish);
  EXPECT_TRUE(r.save);
  EXPECT_EQ(log.set->SampleCount(), 2u);
}

TEST_F(PacketDownload, RecordCountZeroEndsTheWalk) {
  // The frame without records still moves LastPackage to 2, but the walk stops there, so package 3
  // behind it is neither decoded nor taken as the end of the download.
  const DecodeResult r = Reply(Cat({Package(3, 1, 0, 1), Frame(3, 2, 0, {}), Package(3, 3, 5, 1)}));
  EXPECT_EQ(r.rowsAdded, 1u);
  EXPECT_EQ(counters.LastPackage, 2u);
  EXPECT_FALSE(r.finish);
}

// The whole frames at the start of joined read blocks: decoding them loses no row that
// decoding everything at the end would give.
TEST_F(PacketDownload, WholeFramesPrefixStopsAtACutFrameOrOneWithoutRecords) {
  const Bytes one = Package(3, 1, 0, 2);  // 21 + 2 × 14 + 5 bytes
  const Bytes two = Package(3, 2, 2, 3);
  const Bytes both = Cat({one, two});
  struct Case {
    const char* name;
    Bytes pieces;
    std::size_t whole;
  };
  // `one` has 54 bytes and `two` has 68. A frame counts only when its last byte is there, so
  // `both` without its final byte gives 54. The frame without records stops the count in the same
  // place where DecodePackets would stop walking, so what follows it is not handed over too early.
  const Case cases[] = {
      {"nothing", {}, 0},
      {"a header only", Bytes(one.begin(), one.begin() + 21), 0},
      {"one frame", one, one.size()},
      {"one frame and the start of the next", Bytes(both.begin(), both.end() - 1), one.size()},
      {"two frames", both, both.size()},
      {"a frame without records ends it", Cat({one, Frame(3, 2, 0, {}), two}), one.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WholePacketFramesLength(S(c.pieces), *log, true, false), c.whole);
  }
  // Decoding block by block gives the rows of one decode at the end.
  Log atOnce{2, {0, 1}};
  PackageCounters countersAtOnce;
  const Bytes all = Cat({both, Package(3, 3, 5, 4)});
  DecodePackets(S(all), *atOnce, countersAtOnce, true);
  Bytes pending;
  // The 204 bytes arrive in blocks of 30. After 60 bytes the first 54 are decoded and 6 remain;
  // after 150 the next 68 go and 28 remain; the last block completes the 82 bytes of package 3.
  // Nothing may be left over.
  for (std::size_t at = 0; at < all.size(); at += 30) {
    pending.insert(pending.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                   all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + 30)));
    const std::size_t whole = WholePacketFramesLength(S(pending), *log, true, false);
    // An empty reply must not be decoded: anything below 21 bytes is treated as a short reply and
    // not as a step of the download.
    if (whole == 0) continue;
    Reply(Bytes(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole)));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
  }
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(log.Rows().size(), 9u);
  ASSERT_EQ(atOnce.Rows().size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(log.Rows()[i].time, atOnce.Rows()[i].time);
    // The floats are compared exactly, because both logs come from the same bytes through the same
    // decoder.
    EXPECT_EQ(log.Rows()[i].values, atOnce.Rows()[i].values);
  }
  EXPECT_EQ(counters.ReceivedPackages, 3u);
}

// ---- Manual logs ----

TEST(ManualLogs, DecodesTheFirstFrameOnly) {
  Log log(4, {0, 1, 0, 1});
  PackageCounters counters;
  const Bytes rec = Rec(Packed(24, 2, 29, 23, 59, 58), Vals().w16(-5).pad(2).w16(990).w16(1).w16(2));
  // The second frame is well formed and has the next package number, so it would add a row if the
  // decoder walked on as DecodePackets does.
  const Bytes reply = Cat({Frame(1, 1, 1, {rec}, 0x5C), Frame(1, 2, 1, {rec}, 0x5C)});
  const DecodeResult r = DecodeManualLogs(S(reply), *log, counters, true);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 1u);
  ExpectRow(rows[0], "20240229235958", {-0.5, 99.0, 0.1, 0.2});
  EXPECT_EQ(Texts(r), std::vector<std::string>{"F:\r\nSuccess."});
  EXPECT_TRUE(r.finish);
}

TEST(ManualLogs, EmptyRepeatedAndShortReplies) {
  Log log(2, {0, 1});
  PackageCounters counters;
  // 26 bytes are an empty frame, 21 of header and 5 of trailer. One byte less is ignored.
  EXPECT_TRUE(DecodeManualLogs(S(Bytes(25, 0)), *log, counters, true).ignored);
  EXPECT_EQ(Texts(DecodeManualLogs(S(Bytes(26, 0)), *log, counters, true)),
            std::vector<std::string>{"F:\r\nNo MANU logs."});
  counters.LastPackage = 1;
  const Bytes rec = Rec(Packed(24, 1, 1, 0, 0, 0), Vals().pad(10));
  DecodeManualLogs(S(Frame(1, 1, 1, {rec}, 0x5C)), *log, counters, true);
  EXPECT_EQ(log.set->SampleCount(), 0u);
  // The repeat check has to be out of the way first; otherwise package 1 would be skipped for its
  // number and the count of 0 would not be tested. The record bytes are present, so it is the
  // count that prevents a row.
  counters.LastPackage = 0;
  DecodeManualLogs(S(Frame(1, 1, 0, {rec}, 0x5C)), *log, counters, true);
  EXPECT_EQ(log.set->SampleCount(), 0u);
}

// ---- Stream frames ----

struct StreamCase {
  const char* name;
  StreamRecords records;
  int model;
  std::vector<ChannelUnit> units;
  Bytes values;
  std::vector<double> expected;  // empty: no row
};

// A list that covers each record kind and, for type 7, the layouts that depend on the model or the
// units. The expected dew points come from LoggerMagnus, because they are computed while decoding
// and are not part of the record.
std::vector<StreamCase> StreamCases() {
  const double dp = LoggerMagnus(60.0, 25.0);
  // Model 77 cuts to whole units, so -123456 / 10000 gives -12, and model 129 does so for its
  // first two channels only. Model 69 reads its first value as signed 16 bits, turning 65535 into
  // -0.1, but leaves its last unsigned at 6553.5. Model 96 sends coordinates times 100000:
  // 223350000 is 2233.5, or 22 degrees 33.5 minutes. For models 8 and 9 the 32-bit value goes to
  // whichever channel has unit 3. In the last case the third channel stays 0 although 77 was sent.
  return {
      {"type 2, one channel", StreamRecords::Type2, 2, {0}, Vals().w16(-105), {-10.5}},
      {"type 2, with dew point", StreamRecords::Type2, 5, {0, 1, 7}, Vals().w16(250).w16(600), {25, 60, dp}},
      {"type 5/6, one channel", StreamRecords::Type56, 25, {0}, Vals().w16(250).w16(600).pad(2), {25}},
      {"type 5/6, with dew point", StreamRecords::Type56, 32, {0, 1, 7}, Vals().w16(250).w16(600).pad(2), {25, 60, dp}},
      {"type 18", StreamRecords::Type18, 22, {4}, Vals().w32(123456).pad(2), {12345.6}},
      {"type 18, zero is no sample", StreamRecords::Type18, 22, {4}, Vals().w32(0).pad(2), {}},
      {"type 21", StreamRecords::Type21, 21, {17, 18, 19},
       Vals().w16(11).pad(1).w16(-22).pad(1).w16(33), {1.1, -2.2, 3.3}},
      {"type 7, model 77", StreamRecords::Type7, 77, {2}, Vals().w32(-123456).pad(12), {-12}},
      {"type 7, model 97", StreamRecords::Type7, 97, {0, 0, 0, 0, 0, 0, 0, 0},
       Vals().w16(65535).w16(2).pad(8).w16(3).w16(4).w16(5).w16(6).w16(7).w16(8).pad(4),
       {6553.5, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}},
      {"type 7, model 70", StreamRecords::Type7, 70, {10, 10, 2}, Vals().w16(1).w16(2).w16(1500).w16(65000).w16(400),
       {1.5, 65.0, 400}},
      {"type 7, model 71", StreamRecords::Type7, 71, {10, 0, 1}, Vals().w16(215).w16(455).w16(3300).w16(9).pad(2),
       {3.3, 21.5, 45.5}},
      {"type 7, model 72", StreamRecords::Type7, 72, {10, 0, 1}, Vals().w16(215).w16(455).w16(9).w16(3300).pad(2),
       {3.3, 21.5, 45.5}},
      {"type 7, model 129", StreamRecords::Type7, 129, {0, 0, 0, 0},
       Vals().w32(123456).w32(-99999).w32(123456).w32(-5), {12, -9, 12.3456, -0.0005}},
      {"type 7, model 57", StreamRecords::Type7, 57, {0, 0, 0, 0}, Vals().w32(1).w32(2).w32(3).w32(40000),
       {0.0001, 0.0002, 0.0003, 4}},
      {"type 7, model 69 wraps at 32768", StreamRecords::Type7, 69, {0, 1, 0, 1},
       Vals().w32(65535).w16(-1).w16(2).w16(65535), {-0.1, -0.1, 0.2, 6553.5}},
      {"type 7, model 69 below 32768", StreamRecords::Type7, 69, {0, 1, 0, 1},
       Vals().w32(32767).w16(1).w16(2).w16(3), {3276.7, 0.1, 0.2, 0.3}},
      {"type 7, model 96 coordinates", StreamRecords::Type7, 96, {0, 1, 8, 8},
       Vals().w32(215).w16(455).pad(2).w32(223350000).w32(1140000000),
       {21.5, 45.5, 22 + 33 / 60.0 + 5000 / 600000.0, 114.0}},
      {"type 7, pressure first", StreamRecords::Type7, 8, {3, 0, 1}, Vals().w32(10132).w16(215).w16(455),
       {1013.2, 21.5, 45.5}},
      {"type 7, pressure last", StreamRecords::Type7, 9, {0, 1, 3}, Vals().w32(10132).w16(215).w16(455),
       {21.5, 45.5, 1013.2}},
      {"type 7, three temperatures", StreamRecords::Type7, 9, {0, 0, 0}, Vals().w32(-10).w16(215).w16(455),
       {-1, 21.5, 45.5}},
      {"type 7, dew point channel", StreamRecords::Type7, 1, {0, 1, 7}, Vals().w32(250).w16(600).pad(2),
       {25, 60, dp}},
      {"type 7, two channels", StreamRecords::Type7, 3, {0, 0}, Vals().w32(250).w16(600).pad(2), {25, 60}},
      {"type 7, three channels without dew point", StreamRecords::Type7, 1, {0, 1, 8},
       Vals().w32(250).w16(600).w16(77), {25, 60, 0}},
  };
}

TEST(DecodeStreamFrames, ValuesFollowTheRecordTables) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    Log log(c.model, {});
    log.set->ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t i = 0; i < c.units.size(); ++i) log.set->SetChannelUnit(c.units[i], i);
    PackageCounters counters;
    const Bytes t = Packed(25, 12, 31, 23, 59, 30);
    // Same package numbers twice: streams have no repeat test.
    const Bytes stream = Cat({Frame(2, 1, 1, {Rec(t, c.values)}), Frame(2, 1, 1, {Rec(t, c.values)})});
    const DecodeResult r = DecodeStreamFrames(S(stream), c.records, *log, counters);
    auto rows = log.Rows();
    // A case without expected values must give no rows at all. Otherwise both frames count,
    // although they carry the same package number, which DecodePackets would have skipped.
    ASSERT_EQ(rows.size(), c.expected.empty() ? 0u : 2u);
    EXPECT_EQ(r.rowsAdded, rows.size());
    EXPECT_EQ(counters.TotalPackages, 2u);
    for (const Row& row : rows) {
      EXPECT_EQ(row.time, "20251231235930");
      for (std::size_t k = 0; k < c.expected.size(); ++k)
        EXPECT_NEAR(row.values[k], c.expected[k], 2e-4 + std::fabs(c.expected[k]) * 1e-7) << "channel " << k;
    }
  }
}

TEST(DecodeStreamFrames, ZeroValueRecordLeavesItsRowToTheNext) {
  Log log(22, {4});
  PackageCounters counters;
  // The middle record is no sample. Its time must not remain in the row, so the second row has to
  // show 00:02:00 and not 00:01:00.
  const Bytes stream = Frame(1, 1, 3, {Rec(Packed(24, 1, 1, 0, 0, 0), Vals().w32(5).pad(2)),
                                       Rec(Packed(24, 1, 1, 0, 1, 0), Vals().w32(0).pad(2)),
                                       Rec(Packed(24, 1, 1, 0, 2, 0), Vals().w32(-7).pad(2))});
  DecodeStreamFrames(S(stream), StreamRecords::Type18, *log, counters);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 2u);
  ExpectRow(rows[0], "20240101000000", {0.5});
  ExpectRow(rows[1], "20240101000200", {-0.7});
}

// ---- Memory blocks ----

Bytes Block(const Bytes& start, std::uint32_t interval, const std::vector<int>& samples) {
  // A 6-byte start mark, 4 bytes of start time and 4 bytes with the interval in seconds come to 14
  // bytes, followed by samples of 16 bits. Samples carry no time of their own; theirs is the start
  // plus index times interval.
  Bytes b{0x24, 0x10, 0xA5, 0xA5, 0x00, 0x00};
  Add(b, start);
  Le32(b, interval);
  for (int s : samples) Le16(b, s);
  return b;
}
// Eight bytes stand between the last sample and the end marker and do not belong to the samples.
const Bytes kEnd8{1, 2, 3, 4, 5, 6, 7, 8};
const Bytes kEndMarker{0x08, 0x12, 0x5A, 0x5A};
// Ends a capture and closes a block that is still open at that point.
const Bytes kTrailer{0x66, 0x29, 0x7D, 0x7E, 0x04};
// 15 bytes in front of the first block. The type 16 captures add one more, because their records
// begin at offset 16.
const Bytes kHead{0x01, 0x16, 0x7B, 0x28, 'P', 'V', '2', '7', '0', '0', '0', '0', '0', '1', 0x58};

TEST(DecodeBlocks, EachMarkerClosesTheOpenBlock) {
  Log log(37, {0, 1, 7});
  const Bytes t = Packed(23, 12, 31, 23, 58, 0);
  // The first block is closed by the start of the next, the second by the end marker and the third
  // by the trailer. If the eight bytes before the end marker were not left out, they would add two
  // samples of four bytes to the second block. The first block also runs across midnight into the
  // new year, so times must be calculated with the calendar.
  const Bytes stream = Cat({kHead,
                            Block(t, 60, {215, 600, 216, 610, 217, 620}),  // closed by the next start
                            Block(Packed(24, 6, 1, 12, 0, 0), 1, {-5, 100}), kEnd8, kEndMarker,
                            Block(Packed(24, 6, 2, 0, 0, 0), 3600, {1, 2}), kTrailer});
  const DecodeResult r = DecodeBlocks(S(stream), 4, *log);
  EXPECT_EQ(r.invalidStartTimes, 0u);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 5u);
  ExpectRow(rows[0], "20231231235800", {21.5, 60, LoggerMagnus(60, 21.5)});
  ExpectRow(rows[1], "20231231235900", {21.6, 61, LoggerMagnus(61, 21.6)});
  ExpectRow(rows[2], "20240101000000", {21.7, 62, LoggerMagnus(62, 21.7)});
  EXPECT_EQ(rows[3].time, "20240601120000");
  EXPECT_NEAR(rows[3].values[0], -0.5, 1e-5);
  EXPECT_NEAR(rows[3].values[1], 10.0, 1e-5);
  EXPECT_EQ(rows[4].time, "20240602000000");
  EXPECT_EQ(r.rowsAdded, 5u);
}

TEST(DecodeBlocks, FourteenByteBlockHasNoSampleAndLeftoverBytesAreNoSample) {
  Log log(38, {0});
  // The first block ends right after its 14-byte header. The second holds 5 bytes, enough for one
  // sample of 4.
  const Bytes stream = Cat({kHead, Block(Packed(24, 1, 1, 0, 0, 0), 60, {}),
                            Block(Packed(24, 1, 1, 0, 0, 0), 60, {5, 6}), Bytes{0x77}, kTrailer});
  DecodeBlocks(S(stream), 4, *log);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 1u);  // one 4-byte sample; the odd byte is no sample
  ExpectRow(rows[0], "20240101000000", {0.5});
}

TEST(DecodeBlocks, TwoBytesPerSample) {
  Log log(23, {0});
  // The same six value bytes that would make one sample of four bytes make three of two. The times
  // at half-hour steps reach 29 February, so leap years have to be respected.
  const Bytes stream = Cat({kHead, Block(Packed(24, 2, 28, 23, 0, 0), 1800, {10, -20, 30}), kTrailer});
  DecodeBlocks(S(stream), 2, *log);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 3u);
  ExpectRow(rows[0], "20240228230000", {1.0});
  ExpectRow(rows[1], "20240228233000", {-2.0});
  ExpectRow(rows[2], "20240229000000", {3.0});
}

TEST(DecodeBlocks, InvalidStartTimeBecomesTheFirstOf2010) {
  // Each entry has one field out of range. Years up to 2010 count as invalid, and so does hour 24,
  // which the clamped packets accept.
  const std::vector<Bytes> invalid = {Packed(10, 5, 5, 5, 5, 5), Packed(24, 0, 5, 5, 5, 5),
                                      Packed(24, 13, 5, 5, 5, 5), Packed(24, 5, 0, 5, 5, 5),
                                      Packed(24, 5, 5, 24, 5, 5), Packed(24, 5, 5, 5, 60, 5),
                                      Packed(24, 5, 5, 5, 5, 60)};
  for (const Bytes& t : invalid) {
    Log log(38, {0});
    // Both blocks start again at the replacement time, so the third row repeats the time of the
    // first. The counter goes up once for each block and not for each sample.
    const Bytes stream = Cat({kHead, Block(t, 10, {1, 0, 2, 0}), Block(t, 10, {3, 0}), kTrailer});
    const DecodeResult r = DecodeBlocks(S(stream), 4, *log);
    EXPECT_EQ(r.invalidStartTimes, 2u);
    auto rows = log.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].time, "20100101000000");
    EXPECT_EQ(rows[1].time, "20100101000010");
    EXPECT_EQ(rows[2].time, "20100101000000");
  }
  // 2011 is the first year that is accepted, so this start time has to be kept.
  Log log(38, {0});
  DecodeBlocks(S(Cat({kHead, Block(Packed(11, 1, 1, 0, 0, 0), 1, {1, 0}), kTrailer})), 4, *log);
  ASSERT_EQ(log.Rows().size(), 1u);
  EXPECT_EQ(log.Rows()[0].time, "20110101000000");
}

TEST(DecodeBlocks, ClosedBlockIsNotDecodedAgainByTheTrailer) {
  Log log(38, {0});
  // The end marker has already closed the block. If it stayed open until the trailer, its two
  // samples would be added a second time.
  const Bytes stream =
      Cat({kHead, Block(Packed(24, 1, 1, 0, 0, 0), 60, {1, 0, 2, 0}), kEnd8, kEndMarker, kTrailer});
  DecodeBlocks(S(stream), 4, *log);
  EXPECT_EQ(log.set->SampleCount(), 2u);
}

// ---- Type 16 ----

TEST(Type16Frame, RecordsFromOffsetSixteenUpToTheTrailer) {
  Log log(39, {0, 0});
  // This layout has no record count. Records of 8 bytes follow each other from offset 16 until the
  // 5 bytes of trailer, so the number of rows depends on the length alone.
  Bytes stream(kHead.begin(), kHead.end());
  stream.push_back(0x00);  // 16 bytes of header
  Add(stream, Rec(Packed(24, 7, 4, 9, 15, 0), Vals().w16(-15).w16(300)));
  Add(stream, Rec(Packed(24, 7, 4, 9, 16, 0), Vals().w16(16).w16(301)));
  Add(stream, kTrailer);
  const DecodeResult r = DecodeType16Frame(S(stream), *log);
  auto rows = log.Rows();
  ASSERT_EQ(rows.size(), 2u);
  ExpectRow(rows[0], "20240704091500", {-1.5, 30.0});
  ExpectRow(rows[1], "20240704091600", {1.6, 30.1});
  EXPECT_EQ(r.rowsAdded, 2u);
}

// ---- The quiet ReplyTimer tick ----

struct TickCase {
  const char* name;
  int type;
  int variant;
  int model;
  Bytes stream;
  std::vector<std::string> texts;
  std::uint32_t rows;
  bool standby;
};

TEST(DecodeCapturedStream, PicksTheDecoderAndTheTextsOfTheType) {
  const Bytes t = Packed(24, 1, 1, 0, 0, 0);
  // 42 bytes long with four 16-bit values: type 4 reads them as four samples of two bytes, types 3
  // and 6 as two samples of four.
  const Bytes blockStream = Cat({kHead, Block(t, 60, {1, 2, 3, 4}), kTrailer});
  const Bytes f56 = Frame(1, 1, 1, {Rec(t, Vals().w16(1).w16(2).pad(2))});
  const Bytes f7 = Frame(1, 1, 1, {Rec(t, Vals().w32(1).w16(2).w16(3))});
  const Bytes f21 = Frame(1, 1, 1, {Rec(t, Vals().w16(1).pad(1).w16(2).pad(1).w16(3))});
  const Bytes f2 = Frame(1, 1, 1, {Rec(t, Vals().w16(1))});
  const Bytes f18 = Frame(1, 1, 1, {Rec(t, Vals().w32(1).pad(2))});
  const std::string got = "F:Received total data: ";
  // Pairs of cases mark the thresholds: type 16 finds no logs at 19 bytes but reports the size at
  // 20, and type 6 decodes the block stream of 42 bytes but not its first 40. The variant matters
  // for type 6, which reads frames with 10 and memory blocks with 20, while type 5 reads frames
  // even with 20. Packet types are not decoded here and give no text.
  const std::vector<TickCase> cases = {
      {"type 2 empty", 2, 0, 5, Bytes(21, 0), {"F:No logs were found."}, 0, false},
      {"type 2", 2, 0, 5, f2, {got + std::to_string(f2.size()) + " bytes!", "F:Succeeded to download all the logs."}, 1, false},
      {"type 4 blocks", 4, 0, 23, blockStream,
       {got + std::to_string(blockStream.size()) + " bytes!", "F:Succeeded to download all the logs."}, 4, false},
      {"type 3 nothing", 3, 0, 37, Bytes{}, {"F:No logs were found."}, 0, false},
      {"type 3 no blocks", 3, 0, 37, Bytes(30, 0), {got + "30 bytes!", "F:No logs."}, 0, false},
      {"type 3", 3, 0, 37, blockStream,
       {got + std::to_string(blockStream.size()) + " bytes!", "F:Succeeded to download all the logs."}, 2, false},
      {"type 16, 19 bytes", 16, 0, 39, Bytes(19, 0), {"F:No logs were found."}, 0, false},
      {"type 16, 20 bytes", 16, 0, 39, Bytes(20, 0), {got + "20 bytes!", "F:No logs."}, 0, false},
      {"type 21 empty", 21, 0, 21, Bytes(21, 0), {"F:No logs were found."}, 0, false},
      {"type 21", 21, 0, 21, f21, {"F:<keep>", "F:\r\nSuccess."}, 1, true},
      {"type 7", 7, 0, 1, f7, {"F:<keep>", "F:\r\nSuccess."}, 1, true},
      {"type 7 empty", 7, 0, 1, Bytes{}, {"F:<keep>", "F:No logs."}, 0, true},
      {"type 19, model 70", 19, 0, 70, f7, {"F:<keep>", "F:\r\nSuccess."}, 1, true},
      {"type 5", 5, 20, 1, f56, {"F:<keep>", "F:Success."}, 1, true},
      {"type 6, variant 10", 6, 10, 25, f56, {"F:<keep>", "F:Success."}, 1, true},
      {"type 6, blocks", 6, 20, 25, blockStream, {"F:<keep>", "F:Success."}, 2, true},
      {"type 6, under 41 bytes", 6, 20, 25, Bytes(blockStream.begin(), blockStream.begin() + 40),
       {"F:<keep>", "F:No logs."}, 0, true},
      {"type 18", 18, 0, 22, f18, {"F:<keep>", "F:Success."}, 1, true},
      {"packet type", 1, 0, 2, Bytes{}, {}, 0, false},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    Log log(c.model, {0});
    PackageCounters counters;
    const DecodeResult r = DecodeCapturedStream(S(c.stream), {c.type, c.variant}, *log, counters);
    EXPECT_EQ(Texts(r), c.texts);
    EXPECT_EQ(r.rowsAdded, c.rows);
    EXPECT_EQ(log.set->SampleCount(), c.rows);
    EXPECT_EQ(r.save, c.rows > 0);
    EXPECT_EQ(r.standbyAfter, c.standby);
    // rfind with position 0 tests whether the last text starts with the phrase. The download
    // finishes whenever there is a text, except after "No logs were found.".
    EXPECT_EQ(r.finish, !c.texts.empty() && c.texts.back().rfind("F:No logs were found.", 0) != 0);
  }
}

// ---- Truncation, lying counts and the row bound ----

struct Capture {
  const char* name;
  int model;
  std::vector<ChannelUnit> units;
  Bytes bytes;
  std::function<DecodeResult(std::span<const std::uint8_t>, LogDataSet&)> decode;
};

std::vector<Capture> Captures() {
  std::vector<Capture> out;
  const Bytes t = Packed(24, 8, 8, 8, 8, 8);
  // Makes two frames whose records have `size` bytes including the 4 of time; the size must be the
  // one the decoder steps by for that model. The filler depends on record and position, so a row
  // read from a shifted place differs from the full decode.
  const auto frames = [&](int size, int count) {
    std::vector<Bytes> recs;
    for (int i = 0; i < count; ++i) {
      Bytes r = Rec(Packed(24, 8, 8, 8, 8, i), Bytes{});
      for (int k = 4; k < size; ++k) r.push_back(static_cast<std::uint8_t>(i * 7 + k));
      recs.push_back(r);
    }
    return Cat({Frame(2, 1, count, recs), Frame(2, 2, count, recs)});
  };
  const auto stream = [](StreamRecords kind) {
    // `kind` is captured by value because the returned function outlives the call that made it.
    // The counters are new on each call; carried over between cuts, they would make packet
    // decoders skip everything as repeats.
    return [kind](std::span<const std::uint8_t> b, LogDataSet& log) {
      PackageCounters c;
      return DecodeStreamFrames(b, kind, log, c);
    };
  };
  out.push_back({"packets", 6, {0, 1, 7, 0, 1, 7}, frames(14, 3), [](auto b, LogDataSet& log) {
                   PackageCounters c;
                   return DecodePackets(b, log, c, true);
                 }});
  out.push_back({"clamped packets", 128, {0, 0, 0}, frames(16, 3), [](auto b, LogDataSet& log) {
                   PackageCounters c;
                   return DecodeClampedPackets(b, log, c);
                 }});
  out.push_back({"manual", 2, {0, 1}, frames(14, 3), [](auto b, LogDataSet& log) {
                   PackageCounters c;
                   return DecodeManualLogs(b, log, c, true);
                 }});
  out.push_back({"type 2", 5, {0, 1, 7}, frames(8, 3), stream(StreamRecords::Type2)});
  out.push_back({"type 5/6", 32, {0, 1, 7}, frames(10, 3), stream(StreamRecords::Type56)});
  out.push_back({"type 7", 97, {0, 0, 0, 0, 0, 0, 0, 0}, frames(32, 3), stream(StreamRecords::Type7)});
  out.push_back({"type 18", 22, {4}, frames(10, 3), stream(StreamRecords::Type18)});
  out.push_back({"type 21", 21, {17, 18, 19}, frames(12, 3), stream(StreamRecords::Type21)});
  out.push_back({"blocks", 37, {0, 1, 7},
                 Cat({kHead, Block(t, 60, {1, 2, 3, 4, 5, 6}), Block(t, 30, {7, 8}), kEnd8, kEndMarker,
                      Block(t, 5, {9, 10, 11, 12}), kTrailer}),
                 [](auto b, LogDataSet& log) { return DecodeBlocks(b, 4, log); }});
  Bytes f16(kHead.begin(), kHead.end());
  f16.push_back(0);
  for (int i = 0; i < 4; ++i) Add(f16, Rec(Packed(24, 1, 1, 1, 1, i), Vals().w16(i).w16(-i)));
  Add(f16, kTrailer);
  out.push_back({"type 16", 39, {0, 0}, f16, [](auto b, LogDataSet& log) { return DecodeType16Frame(b, log); }});
  return out;
}

// Each capture is decoded whole and then at each length from 0 to full. A shorter input may give
// fewer rows, but those it gives must equal the first rows of the full decode, so a half-received
// record must not appear.
TEST(Truncation, EveryCutOfEveryCaptureDecodesAPrefix) {
  for (const Capture& c : Captures()) {
    SCOPED_TRACE(c.name);
    Log log(c.model, {});
    log.set->ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t i = 0; i < c.units.size(); ++i) log.set->SetChannelUnit(c.units[i], i);
    c.decode(S(c.bytes), *log);
    // Rows makes copies, so the reference survives the ClearRows below. It must not be empty, or
    // the comparisons would pass without testing anything.
    const std::vector<Row> full = log.Rows();
    ASSERT_GT(full.size(), 0u);
    for (std::size_t len = 0; len <= c.bytes.size(); ++len) {
      log.set->ClearRows();
      // An exact-size copy, so that a read past the cut is a read past the allocation.
      const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(len));
      c.decode(S(cut), *log);
      const std::vector<Row> rows = log.Rows();
      ASSERT_LE(rows.size(), full.size()) << len;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].time, full[i].time) << "cut at " << len << ", row " << i;
        ASSERT_EQ(rows[i].values, full[i].values) << "cut at " << len << ", row " << i;
      }
    }
  }
}

TEST(Truncation, CountsThatClaimMoreThanIsThereKeepTheWholeRecords) {
  Log log(32, {0, 1, 7});
  PackageCounters counters;
  // The header claims 255 records, but only two of 10 bytes and one stray byte follow. The decoder
  // has to limit the count by the bytes that are there.
  Bytes stream = Frame(1, 1, 255, {Rec(Packed(24, 1, 1, 0, 0, 0), Vals().w16(1).w16(2).pad(2)),
                                   Rec(Packed(24, 1, 1, 0, 0, 1), Vals().w16(3).w16(4).pad(2))});
  stream.erase(stream.end() - 5, stream.end());  // no trailer
  stream.push_back(0xAA);  // part of a third record
  // `stream` may keep spare room behind its data after the erase; the copy is made from the
  // remaining bytes only.
  const Bytes exact(stream);
  const DecodeResult r = DecodeStreamFrames(S(exact), StreamRecords::Type56, *log, counters);
  EXPECT_EQ(r.rowsAdded, 2u);
  // `cut` tells that the log ran out of rows, not that input was missing, so it stays false here.
  EXPECT_FALSE(r.cut);
  ASSERT_EQ(log.Rows().size(), 2u);
  ExpectRow(log.Rows()[1], "20240101000001", {0.3, 0.4, LoggerMagnus(0.4, 0.3)});
}

// Every capture holds five samples while the log has room for two, so each decoder has to stop in
// the middle of its input. The dispatcher is among them, to show that it passes the flag on.
TEST(RowBound, DecodingStopsAtTheLastRowAndSaysTheLogWasCut) {
  const Bytes t = Packed(24, 1, 1, 0, 0, 0);
  std::vector<Bytes> recs(5, Rec(t, Vals().w16(1).w16(2).pad(2)));
  const Bytes frames = Frame(1, 1, 5, recs);
  // An interval of 0 gives all samples the start time, so the same time check below fits each of
  // the decoders.
  const Bytes blocks = Cat({kHead, Block(t, 0, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0}), kTrailer});
  Bytes f16(kHead.begin(), kHead.end());
  f16.push_back(0);
  for (int i = 0; i < 5; ++i) Add(f16, Rec(t, Vals().w16(i).w16(i)));
  Add(f16, kTrailer);
  const std::vector<std::function<DecodeResult(LogDataSet&)>> decoders = {
      [&](LogDataSet& log) {
        PackageCounters c;
        return DecodeStreamFrames(S(frames), StreamRecords::Type56, log, c);
      },
      [&](LogDataSet& log) { return DecodeBlocks(S(blocks), 4, log); },
      [&](LogDataSet& log) { return DecodeType16Frame(S(f16), log); },
      [&](LogDataSet& log) {
        PackageCounters c;
        return DecodeCapturedStream(S(frames), {5, 10}, log, c);
      },
  };
  Log log(25, {0});
  // One value for the single channel of this log. Filler rows are dated 2000, so the check of the
  // last row proves that it was written by the decoder.
  const float filler[1] = {9.0f};
  for (const auto& decode : decoders) {
    // The log has to be filled again for each decoder, as the one before left it full.
    log.set->ClearRows();
    while (log.set->SampleCount() < kMaxRows - 2) log.set->AppendRow(std::span<const char>("20000101000000", 14), filler);
    const DecodeResult r = decode(*log);
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.rowsAdded, 2u);
    EXPECT_EQ(log.set->SampleCount(), kMaxRows);
    EXPECT_EQ(log.set->SampleTime(kMaxRows - 1), "20240101000000");
  }
}

// What Connect may take for the rest of a download: frames of a download reply whose counters
// make sense, or the logger's memory blocks; never another device's data or other replies.
TEST(LooksLikeDownloadData, OnlyDownloadFramesAndMemoryBlocks) {
  const Bytes record = Rec(Packed(26, 12, 1, 8, 0, 0), Vals().w16(205).w16(500));
  const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  const Bytes frame = Frame(3, 2, 1, {record});
  // The frame is 21 + 8 + 5 = 34 bytes long, so this keeps the last four bytes of its trailer.
  // Alone they must not be taken for a download; in front of another frame they must not hide its
  // head.
  const Bytes tail(frame.begin() + 30, frame.end());
  struct Case {
    const char* name;
    Bytes piece;
    bool download;
  };
  // The counters have to satisfy 1 <= package <= total, which rules out package 0, package 4 of 3
  // and a total of 0. The configuration reply has the same counters as the accepted packet frame
  // and is refused for its command alone. The head cut at 18 bytes includes the total but ends
  // before the package number. A memory block is recognised by its start or end mark, at any
  // distance from the beginning.
  const Case cases[] = {
      {"a packet frame", frame, true},
      {"a stream frame behind the end of another", Cat({tail, Frame(40, 7, 1, {record}, 0x5E)}), true},
      {"a manual-log frame", Frame(1, 1, 1, {record}, 0x5C), true},
      {"a memory block's start", Cat({Bytes(9, 0x11), {0x24, 0x10, 0xA5, 0xA5}, Bytes(30, 0x22)}), true},
      {"a memory block's end", Cat({Bytes(40, 0x11), {0x08, 0x12, 0x5A, 0x5A}}), true},
      {"a frame's middle only", tail, false},
      {"a position sentence", Bytes(sentence.begin(), sentence.end()), false},
      {"package 0", Frame(3, 0, 1, {record}), false},
      {"a package past the total", Frame(3, 4, 1, {record}), false},
      {"no total", Frame(0, 0, 0, {}), false},
      {"a configuration reply", Frame(3, 2, 1, {record}, 0x54), false},
      {"a frame head cut before its counters", Bytes(frame.begin(), frame.begin() + 18), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksLikeDownloadData(S(c.piece)), c.download) << c.name;
  }
}

}  // namespace
}  // namespace datrel
