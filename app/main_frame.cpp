#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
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
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "app/dialogs.h"
#include "app/file_list_pane.h"
#include "app/gui_operator.h"
#include "app/serial_trace_pane.h"
#include "base/codepage.h"
#include "base/shown_text.h"
#include "config/settings_record.h"
#include "families/registry.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "serial/port_directory.h"

#ifndef DATREL_SOURCE_DIR
#define DATREL_SOURCE_DIR ""
#endif

namespace datrel {

namespace {

constexpr int kRecentFileCount = 8;
constexpr int kRefreshMs = 250;

const char kRealtimeCloseText[] =
    "Datrel is reading data in realtiem mode, please stop it, and then exit the program.";
const char kPathTooLongText[] = "File Path too long,save datrel.ini Faild!";
const char kDownloadCloseText[] =
    "A download is running. Stop it, keep the logs received so far and close Datrel?";

// The text of each command: the menu item (a "\t" part is a key name shown, not bound), the
// toolbar tooltip, and the keys that really send it.
struct CommandText {
  CommandId id;
  const char* text;
  const char* tip;
  const char* keys;  // ";" between several
  QStyle::StandardPixmap icon;
};

constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;

const CommandText kCommandTexts[] = {
    {CommandId::Open, "Open(&O)...", "Open", "Ctrl+O", QStyle::SP_DialogOpenButton},
    {CommandId::Save, "Save(&S)", "Save", "", QStyle::SP_DialogSaveButton},
    {CommandId::ExcelExport, "Save To &Excel...\tCtrl+E", "EXCEL", "", kNoIcon},
    {CommandId::PdfExport, "Save To &PDF...\tCtrl+T", "PDF", "", kNoIcon},
    {CommandId::BmpExport, "Save To &BMP...\tCtrl+J", "BMP", "", kNoIcon},
    {CommandId::Print, "Print(&P)...", "Print", "Ctrl+P", kNoIcon},
    {CommandId::PrintPreview, "Print Preview(&V)", "Print Preview", "", kNoIcon},
    {CommandId::PrinterSetup, "Printer Setup(&R)...", "Printer Setup", "", kNoIcon},
    {CommandId::Exit, "Exit(&X)", "Exit", "", kNoIcon},
    {CommandId::Connect, "Connect(&C)", "Connect", "", kNoIcon},
    {CommandId::Disconnect, "Disconnect(&D)", "Disconnect", "", kNoIcon},
    {CommandId::Port, "Port(&T)", "Port", "", kNoIcon},
    {CommandId::ChannelsSetup, "Channels Setup(&H)", "Channels Setup", "", kNoIcon},
    {CommandId::DownloadMenu, "Download(&L)", "Download", "", kNoIcon},
    {CommandId::Property, "Property(&P)", "Property", "", kNoIcon},
    {CommandId::Download, "Download", "Download", "", kNoIcon},
    {CommandId::Delete, "Delete", "Delete", "", kNoIcon},
    {CommandId::Realtime, "Realtime", "Realtime", "", kNoIcon},
    {CommandId::StopRealtime, "Stop", "Stop", "", kNoIcon},
    {CommandId::FileList, "File List(&F)", "File List", "", QStyle::SP_FileDialogListView},
    {CommandId::DataList, "Data List(&A)", "Data List", "", QStyle::SP_FileDialogDetailedView},
    {CommandId::Query, "Query(&Q)", "Query", "", QStyle::SP_FileDialogContentsView},
    {CommandId::FullLog, "Original(100%)", "Original(100%)", "", QStyle::SP_BrowserReload},
    {CommandId::ModeLog, "Log(&L)\tCtrl+L", "Log", "", kNoIcon},
    {CommandId::ModeStandby, "Standby(&S)\tCtrl+S", "Standby", "", kNoIcon},
    {CommandId::ModeStop, "Stop(&O)\tCtrl+O", "Stop", "", kNoIcon},
    {CommandId::Options, "Options(&O)", "Options", "", kNoIcon},
    {CommandId::CfConversion, "C/F Conversion(&F)\tCtrl+F", "C/F Conversion", "", kNoIcon},
    {CommandId::SerialTrace, "Serial Trace(&T)", "Serial Trace", "", kNoIcon},
    {CommandId::About, "About Datrel(&A)...", "About", "", QStyle::SP_MessageBoxInformation},
    {CommandId::Help, "Help", "Help", "F1;Shift+F1", kNoIcon},
    {CommandId::New, "New", "New", "Ctrl+N", kNoIcon},
    {CommandId::Reset, "Reset", "Reset", "", kNoIcon},
    {CommandId::HelpIndex, "Datrel Help", "Help", "", kNoIcon},
    {CommandId::RealtimeSamplingInterval, "Realtime Sampling Interval", "", "", kNoIcon},
    {CommandId::GsmAlarm, "GSM Alarm", "", "", kNoIcon},
    {CommandId::Calibration, "Calibration...", "Calibration", "", kNoIcon},
    {CommandId::VaSetup, "VA Setup", "VA Setup", "", kNoIcon},
    {CommandId::GsmSetup, "GSM Setup", "GSM Setup", "", kNoIcon},
    {CommandId::GprsSetup, "GPRS Setup", "GPRS Setup", "", kNoIcon},
    {CommandId::SecondGprsSetup, "Second GPRS Setup...", "Second GPRS Setup", "", kNoIcon},
    {CommandId::Adjustment, "KD10 Adjustment...", "KD10 Adjustment", "", kNoIcon},
    {CommandId::DatabaseExport, "Database Export...", "Database Export", "", kNoIcon},
    {CommandId::ExcelImport, "Excel Import...", "Excel Import", "", kNoIcon},
};

// Menus and their items in order; CommandId::New stands for a separator in this table.
struct MenuSpec {
  const char* title;
  std::vector<CommandId> items;
};

constexpr CommandId kSeparator = CommandId::New;

const std::vector<MenuSpec>& Menus() {
  using C = CommandId;
  static const std::vector<MenuSpec> menus = {
      {"&File", {C::Open, C::Save, kSeparator, C::ExcelExport, C::PdfExport, C::BmpExport, kSeparator,
                 C::Print, C::PrintPreview, C::PrinterSetup}},
      {"&Comm", {C::Connect, C::Disconnect, C::Port, C::ChannelsSetup, C::DownloadMenu, C::Property}},
      {"&Data", {C::FileList, C::DataList, C::Query, C::FullLog}},
      {"O&peration", {C::ModeLog, C::ModeStandby, C::ModeStop}},
      {"&Options", {C::Options, C::CfConversion, C::SerialTrace}},
      {"&About", {C::About}},
      // Commands that no other menu item, toolbar button or key sends.
      {"&More", {C::Calibration, C::VaSetup, C::GsmSetup, C::GprsSetup, C::SecondGprsSetup,
                 C::Adjustment, kSeparator, C::DatabaseExport, C::ExcelImport, kSeparator, C::Reset,
                 C::HelpIndex}},
  };
  return menus;
}

const std::vector<CommandId>& ToolbarOrder() {
  using C = CommandId;
  static const std::vector<CommandId> order = {
      C::Open,     C::Save,     C::Print,    C::PrintPreview, kSeparator, C::Connect,
      C::Disconnect, C::Property, C::Download, C::Delete,     C::Realtime, C::StopRealtime,
      kSeparator,  C::FileList, C::DataList, C::Query,        C::FullLog,  kSeparator,
      C::ExcelExport, C::PdfExport, C::BmpExport, kSeparator, C::About};
  return order;
}

struct StatusPaneSpec {
  int width;  // 0: stretches
  QColor colour;
};

const StatusPaneSpec kStatusPanes[kStatusPaneCount] = {
    {60, {}},
    {190, {}},
    {130, {}},
    {70, QColor(0, 0, 255)},
    {70, QColor(255, 0, 0)},
    {70, QColor(10, 0, 0)},
    {70, QColor(245, 216, 75)},
    {70, QColor(128, 64, 128)},
    {70, QColor(255, 0, 255)},
    {70, QColor(0, 255, 255)},
    {70, QColor(255, 128, 0)},
    {0, {}},
};

// The widest texts the readout panes show, so that none is cut.
const char kWidestReadoutTime[] = "0000-00-00 00:00:00";
const char kWidestReadoutValue[] = "-0000.00 uw/cm2";
constexpr int kChannelMarkWidth = 8;

int TextPaneWidth(const QLabel& label, const char* widest) {
  return label.fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 12;
}

struct DockSpec {
  PaneId id;
  const char* caption;
  const char* objectName;
  Qt::DockWidgetArea area;
  int width;
};

const DockSpec kDocks[] = {
    {PaneId::FileList, "File List", "CFileListPane", Qt::LeftDockWidgetArea, 300},
    {PaneId::DataList, "Data List", "CDataListPane", Qt::LeftDockWidgetArea, 300},
    {PaneId::Query, "Query", "CDatePickerDlg", Qt::LeftDockWidgetArea, 330},
    {PaneId::SerialTrace, "Serial Trace", "CSerialTracePane", Qt::BottomDockWidgetArea, 250},
    {PaneId::ChannelsSetup, "Channels Setup", "CKD21_CSDlg", Qt::LeftDockWidgetArea, 300},
};

QString Local(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Local8(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

QSize FirstStartSize(QSize available) {
  const QSize wanted(std::max(available.width() * 4 / 5, 1024), std::max(available.height() * 4 / 5, 700));
  return wanted.boundedTo(available);
}

CMainFrame::CMainFrame(Settings& settings, FrameOptions options)
    : settings_(settings),
      options_(std::move(options)),
      windowState_(QString::fromStdString(options_.configDir) + QStringLiteral("/window.ini"),
                   QSettings::IniFormat) {
  setObjectName(QStringLiteral("CMainFrame"));
  op_ = new GuiOperator(this);
  SessionOptions session;
  session.configDir = options_.configDir;
  session.port = options_.port;
  session_ = std::make_unique<LoggerSession>(session, settings_, connectionLog_, config_, *op_);
  op_->cancelDownload = [this] { session_->Engine().CancelDownload(); };
  op_->cancelConnect = [this] { session_->Engine().CancelConnect(); };
  // A close asked for during a download waits until the operator has read how it ended.
  connect(op_, &GuiOperator::dialogsDone, this, [this] {
    if (closeWhenDialogsDone_) close();
  });

  CreateStatusBar();
  CreateMenusAndToolbar();
  CreateDocks();
  ConnectOperator();
  ConnectCommands();

  setAcceptDrops(true);  // a log file dropped onto the window is opened
  placeholder_ = new QLabel(this);
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setObjectName(QStringLiteral("DocumentPlaceholder"));
  central_ = placeholder_;
  setCentralWidget(placeholder_);
  UpdatePlaceholder();
  UpdateTitle();

  // Menus and toolbar follow the state on every refresh, as an idle update would.
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &CMainFrame::RefreshCommandStates);
  refresh_.start();
  RefreshCommandStates();
}

CMainFrame::~CMainFrame() {
  refresh_.stop();
  if (session_) session_->Link().Close();
}

// ---- Construction ---------------------------------------------------------------------------

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  for (int i = 0; i < kStatusPaneCount; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("StatusPane%1").arg(i));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    const StatusPaneSpec& spec = kStatusPanes[i];
    int width = spec.width;
    if (i == kStatusTimePane) width = std::max(width, TextPaneWidth(*label, kWidestReadoutTime));
    if (spec.colour.isValid()) {
      // Yellow or cyan text on the grey bar cannot be read: the channel's colour marks the
      // pane, the value is written in the bar's own text colour.
      label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-left: %1px solid %2;"
                                          " padding-left: 3px; }")
                               .arg(kChannelMarkWidth)
                               .arg(spec.colour.name()));
      width = std::max(width, TextPaneWidth(*label, kWidestReadoutValue) + kChannelMarkWidth);
    }
    if (width > 0) label->setFixedWidth(width);
    bar->addWidget(label, spec.width > 0 ? 0 : 1);
    statusPanes_[i] = label;
  }
  statusPanes_[kStatusMakerPane]->setText(QStringLiteral("Datrel data logger software"));
  statusPanes_[kStatusMakerPane]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QAction* CMainFrame::MakeAction(CommandId id) {
  for (const CommandText& t : kCommandTexts) {
    if (t.id != id) continue;
    auto* action = new QAction(QString::fromUtf8(t.text), this);
    action->setObjectName(QStringLiteral("Command%1").arg(static_cast<int>(id)));
    if (*t.tip) {
      action->setToolTip(QString::fromUtf8(t.tip));
      action->setIconText(QString::fromUtf8(t.tip));
    }
    QList<QKeySequence> keys;
    for (const QString& key : QString::fromUtf8(t.keys).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      keys << QKeySequence(key);
    }
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    if (t.icon != kNoIcon) action->setIcon(style()->standardIcon(t.icon));
    addAction(action);  // keys work also for commands without a menu item
    actions_[id] = action;
    return action;
  }
  return nullptr;
}

