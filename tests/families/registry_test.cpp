#include "families/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "families/family_config.h"


namespace datrel {
namespace {

// A model row names a type of its own family, so that what identifies as a family is decoded,
// shown and written by it.
TEST(FamilyRegistry, ModelRowsNameTheirFamilysTypes) {
  for (const LoggerFamily* family : Families()) {
    for (const ModelRow& row : family->models) {
      const std::string where = std::string(family->name) + " model " + std::to_string(row.code);
      ASSERT_NE(row.loggerType, kKeepType) << where;
      EXPECT_EQ(FamilyOfType(row.loggerType).id, family->id) << where;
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
      EXPECT_EQ(FamilyOfType(row.loggerType).id, family->id) << "type " << row.loggerType;
      EXPECT_NE(TypeRowOf(row.loggerType).receive, ReceiveKind::Unknown);
    }
  }
  for (int type = 1; type < 64; ++type) {
    const bool known = TypeRowOf(type).receive != ReceiveKind::Unknown;
    EXPECT_EQ(TypeRowOf(type).loggerType == type, known) << "type " << type;
  }
}

// A type that streams its logs says how many bytes a row takes, so a download can tell how far
// it has come; a packet type counts packages instead.
TEST(FamilyRegistry, StreamingTypesTellTheBytesOfARow) {
  LogDataSet log;
  log.ChannelCount = 1;
  for (const LoggerFamily* family : Families()) {
    for (const LoggerTypeRow& row : family->types) {
      SCOPED_TRACE("type " + std::to_string(row.loggerType));
      EXPECT_EQ(row.decodeStream != nullptr, row.streamRowBytes != nullptr);
      if (row.streamRowBytes == nullptr) continue;
      const std::size_t bytes = row.streamRowBytes(StreamContext{row.loggerType, 0}, log);
      EXPECT_GE(bytes, 2u);
      EXPECT_LE(bytes, 32u);
    }
  }
}

// What each logger type is received as and which pane shows it; types no family lists show
// the PV608 pane and every delivery of theirs is refused.
TEST(FamilyRegistry, EachTypeIsReceivedAndShownAsItsFamilySays) {
  using R = ReceiveKind;
  using F = ConfigFamily;
  struct Row {
    int type;
    R receive;
    F family;
    const char* paneClass;
    const char* caption;
  };
  const Row rows[] = {
      {1, R::Handler, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {2, R::Handler, F::PV270, "CPropertiesPane_PV270", "Setup (USB Normal)"},
      {3, R::Handler, F::PV270, "CPropertiesPane_PV270", "Setup (USB Normal)"},
      {4, R::Handler, F::PV9000, "CPropertiesPane_PV9000", "IR Data Logger Setup"},
      {5, R::Handler, F::KD10, "CPropertiesPane_KD10", "VX-LR-SH Data Logger Setup"},
      {6, R::Handler, F::KD10, "CPropertiesPane_KD10", "VX-LR-SH Data Logger Setup"},
      {7, R::Handler, F::KD50, "CPropertiesPane_KD50", "Data Logger Setup"},
      {8, R::Ignore, F::KD50, "CPropertiesPane_KD50", "Data Logger Setup"},
      {9, R::Handler, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {10, R::Ignore, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {12, R::Handler, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {13, R::Handler, F::KD40, "CPropertiesPane_KD40", "Setup"},
      {16, R::Handler, F::KD22T2, "CPropertiesPane_KD22T2", "Setup (KD22-T2)"},
      {17, R::Handler, F::KD22T8, "CPropertiesPane_KD22T8", "Setup (VX-LR-TC)"},
      {18, R::Handler, F::PV260, "CPropertiesPane_PV260", "Setup (PV260 V1.0)"},
      {19, R::Handler, F::GAS, "CPropertiesPane_GAS", "Setup (USB Normal)"},
      {21, R::Handler, F::KD21, "CPropertiesPane_KD21", "Setup (USB Normal)"},
      {0, R::Unknown, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {11, R::Unknown, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {20, R::Unknown, F::PV608, "CPropertiesPane_PV608", "Setup"},
      {22, R::Unknown, F::PV608, "CPropertiesPane_PV608", "Setup"},
  };
  for (const Row& r : rows) {
    const LoggerFamily& family = FamilyOfType(r.type);
    EXPECT_EQ(TypeRowOf(r.type).receive, r.receive) << "type " << r.type;
    EXPECT_EQ(family.id, r.family) << "type " << r.type;
    EXPECT_EQ(family.paneClass, r.paneClass) << "type " << r.type;
    EXPECT_EQ(family.paneCaption, r.caption) << "type " << r.type;
    EXPECT_EQ(FamilyListing(r.type) != nullptr, r.receive != R::Unknown) << "type " << r.type;
  }
  EXPECT_EQ(&FamilyOfUnknownTypes(), &FamilyOfType(0));
  for (const LoggerFamily* family : Families()) EXPECT_EQ(&FamilyById(family->id), family);
}

// A family without its decoder, Write or pane would leave its loggers without a configuration.
TEST(FamilyRegistry, EveryFamilyHasItsConfiguration) {
  for (const LoggerFamily* family : Families()) {
    const std::string name(family->name);
    ASSERT_NE(family->config, nullptr) << name;
    EXPECT_NE(family->config->decode, nullptr) << name;
    ASSERT_NE(family->config->write, nullptr) << name;
    EXPECT_NE(family->config->write->layout, nullptr) << name;
    EXPECT_NE(family->config->write->checks, nullptr) << name;
    EXPECT_FALSE(family->config->write->sync.question.empty()) << name;
    ASSERT_NE(family->config->pane, nullptr) << name;
    EXPECT_FALSE(family->config->pane->layout.empty()) << name;
  }
}

// Types whose replies are routed list each reply command once; types whose replies are dropped
// list none.
TEST(FamilyRegistry, RoutesFollowTheReceiveKind) {
  for (const LoggerFamily* family : Families()) {
    for (const LoggerTypeRow& row : family->types) {
      const bool handled = row.receive == ReceiveKind::Handler;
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
