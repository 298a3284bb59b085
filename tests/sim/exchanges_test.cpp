// Requests after the identification: write, modes, delete, clock, sampling interval and
// calibration, each with the reply command and length the PC side waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "wire/frame.h"
#include "sim/command_line.h"
#include "sim/emulator.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string_view>;

// A rejected command line is recorded as a failure and default settings are returned, so the test
// runs on without dereferencing an empty optional. Args holds string views, so the texts must
// outlive the call.
EmulatorSettings Settings(Args args) {
  const auto parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.commandLine) << parsed.error;
  return parsed.commandLine ? parsed.commandLine->settings : EmulatorSettings{};
}

// Joins the bytes of the Write actions and skips pauses and hang-ups. A split reply therefore
// compares like a whole one, and silence gives an empty result.
Bytes Written(const std::vector<Action>& actions) {
  Bytes out;
  for (const auto& a : actions) {
    if (const auto* w = std::get_if<Write>(&a))
      out.insert(out.end(), w->bytes.begin(), w->bytes.end());
  }
  return out;
}

// Sends one request built the way the PC side builds it and returns the reply.
Bytes Ask(Emulator& e, std::uint8_t command, const Bytes& data = {}) {
  // The frame carries the emulator's own id and arrives at 19200. Tests that need the request
  // bytes or the separate actions call Feed themselves.
  return Written(e.Feed(BuildFrame(e.Settings().id, command, data), 19200));
}

