// Downloads as the PC side receives them. The readers here are written from the byte layouts
// of the frames, blocks and records, apart from the emulator's encoders, and the expected times
// come from the standard calendar, so the two sides check each other.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/emulator.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string_view>;
using namespace std::chrono;

// ExpectStreamPacing requires the pauses inside a stream to stay strictly below this many
// milliseconds.
constexpr int kReadGapMs = 130;

// Options that are not given keep their defaults, which several tests rely on. A refused option is
// reported without stopping the test, as ASSERT macros need a void function, and default settings
// are returned.
EmulatorSettings Settings(Args args) {
  const auto parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.commandLine) << parsed.error;
  return parsed.commandLine ? parsed.commandLine->settings : EmulatorSettings{};
}

// Takes the emulator by reference, so requests sent one after the other meet the same state;
// Download() uses this for its two-step exchange. The frame carries the emulator's own id.
std::vector<Action> Ask(Emulator& e, std::uint8_t command, const Bytes& data = {}) {
  return e.Feed(BuildFrame(e.Settings().id, command, data), 19200);
}

// Pauses and hang-ups are left out, so the readers below do not depend on where a stream was split
// into writes.
Bytes Joined(const std::vector<Action>& actions) {
  Bytes out;
  for (const auto& a : actions) {
    if (const auto* w = std::get_if<Write>(&a)) out.insert(out.end(), w->bytes.begin(), w->bytes.end());
  }
  return out;
}

// Unlike Joined() this keeps the borders between writes, which lets a test count how many pieces
// were sent.
std::vector<Bytes> Pieces(const std::vector<Action>& actions) {
  std::vector<Bytes> out;
  for (const auto& a : actions) {
    if (const auto* w = std::get_if<Write>(&a)) out.push_back(w->bytes);
  }
  return out;
}

// The result is unsigned; callers that expect a signed number cast it to the wire width
// themselves. At most 4 bytes fit, since a larger n would shift by 32 bits or more. Reading past
// the end throws from at().
std::uint32_t Le(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{b.at(at + i)} << (8 * i);
  return v;
}

// Plain numbers without any range check, so an impossible date such as month 13 survives unpacking
// and can be examined.
struct Fields {
  int year, month, day, hour, minute, second;
};

// Bits from the low end: second 6, minute 6, hour 5, day 5, month 4, year 6.
Fields Unpack(const Bytes& b, std::size_t at) {
  // 2026-12-01 08:00:00 is the word 0x6B028000: shifting by 26 gives 26, by 22 with mask 15 gives
  // 12, by 17 with mask 31 gives 1, and by 12 with mask 31 gives 8. The six year bits reach from
  // 2000 to 2063.
  const std::uint32_t w = Le(b, at, 4);
  return {2000 + int(w >> 26), int(w >> 22 & 15), int(w >> 17 & 31),
          int(w >> 12 & 31),   int(w >> 6 & 63),  int(w & 63)};
}

// Splits the time into the calendar day and the rest since midnight. 2026-12-01 08:00:00 becomes
// "20261201080000", the same 14 digits as the overload for Fields produces, so the two can be
// compared as strings.
std::string Text(sys_seconds t) {
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char out[64];
  std::snprintf(out, sizeof out, "%04d%02u%02u%02d%02d%02d", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()));
  return out;
}

// Prints the numbers as they were received. An impossible date is not rolled over into a valid one
// and therefore shows up as a difference in the text.
std::string Text(const Fields& f) {
  char out[64];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return out;
}

// Needed where seconds are added to a received time. The year and month must be valid, because the
// standard leaves the day count unspecified otherwise; a block with month 13 must not be passed
// in.
sys_seconds At(const Fields& f) {
  return sys_days{year{f.year} / f.month / f.day} + hours{f.hour} + minutes{f.minute} +
         seconds{f.second};
}

// The value patterns of the log memory, as the usage states them: 20.0 + 0.1k, 50 + k mod 10,
// then 10c + 0.1k.
double Pattern(int channel, std::size_t record) {
  // The values repeat after 400 records, so record 400 equals record 0. For record 45, channel 0
  // gives 24.5, channel 1 gives 55 and channel 3 gives 34.5.
  const std::size_t k = record % 400;
  if (channel == 0) return 20.0 + 0.1 * double(k);
  if (channel == 1) return 50.0 + double(k % 10);
  return 10.0 * channel + 0.1 * double(k);
}

enum class Wire { I16, U16, I32 };
// Where one channel value sits in a record and how it is scaled. The offset counts from the start
// of the record, whose first four bytes hold the packed time, and the channel selects the pattern
// in Pattern(). The rows fill this by position.
struct Wf {
  std::size_t offset;
  Wire wire;
  int channel;
  double divisor;
  bool quotient = false;  // integer quotient, then float
};

double Read(const Bytes& b, std::size_t at, const Wf& f) {
  switch (f.wire) {
    // The cast to 16 bits restores the sign: the bytes FB FF read as 0xFFFB become -5. The U16
    // case skips it, so there the same bytes give 65531.
    case Wire::I16: return double(std::int16_t(Le(b, at + f.offset, 2)));
    case Wire::U16: return double(Le(b, at + f.offset, 2));
    case Wire::I32: return double(std::int32_t(Le(b, at + f.offset, 4)));
  }
  return 0;
}

