// The site's policy: whether Datrel runs in secure mode, which system groups may change a
// logger and which may review and sign, and where the audit trail is kept. It is root's file:
// a user's own settings cannot weaken it, and a file anyone else could have written is not
// taken as the policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace datrel {

inline constexpr std::string_view kSitePolicyPath = "/etc/datrel/policy";

enum class AuditStore { Sqlite, Odbc };

struct SitePolicy {
  bool secure = false;
  std::string operators = "datrel-operators";  // may change a logger
  std::string reviewers = "datrel-reviewers";  // may review and sign
  AuditStore audit = AuditStore::Sqlite;
  std::string file;                // the file it was read from; empty for the defaults
  std::vector<std::string> notes;  // files passed over, and why, for the operator
};

// The policy in force: the file DATREL_POLICY names when it can be trusted, else
// /etc/datrel/policy when that can, else the defaults (no secure mode). A file is trusted when
// it is a regular file that root owns and that neither its group nor others may write; one
// that is there but not trusted is named in `notes`. Lines are "secure = on|off",
// "operators = GROUP", "reviewers = GROUP" and "audit = sqlite|odbc", with "#" comments. A
// trusted file that cannot be read or holds a line it does not understand fails (I/O or
// format, naming the line): a broken policy is never taken for no policy.
Result<SitePolicy> LoadSitePolicy();

// The lines of a trusted policy file; `path` names it in `file` and in the failure.
Result<SitePolicy> ParseSitePolicy(std::string_view text, const std::string& path);

// The same for one candidate file, for tests and tools: no file there gives the defaults
// without a note.
Result<SitePolicy> LoadSitePolicyFile(const std::string& path);

}  // namespace datrel
