/*
 * Joins one engine to its serial link, timers and operator, and lets a caller either block until
 * something ends or be called back. Deliveries and timer ticks go into the engine; its reports
 * come out through Observer, which does any bookkeeping and auditing first, then tells the
 * operator, a waiting RunUntil and the session's public callbacks, in that order. RunUntil turns
 * those reports into a blocking call with a local event loop, and ConnectAndRead chains several
 * such waits. The wait hooks in Observer are single slots, so a session can hold only one wait at
 * a time.
 */
#include "session/logger_session.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "session/session_audit.h"

namespace datrel {

// At most three digits are accepted, so the result stays within 0 to 999 and cannot overflow.
// "COM12" loses its prefix and gives 12; "COM" alone is too short to be stripped and fails at the
// 'C'; "Com5" keeps its prefix and is rejected for its length. "COM0" also gives 0, which callers
// take as "not a port number".
int NamedPortNumber(std::string_view text) {
  if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
    text.remove_prefix(3);
  }
  if (text.empty() || text.size() > 3) return 0;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

serial::PortDirectory PortDirectoryFor(const SessionOptions& options) {
  serial::PortDirectoryOptions dir;
  // An empty sysRoot leaves the default of PortDirectoryOptions in place instead of overwriting it
  // with an empty path.
  if (!options.sysRoot.empty()) dir.sysRoot = options.sysRoot;
  dir.userDevices = serial::UserListedDevices(options.configDir);
  // A device named for this run comes after the listed ones, so that a listed device has the
  // same number whether it is named or found by a scan.
  if (!options.port.empty() && NamedPortNumber(options.port) == 0) {
    dir.userDevices.push_back(options.port);
  }
  return serial::PortDirectory(std::move(dir));
}

std::string ListedDevicesFile(const SessionOptions& options) {
  return options.configDir.empty() ? std::string() : options.configDir + "/ports";
}

// Passes everything on to the session's operator and tells the session of the ends.
class LoggerSession::Observer : public IOperator {
 public:
  // Only stores the references: the observer is the session's first member, built before the link,
  // timers and engine exist.
  Observer(LoggerSession& session, IOperator& op) : session_(session), op_(op) {}

  // What RunUntil listens to while it waits; empty otherwise.
  std::function<void(ConnectOutcome)> waitConnect;
  std::function<void(bool)> waitConnection;
  std::function<void(Exchange, const Status&)> waitExchange;

  void MessageDialog(const std::string& text) override { op_.MessageDialog(text); }
  void Ask(const std::string& text, Answer<bool> answered) override {
    op_.Ask(text, std::move(answered));
  }
  void MessageBox(const std::string& text) override { op_.MessageBox(text); }
  void Question(const std::string& text, const std::string& caption, Answer<bool> answered) override {
    op_.Question(text, caption, std::move(answered));
  }
  void OfferDelete(const std::string& text, Answer<bool> answered) override {
    op_.OfferDelete(text, std::move(answered));
  }
  void AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) override {
    op_.AskDeleteKind(text, std::move(answered));
  }
  void AskDownloadKind(Answer<LogKindChoice> answered) override {
    op_.AskDownloadKind(std::move(answered));
  }
  void OpenProgressDialog(const std::string& text) override { op_.OpenProgressDialog(text); }
  void AskPassword(Answer<std::optional<std::string>> answered) override {
    op_.AskPassword(std::move(answered));
  }
  void ProgressUpdate(const std::string& text, bool final) override { op_.ProgressUpdate(text, final); }
  void DownloadProgressed(const TransferProgress& progress) override {
    op_.DownloadProgressed(progress);
  }
  void RealtimeProgressed(std::uint32_t rows, const LocalTime& nextSample) override {
    op_.RealtimeProgressed(rows, nextSample);
  }
  void ShowCommProgress(const std::string& prompt) override { op_.ShowCommProgress(prompt); }
  void ShowCancellableCommProgress(const std::string& prompt) override {
    op_.ShowCancellableCommProgress(prompt);
  }
  void HideCommProgress() override { op_.HideCommProgress(); }
  void ShowPropertyPane(int loggerType) override { op_.ShowPropertyPane(loggerType); }
  void RefreshPane(ConfigFamily family) override { op_.RefreshPane(family); }
  void CalibrationUpdated(const std::string& outcome) override { op_.CalibrationUpdated(outcome); }
  void LogSaved(const std::string& path) override {
    // The audit runs before the operator hears of the file, and keeps the path for the entry of a
    // download that ends later.
    if (session_.audit_) session_.Audited(session_.audit_->Saved(path));
    op_.LogSaved(path);
  }
  void SaveFailed(const std::string& reason) override { op_.SaveFailed(reason); }
  void LogChanged() override { op_.LogChanged(); }
  void Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) override {
    op_.Trace(direction, bytes);
  }
  void StatusPane(int index, const std::string& text) override { op_.StatusPane(index, text); }
  void AuxSetupUpdated(AuxSetupKind setup, const std::string& note) override {
    op_.AuxSetupUpdated(setup, note);
  }

  void ConnectionChanged(bool connected) override {
    op_.ConnectionChanged(connected);
    if (waitConnection) waitConnection(connected);
    if (session_.onConnectionChanged) session_.onConnectionChanged(connected);
  }
  void ConnectFinished(ConnectOutcome outcome) override {
    if (session_.audit_ && outcome == ConnectOutcome::Identified) {
      // The device must be set before Connected(), because the entry that call records names the
      // port.
      session_.audit_->SetDevice(session_.link_->Device());
      session_.Audited(session_.audit_->Connected());
    }
    op_.ConnectFinished(outcome);
    if (waitConnect) waitConnect(outcome);
    if (session_.onConnectFinished) session_.onConnectFinished(outcome);
  }
  void ExchangeFinished(Exchange exchange, const Status& status) override {
    // The first read after connecting may end before a command waits for it.
    if (exchange == Exchange::ConfigRead) {
      // Set before anyone is notified, so that ConnectAndRead can see a read that ended while no
      // wait for it was installed.
      session_.readFinished_ = true;
      session_.readStatus_ = status;
    }
    if (session_.audit_) session_.Audited(session_.audit_->ExchangeEnded(exchange, status));
    op_.ExchangeFinished(exchange, status);
    if (waitExchange) waitExchange(exchange, status);
    if (session_.onExchangeFinished) session_.onExchangeFinished(exchange, status);
  }

 private:
  LoggerSession& session_;
  IOperator& op_;
};

