/*
 * Decides whether a command may act under the site policy and puts what it did into the audit
 * trail. Permission is asked before the work and the record is made after it; both go through one
 * recorder that is opened on first use. In secure mode a trail that cannot be written stops the
 * command or fails it afterwards, while otherwise it costs only a warning. File commands are
 * wrapped from outside: the log folder is listed before and after the run, and the difference
 * tells what was saved.
 */
#include "cli/cli_audit.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "base/shown_text.h"
#include "config/sha256.h"

namespace datrel::cli {
namespace {

// Lets the constructor set places_ in its initializer list.
AuditPlaces PlacesOf(const CliOptions& options) { return AuditPlacesFor(LogRootOf(options), options.configDir); }

}  // namespace

// A policy that cannot be read does not fail here; its problem is kept, which makes Secure() true
// and lets AllowRecorded refuse with the cause.
CliAudit::CliAudit(const CliOptions& options, const char* program)
    : places_(PlacesOf(options)), program_(program), reason_(options.reason), port_(options.port) {
  if (Result<SitePolicy> policy = LoadSitePolicy(); policy) {
    policy_ = std::move(*policy);
    // Notes go to standard error, so the output that scripts read stays as it is.
    for (const std::string& note : policy_.notes) std::fprintf(stderr, "datrel-cli: %s\n", note.c_str());
  } else {
    policyProblem_ = policy.failure().text;
  }
}

AuditRecorder* CliAudit::Recorder() {
  if (!opened_) {
    // Set before the attempt, so a trail that fails to open is tried once and its warning appears
    // once.
    opened_ = true;
    Result<AuditRecorder> recorder = AuditRecorder::Open(places_, program_);
    if (recorder) {
      recorder_ = std::move(*recorder);
      recorder_->SetReason(reason_);
    } else {
      openProblem_ = recorder.failure().text;
      // A home user's command runs on; secure mode refuses what it cannot record.
      if (!Secure()) std::fprintf(stderr, "datrel-cli: not recorded: %s\n", openProblem_.c_str());
    }
  }
  // Points into this object, so it is valid only as long as the CliAudit lives.
  return recorder_ ? &*recorder_ : nullptr;
}

int CliAudit::AllowRecorded(const std::string& action) {
  // Outside secure mode the trail is not even opened here.
  if (!Secure()) return kExitDone;
  if (policyProblem_) {
    std::printf("Refused: %s: the site policy cannot be used: %s\n", action.c_str(), policyProblem_->c_str());
    return kExitFailed;
  }
  const Status writable = Recorder() != nullptr ? recorder_->CheckWritable() : Status::Failed(FailureKind::Io, openProblem_);
  if (!writable) {
    std::printf("Refused: %s: the audit trail cannot be written: %s\n", action.c_str(), writable.text().c_str());
    return kExitFailed;
  }
  return kExitDone;
}

// The trail is checked first, then the group, then the reason. A missing reason counts as wrong
// usage and makes no entry; a missing group is a refusal and is recorded.
int CliAudit::Allow(const std::string& action, bool needsOperator, bool needsReason) {
  if (const int status = AllowRecorded(action); status != kExitDone) return status;
  if (!Secure()) return kExitDone;
  // In secure mode AllowRecorded succeeds only with an open recorder, so the pointer is not null
  // here and recorder_ may be used below.
  const SystemUser& user = Recorder()->User();
  if (needsOperator && !user.InGroup(policy_.operators)) {
    const std::string why = action + " needs the group " + policy_.operators + ", which " + user.login + " is not in";
    std::printf("Refused: %s.\n", why.c_str());
    // The result of recording is not needed, since the refusal fails the command either way.
    Record({"refused", port_.empty() ? "" : "port " + port_, why, ""}, kExitFailed);
    return kExitFailed;
  }
  if (needsReason && recorder_->Reason().empty()) {
    return Usage((action + " needs --reason TEXT in secure mode").c_str());
  }
  return kExitDone;
}

int CliAudit::Record(AuditRecord record, int status) {
  const Status stored = Recorder() != nullptr ? recorder_->Record(std::move(record)) : Status::Failed(FailureKind::Io, openProblem_);
  return Recorded(stored, status);
}

int CliAudit::Recorded(const Status& recorded, int status) {
  // Without a recorder outside secure mode the warning was already given when opening failed, so
  // it is not repeated.
  if (recorded.ok() || (!recorder_ && !Secure())) return status;
  if (!Secure()) {
    std::fprintf(stderr, "datrel-cli: not recorded: %s\n", recorded.text().c_str());
    return status;
  }
  // The action itself is already done; the failed status tells the caller that its record is
  // missing.
  std::printf("The action was not recorded: %s\n", recorded.text().c_str());
  return kExitFailed;
}

namespace {

// The log files under the log folder with their last change, to find what a command saved.
std::map<std::filesystem::path, std::filesystem::file_time_type> LogFilesUnder(const std::string& root) {
  // Keyed by path for the lookup in RunRecorded, and sorted, so the saved files are listed in path
  // order. A folder that does not exist sets `error` and gives an empty map.
  std::map<std::filesystem::path, std::filesystem::file_time_type> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".dtrl") files[it->path()] = it->last_write_time(error);
  }
  return files;
}

