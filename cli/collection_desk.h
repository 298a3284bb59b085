// datrel-cli watch: a collection desk. Every logger that is plugged in (or there at the start)
// is identified, its automatic logs are downloaded and saved under the standard name, and, as
// asked, its rows go to the database and its logs are deleted. Each logger has its own engine
// on the one event loop, so a slow or silent one never holds up another; a logger is handled
// again only after its device went away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "session/logger_session.h"

namespace datrel {

// How the rows of a saved log went into the database.
struct DatabaseOutcome {
  bool everyRow = false;  // every row is in the table now (written, or there before)
  std::string message;    // for the operator
};

struct CollectionDeskOptions {
  SessionOptions session;  // the configuration folder and the trace; the port is the device's
  std::string logRoot;     // ends with '/'
  AuditRecorder* audit = nullptr;  // records each logger handled; outlives the desk
  // Settings the engine takes from the user's secrets (passwords, the delete code).
  std::function<void(Settings&)> loadSettings;
  // Set for --db: puts the rows of a saved log file into the database. Runs on a worker thread,
  // one log at a time.
  std::function<DatabaseOutcome(const std::string& path)> exportRows;
  bool deleteAfterDownload = false;
  int count = 0;  // ends after this many loggers are done; 0: runs until a signal
};

class CollectionDesk {
 public:
  CollectionDesk(CollectionDeskOptions options, std::FILE* out, std::FILE* err);
  ~CollectionDesk();
  CollectionDesk(const CollectionDesk&) = delete;
  CollectionDesk& operator=(const CollectionDesk&) = delete;

  // Watches until --count loggers are done or SIGINT/SIGTERM: downloads that are running then
  // stop and keep what arrived, running exports and deletes end, and Run returns. A second
  // signal ends at once. Returns the exit status.
  int Run();

 private:
  class Collection;
  class Worker;

  // The collection of that device started as `serial`; null once it is gone or started anew.
  Collection* Find(const std::string& device, std::uint64_t serial);
  void TakeDeviceEvents();
  void Start(const std::string& device);
  void Ended(Collection& collection, bool done);
  void Stop();
  void QuitWhenIdle();

  CollectionDeskOptions options_;
  std::FILE* out_;
  std::FILE* err_;
  std::unique_ptr<Worker> worker_;
  std::map<std::string, std::unique_ptr<Collection>> collections_;
  int done_ = 0;
  bool stopping_ = false;
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace datrel
