// How the main window is built: the commands' texts, keys and icons, the menus and the toolbar,
// the status bar's panes, the docks, and the wiring of the operator and of the commands.
#include "app/main_frame.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/file_list_pane.h"
#include "app/gui_operator.h"
#include "app/main_frame_parts.h"
#include "app/serial_trace_pane.h"
#include "families/registry.h"

namespace datrel {

using frame_parts::DockSpec;
using frame_parts::kDocks;
using frame_parts::Local;

namespace {

// Four refreshes a second: a change in the engine that sends no signal shows in the menus after
// about a quarter of a second.
constexpr int kRefreshMs = 250;

// The text of each command: the menu item (a "\t" part is a key name shown, not bound), the
// toolbar tooltip, and the keys that really send it.
struct CommandText {
  CommandId id;
  // In UTF-8; "&" marks the access key of the menu item.
  const char* text;
  // Also the action's icon text. When empty, neither is set and Qt derives both from the menu
  // text.
  const char* tip;
  const char* keys;  // ";" between several
  QStyle::StandardPixmap icon;
};

// SP_CustomBase is where Qt's range for custom pixmaps begins, not a picture of its own, so it can
// mark a row without an icon.
constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;

// One row makes one action. A command named in Menus() or ToolbarOrder() needs a row here, because
// both are looked up with actions_.at(), which throws for a missing id.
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

// Borrowing New works only because New is in no menu and on no toolbar: its action is reached by
// Ctrl+N alone. Listing it as an item would draw a separator instead.
constexpr CommandId kSeparator = CommandId::New;

const std::vector<MenuSpec>& Menus() {
  using C = CommandId;
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The File menu must go on starting with Open, since CreateMenusAndToolbar recognises it
  // by that first item.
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
  // Separators are marked as in the menu table. The order here is the order of the buttons.
  static const std::vector<CommandId> order = {
      C::Open,     C::Save,     C::Print,    C::PrintPreview, kSeparator, C::Connect,
      C::Disconnect, C::Property, C::Download, C::Delete,     C::Realtime, C::StopRealtime,
      kSeparator,  C::FileList, C::DataList, C::Query,        C::FullLog,  kSeparator,
      C::ExcelExport, C::PdfExport, C::BmpExport, kSeparator, C::About};
  return order;
}

struct StatusPaneSpec {
  int width;  // 0: stretches
  // A default QColor is invalid and means that the pane gets no colour mark.
  QColor colour;
};

// The position in the table is the pane's index, so it must keep step with the kStatus constants:
// 0 message, 1 realtime, 2 time, 3 to 10 the channels, 11 the maker. Widths are minimums where
// CreateStatusBar measures the text, and fixed otherwise.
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
// The longest value with its unit. A longer unit or a wider number format needs this text changed
// too, or the panes come out too narrow.
const char kWidestReadoutValue[] = "-0000.00 uw/cm2";
// In pixels: the width of the coloured left border, which CreateStatusBar adds to the pane so that
// the mark takes no room from the text.
constexpr int kChannelMarkWidth = 8;

// Measured with the label's own font, so larger desktop fonts widen the pane. The 12 extra pixels
// leave room for the frame and padding.
int TextPaneWidth(const QLabel& label, const char* widest) {
  return label.fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 12;
}

}  // namespace

// The order matters here. windowState_ reads options_, not the parameter that was moved from; this
// works because options_ is declared earlier in the class and members are initialised in that
// order.
CMainFrame::CMainFrame(Settings& settings, FrameOptions options)
    : settings_(settings),
      options_(std::move(options)),
      windowState_(QString::fromStdString(options_.configDir) + QStringLiteral("/window.ini"),
                   QSettings::IniFormat) {
  setObjectName(QStringLiteral("CMainFrame"));
  // Made before the session, which is handed *op_ in its constructor.
  op_ = new GuiOperator(this);
  SessionOptions session;
  session.configDir = options_.configDir;
  session.port = options_.port;
  // The session works on connectionLog_ and config_, not on data_. What the engine receives
  // reaches the window only through AdoptConnectionLog.
  session_ = std::make_unique<LoggerSession>(session, settings_, connectionLog_, config_, *op_);
  // The operator's cancel actions lead back to the engine through these two callbacks. They
  // capture the window, so they must not be called once it is gone.
  op_->cancelDownload = [this] { session_->Engine().CancelDownload(); };
  op_->cancelConnect = [this] { session_->Engine().CancelConnect(); };
  // A close asked for during a download waits until the operator has read how it ended.
  connect(op_, &GuiOperator::dialogsDone, this, [this] {
    // The flag is set only after the operator agreed to stop a download; otherwise the end of a
    // dialog closes nothing.
    if (closeWhenDialogsDone_) close();
  });

  // Each step builds on earlier ones. ConnectCommands must follow the creation of the actions, as
  // OnCommand silently skips a command without one, and the operator's slots need the panes and
  // docks to exist.
  CreateStatusBar();
  CreateMenusAndToolbar();
  CreateDocks();
  ConnectOperator();
  ConnectCommands();

  setAcceptDrops(true);  // a log file dropped onto the window is opened
  // Fills the centre until SetGraphView replaces it. It must exist before UpdatePlaceholder, which
  // does nothing while the pointer is null.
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
  // Run once by hand: the timer first fires after 250 ms, and until then every action would appear
  // enabled.
  RefreshCommandStates();
}

CMainFrame::~CMainFrame() {
  // Repeats two steps of closeEvent, because a window can be destroyed without ever having been
  // closed.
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
    // The table's width holds unless the font needs more: if the time text measures 140 pixels,
    // the pane gets 140 + 12 = 152 instead of 130.
    if (i == kStatusTimePane) width = std::max(width, TextPaneWidth(*label, kWidestReadoutTime));
    if (spec.colour.isValid()) {
      // Yellow or cyan text on the grey bar cannot be read: the channel's colour marks the
      // pane, the value is written in the bar's own text colour.
      label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-left: %1px solid %2;"
                                          " padding-left: 3px; }")
                               .arg(kChannelMarkWidth)
                               .arg(spec.colour.name()));
      // A value text of 95 pixels gives 95 + 12 + 8 = 115, which replaces the 70 of the table. The
      // width is then fixed, so the bar does not jump as values change.
      width = std::max(width, TextPaneWidth(*label, kWidestReadoutValue) + kChannelMarkWidth);
    }
    // Width 0, the maker pane, is left free and gets stretch 1 below, so it takes up whatever room
    // the other panes leave.
    if (width > 0) label->setFixedWidth(width);
    bar->addWidget(label, spec.width > 0 ? 0 : 1);
    statusPanes_[i] = label;
  }
  statusPanes_[kStatusMakerPane]->setText(QStringLiteral("Datrel data logger software"));
  statusPanes_[kStatusMakerPane]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Finds the row by id and gives null when there is none. The action belongs to the window;
