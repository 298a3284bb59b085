// datrel-cli's command line: the options before the command, the usage text and the exit
// statuses, and the small readers every command uses for its own arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace datrel::cli {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A request that cannot be understood is wrong usage; every other failure is a failed operation.
int ExitStatusOf(const Status& status);

extern const char* const kUsage;

struct CliOptions {
  std::string configDir;
  std::string logRoot;
  std::string port;
  int baud = 0;
  bool yes = false;
  bool trace = false;
  std::string reason;  // why, for the audit trail
  std::string command;
  std::vector<std::string> args;
};

// Reads the options, the command and its arguments into `options`; an exit status when the run
// ends here (help, version, wrong usage).
std::optional<int> ParseCommandLine(int argc, char** argv, CliOptions& options);

// Wrong usage: the problem, when there is one, and the usage text on standard error.
int Usage(const char* problem);
int EditProblem(const std::string& problem);
bool ParseInt(const std::string& text, int& out);
std::string LogRootOf(const CliOptions& options);

}  // namespace datrel::cli
