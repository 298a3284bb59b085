/*
 * Drives the emulator without a serial line: a test feeds it request bytes together with the
 * current baud rate and compares the returned actions, which are writes, pauses and hang-ups. Most
 * expectations come from CleanReply, the answer of a second emulator with the same settings but no
 * faults, so a fault test states only what the fault changes. The emulator carries state between
 * calls, namely unfinished input, the counts of its faults, its log and its moving readings, so
 * the order of Feed calls matters within a test.
 */
#include "sim/emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "wire/frame.h"
#include "sim/profiles.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A complete request without data, 20 bytes: four of head, ten of id, the command 0x51 at offset
// 14, the check code at 15 and four of tail. The offsets used throughout these tests follow from
// this layout.
const Bytes kConnect{0x01, 0x16, 0x7B, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0x51, 0x51, 0x29, 0x7D, 0x7E, 0x04};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Everything written, in order, ignoring pauses.
Bytes Written(const std::vector<Action>& actions) {
  Bytes out;
  for (const auto& a : actions) {
    // Hang-ups are passed over as well as pauses, so tests that care about either compare the
    // actions themselves.
    if (const auto* w = std::get_if<Write>(&a)) out.insert(out.end(), w->bytes.begin(), w->bytes.end());
  }
  return out;
}

// The bytes from from up to but not including to. Nothing is clamped, so the caller must keep from
// <= to <= b.size().
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return {b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to)};
}

EmulatorSettings ProfileSettings(std::string_view name) {
  const auto* p = FindProfile(name);
  // A non-fatal check, because GoogleTest's ASSERT macros can only be used in functions that
  // return void. An unknown name is reported, and default settings are returned in place of
  // dereferencing null.
  EXPECT_NE(p, nullptr) << name;
  return p ? SettingsFor(*p) : EmulatorSettings{};
}

// The reply an emulator without faults gives to one connection request.
Bytes CleanReply(EmulatorSettings settings) {
  // The settings are a copy, so clearing the faults and rates here does not reach the caller. With
  // bauds empty, every rate is served and the 19200 below is answered. The emulator is a fresh
  // one, so the call uses up none of the counted faults of the emulator under test.
  settings.faults = {};
  settings.bauds = {};
  Emulator e(settings);
  return Written(e.Feed(kConnect, 19200));
}

void ExpectFrameShape(const Bytes& reply, std::size_t length) {
  ASSERT_EQ(reply.size(), length);
  EXPECT_TRUE(std::equal(kFrameHead.begin(), kFrameHead.end(), reply.begin()));
  EXPECT_TRUE(std::equal(kFrameTail.begin(), kFrameTail.end(), reply.end() - 4));
  // The check code is the fifth byte from the end, just before the four tail bytes, whatever the
  // length of the frame.
  EXPECT_EQ(reply[length - 5], CheckCodeOf(reply));
}

// --- identification per profile ---

struct ProfileCase {
  std::string_view name;
  std::size_t length;
  std::uint8_t model;
  std::string_view id;
  int loggerType;  // from the identification length and the model table
};