// The first matching argument wins, whatever the order of the keys. A key in last place has no
// value and is not found.
std::optional<std::string> ValueAfter(const std::vector<std::string>& args, const std::vector<const char*>& keys) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    for (const char* key : keys) {
      if (args[i] == key) return args[i + 1];
    }
  }
  return std::nullopt;
}

// How one file command is recorded: `action` is the name in the trail, and `targetKeys` are the
// options whose value is the output file.
struct FileAction {
  const char* action;
  bool needsReason;  // secure mode asks why before it
  std::vector<const char*> targetKeys;
};

}  // namespace

// A command that fails is not recorded, as its status is returned before the second listing.
int RunRecorded(const CliOptions& options, QCoreApplication& app,
                int (*command)(const CliOptions&, QCoreApplication&)) {
  static const std::map<std::string, FileAction> kActions = {
      {"export", {"export", false, {"--bmp", "--xlsx", "--pdf", "--csv"}}},
      {"report", {"report", false, {"--pdf"}}},
      {"query", {"query saved", false, {"--out"}}},
      {"convert", {"conversion", true, {}}},
      {"import", {"import", false, {}}},
      {"db-export", {"database export", false, {}}},
  };
  const auto found = kActions.find(options.command);
  // A query that only prints saves nothing.
  if (found == kActions.end() || options.args.empty() ||
      (options.command == "query" && !ValueAfter(options.args, {"--out"}))) {
    return command(options, app);
  }
  CliAudit audit(options);
  const FileAction& what = found->second;
  if (const int allowed = audit.Allow(what.action, false, what.needsReason); allowed != kExitDone) return allowed;
  const std::string root = LogRootOf(options);
  // Must be taken before the command runs, or its own files would count as old.
  const auto before = LogFilesUnder(root);
  const int status = command(options, app);
  if (status != kExitDone) return status;
  std::string details;
  if (const auto target = ValueAfter(options.args, what.targetKeys)) details = "target: " + FileSubject(*target);
  for (const auto& [path, changed] : LogFilesUnder(root)) {
    const auto was = before.find(path);
    // A new path or a changed time counts as saved: with a at 10 and b at 10 before, and a at 10,
    // b at 12 and c at 13 after, b and c are listed.
    if (was != before.end() && was->second == changed) continue;
    // One item per line, which is how the audit command splits the details again.
    if (!details.empty()) details += '\n';
    details += "saved: " + FileSubject(path);
  }
  return audit.Record({what.action, FileSubject(options.args[0]), details, ""}, status);
}

}  // namespace datrel::cli
