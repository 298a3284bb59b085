// CLoggerApp: the start-up of the desktop application. Reads the command line and the settings
// file, makes the log folder, creates and shows the main window and opens a log file named on
// the command line.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "app/main_frame.h"
#include "config/settings.h"

namespace datrel {

struct AppOptions {
  std::string configDir;  // empty: the per-user folder
  std::string logRoot;    // empty: the settings file's, else the per-user data folder
  std::string port;       // a device path or COM<n>: the only port tried
  std::string file;       // a log file to open
  bool connect = false;   // run Connect once the window shows
};

// Parses the arguments (without the program name). nullopt with `error` set on wrong usage.
std::optional<AppOptions> ParseAppArguments(const QStringList& arguments, QString& error);
QString AppUsage();

class CLoggerApp {
 public:
  explicit CLoggerApp(AppOptions options);
  ~CLoggerApp();

  // Settings, secrets, the log folder and the main window (not yet shown).
  bool InitInstance();
  // Shows the window maximised, runs the File List command, opens the named file and, when
  // asked, connects.
  void ShowMainWindow(bool maximised = true);

  CMainFrame* MainFrame() const { return frame_.get(); }
  Settings& SettingsRef() { return settings_; }
  const AppOptions& Options() const { return options_; }
  // Why the secrets could not be read, for the operator; empty when all was well.
  const std::string& SecretsProblem() const { return secretsProblem_; }

 private:
  AppOptions options_;
  Settings settings_;
  std::string secretsProblem_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace datrel
