// The collection desk (watch), which downloads each logger plugged in and may export its rows
// to the database, and set-secret, which keeps the passwords it and the other commands read.
#include <QCoreApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "cli/cli_audit.h"
#include "cli/cli_commands.h"
#include "cli/collection_desk.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "config/settings_record.h"
#include "export/database_export.h"
#include "logdata/log_data_set.h"

namespace datrel::cli {

// Runs in a fixed order: flags, settings, database check, permission, start record, then the desk
// itself. Each step before the desk can end the command, except that failed loading of the secrets
// is only reported and the desk starts with the settings as they then stand.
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
      // The bounds test comes first, so a trailing "--count" never reads past the arguments.
      // ParseInt fills desk.count directly, and the extra ++i keeps the number from being taken as
      // a flag: in "--count 3 --db" the loop goes from index 0 to index 2.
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
  // The lambda holds its own copy of the settings, so a secret changed while the desk runs is not
  // seen until watch is started again.
  desk.loadSettings = [settings](Settings& each) { each = settings; };
  if (database) {
    const std::string connectionFile = options.configDir + "/" + std::string(kOdbcFileName);
    // A desk set up without its database would download every logger and export none.
    if (::access(connectionFile.c_str(), R_OK) != 0) {
      std::printf("watch --db needs the database connection file %s: %s\n", connectionFile.c_str(),
                  std::strerror(errno));
      return kExitFailed;
    }
    // Everything is captured by value, because the lambda goes into desk, which is moved away
    // below, and runs later for each path it is given. desk.logRoot must be set before this point,
    // as its value is copied here.
    desk.exportRows = [connectionFile, logRoot = desk.logRoot,
                       password = settings.DatabasePassword](const std::string& path) {
      LogDataSet log;
      if (std::string problem = LoadForExport(path, log); !problem.empty()) {
        return DatabaseOutcome{false, std::move(problem)};
      }
      DatabaseExporter exporter;
      exporter.skipRowsAlreadyThere = true;
      const Result<DatabaseExport> written = exporter.write(log, connectionFile, logRoot, password);
      if (!written) return DatabaseOutcome{false, written.failure().text};
      // A write that went through still gives false when any row counts as skipped; messageText is
      // passed on either way.
      return DatabaseOutcome{written->counts.skipped == 0, written->messageText};
    };
  }
  // Each logger the desk handles is recorded as the user the desk runs as.
  CliAudit audit(options, "watch");
  // Deleting asks for a permission of its own. This and the flags text below read desk, so both
  // must stay ahead of the std::move that hands it over.
  if (const int allowed = desk.deleteAfterDownload ? audit.Allow("delete", true, true) : audit.AllowRecorded("watch start");
      allowed != kExitDone) {
    return allowed;
  }
  // audit is declared before collectionDesk and so is destroyed after it; keep that order, since
  // the desk holds a recorder obtained from audit.
  desk.audit = audit.Recorder();
  const std::string flags = std::string(database ? "--db " : "") + (desk.deleteAfterDownload ? "--delete-after-download" : "");
  if (const int started = audit.Record({"watch start", "", flags, ""}, kExitDone); started != kExitDone) return started;
  CollectionDesk collectionDesk(std::move(desk), stdout, stderr);
  const int status = collectionDesk.Run();
  return audit.Record({"watch stop", "", "exit " + std::to_string(status), ""}, status);
}

// Changes one setting by loading them all, replacing the named one and saving the whole, so the
// load must come first for the others to be kept. The value is read from standard input and is not
// among the arguments.
int RunSetSecret(const CliOptions& options, QCoreApplication&) {
  if (options.args.size() != 1) return Usage("set-secret takes the name of one setting");
  Settings settings;
  if (const Status loaded = LoadSecrets(options.configDir, settings); !loaded) {
    std::fprintf(stderr, "datrel-cli: %s\n", loaded.text().c_str());
  }
  std::string value;
  // c is an int so that EOF stays distinct from every byte value. Reading stops at the first line
  // feed, which is dropped, while a carriage return or blank before it stays part of the value;
  // empty input gives an empty value.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) value.push_back(char(c));
  // Runs before the folder is made and the file saved, so a refused setting ends the command
  // without either step.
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

}  // namespace datrel::cli