void CMainFrame::CreateMenusAndToolbar() {
  for (const CommandText& t : kCommandTexts) MakeAction(t.id);
  menuBar()->setObjectName(QStringLiteral("Menu Bar"));
  for (const MenuSpec& spec : Menus()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(spec.title));
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::RefreshCommandStates);
    for (CommandId id : spec.items) {
      if (id == kSeparator) {
        menu->addSeparator();
      } else {
        menu->addAction(actions_.at(id));
      }
    }
    if (spec.items.front() == CommandId::Open) {
      menu->addSeparator();
      recentMenu_ = menu->addMenu(QStringLiteral("Recent"));
      menu->addSeparator();
      menu->addAction(actions_.at(CommandId::Exit));
    }
  }
  RebuildRecentMenu();
  actions_.at(CommandId::SerialTrace)->setCheckable(true);

  toolbar_ = addToolBar(QStringLiteral("Standard"));
  toolbar_->setObjectName(QStringLiteral("Standard"));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (CommandId id : ToolbarOrder()) {
    if (id == kSeparator) {
      toolbar_->addSeparator();
    } else {
      toolbar_->addAction(actions_.at(id));
    }
  }
}

void CMainFrame::CreateDocks() {
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  fileList_ = new CFileListPane(*op_, [this] { return settings_.LogRoot; }, this);
  trace_ = new CSerialTracePane(this);
  for (const DockSpec& spec : kDocks) {
    auto* dock = new QDockWidget(QString::fromUtf8(spec.caption), this);
    dock->setObjectName(QString::fromUtf8(spec.objectName));
    if (spec.id == PaneId::FileList) dock->setWidget(fileList_);
    if (spec.id == PaneId::SerialTrace) dock->setWidget(trace_);
    addDockWidget(spec.area, dock);
    dock->hide();
    docks_[spec.id] = dock;
  }
  for (const LoggerFamily* family : Families()) {
    auto* dock = new QDockWidget(Local(family->paneCaption), this);
    dock->setObjectName(Local(family->paneClass));
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->hide();
    propertyDocks_[family->id] = dock;
  }
  // Until a logger is identified, the pane of an unknown logger.
  propertyDock_ = propertyDocks_.at(FamilyOfUnknownTypes().id);
  // Closing the trace pane with its close button switches the trace off.
  docks_.at(PaneId::SerialTrace)->installEventFilter(this);
  connect(fileList_, &CFileListPane::openRequested, this,
          [this](const QByteArray& fileName) { OpenFileListFile(fileName.toStdString()); });
}

