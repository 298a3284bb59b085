// datrel-cli: the logger engine without windows, for scripts, servers and tests.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_operator.h"
#include "config/logger_config.h"
#include "config/settings.h"
#include "host/qt_host.h"
#include "logdata/log_data_set.h"
#include "protocol/engine.h"
#include "serial/port_directory.h"

namespace datrel {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: datrel-cli [--config-dir DIR] [--log-root DIR] [--port DEVICE] [--baud N] [--yes]\n"
    "                  [--trace] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  ports       list the serial ports Connect tries: COM<n> TAB <device> TAB <family>\n"
    "  identify    connect to the logger and print what it is\n"
    "\n"
    "Options:\n"
    "  --port DEVICE     try only this port: a device path (/dev/ttyACM0, an emulator's\n"
    "                    link) or a port number (COM5, 5)\n"
    "  --baud N          with --port: try this baud rate first\n"
    "  --config-dir DIR  folder of the settings and of the \"ports\" file (default\n"
    "                    $XDG_CONFIG_HOME/datrel)\n"
    "  --log-root DIR    folder that holds Logfiles\n"
    "  --yes             answer OK/Yes to confirmation questions (otherwise No)\n"
    "  --trace           list every frame sent and received on standard error\n"
    "  --version, --help\n"
    "\n"
    "Extra devices for the port scan: DATREL_PORTS=/path/a:/path/b, or one path per line in\n"
    "<config-dir>/ports.\n"
    "Exit status: 0 done, 1 the operation failed, 2 wrong usage.\n";

struct CliOptions {
  std::string configDir;
  std::string logRoot;
  std::string port;
  int baud = 0;
  bool yes = false;
  bool trace = false;
  std::string command;
  std::vector<std::string> args;
};

std::string DefaultConfigDir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/datrel";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.config/datrel";
  }
  return ".";
}

// A port named by number ("COM5", "5"); 0 when it is a device path.
int PortNumberOf(const std::string& text) {
  std::string digits = text;
  if (digits.size() > 3 && (digits.compare(0, 3, "COM") == 0 || digits.compare(0, 3, "com") == 0)) {
    digits = digits.substr(3);
  }
  if (digits.empty() || digits.size() > 3) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  return std::atoi(digits.c_str());
}

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "datrel-cli: %s\n", problem);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value <= 0 || value > 10000000) return false;
  out = static_cast<int>(value);
  return true;
}

// Everything one command needs to talk to a logger.
class Session {
 public:
  explicit Session(const CliOptions& options)
      : op_(stdout, stderr, options.yes),
        link_(MakeDirectory(options),
              [this](LinkEvent event, std::span<const std::uint8_t> bytes) {
                engine_.OnDelivery(event, bytes);
              }),
        timers_([this](TimerId id) { engine_.OnTimer(id); }),
        engine_(data_, config_, settings_, link_, timers_, op_) {
    engine_.SetTrace(options.trace);
    if (!options.logRoot.empty()) {
      settings_.LogRoot = options.logRoot;
      if (settings_.LogRoot.back() != '/') settings_.LogRoot += '/';
    }
    if (!options.port.empty()) {
      int number = PortNumberOf(options.port);
      if (number == 0) number = link_.Directory().NumberFor(options.port);
      link_.SetOnlyPort(number);
      settings_.PortNumber = number;
      if (options.baud > 0) {
        settings_.BaudRate = options.baud;
        engine_.State().SkipRememberedPort = false;
      }
    }
  }

  ~Session() { link_.Close(); }

  // Connects; returns the exit status once the attempt has ended.
  int Connect(QCoreApplication& app) {
    int status = kExitFailed;
    op_.onConnectFinished = [&](ConnectOutcome outcome) {
      if (outcome == ConnectOutcome::Identified) {
        status = kExitDone;
      } else if (outcome == ConnectOutcome::Refused) {
        std::fprintf(stdout, "The logger refused the connection.\n");
        status = kExitFailed;
      }
      QTimer::singleShot(0, &app, [&app] { app.exit(0); });
    };
    QTimer::singleShot(0, &app, [this] { engine_.Connect(); });
    app.exec();
    op_.onConnectFinished = nullptr;
    return status;
  }