const ProfileCase kProfileCases[]{
    {"pv608", 22, 5, "PV60800001", 1},        {"pv608-4t", 22, 4, "PV6084T001", 1},
    {"pv608-long", 22, 51, "PV608LONG1", 12}, {"pv608-2dp", 22, 41, "PV6082DP01", 9},
    {"pv270", 51, 1, "PV27000001", 2},        {"pv270-th", 51, 37, "PV270TH001", 3},
    {"pv9000", 51, 23, "PV90000001", 4},      {"kd10", 47, 1, "KD10000001", 6},
    {"kd10-t", 47, 25, "KD10T00001", 6},      {"kd10-m13", 47, 13, "KD10M13001", 5},
    {"kd10-m2", 47, 2, "KD10M20001", 5},      {"kd50", 23, 1, "KD50000001", 7},
    {"kd50-th", 23, 76, "KD50TH0001", 7},     {"kd50-4a", 23, 74, "KD504A0001", 7},
    {"kd22t2", 22, 39, "KD22T20001", 16},     {"kd22t8", 22, 50, "KD22T80001", 17},
    {"pv260", 51, 22, "PV26000001", 18},      {"gas", 22, 57, "GAS0000001", 19},
    {"gas-40", 22, 64, "GAS4000001", 19},     {"kd21", 22, 21, "KD21000001", 21},
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class IdentificationTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(IdentificationTest, ReplyCarriesProfileFields) {
  const ProfileCase& c = GetParam();
  EmulatorSettings s = ProfileSettings(c.name);
  // Negative values show how limits travel: as two's complement bytes, -20 as 0xEC and -128 as
  // 0x80.
  s.limits = {50, -20, 90, -128};
  const Bytes reply = CleanReply(s);

  ExpectFrameShape(reply, c.length);
  EXPECT_TRUE(CheckCodeValid(reply));
  EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 14), c.id);
  EXPECT_EQ(reply[14], 0x52);
  EXPECT_EQ(reply[15], kStatusAccepted);
  EXPECT_EQ(reply[16], c.model);

  const bool hasLimits = c.length == 51;
  // Everything between the model and the check code must be zero, apart from the limits. Only the
  // 51-byte form has those, at offsets 42 to 45, directly before its check code at 46.
  for (std::size_t i = 17; i < c.length - 5; ++i) {
    if (hasLimits && i >= 42 && i <= 45) continue;
    EXPECT_EQ(reply[i], 0) << "offset " << i;
  }
  if (hasLimits) {
    EXPECT_EQ(Slice(reply, 42, 46), (Bytes{50, 0xEC, 90, 0x80}));
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, IdentificationTest, ::testing::ValuesIn(kProfileCases),
                         [](const auto& info) {
                           std::string n(info.param.name);
                           // Test names may not contain a hyphen, so pv608-4t runs as pv608_4t.
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(ProfileTable, EveryRowIsCoveredAbove) {
  // Comparing the counts makes a profile added to the table without a case above fail here; the
  // loop then looks up each case by name.
  ASSERT_EQ(Profiles().size(), std::size(kProfileCases));
  for (const auto& c : kProfileCases) {
    const Profile* p = FindProfile(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->loggerType, c.loggerType) << c.name;
    EXPECT_EQ(SettingsFor(*p).loggerType, c.loggerType) << c.name;
  }
  EXPECT_EQ(FindProfile("no-such-logger"), nullptr);
}

TEST(ProfileTable, DefaultIdsAreNameInCapitalsPaddedWithDigitsAndDistinct) {
  std::set<std::string_view> seen;
  for (const Profile& p : Profiles()) {
    // Only letters and digits of the name count: pv608-4t gives PV6084T, which the id PV6084T001
    // fills up with digits to ten characters. At least one digit has to follow, so a name can have
    // nine letters and digits at most.
    std::string letters;
    for (char ch : p.name) {
      if (std::isalnum(static_cast<unsigned char>(ch))) {
        letters += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
    }
    ASSERT_EQ(p.defaultId.size(), kLoggerIdSize) << p.name;
    EXPECT_EQ(p.defaultId.substr(0, letters.size()), letters) << p.name;
    const auto pad = p.defaultId.substr(letters.size());
    EXPECT_FALSE(pad.empty()) << p.name;
    EXPECT_TRUE(std::all_of(pad.begin(), pad.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        << p.name;
    EXPECT_TRUE(seen.insert(p.defaultId).second) << p.name;
  }
}

struct DirectCase {
  std::size_t length;
  std::uint8_t model;
  std::uint8_t status;
};

void PrintTo(const DirectCase& c, std::ostream* os) {
  *os << "length " << c.length << " model " << int(c.model) << " status " << int(c.status);
}

class DirectSettingsTest : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectSettingsTest, LengthModelAndStatusComeFromSettings) {
  const DirectCase& c = GetParam();
  EmulatorSettings s;
  s.replyLength = c.length;
  s.modelCode = c.model;
  s.status = c.status;
  s.id = IdFromText("AB");
  s.limits = {-1, -2, -3, -4};
  const Bytes reply = CleanReply(s);

  ExpectFrameShape(reply, c.length);
  EXPECT_EQ(Slice(reply, 4, 14), (Bytes{'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0}));
  // The shortest forms have no room for every field. At length 20 the check code is already at
  // offset 15, where the status would be; at 21 the status fits and offset 16 is the check code;
  // from 22 on the model fits too.
  if (c.length > 20) {
    EXPECT_EQ(reply[15], c.status);
  }
  if (c.length > 21) {
    EXPECT_EQ(reply[16], c.model);
  }
  if (c.length >= 51) {
    EXPECT_EQ(Slice(reply, 42, 46), (Bytes{0xFF, 0xFE, 0xFD, 0xFC}));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, DirectSettingsTest,
                         ::testing::Values(DirectCase{20, 9, 1}, DirectCase{21, 9, 3},
                                           DirectCase{30, 200, 0}, DirectCase{60, 7, 1}));

// --- framing of requests ---

struct FramingCase {
  const char* name;
  Bytes input;
  std::size_t chunk;  // bytes per Feed call
  std::size_t replies;
};

Bytes WithBadCheck(Bytes frame) {
  // Flipping one bit guarantees a different check code while the head, tail and length stay
  // intact, so only the check code can be the reason to ignore the frame.
  frame[frame.size() - 5] ^= 0x01;
  return frame;
}

// A request whose data holds the tail pattern early on.
const Bytes kTailInData =
    BuildFrame(LoggerIdBytes{}, kConnectCommand, Bytes{0x00, 0x29, 0x7D, 0x7E, 0x04, 0x11});

// The chunk sizes place the cuts. A chunk of 2 cuts the four-byte head in half, and 17 cuts after
// the first tail byte at offset 16. PartialHeadBefore needs the search to start over at the new
// 0x01 after three matching bytes. In TruncatedThenGood the first head finds only the tail of the
// second request, so that request must still be picked up from its own head.
const FramingCase kFramingCases[]{
    {"Whole", kConnect, 64, 1},
    {"ByteByByte", kConnect, 1, 1},
    {"SplitInsideHead", kConnect, 2, 1},
    {"SplitInsideTail", kConnect, 17, 1},
    {"GarbageBefore", Concat({{0xAA, 0x55, 0x00, 0xFF}, kConnect}), 3, 1},
    {"PartialHeadBefore", Concat({{0x01, 0x16, 0x7B}, kConnect}), 1, 1},
    {"GarbageAfter", Concat({kConnect, {0x13, 0x37, 0x01}}), 64, 1},
    {"TwoBackToBack", Concat({kConnect, kConnect}), 64, 2},
    {"TwoByteByByte", Concat({kConnect, {0xAA}, kConnect}), 1, 2},
    {"BadCheckCodeIgnored", WithBadCheck(kConnect), 64, 0},
    {"BadThenGood", Concat({WithBadCheck(kConnect), kConnect}), 5, 1},
    {"TruncatedThenGood", Concat({Slice(kConnect, 0, 12), kConnect}), 64, 1},
    {"HeadOnly", Slice(kConnect, 0, 4), 64, 0},
    {"TailPatternInsideData", kTailInData, 64, 1},
    {"NoHeadAtAll", Bytes(100, 0x7E), 64, 0},
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, EachCompleteRequestIsAnsweredOnce) {
  const FramingCase& c = GetParam();
  const EmulatorSettings s = ProfileSettings("pv608");
  Emulator e(s);
  Bytes out;
  for (std::size_t i = 0; i < c.input.size(); i += c.chunk) {
    // The last piece may be shorter than a chunk: a 20-byte request in chunks of 17 arrives as 17
    // and 3 bytes.
    const auto n = std::min(c.chunk, c.input.size() - i);
    const Bytes w = Written(e.Feed(std::span(c.input).subspan(i, n), 19200));
    out.insert(out.end(), w.begin(), w.end());
  }
  Bytes expected;
  for (std::size_t i = 0; i < c.replies; ++i) expected = Concat({expected, CleanReply(s)});
  EXPECT_EQ(out, expected);
  // A frame with a bad check code is not even logged, unlike a valid request that is left
  // unanswered for another reason.
  EXPECT_EQ(e.Log().size(), c.replies);
}

INSTANTIATE_TEST_SUITE_P(Requests, FramingTest, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, LoggedRequestIsTheWholeFrameEvenWithTailPatternInside) {
  Emulator e(ProfileSettings("pv608"));
  e.Feed(kTailInData, 19200);
  ASSERT_EQ(e.Log().size(), 1u);
  // The data begins at offset 15, so the tail pattern in it ends at byte 20, where a frame without
  // data would end. The byte in the place of the check code is then 0x00, where kConnect has 0x51,
  // so the emulator has to read on to the real tail.
  EXPECT_EQ(e.Log()[0].bytes, kTailInData);
}

// --- baud rates ---

struct BaudCase {
  // The rates the emulator answers at; an empty set means all of them.
  std::set<int> served;
  int current;
  bool answered;
};

void PrintTo(const BaudCase& c, std::ostream* os) {
  *os << "at " << c.current << " serving";
  if (c.served.empty()) *os << " all";
  for (const int b : c.served) *os << ' ' << b;
}

class BaudTest : public ::testing::TestWithParam<BaudCase> {};

TEST_P(BaudTest, AnswersOnlyAtServedRates) {
  const BaudCase& c = GetParam();
  EmulatorSettings s = ProfileSettings("kd50");
  s.bauds = c.served;
  Emulator e(s);
  const auto actions = e.Feed(kConnect, c.current);
  EXPECT_EQ(Written(actions), c.answered ? CleanReply(s) : Bytes{});
  // A request at a rate that is not served stays unanswered but is logged, with the reason as its
  // outcome.
  ASSERT_EQ(e.Log().size(), 1u);
  EXPECT_EQ(e.Log()[0].outcome, c.answered ? Outcome::Answered : Outcome::BaudNotServed);
}

INSTANTIATE_TEST_SUITE_P(Rates, BaudTest,
                         ::testing::Values(BaudCase{{}, 19200, true}, BaudCase{{}, 1200, true},
                                           BaudCase{{38400}, 19200, false},
                                           BaudCase{{38400}, 38400, true},
                                           BaudCase{{19200, 38400}, 19200, true},
                                           BaudCase{{9600}, 0, false}));

// --- commands ---

TEST(Commands, UnknownCommandGetsNoReplyButIsLogged) {
  Emulator e(ProfileSettings("pv608"));
  const Bytes request = BuildFrame(IdFromText("PV60800001"), 0x70, Bytes{1, 2});
  EXPECT_TRUE(e.Feed(request, 9600).empty());
  ASSERT_EQ(e.Log().size(), 1u);
  // The log entry holds the command, the whole frame, the rate and the outcome, in that order.
  EXPECT_EQ(e.Log()[0], (LoggedRequest{0x70, request, 9600, Outcome::UnknownCommand}));
}

TEST(Commands, LogKeepsEveryRequestWithItsRateAndOutcome) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.bauds = {19200};
  Emulator e(s);
  const Bytes other = BuildFrame(LoggerIdBytes{}, 0x33);
  e.Feed(kConnect, 19200);
  // One call may carry several requests, and each gets its own entry. Command 0x33 is logged as
  // BaudNotServed and not as unknown, so the rate is judged before the command.
  e.Feed(Concat({other, kConnect}), 9600);
  const std::vector<LoggedRequest> expected{
      {0x51, kConnect, 19200, Outcome::Answered},
      {0x33, other, 9600, Outcome::BaudNotServed},
      {0x51, kConnect, 9600, Outcome::BaudNotServed},
  };
  EXPECT_EQ(e.Log(), expected);
}

// --- faults ---

struct SilenceCase {
  const char* name;
  Reach reach;
  std::vector<bool> answered;  // per request, in order
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceTest, IgnoresTheCoveredRequests) {
  const SilenceCase& c = GetParam();
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.silence = c.reach;
  Emulator e(s);
  // The same emulator takes all the requests, since the reach counts them: with First(2) the third
  // is the first to be answered.
  for (std::size_t i = 0; i < c.answered.size(); ++i) {
    const auto actions = e.Feed(kConnect, 19200);
    EXPECT_EQ(Written(actions), c.answered[i] ? CleanReply(s) : Bytes{}) << "request " << i;
    EXPECT_EQ(e.Log().back().outcome, c.answered[i] ? Outcome::Answered : Outcome::Silenced);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SilenceTest,
    ::testing::Values(SilenceCase{"Off", Reach::Off(), {true, true}},
                      SilenceCase{"FirstTwo", Reach::First(2), {false, false, true, true}},
                      SilenceCase{"All", Reach::Every(), {false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, BadCheckCodeOnlyOnCoveredReplies) {
  EmulatorSettings s = ProfileSettings("pv270");
  s.faults.badCheckCode = Reach::First(1);
  Emulator e(s);
  const Bytes clean = CleanReply(s);
  const Bytes first = Written(e.Feed(kConnect, 19200));
  const Bytes second = Written(e.Feed(kConnect, 19200));

  ASSERT_EQ(first.size(), clean.size());
  EXPECT_FALSE(CheckCodeValid(first));
  EXPECT_NE(first[first.size() - 5], clean[clean.size() - 5]);
  // Putting the clean check code back must give the clean reply exactly, which shows that the
  // fault touched no other byte.
  Bytes repaired = first;
  repaired[repaired.size() - 5] = clean[clean.size() - 5];
  EXPECT_EQ(repaired, clean) << "only the check code may differ";
  EXPECT_EQ(second, clean);
}

struct SplitCase {
  std::size_t at;
  int pauseMs;
  bool splits;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << "at " << c.at << " pause " << c.pauseMs;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, ReplyComesInTwoPiecesWithThePauseBetween) {
  const SplitCase& c = GetParam();
  EmulatorSettings s = ProfileSettings("gas");
  s.faults.split = {Reach::Every(), c.at, c.pauseMs};
  Emulator e(s);
  const Bytes clean = CleanReply(s);
  const auto actions = e.Feed(kConnect, 19200);
  // A split needs at least one byte on each side. The gas reply has 22 bytes, so a split at 21
  // leaves one byte for the second write, while 22 or 100 gives the whole reply in one write and
  // no pause.
  if (!c.splits) {
    EXPECT_EQ(actions, (std::vector<Action>{Write{clean}}));
    return;
  }
  const std::vector<Action> expected{Write{Slice(clean, 0, c.at)}, Pause{c.pauseMs},
                                     Write{Slice(clean, c.at, clean.size())}};
  EXPECT_EQ(actions, expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, SplitTest,
                         ::testing::Values(SplitCase{7, kDefaultSplitPauseMs, true},
                                           SplitCase{1, 500, true}, SplitCase{21, 300, true},
                                           SplitCase{22, 300, false},
                                           SplitCase{100, 300, false}));

TEST(Faults, SplitDefaultPauseOutlastsTheReadGap) {
  // If the default pause were shorter than the gap, a split reply could pass for an unbroken one
  // and the fault would test nothing.
  EXPECT_GT(SplitFault{}.pauseMs, 130);
}

TEST(Faults, SplitOnlyForTheFirstReplies) {
  EmulatorSettings s = ProfileSettings("gas");
  s.faults.split = {Reach::First(1), 10, 300};
  Emulator e(s);
  // Three actions are a write, a pause and a write; the second reply is past the count and comes
  // whole.
  EXPECT_EQ(e.Feed(kConnect, 19200).size(), 3u);
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{CleanReply(s)}}));
}

struct GarbageCase {
  std::size_t before;
  std::size_t after;
  Bytes lead;
  Bytes trail;
};

void PrintTo(const GarbageCase& c, std::ostream* os) {
  *os << c.before << " before, " << c.after << " after";
}

class GarbageTest : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(GarbageTest, NoiseSurroundsTheReply) {
  const GarbageCase& c = GetParam();
  EmulatorSettings s = ProfileSettings("kd10");
  s.faults.garbage = {Reach::Every(), c.before, c.after};
  Emulator e(s);
  // The noise alternates 0xAA and 0x55 and starts again with 0xAA on each side of the reply. It
  // goes out in the same write as the reply, not as actions of its own.
  EXPECT_EQ(e.Feed(kConnect, 19200),
            (std::vector<Action>{Write{Concat({c.lead, CleanReply(s), c.trail})}}));
}

INSTANTIATE_TEST_SUITE_P(Faults, GarbageTest,
                         ::testing::Values(GarbageCase{3, 0, {0xAA, 0x55, 0xAA}, {}},
                                           GarbageCase{0, 2, {}, {0xAA, 0x55}},
                                           GarbageCase{1, 4, {0xAA}, {0xAA, 0x55, 0xAA, 0x55}}));

TEST(Faults, GarbageStaysOnTheOuterSidesOfASplitReply) {
  EmulatorSettings s = ProfileSettings("kd10");
  s.faults.garbage = {Reach::Every(), 2, 1};
  s.faults.split = {Reach::Every(), 5, 250};
  Emulator e(s);
  const Bytes clean = CleanReply(s);
  // The split position counts bytes of the reply, not of the noise: five reply bytes go into the
  // first write, which is seven bytes long with the two of garbage.
  const std::vector<Action> expected{
      Write{Concat({{0xAA, 0x55}, Slice(clean, 0, 5)})}, Pause{250},
      Write{Concat({Slice(clean, 5, clean.size()), {0xAA}})}};
  EXPECT_EQ(e.Feed(kConnect, 19200), expected);
}

class LengthTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LengthTest, ReplyIsCutOrPaddedAndClosedAsAFrame) {
  const std::size_t length = GetParam();
  EmulatorSettings s = ProfileSettings("pv270");  // 51 bytes with limits
  s.limits = {10, 20, 30, 40};
  s.faults.length = {Reach::Every(), length};
  Emulator e(s);
  const Bytes clean = CleanReply(s);
  const Bytes reply = Written(e.Feed(kConnect, 19200));

  ExpectFrameShape(reply, length);
  EXPECT_TRUE(CheckCodeValid(reply));
  // Five bytes of any frame are the check code and the tail, which are written anew at the new
  // end. Length 20 keeps 15 bytes, up to and including the command. Length 60 keeps 46, zeros fill
  // offsets 46 to 54, and the new check code is at 55.
  const std::size_t kept = std::min(length, clean.size()) - 5;
  EXPECT_EQ(Slice(reply, 0, kept), Slice(clean, 0, kept));
  for (std::size_t i = kept; i + 5 < length; ++i) EXPECT_EQ(reply[i], 0) << "offset " << i;
}

INSTANTIATE_TEST_SUITE_P(Faults, LengthTest, ::testing::Values(20, 22, 23, 47, 51, 60));

TEST(Faults, LengthBelowAFrameIsAPlainCut) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.length = {Reach::Every(), 9};
  Emulator e(s);
  // Nine bytes cannot hold a head, id, command, check code and tail, so the reply is not closed as
  // a frame again but just ends.
  EXPECT_EQ(Written(e.Feed(kConnect, 19200)), Slice(CleanReply(s), 0, 9));
}

TEST(Faults, HangUpReplacesTheAnswerToTheNthRequestOnce) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.hangUpAtRequest = 2;
  Emulator e(s);
  const Bytes clean = CleanReply(s);
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{clean}}));
  // The hang-up takes the place of the reply, so nothing is written for the second request, though
  // it is still logged. The third and fourth show that it does not come back.
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{HangUp{}}));
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{clean}}));
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{clean}}));
  ASSERT_EQ(e.Log().size(), 4u);
  EXPECT_EQ(e.Log()[1].outcome, Outcome::HungUp);
}

