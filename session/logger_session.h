// One engine with its host, wired the same way for the window and for datrel-cli: the port
// directory with the devices the user named or listed, the serial link and the timers on the
// Qt event loop, and the ends of connects and exchanges for whoever waits for them. Several
// sessions may run side by side on one event loop, each with its own engine.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "audit/audit_recorder.h"
#include "base/result.h"
#include "config/logger_config.h"
#include "config/settings.h"
#include "host/qt_host.h"
#include "logdata/log_data_set.h"
#include "protocol/engine.h"
#include "serial/port_directory.h"

namespace datrel {

struct SessionOptions {
  std::string configDir;  // holds the user's list of extra devices ("ports")
  std::string port;       // a device path, "COM<n>" or "<n>"; empty: the ports are scanned
  int baud = 0;           // with a port: the rate tried first
  bool trace = false;     // every frame goes to the operator's trace
  std::string sysRoot;    // where the scan reads the kernel's devices; empty: /sys
};

// "COM5", "com5" or "5" name port 5; anything else (a device path) gives 0.
int NamedPortNumber(std::string_view text);

// The machine's serial ports, with the device the user named and those listed in
// $DATREL_PORTS and <config-dir>/ports first.
serial::PortDirectory PortDirectoryFor(const SessionOptions& options);
// "<config-dir>/ports"; empty without a configuration folder.
std::string ListedDevicesFile(const SessionOptions& options);

// How a wait for the engine ended.
enum class SessionEnding {
  Identified,     // the connect found and identified a logger
  Refused,        // the logger refused the connection
  ConnectFailed,  // no logger was found; the operator was told why
  Finished,       // an awaited exchange ended (see LastStatus)
  Lost,           // the connection broke while an exchange was awaited
};

class SessionAudit;

class LoggerSession {
 public:
  // The engine works on `log` and `config` and shows its texts through `op`; all outlive the
  // session. A port named in the options is the only one the connect tries.
  LoggerSession(const SessionOptions& options, Settings& settings, LogDataSet& log,
                LoggerConfig& config, IOperator& op);
  ~LoggerSession();  // closes the port
  LoggerSession(const LoggerSession&) = delete;
  LoggerSession& operator=(const LoggerSession&) = delete;

  LoggerEngine& Engine() { return *engine_; }
  const LoggerEngine& Engine() const { return *engine_; }
  QtSerialLink& Link() { return *link_; }

  // Told of every end, for callers that do not block (the window, several loggers at once).
  std::function<void(ConnectOutcome)> onConnectFinished;
  std::function<void(bool connected)> onConnectionChanged;
  std::function<void(Exchange, const Status&)> onExchangeFinished;

  // Runs `start`, then the event loop until the connect ends (no exchange given) or one of
  // the `wanted` exchanges ends, or the connection is lost. Every exchange ends by itself.
  SessionEnding RunUntil(const std::function<void()>& start,
                         std::initializer_list<Exchange> wanted = {});
  // Connects and waits until the first configuration read (and the channel setup read that
  // some loggers get right after it) has ended. Done when connected and read.
  Status ConnectAndRead();
  // Records the connect, every exchange's end and every saved file through `recorder` (which
  // outlives the session) before anyone is told of it; nullptr records nothing.
  void SetAudit(AuditRecorder* recorder);
  // Done, or the first entry that could not be stored.
  const Status& AuditStatus() const { return auditStatus_; }
  // The status of the exchange that ended the last RunUntil.
  const Status& LastStatus() const { return lastStatus_; }
  bool FirstReadSucceeded() const { return readFinished_ && readStatus_.ok(); }

 private:
  class Observer;
  void Audited(const Status& recorded);

  std::unique_ptr<Observer> observer_;
  LogDataSet& log_;
  LoggerConfig& config_;
  std::unique_ptr<QtSerialLink> link_;
  std::unique_ptr<QtTimers> timers_;
  std::unique_ptr<LoggerEngine> engine_;
  std::unique_ptr<SessionAudit> audit_;
  Status auditStatus_;
  Status lastStatus_;
  bool readFinished_ = false;
  Status readStatus_;
};

}  // namespace datrel