// Checks the frame around a status byte at 15. The XOR is worked out here, apart from the frame
// library, over offset 4 up to the check code: for 21 bytes that is 4 to 15, with the code at 16
// and the tail from 17. A wrong length ends only this function, so the calling test goes on.
void ExpectStatusReply(const Bytes& r, std::uint8_t command, std::size_t length,
                       std::uint8_t status) {
  ASSERT_EQ(r.size(), length);
  EXPECT_EQ(r[14], command);
  EXPECT_EQ(r[15], status);
  std::uint8_t x = 0;
  for (std::size_t i = 4; i + 5 < r.size(); ++i) x ^= r[i];
  EXPECT_EQ(r[r.size() - 5], x);
  EXPECT_EQ(Bytes(r.end() - 4, r.end()), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
}

// --- configuration write ---

struct WriteCase {
  Args args;
  // The status byte expected at offset 15 of the reply.
  std::uint8_t status;
};

// GoogleTest finds this overload by argument type when it prints a case. The cast to int matters,
// since a std::uint8_t would be streamed as a character.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << "status " << int(c.status); }

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, WriteIsAnsweredWithTheSetStatusAndLoggedAsSent) {
  const WriteCase& c = GetParam();
  Emulator e(Settings(c.args));
  Bytes data(70, 0);  // head T and a PV608 body: the emulator only records it
  data[0] = 0x01;
  for (std::size_t i = 1; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes request = BuildFrame(e.Settings().id, 0x55, data);
  const Bytes reply = Written(e.Feed(request, 19200));
  ExpectStatusReply(reply, 0x56, 21, c.status);
  ASSERT_EQ(e.Log().size(), 1u);
  EXPECT_EQ(e.Log()[0].bytes, request);
  if (c.status == kStatusAccepted) {
    EXPECT_NE(e.Config(), e.Settings().config) << "an accepted write is kept";
  } else {
    EXPECT_EQ(e.Config(), e.Settings().config) << "a refused write changes nothing";
  }
}

// A write frame of `length` bytes with `pokes` (frame offset, little-endian value, width).
struct Poke {
  std::size_t at;
  long long value;
  std::size_t width;
};

// What a write carries lands in the record the replies are made of, by family and form.
TEST(WrittenConfiguration, TakenIntoTheRecord) {
  struct Case {
    const char* label;
    Args args;
    std::size_t length;
    std::vector<Poke> pokes;
    std::function<void(const LoggerConfig&)> check;
  };
  const std::vector<Case> cases = {
      {"PV608: intervals, a 4-byte limit, offsets in tenths", {"--profile", "pv608"}, 86,
       {{48, 7, 1}, {49, 300, 4}, {53, -5, 4}, {63, -20, 2}, {73, -25, 2}},
       [](const LoggerConfig& c) {
         EXPECT_EQ(c.SamplingInterval, 7);
         EXPECT_EQ(c.LogInterval, 300u);
         EXPECT_EQ(c.HighLimit[0], -5);
         EXPECT_EQ(c.LowLimit[1], -20);
         EXPECT_FLOAT_EQ(c.Offset[0], -2.5f);
       }},
      {"KD50 model 0x30: 2-byte limits keep their sign, 1-byte offsets as they are",
       {"--profile", "kd50", "--model", "48"}, 84,
       {{53, 1, 1}, {61, 1, 1}, {63, -300, 2}, {75, 200, 1}},
       [](const LoggerConfig& c) {
         EXPECT_EQ(c.DownMode, 1);
         EXPECT_EQ(c.LcdSwitch, 1);
         EXPECT_EQ(c.HighLimit[0], -300);
         EXPECT_FLOAT_EQ(c.Offset[0], 200.0f);
       }},
      {"KD10 without sampling or start: the interval right after the name", {"--profile", "kd10"}, 56,
       {{40, 900, 4}, {44, 15, 2}, {50, 1, 1}},
       [](const LoggerConfig& c) {
         EXPECT_EQ(c.LogInterval, 900u);
         EXPECT_FLOAT_EQ(c.Offset[0], 1.5f);
         EXPECT_EQ(c.TemperatureUnit, 1);
       }},
      {"KD22-T8 model 0x51: the unit first", {"--profile", "kd22t8"}, 203,
       {{48, 0, 1}, {49, 3, 1}, {50, 600, 4}, {68, -7, 2}},
       [](const LoggerConfig& c) {
         EXPECT_EQ(c.TemperatureUnit, 0);
         EXPECT_EQ(c.SamplingInterval, 3);
         EXPECT_EQ(c.LogInterval, 600u);
         EXPECT_FLOAT_EQ(c.Offset[7], -0.7f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Emulator e(Settings(c.args));
    Bytes data(c.length - 20, 0);
    data[0] = 0x01;
    for (const Poke& p : c.pokes) {
      for (std::size_t i = 0; i < p.width; ++i) {
        data[p.at - 15 + i] = static_cast<std::uint8_t>(static_cast<unsigned long long>(p.value) >> (8 * i));
      }
    }
    const Bytes reply = Written(e.Feed(BuildFrame(e.Settings().id, 0x55, data), 19200));
    ExpectStatusReply(reply, 0x56, 21, kStatusAccepted);
    c.check(e.Config().Config());
  }
}

// The name, in the head the family's write uses; the KD50 models that keep UTF-16 take it back
// into code page 936.
TEST(WrittenConfiguration, NameAfterEachHead) {
  struct Case {
    Args args;
    std::size_t length;
    std::size_t nameAt;
    Bytes wire;
    std::string kept;
  } cases[] = {
      {{"--profile", "pv608"}, 86, 23, {'C', 'o', 'l', 'd'}, "Cold"},
      {{"--profile", "pv270"}, 65, 16, {'R', 'o', 'o', 'm'}, "Room"},
      {{"--profile", "kd22t2"}, 106, 24, {'T', 'w', 'o'}, "Two"},
      {{"--profile", "kd50-4a"}, 84, 23, {0x2D, 0x4E, 'A', 0}, "\xD6\xD0" "A"},  // U+4E2D
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    Emulator e(Settings(c.args));
    Bytes data(c.length - 20, 0);
    data[0] = 0x01;
    std::copy(c.wire.begin(), c.wire.end(), data.begin() + static_cast<std::ptrdiff_t>(c.nameAt - 15));
    Written(e.Feed(BuildFrame(e.Settings().id, 0x55, data), 19200));
    EXPECT_EQ(e.Config().Identity().NameText(), c.kept);
  }
}

// Without the option the status is 1. The 7 shows that the number is passed through and not
// reduced to 0 or 1.
INSTANTIATE_TEST_SUITE_P(Exchanges, WriteTest,
                         ::testing::Values(WriteCase{{}, 1}, WriteCase{{"--write-status", "0"}, 0},
                                           WriteCase{{"--profile", "kd50", "--write-status", "7"},
                                                     7}));

// --- operation modes ---

TEST(Modes, ModeIsConfirmedRememberedAndShownInTheKd50Configuration) {
  Emulator e(Settings({"--profile", "kd50"}));
  // Each mode differs from the one before it, and the last step goes down, so a value that is
  // stuck or only grows would fail.
  for (const std::uint8_t mode : {1, 3, 2}) {
    ExpectStatusReply(Ask(e, 0x57, {mode}), 0x58, 21, 1);
    EXPECT_EQ(e.Config().Config().OperationMode, mode);
    const Bytes config = Ask(e, 0x53);
    ASSERT_EQ(config.size(), 100u);
    EXPECT_EQ(config[52], mode);  // the KD50 reply carries the mode at 52
  }
}

TEST(Modes, ModeRequestWithoutDataIsAnsweredAndChangesNothing) {
  // Starting from 3 makes an unwanted change visible, because the reply reports status 1 whether
  // or not a mode was sent.
  Emulator e(Settings({"--profile", "kd50", "--cfg", "OperationMode=3"}));
  ExpectStatusReply(Ask(e, 0x57), 0x58, 21, 1);
  EXPECT_EQ(e.Config().Config().OperationMode, 3);
}

// --- delete ---

struct DeleteCase {
  Args args;
  std::uint8_t request;
  Bytes data;
  // The command expected in the reply. It is not simply the request plus one: the plain gas
  // profile answers 0x72 with 0x5A.
  std::uint8_t reply;
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
  for (const auto a : c.args) *os << a << ' ';
  *os << "request " << std::hex << int(c.request);
}

class DeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteTest, AnsweredWithTheCommandTheTypeWaitsFor) {
  const DeleteCase& c = GetParam();
  for (const std::uint8_t status : {1, 0}) {
    // Copied on each pass, so that the options of the first status do not pile up in the second.
    Args args = c.args;
    // Needs a name of its own: args keeps only a view of the text, and a temporary string would be
    // gone before Settings parses it.
    const std::string statusText = std::to_string(status);
    args.insert(args.end(), {"--delete-status", statusText});
    Emulator e(Settings(args));
    ExpectStatusReply(Ask(e, c.request, c.data), c.reply, 21, status);
  }
}

const Bytes kDeleteCode{0x01, 0x12, 0x34};  // 01 and a two-byte code

INSTANTIATE_TEST_SUITE_P(
    Exchanges, DeleteTest,
    ::testing::Values(DeleteCase{{"--profile", "pv608"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "pv608", "--model", "50"}, 0x72, {}, 0x73},
                      DeleteCase{{"--profile", "pv608-2dp"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "pv608-long"}, 0x72, {}, 0x73},
                      DeleteCase{{"--profile", "kd22t8"}, 0x72, {}, 0x73},
                      DeleteCase{{"--profile", "pv270"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "pv270-th"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "pv9000"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "kd10"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "kd10-t"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "kd22t2"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "pv260"}, 0x59, {}, 0x5A},
                      DeleteCase{{"--profile", "gas"}, 0x72, {}, 0x5A},
                      // GAS models 70 to 72 read 0x5A as download availability.
                      DeleteCase{{"--profile", "gas", "--model", "71"}, 0x72, {}, 0x73},
                      DeleteCase{{"--profile", "kd50"}, 0x72, kDeleteCode, 0x73},
                      DeleteCase{{"--profile", "kd21"}, 0x72, kDeleteCode, 0x73}));

// --- MANU delete and the PV270 sampling interval ---

TEST(SamplingInterval, ReadWriteAndManuDeleteShareTheirCommands) {
  // Command 0x5D has two meanings, told apart by its data: a 01 and four bytes write the interval,
  // while no data means a delete. Both are confirmed with 0x5E, so only the stored interval shows
  // which one was carried out.
  Emulator e(Settings({"--profile", "pv270", "--cfg", "SamplingInterval=12"}));

  Bytes read = Ask(e, 0x5F);
  ExpectStatusReply(read, 0x60, 25, 1);
  // The interval is a four-byte number, low byte first, at offsets 16 to 19, after the status byte
  // at 15.
  EXPECT_EQ(Bytes(read.begin() + 16, read.begin() + 20), (Bytes{12, 0, 0, 0}));

  ExpectStatusReply(Ask(e, 0x5D, {0x01, 45, 0, 0, 0}), 0x5E, 21, 1);
  EXPECT_EQ(e.Config().Config().SamplingInterval, 45);
  read = Ask(e, 0x5F);
  ExpectStatusReply(read, 0x60, 25, 1);
  EXPECT_EQ(read[16], 45);

  // Delete MANU: no data, the interval stays.
  ExpectStatusReply(Ask(e, 0x5D), 0x5E, 21, 1);
  EXPECT_EQ(e.Config().Config().SamplingInterval, 45);
  // A lone byte is no interval write either.
  ExpectStatusReply(Ask(e, 0x5D, {0x01}), 0x5E, 21, 1);
  EXPECT_EQ(e.Config().Config().SamplingInterval, 45);
}

TEST(SamplingInterval, WrittenIntervalShowsInTheConfigurationReply) {
  Emulator e(Settings({"--profile", "pv9000"}));
  // The reply is ignored here; the test is about the interval reaching offset 52 of the
  // configuration.
  Ask(e, 0x5D, {0x01, 99, 0, 0, 0});
  const Bytes config = Ask(e, 0x53);
  ASSERT_EQ(config.size(), 79u);
  EXPECT_EQ(config[52], 99);
}

// --- clock ---

struct ClockCase {
  // Also becomes the test name suffix, so it may hold only letters, digits and underscores.
  const char* name;
  // A 01 marker, then seven bytes whose hex digits read as decimal: second, minute, hour, day,
  // month, century and year. So 0x58, 0x59, 0x23 is 23:59:58.
  Bytes data;
  std::uint8_t status;
  // Empty when the request must be refused and the emulator's clock stay unset.
  std::optional<ClockBytes> kept;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class ClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTest, ClockIsConfirmedAndKept) {
  const ClockCase& c = GetParam();
  Emulator e(Settings({"--profile", "pv270-th"}));
  ExpectStatusReply(Ask(e, 0x5B, c.data), 0x5C, 21, c.status);
  EXPECT_EQ(e.Clock(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ClockTest,
    ::testing::Values(
        // 31 December 2024, 23:59:58.
        ClockCase{"NewYearsEve",
                  {0x01, 0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24},
                  1,
                  ClockBytes{0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24}},
        ClockCase{"NoData", {}, 0, std::nullopt},
        ClockCase{"TooShort", {0x01, 0x58, 0x59}, 0, std::nullopt},
        ClockCase{
            "WrongMarker", {0x02, 0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- calibration and adjustment ---

struct CalibrationReadCase {
  const char* name;
  Args args;
  // Each channel takes ten two-byte words, so the length is 15 + 3 + 20 per channel + 5, with at
  // least one block: 43 for one channel, 103 for four.
  std::size_t length;
  Bytes head;  // data from offset 15: 01, channels, points, first words
};

void PrintTo(const CalibrationReadCase& c, std::ostream* os) { *os << c.name; }

class CalibrationReadTest : public ::testing::TestWithParam<CalibrationReadCase> {};

TEST_P(CalibrationReadTest, TableIsLaidOutLikeTheWrite) {
  const CalibrationReadCase& c = GetParam();
  Emulator e(Settings(c.args));
  const Bytes r = Ask(e, 0x10);
  ExpectStatusReply(r, 0x11, c.length, 0x01);
  // Only the start of the table is compared; the words after head are covered by the check code
  // and length alone.
  EXPECT_EQ(Bytes(r.begin() + 15, r.begin() + 15 + c.head.size()), c.head);
}

// Values are sent in tenths as signed words, low byte first: 20.5 becomes 205, and -1.25 becomes
// -12, which is 0xFFF4 or the bytes F4 FF.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, CalibrationReadTest,
    ::testing::Values(
        // No channels still carries one block: check code at 38, 43 bytes.
        CalibrationReadCase{"Empty", {}, 43, {0x01, 0, 2, 0, 0}},
        CalibrationReadCase{"OneChannel",
                            {"--calibration", "1,3,20.5,-1.25"},
                            43,
                            {0x01, 1, 3, 205, 0, 0xF4, 0xFF}},
        // Four channels: check code at 98, 103 bytes.
        CalibrationReadCase{
            "FourChannels", {"--calibration", "4,5,1,2"}, 103, {0x01, 4, 5, 10, 0, 20, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Calibration, WrittenTableComesBackOnTheNextRead) {
  Emulator e(Settings({}));
  Bytes data{0x01, 2, 4};
  for (std::size_t i = 0; i < 20; ++i) {
    // The conversion to 16 bits wraps negative values: the first word, -100, becomes 0xFF9C and is
    // sent as 9C FF. Later words are positive, so both signs are tested.
    const auto word = static_cast<std::uint16_t>(-100 + 17 * static_cast<int>(i));
    data.push_back(static_cast<std::uint8_t>(word));
    data.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  ExpectStatusReply(Ask(e, 0x12, data), 0x13, 21, 1);
  EXPECT_EQ(e.Calibration().channels, 2);
  EXPECT_EQ(e.Calibration().words[19], -100 + 17 * 19);
  const Bytes r = Ask(e, 0x10);
  ASSERT_EQ(r.size(), 63u);
  // Leaving out the first 15 bytes and the last 5 gives 43 bytes, the marker, two counts and 20
  // words, which must equal the data as written.
  EXPECT_EQ(Bytes(r.begin() + 15, r.end() - 5), data);
}

TEST(Calibration, AdjustmentWordsGoIntoTheKd10Record) {
  // This profile takes command 0x12 as twelve adjustment words, not as a calibration table, so the
  // same command must end up in the configuration record.
  Emulator e(Settings({"--profile", "kd10-m13", "--config-length", "100"}));
  Bytes data{0x01};
  for (std::uint16_t i = 0; i < 12; ++i) {
    const std::uint16_t word = 0x1234 + i;
    data.push_back(static_cast<std::uint8_t>(word));
    data.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  const Bytes request = BuildFrame(e.Settings().id, 0x12, data);
  // Twelve words and the marker are 25 data bytes; with 15 bytes before them and 5 after, the
  // frame is 45.
  ASSERT_EQ(request.size(), 45u);
  ExpectStatusReply(Written(e.Feed(request, 19200)), 0x13, 21, 1);
  EXPECT_EQ(e.Config().Config().AdjustTable[11], 0x1234u + 11);
  const Bytes config = Ask(e, 0x53);
  ASSERT_EQ(config.size(), 100u);
  // Form D carries the words from 71.
  EXPECT_EQ(Bytes(config.begin() + 71, config.begin() + 75), (Bytes{0x34, 0x12, 0x35, 0x12}));
  EXPECT_EQ(e.Calibration(), e.Settings().calibration) << "not taken for a calibration table";
}

TEST(Calibration, MalformedWritesAreRefusedWithoutReadingPastThem) {
  // A one-channel table needs 23 data bytes and the adjustment words need 25, so 24 and 26 lie
  // just beside valid sizes. The four-byte case announces a channel but carries hardly any of its
  // words.
  for (const Bytes& data : {Bytes{}, Bytes{0x01}, Bytes{0x01, 1, 2, 3}, Bytes(24, 0x01),
                            Bytes(44, 0x01), Bytes(26, 0x01)}) {
    Emulator e(Settings({"--profile", "kd10"}));
    ExpectStatusReply(Ask(e, 0x12, data), 0x13, 21, 0);
    EXPECT_EQ(e.Config(), e.Settings().config);
    EXPECT_EQ(e.Calibration(), e.Settings().calibration);
  }
}

// --- the fault machinery covers the new replies too ---

TEST(ExchangeFaults, ConfigurationReplyTakesReplyFaults) {
  EmulatorSettings s = Settings({"--profile", "gas"});
  // Taken from a separate emulator before the faults are set, so it serves as the reference and
  // does not use up the one bad check code.
  const Bytes clean = [&] {
    Emulator e(s);
    return Ask(e, 0x53);
  }();
  ASSERT_EQ(clean.size(), 101u);

  s.faults.badCheckCode = Reach::First(1);
  s.faults.split = {Reach::Every(), 60, 250};
  Emulator e(s);
  const auto actions = e.Feed(BuildFrame(s.id, 0x53), 19200);
  // The 101 bytes are cut at 60, giving a write of 60, the pause and a write of 41.
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[1], Action{Pause{250}});
  Bytes bad = clean;
  // The check code stands five bytes from the end, 101 - 5 = 96, and the fault inverts all its
  // bits.
  bad[96] ^= 0xFF;
  EXPECT_EQ(Written(actions), bad);
  EXPECT_EQ(Ask(e, 0x5F).size(), 25u);  // split, but whole again once joined
}

TEST(ExchangeFaults, SilenceAndHangUpCountEveryRequest) {
  EmulatorSettings s = Settings({"--profile", "pv270", "--silent", "1", "--hangup-after", "3"});
  // The unanswered first request still counts towards the hang-up: the second gets its reply and
  // the third closes the connection.
  Emulator e(s);
  EXPECT_TRUE(Ask(e, 0x53).empty());
  EXPECT_EQ(Ask(e, 0x5F).size(), 25u);
  EXPECT_EQ(e.Feed(BuildFrame(s.id, 0x5B, Bytes{1, 0, 0, 0, 1, 1, 0x20, 0x25}), 19200),
            (std::vector<Action>{HangUp{}}));
  // The third request was a well-formed clock write, so an empty clock shows that a hang-up comes
  // instead of handling the request.
  EXPECT_FALSE(e.Clock().has_value());
}

TEST(ExchangeFaults, LengthFaultReclosesTheConfigurationReply) {
  EmulatorSettings s = Settings({"--profile", "pv270", "--length", "60"});
  Emulator e(s);
  const Bytes r = Ask(e, 0x53);
  ASSERT_EQ(r.size(), 60u);
  // The check code must match the changed length, so a receiver sees a frame of the wrong size and
  // not a damaged one.
  EXPECT_TRUE(CheckCodeValid(r));
  EXPECT_EQ(r[14], 0x54);
}

// --- the request record ---

TEST(RecordLine, LowerCaseHexSpaceSeparated) {
  // There is no space after the last byte and no line break, and an empty request gives an empty
  // text.
  EXPECT_EQ(RecordLine(Bytes{0x01, 0xAB, 0x7E, 0x04}), "01 ab 7e 04");
  EXPECT_EQ(RecordLine(Bytes{}), "");
}

}  // namespace
}  // namespace datrel::sim
