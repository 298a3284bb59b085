// The registry of logger families: which family every logger type belongs to and answers in,
// and what an emulator of each type answers with.
#include "sim/families/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "wire/frame.h"
#include "sim/emulator.h"
#include "sim/profiles.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct TypeCase {
  int loggerType;
  std::string_view family;     // "none": of no family
  std::string_view answersIn;  // the family whose dialect it speaks
};

const TypeCase kTypeCases[]{
    {1, "pv608", "pv608"},   {9, "pv608", "pv608"},   {10, "pv608", "none"},
    {12, "pv608", "pv608"},  {13, "kd40", "kd40"},    {2, "pv270", "pv270"},
    {3, "pv270", "pv270"},   {19, "gas", "gas"},      {21, "kd21", "kd21"},
    {7, "kd50", "kd50"},     {8, "kd50", "none"},     {5, "kd10", "kd10"},
    {6, "kd10", "kd10"},     {4, "pv9000", "pv9000"}, {16, "kd22t2", "kd22t2"},
    {17, "kd22t8", "kd22t8"}, {18, "pv260", "pv260"},
    // Of no family.
    {0, "none", "none"},     {11, "none", "none"},    {14, "none", "none"},
    {15, "none", "none"},    {20, "none", "none"},    {22, "none", "none"},
    {-1, "none", "none"},
};

std::string_view NameOf(const LoggerFamily* family) { return family ? family->name : "none"; }

TEST(FamilyRegistry, FindsTheFamilyOfEveryLoggerType) {
  for (const TypeCase& c : kTypeCases) {
    SCOPED_TRACE(c.loggerType);
    EXPECT_EQ(NameOf(FamilyOf(c.loggerType)), c.family);
    EXPECT_EQ(AnsweringFamily(c.loggerType).name, c.answersIn);
  }
}

TEST(FamilyRegistry, EveryListedTypeBelongsToOneFamilyAndIsCoveredAbove) {
  ASSERT_EQ(Families().size(), 11u);
  std::set<std::string_view> names;
  for (const LoggerFamily* family : Families()) {
    SCOPED_TRACE(family->name);
    EXPECT_TRUE(names.insert(family->name).second);
    for (const int type : family->loggerTypes) {
      EXPECT_EQ(FamilyOf(type), family) << "type " << type << " is listed by another family too";
      EXPECT_TRUE(std::ranges::any_of(kTypeCases, [&](const TypeCase& c) {
        return c.loggerType == type && c.family == family->name;
      })) << "type " << type;
    }
    for (const int type : family->ignoredTypes) {
      EXPECT_TRUE(std::ranges::find(family->loggerTypes, type) != family->loggerTypes.end())
          << "ignored type " << type << " is not the family's";
    }
  }
}

// A profile's family text names the family its logger type answers in.
TEST(FamilyRegistry, EveryProfileAnswersInTheFamilyItIsNamedAfter) {
  for (const Profile& p : Profiles()) {
    SCOPED_TRACE(p.name);
    std::string lower(p.family);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    EXPECT_EQ(AnsweringFamily(p.loggerType).name, lower);
  }
}

// What an emulator of each listed type answers with: the identification as set, the usual
// configuration form, the realtime reply and the confirmation of a delete by code.
struct AnswerCase {
  int loggerType;
  std::size_t configLength;    // 0: the read goes unanswered
  std::size_t realtimeLength;  // 0: the request goes unanswered
  std::uint8_t deleteByCodeReply;
};

const AnswerCase kAnswerCases[]{
    {1, 99, 31, 0x73},   {9, 99, 31, 0x73},  {10, 0, 0, 0x73},   {12, 101, 37, 0x73},
    {13, 0, 31, 0x73},   {2, 76, 0, 0x5A},   {3, 76, 0, 0x5A},   {19, 101, 37, 0x5A},
    {21, 98, 29, 0x73},  {7, 100, 29, 0x73}, {8, 0, 0, 0x73},    {5, 74, 0, 0x5A},
    {6, 74, 0, 0x5A},    {4, 79, 0, 0x5A},   {16, 115, 0, 0x5A}, {17, 217, 37, 0x73},
    {18, 71, 0, 0x5A},
};

// The one reply to `command`, or nothing.
Bytes Answer(Emulator& e, std::uint8_t command) {
  Bytes out;
  for (const Action& a : e.Feed(BuildFrame(e.Settings().id, command), 19200)) {
    if (const auto* w = std::get_if<Write>(&a)) {
      out.insert(out.end(), w->bytes.begin(), w->bytes.end());
    }
  }
  return out;
}

TEST(FamilyRegistry, EveryListedTypeAnswersAsItsFamily) {
  std::set<int> covered;
  for (const AnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.loggerType);
    covered.insert(c.loggerType);
    EmulatorSettings s;
    s.loggerType = c.loggerType;
    s.modelCode = 1;
    s.replyLength = 22;
    s.id = IdFromText("FAMILY0001");
    Emulator e(s);

    const Bytes ident = Answer(e, kConnectCommand);
    ASSERT_EQ(ident.size(), 22u);
    EXPECT_EQ(ident[16], 1);
    EXPECT_EQ(Answer(e, 0x53).size(), c.configLength);
    EXPECT_EQ(Answer(e, 0x67).size(), c.realtimeLength);
    const Bytes deleted = Answer(e, 0x72);
    ASSERT_EQ(deleted.size(), 21u);
    EXPECT_EQ(deleted[kCommandOffset], c.deleteByCodeReply);
  }
  for (const LoggerFamily* family : Families()) {
    for (const int type : family->loggerTypes) EXPECT_TRUE(covered.contains(type)) << type;
  }
}

}  // namespace
}  // namespace datrel::sim
