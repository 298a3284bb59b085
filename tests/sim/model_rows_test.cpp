// The emulator's profiles and channel tables, written apart from the engine's codecs, against
// the families' model rows: the engine identifies each profile's reply as the emulator means it,
// and every model row can be reached with datrel-sim.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "families/identification.h"
#include "families/registry.h"
#include "sim/emulator.h"
#include "sim/families/model_channels.h"
#include "sim/profiles.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kConnect{0x01, 0x16, 0x7B, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0x51, 0x51, 0x29, 0x7D, 0x7E, 0x04};

// The identification reply a profile's emulator sends to one connection request.
Bytes IdentificationOf(const Profile& profile) {
  EmulatorSettings settings = SettingsFor(profile);
  settings.faults = {};
  settings.bauds = {};
  Emulator emulator(settings);
  Bytes out;
  for (const auto& action : emulator.Feed(kConnect, 19200)) {
    if (const auto* w = std::get_if<Write>(&action)) {
      out.insert(out.end(), w->bytes.begin(), w->bytes.end());
    }
  }
  return out;
}

constexpr int kLengths[] = {22, 23, 47, 51};

// Each model row with each reply length and "Show Dew Point" state it accepts.
template <typename Visit>
void ForEachRowVariant(Visit&& visit) {
  auto walk = [&](const ModelRow& row, std::string_view family) {
    for (int bit = 0; bit < 4; ++bit) {
      if ((row.replyLengths & (1 << bit)) == 0) continue;
      for (bool dew : {true, false}) {
        if (row.dewPoint == DewPointRule::On && !dew) continue;
        if (row.dewPoint == DewPointRule::Off && dew) continue;
        visit(row, family, kLengths[bit], dew);
      }
    }
  };
  for (const datrel::LoggerFamily* family : Families()) {
    for (const ModelRow& row : family->models) walk(row, family->name);
  }
  for (const ModelRow& row : LengthDecidedModels()) walk(row, "length decided");
}

// Profiles whose emulator answers in the dialect of another type of the same family than the
// one the engine derives: model 1 on a long reply is type 5, the "kd10" profile speaks type 6.
const std::set<std::string_view> kProfilesTypedApart = {"kd10"};

TEST(EmulatorAgainstModelRows, EveryProfileIdentifiesAsItsTableSays) {
  ASSERT_FALSE(Profiles().empty());
  for (const Profile& profile : Profiles()) {
    const std::string where(profile.name);
    const Bytes reply = IdentificationOf(profile);
    ASSERT_EQ(reply.size(), profile.replyLength) << where;
    ASSERT_GT(reply.size(), 16u) << where;
    EXPECT_EQ(reply[16], profile.modelCode) << where;
    const LoggerCodes codes{profile.loggerType, profile.modelCode, profile.replyLength};
    for (bool dew : {true, false}) {
      const std::string state = where + (dew ? " dew on" : " dew off");
      const auto id = IdentifyModel(reply[16], static_cast<int>(reply.size()), dew);
      if (kProfilesTypedApart.count(profile.name) > 0) {
        EXPECT_NE(id.loggerType, profile.loggerType) << state << " is typed apart no longer";
        EXPECT_EQ(FamilyListing(id.loggerType), FamilyListing(profile.loggerType)) << state;
      } else {
        EXPECT_EQ(id.loggerType, profile.loggerType) << state;
      }
      // The emulator's table counts model 6 without its dew point channels.
      if (dew && profile.modelCode == 6) continue;
      EXPECT_EQ(id.channelCount, static_cast<int>(ChannelCount(codes))) << state;
    }
  }
}

TEST(EmulatorAgainstModelRows, ChannelTableAgreesWithEveryModelRow) {
  int checked = 0;
  ForEachRowVariant([&](const ModelRow& row, std::string_view family, int length, bool dew) {
    if (dew && row.code == 6) return;  // the emulator records model 6 without dew point
    const LoggerCodes codes{row.loggerType, row.code, static_cast<std::size_t>(length)};
    EXPECT_EQ(static_cast<int>(ChannelCount(codes)), row.channelCount)
        << family << " model " << int(row.code) << " reply " << length;
    ++checked;
  });
  EXPECT_GT(checked, 0);
}

// Model codes of rows that no datrel-sim profile answers with.
const std::set<int> kModelsWithoutProfile = {
    6,  40, 53, 54, 67,                                       // PV608
    38,                                                       // PV270
    32,                                                       // KD10
    3,  8,  10, 66, 69, 73, 75, 77, 96, 97, 99, 100,          // KD50
    80, 81,                                                   // KD22-T8
    65, 70, 71, 72, 98, 128, 129,                             // GAS
};

TEST(EmulatorAgainstModelRows, EveryModelHasAProfile) {
  std::set<int> reachable;
  for (const Profile& profile : Profiles()) reachable.insert(profile.modelCode);
  ForEachRowVariant([&](const ModelRow& row, std::string_view family, int, bool) {
    const bool listed = kModelsWithoutProfile.count(row.code) > 0;
    EXPECT_NE(reachable.count(row.code) > 0, listed)
        << family << " model " << int(row.code)
        << (listed ? " has a profile now: take it off the list" : " has no datrel-sim profile");
  });
}

}  // namespace
}  // namespace datrel::sim