double Decoded(const Bytes& b, std::size_t at, const Wf& f) {
  const double raw = Read(b, at, f);
  // With a quotient field a raw 203000 and a divisor of 10000 give 20, not 20.3, and Expected()
  // drops the fraction in the same way.
  return f.quotient ? std::trunc(raw / f.divisor) : raw / f.divisor;
}

double Expected(const Wf& f, std::size_t k) {
  const double v = Pattern(f.channel, k);
  // A divisor of 1 leaves no room for a fraction on the wire, so the pattern is cut to a whole
  // number there too. The small addend keeps a sum that should be whole, but came out a hair below
  // it in floating point, from losing a full unit.
  return f.quotient || f.divisor == 1 ? std::trunc(v + 1e-9) : v;
}

// Holds the position of the record instead of a copy, so Decoded() has to be given the same joined
// bytes that were walked.
struct Row {
  std::string time;
  std::size_t at;  // record start in the joined bytes
};

// The package header as received: total and number are 2-byte values, count is a single byte.
struct FrameInfo {
  unsigned total, number, count;
};

// Walks download frames: head, id, command, unused, total, number, count, records, check, tail.
std::vector<Row> WalkFrames(const Bytes& s, std::uint8_t command, std::size_t recordSize,
                            std::vector<FrameInfo>& frames) {
  std::vector<Row> rows;
  std::size_t p = 0;
  // A frame needs 21 bytes before its records and 5 after them, so 45 records of 14 bytes make
  // frames of 306, 306 and 96 bytes. A rest shorter than 21 bytes ends the walk without a message,
  // which is why callers check the number of rows or packages themselves.
  while (p + 21 <= s.size()) {
    EXPECT_EQ(Bytes(s.begin() + p, s.begin() + p + 4), (Bytes{0x01, 0x16, 0x7B, 0x28}));
    EXPECT_EQ(s[p + 14], command);
    const FrameInfo f{unsigned(Le(s, p + 16, 2)), unsigned(Le(s, p + 18, 2)), s[p + 20]};
    frames.push_back(f);
    const std::size_t end = p + 21 + f.count * recordSize;
    // A wrong record size or a cut frame would make the checks below read beyond the buffer, so
    // this reports a failure and leaves the loop first.
    if (end + 5 > s.size()) {
      ADD_FAILURE() << "frame runs past the bytes";
      break;
    }
    std::uint8_t x = 0;
    // Runs from the id to the last record byte. The four head bytes are not part of the sum, nor
    // are the check code and the tail.
    for (std::size_t i = p + 4; i < end; ++i) x ^= s[i];
    EXPECT_EQ(s[end], x) << "check code of package " << f.number;
    EXPECT_EQ(Bytes(s.begin() + end + 1, s.begin() + end + 5), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
    for (std::size_t r = 0; r < f.count; ++r) {
      const std::size_t at = p + 21 + r * recordSize;
      rows.push_back({Text(Unpack(s, at)), at});
    }
    // An empty frame ends the walk; its header has been recorded, but it adds no row.
    if (f.count == 0) break;
    p = end + 5;
  }
  return rows;
}

// Marker-delimited blocks after the 15-byte frame start; the last ends at check code and tail.
struct Block {
  // Kept as raw fields, since the time in a block may be deliberately impossible.
  Fields start;
  std::uint32_t interval;
  // Positions in the joined bytes, with end one past the last sample byte.
  std::size_t first, end;  // sample bytes
};
std::vector<Block> ReadBlocks(const Bytes& s) {
  const Bytes head{0x24, 0x10, 0xA5, 0xA5};
  const Bytes tail{0x08, 0x12, 0x5A, 0x5A};
  // The length test comes first, so the comparison cannot run past the end of the bytes.
  auto at = [&](std::size_t p, const Bytes& m) {
    return p + 4 <= s.size() && std::equal(m.begin(), m.end(), s.begin() + p);
  };
  std::vector<std::size_t> starts;
  // Collects the block starts first, because a block without a closing marker is bounded by the
  // start of the next one.
  for (std::size_t p = 15; p + 4 <= s.size(); ++p) {
    if (at(p, head)) starts.push_back(p);
  }
  std::vector<Block> out;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t s0 = starts[i];
    // A provisional end, used when no closing marker turns up: the next block start or, for the
    // last block, the five bytes of check code and tail.
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : s.size() - 5;
    for (std::size_t p = s0 + 14; p + 4 <= end; ++p) {
      if (at(p, tail)) {
        // Eight bytes between the samples and the closing marker are not samples. With the marker
        // 102 bytes after the block start, the samples run from 14 to 93, which is 80 bytes or
        // twenty samples of four.
        end = p - 8;
        break;
      }
    }
    // Counted from the block start, the packed time is at 6, the interval at 10 and the first
    // sample at 14.
    out.push_back({Unpack(s, s0 + 6), std::uint32_t(Le(s, s0 + 10, 4)), s0 + 14, end});
  }
  return out;
}

