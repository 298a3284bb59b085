/*
 * Turns the command line into options and brings the application up in two stages.
 * ParseAppArguments yields the options or an error text; InitInstance fills in defaults, reads
 * settings and secrets and builds the hidden main window; ShowMainWindow lays it out, shows it and
 * runs the start-up commands. InitInstance must come first, because ShowMainWindow dereferences
 * the frame it creates. A problem with the secrets is kept between the two stages until there is a
 * window to report it in.
 */
#include "app/logger_app.h"

#include <QAction>
#include <QTimer>

#include <filesystem>

#include "app/extensions.h"
#include "app/gui_operator.h"
#include "config/secrets.h"
#include "config/settings_record.h"

namespace datrel {

QString AppUsage() {
  return QStringLiteral(
      "Usage: datrel [--config-dir DIR] [--log-root DIR] [--port DEVICE] [--connect] [FILE.dtrl]\n"
      "  --config-dir DIR  folder of datrel.ini, the secrets and the window state\n"
      "                    (default $XDG_CONFIG_HOME/datrel)\n"
      "  --log-root DIR    folder that holds Logfiles (default: the settings file's, else\n"
      "                    $XDG_DATA_HOME/datrel)\n"
      "  --port DEVICE     try only this port: a device path or COM<n>\n"
      "  --connect         connect to the logger once the window shows\n"
      "  FILE.dtrl         a log file to open\n"
      "  --help            print this and exit\n"
      "  --version         print the version and exit\n");
}

std::optional<AppOptions> ParseAppArguments(const QStringList& arguments, QString& error) {
  AppOptions options;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    // Steps the loop index onto the following argument and takes it as it stands: for "--port
    // COM3" at the start, i goes from 0 to 1 and the loop continues behind COM3. With nothing
    // following, it sets the error and leaves out unchanged.
    auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) {
        error = arg + QStringLiteral(" needs a value");
        return false;
      }
      out = arguments[++i].toStdString();
      return true;
    };
    if (arg == QLatin1String("--config-dir")) {
      if (!value(options.configDir)) return std::nullopt;
    } else if (arg == QLatin1String("--log-root")) {
      if (!value(options.logRoot)) return std::nullopt;
    } else if (arg == QLatin1String("--port")) {
      if (!value(options.port)) return std::nullopt;
    } else if (arg == QLatin1String("--connect")) {
      options.connect = true;
    } else if (arg.startsWith(QLatin1String("--"))) {
      error = QStringLiteral("unknown option ") + arg;
      return std::nullopt;
    } else if (options.file.empty()) {
      options.file = arg.toStdString();
    } else {
      error = QStringLiteral("only one file can be opened");
      return std::nullopt;
    }
  }
  return options;
}

CLoggerApp::CLoggerApp(AppOptions options) : options_(std::move(options)) {}

CLoggerApp::~CLoggerApp() = default;

bool CLoggerApp::InitInstance() {
  if (options_.configDir.empty()) options_.configDir = DefaultConfigDir();
  std::error_code ec;
  std::filesystem::create_directories(options_.configDir, ec);

  // The per-user data folder stands where the program's folder stood: it exists.
  settings_.LogRoot = DefaultLogRoot();
  std::filesystem::create_directories(settings_.LogRoot, ec);
  // The order sets the priority of the log folder: the default above, then the settings file, then
  // --log-root, which overwrites both.
  ReadSettingsFile(SettingsFilePath(options_.configDir), settings_);
  if (!options_.logRoot.empty()) settings_.LogRoot = WithSlash(options_.logRoot);
  secretsProblem_ = LoadSecrets(options_.configDir, settings_).text();
  // Cleared after both reads, so that a value from either one does not carry over into the
  // session.
  settings_.ManagementPassword.clear();

  CreateLogFolder(settings_.LogRoot);  // a failure shows when a download is saved

  FrameOptions frameOptions;
  frameOptions.configDir = options_.configDir;
  frameOptions.port = options_.port;
  frame_ = std::make_unique<CMainFrame>(settings_, frameOptions);
  InstallAppExtensions(*frame_);
  return true;
}

void CLoggerApp::ShowMainWindow(bool maximised) {
  // Asked before the layout is restored, because restoring a geometry sets the same attribute.
  const bool explicitSize = frame_->testAttribute(Qt::WA_Resized);
  const bool restored = frame_->RestoreWindowLayout();
  if (!restored && !explicitSize) frame_->SizeForFirstStart();
  // Without a window manager maximising does nothing: the first-start size stands.
  if (maximised && !restored) {
    frame_->showMaximized();
  } else {
    frame_->show();
  }
  frame_->RunFileListCommand();
  if (!secretsProblem_.empty()) frame_->Operator().MessageBox(secretsProblem_);
  if (!options_.file.empty()) frame_->OpenDocument(QString::fromLocal8Bit(options_.file.c_str()));
  if (options_.connect) {
    // Waits for the event loop, which main starts after this method returns. With the frame as
    // context the call is dropped if the window is destroyed first, so the raw pointer is not used
    // after that.
    QTimer::singleShot(0, frame_.get(), [frame = frame_.get()] {
      if (QAction* connect = frame->Action(CommandId::Connect); connect && connect->isEnabled()) {
        connect->trigger();
      }
    });
  }
}

}  // namespace datrel