// actions_ holds a plain pointer to it.
QAction* CMainFrame::MakeAction(CommandId id) {
  for (const CommandText& t : kCommandTexts) {
    if (t.id != id) continue;
    auto* action = new QAction(QString::fromUtf8(t.text), this);
    // The name carries the number of the enumerator, so inserting a CommandId in the middle
    // renames the actions after it.
    action->setObjectName(QStringLiteral("Command%1").arg(static_cast<int>(id)));
    if (*t.tip) {
      action->setToolTip(QString::fromUtf8(t.tip));
      action->setIconText(QString::fromUtf8(t.tip));
    }
    QList<QKeySequence> keys;
    // "F1;Shift+F1" gives two shortcuts. An empty string gives none, because empty parts are
    // skipped, and the action is then left without a key.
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
  // All actions are made before the menus, as the menus and the toolbar only look them up and
  // share the same objects. Enabling one action therefore changes its menu item and its button
  // together.
  for (const CommandText& t : kCommandTexts) MakeAction(t.id);
  menuBar()->setObjectName(QStringLiteral("Menu Bar"));
  for (const MenuSpec& spec : Menus()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(spec.title));
    // Refreshed as the menu opens, so the operator does not see a state that is up to 250 ms old.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::RefreshCommandStates);
    for (CommandId id : spec.items) {
      if (id == kSeparator) {
        menu->addSeparator();
      } else {
        menu->addAction(actions_.at(id));
      }
    }
    // The File menu, known by its first item, gets the Recent submenu and Exit at its end; neither
    // is in the table.
    if (spec.items.front() == CommandId::Open) {
      menu->addSeparator();
      recentMenu_ = menu->addMenu(QStringLiteral("Recent"));
      menu->addSeparator();
      menu->addAction(actions_.at(CommandId::Exit));
    }
  }
  // Only now does recentMenu_ exist; an earlier call would have returned without filling it.
  RebuildRecentMenu();
  // A click flips the check mark before the command runs. SetTrace and each refresh then set it
  // from the engine's flag, so the mark cannot stay out of step.
  actions_.at(CommandId::SerialTrace)->setCheckable(true);

  toolbar_ = addToolBar(QStringLiteral("Standard"));
  // saveState and restoreState find the toolbar by this name; changing it loses its saved
  // position.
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
  // The folder is passed as a function, not as a value, so the list follows when the options
  // change LogRoot.
  fileList_ = new CFileListPane(*op_, [this] { return settings_.LogRoot; }, this);
  trace_ = new CSerialTracePane(this);
  for (const DockSpec& spec : kDocks) {
    auto* dock = new QDockWidget(QString::fromUtf8(spec.caption), this);
    // The key under which the saved layout knows this dock, so it must be unique and stay the same
    // between releases.
    dock->setObjectName(QString::fromUtf8(spec.objectName));
    // Only these two docks get their content here. The others are created empty and are reached
    // through Dock(id).
    if (spec.id == PaneId::FileList) dock->setWidget(fileList_);
    if (spec.id == PaneId::SerialTrace) dock->setWidget(trace_);
    addDockWidget(spec.area, dock);
    // Starts hidden; ShowPaneSet or a restored layout brings it up.
    dock->hide();
    docks_[spec.id] = dock;
  }
  // One property dock for each logger family, all on the left. They are kept apart from docks_
  // because which of them stands for PaneId::Property changes with the logger.
  for (const LoggerFamily* family : Families()) {
    auto* dock = new QDockWidget(Local(family->paneCaption), this);
    // ShowPaneSet looks for the prefix "CPropertiesPane_" in this name to give the dock its first
    // width.
    dock->setObjectName(Local(family->paneClass));
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->hide();
    propertyDocks_[family->id] = dock;
  }
  // Until a logger is identified, the pane of an unknown logger.
  propertyDock_ = propertyDocks_.at(FamilyOfUnknownTypes().id);
  // Closing the trace pane with its close button switches the trace off.
  docks_.at(PaneId::SerialTrace)->installEventFilter(this);
  // The file's name travels as raw bytes, so a name that is not valid text in the current encoding
  // can still be opened.
  connect(fileList_, &CFileListPane::openRequested, this,
          [this](const QByteArray& fileName) { OpenFileListFile(fileName.toStdString()); });
}

