// datrel-cli: the logger engine without windows, for scripts, servers and tests.
#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/shown_text.h"
#include "cli/collection_desk.h"
#include "cli/console_operator.h"
#include "cli/summary_output.h"
#include "cli/view_commands.h"
#include "config/aux_setups.h"
#include "config/config_fields.h"
#include "export/csv_export.h"
#include "export/database_export.h"
#include "export/pdf_export.h"
#include "export/report_export.h"
#include "export/workbook_import.h"
#include "export/xlsx_export.h"
#include "config/secrets.h"
#include "config/settings_record.h"
#include "logdata/log_file.h"
#include "views/statistics.h"
#include "config/logger_config.h"
#include "families/configuration.h"
#include "families/registry.h"
#include "config/settings.h"
#include "session/interrupt_watcher.h"
#include "session/logger_session.h"
#include "logdata/log_data_set.h"
#include "protocol/engine.h"
#include "serial/port_directory.h"

namespace datrel {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A request that cannot be understood is wrong usage; every other failure (the logger's, a value
// outside what the logger takes, the machine's) is a failed operation.
int ExitStatusOf(const Status& status) {
  if (status.ok()) return kExitDone;
  return status.kind() == FailureKind::Usage ? kExitUsage : kExitFailed;
}

const char* const kUsage =
    "Usage: datrel-cli [OPTION]... COMMAND [ARGUMENT]...\n"
    "\n"
    "Commands:\n"
    "  ports                 list the serial ports Connect tries: COM<n> TAB <device> TAB <family>\n"
    "  identify              connect to the logger and print what it is\n"
    "  config [--set F=V]... read the configuration and print every field; with --set, edit\n"
    "                        fields (Offset[1]=-0.5) and write the configuration back\n"
    "  delete [--manual]     delete the logs (--manual: the MANU logs)\n"
    "  mode log|standby|stop switch the operation mode (loggers that have one)\n"
    "  sync-time             set the logger's clock from this computer's\n"
    "  download [--manual]   download the logs (--manual: the MANU logs) into the log folder;\n"
    "                        the last line names the file written: \"Saved: <path>\"\n"
    "  realtime --samples N  sample N rows in real time, stop and save (\"Saved: <path>\")\n"
    "  gsm [--set F=V]...    read the GSM alarm numbers and interval; with --set, write them\n"
    "                        (PhoneNumber[0-2], AlarmInterval)\n"
    "  gprs [--set F=V]...   the GPRS server (RemoteIp, RemotePort, Apn)\n"
    "  gprs2 [--set F=V]...  the second GPRS setup (GprsText[0-1])\n"
    "  channels [--set F=V]... the KD21 channel setup (CurrentLow[i], CurrentHigh[i],\n"
    "                        DisplayLow[i], DisplayHigh[i], WorkMode, UnitSymbol[0-2],\n"
    "                        Multiplier)\n"
    "  va [--set F=V]...     the KD22 universal inputs (InputType[k], TcType[k],\n"
    "                        MeasureLow[k], MeasureHigh[k], DisplayLow[k], DisplayHigh[k],\n"
    "                        UnitSymbol[k], k 0-3)\n"
    "  show FILE [--rows|--json] [--limit CH=LOW:HIGH]...\n"
    "                        read a log file (either layout): header, statistics, the time\n"
    "                        outside the alarm limits, rows; --json prints the summary as one\n"
    "                        JSON object; --limit sets a channel's limits (CH from 0, either\n"
    "                        side may be empty)\n"
    "  report FILE --pdf OUT [--limit CH=LOW:HIGH]...\n"
    "                        the cold-chain report as a PDF: the logger, the figures of\n"
    "                        show, the verdict on the alarm limits and the graph on the\n"
    "                        first page, the rows after it (\"Saved: <path>\"); --limit\n"
    "                        as for show\n"
    "  export FILE --bmp|--xlsx|--pdf|--csv OUT [--size WxH]\n"
    "                        the graph of the log as a 16-bit BMP (--size, default 1024x768),\n"
    "                        or the log as a workbook, a PDF table or CSV text\n"
    "  query FILE --from \"YYYY-MM-DD hh:mm:ss\" --to \"YYYY-MM-DD hh:mm:ss\" [--out FILE]\n"
    "                        the rows from the first moment up to (not including) the second;\n"
    "                        printed, or saved to FILE (\"Saved: <path>\")\n"
    "  convert FILE          Celsius to Fahrenheit; saves the _C log in the log folder\n"
    "                        (\"Saved: <path>\")\n"
    "  import BOOK.xlsx      read a workbook back into a log and save it (\"Saved: <path>\")\n"
    "  db-export FILE [--odbc-ini PATH]\n"
    "                        write the rows into the database that the connection file\n"
    "                        (default <config-dir>/ODBC.INI) names; the password is the\n"
    "                        DatabasePassword setting when the file leaves it empty\n"
    "  watch [--db] [--delete-after-download] [--count N]\n"
    "                        a collection desk: every logger plugged in (or there at the\n"
    "                        start) on a USB serial port or a listed device is downloaded\n"
    "                        and saved (\"Saved: <path>\"); --db also writes its rows into the\n"
    "                        database as db-export does, leaving out rows already there;\n"
    "                        --delete-after-download then deletes its logs when every row\n"
    "                        is saved (and in the database); a line per logger at its end:\n"
    "                        \"Done: <LoggerId> <rows> rows <path>\" or\n"
    "                        \"Failed: <device>: <reason>\"; a logger is handled again after\n"
    "                        it was unplugged; ends after N loggers are done, or on SIGINT or\n"
    "                        SIGTERM (running downloads stop and keep what arrived)\n"
    "  set-secret NAME       store a password or code read from standard input in\n"
    "                        <config-dir>/secrets (ExpectedManagementPassword,\n"
    "                        CalibrationSyncPassword, AdjustPassword, DatabasePassword,\n"
    "                        DeleteCode as four hex digits)\n"
    "\n"
    "Options:\n"
    "  --port DEVICE     try only this port: a device path (/dev/ttyACM0, an emulator's\n"
    "                    link) or a port number (COM5, 5)\n"
    "  --baud N          with --port: try this baud rate first\n"
    "  --config-dir DIR  folder of the settings and of the \"ports\" file (default\n"
    "                    $XDG_CONFIG_HOME/datrel)\n"
    "  --log-root DIR    folder that holds Logfiles (default $XDG_DATA_HOME/datrel)\n"
    "  --yes             answer OK/Yes to confirmation questions (otherwise No)\n"
    "  --trace           list every frame sent and received on standard error\n"
    "  --version, --help\n"
    "\n"
    "Extra devices for the port scan: DATREL_PORTS=/path/a:/path/b, or one path per line in\n"
    "<config-dir>/ports.\n"
    "Exit status: 0 done, 1 the operation failed, 2 wrong usage.\n";

struct CliOptions {
  std::string configDir;
  std::string logRoot;
  std::string port;
  int baud = 0;
  bool yes = false;
  bool trace = false;
  std::string command;
  std::vector<std::string> args;
};

// Qt's GUI start-up looks into the runtime folder and warns when XDG_RUNTIME_DIR is unset (cron,
// a service, su): drawing gets a private one for the run, removed afterwards.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/datrel-cli-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;  // Qt warns as it would have
    path_ = pattern;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~PrivateRuntimeDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

 private:
  std::string path_;
};

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "datrel-cli: %s\n", problem);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// A --set edit that names no field or holds no value: the problem says what is right (the
// field names), so the usage would only bury it.
int EditProblem(const std::string& problem) {
  std::fprintf(stderr, "datrel-cli: %s\n", problem.c_str());
  return kExitUsage;
}

bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value <= 0 || value > 10000000) return false;
  out = static_cast<int>(value);
  return true;
}

// The folder that holds Logfiles: --log-root, or the user's data folder.
std::string LogRootOf(const CliOptions& options) {
  return WithSlash(options.logRoot.empty() ? DefaultLogRoot() : options.logRoot);
}

// Everything one command needs to talk to a logger.
class Session {
 public:
  Session(const CliOptions& options, QCoreApplication&)
      : op_(stdout, stderr, options.yes, ProgressStyleOfStandardError()), session_(SessionOptionsOf(options), settings_, data_, config_, op_) {
    // A script asks for a delete itself; none is offered after a write.
    settings_.ShowDeleteAfterSync = false;
    if (const Status loaded = LoadSecrets(options.configDir, settings_); !loaded) {
      std::fprintf(stderr, "datrel-cli: %s\n", loaded.text().c_str());
    }
    settings_.LogRoot = LogRootOf(options);
  }

  // The connected logger has every Capability bit of `needs`; the window asks the same rows.
  bool Can(std::uint16_t needs) const {
    return (CapabilitiesOf(session_.Engine().State().LoggerType, data_.identity.ModelCode) & needs) == needs;
  }

  SessionEnding RunUntil(const std::function<void()>& start) {
    const InterruptWatcher interrupt([this](int signal) { InterruptConnect(signal); });
    return session_.RunUntil(start);
  }

