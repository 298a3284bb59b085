#include "families/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/logger_types.h"

namespace datrel {
namespace {

// A model row names a type of its own family, so that what identifies as a family is decoded,
// shown and written by it.
TEST(FamilyRegistry, ModelRowsNameTheirFamilysTypes) {
  for (const LoggerFamily* family : Families()) {
    for (const ModelRow& row : family->models) {
      const std::string where = std::string(family->name) + " model " + std::to_string(row.code);
      ASSERT_NE(row.loggerType, kKeepType) << where;
      EXPECT_EQ(LoggerTypeInfoFor(row.loggerType).family, family->id) << where;
      EXPECT_GE(row.channelCount, 1) << where;
      EXPECT_LE(row.channelCount, 8) << where;
    }
  }
}

// Two rows of one model code that could both fit one reply would make the registry order
// decide the model's type.
TEST(FamilyRegistry, RowsOfAModelNeverOverlap) {
  for (int code = 0; code < 256; ++code) {
    for (std::uint8_t mask : {kReply22, kReply23, kReply47, kReply51}) {
      for (bool dew : {false, true}) {
        int fitting = 0;
        ForEachModelRow(code, [&](const ModelRow& row) {
          const bool dewFits = row.dewPoint == DewPointRule::Any ||
                               (row.dewPoint == DewPointRule::On) == dew;
          if ((row.replyLengths & mask) != 0 && dewFits) ++fitting;
        });
        EXPECT_LE(fitting, 1) << "model " << code << " mask " << int(mask) << " dew " << dew;
      }
    }
  }
}

// Every logger type the panes know has one row, in the family whose pane it shows, and no
// type is listed twice.
TEST(FamilyRegistry, EveryKnownTypeHasOneRowInItsFamily) {
  std::set<int> seen;
  for (const LoggerFamily* family : Families()) {
    for (const LoggerTypeRow& row : family->types) {
      EXPECT_TRUE(seen.insert(row.loggerType).second) << "type " << row.loggerType;
      EXPECT_EQ(LoggerTypeInfoFor(row.loggerType).family, family->id) << "type " << row.loggerType;
      EXPECT_NE(LoggerTypeInfoFor(row.loggerType).receive, ReceiveKind::Unknown);
    }
  }
  for (int type = 1; type < 64; ++type) {
    const bool known = LoggerTypeInfoFor(type).receive != ReceiveKind::Unknown;
    EXPECT_EQ(TypeRowOf(type).loggerType == type, known) << "type " << type;
  }
}

// Types whose replies are routed list each reply command once; types whose replies are dropped
// list none.
TEST(FamilyRegistry, RoutesFollowTheReceiveKind) {
  for (const LoggerFamily* family : Families()) {
    for (const LoggerTypeRow& row : family->types) {
      const bool handled = LoggerTypeInfoFor(row.loggerType).receive == ReceiveKind::Handler;
      EXPECT_EQ(!row.routes.empty(), handled) << "type " << row.loggerType;
      std::set<int> commands;
      for (const ReplyRoute& route : row.routes) {
        EXPECT_TRUE(commands.insert(route.command).second)
            << "type " << row.loggerType << " command " << int(route.command);
        EXPECT_EQ(RouteFor(row, route.command), &route);
      }
    }
  }
}

}  // namespace
}  // namespace datrel