void CMainFrame::ConnectOperator() {
  connect(op_, &GuiOperator::propertyPaneRequested, this, &CMainFrame::ShowPropertyPaneOf);
  connect(op_, &GuiOperator::logSaved, this, [this](const QString& path) {
    ShowPaneSet(PaneId::FileList);
    fileList_->Refresh();
    AdoptConnectionLog();
    AddRecentFile(QFileInfo(path).absoluteFilePath());
  });
  connect(op_, &GuiOperator::logChanged, this, &CMainFrame::AdoptConnectionLog);
  connect(op_, &GuiOperator::statusPaneText, this, &CMainFrame::SetStatusPane);
  connect(op_, &GuiOperator::realtimeProgressed, this,
          [this](const QString& text) { SetStatusPane(kStatusRealtimePane, text); });
  connect(op_, &GuiOperator::connectionChanged, this, &CMainFrame::RefreshCommandStates);
  connect(op_, &GuiOperator::connectionChanged, this, &CMainFrame::ShowConnectedLogger);
  // The configuration read brings the model text and the name.
  connect(op_, &GuiOperator::exchangeFinished, this, &CMainFrame::ShowConnectedLogger);
  connect(op_, &GuiOperator::exchangeFinished, this, &CMainFrame::RefreshCommandStates);
  connect(op_, &GuiOperator::exchangeFinished, this, [this](int exchange) {
    if (exchange == static_cast<int>(Exchange::Realtime)) SetStatusPane(kStatusRealtimePane, QString());
  });
  connect(op_, &GuiOperator::connectFinished, this, &CMainFrame::RefreshCommandStates);
  connect(op_, &GuiOperator::traced, this, [this](int direction, const QByteArray& bytes) {
    if (!TraceOn()) return;
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    switch (static_cast<TraceDirection>(direction)) {
      case TraceDirection::Write: trace_->Model().Add(serial::TraceKind::Write, view, serial::TraceTimeNow()); break;
      case TraceDirection::Read: trace_->Model().Add(serial::TraceKind::Read, view, serial::TraceTimeNow()); break;
      case TraceDirection::PortError: trace_->Model().AddPortError(serial::TraceTimeNow()); break;
    }
  });
}

