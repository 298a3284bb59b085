#include "cli/collection_desk.h"

#include "base/shown_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cli/console_operator.h"
#include "config/logger_config.h"
#include "logdata/log_data_set.h"
#include "serial/device_watcher.h"
#include "session/interrupt_watcher.h"

namespace datrel {

namespace {

constexpr std::uint8_t kStandbyMode = 2;

void PrintLine(std::FILE* to, const std::string& line) {
  std::fprintf(to, "%s\n", line.c_str());
  std::fflush(to);
}

}  // namespace

// The database work, one log at a time on a thread of its own, so that the event loop (and
// every other logger's download) goes on while rows are inserted.
class CollectionDesk::Worker {
 public:
  Worker() { pool_.setMaxThreadCount(1); }
  ~Worker() { pool_.waitForDone(); }
  void Start(std::function<void()> job) { pool_.start(std::move(job)); }

 private:
  QThreadPool pool_;
};

struct CollectionDesk::Loop {
  QEventLoop events;
  QObject context;  // owns the calls posted back to the event loop
  std::unique_ptr<serial::DeviceWatcher> watcher;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  std::uint64_t nextSerial = 1;

  // Runs `call` on the event loop after the current call has returned.
  void Post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
  }
};

// One logger from the moment its device appeared until it went away again.
class CollectionDesk::Collection {
 public:
  enum class Stage { Connecting, Reading, Downloading, Exporting, Deleting, Ended };

  Collection(CollectionDesk& desk, std::string device, std::uint64_t serial)
      : device(std::move(device)),
        serial(serial),
        desk_(desk),
        op_(desk.out_, desk.err_, desk.options_.deleteAfterDownload) {
    op_.linePrefix = ShownText(this->device) + ": ";
    if (desk.options_.loadSettings) desk.options_.loadSettings(settings_);
    settings_.LogRoot = desk.options_.logRoot;
    settings_.ShowDeleteAfterSync = false;  // nothing is offered that nobody would answer
    SessionOptions options = desk.options_.session;
    options.port = this->device;
    options.baud = 0;
    session_ = std::make_unique<LoggerSession>(options, settings_, data_, config_, op_);
    session_->SetAudit(desk.options_.audit);
    session_->onConnectFinished = [this](ConnectOutcome outcome) { Connected(outcome); };
    session_->onExchangeFinished = [this](Exchange exchange, const Status& status) {
      ExchangeEnded(exchange, status);
    };
    session_->onConnectionChanged = [this](bool connected) {
      // A running exchange has already ended with the cause; this catches a loss between two.
      if (!connected && stage != Stage::Ended && stage != Stage::Exporting) {
        Fail("The connection to the logger was lost.");
      }
    };
  }

  void Begin() { session_->Engine().Connect(); }

  // The watch ends: a download stops and keeps what arrived; a logger not yet downloading is
  // let go; an export or a delete that runs is let finish.
  void Interrupt() {
    if (stage == Stage::Downloading) {
      session_->Engine().CancelDownload(DownloadEnd::Stopped);
    } else if (stage == Stage::Connecting || stage == Stage::Reading) {
      Fail("The watch was stopped before the download.");
    }
  }

  // The port is let go once the logger is handled; the device may stay plugged in.
  void Close() { session_.reset(); }

  bool Busy() const { return stage != Stage::Ended; }

  const std::string device;
  const std::uint64_t serial;
  Stage stage = Stage::Connecting;
  bool gone = false;           // the device went away
  bool appearedAgain = false;  // and came back while this one was still running

 private:
  void Connected(ConnectOutcome outcome) {
    if (stage != Stage::Connecting) return;
    if (outcome == ConnectOutcome::Identified) {
      stage = Stage::Reading;
    } else {
      Fail(outcome == ConnectOutcome::Refused ? "The logger refused the connection."
                                              : "No logger answered.");
    }
  }

