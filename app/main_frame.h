// CMainFrame: the one main window. Menus, the "Standard" toolbar, the status bar, the docking
// panes, the three timers of the logger engine, and the rule that the window stays open while
// realtime sampling runs. Commands that other parts of the application implement exist here
// as actions with their enabling rules; their code connects to Action(id).
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "config/logger_config.h"
#include "config/logger_types.h"
#include "config/settings.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"
#include "protocol/command_rules.h"
#include "protocol/engine.h"
#include "session/logger_session.h"
#include "views/statistics.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QPrinter;
class QToolBar;

namespace datrel {

// The window state's key of "Fit value axes to the data" (on when missing).
inline constexpr char kFitValueAxesKey[] = "FitValueAxesToData";

class QtSerialLink;
class GuiOperator;
class CFileListPane;
class CSerialTracePane;

// The size of the window on a first start: 80 % of the screen's free area, at least
// 1024×700 where the screen has room for it, never larger than the screen.
QSize FirstStartSize(QSize available);

// What the command line and the start-up give the window.
struct FrameOptions {
  std::string configDir;    // datrel.ini, the secrets, the window state
  std::string port;         // empty: scan; a device path or COM<n>: try only this port
  std::string manualPath;   // empty: look for the shipped manual
};

enum class PaneId { FileList, DataList, Query, SerialTrace, ChannelsSetup, Property };

// The status bar panes, left to right.
inline constexpr int kStatusMessagePane = 0;
inline constexpr int kStatusRealtimePane = 1;  // rows taken and the next sample's time
inline constexpr int kStatusTimePane = 2;
inline constexpr int kStatusFirstChannelPane = 3;
inline constexpr int kStatusMakerPane = 11;
inline constexpr int kStatusPaneCount = 12;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  CMainFrame(Settings& settings, FrameOptions options);
  ~CMainFrame() override;

  // Hooks for the code of other panes and commands.
  QAction* Action(CommandId id) const;
  // Runs `slot` when the command is chosen, then applies the enabling rules again. `context`
  // ends the connection when it is destroyed. Nothing happens for a command without an action.
  void OnCommand(CommandId id, QObject* context, std::function<void()> slot);
  QDockWidget* Dock(PaneId id) const;  // Property: the pane of the connected logger's family
  QDockWidget* PropertyDock(ConfigFamily family) const;
  void SetGraphView(QWidget* view);  // the central widget; the frame takes ownership
  QWidget* GraphView() const { return central_; }
  QLabel* StatusPaneLabel(int index) const;
  void SetStatusPane(int index, const QString& text);
  QPrinter& Printer();
  // The window's own settings beside the settings record (geometry, recent files, view options).
  QSettings& WindowState() { return windowState_; }

  // Puts back the size, position and dock layout saved when the window last closed; false on
  // a first start. A size the caller set already (tests, scripts) is kept.
  bool RestoreWindowLayout();
  // A first start: the size of FirstStartSize, centred on the screen.
  void SizeForFirstStart();

  // Closes every docking pane, shows the trace pane when the trace is on, then `dock`.
  void ShowPaneSet(QDockWidget* dock);
  void ShowPaneSet(PaneId id) { ShowPaneSet(Dock(id)); }

  // The enabling rules applied to every action; run on each refresh.
  void RefreshCommandStates();
  CommandState CurrentCommandState() const;

  // Opens a log file as the document (File > Open, recent files, the command line).
  bool OpenDocument(const QString& path);
  // Opens a file of the file list (double click).
  bool OpenFromFileList(const QString& itemText);
  bool OpenFileListFile(const std::string& fileName);  // the file's own name, its bytes
  void RunFileListCommand();
  void SetTrace(bool on);
  bool TraceOn() const;

  LoggerEngine& Engine() { return session_->Engine(); }
  // The log shown: graph, data list, title and every export describe it. It is a document of
  // its own; the connected logger's identity and channels stay with the engine.
  LogDataSet& Data() { return data_; }
  // The rows and channels of the log shown, as the graph shows them: what save and every
  // export write. Without a graph, every row with the display options.
  LogView ShownLog() const;
  void SetShownLog(std::function<LogView()> shown) { shownLog_ = std::move(shown); }
  CurrentLogFile& DocumentFile() { return documentFile_; }
  // The shown log was changed here (zoom, query, conversion, import): title, commands, views.
  void DocumentChanged() { LogFromMemoryChanged(); }
  LoggerConfig& Config() { return config_; }
  Settings& SettingsRef() { return settings_; }
  const std::string& ConfigDir() const { return options_.configDir; }
  GuiOperator& Operator() { return *op_; }
  QtSerialLink& Link() { return session_->Link(); }
  CFileListPane* FileListPane() const { return fileList_; }
  CSerialTracePane* TracePane() const { return trace_; }
  QStringList RecentFiles() const;
  QString DocumentTitle() const;
  // The connected logger and its port ("PV608 1234567890 \"Bench\" on COM51 (/dev/pts/3)");
  // empty while none is connected.
  QString ConnectedLoggerText() const;
  // Where Help finds the manual; empty when none was found.
  QString ManualPath() const;
  // The manual's window once Help has opened it.
  QDialog* HelpWindow() const { return help_; }

 signals:
  // The log in memory changed (download, open, realtime rows, options): views redraw.
  void logChanged();
  void documentOpened(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateStatusBar();
  void CreateMenusAndToolbar();
  void CreateDocks();
  void ConnectCommands();
  void ConnectOperator();
  QAction* MakeAction(CommandId id);
  void UpdateTitle();
  // Another log is shown: the time and channel readouts of the one before go.
  void ClearReadouts();
  // The title and the status bar follow the connected logger.
  void ShowConnectedLogger();
  void UpdatePlaceholder();
  void AddRecentFile(const QString& path);
  void RebuildRecentMenu();
  void ShowPropertyPaneOf(int loggerType);
  void SaveCommand();
  void OpenCommand();
  void NewCommand();
  void OptionsCommand();
  void AboutCommand();
  void HelpCommand();
  void PortCommand();
  void PrinterSetupCommand();
  void LogFromMemoryChanged();
  // The engine's log (a download, realtime rows) becomes the log shown.
  void AdoptConnectionLog();
  bool WriteSettingsAtExit();

  Settings& settings_;
  FrameOptions options_;
  LogDataSet connectionLog_;  // what the engine downloads into, with the logger's channels
  LoggerConfig config_{connectionLog_.identity};
  LogDataSet data_;
  CurrentLogFile documentFile_;
  std::function<LogView()> shownLog_;
  GuiOperator* op_ = nullptr;
  std::unique_ptr<LoggerSession> session_;  // the engine with its port, link and timers
  std::unique_ptr<QPrinter> printer_;
  QSettings windowState_;

  std::map<CommandId, QAction*> actions_;
  std::map<PaneId, QDockWidget*> docks_;
  std::map<ConfigFamily, QDockWidget*> propertyDocks_;
  QDockWidget* propertyDock_ = nullptr;  // of the logger shown last
  QLabel* statusPanes_[kStatusPaneCount] = {};
  QMenu* recentMenu_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QWidget* central_ = nullptr;
  QLabel* placeholder_ = nullptr;
  CFileListPane* fileList_ = nullptr;
  CSerialTracePane* trace_ = nullptr;
  QTimer refresh_;
  QPointer<QDialog> help_;
  bool closeQuestionOpen_ = false;
  bool closeWhenDialogsDone_ = false;  // the operator chose to stop a download and close
};

}  // namespace datrel