LoggerSession::LoggerSession(const SessionOptions& options, Settings& settings, LogDataSet& log,
                             LoggerConfig& config, IOperator& op)
    : observer_(std::make_unique<Observer>(*this, op)), log_(log), config_(config) {
  // engine_ is still null at this point. Both this callback and the timer callback look it up when
  // they are called, so neither may fire before engine_ is assigned further down.
  link_ = std::make_unique<QtSerialLink>(
      PortDirectoryFor(options),
      [this](LinkEvent event, std::span<const std::uint8_t> bytes) { engine_->OnDelivery(event, bytes); });
  timers_ = std::make_unique<QtTimers>([this](TimerId id) {
    // On a busy machine a reply and its timeout can both be due when the event loop comes
    // round; the reply that already arrived is taken first, and a tick it made stale is
    // dropped, so a late loop never re-sends a request that was answered.
    const std::uint64_t changes = timers_->Changes(id);
    // If the change count was 7 before the delivery and 8 after it, the reply has stopped or
    // restarted this timer and the tick is dropped. If it is still 7, the delivery did not touch
    // the timer and the tick counts as usual.
    if (link_->TakeWaitingDelivery() && timers_->Changes(id) != changes) return;
    engine_->OnTimer(id);
  });
  // The lambda holds its own copy of the options, so the link can ask for a fresh directory after
  // the caller's object is gone.
  link_->SetDirectorySource([options] { return PortDirectoryFor(options); });
  link_->SetListedDevicesFile(ListedDevicesFile(options));
  engine_ = std::make_unique<LoggerEngine>(log, config, settings, *link_, *timers_, *observer_);
  engine_->SetTrace(options.trace);

  if (!options.port.empty()) {
    // A port named by the user is the only one tried.
    int number = NamedPortNumber(options.port);
    if (number == 0) number = link_->Directory().NumberFor(options.port);
    if (number > 0) {
      link_->SetOnlyPort(number);
      // A path is pinned as well as its number; a "COM5" style name has no path to pin.
      if (NamedPortNumber(options.port) == 0) link_->SetOnlyDevice(options.port);
      // Written into the caller's Settings object, so the port, and the rate below, remain there
      // after the session ends.
      settings.PortNumber = number;
      if (options.baud > 0) {
        settings.BaudRate = options.baud;
        engine_->TryRememberedPortFirst();
      }
    }
  }
}

// Closes the link while all members still exist, since its callback reaches into the engine and,
// through it, the observer.
LoggerSession::~LoggerSession() { link_->Close(); }