void CMainFrame::OnCommand(CommandId id, QObject* context, std::function<void()> slot) {
  QAction* action = Action(id);
  if (!action) return;
  connect(action, &QAction::triggered, context, [this, slot = std::move(slot)] {
    slot();
    RefreshCommandStates();
  });
}

void CMainFrame::ConnectCommands() {
  auto on = [this](CommandId id, std::function<void()> slot) {
    OnCommand(id, this, std::move(slot));
  };
  using C = CommandId;
  on(C::Open, [this] { OpenCommand(); });
  on(C::Save, [this] { SaveCommand(); });
  on(C::PrinterSetup, [this] { PrinterSetupCommand(); });
  on(C::Exit, [this] { close(); });
  on(C::Connect, [this] { session_->Engine().Connect(); });
  on(C::Disconnect, [this] { session_->Engine().Disconnect(); });
  on(C::Port, [this] { PortCommand(); });
  on(C::ChannelsSetup, [this] {
    for (auto& [id, dock] : docks_) dock->hide();
    for (auto& [family, dock] : propertyDocks_) dock->hide();
    docks_.at(PaneId::ChannelsSetup)->show();
  });
  on(C::Property, [this] { session_->Engine().PropertyCommand(); });
  on(C::Download, [this] {
    session_->Engine().DownloadCommand();
    RefreshCommandStates();
  });
  on(C::DownloadMenu, [this] {
    session_->Engine().DownloadCommand();
    RefreshCommandStates();
  });
  on(C::Delete, [this] { session_->Engine().DeleteCommand(); });
  on(C::Realtime, [this] { session_->Engine().RealtimeCommand(); });
  on(C::StopRealtime, [this] { session_->Engine().StopRealtimeCommand(); });
  on(C::FileList, [this] { RunFileListCommand(); });
  on(C::DataList, [this] { ShowPaneSet(PaneId::DataList); });
  on(C::Query, [this] { ShowPaneSet(PaneId::Query); });
  on(C::ModeLog, [this] { session_->Engine().ModeCommand(1); });
  on(C::ModeStandby, [this] { session_->Engine().ModeCommand(2); });
  on(C::Reset, [this] { session_->Engine().ModeCommand(2); });
  on(C::ModeStop, [this] { session_->Engine().ModeCommand(3); });
  on(C::Options, [this] { OptionsCommand(); });
  on(C::SerialTrace, [this] { SetTrace(!TraceOn()); });
  on(C::About, [this] { AboutCommand(); });
  on(C::Help, [this] { HelpCommand(); });
  on(C::HelpIndex, [this] { HelpCommand(); });
  on(C::New, [this] { NewCommand(); });
}

