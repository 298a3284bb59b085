// The commands that talk to a logger: ports, identify, config, delete, mode, download, realtime
// and sync-time.
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "base/shown_text.h"
#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "config/config_fields.h"
#include "config/logger_config.h"
#include "families/configuration.h"
#include "families/registry.h"
#include "protocol/engine.h"
#include "serial/port_directory.h"

namespace datrel::cli {

// Lists the ports found by a scan. No Session is made, so no logger is contacted; the directory
// needs only the configuration folder and the port option.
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
  // The note goes to standard error, so standard output holds nothing but port lines. Finding no
  // port still counts as done.
  if (entries.empty()) std::fprintf(stderr, "datrel-cli: no serial ports found\n");
  return kExitDone;
}

int RunIdentify(const CliOptions& options, QCoreApplication& app) {
  if (!options.args.empty()) return Usage(("unexpected argument " + options.args.front()).c_str());
  Session session(options, app);
  // The callback starts the connection and RunUntil returns how it ended. Only Identified goes on
  // to print; a refusal gets its own line, and both it and the other endings exit as failed.
  const SessionEnding ending = session.RunUntil([&] { session.Engine().Connect(); });
  if (ending == SessionEnding::Refused) std::printf("The logger refused the connection.\n");
  if (ending != SessionEnding::Identified) return kExitFailed;
  const ConnectionState& state = session.Engine().State();
  const LogDataSet& data = session.Data();
  std::printf("LoggerType: %d\n", state.LoggerType);
  std::printf("ModelCode: %d\n", data.identity.ModelCode);
  // All ten bytes, padding shown as '.'; the logger's text converted and escaped.
  std::string id;
  // Zero bytes would end the C string that printf is given. An id of "AB" and eight zeros prints
  // as "AB........".
  for (std::uint8_t b : data.identity.LoggerId) id.push_back(b == 0 ? '.' : char(b));
  std::printf("LoggerId: %s\n", ShownGbkText(id).c_str());
  std::printf("ChannelCount: %u\n", data.ChannelCount);
  std::string units;
  // The limit keeps the index under kMaxChannels even if the reported count is higher. Codes are
  // joined by commas, with none before the first.
  for (std::uint32_t ch = 0; ch < data.ChannelCount && ch < kMaxChannels; ++ch) {
    if (ch) units += ',';
    units += std::to_string(data.channels[ch].UnitCode);
  }
  std::printf("Units: %s\n", units.c_str());
  std::printf("Baud: %d\n", session.SettingsRef().BaudRate);
  std::fflush(stdout);
  return session.Recorded(kExitDone);
}