// Pieces of a stream come under the read gap and each passes the PC side's entry test.
void ExpectStreamPacing(const std::vector<Action>& actions) {
  for (const auto& a : actions) {
    if (const auto* p = std::get_if<Pause>(&a)) {
      EXPECT_GT(p->ms, 0);
      EXPECT_LT(p->ms, kReadGapMs);
    }
    if (const auto* w = std::get_if<Write>(&a)) {
      // The size limits hold for the last piece as well, so whatever splits a stream must not
      // leave a short tail on its own. With 1030 bytes, a full piece of 1024 would leave 6 and
      // fail here.
      EXPECT_GE(w->bytes.size(), 18u);
      EXPECT_NE(w->bytes.size(), 17u);
      EXPECT_LE(w->bytes.size(), 1024u);
    }
  }
}

// Must match the emulator's default log start, which the options test checks separately. Tests
// that give no --log-start count their expected times from here.
const sys_seconds kDefaultStart = sys_days{2026y / 12 / 1} + 8h;

// --- frames: packets, streams and the availability exchange ---

enum class Ask59 { No, Yes };
// One row per record layout. Record bytes that no field mentions are not compared, so a row may
// describe part of a record; gas_time_only checks nothing but the time.
struct FrameCase {
  const char* name;
  Args args;
  // Yes means that a 0x59 exchange comes first and the records are then requested with 0x5D; No
  // means a plain 0x57.
  Ask59 availability;
  std::uint8_t reply;
  // Includes the four bytes of the packed time. WalkFrames() steps by this size, so a wrong value
  // already shows in the check code or the tail.
  std::size_t recordSize;
  std::vector<Wf> fields;
  bool streamed;  // pieces of a stream rather than one write per frame
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// Channel 0 in tenths as a signed 4-byte number right behind the time, so 20.0 is sent as 200.
const Wf T10{4, Wire::I32, 0, 10};
// The channel order on the wire is not fixed: gas71 has channel 1 at offset 4 and channel 0 at
// offset 8. The layout can depend on the model alone, as the kd50 rows show with records of 12,
// 14, 20 and 32 bytes.
const std::vector<FrameCase> kFrameCases{
    {"pv608", {"--profile", "pv608"}, Ask59::No, 0x58, 14,
     {T10, {8, Wire::I16, 1, 10}, {10, Wire::I16, 2, 10}, {12, Wire::I16, 3, 10}}, false},
    {"pv608_model2", {"--profile", "pv608", "--model", "2"}, Ask59::No, 0x58, 14,
     {{4, Wire::I16, 0, 10}, {8, Wire::I16, 1, 10}}, false},
    {"pv608_4t", {"--profile", "pv608-4t"}, Ask59::No, 0x58, 14,
     {{4, Wire::I16, 0, 10}, {8, Wire::I16, 1, 10}, {10, Wire::I16, 2, 10}, {12, Wire::I16, 3, 10}},
     false},
    {"pv608_long", {"--profile", "pv608-long"}, Ask59::No, 0x58, 20,
     {{4, Wire::I32, 0, 1e4}, {8, Wire::I32, 1, 1e4}, {12, Wire::I32, 2, 1e4}, {16, Wire::I32, 3, 1e4}},
     false},
    {"pv608_2dp", {"--profile", "pv608-2dp"}, Ask59::No, 0x58, 20,
     {{4, Wire::I32, 0, 100}, {8, Wire::I32, 1, 100}, {12, Wire::I32, 2, 100}, {16, Wire::I32, 3, 100}},
     false},
    {"kd22t8", {"--profile", "kd22t8"}, Ask59::No, 0x58, 20,
     {{4, Wire::I16, 0, 10}, {6, Wire::I16, 1, 10}, {8, Wire::I16, 2, 10}, {10, Wire::I16, 3, 10},
      {12, Wire::I16, 4, 10}, {14, Wire::I16, 5, 10}, {16, Wire::I16, 6, 10}, {18, Wire::I16, 7, 10}},
     false},
    {"gas57", {"--profile", "gas"}, Ask59::No, 0x58, 20,
     {{4, Wire::I32, 0, 1e4}, {8, Wire::I32, 1, 1e4}, {12, Wire::I32, 2, 1e4}, {16, Wire::I32, 3, 1e4}},
     false},
    {"gas64", {"--profile", "gas-40"}, Ask59::No, 0x58, 16,
     {{4, Wire::I32, 0, 1e4}, {8, Wire::I32, 1, 1e4}, {12, Wire::I32, 2, 1e4}}, false},
    {"gas_time_only", {"--profile", "gas", "--model", "99"}, Ask59::No, 0x58, 4, {}, false},
    {"pv270", {"--profile", "pv270"}, Ask59::No, 0x58, 6, {{4, Wire::I16, 0, 10}}, true},
    {"kd10_m13", {"--profile", "kd10-m13"}, Ask59::No, 0x58, 10,
     {{4, Wire::I16, 0, 10}, {6, Wire::I16, 1, 10}}, true},
    {"kd10t_variant10", {"--profile", "kd10-t", "--cfg", "DownloadVariant=10"}, Ask59::No, 0x58, 10,
     {{4, Wire::I16, 0, 10}, {6, Wire::I16, 1, 10}}, true},
    {"pv260", {"--profile", "pv260"}, Ask59::No, 0x58, 10, {{4, Wire::I32, 0, 10}}, true},
    {"kd21", {"--profile", "kd21"}, Ask59::Yes, 0x5E, 12,
     {{4, Wire::I16, 0, 10}, {7, Wire::I16, 1, 10}, {10, Wire::I16, 2, 10}}, true},
    {"kd50_3ch", {"--profile", "kd50"}, Ask59::Yes, 0x5E, 12,
     {T10, {8, Wire::I16, 1, 10}, {10, Wire::I16, 2, 10}}, true},
    {"kd50_76", {"--profile", "kd50-th"}, Ask59::Yes, 0x5E, 12, {T10, {8, Wire::I16, 1, 10}}, true},
    {"kd50_69", {"--profile", "kd50", "--model", "69"}, Ask59::Yes, 0x5E, 14,
     {T10, {8, Wire::I16, 1, 10}, {10, Wire::I16, 2, 10}, {12, Wire::U16, 3, 10}}, true},
    {"kd50_57", {"--profile", "kd50", "--model", "57"}, Ask59::Yes, 0x5E, 20,
     {{4, Wire::I32, 0, 1e4}, {8, Wire::I32, 1, 1e4}, {12, Wire::I32, 2, 1e4}, {16, Wire::I32, 3, 1e4}},
     true},
    {"kd50_77", {"--profile", "kd50", "--model", "77"}, Ask59::Yes, 0x5E, 20,
     {{4, Wire::I32, 0, 1e4, true}}, true},
    {"kd50_97", {"--profile", "kd50", "--model", "97"}, Ask59::Yes, 0x5E, 32,
     {{4, Wire::U16, 0, 10}, {6, Wire::U16, 1, 10}, {16, Wire::U16, 2, 10}, {18, Wire::U16, 3, 10},
      {20, Wire::U16, 4, 10}, {22, Wire::U16, 5, 10}, {24, Wire::U16, 6, 10}, {26, Wire::U16, 7, 10}},
     true},
    {"kd50_129", {"--profile", "kd50", "--model", "129"}, Ask59::Yes, 0x5E, 20,
     {{4, Wire::I32, 0, 1e4, true}, {8, Wire::I32, 1, 1e4, true}, {12, Wire::I32, 2, 1e4},
      {16, Wire::I32, 3, 1e4}},
     true},
    {"gas70", {"--profile", "gas", "--model", "70"}, Ask59::Yes, 0x5E, 14,
     {{8, Wire::U16, 0, 1000}, {10, Wire::U16, 1, 1000}, {12, Wire::U16, 2, 1}}, true},
    {"gas71", {"--profile", "gas", "--model", "71"}, Ask59::Yes, 0x5E, 14,
     {{4, Wire::U16, 1, 10}, {6, Wire::U16, 2, 10}, {8, Wire::U16, 0, 1000}}, true},
    {"gas72", {"--profile", "gas", "--model", "72"}, Ask59::Yes, 0x5E, 14,
     {{4, Wire::U16, 1, 10}, {6, Wire::U16, 2, 10}, {10, Wire::U16, 0, 1000}}, true},
};

std::vector<Action> Download(Emulator& e, Ask59 availability) {
  if (availability == Ask59::No) return Ask(e, 0x57);
  const Bytes status = Joined(Ask(e, 0x59));
  EXPECT_EQ(status.size(), 21u);
  // Repeats the size check as a return, because the expectation above does not stop the function
  // and the next lines index the reply.
  if (status.size() != 21u) return {};
  EXPECT_EQ(status[14], 0x5A);
  EXPECT_EQ(status[15], e.Settings().logs.count > 0 ? 1 : 0);
  // The status reply has been consumed above, so the returned actions hold just the download and
  // can be walked from their first byte.
  return Ask(e, 0x5D, {0x01});
}

class FrameDownloadTest : public ::testing::TestWithParam<FrameCase> {};

// The options and the expected memory they lead to. Count, start and interval in seconds have to
// agree with the options by hand; an empty list stands for the defaults.
struct MemoryCase {
  Args extra;
  std::size_t count;
  sys_seconds start;
  int interval;
};
// In the second row record 20, the first of the second package, falls exactly on midnight of the
// new year, as 20 times 90 seconds are 30 minutes. In the third row record 12 is the first on 29
// February and record 36 the first on 1 March, and the pattern starts again at record 400.
const MemoryCase kMemories[]{
    {{}, 10, kDefaultStart, 60},
    // Three packages of 20, 20 and 5; the records run over the turn of the year.
    {{"--logs", "45", "--log-start", "2026-12-31 23:30:00", "--log-interval", "90"}, 45,
     sys_days{2026y / 12 / 31} + 23h + 30min, 90},
    // Past the value wrap, through a leap day.
    {{"--logs", "450", "--log-start", "2028-02-28 12:00:00", "--log-interval", "3600"}, 450,
     sys_days{2028y / 2 / 28} + 12h, 3600},
};

TEST_P(FrameDownloadTest, RecordsCarryTheirTimesAndPatternValues) {
  const FrameCase& c = GetParam();
  for (const MemoryCase& m : kMemories) {
    // A copy per memory case, so the options of one round do not pile up in the next.
    Args args = c.args;
    args.insert(args.end(), m.extra.begin(), m.extra.end());
    Emulator e(Settings(args));
    const auto actions = Download(e, c.availability);
    const Bytes all = Joined(actions);
    std::vector<FrameInfo> frames;
    const auto rows = WalkFrames(all, c.reply, c.recordSize, frames);
    // Ends the test on a mismatch, so the loops below neither read missing records nor pass on an
    // incomplete download.
    ASSERT_EQ(rows.size(), m.count);
    // Rounds up to packages of 20 records: 10 records give 1, 45 give 3 and 450 give 23.
    const unsigned total = unsigned((m.count + 19) / 20);
    ASSERT_EQ(frames.size(), total);
    for (unsigned i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].total, total);
      EXPECT_EQ(frames[i].number, i + 1);
      EXPECT_LE(frames[i].count, 20u);
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
      // The expected time comes from calendar arithmetic on the start, not from the previous
      // record, so an error in one record does not hide in the next.
      EXPECT_EQ(rows[k].time, Text(m.start + seconds{m.interval * long(k)})) << "record " << k;
      for (const Wf& f : c.fields) {
        EXPECT_NEAR(Decoded(all, rows[k].at, f), Expected(f, k), 1e-6)
            << "record " << k << " offset " << f.offset;
      }
    }
    if (c.streamed) {
      ExpectStreamPacing(actions);
    } else {
      // One write per package, short pauses between them.
      EXPECT_EQ(Pieces(actions).size(), total);
      for (const auto& a : actions) {
        if (const auto* p = std::get_if<Pause>(&a)) {
          EXPECT_GE(p->ms, 20);
          EXPECT_LE(p->ms, 50);
        }
      }
    }
  }
}