  void ExchangeEnded(Exchange exchange, const Status& status) {
    switch (stage) {
      case Stage::Reading:
        if (exchange == Exchange::ConfigRead) {
          if (!status.ok()) return Fail(Reason(status, "The configuration could not be read."));
          // Some loggers are asked for their channel setup right after their configuration.
          if (!session_->Engine().Aux().ReadOutstanding) Download();
        } else if (exchange == Exchange::AuxRead) {
          if (!status.ok()) return Fail(Reason(status, "The channel setup could not be read."));
          Download();
        }
        return;
      case Stage::Downloading:
        if (exchange == Exchange::Download) Downloaded(status);
        return;
      case Stage::Deleting:
        if (exchange != Exchange::Delete) return;
        if (!status.ok()) return Fail(Reason(status, "The logs could not be deleted."));
        return Done();
      default:
        return;
    }
  }

  void Download() {
    if (config_.OperationMode != kStandbyMode) {
      return Fail("The logger must be in Standby to download its logs.");
    }
    stage = Stage::Downloading;
    op_.logKind = LogKindChoice::Auto;
    op_.savedPath.clear();
    session_->Engine().DownloadCommand();
  }

  void Downloaded(const Status& status) {
    savedPath_ = op_.savedPath;
    rows_ = data_.SampleCount();
    if (!savedPath_.empty()) PrintLine(desk_.out_, "Saved: " + ShownText(savedPath_));
    if (!status.ok()) {
      if (desk_.stopping_) {
        return Fail(savedPath_.empty() ? "The watch was stopped during the download."
                                       : "The watch was stopped during the download; what arrived is in " +
                                             savedPath_ + ".");
      }
      return Fail(Reason(status, "The download failed."));
    }
    if (rows_ > 0 && savedPath_.empty()) return Fail("The log could not be saved.");
    if (rows_ > 0 && desk_.options_.exportRows) return Export();
    Delete();
  }

  void Export() {
    stage = Stage::Exporting;
    CollectionDesk& desk = desk_;
    const std::string device = this->device, path = savedPath_;
    const std::uint64_t serial = this->serial;
    desk.worker_->Start([&desk, device, serial, path] {
      DatabaseOutcome outcome = desk.options_.exportRows(path);
      desk.loop_->Post([&desk, device, serial, outcome = std::move(outcome)] {
        if (Collection* collection = desk.Find(device, serial)) collection->Exported(outcome);
      });
    });
  }

  void Exported(const DatabaseOutcome& outcome) {
    if (stage != Stage::Exporting) return;
    op_.MessageBox(outcome.message);
    if (!outcome.everyRow) return Fail("Not every row went into the database.");
    Delete();
  }

  void Delete() {
    // Only a log that is saved, and in the database when asked, is deleted from the logger.
    if (!desk_.options_.deleteAfterDownload || rows_ == 0) return Done();
    // A delete may take the logger a minute; a watch asked to stop leaves the logs where they are.
    if (desk_.stopping_) {
      return Fail("The watch was stopped before the logs were deleted; they are saved in " + savedPath_ + ".");
    }
    stage = Stage::Deleting;
    op_.deleteKind = LogKindChoice::Auto;
    session_->Engine().DeleteCommand();
  }

  void Done() {
    // The logger's id is its own text: shown escaped, it cannot start a line of its own.
    std::string line = "Done: " + ShownGbkText(data_.identity.LoggerIdText()) + " " + std::to_string(rows_) + " rows";
    if (!savedPath_.empty()) line += " " + ShownText(savedPath_);
    PrintLine(desk_.out_, line);
    End(true);
  }

  void Fail(const std::string& reason) {
    // One line per logger, whatever the engine's text holds.
    std::string line = ConsoleText(reason);
    std::replace(line.begin(), line.end(), '\n', ' ');
    PrintLine(desk_.out_, "Failed: " + ShownText(device) + ": " + line);
    End(false);
  }

  void End(bool done) {
    if (stage == Stage::Ended) return;
    stage = Stage::Ended;
    desk_.Ended(*this, done);
  }

  static std::string Reason(const Status& status, const char* otherwise) {
    std::string text = ConsoleText(status.text());
    while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.erase(0, 1);
    return text.empty() ? otherwise : text;
  }

  CollectionDesk& desk_;
  LogDataSet data_;
  LoggerConfig config_{data_.identity};
  Settings settings_;
  ConsoleOperator op_;
  std::unique_ptr<LoggerSession> session_;
  std::string savedPath_;
  std::uint32_t rows_ = 0;
};