  // Connects and waits until the first configuration read has ended, so that a command's
  // own request does not cut into it. Returns an exit status; kExitDone when connected.
  int ConnectAndRead() {
    const InterruptWatcher interrupt([this](int signal) { InterruptConnect(signal); });
    const Status connected = session_.ConnectAndRead();
    if (connected.Is(FailureKind::Refused)) std::printf("%s\n", connected.text().c_str());
    return connected.ok() ? kExitDone : kExitFailed;
  }

  // Runs an exchange and waits for its end; the exit status follows its outcome.
  int RunExchange(const std::function<void()>& start, std::initializer_list<Exchange> ends) {
    const SessionEnding ending = session_.RunUntil(start, ends);
    op_.StopAnsweringYes();
    return ending == SessionEnding::Finished ? ExitStatusOf(session_.LastStatus()) : kExitFailed;
  }

  bool LastReadSucceeded() const { return session_.FirstReadSucceeded(); }
  ConsoleOperator& Operator() { return op_; }
  LoggerConfig& Config() { return config_; }

  LoggerEngine& Engine() { return session_.Engine(); }
  LogDataSet& Data() { return data_; }
  Settings& SettingsRef() { return settings_; }

 private:
  // Ctrl+C while Connect waits for the rest of a cancelled download ends that wait and closes
  // the port; at any other moment it ends the program as it always did.
  void InterruptConnect(int signal) {
    if (!session_.Engine().State().Connected && session_.Engine().Download().Draining) {
      session_.Engine().CancelConnect();
      std::printf("The wait was cancelled and the port closed.\n");
      std::fflush(stdout);
      return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }

  static SessionOptions SessionOptionsOf(const CliOptions& options) {
    SessionOptions session;
    session.configDir = options.configDir;
    session.port = options.port;
    session.baud = options.baud;
    session.trace = options.trace;
    return session;
  }

  LogDataSet data_;
  LoggerConfig config_{data_.identity};
  Settings settings_;
  ConsoleOperator op_;
  LoggerSession session_;
};

int RunPorts(const CliOptions& options, QCoreApplication&) {
  if (!options.args.empty()) return Usage(("unexpected argument " + options.args.front()).c_str());
  SessionOptions session;
  session.configDir = options.configDir;
  session.port = options.port;
  const serial::PortDirectory directory = PortDirectoryFor(session);
  const auto entries = directory.Scan();
  for (const serial::PortEntry& entry : entries) {
    std::printf("COM%d\t%s\t%s%s\n", entry.number, ShownText(entry.device).c_str(),
                serial::PortFamilyName(entry.family), entry.accessible ? "" : "\tno access");
  }
  if (entries.empty()) std::fprintf(stderr, "datrel-cli: no serial ports found\n");
  return kExitDone;
}

int RunIdentify(const CliOptions& options, QCoreApplication& app) {
  if (!options.args.empty()) return Usage(("unexpected argument " + options.args.front()).c_str());
  Session session(options, app);
  const SessionEnding ending = session.RunUntil([&] { session.Engine().Connect(); });
  if (ending == SessionEnding::Refused) std::printf("The logger refused the connection.\n");
  if (ending != SessionEnding::Identified) return kExitFailed;
  const ConnectionState& state = session.Engine().State();
  const LogDataSet& data = session.Data();
  std::printf("LoggerType: %d\n", state.LoggerType);
  std::printf("ModelCode: %d\n", data.identity.ModelCode);
  // All ten bytes, padding shown as '.'; the logger's text converted and escaped.
  std::string id;
  for (std::uint8_t b : data.identity.LoggerId) id.push_back(b == 0 ? '.' : char(b));
  std::printf("LoggerId: %s\n", ShownGbkText(id).c_str());
  std::printf("ChannelCount: %u\n", data.ChannelCount);
  std::string units;
  for (std::uint32_t ch = 0; ch < data.ChannelCount && ch < kMaxChannels; ++ch) {
    if (ch) units += ',';
    units += std::to_string(data.channels[ch].UnitCode);
  }
  std::printf("Units: %s\n", units.c_str());
  std::printf("Baud: %d\n", session.SettingsRef().BaudRate);
  std::fflush(stdout);
  return kExitDone;
}

void PrintConfig(const LoggerConfig& config, const EditTarget& target) {
  for (const auto& [name, value] : ConfigFieldTexts(config, &target)) {
    std::printf("%s: %s\n", name.c_str(), ShownText(value).c_str());
  }
  std::fflush(stdout);
}

int RunConfig(const CliOptions& options, QCoreApplication& app) {
  std::vector<std::string> edits;
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    if (options.args[i] != "--set" || i + 1 >= options.args.size()) {
      return Usage(("config takes --set Field=Value, not " + options.args[i]).c_str());
    }
    edits.push_back(options.args[++i]);
  }
  // Edits that name no field or hold no value are wrong usage, found before connecting; a
  // number's range depends on the logger, so it is checked once the logger is known.
  {
    LoggerIdentity scratchIdentity;
    LoggerConfig scratch(scratchIdentity);
    for (const std::string& edit : edits) {
      const ConfigEditResult result = ApplyConfigEdit(scratch, edit, nullptr);
      if (!result.problem.empty() && !result.outOfRange) return EditProblem(result.problem);
    }
  }
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (!session.LastReadSucceeded()) return kExitFailed;
  WriteContext context;
  context.loggerType = session.Engine().State().LoggerType;
  context.channelCount = session.Data().ChannelCount;
  const EditTarget target = EditTargetFor(FamilyOfType(context.loggerType).id, context);
  PrintConfig(session.Config(), target);
  if (edits.empty()) return kExitDone;
  for (const std::string& edit : edits) {
    const ConfigEditResult result = ApplyConfigEdit(session.Config(), edit, &target);
    if (!result.problem.empty()) {
      std::printf("%s\n", result.problem.c_str());
      return kExitFailed;
    }
    if (!result.notice.empty()) std::fprintf(stderr, "%s\n", result.notice.c_str());
  }
  // The Write checks the family's rules and every number's range before it sends.
  return session.RunExchange([&] { session.Engine().WriteConfig(); }, {Exchange::ConfigWrite});
}

