/*
 * Checks how a model code, an identification reply length and the dew point option turn into a
 * logger type, a channel count and per-channel units and decimals. A hand-written table pins
 * IdentifyModel to literal results, and a second pass walks the registry's own rows and expects
 * each one to identify as itself. The two complement each other: the table catches a wrong value
 * in the registry, the walk catches a row that another one hides. Smaller tests cover the dew
 * point option and the type implied by the reply length alone.
 */
#include "families/identification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "families/registry.h"

namespace datrel {
namespace {

// Units and decimals need at least count entries, since the test indexes them up to count without
// a bounds check.
struct Row {
  int model;
  int length;
  bool dew;
  int type;
  int count;
  std::vector<int> units;
  std::vector<int> decimals;  // -1: left as it was
};

// Every row of the model table, with each reply-length or option variant it has.
const std::vector<Row> kRows = {
    {1, 22, true, 1, 1, {0}, {1}},
    {1, 23, true, 7, 3, {0, 1, 7}, {1, 1, 1}},
    {1, 47, true, 5, 3, {0, 1, 7}, {1, 1, 1}},
    {1, 51, true, 2, 1, {0}, {1}},
    {2, 22, true, 1, 2, {0, 0}, {1, 1}},
    {2, 23, true, 7, 1, {0}, {1}},
    {2, 47, true, 5, 1, {0}, {1}},
    {2, 51, true, 2, 1, {0}, {1}},
    {3, 22, true, 7, 2, {0, 0}, {1, 1}},
    {4, 51, true, 1, 4, {0, 0, 0, 0}, {1, 1, 1, 1}},
    {67, 23, true, 1, 4, {0, 0, 0, 0}, {1, 1, 1, 1}},
    {5, 22, true, 1, 3, {0, 1, 7}, {1, 1, 1}},
    {6, 22, true, 1, 6, {0, 1, 7, 0, 1, 7}, {1, 1, 1, 1, 1, 1}},
    {6, 22, false, 1, 4, {0, 1, 0, 1}, {1, 1, 1, 1}},
    {8, 23, true, 7, 3, {3, 0, 1}, {1, 1, 1}},
    {10, 23, true, 7, 1, {11}, {1}},
    {13, 22, true, 19, 3, {0, 1, 7}, {1, 1, 1}},
    {13, 47, true, 5, 3, {0, 1, 7}, {1, 1, 1}},
    {21, 22, true, 21, 3, {17, 18, 19}, {1, 1, 0}},
    {22, 51, true, 18, 1, {4}, {-1}},
    {23, 51, true, 4, 1, {0}, {1}},
    {25, 47, true, 6, 1, {0}, {1}},
    {32, 47, true, 6, 3, {0, 1, 7}, {1, 1, 1}},
    {37, 51, true, 3, 3, {0, 1, 7}, {1, 1, 1}},
    {38, 51, true, 3, 1, {0}, {1}},
    {39, 22, true, 16, 2, {0, 0}, {1, 1}},
    {40, 22, true, 10, 4, {0, 0, 0, 10}, {2, 2, 2, 2}},
    {41, 22, true, 9, 4, {0, 0, 0, 0}, {2, 2, 2, 2}},
    {50, 22, true, 17, 8, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {80, 22, true, 17, 8, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {81, 51, true, 17, 8, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {51, 22, true, 12, 4, {8, 8, 8, 8}, {1, 1, 1, 1}},
    {53, 22, true, 12, 4, {8, 8, 8, 8}, {1, 1, 1, 1}},
    {54, 22, true, 12, 4, {8, 8, 8, 8}, {3, 3, 3, 3}},
    {57, 22, true, 19, 4, {4, 9, 0, 1}, {1, 1, 1, 1}},
    {64, 22, true, 19, 3, {2, 0, 1}, {0, 1, 1}},
    {65, 22, true, 19, 3, {2, 0, 1}, {2, 1, 1}},
    {66, 22, true, 19, 3, {2, 0, 1}, {3, 1, 1}},
    {66, 23, true, 7, 3, {0, 0, 0}, {1, 1, 1}},
    {66, 51, true, 7, 3, {0, 0, 0}, {1, 1, 1}},
    {69, 23, true, 7, 4, {0, 1, 0, 1}, {1, 1, 1, 1}},
    {70, 22, true, 19, 3, {14, 14, 14}, {0, 0, 0}},
    {71, 22, true, 19, 3, {15, 0, 1}, {3, 1, 1}},
    {72, 22, true, 19, 3, {16, 0, 1}, {3, 1, 1}},
    {73, 23, true, 7, 1, {0}, {1}},
    {77, 23, true, 7, 1, {0}, {1}},
    {99, 23, true, 7, 1, {0}, {1}},
    {74, 23, true, 7, 2, {0, 1}, {1, -1}},
    {75, 23, true, 7, 2, {0, 0}, {1, -1}},
    {76, 23, true, 7, 2, {0, 1}, {1, 1}},
    {100, 23, true, 7, 2, {0, 1}, {1, 1}},
    {96, 23, true, 7, 4, {0, 1, 12, 12}, {1, 1, 1, 1}},
    {97, 23, true, 7, 8, {0, 1, 0, 1, 0, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
    {98, 22, true, 19, 4, {0, 1, 0, 1}, {1, 1, 1, 1}},
    {128, 22, true, 19, 1, {12}, {2}},
    {129, 22, true, 19, 4, {13, 13, 0, 1}, {0, 0, 1, 1}},
    // Unknown models: one Celsius channel, type by reply length, decimals untouched.
    {0, 22, true, 19, 1, {0}, {-1}},
    {0, 23, true, 7, 1, {0}, {-1}},
    {130, 47, true, 5, 1, {0}, {-1}},
    {255, 51, true, 2, 1, {0}, {-1}},
    {7, 22, true, 19, 1, {0}, {-1}},
};

// Rows repeat a model where the reply length or the option changes the result: model 6 has six
// channels with dew point on and four with it off, where unit 7 drops out.
TEST(ModelTable, EveryRow) {
  for (const Row& row : kRows) {
    const auto id = IdentifyModel(row.model, row.length, row.dew);
    const std::string where = "model " + std::to_string(row.model) + " reply " +
                              std::to_string(row.length) + (row.dew ? " dew on" : " dew off");
    EXPECT_EQ(id.loggerType, row.type) << where;
    // Must stop here on a mismatch, because the loop below relies on the two counts agreeing. It
    // ends the whole test, so later rows go unchecked until this one is right.
    ASSERT_EQ(id.channelCount, row.count) << where;
    for (int ch = 0; ch < row.count; ++ch) {
      EXPECT_EQ(id.units[ch], row.units[ch]) << where << " channel " << ch;
      EXPECT_EQ(id.decimals[ch], row.decimals[ch]) << where << " channel " << ch;
    }
    // Slots past the channel count must carry the keep marker, not a number that could pass for a
    // real setting.
    for (int ch = row.count; ch < 8; ++ch) {
      EXPECT_EQ(id.decimals[ch], kKeepDecimals) << where << " unused channel " << ch;
    }
  }
}

// Every row the registry holds, for every reply length and option it accepts, identifies as that
// row: a shadowed row, or a new row with a wrong mask, shows up here without a hand list.
TEST(ModelTable, EveryRegisteredRowIdentifiesAsItself) {
  // The order is tied to the bits of replyLengths: bit 0 stands for 22 and bit 3 for 51. A mask of
  // 5 therefore tests lengths 22 and 47.
  constexpr int kLengths[] = {22, 23, 47, 51};
  int checked = 0;
  // Being a lambda, it confines a failed ASSERT to itself: the rest of that row is skipped, but
  // the next row still runs.
  auto check = [&](const ModelRow& row, const std::string& family) {
    for (int bit = 0; bit < 4; ++bit) {
      if ((row.replyLengths & (1 << bit)) == 0) continue;
      const int length = kLengths[bit];
      for (bool dew : {true, false}) {
        // A rule of On or Off limits the row to one setting; with any other rule both are tried
        // and must give the same result.
        if (row.dewPoint == DewPointRule::On && !dew) continue;
        if (row.dewPoint == DewPointRule::Off && dew) continue;
        const std::string where = family + " model " + std::to_string(row.code) + " reply " +
                                  std::to_string(length) + (dew ? " dew on" : " dew off");
        const auto id = IdentifyModel(row.code, length, dew);
        // A row marked kKeepType names no type of its own, so the reply length supplies it, such
        // as 7 for length 23. ReplyLengthsGiveFirstType pins that function to literals, so the
        // expectation doesn't rest on itself.
        const int type =
            row.loggerType == kKeepType ? LoggerTypeForReplyLength(length) : row.loggerType;
        EXPECT_EQ(id.loggerType, type) << where;
        ASSERT_EQ(id.channelCount, row.channelCount) << where;
        for (int ch = 0; ch < row.channelCount; ++ch) {
          EXPECT_EQ(id.units[ch], static_cast<std::uint8_t>(row.units[ch]))
              << where << " channel " << ch;
          EXPECT_EQ(id.decimals[ch], row.decimals[ch]) << where << " channel " << ch;
        }
        ++checked;
      }
    }
  };
  for (const LoggerFamily* family : Families()) {
    for (const ModelRow& row : family->models) check(row, std::string(family->name));
  }
  // These rows are kept apart from the families' lists, so they need their own pass.
  for (const ModelRow& row : LengthDecidedModels()) check(row, "length decided");
  // With an empty registry, or masks without a known bit, the loops would compare nothing and
  // still pass.
  EXPECT_GT(checked, 0);
}

// Compares counts and units at length 23 for a sample of models that have no separate dew-off row
// in the table. Model 6 itself is covered there.
TEST(ModelTable, DewPointOptionOnlyChangesModelSix) {
  for (int model : {1, 5, 13, 32, 37}) {
    const auto on = IdentifyModel(model, 23, true);
    const auto off = IdentifyModel(model, 23, false);
    EXPECT_EQ(on.channelCount, off.channelCount) << model;
    EXPECT_EQ(on.units, off.units) << model;
  }
}

// This is only the starting type, which a model row may replace: length 22 gives 19 here, yet
// model 1 with that length identifies as type 1. Lengths next to the valid ones must give 0, and
// IsIdentificationLength has to agree, so a length added to one function but not the other fails.
TEST(ModelTable, ReplyLengthsGiveFirstType) {
  const std::pair<int, int> cases[] = {{22, 19}, {23, 7}, {47, 5}, {51, 2}, {20, 0}, {21, 0},
                                       {24, 0}, {50, 0}, {52, 0}};
  for (auto [length, type] : cases) {
    EXPECT_EQ(LoggerTypeForReplyLength(length), type) << length;
    EXPECT_EQ(IsIdentificationLength(length), type != 0) << length;
  }
}

}  // namespace
}  // namespace datrel