CollectionDesk::CollectionDesk(CollectionDeskOptions options, std::FILE* out, std::FILE* err)
    : options_(std::move(options)), out_(out), err_(err), worker_(std::make_unique<Worker>()),
      loop_(std::make_unique<Loop>()) {}

CollectionDesk::~CollectionDesk() {
  collections_.clear();  // closes the ports
  worker_.reset();       // an export that runs finishes first
}

int CollectionDesk::Run() {
  serial::DeviceWatcherOptions watch;
  watch.directory = PortDirectoryFor(options_.session).Options();
  loop_->watcher = std::make_unique<serial::DeviceWatcher>(watch);
  for (const std::string& problem : loop_->watcher->Problems()) {
    std::fprintf(err_, "datrel-cli: %s\n", problem.c_str());
  }
  for (int fd : loop_->watcher->Fds()) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop_->context,
                     [this] { TakeDeviceEvents(); });
    loop_->notifiers.push_back(std::move(notifier));
  }
  int signalsTaken = 0;
  const InterruptWatcher interrupt([this, &signalsTaken](int) {
    if (++signalsTaken > 1) {
      loop_->events.quit();  // asked twice: the ports close now
    } else {
      Stop();
    }
  });
  loop_->Post([this] { TakeDeviceEvents(); });
  PrintLine(err_, "Watching for loggers.");
  loop_->events.exec();
  loop_->notifiers.clear();
  collections_.clear();
  return 0;
}

void CollectionDesk::TakeDeviceEvents() {
  // Taken also while stopping: events left unread would wake the loop again at once.
  const std::vector<serial::DeviceEvent> events = loop_->watcher->Take();
  if (stopping_) return;
  for (const serial::DeviceEvent& event : events) {
    const auto found = collections_.find(event.device);
    if (event.change == serial::DeviceChange::Gone) {
      if (found == collections_.end()) continue;
      found->second->gone = true;
      if (!found->second->Busy()) collections_.erase(found);
      continue;
    }
    if (found != collections_.end()) {
      if (found->second->Busy()) {
        found->second->appearedAgain = true;
        continue;
      }
      collections_.erase(found);
    }
    Start(event.device);
  }
}

CollectionDesk::Collection* CollectionDesk::Find(const std::string& device, std::uint64_t serial) {
  const auto found = collections_.find(device);
  return found != collections_.end() && found->second->serial == serial ? found->second.get() : nullptr;
}

void CollectionDesk::Start(const std::string& device) {
  const std::uint64_t serial = loop_->nextSerial++;
  collections_[device] = std::make_unique<Collection>(*this, device, serial);
  // Connecting may end at once (a port that cannot be opened), inside the engine's call; the
  // collection is only ever removed from the event loop, never from inside its own engine.
  loop_->Post([this, device, serial] {
    if (Collection* collection = Find(device, serial)) collection->Begin();
  });
}

void CollectionDesk::Ended(Collection& collection, bool done) {
  if (done) ++done_;
  const std::string device = collection.device;
  const std::uint64_t serial = collection.serial;
  loop_->Post([this, device, serial] {
    Collection* collection = Find(device, serial);
    if (!collection) return;
    collection->Close();
    if (collection->gone) {
      const bool again = collection->appearedAgain;
      collections_.erase(device);
      if (again && !stopping_) Start(device);
    }
    QuitWhenIdle();
  });
  if (options_.count > 0 && done_ >= options_.count) Stop();
}

void CollectionDesk::Stop() {
  if (stopping_) return;
  stopping_ = true;
  std::vector<std::pair<std::string, std::uint64_t>> running;
  for (const auto& [device, collection] : collections_) running.emplace_back(device, collection->serial);
  // Each one is found again: an interrupt may end it, and its end changes nothing here at once.
  for (const auto& [device, serial] : running) {
    if (Collection* collection = Find(device, serial)) collection->Interrupt();
  }
  QuitWhenIdle();
}

void CollectionDesk::QuitWhenIdle() {
  if (!stopping_) return;
  for (const auto& [device, collection] : collections_) {
    if (collection->Busy()) return;
  }
  loop_->events.quit();
}

}  // namespace datrel
