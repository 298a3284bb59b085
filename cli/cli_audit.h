// The audit trail and the site's rules as one datrel-cli run meets them: the recorder every
// command records through, the secure mode's checks before a logger is changed, and the
// recording of the file commands' results.
#pragma once

#include <QCoreApplication>

#include <optional>
#include <string>

#include "audit/audit_recorder.h"
#include "base/result.h"
#include "cli/cli_options.h"
#include "config/site_policy.h"

namespace datrel::cli {

class CliAudit {
 public:
  // Reads the site policy; the trail (<log-root>/audit-trail.sqlite, the key in the
  // configuration folder) is opened for `program` when first needed, so that a command that
  // fails without recording leaves no folder behind.
  explicit CliAudit(const CliOptions& options, const char* program = "datrel-cli");

  bool Secure() const { return policy_.secure || policyProblem_.has_value(); }
  // nullptr when the trail could not be opened.
  AuditRecorder* Recorder();

  // Before anything is sent for an action that changes a logger (or a file: a conversion): in
  // secure mode the user must belong to the operators group (`needsOperator`), a reason must
  // be given (`needsReason`) and the trail must take an entry. kExitDone when allowed; a
  // refusal is printed and recorded.
  int Allow(const std::string& action, bool needsOperator, bool needsReason);
  // Before any recorded action: in secure mode only when the trail takes an entry.
  int AllowRecorded(const std::string& action);
  // One finished action. A failure to store it fails the command in secure mode and is a
  // warning otherwise; returns `status`, or kExitFailed then.
  int Record(AuditRecord record, int status);
  // The same for what a session recorded on its own.
  int Recorded(const Status& recorded, int status);

 private:
  SitePolicy policy_;
  std::optional<std::string> policyProblem_;  // a broken policy: nothing is allowed to change
  AuditPlaces places_;
  std::string program_;
  std::string reason_;
  bool opened_ = false;
  std::optional<AuditRecorder> recorder_;
  std::string openProblem_;
  std::string port_;
};

// Runs a command and records what it did when it is one that makes or changes files (export,
// report, query --out, convert, import, db-export); other commands just run.
int RunRecorded(const CliOptions& options, QCoreApplication& app,
                int (*command)(const CliOptions&, QCoreApplication&));

// audit [--since T] [--until T] [--logger ID] [--file F] [--json] | audit --verify
int RunAuditCommand(const CliOptions& options, QCoreApplication&);
// verify FILE
int RunVerifyCommand(const CliOptions& options, QCoreApplication&);

}  // namespace datrel::cli
