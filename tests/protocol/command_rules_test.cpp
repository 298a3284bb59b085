// The enabling rules of the main window's commands, as a table of states and expectations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "protocol/command_rules.h"

namespace datrel {
namespace {

// A value-initialised state stands for the program before any connection and with no log. The
// helpers below also start from a default CommandState and set just the fields their situation
// needs, so a field they don't mention keeps its default.
CommandState Idle() { return {}; }

CommandState WithLog() {
  CommandState s;
  // The rows treat any non-zero count as a loaded log: this helper uses 25, Sampling uses 3, and
  // both expect Save and DataList to be enabled.
  s.SampleCount = 25;
  return s;
}

// The model code stays 0 unless a row passes one, as the rows for models 23 and 97 do, so the
// other rows depend on the logger type alone.
CommandState ConnectedStandby(int loggerType, int modelCode = 0) {
  CommandState s;
  s.Connected = true;
  // Mode 2 is Standby. The table also uses 1 for logging, 3 for Stop and 4 for realtime sampling.
  s.OperationMode = 2;
  s.LoggerType = loggerType;
  s.ModelCode = modelCode;
  return s;
}

CommandState Sampling(int loggerType) {
  CommandState s = ConnectedStandby(loggerType);
  s.RealtimeActive = true;
  // This replaces the Standby mode set by ConnectedStandby. Flag and mode are set together here; a
  // separate row sets mode 4 alone and still expects Query and FullLog to be refused.
  s.OperationMode = 4;
  // With rows present, a refused Query or FullLog comes from the sampling and not from an empty
  // log.
  s.SampleCount = 3;
  return s;
}

// One row of the table. A command named in neither list is not checked for that state, so a new
// rule needs its command added to a list before the row covers it.
struct Case {
  // Used in failure messages and, with its punctuation replaced, as the test's name, so it must
  // stay unique after that replacement.
  const char* name;
  CommandState state;
  std::vector<CommandId> enabled;
  std::vector<CommandId> disabled;
};

class CommandRulesTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandRulesTable, EnablesExactlyWhatTheStateAllows) {
  const Case& c = GetParam();
  // EXPECT rather than ASSERT lets one run report every command that differs, each by its number.
  for (CommandId id : c.enabled) {
    EXPECT_TRUE(IsEnabled(id, c.state)) << c.name << ": command " << static_cast<int>(id);
  }
  for (CommandId id : c.disabled) {
    EXPECT_FALSE(IsEnabled(id, c.state)) << c.name << ": command " << static_cast<int>(id);
  }
}

using C = CommandId;

// The table's KD50 rows are logger type 7. The mode given here replaces the Standby of
// ConnectedStandby, so Kd50In(1) is a connected logger that is logging.
CommandState Kd50In(int mode) {
  CommandState s = ConnectedStandby(7);
  s.OperationMode = mode;
  return s;
}

CommandState CelsiusLog(bool convertible) {
  CommandState s = WithLog();
  // The log already has samples, so the flag alone decides between the two rows using this helper.
  // A further row sets the flag without samples and expects the conversion to be refused.
  s.CelsiusConvertible = convertible;
  return s;
}

// Each row runs as a test of its own. States needed once are built in place by a lambda that is
// called at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandRulesTable,
    ::testing::Values(
        Case{"before any connection, no log",
             Idle(),
             {C::Connect, C::Port, C::Open, C::FileList, C::Options, C::About, C::SerialTrace,
              C::ExcelImport, C::Adjustment, C::Help, C::New},
             {C::Disconnect, C::Property, C::Download, C::Delete, C::Realtime, C::StopRealtime,
              C::ModeLog, C::ModeStandby, C::ModeStop, C::Save, C::ExcelExport, C::PdfExport,
              C::BmpExport, C::Print, C::PrintPreview, C::DataList, C::Query, C::FullLog,
              C::DatabaseExport, C::CfConversion, C::ChannelsSetup, C::GsmSetup, C::GprsSetup,
              C::SecondGprsSetup, C::Calibration, C::VaSetup}},
        Case{"a log loaded, not connected",
             WithLog(),
             {C::Save, C::ExcelExport, C::PdfExport, C::BmpExport, C::Print, C::PrintPreview,
              C::DataList, C::Query, C::FullLog, C::DatabaseExport},
             {C::Disconnect, C::Property}},
        Case{"gas logger (type 19) identified",
             ConnectedStandby(19),
             {C::Property, C::Download, C::Delete, C::Realtime, C::Disconnect, C::GsmSetup,
              C::GprsSetup, C::SecondGprsSetup, C::Calibration, C::VaSetup},
             {C::ModeLog, C::ModeStandby, C::ModeStop, C::Port, C::Connect, C::StopRealtime,
              C::ChannelsSetup}},
        Case{"realtime sampling",
             Sampling(19),
             {C::StopRealtime, C::DataList, C::Save},
             {C::Connect, C::Disconnect, C::Property, C::Download, C::Delete, C::Realtime,
              C::Query, C::FullLog, C::Port, C::Calibration}},
        Case{"model 23 never samples in realtime", ConnectedStandby(1, 23), {C::Property}, {C::Realtime}},
        Case{"model 97 never samples in realtime", ConnectedStandby(12, 97), {C::Download}, {C::Realtime}},
        Case{"types without realtime: 2", ConnectedStandby(2), {C::Download}, {C::Realtime}},
        Case{"types without realtime: 3", ConnectedStandby(3), {}, {C::Realtime}},
        Case{"types without realtime: 5", ConnectedStandby(5), {}, {C::Realtime}},
        Case{"types without realtime: 6", ConnectedStandby(6), {}, {C::Realtime}},
        Case{"types without realtime: 16", ConnectedStandby(16), {}, {C::Realtime}},
        Case{"types without realtime: 18", ConnectedStandby(18), {}, {C::Realtime}},
        Case{"KD50 in Standby",
             Kd50In(2),
             {C::ModeLog, C::ModeStop, C::Property, C::Realtime, C::GprsSetup},
             {C::ModeStandby}},
        Case{"KD50 logging",
             Kd50In(1),
             {C::ModeStandby, C::Disconnect},
             {C::ModeLog, C::ModeStop, C::Property, C::Download, C::Delete, C::Realtime}},
        Case{"type 8 in Stop", [] { CommandState s = ConnectedStandby(8); s.OperationMode = 3; return s; }(),
             {C::ModeStandby}, {C::ModeLog, C::ModeStop, C::GprsSetup}},
        Case{"type 21 gets the channels setup", ConnectedStandby(21), {C::ChannelsSetup}, {C::ModeLog}},
        Case{"type 21 while sampling loses it", Sampling(21), {}, {C::ChannelsSetup}},
        Case{"mode 4 without the realtime flag still refuses the query",
             [] { CommandState s = WithLog(); s.OperationMode = 4; return s; }(),
             {C::DataList}, {C::Query, C::FullLog}},
        // The download's window stays open beside the main window: the shown log can be
        // read, exported and replaced, but nothing else may talk to the logger or move its
        // log folder until the download ends.
        Case{"a download running",
             [] { CommandState s = ConnectedStandby(19); s.SampleCount = 25; s.DownloadRunning = true; return s; }(),
             {C::Open, C::Save, C::ExcelExport, C::PdfExport, C::Print, C::DataList, C::Query,
              C::FileList, C::About, C::Help, C::Exit},
             {C::Download, C::DownloadMenu, C::Delete, C::Disconnect, C::Connect, C::Property,
              C::Realtime, C::Calibration, C::GsmSetup, C::Port, C::Options}},
        Case{"a Celsius log converts", CelsiusLog(true), {C::CfConversion}, {}},
        Case{"a converted or Fahrenheit log does not", CelsiusLog(false), {}, {C::CfConversion}},
        Case{"an empty Celsius document does not",
             [] { CommandState s; s.CelsiusConvertible = true; return s; }(), {}, {C::CfConversion}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and requires them
      // to be unique. "types without realtime: 2" becomes types_without_realtime__2, the colon and
      // the space each giving an underscore.
      std::string name;
      for (const char* p = info.param.name; *p; ++p) {
        const char ch = *p;
        // Passing a negative char to isalnum is undefined, hence the cast to unsigned char.
        name += (std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
      }
      return name;
    });

// The Comm menu's Download and the toolbar's are one command: a menu item that stays grey
// while the button works tells the operator the download is unavailable.
TEST(CommandRules, CommMenuDownloadFollowsTheToolbarDownload) {
  // These states leave out a running download; its row in the table lists both commands as
  // disabled.
  for (CommandState s : {Idle(), WithLog(), ConnectedStandby(19), Sampling(7), Kd50In(1), Kd50In(2)}) {
    EXPECT_EQ(IsEnabled(CommandId::DownloadMenu, s), IsEnabled(CommandId::Download, s));
  }
  // The comparison above would also hold if both commands were disabled in every state, so one
  // state must enable them.
  EXPECT_TRUE(IsEnabled(CommandId::DownloadMenu, ConnectedStandby(19)));
}

TEST(CommandRules, EveryRowIsListedOnce) {
  std::vector<int> seen;
  for (const CommandRuleRow& row : CommandRules()) {
    const int id = static_cast<int>(row.id);
    // The count comes before the push, or each row would find itself. A repeated id fails at its
    // second appearance and is reported by number.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
    seen.push_back(id);
  }
}

}  // namespace
}  // namespace datrel