int RunDelete(const CliOptions& options, QCoreApplication& app) {
  bool manual = false;
  for (const std::string& arg : options.args) {
    if (arg != "--manual") return Usage(("delete takes --manual, not " + arg).c_str());
    manual = true;
  }
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (session.Config().OperationMode != 2) {
    std::printf("The logger must be in Standby to delete its logs.\n");
    return kExitFailed;
  }
  if (manual) {
    return session.RunExchange([&] { session.Engine().DeleteManuCommand(); }, {Exchange::Delete});
  }
  session.Operator().deleteKind = LogKindChoice::Auto;
  return session.RunExchange([&] { session.Engine().DeleteCommand(); }, {Exchange::Delete});
}

int RunMode(const CliOptions& options, QCoreApplication& app) {
  static const std::map<std::string, std::uint8_t> kModes = {{"log", 1}, {"standby", 2}, {"stop", 3}};
  if (options.args.size() != 1 || kModes.count(options.args[0]) == 0) {
    return Usage("mode takes one of log, standby, stop");
  }
  const std::uint8_t mode = kModes.at(options.args[0]);
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (!session.Can(kCanChangeMode)) {
    std::printf("This logger has no operation modes.\n");
    return kExitFailed;
  }
  // Log and Stop start from Standby; Standby is for a logger in another mode.
  const bool inStandby = session.Config().OperationMode == 2;
  if ((mode == 2) == inStandby) {
    std::printf(mode == 2 ? "The logger is already in Standby.\n"
                          : "The logger must be in Standby first.\n");
    return kExitFailed;
  }
  const int status =
      session.RunExchange([&] { session.Engine().ModeCommand(mode); }, {Exchange::Mode});
  if (status == kExitDone) std::printf("OperationMode: %d\n", session.Config().OperationMode);
  return status;
}

int RunDownload(const CliOptions& options, QCoreApplication& app) {
  bool manual = false;
  for (const std::string& arg : options.args) {
    if (arg != "--manual") return Usage(("download takes --manual, not " + arg).c_str());
    manual = true;
  }
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (!manual && session.Config().OperationMode != 2) {
    std::printf("The logger must be in Standby to download its logs.\n");
    return kExitFailed;
  }
  session.Operator().logKind = manual ? LogKindChoice::Manu : LogKindChoice::Auto;
  // Ctrl+C (or SIGTERM) stops the download; what arrived is kept and the exit status is 1.
  const InterruptWatcher interrupt([&](int) { session.Engine().CancelDownload(); });
  const int status = session.RunExchange(
      [&] {
        if (manual) {
          session.Engine().DownloadManuCommand();
        } else {
          session.Engine().DownloadCommand();
        }
      },
      {Exchange::Download});
  if (!session.Operator().savedPath.empty()) {
    std::printf("Saved: %s\n", ShownText(session.Operator().savedPath).c_str());
  }
  return status;
}

