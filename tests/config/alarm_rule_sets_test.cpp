// Named alarm rule sets in their file: what a site writes by hand is read, what is saved reads
// back, and a file with a mistake names its lines and gives nothing.
#include "config/alarm_rule_sets.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace datrel {
namespace {

// Gives each test a temporary folder of its own, so the rule file starts out absent and no test
// sees another's sets.
class AlarmRuleSets : public ::testing::Test {
 protected:
  void Write(const std::string& text) {
    // The stream is a temporary: it is closed, and its text flushed, at the end of this statement,
    // before a test loads the file. Writing replaces what was there.
    std::ofstream(AlarmRuleSetsPath(dir())) << text;
  }
  std::string Read() const {
    std::ifstream in(AlarmRuleSetsPath(dir()));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir() const { return folder_.path().string(); }

  test::TempFolder folder_;
};

// Delays become seconds, so 15m is 900 and 1h is 3600. A rule without them gets a delay of 0 and
// the single kind. Comments, blank lines, CRLF ends and spaces around a rule or its equals sign do
// not matter, and a set may have no rules.
TEST_F(AlarmRuleSets, AHandWrittenFileIsRead) {
  Write("# our fridges\n"
        "[Vaccine fridge 2\xE2\x80\x93" "8 \xC2\xB0" "C]\n"
        "\xC2\xB0" "C=below:2:15m\r\n"
        "  \xC2\xB0" "C = above:8:1h:cumulative  \n"
        "\n"
        "[Store]\n"
        "%RH=above:65\n"
        "[Empty]\n");
  const Result<std::vector<AlarmRuleSet>> sets = LoadAlarmRuleSets(dir());
  ASSERT_TRUE(sets) << sets.status().text();
  ASSERT_EQ(sets->size(), 3u);
  const AlarmRuleSet& fridge = (*sets)[0];
  EXPECT_EQ(fridge.name, "Vaccine fridge 2\xE2\x80\x93" "8 \xC2\xB0" "C");
  ASSERT_EQ(fridge.rules.size(), 2u);
  EXPECT_EQ(fridge.rules[0], (UnitRule{"\xC2\xB0" "C", {AlarmDirection::Below, 2, 900, AlarmKind::Single}}));
  EXPECT_EQ(fridge.rules[1],
            (UnitRule{"\xC2\xB0" "C", {AlarmDirection::Above, 8, 3600, AlarmKind::Cumulative}}));
  EXPECT_EQ((*sets)[1].rules, (std::vector<UnitRule>{{"%RH", {AlarmDirection::Above, 65, 0, AlarmKind::Single}}}));
  EXPECT_TRUE((*sets)[2].rules.empty());
  // The result points into the vector that was searched, so it is good only as long as that vector
  // is unchanged. Names are matched by case.
  EXPECT_EQ(FindRuleSet(*sets, "Store"), &(*sets)[1]);
  EXPECT_EQ(FindRuleSet(*sets, "store"), nullptr);
}

// A missing file counts as success with an empty list, unlike one that cannot be read.
TEST_F(AlarmRuleSets, NoFileIsNoSets) {
  const Result<std::vector<AlarmRuleSet>> sets = LoadAlarmRuleSets(dir());
  ASSERT_TRUE(sets);
  EXPECT_TRUE(sets->empty());
}

TEST_F(AlarmRuleSets, SavedSetsReadBack) {
  const std::vector<AlarmRuleSet> sets = {
      {"Vaccine fridge 2\xE2\x80\x93" "8 \xC2\xB0" "C",
       {{"\xC2\xB0" "C", {AlarmDirection::Below, 2, 900, AlarmKind::Single}},
        {"DP \xC2\xB0" "C", {AlarmDirection::Above, 0.1f, 86400, AlarmKind::Cumulative}}}},
      {"Nothing yet", {}},
  };
  ASSERT_TRUE(SaveAlarmRuleSets(dir(), sets));
  EXPECT_NE(Read().find("\n[Nothing yet]\n"), std::string::npos) << Read();
  // Delays are written in seconds, so a day is 86400s, and 0.1f is written as 0.1, which reads
  // back to the same float. That is what lets the comparison below be exact.
  EXPECT_NE(Read().find("\nDP \xC2\xB0" "C=above:0.1:86400s:cumulative\n"), std::string::npos) << Read();
  const Result<std::vector<AlarmRuleSet>> back = LoadAlarmRuleSets(dir());
  ASSERT_TRUE(back) << back.status().text();
  EXPECT_EQ(*back, sets);
}

TEST_F(AlarmRuleSets, MistakesNameTheirLinesAndGiveNothing) {
  Write("%RH=above:65\n"
        "[Fridge]\n"
        "\xC2\xB0" "C=over:8\n"
        "\xC2\xB0" "C above 8\n"
        "[Fridge]\n"
        "[unclosed\n"
        "\xC2\xB0" "C=above:8:15\n");
  const Result<std::vector<AlarmRuleSet>> sets = LoadAlarmRuleSets(dir());
  ASSERT_FALSE(sets);
  EXPECT_EQ(sets.failure().kind, FailureKind::Format);
  const std::string path = AlarmRuleSetsPath(dir());
  EXPECT_EQ(sets.failure().text,
            path + ":1: a rule before the first [NAME]\n" +
            path + ":3: rule: \"over\" is neither above nor below\n" +
            path + ":4: a rule is UNIT=above|below:THRESHOLD[:DELAY[:single|cumulative]]\n" +
            path + ":5: the set \"Fridge\" is given twice\n" +
            path + ":6: a set starts with [NAME]\n" +
            path + ":7: rule: \"15\" is not a duration (a whole number with s, m, h or d: 90s, 15m, 2h, 1d)");
}

// The names and units are checked before the file is touched, so the earlier content is still
// there after each refusal. A unit with an equals sign could not be told from the sign that ends
// it, and a line break would split a header.
TEST_F(AlarmRuleSets, NothingIsWrittenForSetsThatCannotBeSaved) {
  Write("[Kept]\n");
  const std::vector<std::vector<AlarmRuleSet>> refused = {
      {{"", {}}},
      {{"Two\nlines", {}}},
      {{" Padded", {}}},
      {{"Twice", {}}, {"Twice", {}}},
      {{"Units", {{"a=b", {}}}}},
      {{"Units", {{"", {}}}}},
  };
  for (const auto& sets : refused) {
    const Status saved = SaveAlarmRuleSets(dir(), sets);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.kind(), FailureKind::Usage);
    EXPECT_EQ(Read(), "[Kept]\n");
  }
}

TEST_F(AlarmRuleSets, AFolderInThePlaceOfTheFileIsRefused) {
  // A folder exists but cannot be read as a file, so it must not pass for the missing file that
  // means no sets.
  std::filesystem::create_directory(AlarmRuleSetsPath(dir()));
  const Result<std::vector<AlarmRuleSet>> sets = LoadAlarmRuleSets(dir());
  ASSERT_FALSE(sets);
  EXPECT_EQ(sets.failure().kind, FailureKind::Io);
  EXPECT_FALSE(SaveAlarmRuleSets(dir(), {{"A", {}}}));
}

}  // namespace
}  // namespace datrel