TEST(Faults, HangUpDropsInputThatCameWithIt) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.hangUpAtRequest = 1;
  Emulator e(s);
  const Bytes twoAndAHalf = Concat({kConnect, kConnect, Slice(kConnect, 0, 10)});
  EXPECT_EQ(e.Feed(twoAndAHalf, 19200), (std::vector<Action>{HangUp{}}));
  // Only the request that caused the hang-up is logged: the complete second request in the same
  // input is dropped too, not handled later.
  EXPECT_EQ(e.Log().size(), 1u);
  // The half frame went with the line: its remainder alone is no request.
  EXPECT_TRUE(e.Feed(Slice(kConnect, 10, 20), 19200).empty());
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{CleanReply(s)}}));
}

// A configuration read request of the profile's logger.
Bytes ConfigReadRequest(const EmulatorSettings& s) { return BuildFrame(s.id, 0x53); }

TEST(Faults, SilenceOnOneCommandLeavesTheOthersAnswered) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.silentOn = 0x53;
  s.faults.silentOnReach = Reach::First(2);
  Emulator e(s);
  // Comes first to show that a request of another command is answered and does not use up the
  // count of two kept for 0x53.
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{CleanReply(s)}}));
  EXPECT_TRUE(e.Feed(ConfigReadRequest(s), 19200).empty());
  EXPECT_TRUE(e.Feed(ConfigReadRequest(s), 19200).empty());
  EXPECT_EQ(e.Log().back().outcome, Outcome::Silenced);
  // The third read is past the count and is answered.
  EXPECT_FALSE(e.Feed(ConfigReadRequest(s), 19200).empty());
  EXPECT_EQ(e.Log().back().outcome, Outcome::Answered);
}

