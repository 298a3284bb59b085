#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace datrel::sim {
namespace {

using Args = std::vector<std::string_view>;

struct GoodCase {
  const char* name;
  Args args;
  std::string_view profile;
  std::function<void(EmulatorSettings&)> edit;  // what the options change on the profile
};

const GoodCase kGoodCases[]{
    {"Default", {}, "pv608", [](EmulatorSettings&) {}},
    {"Profile", {"--profile", "pv270-th"}, "pv270-th", [](EmulatorSettings&) {}},
    {"ModelAndLengthOverrideProfileWhereverTheyStand",
     {"--model", "99", "--profile", "kd50", "--reply-length", "47"}, "kd50",
     [](EmulatorSettings& s) {
       s.modelCode = 99;
       s.replyLength = 47;
     }},
    {"IdIsZeroPadded", {"--id", "ABC"}, "pv608",
     [](EmulatorSettings& s) { s.id = LoggerIdBytes{'A', 'B', 'C'}; }},
    {"StatusAndLimits", {"--status", "0", "--limits", "60,-30,127,-128"}, "pv608",
     [](EmulatorSettings& s) {
       s.status = 0;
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
       s.faults.badCheckCode = Reach::First(2);
       s.faults.length = {Reach::First(2), 47};
       s.faults.silence = Reach::First(1);
     }},
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodCommandLineTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLineTest, SettingsAreTheProfileWithTheOptionsApplied) {
  const GoodCase& c = GetParam();
  const auto result = ParseCommandLine(c.args);
  ASSERT_TRUE(result.commandLine) << result.error;
  EmulatorSettings expected = SettingsFor(*FindProfile(c.profile));
  c.edit(expected);
  EXPECT_EQ(result.commandLine->settings, expected);
}

INSTANTIATE_TEST_SUITE_P(Options, GoodCommandLineTest, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineFlags, TraceLinkHelpAndListing) {
  const Args args{"--trace", "--link", "/tmp/x/tty0", "--help", "--list-profiles"};
  const auto result = ParseCommandLine(args);
  ASSERT_TRUE(result.commandLine) << result.error;
  EXPECT_TRUE(result.commandLine->trace);
  EXPECT_TRUE(result.commandLine->help);
  EXPECT_TRUE(result.commandLine->listProfiles);
  EXPECT_EQ(result.commandLine->link, "/tmp/x/tty0");

  const auto plain = ParseCommandLine(Args{});
  ASSERT_TRUE(plain.commandLine);
  EXPECT_FALSE(plain.commandLine->trace);
  EXPECT_TRUE(plain.commandLine->link.empty());
}

struct BadCase {
  Args args;
  std::string_view mentions;
};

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
                      BadCase{{"--link", ""}, "--link"}));

TEST(CommandLineText, ListingNamesEveryProfileAndUsageEveryOption) {
  const std::string listing = ProfileListing();
  for (const Profile& p : Profiles()) {
    EXPECT_NE(listing.find(std::string(p.name) + ' '), std::string::npos) << p.name;
    EXPECT_NE(listing.find(p.defaultId), std::string::npos) << p.name;
  }
  const std::string usage = UsageText();
  for (const char* option :
       {"--profile", "--model", "--reply-length", "--id", "--status", "--limits", "--bauds",
        "--silent", "--bad-crc", "--split-at", "--pause", "--garbage-before", "--garbage-after",
        "--hangup-after", "--length", "--list-profiles", "--trace", "--help", "--link"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace datrel::sim
