// What a datrel-cli command that talks to a logger holds: the session with its settings, log and
// configuration, the console operator, and the waits for a connect and for an exchange.
#pragma once

#include <QCoreApplication>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>

#include "cli/cli_audit.h"
#include "cli/cli_options.h"
#include "cli/console_operator.h"
#include "config/logger_config.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "families/registry.h"
#include "logdata/log_data_set.h"
#include "protocol/engine.h"
#include "session/interrupt_watcher.h"
#include "session/logger_session.h"

namespace datrel::cli {

// Everything one command needs to talk to a logger.
class Session {
 public:
  Session(const CliOptions& options, QCoreApplication&)
      : audit_(options), op_(stdout, stderr, options.yes, ProgressStyleOfStandardError()),
        session_(SessionOptionsOf(options), settings_, data_, config_, op_) {
    session_.SetAudit(audit_.Recorder());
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

  // Before anything is sent for a change to the logger: secure mode's checks (the operators
  // group, a reason, a trail that takes the entry). kExitDone when allowed.
  int AllowChange(const std::string& action) { return audit_.Allow(action, true, true); }

  SessionEnding RunUntil(const std::function<void()>& start) {
    if (audit_.AllowRecorded("connect") != kExitDone) return SessionEnding::ConnectFailed;
    const InterruptWatcher interrupt([this](int signal) { InterruptConnect(signal); });
    return session_.RunUntil(start);
  }

  // Connects and waits until the first configuration read has ended, so that a command's
  // own request does not cut into it. Returns an exit status; kExitDone when connected.
  int ConnectAndRead() {
    if (const int allowed = audit_.AllowRecorded("connect"); allowed != kExitDone) return allowed;
    const InterruptWatcher interrupt([this](int signal) { InterruptConnect(signal); });
    const Status connected = session_.ConnectAndRead();
    if (connected.Is(FailureKind::Refused)) std::printf("%s\n", connected.text().c_str());
    return Recorded(connected.ok() ? kExitDone : kExitFailed);
  }

  // `status`, or a failure when an entry of this session could not be stored in secure mode.
  int Recorded(int status) { return audit_.Recorded(session_.AuditStatus(), status); }

  // Runs an exchange and waits for its end; the exit status follows its outcome.
  int RunExchange(const std::function<void()>& start, std::initializer_list<Exchange> ends) {
    const SessionEnding ending = session_.RunUntil(start, ends);
    op_.StopAnsweringYes();
    return Recorded(ending == SessionEnding::Finished ? ExitStatusOf(session_.LastStatus()) : kExitFailed);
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

  CliAudit audit_;  // outlives the session that records through it
  LogDataSet data_;
  LoggerConfig config_{data_.identity};
  Settings settings_;
  ConsoleOperator op_;
  LoggerSession session_;
};

}  // namespace datrel::cli