TEST(Faults, HangUpOnACommandFiresOnceAtItsFirstRequest) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.hangUpOn = 0x53;
  Emulator e(s);
  EXPECT_EQ(e.Feed(kConnect, 19200), (std::vector<Action>{Write{CleanReply(s)}}));
  // The position is counted per command: this is the second request overall but the first 0x53,
  // and so the one that ends the connection. The next 0x53 is answered.
  EXPECT_EQ(e.Feed(ConfigReadRequest(s), 19200), (std::vector<Action>{HangUp{}}));
  EXPECT_EQ(e.Log().back().outcome, Outcome::HungUp);
  EXPECT_FALSE(e.Feed(ConfigReadRequest(s), 19200).empty());
}

TEST(Faults, ReplyCommandIsReplacedAndTheCheckCodeStillMatches) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.wrongCommand = Reach::Every();
  s.faults.replyCommand = 0x5A;
  Emulator e(s);
  const Bytes reply = Written(e.Feed(kConnect, 19200));
  Bytes expected = CleanReply(ProfileSettings("pv608"));
  ASSERT_EQ(reply.size(), expected.size());
  EXPECT_EQ(reply[kCommandOffset], 0x5A);
  EXPECT_TRUE(CheckCodeValid(reply));
  expected[kCommandOffset] = 0x5A;
  // The check code has to be worked out after the command is replaced. Otherwise the reply would
  // be rejected for its check code and the wrong command would never be noticed.
  expected[expected.size() - 5] = CheckCodeOf(expected);
  EXPECT_EQ(reply, expected);
}