int RunRealtime(const CliOptions& options, QCoreApplication& app) {
  int samples = 0;
  if (options.args.size() != 2 || options.args[0] != "--samples" || !ParseInt(options.args[1], samples)) {
    return Usage("realtime takes --samples N");
  }
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (!session.Can(kCanRealtime)) {
    std::printf("This logger has no realtime readings.\n");
    return kExitFailed;
  }
  if (session.Config().OperationMode != 2) {
    std::printf("The logger must be in Standby to sample in real time.\n");
    return kExitFailed;
  }
  int status = session.RunExchange([&] { session.Engine().RealtimeCommand(); },
                                   {Exchange::RealtimeSample});
  while (status == kExitDone && static_cast<int>(session.Data().SampleCount()) < samples) {
    status = session.RunExchange([] {}, {Exchange::RealtimeSample});
  }
  session.Engine().StopRealtimeCommand();
  if (!session.Operator().savedPath.empty()) {
    std::printf("Saved: %s\n", ShownText(session.Operator().savedPath).c_str());
  }
  return status;
}

// The display options of a first start: the CLI reads no settings file.
StatisticsOptions DefaultDisplayOptions() {
  const Settings settings;
  return {settings.ShowDewPoint, settings.ShowTHCombined};
}

int RunShow(const CliOptions& options, QCoreApplication&) {
  if (options.args.empty()) return Usage("show needs a log file");
  const std::string path = options.args[0];
  LogDataSet log;
  if (const LogFileResult result = OpenDocumentFile(path, log); !result.ok()) {
    std::printf("%s\n", ConsoleText(result.text()).c_str());
    return kExitFailed;
  }
  std::vector<std::string> args(options.args.begin() + 1, options.args.end());
  if (const std::string problem = cli::TakeLimitOptions(args, log); !problem.empty()) {
    return Usage(problem.c_str());
  }
  bool rows = false, json = false;
  for (const std::string& arg : args) {
    if (arg == "--rows") {
      rows = true;
    } else if (arg == "--json") {
      json = true;
    } else {
      return Usage(("show takes --rows, --json and --limit, not " + arg).c_str());
    }
  }
  if (json && rows) return Usage("show prints --rows or --json, not both");
  const LogSummary summary = SummarizeLog(log);
  if (json) {
    std::printf("%s\n", cli::SummaryJson(path, log, summary).c_str());
    return kExitDone;
  }
  const LogStatistics stats = RecomputeStatistics(log, DefaultDisplayOptions());
  // What the file holds is shown escaped: a name cannot forge lines or drive the terminal.
  std::printf("File: %s\n", ShownText(path).c_str());
  std::printf("LoggerId: %s\n", ShownGbkText(log.identity.LoggerIdText()).c_str());
  std::printf("Name: %s\n", ShownGbkText(log.identity.NameText()).c_str());
  std::printf("ModelCode: %d\n", log.identity.ModelCode);
  std::printf("ChannelCount: %u\n", log.ChannelCount);
  std::printf("Rows: %u\n", log.SampleCount());
  for (const std::string& line : cli::MarkTextLines(log)) std::printf("%s\n", ShownText(line).c_str());
  std::printf("LayoutMode: %u\n", log.LayoutMode);
  if (stats.Valid) {
    std::printf("Begin: %s\n", ShownText(stats.BeginTime).c_str());
    std::printf("End: %s\n", ShownText(stats.EndTime).c_str());
  }
  for (std::uint32_t ch = 0; ch < log.ChannelCount && ch < kMaxChannels; ++ch) {
    const ChannelInfo& info = log.channels[ch];
    std::printf("Channel[%u]: %s", ch, ShownGbkText(info.AxisLabel).c_str());
    if (stats.Valid) {
      std::printf(" min %s max %s average %s", cli::ShownValueText(stats.StatMin[ch], info.Decimals).c_str(),
                  cli::ShownValueText(stats.StatMax[ch], info.Decimals).c_str(),
                  cli::ShownValueText(stats.StatAverage[ch], info.Decimals).c_str());
    }
    std::printf("\n");
  }
  for (const std::string& line : cli::SummaryTextLines(log, summary)) std::printf("%s\n", ShownText(line).c_str());
  if (rows) {
    for (std::uint32_t k = 0; k < log.SampleCount(); ++k) {
      const std::string_view t = log.SampleTime(k);
      std::printf("%s", SampleTimeText(t).c_str());
      const auto values = log.SampleValues(k);
      for (std::uint32_t ch = 0; ch < log.ChannelCount && ch < kMaxChannels; ++ch) {
        std::printf("\t%s", cli::ShownValueText(values[ch], log.channels[ch].Decimals).c_str());
      }
      std::printf("\n");
    }
  }
  return kExitDone;
}

