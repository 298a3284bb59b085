// Commands on log files that share the views' code: export, query, convert.
#pragma once

#include <string>
#include <vector>

namespace datrel::cli {

struct FileCommandContext {
  std::string logRoot;  // ends with '/'
  std::vector<std::string> args;
};

// Wrong usage whose message already says what is right: the caller exits with 2 and leaves the
// usage text out, so it does not bury the message.
inline constexpr int kExitUsageSaid = -2;

// Each returns the exit status: 0 done, 1 failed, 2 wrong usage (the caller prints the usage
// text), or kExitUsageSaid.
int RunExport(const FileCommandContext& context);
int RunQuery(const FileCommandContext& context);
int RunConvert(const FileCommandContext& context);

}  // namespace datrel::cli