TEST(Faults, FaultsOnACommandLeaveOtherRepliesClean) {
  EmulatorSettings s = ProfileSettings("pv608");
  s.faults.badCheckCode = Reach::First(1);
  s.faults.faultsOn = 0x53;
  Emulator e(s);
  // The connect reply comes before any 0x53 and must not use up First(1), or the configuration
  // reply after it would arrive clean.
  EXPECT_EQ(Written(e.Feed(kConnect, 19200)), CleanReply(s));
  EXPECT_FALSE(CheckCodeValid(Written(e.Feed(ConfigReadRequest(s), 19200))));
  // Only the first reply to 0x53 was covered.
  EXPECT_TRUE(CheckCodeValid(Written(e.Feed(ConfigReadRequest(s), 19200))));
  EXPECT_EQ(Written(e.Feed(kConnect, 19200)), CleanReply(s));
}

TEST(Trace, HexIsUpperCaseAndSpaced) {
  EXPECT_EQ(Hex(Bytes{0x01, 0xAB, 0x7E}), "01 AB 7E");
  EXPECT_EQ(Hex(Bytes{}), "");
}

}  // namespace
}  // namespace datrel::sim

namespace datrel::sim {
namespace {

// The realtime request (0x67) is answered with the current readings, in the length that
// each family's reply has; families without realtime readings stay silent.
TEST(Realtime, ReadingsByFamily) {
  struct Case {
    const char* profile;
    std::size_t length;        // 0: no answer
    std::size_t temperatureAt;  // frame offset of the first reading
    int bytes;
    std::int64_t first;        // 20.0 in the family's scale
  };
  // The scale differs by family: 20.0 degrees is 200 where a unit is a tenth, and 200000 where it
  // is a ten-thousandth. The width differs too, two bytes or four, and kd21 has its first reading
  // one byte further on.
  const Case cases[] = {
      {"pv608", 31, 16, 4, 200},     {"kd50", 29, 16, 4, 200},   {"kd21", 29, 17, 2, 200},
      {"kd22t8", 37, 16, 2, 200},    {"gas", 37, 16, 4, 200000}, {"pv608-long", 37, 16, 4, 200000},
      {"pv270", 0, 0, 0, 0},         {"pv260", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // Each case has its own emulator, because the readings move on with every request and first
    // holds only for the first one.
    Emulator e(ProfileSettings(c.profile));
    const Bytes request = BuildFrame(e.Settings().id, 0x67);
    const auto actions = e.Feed(request, 19200);
    if (c.length == 0) {
      EXPECT_TRUE(actions.empty());
      continue;
    }
    ASSERT_EQ(actions.size(), 1u);
    // The only action must be a write; std::get throws if it is anything else.
    const Bytes reply = std::get<Write>(actions[0]).bytes;
    ASSERT_EQ(reply.size(), c.length);
    EXPECT_EQ(reply[14], 0x68);
    EXPECT_TRUE(CheckCodeValid(reply));
    std::int64_t value = 0;
    // The reading has its low byte first, so the loop starts at the highest byte and shifts down
    // to the lowest. For 200 in two bytes, C8 00, value goes from 0 to 0xC8.
    for (int i = c.bytes - 1; i >= 0; --i) value = value << 8 | reply[c.temperatureAt + i];
    EXPECT_EQ(value, c.first);
    // The next request reads 0.1 degree more.
    const Bytes next = std::get<Write>(e.Feed(request, 19200).at(0)).bytes;
    EXPECT_NE(next, reply);
  }
}

}  // namespace
}  // namespace datrel::sim

namespace datrel::sim {
namespace {

TEST(Realtime, KD50RequestWithTheFixedByteIsAnswered) {
  Emulator e(ProfileSettings("kd50"));
  Bytes request = BuildFrame(e.Settings().id, 0x67);
  // Without data, offset 15 is the check code, and this puts the fixed byte 0x5D there. For this
  // profile and command the emulator answers all the same, with the usual 29 bytes.
  request[15] = 0x5D;
  const auto actions = e.Feed(request, 19200);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<Write>(actions[0]).bytes.size(), 29u);
  Bytes other = BuildFrame(e.Settings().id, 0x53);
  other[15] ^= 0x5D;  // any other command still needs its check code
  EXPECT_TRUE(e.Feed(other, 19200).empty());
}

// A talkative device's lines: a position sentence of the asked length, closed by CR LF, which
// a PC side reads as no frame at all.
TEST(ChatterLine, IsASentenceOfTheAskedLength) {
  // Besides 67, the lengths try a shorter and a longer line, and 2, where only the CR LF is left
  // and so the first character is the CR instead of the dollar sign.
  for (const std::size_t length : {std::size_t{67}, std::size_t{23}, std::size_t{120}, std::size_t{2}}) {
    SCOPED_TRACE(length);
    const std::vector<std::uint8_t> line = ChatterLine(length);
    const std::string text(line.begin(), line.end());
    ASSERT_EQ(text.size(), length);
    EXPECT_EQ(text.substr(length - 2), "\r\n");
    EXPECT_EQ(text[0], length > 2 ? '$' : '\r');
  }
  const std::string full = [] {
    const auto l = ChatterLine(67);
    return std::string(l.begin(), l.end());
  }();
  // The sentence has 65 characters, and CR LF makes 67, so at that length it is neither cut nor
  // padded.
  EXPECT_EQ(full, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
}

}  // namespace
}  // namespace datrel::sim