// ---- Hooks ----------------------------------------------------------------------------------

QAction* CMainFrame::Action(CommandId id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QDockWidget* CMainFrame::Dock(PaneId id) const {
  if (id == PaneId::Property) return propertyDock_;
  const auto it = docks_.find(id);
  return it == docks_.end() ? nullptr : it->second;
}

QDockWidget* CMainFrame::PropertyDock(ConfigFamily family) const { return propertyDocks_.at(family); }

void CMainFrame::SetGraphView(QWidget* view) {
  if (!view) return;
  central_ = view;
  setCentralWidget(view);  // deletes the placeholder or the previous view
  placeholder_ = nullptr;
}

QLabel* CMainFrame::StatusPaneLabel(int index) const {
  return index >= 0 && index < kStatusPaneCount ? statusPanes_[index] : nullptr;
}

void CMainFrame::SetStatusPane(int index, const QString& text) {
  if (QLabel* label = StatusPaneLabel(index)) label->setText(text);
}

QPrinter& CMainFrame::Printer() {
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
  if (geometry.isEmpty() && state.isEmpty()) return false;
  if (!testAttribute(Qt::WA_Resized) && !geometry.isEmpty()) restoreGeometry(geometry);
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
  for (auto& [id, d] : docks_) {
    if (d != dock && !(id == PaneId::SerialTrace && TraceOn())) d->hide();
  }
  for (auto& [family, d] : propertyDocks_) {
    if (d != dock) d->hide();
  }
  if (TraceOn()) docks_.at(PaneId::SerialTrace)->show();
  if (dock) {
    const bool firstShow = !dock->property("shownOnce").toBool();
    dock->show();
    dock->raise();
    if (firstShow) {
      dock->setProperty("shownOnce", true);
      for (const DockSpec& spec : kDocks) {
        if (docks_.at(spec.id) != dock) continue;
        if (spec.area == Qt::BottomDockWidgetArea) {
          resizeDocks({dock}, {spec.width}, Qt::Vertical);
        } else {
          resizeDocks({dock}, {spec.width}, Qt::Horizontal);
        }
      }
      if (dock->objectName().startsWith(QStringLiteral("CPropertiesPane_"))) {
        resizeDocks({dock}, {300}, Qt::Horizontal);
      }
    }
  }
}

void CMainFrame::ShowPropertyPaneOf(int loggerType) {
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
  session_->Engine().SetTrace(on);
  actions_.at(CommandId::SerialTrace)->setChecked(on);
  QDockWidget* dock = docks_.at(PaneId::SerialTrace);
  if (on) {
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
  CommandState s;
  const ConnectionState& c = session_->Engine().State();
  s.Connected = c.Connected;
  s.RealtimeActive = c.RealtimeActive;
  s.OperationMode = config_.OperationMode;
  s.LoggerType = c.LoggerType;
  s.ModelCode = connectionLog_.identity.ModelCode;
  s.SampleCount = data_.SampleCount();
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
  for (auto& [id, action] : actions_) action->setEnabled(IsEnabled(id, state));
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
  if (!session_ || !session_->Engine().State().Connected) return {};
  const LoggerIdentity& identity = config_.identity;
  // The logger's texts are in its code page.
  const std::string_view modelBytes(reinterpret_cast<const char*>(config_.ModelText.data()),
                                    config_.ModelText.size());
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
  for (int pane = kStatusTimePane; pane < kStatusFirstChannelPane + static_cast<int>(kMaxChannels); ++pane) {
    SetStatusPane(pane, QString());
  }
}

void CMainFrame::UpdatePlaceholder() {
  if (!placeholder_) return;
  const LogView shown = ShownLog();
  const std::uint32_t rows = shown.SampleCount();
  QString text = DocumentTitle();
  if (rows > 0) text += QStringLiteral("\n%1 rows, %2 channels").arg(rows).arg(shown.ChannelCount);
  placeholder_->setText(text);
}

void CMainFrame::AdoptConnectionLog() {
  data_.CopyFrom(connectionLog_);
  documentFile_ = session_->Engine().CurrentFile();
  ClearReadouts();
  LogFromMemoryChanged();
}

LogView CMainFrame::ShownLog() const {
  if (shownLog_) return shownLog_();
  return LogView(data_, {0, data_.SampleCount()}, {settings_.ShowDewPoint, settings_.ShowTHCombined});
}

void CMainFrame::LogFromMemoryChanged() {
  UpdateTitle();
  UpdatePlaceholder();
  RefreshCommandStates();
  emit logChanged();
}

bool CMainFrame::OpenDocument(const QString& path) {
  const std::string file = Local8(path);
  const LogFileResult result = OpenDocumentFile(file, data_);
  if (!result) {
    op_->MessageBox(result.text());
    return false;
  }
  documentFile_.CurrentFilePath = file;
  documentFile_.CurrentFileName = Local8(QFileInfo(path).fileName());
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
  const LogFileResult result = SaveLayoutA(Local8(path), ShownLog());
  if (!result) {
    op_->MessageBox(result.text());
    return;
  }
  documentFile_.CurrentFilePath = Local8(path);
  documentFile_.CurrentFileName = Local8(QFileInfo(path).fileName());
  AddRecentFile(QFileInfo(path).absoluteFilePath());
  UpdateTitle();
  UpdatePlaceholder();
}

QStringList CMainFrame::RecentFiles() const {
  return windowState_.value(QStringLiteral("RecentFiles")).toStringList();
}

void CMainFrame::AddRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kRecentFileCount) files.removeLast();
  windowState_.setValue(QStringLiteral("RecentFiles"), files);
  RebuildRecentMenu();
}