void LoggerSession::SetAudit(AuditRecorder* recorder) {
  // The earlier audit goes first, and with it the field values it compared writes against.
  // auditStatus_ is left alone, so a failure recorded before the change stays visible.
  audit_.reset();
  if (recorder != nullptr) audit_ = std::make_unique<SessionAudit>(*recorder, *engine_, log_, config_, std::string());
}

void LoggerSession::Audited(const Status& recorded) {
  // Keeps the first failure: later successes do not clear it and later failures do not replace it.
  if (!recorded && auditStatus_.ok()) auditStatus_ = recorded;
}

SessionEnding LoggerSession::RunUntil(const std::function<void()>& start,
                                      std::initializer_list<Exchange> wanted) {
  std::optional<SessionEnding> ending;
  QEventLoop loop;
  auto stop = [&](SessionEnding e) {
    // The first ending wins; a connection loss reported after the awaited exchange finished does
    // not turn Finished into Lost.
    if (ending) return;
    ending = e;
    // Posted rather than called directly, so the engine code that made the report returns before
    // the loop is told to quit. With the loop as context, a pending call is dropped if the loop is
    // destroyed.
    QTimer::singleShot(0, &loop, [&loop] { loop.quit(); });
  };
  const bool waitingForConnect = wanted.size() == 0;
  observer_->waitConnect = [&](ConnectOutcome outcome) {
    if (outcome == ConnectOutcome::Identified) {
      if (waitingForConnect) stop(SessionEnding::Identified);
    } else {
      // These outcomes end a wait for an exchange too, whereas Identified ends only a wait for the
      // connect.
      stop(outcome == ConnectOutcome::Refused ? SessionEnding::Refused : SessionEnding::ConnectFailed);
    }
  };
  observer_->waitConnection = [&](bool connected) {
    // While a connect is awaited a drop is ignored, and the connect's own outcome decides the
    // ending.
    if (!connected && !waitingForConnect) stop(SessionEnding::Lost);
  };
  observer_->waitExchange = [&](Exchange exchange, const Status& status) {
    // Other exchanges that end meanwhile are passed over and leave lastStatus_ untouched.
    if (std::find(wanted.begin(), wanted.end(), exchange) == wanted.end()) return;
    lastStatus_ = status;
    stop(SessionEnding::Finished);
  };
  // Posted so that `start` runs inside exec(); an end it reports at once then finds the loop
  // running.
  QTimer::singleShot(0, &loop, start);
  loop.exec();
  // The hooks refer to locals of this call, so they must be emptied before it returns; a later
  // report would otherwise reach destroyed variables.
  observer_->waitConnect = nullptr;
  observer_->waitConnection = nullptr;
  observer_->waitExchange = nullptr;
  return *ending;
}

Status LoggerSession::ConnectAndRead() {
  // Cleared before connecting, so that the result of an earlier connection is not taken for this
  // one's first read.
  readFinished_ = false;
  readStatus_ = Status::Done();
  const SessionEnding connected = RunUntil([this] { engine_->Connect(); });
  if (connected == SessionEnding::Refused) {
    return Status::Failed(FailureKind::Refused, "The logger refused the connection.");
  }
  // No logger answered on any port (the operator was told why, port by port).
  if (connected != SessionEnding::Identified) return Status::Failed(FailureKind::Timeout);
  // The read may have ended between the identification and the return of RunUntil. Waiting for it
  // then would be waiting for an event already past. The empty `start` below is enough because the
  // read is already under way.
  if (!readFinished_) {
    const SessionEnding read = RunUntil([] {}, {Exchange::ConfigRead});
    if (read != SessionEnding::Finished) return Status::Failed(FailureKind::Io);
  }
  // A logger that stopped answering is not asked anything more; a reply that could not be read
  // is the command's to report.
  if (readStatus_.Is(FailureKind::Timeout) || readStatus_.Is(FailureKind::Io)) return readStatus_;
  // A KD21 or KD22 logger is asked for its channel setup right after its configuration.
  if (engine_->Aux().ReadOutstanding) {
    // A channel setup read that ends in failure still counts as Finished here; its own status is
    // found in LastStatus().
    const SessionEnding aux = RunUntil([] {}, {Exchange::AuxRead});
    if (aux != SessionEnding::Finished) return Status::Failed(FailureKind::Io);
  }
  // Also reached when the first read failed for a reason other than Timeout or Io;
  // FirstReadSucceeded() is false in that case.
  return Status::Done();
}

}  // namespace datrel