// The case names go into the test names, so they must be unique and limited to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Download, FrameDownloadTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- memory blocks ---

struct BlockCase {
  const char* name;
  Args args;
  // The step between samples. Bytes 0 and 1 of a sample hold channel 0; in a 4-byte sample the
  // other two are compared with channel 1 if secondChannel is set and are left unchecked
  // otherwise.
  std::size_t bytesPerSample;
  bool secondChannel;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockDownloadTest : public ::testing::TestWithParam<BlockCase> {};

// Samples carry no time of their own. It is computed from the start of their block plus their
// index in that block times the interval, then compared with the time counted from the start of
// the whole log.
TEST_P(BlockDownloadTest, SamplesFollowTheBlockStartByTheInterval) {
  const BlockCase& c = GetParam();
  Args args = c.args;
  for (const auto a : {"--logs", "45", "--log-interval", "600"}) args.push_back(a);
  Emulator e(Settings(args));
  const auto actions = Ask(e, 0x57);
  ExpectStreamPacing(actions);
  const Bytes all = Joined(actions);
  // Stops before the fixed positions at both ends of the reply are read.
  ASSERT_GE(all.size(), 20u);
  EXPECT_EQ(all[14], 0x58);
  EXPECT_EQ(Bytes(all.end() - 4, all.end()), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
  std::size_t k = 0;
  const auto blocks = ReadBlocks(all);
  EXPECT_GE(blocks.size(), 2u) << "more than one block, so the closing rules are exercised";
  for (const Block& b : blocks) {
    EXPECT_EQ(b.interval, 600u);
    // A remainder would mean that the end of a block was misjudged or a sample was cut in two.
    EXPECT_EQ((b.end - b.first) % c.bytesPerSample, 0u);
    // The index k runs on across the blocks while p starts anew in each, so a sample lost or
    // doubled at a block border shifts the later comparisons of time and value.
    for (std::size_t p = b.first; p + c.bytesPerSample <= b.end; p += c.bytesPerSample, ++k) {
      const sys_seconds t =
          At(b.start) + seconds{long(b.interval) * long((p - b.first) / c.bytesPerSample)};
      EXPECT_EQ(Text(t), Text(kDefaultStart + seconds{600 * long(k)})) << "sample " << k;
      EXPECT_NEAR(double(std::int16_t(Le(all, p, 2))) / 10, Pattern(0, k), 1e-9);
      if (c.bytesPerSample == 4 && c.secondChannel) {
        EXPECT_NEAR(double(std::int16_t(Le(all, p + 2, 2))) / 10, Pattern(1, k), 1e-9);
      }
    }
  }
  // Catches samples missing at the end, which the comparisons in the loop would not notice.
  EXPECT_EQ(k, 45u);
}

INSTANTIATE_TEST_SUITE_P(Download, BlockDownloadTest,
                         ::testing::Values(BlockCase{"pv270_th", {"--profile", "pv270-th"}, 4, true},
                                           BlockCase{"pv9000", {"--profile", "pv9000"}, 2, false},
                                           BlockCase{"kd10_t", {"--profile", "kd10-t"}, 4, false},
                                           BlockCase{"kd10", {"--profile", "kd10"}, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Thirty records fall into blocks of twenty and ten, so the second block shows that the fault does
// not spread.
TEST(BlockDownload, BadBlockTimeSpoilsTheFirstBlockOnly) {
  Emulator e(Settings({"--profile", "pv270-th", "--logs", "30", "--bad-block-time"}));
  const Bytes all = Joined(Ask(e, 0x57));
  const auto blocks = ReadBlocks(all);
  ASSERT_EQ(blocks.size(), 2u);
  // Read as a raw field: At() needs a valid month and is therefore applied to the second block
  // only.
  EXPECT_EQ(blocks[0].start.month, 13);
  // The second block begins with record 20, twenty minutes after the start, at 08:20:00.
  EXPECT_EQ(Text(At(blocks[1].start)), Text(kDefaultStart + seconds{60 * 20}));
}

// --- the type-16 single frame ---

TEST(SingleFrameDownload, RecordsFromOffsetSixteenToTheCheckCode) {
  Emulator e(Settings({"--profile", "kd22t2", "--logs", "30"}));
  const auto actions = Ask(e, 0x57);
  ExpectStreamPacing(actions);
  const Bytes all = Joined(actions);
  // Sixteen bytes of head, thirty records of eight bytes and five closing bytes make 261. There is
  // no package header, so the records begin at 16 and not at 21 as in the other frames.
  ASSERT_EQ(all.size(), 16 + 30 * 8 + 5u);
  std::uint8_t x = 0;
  for (std::size_t i = 4; i < all.size() - 5; ++i) x ^= all[i];
  EXPECT_EQ(all[all.size() - 5], x);
  for (std::size_t k = 0; k < 30; ++k) {
    const std::size_t at = 16 + 8 * k;
    EXPECT_EQ(Text(Unpack(all, at)), Text(kDefaultStart + seconds{60 * long(k)}));
    // Within the eight bytes the time takes 0 to 3, channel 0 is at 4 and channel 1 at 6.
    EXPECT_NEAR(double(std::int16_t(Le(all, at + 4, 2))) / 10, Pattern(0, k), 1e-9);
    EXPECT_NEAR(double(std::int16_t(Le(all, at + 6, 2))) / 10, Pattern(1, k), 1e-9);
  }
}

// --- manual logs ---

struct ManualCase {
  const char* name;
  Args args;
  std::vector<Wf> fields;
};
void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class ManualTest : public ::testing::TestWithParam<ManualCase> {};

// The manual records use the same start, interval and value patterns as the ordinary log, so the
// same helpers serve for both. The reply has to be one frame in one write.
TEST_P(ManualTest, FirstRecordsInOneFrame) {
  const ManualCase& c = GetParam();
  Args args = c.args;
  for (const auto a : {"--manual-logs", "4"}) args.push_back(a);
  Emulator e(Settings(args));
  const auto actions = Ask(e, 0x5B);
  ASSERT_EQ(Pieces(actions).size(), 1u);
  const Bytes all = Joined(actions);
  std::vector<FrameInfo> frames;
  // The record size is 14 for each of these profiles, also for kd21, whose 0x5D download uses
  // 12-byte records.
  const auto rows = WalkFrames(all, 0x5C, 14, frames);
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].number, 1u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].time, Text(kDefaultStart + seconds{60 * long(k)}));
    for (const Wf& f : c.fields) EXPECT_NEAR(Decoded(all, rows[k].at, f), Expected(f, k), 1e-6);
  }
}

// The layout shared by several rows: channel 0 takes four bytes, the other three take two each and
// fill the record up to 14. Model 2 and model 4 differ in sending channel 0 as a 2-byte number.
const std::vector<Wf> kWide{T10, {8, Wire::I16, 1, 10}, {10, Wire::I16, 2, 10}, {12, Wire::I16, 3, 10}};
INSTANTIATE_TEST_SUITE_P(
    Download, ManualTest,
    ::testing::Values(ManualCase{"pv608", {"--profile", "pv608"}, kWide},
                      ManualCase{"pv608_model2", {"--profile", "pv608", "--model", "2"},
                                 {{4, Wire::I16, 0, 10}, {8, Wire::I16, 1, 10}}},
                      ManualCase{"pv608_model4", {"--profile", "pv608", "--model", "4"},
                                 {{4, Wire::I16, 0, 10}, {8, Wire::I16, 1, 10},
                                  {10, Wire::I16, 2, 10}, {12, Wire::I16, 3, 10}}},
                      ManualCase{"gas", {"--profile", "gas"}, kWide},
                      ManualCase{"kd21", {"--profile", "kd21"}, kWide}),
    [](const auto& info) { return std::string(info.param.name); });

// Without data 0x5B fetches the manual logs, but with these eight bytes it sets the clock on this
// profile. The reply shares the command byte 0x5C, so the tests tell the two apart by the length
// of 21 and the clock.
TEST(ManualLogs, ClockWithDataIsStillTheClock) {
  Emulator e(Settings({"--profile", "pv608"}));
  const Bytes reply =
      Joined(Ask(e, 0x5B, {0x01, 0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24}));
  ASSERT_EQ(reply.size(), 21u);
  EXPECT_EQ(reply[14], 0x5C);
  EXPECT_EQ(reply[15], 1);
  EXPECT_TRUE(e.Clock().has_value());
}

// --- empty memory ---

struct EmptyCase {
  const char* name;
  Args args;
  std::uint8_t request;
  Bytes data;
  // Chooses which of the extra checks in the test apply, since the dialects differ in the length
  // of this reply.
  std::size_t length;
  std::uint8_t command;
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class EmptyMemoryTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyMemoryTest, AnswersWithTheNoLogsReplyOfTheDialect) {
  const EmptyCase& c = GetParam();
  Args args = c.args;
  // Both memories are emptied, so the same two options serve the rows for the ordinary log, the
  // manual logs and the availability request.
  for (const auto a : {"--logs", "0", "--manual-logs", "0"}) args.push_back(a);
  Emulator e(Settings(args));
  const auto actions = Ask(e, c.request, c.data);
  ASSERT_EQ(Pieces(actions).size(), 1u);
  const Bytes reply = Joined(actions);
  ASSERT_EQ(reply.size(), c.length);
  EXPECT_EQ(reply[14], c.command);
  // The 19-byte reply is compared by length and command byte alone.
  if (c.length > 19) {
    std::uint8_t x = 0;
    for (std::size_t i = 4; i + 5 < reply.size(); ++i) x ^= reply[i];
    EXPECT_EQ(reply[reply.size() - 5], x);
  }
  // A frame with records announces at least one; the empty ones carry a count of 0.
  if (c.length == 26) {
    // 26 bytes are the 21 in front of the records plus the 5 behind them, with nothing between, so
    // the count byte must be 0.
    EXPECT_EQ(reply[20], 0);
  }
  if (c.length == 21) {
    // Byte 15 holds 1 in the 21-byte replies that report success or available records.
    EXPECT_EQ(reply[15], 0);
  }
}

// The same 0x57 request gives 21, 26, 20 or 19 bytes, depending on the form the profile uses for
// its downloads.
INSTANTIATE_TEST_SUITE_P(
    Download, EmptyMemoryTest,
    ::testing::Values(EmptyCase{"packets", {"--profile", "pv608"}, 0x57, {}, 21, 0x58},
                      EmptyCase{"clamped_packets", {"--profile", "gas"}, 0x57, {}, 21, 0x58},
                      EmptyCase{"manual", {"--profile", "pv608"}, 0x5B, {}, 26, 0x5C},
                      EmptyCase{"availability", {"--profile", "kd50"}, 0x59, {}, 21, 0x5A},
                      EmptyCase{"availability_gas", {"--profile", "gas", "--model", "71"}, 0x59, {},
                                21, 0x5A},
                      EmptyCase{"stream_frames", {"--profile", "pv270"}, 0x57, {}, 26, 0x58},
                      EmptyCase{"blocks", {"--profile", "pv270-th"}, 0x57, {}, 20, 0x58},
                      EmptyCase{"single_frame", {"--profile", "kd22t2"}, 0x57, {}, 19, 0x58}),
    [](const auto& info) { return std::string(info.param.name); });

// --- faults ---

TEST(DownloadFaults, DroppedAndRepeatedPackages) {
  // The expected package numbers in the order of arrival. The 45 records make packages 1 to 3, so
  // dropping 3 and repeating 1 leaves 1, 1, 2.
  struct Case {
    Args fault;
    std::vector<unsigned> numbers;
  };
  for (const Case& c : {Case{{"--drop-package", "2"}, {1, 3}},
                        Case{{"--repeat-package", "2"}, {1, 2, 2, 3}},
                        Case{{"--drop-package", "3", "--repeat-package", "1"}, {1, 1, 2}}}) {
    Args args{"--profile", "pv608", "--logs", "45"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    Emulator e(Settings(args));
    const auto actions = Ask(e, 0x57);
    std::vector<FrameInfo> frames;
    WalkFrames(Joined(actions), 0x58, 14, frames);
    // The same frames inside a captured stream.
    args[1] = "kd21";
    // The profile name was replaced through args[1], so it has to stay the second entry of the
    // list above.
    Emulator stream(Settings(args));
    std::vector<FrameInfo> streamed;
    WalkFrames(Joined(Ask(stream, 0x5D, {0x01})), 0x5E, 12, streamed);
    // The loop below indexes both lists, so their sizes must agree first.
    ASSERT_EQ(streamed.size(), c.numbers.size());
    for (std::size_t i = 0; i < streamed.size(); ++i) EXPECT_EQ(streamed[i].number, c.numbers[i]);
    std::vector<unsigned> numbers;
    for (const FrameInfo& f : frames) {
      numbers.push_back(f.number);
      // The header keeps announcing three packages even if one is missing or sent twice, which is
      // how a receiver can notice the fault.
      EXPECT_EQ(f.total, 3u);
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(Pieces(actions).size(), c.numbers.size()) << "each package its own write";
  }
}

TEST(DownloadFaults, CutStreamHangsUpAfterTheBytes) {
  struct Case {
    Args args;
    std::uint8_t request;
    Bytes data;
  };
  for (const Case& c : {Case{{"--profile", "pv270", "--logs", "100"}, 0x57, {}},
                        Case{{"--profile", "kd21", "--logs", "100"}, 0x5D, {0x01}},
                        Case{{"--profile", "pv9000", "--logs", "100"}, 0x57, {}}}) {
    Args args = c.args;
    for (const auto a : {"--cut-stream-after", "300"}) args.push_back(a);
    Emulator e(Settings(args));
    const auto actions = Ask(e, c.request, c.data);
    // Calling back() on an empty list would be undefined.
    ASSERT_FALSE(actions.empty());
    EXPECT_TRUE(std::holds_alternative<HangUp>(actions.back()));
    // The cut counts bytes and ignores frame borders. For pv270 two full frames take 292 bytes, so
    // the stream ends 8 bytes into the third.
    EXPECT_EQ(Joined(actions).size(), 300u);
    EXPECT_EQ(e.Log().back().outcome, Outcome::HungUp);
  }
  // Five records of 6 bytes and 26 bytes around them make 56, so the limit of 300 is not reached
  // and the emulator does not hang up.
  Emulator whole(Settings({"--profile", "pv270", "--logs", "5", "--cut-stream-after", "300"}));
  const auto actions = Ask(whole, 0x57);
  EXPECT_FALSE(std::holds_alternative<HangUp>(actions.back())) << "shorter than the cut";
}

// --- requests that are not downloads keep their meaning ---

TEST(DownloadRequests, ModeWithDataAndDeleteOn59StayAsTheyWere) {
  Emulator mode(Settings({"--profile", "pv608"}));
  // One data byte turns 0x57 from a download into a mode request. An empty download would have the
  // same length and command, but 0 at byte 15.
  const Bytes r = Joined(Ask(mode, 0x57, {0x02}));
  ASSERT_EQ(r.size(), 21u);
  EXPECT_EQ(r[14], 0x58);
  EXPECT_EQ(r[15], 1);

  // With this option 0x59 no longer asks for available records, and the reply carries 0x73 in
  // place of 0x5A.
  Emulator del(Settings({"--profile", "kd50", "--delete-on-59"}));
  const Bytes d = Joined(Ask(del, 0x59));
  ASSERT_EQ(d.size(), 21u);
  EXPECT_EQ(d[14], 0x73);

  Emulator kd50(Settings({"--profile", "kd50"}));
  EXPECT_EQ(Joined(Ask(kd50, 0x57)).size(), 21u) << "0x57 is the mode request on this family";
}

// --- options ---

TEST(DownloadOptions, ValuesAreTakenAndBadOnesRefused) {
  const auto s = Settings({"--logs", "0", "--manual-logs", "7", "--log-start",
                           "2030-02-28 23:59:58", "--log-interval", "5", "--drop-package", "2",
                           "--repeat-package", "3", "--cut-stream-after", "99",
                           "--bad-block-time"});
  EXPECT_EQ(s.logs.count, 0u);
  EXPECT_EQ(s.logs.manualCount, 7u);
  EXPECT_EQ(s.logs.start, (DateTime{2030, 2, 28, 23, 59, 58}));
  EXPECT_EQ(s.logs.intervalS, 5u);
  EXPECT_EQ(s.logs.dropPackage, 2u);
  EXPECT_EQ(s.logs.repeatPackage, 3u);
  EXPECT_EQ(s.logs.cutStreamAfter, 99u);
  EXPECT_TRUE(s.logs.badBlockTime);
  // Other tests depend on these defaults: kDefaultStart, the 60-second steps and the ten records
  // of the first memory case.
  const EmulatorSettings defaults = Settings({});
  EXPECT_EQ(defaults.logs.count, 10u);
  EXPECT_EQ(defaults.logs.manualCount, 3u);
  EXPECT_EQ(defaults.logs.start, (DateTime{2026, 12, 1, 8, 0, 0}));
  EXPECT_EQ(defaults.logs.intervalS, 60u);

  // The dates cover a 29 February outside a leap year, the years on both sides of the range of the
  // packed time, a wrong separator and hour 24. A manual count of 256 would not fit the one-byte
  // count of its single frame.
  for (const Args& bad : std::vector<Args>{{"--logs", "-1"},
                                           {"--logs", "140001"},
                                           {"--log-start", "2026-02-29 00:00:00"},
                                           {"--log-start", "1999-12-31 23:59:59"},
                                           {"--log-start", "2064-01-01 00:00:00"},
                                           {"--log-start", "2026-12-01T08:00:00"},
                                           {"--log-start", "2026-12-01 24:00:00"},
                                           {"--log-interval", "0"},
                                           {"--drop-package", "0"},
                                           {"--manual-logs", "256"}}) {
    EXPECT_FALSE(ParseCommandLine(bad).commandLine) << bad[0] << ' ' << bad[1];
  }
}

}  // namespace
}  // namespace datrel::sim

namespace datrel::sim {
namespace {

// No identification leads to type 13, so the settings are made directly.
TEST(KdPacketDownload, BothRequestsAnswerWith0x5CFrames) {
  // The empty data selects 0x57 below, the three bytes select 0x5B. On this logger type both
  // return the ordinary log, whereas 0x5B with data sets the clock on pv608.
  for (const Bytes& data : {Bytes{}, Bytes{0x01, 0x01, 0x00}}) {
    EmulatorSettings s;
    s.loggerType = 13;
    s.modelCode = 5;
    s.logs.count = 25;
    Emulator e(s);
    const auto actions = Ask(e, data.empty() ? 0x57 : 0x5B, data);
    const Bytes all = Joined(actions);
    std::vector<FrameInfo> frames;
    const auto rows = WalkFrames(all, 0x5C, 14, frames);
    // The full log of 25 records, in packages of 20 and 5.
    ASSERT_EQ(rows.size(), 25u);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Pieces(actions).size(), 2u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].time, Text(kDefaultStart + seconds{60 * long(k)}));
      // Compares channel 0 alone; the remaining bytes of the 14-byte records are not looked at.
      EXPECT_NEAR(Decoded(all, rows[k].at, T10), Pattern(0, k), 1e-9);
    }
  }
}

}  // namespace
}  // namespace datrel::sim
