// datrel-cli: the logger engine without windows, for scripts, servers and tests.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "cli/cli_audit.h"
#include "cli/cli_commands.h"
#include "cli/cli_options.h"

namespace datrel {
namespace {

// Qt's GUI start-up looks into the runtime folder and warns when XDG_RUNTIME_DIR is unset (cron,
// a service, su): drawing gets a private one for the run, removed afterwards.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/datrel-cli-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;  // Qt warns as it would have
    path_ = pattern;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~PrivateRuntimeDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

 private:
  std::string path_;
};

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  using namespace datrel;
  using namespace datrel::cli;
  CliOptions options;
  if (const std::optional<int> ended = ParseCommandLine(argc, argv, options)) return *ended;

  using Command = int (*)(const CliOptions&, QCoreApplication&);
  const std::map<std::string, Command> commands = {
      {"ports", RunPorts},
      {"identify", RunIdentify},
      {"config", RunConfig},
      {"delete", RunDelete},
      {"mode", RunMode},
      {"sync-time", RunSyncTime},
      {"set-secret", RunSetSecret},
      {"download", RunDownload},
      {"show", RunShow},
      {"report", RunReport},
      {"compare", RunCompare},
      {"realtime", RunRealtime},
      {"export", RunExportCommand},
      {"query", RunQueryCommand},
      {"convert", RunConvertCommand},
      {"gsm", RunGsm},
      {"gprs", RunGprs},
      {"gprs2", RunGprs2},
      {"channels", RunChannels},
      {"va", RunUniversal},
      {"import", RunImport},
      {"db-export", RunDbExport},
      {"watch", RunWatch},
      {"audit", RunAuditCommand},
      {"verify", RunVerifyCommand},
  };
  const auto found = commands.find(options.command);
  if (found == commands.end()) return Usage(("unknown command " + options.command).c_str());
  int qtArgc = 1;
  // Drawing needs fonts, which need a GUI application; the command line never shows a window.
  // The table exports draw nothing.
  if (options.command == "export" &&
      std::find(options.args.begin(), options.args.end(), "--bmp") != options.args.end()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateRuntimeDir runtimeDir;
    QGuiApplication app(qtArgc, argv);
    return RunRecorded(options, app, found->second);
  }
  QCoreApplication app(qtArgc, argv);
  return RunRecorded(options, app, found->second);
}
