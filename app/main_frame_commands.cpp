// The main window's own commands: the recent files, and the dialogs of options, about and help,
// port and printer setup.
#include "app/main_frame.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>

#include <vector>

#include "app/dialogs.h"
#include "app/gui_operator.h"
#include "app/main_frame_parts.h"
#include "config/settings_record.h"
#include "logdata/log_naming.h"
#include "serial/port_directory.h"

#ifndef DATREL_SOURCE_DIR
// Stands in when the build does not define the macro, so the joined string literal in ManualPath
// still compiles.
#define DATREL_SOURCE_DIR ""
#endif

namespace datrel {

using frame_parts::Local;

namespace {

// Below ten, so each entry of the recent menu has a one-digit number as its access key.
constexpr int kRecentFileCount = 8;

}  // namespace

QStringList CMainFrame::RecentFiles() const {
  // A missing key gives an empty list, which RebuildRecentMenu shows as a disabled submenu.
  return windowState_.value(QStringLiteral("RecentFiles")).toStringList();
}

void CMainFrame::AddRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  // Removed before it is put in front, so a file opened again moves to the top instead of
  // appearing twice. The match is by exact text, hence the absolute paths from the callers. A
  // ninth file pushes out the oldest.
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kRecentFileCount) files.removeLast();
  // Stored before the menu is rebuilt, because the rebuild reads the list back from windowState_.
  windowState_.setValue(QStringLiteral("RecentFiles"), files);
  RebuildRecentMenu();
}

void CMainFrame::RebuildRecentMenu() {
  if (!recentMenu_) return;
  // Also deletes the old entries, which the menu owns.
  recentMenu_->clear();
  const QStringList files = RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
    connect(action, &QAction::triggered, this, [this, path] { OpenDocument(path); });
  }
  recentMenu_->setEnabled(!files.isEmpty());
}

// ---- Dialog commands ------------------------------------------------------------------------

void CMainFrame::OptionsCommand() {
  COptionsDlg dialog(
      settings_, session_->Engine().State().Connected,
      [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"),
                                                 Local(settings_.LogRoot), QFileDialog::ShowDirsOnly);
      },
      [this] {
        // The folder is made first, so that the list refreshed next has a folder to read.
        CreateLogFolder(settings_.LogRoot);
        RunFileListCommand();
      },
      this);
  const QString fitKey = QString::fromLatin1(kFitValueAxesKey);
  dialog.FitValueAxes()->setChecked(windowState_.value(fitKey, true).toBool());
  // The fit option is stored only on acceptance; a cancelled dialog leaves the key as it was.
  if (dialog.exec() == QDialog::Accepted) {
    windowState_.setValue(fitKey, dialog.FitValueAxes()->isChecked());
    // The display options decide which channels ShownLog offers, so everything showing the log is
    // refreshed.
    LogFromMemoryChanged();
  }
}

void CMainFrame::AboutCommand() {
  CAboutDlg dialog(ManualPath(), this);
  dialog.exec();
}

// Returns the first candidate that is an existing file: the path from the options, then the
// installed place, then beside the program, then the source tree.
QString CMainFrame::ManualPath() const {
  QStringList candidates;
  if (!options_.manualPath.empty()) candidates << QString::fromStdString(options_.manualPath);
  const QString bin = QCoreApplication::applicationDirPath();
  candidates << bin + QStringLiteral("/../share/doc/datrel/manual/index.html")
             << bin + QStringLiteral("/docs/manual/index.html")
             << QStringLiteral(DATREL_SOURCE_DIR "/docs/manual/index.html");
  for (const QString& candidate : candidates) {
    if (!candidate.isEmpty() && QFileInfo(candidate).isFile()) {
      // The canonical form resolves the "..": for a program in /usr/bin the installed candidate
      // becomes /usr/share/doc/datrel/manual/index.html.
      return QFileInfo(candidate).canonicalFilePath();
    }
  }
  return {};
}

void CMainFrame::HelpCommand() {
  const QString path = ManualPath();
  if (path.isEmpty()) {
    op_->MessageBox("The manual (docs/manual/index.html) was not found next to the program.");
    return;
  }
  // The program's own viewer: a desktop without a web browser still shows the manual.
  if (!help_) help_ = new CHelpViewer(path, this);
  // One viewer is reused for each call. help_ is a QPointer, so once a viewer has been deleted it
  // reads as null and a new one is made.
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void CMainFrame::PortCommand() {
  std::vector<PortChoice> ports;
  session_->Link().RefreshDirectory();  // a device listed since the last Connect is offered
  for (const serial::PortEntry& entry : session_->Link().Directory().Scan()) {
    ports.push_back({entry.number, QStringLiteral("COM%1  %2").arg(entry.number).arg(Local(entry.device))});
  }
  // With nothing to choose from, the operator gets a message instead of an empty dialog.
  if (ports.empty()) {
    op_->MessageDialog(kNoDeviceText);
    return;
  }
  CDSLCom dialog(ports, settings_.PortNumber, this);
  dialog.exec();
}

void CMainFrame::PrinterSetupCommand() {
  // Works on the shared printer object, so the page setup carries over to whoever calls Printer()
  // next.
  QPageSetupDialog dialog(&Printer(), this);
  dialog.exec();
}

}  // namespace datrel