int RunReport(const CliOptions& options, QCoreApplication&) {
  if (options.args.empty()) return Usage("report needs a log file");
  const std::string path = options.args[0];
  std::vector<std::string> args(options.args.begin() + 1, options.args.end());
  // Wrong usage is told before the file is read; the channels of --limit need the log.
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--pdf" && args[i] != "--limit") {
      return Usage(("report takes --pdf and --limit, not " + args[i]).c_str());
    }
    if (i + 1 == args.size()) return Usage((args[i] + " needs a value").c_str());
    if (args[i] == "--pdf") {
      if (!out.empty()) return Usage("report writes one PDF");
      out = args[i + 1];
      if (out.empty()) return Usage("--pdf needs a file name");
    }
    ++i;
  }
  if (out.empty()) return Usage("report needs --pdf OUT");
  LogDataSet log;
  if (const LogFileResult result = OpenDocumentFile(path, log); !result.ok()) {
    std::printf("%s\n", ConsoleText(result.text()).c_str());
    return kExitFailed;
  }
  if (const std::string problem = cli::TakeLimitOptions(args, log); !problem.empty()) {
    return Usage(problem.c_str());
  }
  ReportExporter exporter;
  const StopOnInterrupt interrupt;
  exporter.onProgress = [&](std::size_t, std::size_t) { return !interrupt.Requested(); };
  const std::string fileName = std::filesystem::path(path).filename().string();
  if (const Status written = exporter.write(log, fileName, out); !written) {
    std::printf("%s\n", ConsoleText(written.text()).c_str());
    return kExitFailed;
  }
  std::printf("Saved: %s\n", ShownText(exporter.path()).c_str());
  return kExitDone;
}

// A log file as the file list opens it, with the statistics pass the views run before an export.
// Empty when loaded, otherwise why not. It touches nothing shared: the watch runs it on its
// export thread.
std::string LoadForExport(const std::string& path, LogDataSet& log) {
  if (const LogFileResult result = LoadLogFile(path, log); !result.ok()) return result.text();
  RecomputeStatistics(log, DefaultDisplayOptions());
  return {};
}

int RunImport(const CliOptions& options, QCoreApplication&) {
  if (options.args.size() != 1) return Usage("import takes one workbook");
  LogDataSet log;
  CurrentLogFile current;
  WorkbookImporter importer;
  const ImportOutcome outcome = importer.importFile(options.args[0], log, LogRootOf(options), current);
  std::printf("%s\n", ConsoleText(outcome.messageText).c_str());
  if (!outcome.imported) return kExitFailed;
  std::printf("Saved: %s\n", ShownText(outcome.savedPath).c_str());
  return kExitDone;
}

int RunDbExport(const CliOptions& options, QCoreApplication&) {
  if (options.args.empty()) return Usage("db-export needs a log file");
  std::string connectionFile = options.configDir + "/" + std::string(kOdbcFileName);
  for (std::size_t i = 1; i < options.args.size(); ++i) {
    if (options.args[i] != "--odbc-ini" || i + 1 >= options.args.size()) {
      return Usage(("db-export takes --odbc-ini PATH, not " + options.args[i]).c_str());
    }
    connectionFile = options.args[++i];
  }
  LogDataSet log;
  if (const std::string problem = LoadForExport(options.args[0], log); !problem.empty()) {
    std::printf("%s\n", ConsoleText(problem).c_str());
    return kExitFailed;
  }
  Settings settings;
  if (const Status loaded = LoadSecrets(options.configDir, settings); !loaded) {
    std::fprintf(stderr, "datrel-cli: %s\n", loaded.text().c_str());
  }
  DatabaseExporter exporter;
  const StopOnInterrupt interrupt;
  exporter.onProgress = [&](std::size_t, std::size_t) { return !interrupt.Requested(); };
  const Status written =
      exporter.write(log, connectionFile, LogRootOf(options), settings.DatabasePassword);
  std::printf("%s\n", ConsoleText(exporter.messageText()).c_str());
  return written && exporter.counts().skipped == 0 ? kExitDone : kExitFailed;
}