void CMainFrame::ConnectOperator() {
  connect(op_, &GuiOperator::propertyPaneRequested, this, &CMainFrame::ShowPropertyPaneOf);
  // A finished save brings the file list forward with the new file in it, then makes the engine's
  // log the document, and last notes the file as recent.
  connect(op_, &GuiOperator::logSaved, this, [this](const QString& path) {
    ShowPaneSet(PaneId::FileList);
    fileList_->Refresh();
    AdoptConnectionLog();
    AddRecentFile(QFileInfo(path).absoluteFilePath());
  });
  // Rows that arrive without a saved file take the same path into data_, so each such signal
  // replaces the document shown.
  connect(op_, &GuiOperator::logChanged, this, &CMainFrame::AdoptConnectionLog);
  connect(op_, &GuiOperator::statusPaneText, this, &CMainFrame::SetStatusPane);
  connect(op_, &GuiOperator::realtimeProgressed, this,
          [this](const QString& text) { SetStatusPane(kStatusRealtimePane, text); });
  connect(op_, &GuiOperator::connectionChanged, this, &CMainFrame::RefreshCommandStates);
  connect(op_, &GuiOperator::connectionChanged, this, &CMainFrame::ShowConnectedLogger);
  // The configuration read brings the model text and the name.
  connect(op_, &GuiOperator::exchangeFinished, this, &CMainFrame::ShowConnectedLogger);
  connect(op_, &GuiOperator::exchangeFinished, this, &CMainFrame::RefreshCommandStates);
  // The signal carries the exchange as an int, hence the cast. Only the end of realtime sampling
  // empties its pane; the end of another exchange leaves it alone.
  connect(op_, &GuiOperator::exchangeFinished, this, [this](int exchange) {
    if (exchange == static_cast<int>(Exchange::Realtime)) SetStatusPane(kStatusRealtimePane, QString());
  });
  connect(op_, &GuiOperator::connectFinished, this, &CMainFrame::RefreshCommandStates);
  connect(op_, &GuiOperator::traced, this, [this](int direction, const QByteArray& bytes) {
    // Bytes reported while the trace is off are dropped, so the model holds nothing from that
    // time.
    if (!TraceOn()) return;
    // A view onto the signal's bytes, not a copy: it is valid only while `bytes` lives, that is,
    // during this slot.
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
  // The slot is moved into the connection, and the connection ends with `context`. An object that
  // captures itself in `slot` should pass itself as the context, or the slot could run after its
  // end.
  connect(action, &QAction::triggered, context, [this, slot = std::move(slot)] {
    slot();
    // Follows at once instead of waiting for the timer, since a command often changes what is
    // allowed next, such as Connect.
    RefreshCommandStates();
  });
}

void CMainFrame::ConnectCommands() {
  // Shortens the table below to a command and its action, with the window as the context.
  auto on = [this](CommandId id, std::function<void()> slot) {
    OnCommand(id, this, std::move(slot));
  };
  using C = CommandId;
  on(C::Open, [this] { OpenCommand(); });
  on(C::Save, [this] { SaveCommand(); });
  on(C::PrinterSetup, [this] { PrinterSetupCommand(); });
  // Goes through close(), so the checks of closeEvent for realtime sampling and downloads apply to
  // this command too.
  on(C::Exit, [this] { close(); });
  on(C::Connect, [this] { session_->Engine().Connect(); });
  on(C::Disconnect, [this] { session_->Engine().Disconnect(); });
  on(C::Port, [this] { PortCommand(); });
  on(C::ChannelsSetup, [this] {
    // Hides every dock, the trace pane included, though a running trace goes on; the next
    // ShowPaneSet brings that pane back.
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
  // Sends the same mode, 2, as Standby; the two differ only in their action and its enabling rule.
  // Log is 1 and Stop is 3.
  on(C::Reset, [this] { session_->Engine().ModeCommand(2); });
  on(C::ModeStop, [this] { session_->Engine().ModeCommand(3); });
  on(C::Options, [this] { OptionsCommand(); });
  // Toggles from the engine's flag, not from the action's check mark, which the click itself has
  // already flipped.
  on(C::SerialTrace, [this] { SetTrace(!TraceOn()); });
  on(C::About, [this] { AboutCommand(); });
  on(C::Help, [this] { HelpCommand(); });
  on(C::HelpIndex, [this] { HelpCommand(); });
  on(C::New, [this] { NewCommand(); });
}

}  // namespace datrel