namespace {

void PrintConfig(const LoggerConfig& config, const EditTarget& target) {
  // The target goes along so that the texts can take account of the connected logger.
  for (const auto& [name, value] : ConfigFieldTexts(config, &target)) {
    std::printf("%s: %s\n", name.c_str(), ShownText(value).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

// Prints the logger's configuration and, with --set, changes it. The edits are applied twice:
// first to a scratch copy to find wrong usage, then to the configuration read from the logger,
// which is written back only when all of them were accepted.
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
      const Result<TakenEdit> result = ApplyConfigEdit(scratch, edit, nullptr);
      // Only usage failures end the command here. Other failures are passed over, since without a
      // target they cannot be judged yet; the second pass reports them.
      if (!result && result.failure().kind == FailureKind::Usage) return EditProblem(result.failure().text);
    }
  }
  Session session(options, app);
  // Plain reading needs no permission; with edits it is asked for before connecting, so a refusal
  // leaves the logger alone.
  if (!edits.empty()) {
    if (const int allowed = session.AllowChange("configuration write"); allowed != kExitDone) return allowed;
  }
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  // Without a good read there is no sound configuration to print or to base a write on.
  if (!session.LastReadSucceeded()) return kExitFailed;
  WriteContext context;
  context.loggerType = session.Engine().State().LoggerType;
  context.channelCount = session.Data().ChannelCount;
  const EditTarget target = EditTargetFor(FamilyOfType(context.loggerType).id, context);
  // Printed before the edits are applied, so the output shows the values as read and not the new
  // ones.
  PrintConfig(session.Config(), target);
  if (edits.empty()) return kExitDone;
  for (const std::string& edit : edits) {
    const Result<TakenEdit> result = ApplyConfigEdit(session.Config(), edit, &target);
    if (!result) {
      std::printf("%s\n", result.failure().text.c_str());
      // Earlier edits have changed only the configuration in memory; returning here, before
      // WriteConfig, means that none of them is sent.
      return kExitFailed;
    }
    if (!result->notice.empty()) std::fprintf(stderr, "%s\n", result->notice.c_str());
  }
  // The Write checks the family's rules and every number's range before it sends.
  return session.RunExchange([&] { session.Engine().WriteConfig(); }, {Exchange::ConfigWrite});
}

// Deletes the automatic logs, or the manual ones with --manual. Permission comes before the
// connection, and the mode check after it, because the mode is known only from the configuration
// read.
int RunDelete(const CliOptions& options, QCoreApplication& app) {
  bool manual = false;
  for (const std::string& arg : options.args) {
    if (arg != "--manual") return Usage(("delete takes --manual, not " + arg).c_str());
    manual = true;
  }
  Session session(options, app);
  if (const int allowed = session.AllowChange("delete"); allowed != kExitDone) return allowed;
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (session.Config().OperationMode != 2) {
    std::printf("The logger must be in Standby to delete its logs.\n");
    return kExitFailed;
  }
  if (manual) {
    return session.RunExchange([&] { session.Engine().DeleteManuCommand(); }, {Exchange::Delete});
  }
  // The operator answers the kind question with this value, and its default is Cancel, so it has
  // to be set before the exchange starts.
  session.Operator().deleteKind = LogKindChoice::Auto;
  return session.RunExchange([&] { session.Engine().DeleteCommand(); }, {Exchange::Delete});
}

// Changes the operation mode after checking that the logger has modes and that the step from its
// present one is allowed.
int RunMode(const CliOptions& options, QCoreApplication& app) {
  static const std::map<std::string, std::uint8_t> kModes = {{"log", 1}, {"standby", 2}, {"stop", 3}};
  // Checked first, so that the at() below cannot throw on an unknown name.
  if (options.args.size() != 1 || kModes.count(options.args[0]) == 0) {
    return Usage("mode takes one of log, standby, stop");
  }
  const std::uint8_t mode = kModes.at(options.args[0]);
  Session session(options, app);
  if (const int allowed = session.AllowChange("mode"); allowed != kExitDone) return allowed;
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  if (!session.Can(kCanChangeMode)) {
    std::printf("This logger has no operation modes.\n");
    return kExitFailed;
  }
  // Log and Stop start from Standby; Standby is for a logger in another mode.
  const bool inStandby = session.Config().OperationMode == 2;
  // Equal values mean a step that is not allowed. "standby" (2) on a logger in Standby is true ==
  // true and is refused, as is "log" (1) on one outside it, false == false; "log" from Standby is
  // false == true and goes on.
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
  // Only the automatic logs need Standby; with --manual the check is skipped.
  if (!manual && session.Config().OperationMode != 2) {
    std::printf("The logger must be in Standby to download its logs.\n");
    return kExitFailed;
  }
  // Set before the exchange, because the operator gives this answer inside the engine's call.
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
  // Printed whatever the status, so a stopped or failed download still names the file if one was
  // saved.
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
  // The first exchange starts the sampling and waits for one reading, so one is awaited even when
  // N is 0.
  int status = session.RunExchange([&] { session.Engine().RealtimeCommand(); },
                                   {Exchange::RealtimeSample});
  while (status == kExitDone && static_cast<int>(session.Data().SampleCount()) < samples) {
    // The empty callback sends no new command; it only waits for the next reading. With N = 3 the
    // loop goes on until the log holds three samples or an exchange fails.
    status = session.RunExchange([] {}, {Exchange::RealtimeSample});
  }
  // Reached after a failure too, so sampling is stopped on both ways out of the loop. The saved
  // path is looked at only after this call.
  session.Engine().StopRealtimeCommand();
  if (!session.Operator().savedPath.empty()) {
    std::printf("Saved: %s\n", ShownText(session.Operator().savedPath).c_str());
  }
  return status;
}

int RunSyncTime(const CliOptions& options, QCoreApplication& app) {
  if (!options.args.empty()) return Usage(("unexpected argument " + options.args.front()).c_str());
  Session session(options, app);
  if (const int allowed = session.AllowChange("clock"); allowed != kExitDone) return allowed;
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  // Names two exchanges, Time and ConfigWrite, where the other commands here wait on a single one.
  return session.RunExchange([&] { session.Engine().SyncTime(); },
                             {Exchange::Time, Exchange::ConfigWrite});
}

}  // namespace datrel::cli