int RunWatch(const CliOptions& options, QCoreApplication&) {
  CollectionDeskOptions desk;
  bool database = false;
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    const std::string& arg = options.args[i];
    if (arg == "--db") {
      database = true;
    } else if (arg == "--delete-after-download") {
      desk.deleteAfterDownload = true;
    } else if (arg == "--count") {
      if (i + 1 >= options.args.size() || !ParseInt(options.args[i + 1], desk.count)) {
        return Usage("--count needs a number of loggers");
      }
      ++i;
    } else {
      return Usage(("watch takes --db, --delete-after-download and --count N, not " + arg).c_str());
    }
  }
  Settings settings;
  if (const Status loaded = LoadSecrets(options.configDir, settings); !loaded) {
    std::fprintf(stderr, "datrel-cli: %s\n", loaded.text().c_str());
  }
  desk.session.configDir = options.configDir;
  desk.session.port = options.port;  // a device named with --port is watched too
  desk.session.trace = options.trace;
  desk.logRoot = LogRootOf(options);
  desk.loadSettings = [settings](Settings& each) { each = settings; };
  if (database) {
    const std::string connectionFile = options.configDir + "/" + std::string(kOdbcFileName);
    // A desk set up without its database would download every logger and export none.
    if (::access(connectionFile.c_str(), R_OK) != 0) {
      std::printf("watch --db needs the database connection file %s: %s\n", connectionFile.c_str(),
                  std::strerror(errno));
      return kExitFailed;
    }
    desk.exportRows = [connectionFile, logRoot = desk.logRoot,
                       password = settings.DatabasePassword](const std::string& path) {
      LogDataSet log;
      if (std::string problem = LoadForExport(path, log); !problem.empty()) {
        return DatabaseOutcome{false, std::move(problem)};
      }
      DatabaseExporter exporter;
      exporter.skipRowsAlreadyThere = true;
      const Status written = exporter.write(log, connectionFile, logRoot, password);
      return DatabaseOutcome{written.ok() && exporter.counts().skipped == 0, exporter.messageText()};
    };
  }
  CollectionDesk collectionDesk(std::move(desk), stdout, stderr);
  return collectionDesk.Run();
}

int RunSetSecret(const CliOptions& options, QCoreApplication&) {
  if (options.args.size() != 1) return Usage("set-secret takes the name of one setting");
  Settings settings;
  if (const Status loaded = LoadSecrets(options.configDir, settings); !loaded) {
    std::fprintf(stderr, "datrel-cli: %s\n", loaded.text().c_str());
  }
  std::string value;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) value.push_back(char(c));
  if (const Status set = SetSecret(settings, options.args[0], value); !set) {
    return Usage(set.text().c_str());
  }
  if (const Status made = MakeConfigFolder(options.configDir); !made) {
    std::printf("Cannot create %s\n", made.text().c_str());
    return kExitFailed;
  }
  if (const Status saved = SaveSecrets(options.configDir, settings); !saved) {
    std::printf("Cannot save the setting: %s\n", saved.text().c_str());
    return kExitFailed;
  }
  return kExitDone;
}

cli::FileCommandContext FileContext(const CliOptions& options) {
  return {LogRootOf(options), options.args};
}

int FileCommandExit(int status) {
  if (status == cli::kExitUsageSaid) return kExitUsage;
  if (status == kExitUsage) std::fputs(kUsage, stderr);
  return status;
}

int RunExportCommand(const CliOptions& options, QCoreApplication&) {
  return FileCommandExit(cli::RunExport(FileContext(options)));
}

int RunQueryCommand(const CliOptions& options, QCoreApplication&) {
  return FileCommandExit(cli::RunQuery(FileContext(options)));
}

int RunConvertCommand(const CliOptions& options, QCoreApplication&) {
  return FileCommandExit(cli::RunConvert(FileContext(options)));
}

int RunSyncTime(const CliOptions& options, QCoreApplication& app) {
  if (!options.args.empty()) return Usage(("unexpected argument " + options.args.front()).c_str());
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  return session.RunExchange([&] { session.Engine().SyncTime(); },
                             {Exchange::Time, Exchange::ConfigWrite});
}

// One auxiliary setup as a command: what the logger must be able to do (the window's rule),
// its read, its form and its write.
template <typename Form>
struct AuxSetupCommand {
  const char* title;
  std::uint16_t needs;
  void (LoggerEngine::*read)();
  void (LoggerEngine::*write)(const Form&);
  Form (*formOf)(LoggerEngine&);
};

template <typename Form>
int RunAuxSetup(const CliOptions& options, QCoreApplication& app,
                const AuxSetupCommand<Form>& setup) {
  std::vector<std::string> edits;
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    if (options.args[i] != "--set" || i + 1 >= options.args.size()) {
      return Usage((options.command + " takes --set Field=Value, not " + options.args[i]).c_str());
    }
    edits.push_back(options.args[++i]);
  }
  {
    Form scratch{};
    auto fields = FieldsOf(scratch);
    for (const std::string& edit : edits) {
      if (const std::string problem = ApplyFormEdit(fields, edit); !problem.empty()) {
        return EditProblem(problem);
      }
    }
  }
  Session session(options, app);
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  LoggerEngine& engine = session.Engine();
  if (!session.Can(setup.needs)) {
    std::printf("This logger has no %s.\n", setup.title);
    return kExitFailed;
  }
  session.Operator().auxDialogOpen = true;  // the command stands in for the dialog
  if (const int status = session.RunExchange([&] { (engine.*setup.read)(); }, {Exchange::AuxRead});
      status != kExitDone) {
    return status;
  }
  Form form = setup.formOf(engine);
  auto fields = FieldsOf(form);
  for (const FormField& field : fields) {
    std::printf("%s: %s\n", field.name.c_str(), ShownText(FieldValue(field)).c_str());
  }
  std::fflush(stdout);
  if (edits.empty()) return kExitDone;
  for (const std::string& edit : edits) ApplyFormEdit(fields, edit);
  return session.RunExchange([&] { (engine.*setup.write)(form); }, {Exchange::AuxWrite});
}

