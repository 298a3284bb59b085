/*
 * Carries the main window's behaviour once it has been built: layout, panes, command enabling, the
 * document shown and closing. Two logs are kept apart: the engine fills connectionLog_, while the
 * title, graph, save and placeholder describe data_, and AdoptConnectionLog copies the first over
 * the second. A change of the document runs through LogFromMemoryChanged, which refreshes the
 * window's own texts and commands before it emits logChanged for the views. Panes are switched
 * through ShowPaneSet, and the trace flag itself lives in the engine. The methods count on the
 * constructor having filled actions_, docks_ and propertyDocks_, since many lookups use at(),
 * which throws on a missing key.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include "app/dialogs.h"
#include "app/file_list_pane.h"
#include "app/gui_operator.h"
#include "app/main_frame_parts.h"
#include "app/serial_trace_pane.h"
#include "base/codepage.h"
#include "base/shown_text.h"
#include "config/settings_record.h"
#include "families/registry.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "serial/port_directory.h"

namespace datrel {

using frame_parts::DockSpec;
using frame_parts::kDocks;
using frame_parts::Local;
using frame_parts::Local8;

namespace {

const char kRealtimeCloseText[] =
    "Datrel is reading data in realtiem mode, please stop it, and then exit the program.";
const char kPathTooLongText[] = "File Path too long,save datrel.ini Faild!";
const char kDownloadCloseText[] =
    "A download is running. Stop it, keep the logs received so far and close Datrel?";

}  // namespace

// Takes four fifths of each side, raises it to the minimum, then cuts it to the screen. 1920×1040
// gives 1536×832; 1280×720 gives 1024×700, because 576 is below the minimum height; 1000×600 gives
// 1000×600. The cut must come last, or a small screen would get a window larger than itself.
QSize FirstStartSize(QSize available) {
  const QSize wanted(std::max(available.width() * 4 / 5, 1024), std::max(available.height() * 4 / 5, 700));
  return wanted.boundedTo(available);
}

// ---- Hooks ----------------------------------------------------------------------------------

QAction* CMainFrame::Action(CommandId id) const {
  // Uses find, not at: a command without an action gives null, and OnCommand relies on that to do
  // nothing.
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QDockWidget* CMainFrame::Dock(PaneId id) const {
  // The property pane is not in docks_: there is one for each family, and propertyDock_ follows
  // the logger identified last.
  if (id == PaneId::Property) return propertyDock_;
  const auto it = docks_.find(id);
  return it == docks_.end() ? nullptr : it->second;
}

QDockWidget* CMainFrame::PropertyDock(ConfigFamily family) const { return propertyDocks_.at(family); }

void CMainFrame::SetGraphView(QWidget* view) {
  // A null view is ignored, so the present central widget stays.
  if (!view) return;
  central_ = view;
  setCentralWidget(view);  // deletes the placeholder or the previous view
  // The label has just been given up to Qt for deletion. Clearing the pointer makes
  // UpdatePlaceholder return at once instead of writing to a dead widget.
  placeholder_ = nullptr;
}

QLabel* CMainFrame::StatusPaneLabel(int index) const {
  // An index outside 0 to 11 gives null, which lets SetStatusPane drop such a text without a check
  // at its callers.
  return index >= 0 && index < kStatusPaneCount ? statusPanes_[index] : nullptr;
}

void CMainFrame::SetStatusPane(int index, const QString& text) {
  if (QLabel* label = StatusPaneLabel(index)) label->setText(text);
}

QPrinter& CMainFrame::Printer() {
  // Made on first use and then kept, so what the operator picks in the printer setup holds for
  // later users of the same object.
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageOrientation(QPageLayout::Landscape);
  }
  return *printer_;
}

// ---- Window layout --------------------------------------------------------------------------

bool CMainFrame::RestoreWindowLayout() {
  const QByteArray geometry = windowState_.value(QStringLiteral("Geometry")).toByteArray();
  const QByteArray state = windowState_.value(QStringLiteral("State")).toByteArray();
  // Either value alone is enough to count as a saved layout; false tells the caller that neither
  // exists.
  if (geometry.isEmpty() && state.isEmpty()) return false;
  // Qt sets WA_Resized once a size was given explicitly. In that case the saved geometry is
  // skipped, while the dock state below is still put back.
  if (!testAttribute(Qt::WA_Resized) && !geometry.isEmpty()) restoreGeometry(geometry);
  // restoreState matches docks and toolbars by object name, so it can only work after the
  // constructor has created and named them.
  if (!state.isEmpty() && restoreState(state)) {
    // The docks keep the sizes they had; the first showing must not reset them.
    for (QDockWidget* dock : findChildren<QDockWidget*>()) dock->setProperty("shownOnce", true);
  }
  return true;
}

void CMainFrame::SizeForFirstStart() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = FirstStartSize(area.size());
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
}

// ---- Panes ----------------------------------------------------------------------------------

void CMainFrame::ShowPaneSet(QDockWidget* dock) {
  // Hides every dock but the wanted one. hide() sends no Close event, so the event filter does not
  // take this for the operator closing the trace pane.
  for (auto& [id, d] : docks_) {
    if (d != dock && !(id == PaneId::SerialTrace && TraceOn())) d->hide();
  }
  for (auto& [family, d] : propertyDocks_) {
    if (d != dock) d->hide();
  }
  // Shown again even though the loop spared it: the Channels Setup command hides every dock, with
  // the trace still running.
  if (TraceOn()) docks_.at(PaneId::SerialTrace)->show();
  if (dock) {
    // A property that was never set reads as false. The default size is thus applied once for each
    // dock, and a size the operator drags later survives further showings.
    const bool firstShow = !dock->property("shownOnce").toBool();
    dock->show();
    dock->raise();
    if (firstShow) {
      dock->setProperty("shownOnce", true);
      for (const DockSpec& spec : kDocks) {
        if (docks_.at(spec.id) != dock) continue;
        // For a dock at the bottom the table's width is used as its height, as that is the side
        // the operator can stretch there.
        if (spec.area == Qt::BottomDockWidgetArea) {
          resizeDocks({dock}, {spec.width}, Qt::Vertical);
        } else {
          resizeDocks({dock}, {spec.width}, Qt::Horizontal);
        }
      }
      // Property docks have no entry in kDocks, so the loop above never matches them; they are
      // known by the start of their object name and open 300 pixels wide.
      if (dock->objectName().startsWith(QStringLiteral("CPropertiesPane_"))) {
        resizeDocks({dock}, {300}, Qt::Horizontal);
      }
    }
  }
}

void CMainFrame::ShowPropertyPaneOf(int loggerType) {
  // Remembered as well as shown, so that Dock(PaneId::Property) gives this family's pane from now
  // on.
  propertyDock_ = propertyDocks_.at(FamilyOfType(loggerType).id);
  ShowPaneSet(propertyDock_);
}

void CMainFrame::RunFileListCommand() {
  ShowPaneSet(PaneId::FileList);
  fileList_->Refresh();
  data_.FullCount = data_.SampleCount() + 1;
}

bool CMainFrame::TraceOn() const { return session_->Engine().State().TraceOn; }

void CMainFrame::SetTrace(bool on) {
  // The engine's flag is switched first because it is the one source: TraceOn, ShowPaneSet and the
  // regular refresh read it back from there.
  session_->Engine().SetTrace(on);
  actions_.at(CommandId::SerialTrace)->setChecked(on);
  QDockWidget* dock = docks_.at(PaneId::SerialTrace);
  if (on) {
    // Cleared on switching on, not on switching off, so the last trace stays in the model until
    // the next one starts.
    trace_->Model().Clear();
    dock->show();
    if (!dock->property("shownOnce").toBool()) {
      dock->setProperty("shownOnce", true);
      resizeDocks({dock}, {250}, Qt::Vertical);
    }
  } else {
    dock->hide();
  }
}

// ---- Enabling rules -------------------------------------------------------------------------

CommandState CMainFrame::CurrentCommandState() const {
  // Gathers facts from several owners: the connection from the engine, the model from
  // connectionLog_, and the row count and units from data_, the log shown. An opened file
  // therefore decides the commands that work on rows, even while a logger is connected.
  CommandState s;
  const ConnectionState& c = session_->Engine().State();
  s.Connected = c.Connected;
  s.RealtimeActive = c.RealtimeActive;
  s.OperationMode = config_.OperationMode;
  s.LoggerType = c.LoggerType;
  s.ModelCode = connectionLog_.identity.ModelCode;
  s.SampleCount = data_.SampleCount();
  // True only when the log is convertible, has at least one channel and each channel is in
  // Celsius. With three channels, two in Celsius and one in another unit, the result is false.
  bool celsius = data_.Convertible && data_.ChannelCount > 0;
  for (std::size_t ch = 0; ch < data_.ChannelCount && ch < kMaxChannels; ++ch) {
    if (data_.channels[ch].UnitCode != kUnitCelsius) celsius = false;
  }
  s.CelsiusConvertible = celsius;
  s.DownloadRunning = session_->Engine().RunningExchange() == Exchange::Download;
  return s;
}

void CMainFrame::RefreshCommandStates() {
  const CommandState state = CurrentCommandState();
  // Runs on the timer, after each command and as a menu opens, so the rules must stay cheap and
  // free of side effects.
  for (auto& [id, action] : actions_) action->setEnabled(IsEnabled(id, state));
  // setChecked does not emit triggered, the signal OnCommand listens to, so following the engine
  // here cannot switch the trace again.
  actions_.at(CommandId::SerialTrace)->setChecked(TraceOn());
}

// ---- Documents ------------------------------------------------------------------------------

QString CMainFrame::DocumentTitle() const {
  const std::string& name = documentFile_.CurrentFileName;
  if (name.empty()) return QStringLiteral("Untitled");
  // An incomplete download or an import must not pass for a full log at a glance.
  const std::string marks = MarksText(data_.completeness, data_.origin);
  // The file's name is the file system's bytes: shown escaped and as UTF-8 whatever it holds.
  return QString::fromStdString(ShownText(marks.empty() ? name : name + " (" + marks + ")"));
}

void CMainFrame::UpdateTitle() {
  QString title = DocumentTitle() + QStringLiteral(" - Datrel");
  const QString logger = ConnectedLoggerText();
  if (!logger.isEmpty()) title += QStringLiteral(" - ") + logger;
  setWindowTitle(title);
}

QString CMainFrame::ConnectedLoggerText() const {
  // An empty text is the callers' sign for "not connected": UpdateTitle then adds nothing and the
  // maker pane shows the program's own line.
  if (!session_ || !session_->Engine().State().Connected) return {};
  const LoggerIdentity& identity = config_.identity;
  // The logger's texts are in its code page.
  const std::string_view modelBytes(reinterpret_cast<const char*>(config_.ModelText.data()),
                                    config_.ModelText.size());
  // The model text is a fixed-size field. It is cut at the first zero byte; when there is none,
  // find returns npos and substr takes the whole field, so nothing past its end is read.
  QString model = QString::fromStdString(ShownGbkText(modelBytes.substr(0, modelBytes.find('\0')))).trimmed();
  // The model text comes with the configuration read; until then the model's code.
  if (model.isEmpty()) model = QStringLiteral("Model %1").arg(identity.ModelCode);
  QString text = model + QLatin1Char(' ') + QString::fromStdString(ShownGbkText(identity.LoggerIdText()));
  const QString name = QString::fromStdString(ShownGbkText(identity.NameText())).trimmed();
  if (!name.isEmpty()) text += QStringLiteral(" \"%1\"").arg(name);
  text += QStringLiteral(" on COM%1").arg(settings_.PortNumber);
  const std::string& device = session_->Link().Device();
  if (!device.empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(ShownText(device)));
  return text;
}

void CMainFrame::ShowConnectedLogger() {
  UpdateTitle();
  const QString logger = ConnectedLoggerText();
  SetStatusPane(kStatusMakerPane, logger.isEmpty() ? QStringLiteral("Datrel data logger software") : logger);
}

void CMainFrame::ClearReadouts() {
  // Covers the time pane and the channel panes; the message and realtime panes are left alone. The
  // maker pane, 11, stays out of the range as long as kMaxChannels is at most 8, since the
  // channels begin at 3.
  for (int pane = kStatusTimePane; pane < kStatusFirstChannelPane + static_cast<int>(kMaxChannels); ++pane) {
    SetStatusPane(pane, QString());
  }
}

void CMainFrame::UpdatePlaceholder() {
  if (!placeholder_) return;
  // Counted through ShownLog, so the figure matches the rows that a save would write, not
  // necessarily all rows in data_.
  const LogView shown = ShownLog();
  const std::uint32_t rows = shown.SampleCount();
  QString text = DocumentTitle();
  if (rows > 0) text += QStringLiteral("\n%1 rows, %2 channels").arg(rows).arg(shown.ChannelCount);
  placeholder_->setText(text);
}

void CMainFrame::AdoptConnectionLog() {
  // A copy, so zooming or converting the document leaves the engine's log alone. Changes made to
  // the document are replaced the next time the engine reports its log.
  data_.CopyFrom(connectionLog_);
  documentFile_ = session_->Engine().CurrentFile();
  ClearReadouts();
  LogFromMemoryChanged();
}

LogView CMainFrame::ShownLog() const {
  // The graph's own selection wins when a provider was set with SetShownLog; the fallback covers
  // all rows, from 0 to SampleCount.
  if (shownLog_) return shownLog_();
  return LogView(data_, {0, data_.SampleCount()}, {settings_.ShowDewPoint, settings_.ShowTHCombined});
}

void CMainFrame::LogFromMemoryChanged() {
  UpdateTitle();
  UpdatePlaceholder();
  RefreshCommandStates();
  // Emitted last, so a slot that looks at the title or at a command's state finds it already up to
  // date.
  emit logChanged();
}

bool CMainFrame::OpenDocument(const QString& path) {
  const std::string file = Local8(path);
  const LogFileResult result = OpenDocumentFile(file, data_);
  // On failure the path, the name and the recent files stay as they were, and no signal is sent.
  if (!result) {
    op_->MessageBox(result.text());
    return false;
  }
  documentFile_.CurrentFilePath = file;
  documentFile_.CurrentFileName = Local8(QFileInfo(path).fileName());
  // Made absolute, so the entry still opens when the program is next started from another working
  // directory.
  AddRecentFile(QFileInfo(path).absoluteFilePath());
  ClearReadouts();
  LogFromMemoryChanged();
  emit documentOpened(path);
  return true;
}

bool CMainFrame::OpenFromFileList(const QString& itemText) { return OpenFileListFile(Local8(itemText)); }

bool CMainFrame::OpenFileListFile(const std::string& fileName) {
  CurrentLogFile& current = documentFile_;
  const CurrentLogFile before = current;
  // The datrel:: prefix is needed: inside the class the plain name finds the member of the same
  // name, not the free function that fills in `current`.
  if (!datrel::OpenFromFileList(fileName, settings_.LogRoot, current)) return false;
  const LogFileResult result = LoadLogFile(current.CurrentFilePath, data_);
  if (!result) {
    current = before;  // the log shown stays the log in use
    op_->MessageBox(result.text());
    return false;
  }
  AddRecentFile(QFileInfo(Local(current.CurrentFilePath)).absoluteFilePath());
  ClearReadouts();
  LogFromMemoryChanged();
  emit documentOpened(Local(current.CurrentFilePath));
  return true;
}

void CMainFrame::NewCommand() {
  // Only the document is emptied. connectionLog_ and the connection are untouched, and the blank
  // file entry makes the title "Untitled".
  data_.ClearRows();
  data_.FullCount = 0;
  documentFile_ = CurrentLogFile{};
  ClearReadouts();
  LogFromMemoryChanged();
}

void CMainFrame::OpenCommand() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"),
                                                    Local(LogFolder(settings_.LogRoot)),
                                                    QStringLiteral("Datrel Files (*.dtrl)"));
  if (!path.isEmpty()) OpenDocument(path);
}

void CMainFrame::SaveCommand() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save"),
                                              Local(documentFile_.CurrentFilePath),
                                              QStringLiteral("Datrel Files (*.dtrl)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dtrl");
  // Saves the view, not data_ as a whole: with a graph set, the file gets the rows and channels
  // the graph shows.
  const LogFileResult result = SaveLayoutA(Local8(path), ShownLog());
  if (!result) {
    op_->MessageBox(result.text());
    return;
  }
  // Taken over only after a successful write, so a failed save leaves the document under its
  // earlier name.
  documentFile_.CurrentFilePath = Local8(path);
  documentFile_.CurrentFileName = Local8(QFileInfo(path).fileName());
  AddRecentFile(QFileInfo(path).absoluteFilePath());
  UpdateTitle();
  UpdatePlaceholder();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Acts on a real Close event of the trace dock, as its title bar button sends. The event is then
  // passed on, so the dock still closes in the usual way.
  if (watched == docks_.at(PaneId::SerialTrace) && event->type() == QEvent::Close && TraceOn()) {
    session_->Engine().SetTrace(false);
    actions_.at(CommandId::SerialTrace)->setChecked(false);
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  // Opens the first local file and ignores the rest, as the window holds one document; links that
  // are not local files are skipped.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      OpenDocument(url.toLocalFile());
      return;
    }
  }
}

// ---- Closing --------------------------------------------------------------------------------

bool CMainFrame::WriteSettingsAtExit() {
  // Checked before anything is written. closeEvent does not look at the result, so a path that is
  // too long costs the settings but does not hold the window open.
  if (!SettingsPathFits(settings_.LogRoot)) {
    op_->MessageBox(kPathTooLongText);
    return false;
  }
  // The window is going: the reason can only go to the terminal that started it.
  if (const Status written = WriteSettingsFile(SettingsFilePath(options_.configDir), settings_); !written) {
    std::fprintf(stderr, "datrel: the settings were not saved: %s\n", written.text().c_str());
  }
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The checks run from the strictest down: realtime sampling refuses the close outright, a
  // download asks first, and open dialogs only delay it.
  if (config_.OperationMode == 4) {
    op_->MessageDialog(kRealtimeCloseText);
    event->ignore();
    return;
  }
  if (session_->Engine().RunningExchange() == Exchange::Download) {
    // The question is answered later through the callback, so this close is turned down now and a
    // new one is started if the operator agrees.
    event->ignore();
    // Further attempts to close while the question is up are ignored, so questions do not pile up.
    if (closeQuestionOpen_) return;
    closeQuestionOpen_ = true;
    // The QPointer turns null if the window is destroyed before the answer comes, and the callback
    // then does nothing.
    op_->Question(kDownloadCloseText, "Datrel", [frame = QPointer(this)](bool yes) {
      if (!frame) return;
      frame->closeQuestionOpen_ = false;
      if (!yes) return;
      // Set before the cancel, so that a dialogsDone signal arriving from then on finds it and
      // closes the window.
      frame->closeWhenDialogsDone_ = true;
      // What was kept is saved and shown in the download's window; its OK closes Datrel.
      frame->session_->Engine().CancelDownload();
      // With no dialog left to wait for, dialogsDone may not come, so the close is started here.
      if (!frame->op_->DialogsPending()) frame->close();
    });
    return;
  }
  // The download has ended but its result is still on show; the dialogsDone slot calls close()
  // again afterwards.
  if (closeWhenDialogsDone_ && op_->DialogsPending()) {
    event->ignore();
    return;
  }
  WriteSettingsAtExit();
  // Both are taken while the window and its docks still stand as the operator left them;
  // RestoreWindowLayout reads the same two keys.
  windowState_.setValue(QStringLiteral("Geometry"), saveGeometry());
  windowState_.setValue(QStringLiteral("State"), saveState());
  windowState_.sync();
  // Stopped before the link is closed, so no further refresh is started by the timer during the
  // teardown.
  refresh_.stop();
  op_->HideCommProgress();
  session_->Link().Close();
  event->accept();
}

}  // namespace datrel
