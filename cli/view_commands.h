// Commands on log files that share the views' code: export, query, convert.
#pragma once

#include <string>
#include <vector>

namespace datrel::cli {

struct FileCommandContext {
  std::string logRoot;  // ends with '/'
  std::vector<std::string> args;
};

// Each returns the exit status: 0 done, 1 failed, 2 wrong usage (the usage text is printed).
int RunExport(const FileCommandContext& context);
int RunQuery(const FileCommandContext& context);
int RunConvert(const FileCommandContext& context);

}  // namespace datrel::cli