int RunGsm(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<GsmForm>(options, app,
                              {"GSM setup", 0, &LoggerEngine::GsmReadCommand,
                               &LoggerEngine::GsmWriteCommand,
                               [](LoggerEngine& e) { return GsmFormFrom(e.Aux().Gsm); }});
}

int RunGprs(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<GprsForm>(options, app,
                               {"GPRS setup", kCanSetupGprs, &LoggerEngine::GprsReadCommand,
                                &LoggerEngine::GprsWriteCommand,
                                [](LoggerEngine& e) { return GprsFormFrom(e.Aux().Gprs); }});
}

int RunGprs2(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<GprsTextForm>(
      options, app,
      {"second GPRS setup", kCanSetupGprs, &LoggerEngine::GprsTextReadCommand,
       &LoggerEngine::GprsTextWriteCommand,
       [](LoggerEngine& e) { return GprsTextFormFrom(e.Aux().Gprs); }});
}

int RunChannels(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<ChannelsForm>(
      options, app,
      {"channel setup", kCanSetupChannels, &LoggerEngine::ChannelsReadCommand,
       &LoggerEngine::ChannelsWriteCommand, [](LoggerEngine& e) {
         return ChannelsFormFrom(e.Aux().CurrentInput, e.Data().userUnits);
       }});
}

int RunUniversal(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<UniversalForm>(
      options, app,
      {"universal input setup", 0, &LoggerEngine::UniversalReadCommand,
       &LoggerEngine::UniversalWriteCommand,
       [](LoggerEngine& e) { return UniversalFormFrom(e.Aux().Universal, e.Data()); }});
}

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  using namespace datrel;
  CliOptions options;
  options.configDir = DefaultConfigDir();
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (arg == "--version") {
      std::printf("datrel-cli %s\n", DATREL_VERSION);
      return kExitDone;
    } else if (arg == "--config-dir") {
      if (!value(options.configDir)) return Usage("--config-dir needs a folder");
    } else if (arg == "--log-root") {
      if (!value(options.logRoot)) return Usage("--log-root needs a folder");
    } else if (arg == "--port") {
      if (!value(options.port) || options.port.empty()) return Usage("--port needs a device");
    } else if (arg == "--baud") {
      std::string text;
      if (!value(text) || !ParseInt(text, options.baud)) return Usage("--baud needs a number");
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      break;
    }
  }
  if (i >= argc) return Usage("no command given");
  options.command = argv[i++];
  for (; i < argc; ++i) options.args.emplace_back(argv[i]);

  using Command = int (*)(const CliOptions&, QCoreApplication&);
  const std::map<std::string, Command> commands = {
      {"ports", RunPorts},
      {"identify", RunIdentify},
      {"config", RunConfig},
      {"delete", RunDelete},
      {"mode", RunMode},
      {"sync-time", RunSyncTime},
      {"set-secret", RunSetSecret},
      {"download", RunDownload},
      {"show", RunShow},
      {"report", RunReport},
      {"realtime", RunRealtime},
      {"export", RunExportCommand},
      {"query", RunQueryCommand},
      {"convert", RunConvertCommand},
      {"gsm", RunGsm},
      {"gprs", RunGprs},
      {"gprs2", RunGprs2},
      {"channels", RunChannels},
      {"va", RunUniversal},
      {"import", RunImport},
      {"db-export", RunDbExport},
      {"watch", RunWatch},
  };
  const auto found = commands.find(options.command);
  if (found == commands.end()) return Usage(("unknown command " + options.command).c_str());
  int qtArgc = 1;
  // Drawing needs fonts, which need a GUI application; the command line never shows a window.
  // The table exports draw nothing.
  if (options.command == "export" &&
      std::find(options.args.begin(), options.args.end(), "--bmp") != options.args.end()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateRuntimeDir runtimeDir;
    QGuiApplication app(qtArgc, argv);
    return found->second(options, app);
  }
  QCoreApplication app(qtArgc, argv);
  return found->second(options, app);
}