  LoggerEngine& Engine() { return engine_; }
  LogDataSet& Data() { return data_; }
  Settings& SettingsRef() { return settings_; }

 private:
  static serial::PortDirectory MakeDirectory(const CliOptions& options) {
    serial::PortDirectoryOptions dir;
    if (!options.port.empty() && PortNumberOf(options.port) == 0) {
      dir.userDevices.push_back(options.port);
    }
    for (std::string& device : serial::UserListedDevices(options.configDir)) {
      dir.userDevices.push_back(std::move(device));
    }
    return serial::PortDirectory(std::move(dir));
  }

  LogDataSet data_;
  LoggerConfig config_{data_.identity};
  Settings settings_;
  ConsoleOperator op_;
  QtSerialLink link_;
  QtTimers timers_;
  LoggerEngine engine_;
};

int RunPorts(const CliOptions& options, QCoreApplication&) {
  serial::PortDirectoryOptions dir;
  if (!options.port.empty() && PortNumberOf(options.port) == 0) dir.userDevices.push_back(options.port);
  for (std::string& device : serial::UserListedDevices(options.configDir)) {
    dir.userDevices.push_back(std::move(device));
  }
  const serial::PortDirectory directory(std::move(dir));
  const auto entries = directory.Scan();
  for (const serial::PortEntry& entry : entries) {
    std::printf("COM%d\t%s\t%s%s\n", entry.number, entry.device.c_str(),
                serial::PortFamilyName(entry.family), entry.accessible ? "" : "\tno access");
  }
  if (entries.empty()) std::fprintf(stderr, "datrel-cli: no serial ports found\n");
  return kExitDone;
}

int RunIdentify(const CliOptions& options, QCoreApplication& app) {
  Session session(options);
  const int status = session.Connect(app);
  if (status != kExitDone) return status;
  const ConnectionState& state = session.Engine().State();
  const LogDataSet& data = session.Data();
  std::printf("LoggerType: %d\n", state.LoggerType);
  std::printf("ModelCode: %d\n", data.identity.ModelCode);
  std::string id;
  for (std::uint8_t b : data.identity.LoggerId) id.push_back(b >= 0x20 && b < 0x7F ? char(b) : '.');
  std::printf("LoggerId: %s\n", id.c_str());
  std::printf("ChannelCount: %u\n", data.ChannelCount);
  std::string units;
  for (std::uint32_t ch = 0; ch < data.ChannelCount && ch < kMaxChannels; ++ch) {
    if (ch) units += ',';
    units += std::to_string(data.channels[ch].UnitCode);
  }
  std::printf("Units: %s\n", units.c_str());
  std::printf("Baud: %d\n", session.SettingsRef().BaudRate);
  std::fflush(stdout);
  return kExitDone;
}

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  using namespace datrel;
  CliOptions options;
  options.configDir = DefaultConfigDir();
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (arg == "--version") {
      std::printf("datrel-cli %s\n", DATREL_VERSION);
      return kExitDone;
    } else if (arg == "--config-dir") {
      if (!value(options.configDir)) return Usage("--config-dir needs a folder");
    } else if (arg == "--log-root") {
      if (!value(options.logRoot)) return Usage("--log-root needs a folder");
    } else if (arg == "--port") {
      if (!value(options.port) || options.port.empty()) return Usage("--port needs a device");
    } else if (arg == "--baud") {
      std::string text;
      if (!value(text) || !ParseInt(text, options.baud)) return Usage("--baud needs a number");
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      break;
    }
  }
  if (i >= argc) return Usage("no command given");
  options.command = argv[i++];
  for (; i < argc; ++i) options.args.emplace_back(argv[i]);

  using Command = int (*)(const CliOptions&, QCoreApplication&);
  const std::map<std::string, Command> commands = {
      {"ports", RunPorts},
      {"identify", RunIdentify},
  };
  const auto found = commands.find(options.command);
  if (found == commands.end()) return Usage(("unknown command " + options.command).c_str());
  if (!options.args.empty()) return Usage(("unexpected argument " + options.args.front()).c_str());

  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  return found->second(options, app);
}
