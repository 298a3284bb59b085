// Which commands of the main window are enabled, as one table of rules over the connection
// and log state. No Qt: the main window asks the table on every refresh, tests ask it directly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace datrel {

// Every command of the main window. The numbered ones are reached by no menu item, toolbar
// button or key of their own; their numbers are the command numbers loggers' documents name.
enum class CommandId : int {
  Open = 1,
  Save,
  ExcelExport,
  PdfExport,
  BmpExport,
  Print,
  PrintPreview,
  PrinterSetup,
  Exit,
  Connect,
  Disconnect,
  Port,
  ChannelsSetup,
  DownloadMenu,  // "Download(&L)" in the Comm menu: the same command as the toolbar's Download
  Property,
  Download,
  Delete,
  Realtime,
  StopRealtime,
  FileList,
  DataList,
  Query,
  FullLog,
  ModeLog,
  ModeStandby,
  ModeStop,
  Options,
  CfConversion,
  SerialTrace,
  About,
  Help,
  New,
  Reset = 32831,
  HelpIndex = 32832,
  RealtimeSamplingInterval = 32835,
  GsmAlarm = 32838,
  Calibration = 32878,
  VaSetup = 32880,
  GsmSetup = 32883,
  GprsSetup = 32884,
  Adjustment = 32891,
  DatabaseExport = 32896,
  SecondGprsSetup = 32897,
  ExcelImport = 32901,
};

// What the rules look at.
struct CommandState {
  bool Connected = false;
  bool RealtimeActive = false;
  int OperationMode = 0;  // 1 Log, 2 Standby, 3 Stop, 4 realtime sampling
  int LoggerType = 0;
  int ModelCode = 0;
  std::uint32_t SampleCount = 0;
  // The log may be converted to Fahrenheit: Convertible set and every channel in Celsius.
  bool CelsiusConvertible = false;
  // A download runs; its window stays open beside the main window.
  bool DownloadRunning = false;
};

enum class Need { Any, Yes, No };

// One rule: every condition given must hold. Empty lists and unset values do not count.
struct CommandRule {
  Need connected = Need::Any;
  Need realtimeActive = Need::Any;
  std::optional<int> modeIs;
  std::optional<int> modeIsNot;
  std::uint16_t needs = 0;  // Capability bits the connected logger must have
  bool needsSamples = false;
  bool needsCelsiusConvertible = false;
  // Off while a download runs, besides every command that talks to a logger.
  bool offDuringDownload = false;
  bool never = false;
};

struct CommandRuleRow {
  CommandId id;
  CommandRule rule;
};

// The rules of every command that has one; commands not listed are always enabled.
std::span<const CommandRuleRow> CommandRules();
const CommandRule* RuleOf(CommandId id);

bool Satisfies(const CommandRule& rule, const CommandState& state);
bool IsEnabled(CommandId id, const CommandState& state);

}  // namespace datrel
