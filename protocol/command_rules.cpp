/*
 * Answers whether a main-window command is enabled by testing a CommandState against a table of
 * rules. BuildRules fills the table once from small rule helpers, RuleOf finds the row of a
 * command, and Satisfies checks its conditions one after another until one fails. IsEnabled joins
 * the two and treats a missing row as enabled, so a command that must be restricted needs a row
 * here.
 */
#include "protocol/command_rules.h"

#include "families/registry.h"

namespace datrel {

namespace {

// Any passes for both values; otherwise the need, read as true for Yes, must equal the value.
// Need::No with value false compares false == false and holds.
bool Holds(Need need, bool value) {
  return need == Need::Any || (need == Need::Yes) == value;
}

// A connected, idle logger in Standby: Property, Download, Delete and the setups need this.
CommandRule StandbyRule() {
  CommandRule r;
  r.connected = Need::Yes;
  r.realtimeActive = Need::No;
  r.modeIs = 2;
  return r;
}

CommandRule SamplesRule() {
  CommandRule r;
  r.needsSamples = true;
  return r;
}

// No connection is asked for, so these commands stay usable offline and beside a running download.
CommandRule QueryRule() {
  CommandRule r;
  r.needsSamples = true;
  r.modeIsNot = 4;
  return r;
}

CommandRule GprsRule() {
  CommandRule r;
  r.connected = Need::Yes;
  r.needs = kCanSetupGprs;
  return r;
}

// Standby is offered in any mode but 2, Log and Stop in mode 2 only, so going from Log to Stop
// takes two commands with Standby in between.
CommandRule ModeRule(bool standby) {
  CommandRule r;
  r.connected = Need::Yes;
  if (standby) {
    r.modeIsNot = 2;
  } else {
    r.modeIs = 2;
  }
  r.needs = kCanChangeMode;
  return r;
}

std::vector<CommandRuleRow> BuildRules() {
  std::vector<CommandRuleRow> rows;
  for (CommandId id : {CommandId::Save, CommandId::ExcelExport, CommandId::PdfExport,
                       CommandId::BmpExport, CommandId::Print, CommandId::PrintPreview,
                       CommandId::DataList, CommandId::DatabaseExport}) {
    rows.push_back({id, SamplesRule()});
  }
  {
    CommandRule r;
    r.connected = Need::No;
    r.realtimeActive = Need::No;
    rows.push_back({CommandId::Connect, r});
  }
  {
    CommandRule r;
    r.connected = Need::Yes;
    r.realtimeActive = Need::No;
    rows.push_back({CommandId::Disconnect, r});
  }
  {
    CommandRule r;
    r.connected = Need::No;
    rows.push_back({CommandId::Port, r});
  }
  {
    CommandRule r;
    r.connected = Need::Yes;
    r.realtimeActive = Need::No;
    r.needs = kCanSetupChannels;
    rows.push_back({CommandId::ChannelsSetup, r});
  }
  for (CommandId id : {CommandId::Property, CommandId::Download, CommandId::DownloadMenu, CommandId::Delete,
                       CommandId::Calibration, CommandId::VaSetup}) {
    rows.push_back({id, StandbyRule()});
  }
  {
    // The base rule leaves needs at 0, so this assignment adds a condition and drops none.
    CommandRule r = StandbyRule();
    r.needs = kCanRealtime;
    rows.push_back({CommandId::Realtime, r});
  }
  {
    CommandRule r;
    r.connected = Need::Yes;
    r.modeIs = 4;
    rows.push_back({CommandId::StopRealtime, r});
  }
  rows.push_back({CommandId::Query, QueryRule()});
  rows.push_back({CommandId::FullLog, QueryRule()});
  rows.push_back({CommandId::ModeLog, ModeRule(false)});
  rows.push_back({CommandId::ModeStandby, ModeRule(true)});
  rows.push_back({CommandId::ModeStop, ModeRule(false)});
  {
    CommandRule r;
    r.needsSamples = true;
    r.needsCelsiusConvertible = true;
    rows.push_back({CommandId::CfConversion, r});
  }
  {
    CommandRule r;
    r.connected = Need::Yes;
    rows.push_back({CommandId::GsmSetup, r});
  }
  rows.push_back({CommandId::GprsSetup, GprsRule()});
  rows.push_back({CommandId::SecondGprsSetup, GprsRule()});
  {
    // The log folder a running download saves into stays where it is.
    CommandRule r;
    r.offDuringDownload = true;
    rows.push_back({CommandId::Options, r});
  }
  // Commands that exist without an action of their own.
  for (CommandId id : {CommandId::RealtimeSamplingInterval, CommandId::GsmAlarm}) {
    CommandRule r;
    r.never = true;
    rows.push_back({id, r});
  }
  return rows;
}

}  // namespace

std::span<const CommandRuleRow> CommandRules() {
  // Built on the first call and not changed afterwards, which keeps the returned span and the
  // pointers from RuleOf valid.
  static const std::vector<CommandRuleRow> rows = BuildRules();
  return rows;
}

const CommandRule* RuleOf(CommandId id) {
  for (const CommandRuleRow& row : CommandRules()) {
    if (row.id == id) return &row.rule;
  }
  return nullptr;
}

bool Satisfies(const CommandRule& rule, const CommandState& state) {
  if (rule.never) return false;
  // A rule that names a connection state counts as touching the logger, even one asking for No, so
  // Connect and Port are off during a download too.
  if (state.DownloadRunning && (rule.connected != Need::Any || rule.offDuringDownload)) return false;
  if (!Holds(rule.connected, state.Connected)) return false;
  if (!Holds(rule.realtimeActive, state.RealtimeActive)) return false;
  if (rule.modeIs && state.OperationMode != *rule.modeIs) return false;
  if (rule.modeIsNot && state.OperationMode == *rule.modeIsNot) return false;
  // All needed bits must be present: needs 0x03 against capabilities 0x01 leaves 0x01 and fails.
  if (rule.needs != 0 &&
      (CapabilitiesOf(state.LoggerType, state.ModelCode) & rule.needs) != rule.needs) {
    return false;
  }
  if (rule.needsSamples && state.SampleCount == 0) return false;
  if (rule.needsCelsiusConvertible && !state.CelsiusConvertible) return false;
  return true;
}

bool IsEnabled(CommandId id, const CommandState& state) {
  const CommandRule* rule = RuleOf(id);
  return rule == nullptr || Satisfies(*rule, state);
}

}  // namespace datrel
