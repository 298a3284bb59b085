/*
 * Checks how the emulator's command line turns into settings, and how a single --cfg assignment
 * changes a configuration record. A good case takes the settings of a profile, applies a small
 * edit and compares the result as a whole with what ParseCommandLine returns. A bad case expects
 * no command line and an error that mentions the culprit. The --cfg cases call SetConfigField
 * directly: an empty answer means success, other text is the reason for a refusal, which must
 * leave the record as it was. The last tests cover the listing, the usage text and copies of
 * records.
 */
#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace datrel::sim {
namespace {

using Args = std::vector<std::string_view>;

// One accepted command line. The expectation is written as a difference, the settings of profile
// changed by edit, so a case states only what its options touch and follows along when a profile's
// defaults change. profile must be a name that FindProfile knows, since the test dereferences the
// result.
struct GoodCase {
  const char* name;
  Args args;
  std::string_view profile;
  std::function<void(EmulatorSettings&)> edit;  // what the options change on the profile
};

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores. A case without --profile is measured against pv608, which makes that profile
// the default.
const GoodCase kGoodCases[]{
    {"Default", {}, "pv608", [](EmulatorSettings&) {}},
    {"Profile", {"--profile", "pv270-th"}, "pv270-th", [](EmulatorSettings&) {}},
    {"ModelAndLengthOverrideProfileWhereverTheyStand",
     {"--model", "99", "--profile", "kd50", "--reply-length", "47"}, "kd50",
     [](EmulatorSettings& s) {
       // --model stands before --profile here and still wins. If options simply took effect from
       // left to right, kd50 would put its own model back over the 99.
       s.modelCode = 99;
       s.replyLength = 47;
     }},
    {"IdIsZeroPadded", {"--id", "ABC"}, "pv608",
     [](EmulatorSettings& s) { s.id = LoggerIdBytes{'A', 'B', 'C'}; }},
    {"StatusAndLimits", {"--status", "0", "--limits", "60,-30,127,-128"}, "pv608",
     [](EmulatorSettings& s) {
       s.status = 0;
       // 127 and -128 are the ends of a signed byte and both are accepted; the refused cases below
       // include 128, one more.
       s.limits = {60, -30, 127, -128};
     }},
    {"Bauds", {"--bauds", "19200,38400"}, "pv608",
     [](EmulatorSettings& s) { s.bauds = {19200, 38400}; }},
    {"SilentCount", {"--silent", "3"}, "pv608",
     [](EmulatorSettings& s) { s.faults.silence = Reach::First(3); }},
    {"SilentAll", {"--silent", "all"}, "pv608",
     [](EmulatorSettings& s) { s.faults.silence = Reach::Every(); }},
    {"BadCrc", {"--bad-crc"}, "pv608",
     [](EmulatorSettings& s) { s.faults.badCheckCode = Reach::Every(); }},
    {"SplitWithPause", {"--split-at", "8", "--pause", "450"}, "pv608",
     [](EmulatorSettings& s) { s.faults.split = {Reach::Every(), 8, 450}; }},
    {"SplitDefaultPause", {"--split-at", "8"}, "pv608",
     [](EmulatorSettings& s) { s.faults.split = {Reach::Every(), 8, kDefaultSplitPauseMs}; }},
    {"Garbage", {"--garbage-before", "4", "--garbage-after", "2"}, "pv608",
     [](EmulatorSettings& s) { s.faults.garbage = {Reach::Every(), 4, 2}; }},
    {"HangUp", {"--hangup-after", "2"}, "pv608",
     [](EmulatorSettings& s) { s.faults.hangUpAtRequest = 2; }},
    {"Length", {"--length", "23", "--profile", "gas"}, "gas",
     [](EmulatorSettings& s) { s.faults.length = {Reach::Every(), 23}; }},
    {"FaultyRepliesNarrowsOnlyActiveReplyFaults",
     {"--bad-crc", "--length", "47", "--faulty-replies", "2", "--silent", "1"}, "pv608",
     [](EmulatorSettings& s) {
       // --faulty-replies 2 narrows the two reply faults that were asked for, the bad check code
       // and the length. It switches on no other fault, so split and garbage stay off, and it
       // leaves the silence alone, which keeps its own count of 1.
       s.faults.badCheckCode = Reach::First(2);
       s.faults.length = {Reach::First(2), 47};
       s.faults.silence = Reach::First(1);
     }},
    {"FaultsByCommand",
     {"--silent-on", "0x53,2", "--hangup-on", "85", "--faults-on", "0x55", "--reply-command",
      "0x5a", "--faulty-replies", "3"},
     "pv608",
     [](EmulatorSettings& s) {
       // Command numbers may be hexadecimal or decimal: 0x53 is read as hex, and the 85 given to
       // --hangup-on is 0x55. The number after the comma in 0x53,2 is how many requests of that
       // command are met with silence.
       s.faults.silentOn = 0x53;
       s.faults.silentOnReach = Reach::First(2);
       s.faults.hangUpOn = 0x55;
       s.faults.faultsOn = 0x55;
       // --reply-command sets two fields, the byte to answer with and the reach of the fault. It
       // counts as a reply fault, so --faulty-replies 3 narrows that reach to the first three
       // replies.
       s.faults.wrongCommand = Reach::First(3);
       s.faults.replyCommand = 0x5A;
     }},
    {"ChatterEveryHalfSecond", {"--chatter", "500"}, "pv608",
     [](EmulatorSettings& s) { s.chatter = {500, 67}; }},
    {"ChatterOfShortLines", {"--silent", "all", "--chatter", "250,23"}, "pv608",
     [](EmulatorSettings& s) {
       s.faults.silence = Reach::Every();
       // The second number is the length of a line. The case before this one leaves it out and
       // gets 67.
       s.chatter = {250, 23};
     }},
    {"SilentOnEveryRequestOfTheCommand", {"--silent-on", "0x57"}, "pv608",
     [](EmulatorSettings& s) { s.faults.silentOn = 0x57; }},
    {"ConfigLengthOfTheFamily", {"--config-length", "218", "--profile", "kd22t8"}, "kd22t8",
     [](EmulatorSettings& s) { s.configLength = 218; }},
    {"ConfigLengthAfterModelChange", {"--profile", "kd10", "--model", "13", "--config-length", "101"},
     "kd10",
     [](EmulatorSettings& s) {
       s.modelCode = 13;
       s.configLength = 101;
     }},
    {"WriteAndDeleteStatus", {"--write-status", "0", "--delete-status", "255"}, "pv608",
     [](EmulatorSettings& s) {
       s.writeStatus = 0;
       // 0 and 255 are the ends of an unsigned byte; 256 and -1 are refused below.
       s.deleteStatus = 255;
     }},
    {"CfgFieldsApplyInOrder",
     {"--cfg", "SamplingInterval=30", "--cfg", "Offset[2]=-1.5", "--cfg", "SamplingInterval=31",
      "--profile", "gas"},
     "gas",
     [](EmulatorSettings& s) {
       // The same field is assigned twice and the later value stays, 31 over 30. All the
       // assignments land on the configuration of gas, although --profile comes after them.
       s.config.Config().SamplingInterval = 31;
       s.config.Config().Offset[2] = -1.5f;
     }},
    // The configuration counts the logs of the memory, unless told otherwise.
    {"LogsAreCountedByTheConfiguration", {"--logs", "500"}, "pv608",
     [](EmulatorSettings& s) {
       s.logs.count = 500;
       s.config.Config().LogCount = 500;
     }},
    {"LogCountGivenStays", {"--cfg", "LogCount=7", "--logs", "500"}, "pv608",
     [](EmulatorSettings& s) {
       s.logs.count = 500;
       // An explicit LogCount beats the count taken from --logs even though --logs comes later, so
       // the memory holds 500 logs while the configuration claims 7.
       s.config.Config().LogCount = 7;
     }},
    {"Calibration", {"--calibration", "2,6,1.5,-1.25,3276.7"}, "pv608",
     [](EmulatorSettings& s) {
       s.calibration.channels = 2;
       s.calibration.points = 6;
       // The first two numbers are the channels and the points; the rest are values stored in
       // tenths. 1.5 becomes 15, -1.25 becomes -12.5 and then -12, and 3276.7 becomes 32767, the
       // largest signed 16-bit number, which is why 3276.8 is refused below. Words without a value
       // keep what the profile gave them.
       s.calibration.words[0] = 15;
       s.calibration.words[1] = -12;  // truncated toward zero
       s.calibration.words[2] = 32767;
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// GoodCase. Without it a failing case would be shown as a dump of raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodCommandLineTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLineTest, SettingsAreTheProfileWithTheOptionsApplied) {
  const GoodCase& c = GetParam();
  const auto result = ParseCommandLine(c.args);
  // A fatal check, because the optional is dereferenced below; on failure it shows the parser's
  // own reason.
  ASSERT_TRUE(result.commandLine) << result.error;
  EmulatorSettings expected = SettingsFor(*FindProfile(c.profile));
  c.edit(expected);
  EXPECT_EQ(result.commandLine->settings, expected);
}

// ValuesIn copies the cases, and the lambda names each test after its case instead of by its
// index.
INSTANTIATE_TEST_SUITE_P(Options, GoodCommandLineTest, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineFlags, TraceLinkHelpAndListing) {
  const Args args{"--trace", "--link", "/tmp/x/tty0", "--help", "--list-profiles",
                  "--record", "/tmp/x/requests"};
  const auto result = ParseCommandLine(args);
  ASSERT_TRUE(result.commandLine) << result.error;
  EXPECT_TRUE(result.commandLine->trace);
  EXPECT_TRUE(result.commandLine->help);
  EXPECT_TRUE(result.commandLine->listProfiles);
  EXPECT_EQ(result.commandLine->link, "/tmp/x/tty0");
  EXPECT_EQ(result.commandLine->recordFile, "/tmp/x/requests");

  // An empty command line is valid: it parses, and the flags and paths keep their off or empty
  // values.
  const auto plain = ParseCommandLine(Args{});
  ASSERT_TRUE(plain.commandLine);
  EXPECT_FALSE(plain.commandLine->trace);
  EXPECT_TRUE(plain.commandLine->link.empty());
  EXPECT_TRUE(plain.commandLine->recordFile.empty());
}

// One refused command line and a piece of text that the error must contain, usually the option at
// fault, so that a refusal for an unrelated reason does not pass.
struct BadCase {
  Args args;
  std::string_view mentions;
};

// The cases have no names, so the arguments themselves identify one in the output.
void PrintTo(const BadCase& c, std::ostream* os) {
  for (const auto a : c.args) *os << a << ' ';
}

class BadCommandLineTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLineTest, IsRefusedWithAReason) {
  const BadCase& c = GetParam();
  const auto result = ParseCommandLine(c.args);
  EXPECT_FALSE(result.commandLine);
  EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
}

// Many of these values lie one step past an accepted one: 256 for a byte, 128 for a limit, eleven
// characters for an id of ten, 7 calibration points where 6 are accepted. Others are malformed,
// such as the trailing comma in 19200, or the bare 0x. There is no name generator, so tests are
// numbered by position and a case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLineTest,
    ::testing::Values(BadCase{{"--profile", "nope"}, "nope"}, BadCase{{"--frobnicate"}, "--frobnicate"},
                      BadCase{{"--model"}, "--model"}, BadCase{{"--model", "256"}, "--model"},
                      BadCase{{"--model", "-1"}, "--model"}, BadCase{{"--model", "5x"}, "--model"},
                      BadCase{{"--reply-length", "19"}, "--reply-length"},
                      BadCase{{"--id", "ELEVENCHARS"}, "--id"},
                      BadCase{{"--limits", "1,2,3"}, "--limits"},
                      BadCase{{"--limits", "1,2,3,128"}, "--limits"},
                      BadCase{{"--bauds", "19200,"}, "--bauds"},
                      BadCase{{"--bauds", "0"}, "--bauds"},
                      BadCase{{"--silent", "none"}, "--silent"},
                      BadCase{{"--silent", "0"}, "--silent"},
                      BadCase{{"--split-at", "0"}, "--split-at"},
                      BadCase{{"--pause", "-5"}, "--pause"},
                      BadCase{{"--hangup-after", "0"}, "--hangup-after"},
                      BadCase{{"--length", "0"}, "--length"},
                      BadCase{{"--faulty-replies", "0"}, "--faulty-replies"},
                      BadCase{{"--link", ""}, "--link"},
                      BadCase{{"--silent-on", "0x100"}, "--silent-on"},
                      BadCase{{"--silent-on", "0x53,0"}, "--silent-on"},
                      BadCase{{"--silent-on", "0x"}, "--silent-on"},
                      BadCase{{"--hangup-on", "x"}, "--hangup-on"},
                      BadCase{{"--faults-on", "256"}, "--faults-on"},
                      BadCase{{"--reply-command", "256"}, "--reply-command"},
                      BadCase{{"--chatter", "0"}, "--chatter"},
                      BadCase{{"--chatter", "500,"}, "--chatter"},
                      BadCase{{"--chatter", "500,0"}, "--chatter"},
                      // pv608 answers with 99, 101 or 121 bytes.
                      BadCase{{"--config-length", "100"}, "no configuration form of 100"},
                      BadCase{{"--config-length", "19"}, "--config-length"},
                      BadCase{{"--profile", "kd10-m2", "--config-length", "74"}, "(forms: 72)"},
                      BadCase{{"--write-status", "256"}, "--write-status"},
                      BadCase{{"--delete-status", "-1"}, "--delete-status"},
                      BadCase{{"--record", ""}, "--record"},
                      BadCase{{"--calibration", "5,2"}, "--calibration"},
                      BadCase{{"--calibration", "1,7"}, "--calibration"},
                      BadCase{{"--calibration", "1,1"}, "--calibration"},
                      BadCase{{"--calibration", "1,2,x"}, "--calibration"},
                      BadCase{{"--calibration", "1,2,3276.8"}, "--calibration"},
                      BadCase{{"--cfg"}, "--cfg"},
                      BadCase{{"--cfg", "SamplingInterval=256"}, "SamplingInterval"},
                      BadCase{{"--cfg", "Nope=1"}, "unknown field 'Nope'"}));

TEST(CommandLineText, ListingNamesEveryProfileAndUsageEveryOption) {
  const std::string listing = ProfileListing();
  for (const Profile& p : Profiles()) {
    // The space after the name matters: without it, pv608 would also be found inside the line of
    // pv608-4t.
    EXPECT_NE(listing.find(std::string(p.name) + ' '), std::string::npos) << p.name;
    EXPECT_NE(listing.find(p.defaultId), std::string::npos) << p.name;
  }
  const std::string usage = UsageText();
  // This list is kept by hand, so an option is looked for only once it has been added here. The
  // last entries are --cfg fields; their index ranges, 0-7 and 0-11, agree with those in the
  // refusals of SetConfigField below.
  for (const char* option :
       {"--profile",        "--model",          "--reply-length",   "--id",           "--status",
        "--limits",         "--bauds",          "--silent",         "--bad-crc",      "--split-at",
        "--pause",          "--garbage-before", "--garbage-after",  "--hangup-after", "--length",
        "--list-profiles",  "--trace",          "--help",           "--link",         "--cfg",
        "--config-length",  "--write-status",   "--delete-status",  "--calibration",  "--record",
        "--chatter",
        "SamplingInterval", "Offset[0-7]",      "AdjustTable[0-11]"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(CommandLineText, ListingShowsTypeAndConfigurationLength) {
  const std::string listing = ProfileListing();
  // One line per profile: its handler type and the form it answers with.
  for (const std::string_view line :
       {"kd22t8      length 22  model 50  type 17", "kd10-m13    length 47  model 13  type 5"}) {
    // The spaces are part of the match. Names are padded to twelve columns, six spaces after
    // kd22t8 and four after kd10-m13, so a change of column width fails here.
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  }
  // The first number is the length the profile answers with, and the list after "of" holds the
  // lengths it may be set to.
  EXPECT_NE(listing.find("config 217 of 217,218,121"), std::string::npos) << listing;
  EXPECT_NE(listing.find("config 101 of 99,101,121"), std::string::npos) << listing;
}

// --- --cfg assignments, one record field each ---

struct CfgCase {
  // An assignment as it would follow --cfg, and a predicate that tells whether the record now
  // holds the value.
  std::string_view assignment;
  std::function<bool(const ConfigRecord&)> holds;
};

void PrintTo(const CfgCase& c, std::ostream* os) { *os << c.assignment; }

class CfgGoodTest : public ::testing::TestWithParam<CfgCase> {};

TEST_P(CfgGoodTest, FieldTakesTheValue) {
  const CfgCase& c = GetParam();
  ConfigRecord record = DefaultRecord(*FindProfile("kd22t2"));
  // Guards the case itself: if the default of kd22t2 already met the predicate, the test would
  // pass even when SetConfigField did nothing.
  EXPECT_FALSE(c.holds(record)) << "the default already holds it";
  EXPECT_EQ(SetConfigField(record, c.assignment), "");
  EXPECT_TRUE(c.holds(record));
}

// The text followed by zeros up to the full size of the name field, so a comparison also catches
// bytes left over from an earlier name. The copy does not check the length, so text must fit the
// array.
std::array<std::uint8_t, kNameSize + 1> NameBytes(std::string_view text) {
  std::array<std::uint8_t, kNameSize + 1> out{};
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

// The numeric cases reach for the ends of their types, such as 4294967295 for LogInterval and
// -2147483648 for StartParam. In names, \xd6 stands for one byte and a doubled backslash for a
// single one, and an empty value clears the name.
INSTANTIATE_TEST_SUITE_P(
    Fields, CfgGoodTest,
    ::testing::Values(
        CfgCase{
            "Name=Cold room 3",
            [](const ConfigRecord& r) { return r.Identity().Name == NameBytes("Cold room 3"); }},
        CfgCase{"Name=ABCDEFGHIJKLMNOPQRSTUVWX",
                [](const ConfigRecord& r) {
                  // Twenty-four characters are the longest name accepted, which leaves the last
                  // byte of the array zero; the refused cases have the same name with a Y added.
                  return r.Identity().Name == NameBytes("ABCDEFGHIJKLMNOPQRSTUVWX");
                }},
        CfgCase{"Name=\\xd6\\xd0\\\\",
                [](const ConfigRecord& r) { return r.Identity().Name == NameBytes("\xd6\xd0\\"); }},
        CfgCase{"Name=", [](const ConfigRecord& r) { return r.Identity().Name == NameBytes(""); }},
        CfgCase{"ModelText=ABCDEFGH",
                [](const ConfigRecord& r) {
                  // Eight characters fill this field completely, with no zero to end it, so the
                  // whole array is compared rather than a C string.
                  return std::string(r.Config().ModelText.begin(), r.Config().ModelText.end()) ==
                         "ABCDEFGH";
                }},
        CfgCase{"FirmwareText=V9",
                [](const ConfigRecord& r) {
                  // The elements not listed are zero, so this also checks that the rest of the
                  // five bytes is cleared after V9.
                  return r.Identity().FirmwareText == std::array<std::uint8_t, 5>{'V', '9'};
                }},
        CfgCase{"SamplingInterval=240",
                [](const ConfigRecord& r) { return r.Config().SamplingInterval == 240; }},
        CfgCase{"LogInterval=4294967295",
                [](const ConfigRecord& r) { return r.Config().LogInterval == 4294967295u; }},
        CfgCase{"StartParam=-2147483648",
                [](const ConfigRecord& r) { return r.Config().StartParam == -2147483647 - 1; }},
        CfgCase{"TemperatureUnit=0",
                [](const ConfigRecord& r) { return r.Config().TemperatureUnit == 0; }},
        CfgCase{"Offset[7]=-12.25",
                [](const ConfigRecord& r) { return r.Config().Offset[7] == -12.25f; }},
        CfgCase{"HighLimit[3]=-7",
                [](const ConfigRecord& r) { return r.Config().HighLimit[3] == -7; }},
        CfgCase{"LowLimit[0]=1000",
                [](const ConfigRecord& r) { return r.Config().LowLimit[0] == 1000; }},
        CfgCase{"ConfigChannelName[1]=SixteenCharsName",
                [](const ConfigRecord& r) {
                  return r.Identity().ConfigChannelName[1] == "SixteenCharsName";
                }},
        CfgCase{"AdjustTable[11]=65535",
                [](const ConfigRecord& r) { return r.Config().AdjustTable[11] == 65535u; }},
        CfgCase{"AuxValue=-3", [](const ConfigRecord& r) { return r.Config().AuxValue == -3; }},
        CfgCase{"KD21ModeByte=9",
                [](const ConfigRecord& r) { return r.Config().KD21ModeByte == 9; }}));

// An assignment to refuse and text the reason must contain: the field's name, or the rule that was
// broken.
struct CfgBadCase {
  std::string_view assignment;
  std::string_view mentions;
};

void PrintTo(const CfgBadCase& c, std::ostream* os) { *os << c.assignment; }

class CfgBadTest : public ::testing::TestWithParam<CfgBadCase> {};

TEST_P(CfgBadTest, RefusedWithAReasonAndRecordUnchanged) {
  const CfgBadCase& c = GetParam();
  ConfigRecord record = DefaultRecord(*FindProfile("kd50"));
  // Taken before the attempt, so that the comparison at the end shows a refused value was not half
  // written.
  const ConfigRecord before = record;
  const std::string why = SetConfigField(record, c.assignment);
  EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
  EXPECT_EQ(record, before);
}

// Besides values just out of range, these cover the index rules (an array needs one, a plain field
// takes none, the bracket must close), escapes that are cut short or unknown, and numbers a float
// cannot hold: 1e40 exceeds its range of about 3.4e38, and nan is refused too.
INSTANTIATE_TEST_SUITE_P(
    Fields, CfgBadTest,
    ::testing::Values(
        CfgBadCase{"SamplingInterval", "Field=Value"},
        CfgBadCase{"Bogus=1", "unknown field 'Bogus'"},
        CfgBadCase{"SamplingInterval=256", "SamplingInterval"},
        CfgBadCase{"SamplingInterval=-1", "SamplingInterval"},
        CfgBadCase{"SamplingInterval=", "SamplingInterval"},
        CfgBadCase{"LogInterval=-1", "LogInterval"},
        CfgBadCase{"LogInterval=4294967296", "LogInterval"},
        CfgBadCase{"StartDelay=1.5", "StartDelay"}, CfgBadCase{"Offset=1", "needs an index 0..7"},
        CfgBadCase{"Offset[8]=1", "needs an index 0..7"}, CfgBadCase{"Offset[x]=1", "bad index"},
        CfgBadCase{"Offset[1=1", "bad index"}, CfgBadCase{"Offset[0]=abc", "Offset"},
        CfgBadCase{"Offset[0]=nan", "Offset"}, CfgBadCase{"Offset[0]=1e40", "Offset"},
        CfgBadCase{"AdjustTable[12]=1", "0..11"}, CfgBadCase{"LogCount[0]=1", "takes no index"},
        CfgBadCase{"Name=ABCDEFGHIJKLMNOPQRSTUVWXY", "Name"}, CfgBadCase{"Name=bad\\x4", "Name"},
        CfgBadCase{"Name=bad\\q", "Name"}, CfgBadCase{"FirmwareText=V1.234", "FirmwareText"},
        CfgBadCase{"ModelText=123456789", "ModelText"},
        CfgBadCase{"ConfigChannelName[0]=SeventeenCharsNam", "ConfigChannelName"}));

TEST(ConfigRecordCopy, CopiesKeepTheirOwnIdentity) {
  ConfigRecord a = DefaultRecord(*FindProfile("gas"));
  ConfigRecord b = a;
  EXPECT_EQ(b, a);
  // The configuration gives access to an identity, and in a copy that must be the copy's own.
  // Equality alone would not show the difference: a copy still tied to the identity of a would
  // compare equal, and then renaming b would rename a.
  EXPECT_EQ(&b.Config().identity, &b.Identity());
  ASSERT_EQ(SetConfigField(b, "Name=Other"), "");
  ASSERT_EQ(SetConfigField(b, "LogCount=1"), "");
  EXPECT_NE(a.Identity().Name, b.Identity().Name);
  EXPECT_NE(a.Config().LogCount, b.Config().LogCount);
  // Assignment is checked apart from copy construction, because it has to keep a tied to its own
  // identity while taking over the values of b.
  a = b;
  EXPECT_EQ(a, b);
  EXPECT_EQ(&a.Config().identity, &a.Identity());
}

}  // namespace
}  // namespace datrel::sim