void CMainFrame::RebuildRecentMenu() {
  if (!recentMenu_) return;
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
        CreateLogFolder(settings_.LogRoot);
        RunFileListCommand();
      },
      this);
  const QString fitKey = QString::fromLatin1(kFitValueAxesKey);
  dialog.FitValueAxes()->setChecked(windowState_.value(fitKey, true).toBool());
  if (dialog.exec() == QDialog::Accepted) {
    windowState_.setValue(fitKey, dialog.FitValueAxes()->isChecked());
      LogFromMemoryChanged();
  }
}

void CMainFrame::AboutCommand() {
  CAboutDlg dialog(ManualPath(), this);
  dialog.exec();
}

QString CMainFrame::ManualPath() const {
  QStringList candidates;
  if (!options_.manualPath.empty()) candidates << QString::fromStdString(options_.manualPath);
  const QString bin = QCoreApplication::applicationDirPath();
  candidates << bin + QStringLiteral("/../share/doc/datrel/manual/index.html")
             << bin + QStringLiteral("/docs/manual/index.html")
             << QStringLiteral(DATREL_SOURCE_DIR "/docs/manual/index.html");
  for (const QString& candidate : candidates) {
    if (!candidate.isEmpty() && QFileInfo(candidate).isFile()) {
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
  if (ports.empty()) {
    op_->MessageDialog(kNoDeviceText);
    return;
  }
  CDSLCom dialog(ports, settings_.PortNumber, this);
  dialog.exec();
}

void CMainFrame::PrinterSetupCommand() {
  QPageSetupDialog dialog(&Printer(), this);
  dialog.exec();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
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
  if (config_.OperationMode == 4) {
    op_->MessageDialog(kRealtimeCloseText);
    event->ignore();
    return;
  }
  if (session_->Engine().RunningExchange() == Exchange::Download) {
    event->ignore();
    if (closeQuestionOpen_) return;
    closeQuestionOpen_ = true;
    op_->Question(kDownloadCloseText, "Datrel", [frame = QPointer(this)](bool yes) {
      if (!frame) return;
      frame->closeQuestionOpen_ = false;
      if (!yes) return;
      frame->closeWhenDialogsDone_ = true;
      // What was kept is saved and shown in the download's window; its OK closes Datrel.
      frame->session_->Engine().CancelDownload();
      if (!frame->op_->DialogsPending()) frame->close();
    });
    return;
  }
  if (closeWhenDialogsDone_ && op_->DialogsPending()) {
    event->ignore();
    return;
  }
  WriteSettingsAtExit();
  windowState_.setValue(QStringLiteral("Geometry"), saveGeometry());
  windowState_.setValue(QStringLiteral("State"), saveState());
  windowState_.sync();
  refresh_.stop();
  op_->HideCommProgress();
  session_->Link().Close();
  event->accept();
}

}  // namespace datrel
