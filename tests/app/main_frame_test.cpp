// The main window without a logger: menus, toolbar, status bar, panes, the shared dialogs,
// the options, the settings written at exit, the file list and the serial trace pane.
#include <QAction>
#include <QApplication>
#include <QTextImageFormat>
#include <QTextFragment>
#include <QTextDocument>
#include <QTextBlock>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "app/dialogs.h"
#include "app/file_list_pane.h"
#include "app/graph/logger_view.h"
#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "app/serial_trace_pane.h"
#include "config/settings_record.h"
#include "logdata/log_file.h"
#include "modal_responder.h"

namespace datrel {

using test::ModalResponder;
using test::PressButton;

namespace {

// A log of three rows from logger 1234567890, written under the given name.
void WriteLog(const std::string& path, const char* lastTime = "20180101093059",
              std::optional<DownloadCompleteness> completeness = std::nullopt,
              std::optional<LogOrigin> origin = std::nullopt) {
  // Builds the log in memory, writes it and throws when saving fails. A QVERIFY in a plain helper
  // would return from the helper alone and let the test run on without its file.
  LogDataSet log;
  // Both marks stay unset unless the caller passes them. The test for the file list's marks sets
  // one of them per file and expects "incomplete" or "imported" beside the name.
  log.completeness = completeness;
  log.origin = origin;
  log.identity.LoggerId = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
  log.ChannelCount = 2;
  log.SetChannelUnit(0, 0);
  log.SetChannelUnit(1, 1);
  // Every row carries the same two values, so a readout does not depend on which row is hit. With
  // unit 0, channel 0 is later expected in the status bar as 21.5 °C.
  const float values[2] = {21.5f, 40.0f};
  // The span takes exactly 14 characters, so a caller's lastTime must hold at least that many. The
  // default times lie one minute apart: 09:28:59, 09:29:59 and 09:30:59.
  log.AppendRow(std::span<const char>("20180101092859", 14), values);
  log.AppendRow(std::span<const char>("20180101092959", 14), values);
  log.AppendRow(std::span<const char>(lastTime, 14), values);
  // Callers may name a folder that does not exist yet, such as "/elsewhere" or "/r" under the
  // temporary directory. The path needs a parent folder in it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!SaveLayoutB(path, log)) throw std::runtime_error("cannot write " + path);
}

// Returns the raw texts, with the ampersand of the access key and the key name after the tab, so a
// comparison covers both. Separators are left out; an entry that opens a submenu counts like any
// other. The menu must not be null.
QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    texts << action->text();
  }
  return texts;
}

// Looks up a top-level menu by its title without ampersands. The removal works on the copy that
// text() returns, so the action keeps its access key. The result is null when no title matches,
// and callers that pass it straight to MenuTexts rely on the menu being there.
QMenu* MenuNamed(QMainWindow& window, const QString& title) {
  for (QAction* action : window.menuBar()->actions()) {
    if (action->text().remove(QLatin1Char('&')) == title) return action->menu();
  }
  return nullptr;
}

}  // namespace

// Drives a whole application object and its main window through their public calls, menu actions
// and mouse or key events. Qt Test calls init() before and cleanup() after every test slot, so
// each test has its own temporary folder, application and window and leaves nothing to the next.
// Dialogs are answered by a ModalResponder that must be alive while they are open; QTRY macros run
// the event loop until the answers have arrived.
class MainFrameTest : public QObject {
  Q_OBJECT

 private:
  // Holds the log root and the configuration folder, and removes both when destroyed. It has to
  // outlive the application that uses them; being declared first it is also destroyed last.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<CLoggerApp> app_;
  // Borrowed from app_, which hands it out through MainFrame(). A test that resets app_ must set
  // this to null as well, because cleanup() writes through it whenever it is set.
  CMainFrame* frame_ = nullptr;

  // Ends with a slash, and the tests append "Logfiles" or "Logfiles/" directly. The stored setting
  // is compared with this exact form too.
  std::string LogRoot() const { return dir_->path().toStdString() + "/root/"; }
  std::string ConfigDir() const { return dir_->path().toStdString() + "/config"; }

  // Starts the application on the test's two folders. Called again after app_.reset() it acts as a
  // restart, since the folders and what was saved in them are still there. The old application has
  // to be reset first: the assignment would otherwise build the new one while the old one is still
  // alive.
  void StartApp() {
    AppOptions options;
    options.configDir = ConfigDir();
    options.logRoot = LogRoot();
    app_ = std::make_unique<CLoggerApp>(options);
    // On failure this leaves StartApp() alone, not the calling test; frame_ then stays null.
    QVERIFY(app_->InitInstance());
    frame_ = app_->MainFrame();
    app_->ShowMainWindow(false);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // The root exists before the application starts, but without "Logfiles" in it, so the first
    // test can tell that the start creates that folder.
    std::filesystem::create_directories(LogRoot());
    StartApp();
  }

  void cleanup() {
    // In mode 4 the window refuses to close and shows a message. A test that stops half way in
    // that mode would hand it on to the teardown, so the mode is put back to 2. The pointer is
    // null after a test that took the application down itself.
    if (frame_) frame_->Config().OperationMode = 2;
    // The application goes before the temporary directory, so its folders are still there while it
    // shuts down.
    app_.reset();
    frame_ = nullptr;
    dir_.reset();
  }

  void startCreatesTheLogFolderAndShowsTheFileList() {
    QVERIFY(std::filesystem::is_directory(LogRoot() + "Logfiles"));
    // A fresh start shows the file list alone of these three panes. Other tests rely on it, for
    // example when they resize the file list without opening it first.
    QVERIFY(frame_->Dock(PaneId::FileList)->isVisible());
    QVERIFY(!frame_->Dock(PaneId::SerialTrace)->isVisible());
    QVERIFY(!frame_->Dock(PaneId::DataList)->isVisible());
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Untitled - Datrel"));
  }

  void menusCarryTheTextsAndKeys() {
    // The lists are compared whole, so an added, missing or moved entry fails as well as a changed
    // text. An entry that gains or loses a separator next to it does not, because MenuTexts skips
    // those.
    QCOMPARE(MenuTexts(MenuNamed(*frame_, "File")),
             QStringList({"Open(&O)...", "Save(&S)", "Save To &Excel...\tCtrl+E",
                          "Save To &PDF...\tCtrl+T", "Save Report(&C)...", "Save To &BMP...\tCtrl+J", "Print(&P)...",
                          "Print Preview(&V)", "Printer Setup(&R)...", "Recent", "Exit(&X)"}));
    QCOMPARE(MenuTexts(MenuNamed(*frame_, "Comm")),
             QStringList({"Connect(&C)", "Disconnect(&D)", "Port(&T)", "Channels Setup(&H)",
                          "Download(&L)", "Property(&P)"}));
    QCOMPARE(MenuTexts(MenuNamed(*frame_, "Data")),
             QStringList({"File List(&F)", "Data List(&A)", "Query(&Q)", "Original(100%)",
                          "Back(&B)\tBackspace", "Limits(&L)...", "Summary(&U)",
                          "Fit Value Axes to Zoom(&Z)"}));
    QCOMPARE(MenuTexts(MenuNamed(*frame_, "Operation")),
             QStringList({"Log(&L)\tCtrl+L", "Standby(&S)\tCtrl+S", "Stop(&O)\tCtrl+O"}));
    QCOMPARE(MenuTexts(MenuNamed(*frame_, "Options")),
             QStringList({"Options(&O)", "C/F Conversion(&F)\tCtrl+F", "Serial Trace(&T)"}));
    QCOMPARE(MenuTexts(MenuNamed(*frame_, "About")), QStringList({"About Datrel(&A)..."}));
    // The commands without a menu item of their own are reachable from one more menu.
    QMenu* more = MenuNamed(*frame_, "More");
    QVERIFY(more);
    // The message on failure is the command's number, as the loop would otherwise not tell which
    // command is absent from the menu.
    for (CommandId id : {CommandId::Calibration, CommandId::VaSetup, CommandId::GsmSetup,
                         CommandId::GprsSetup, CommandId::SecondGprsSetup, CommandId::Adjustment,
                         CommandId::DatabaseExport, CommandId::ExcelImport}) {
      QVERIFY2(more->actions().contains(frame_->Action(id)), qPrintable(QString::number(int(id))));
    }
    // Real accelerators; the key names in the other texts are text only.
    QCOMPARE(frame_->Action(CommandId::Open)->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(frame_->Action(CommandId::Print)->shortcut(), QKeySequence("Ctrl+P"));
    QCOMPARE(frame_->Action(CommandId::New)->shortcut(), QKeySequence("Ctrl+N"));
    QCOMPARE(frame_->Action(CommandId::Help)->shortcuts(),
             QList<QKeySequence>({QKeySequence("F1"), QKeySequence("Shift+F1")}));
    // The menu text of Stop ends in Ctrl+O, the key that Open really has. With a shortcut on both,
    // Qt would treat the key as ambiguous and trigger neither action.
    QVERIFY(frame_->Action(CommandId::ModeStop)->shortcut().isEmpty());
    QVERIFY(frame_->Action(CommandId::ExcelExport)->shortcut().isEmpty());
    // Pictures of two menus for a look at the key column.
    QDir().mkpath(QStringLiteral(DATREL_TEST_ARTIFACTS));
    // popup() returns at once, unlike exec(), so the menu can be grabbed and hidden in the same
    // pass. The test fails when a picture cannot be saved; what the picture shows is not compared.
    for (const char* title : {"File", "Operation"}) {
      QMenu* menu = MenuNamed(*frame_, title);
      menu->popup(frame_->mapToGlobal(QPoint(0, 0)));
      QVERIFY(menu->grab().save(QStringLiteral(DATREL_TEST_ARTIFACTS "/menu-%1.png").arg(title)));
      menu->hide();
    }
  }

  void toolbarHasTheOrderAndTooltips() {
    // The toolbar is found by its object name, not by its title. Without that name the search
    // gives null and the test stops at the next line.
    auto* bar = frame_->findChild<QToolBar*>(QStringLiteral("Standard"));
    QVERIFY(bar);
    QStringList tips;
    // Separators become "|" in the list, so the grouping of the buttons is compared together with
    // their order.
    for (QAction* action : bar->actions()) tips << (action->isSeparator() ? "|" : action->toolTip());
    QCOMPARE(tips, QStringList({"Open", "Save", "Print", "Print Preview", "|", "Connect",
                                "Disconnect", "Property", "Download", "Delete", "Realtime", "Stop",
                                "|", "File List", "Data List", "Query", "Original(100%)", "|",
                                "EXCEL", "PDF", "BMP", "|", "About"}));
  }

  void statusBarPanesHaveWidthsAndChannelColours() {
    // The first two panes have fixed widths. The readout panes below have a lower bound instead,
    // and must also hold their longest text in the font that is really in use.
    QCOMPARE(frame_->StatusPaneLabel(0)->width(), 60);
    QCOMPARE(frame_->StatusPaneLabel(1)->width(), 190);
    // The readout panes hold their longest texts whole.
    auto fits = [](QLabel* label, const QString& text) {
      // contentsRect() leaves out the label's frame and margins, so the text is compared with the
      // space it can really be drawn in.
      return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(text);
    };
    QLabel* time = frame_->StatusPaneLabel(kStatusTimePane);
    QVERIFY(time->width() >= 130);
    QVERIFY(fits(time, QStringLiteral("2026-12-31 22:47:08")));
    // Each channel pane is marked with its curve's colour; the value itself is written in a
    // dark colour that reads on the grey bar, also for the yellow and cyan channels.
    const QColor colours[8] = {{0, 0, 255},    {255, 0, 0},   {10, 0, 0},   {245, 216, 75},
                               {128, 64, 128}, {255, 0, 255}, {0, 255, 255}, {255, 128, 0}};
    // The eight channel panes follow one another from kStatusFirstChannelPane, and the index also
    // picks the expected colour.
    for (int ch = 0; ch < 8; ++ch) {
      QLabel* pane = frame_->StatusPaneLabel(kStatusFirstChannelPane + ch);
      QVERIFY(pane->width() >= 70);
      // A long value with a long unit serves for the width check and also gives the picture below
      // some text to find.
      pane->setText(QStringLiteral("-1234.56 uw/cm2"));
      QVERIFY2(fits(pane, pane->text()), qPrintable(QString::number(ch)));
      const QImage shot = pane->grab().toImage();
      // Three pixels in from the left edge, at half height, lies inside the coloured mark and
      // ahead of the text.
      QCOMPARE(shot.pixelColor(3, shot.height() / 2).rgb(), colours[ch].rgb());
      int darkest = 255;
      for (int y = 0; y < shot.height(); ++y) {
        // The scan starts at x = 12 to leave the mark out. Some marks are dark themselves: qGray
        // gives 3 for channel 2 (10, 0, 0) and 39 for blue, and either would pass the limit of 90
        // without any text. Text drawn in the channel's own colour would fail for yellow, which
        // gives 203, and for cyan, which gives 167.
        for (int x = 12; x < shot.width(); ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
      }
      QVERIFY2(darkest < 90, qPrintable(QStringLiteral("channel %1: darkest text %2").arg(ch).arg(darkest)));
      pane->clear();
    }
    QVERIFY(!frame_->StatusPaneLabel(kStatusMakerPane)->text().isEmpty());
    // Goes the way the program's own readouts can take, through the operator, and checks that the
    // text arrives in the same pane that the index names.
    frame_->Operator().StatusPane(kStatusTimePane, "2018-01-01 09:30:59");
    QCOMPARE(frame_->StatusPaneLabel(kStatusTimePane)->text(), QStringLiteral("2018-01-01 09:30:59"));
  }

  void enablingRulesFollowTheState() {
    QVERIFY(frame_->Action(CommandId::Connect)->isEnabled());
    QVERIFY(!frame_->Action(CommandId::Download)->isEnabled());
    QVERIFY(!frame_->Action(CommandId::DownloadMenu)->isEnabled());
    QVERIFY(!frame_->Action(CommandId::Save)->isEnabled());
    // No logger is attached: the connection and the logger type are written straight into the
    // engine's state. The actions are then brought in line by the explicit RefreshCommandStates()
    // call.
    Inside(frame_->Engine()).State().Connected = true;
    Inside(frame_->Engine()).State().LoggerType = 19;
    frame_->Config().OperationMode = 2;
    frame_->RefreshCommandStates();
    QVERIFY(!frame_->Action(CommandId::Connect)->isEnabled());
    QVERIFY(!frame_->Action(CommandId::Port)->isEnabled());
    QVERIFY(frame_->Action(CommandId::Download)->isEnabled());
    QVERIFY(frame_->Action(CommandId::DownloadMenu)->isEnabled());
    QVERIFY(frame_->Action(CommandId::Realtime)->isEnabled());
    // Being connected does not enable everything: in mode 2 with this logger type, Download and
    // Realtime are on while Log stays off.
    QVERIFY(!frame_->Action(CommandId::ModeLog)->isEnabled());
    // Put back so that the teardown does not meet an engine that believes it is connected.
    Inside(frame_->Engine()).State().Connected = false;
  }

  void showPaneSetKeepsTheTraceBesideTheChosenPane() {
    // A pane set replaces the one before it: the data list comes and the file list goes. The trace
    // pane is not part of a set but follows its own switch, which is why it is checked after each
    // change.
    frame_->ShowPaneSet(PaneId::DataList);
    QVERIFY(frame_->Dock(PaneId::DataList)->isVisible());
    QVERIFY(!frame_->Dock(PaneId::FileList)->isVisible());
    QVERIFY(!frame_->Dock(PaneId::SerialTrace)->isVisible());
    // The action toggles. The pane, TraceOn() and the action's check mark have to agree after
    // every way of switching: here by the action, further down by SetTrace() and by the pane's
    // close button.
    frame_->Action(CommandId::SerialTrace)->trigger();
    QVERIFY(frame_->TraceOn());
    QVERIFY(frame_->Action(CommandId::SerialTrace)->isChecked());
    frame_->ShowPaneSet(PaneId::FileList);
    QVERIFY(frame_->Dock(PaneId::FileList)->isVisible());
    QVERIFY(frame_->Dock(PaneId::SerialTrace)->isVisible());
    QVERIFY(!frame_->Dock(PaneId::DataList)->isVisible());
    frame_->Operator().ShowPropertyPane(19);
    QCOMPARE(frame_->Dock(PaneId::Property)->windowTitle(), QStringLiteral("Setup (USB Normal)"));
    // Which dock stands behind PaneId::Property depends on the logger type shown. After type 19 it
    // is the dock of the GAS family, with that family's title.
    QCOMPARE(frame_->Dock(PaneId::Property), frame_->PropertyDock(ConfigFamily::GAS));
    QVERIFY(frame_->Dock(PaneId::Property)->isVisible());
    QVERIFY(!frame_->Dock(PaneId::FileList)->isVisible());
    frame_->Action(CommandId::SerialTrace)->trigger();
    QVERIFY(!frame_->TraceOn());
    QVERIFY(!frame_->Dock(PaneId::SerialTrace)->isVisible());
    // The pane's own close button switches the trace off as well.
    frame_->SetTrace(true);
    QVERIFY(frame_->Dock(PaneId::SerialTrace)->isVisible());
    frame_->Dock(PaneId::SerialTrace)->close();
    QVERIFY(!frame_->TraceOn());
    QVERIFY(!frame_->Action(CommandId::SerialTrace)->isChecked());
    // Choosing another pane set must not bring back a trace pane that was closed by hand, which it
    // would if the close had hidden the dock and left the switch on.
    frame_->ShowPaneSet(PaneId::FileList);
    QVERIFY(!frame_->Dock(PaneId::SerialTrace)->isVisible());
  }

  void traceListsFramesOnlyWhileOnAndStartsEmpty() {
    const std::uint8_t frame[20] = {0x01, 0x16, 0x7b, 0x28, 0, 0, 0, 0, 0, 0,
                                    0,    0,    0,    0,    0x51, 0, 0x29, 0x7d, 0x7e, 0x04};
    // The reference is kept through switching the trace off and on, so the model has to be emptied
    // in place rather than replaced.
    TraceModel& model = frame_->TracePane()->Model();
    frame_->Operator().Trace(TraceDirection::Write, frame);
    QCOMPARE(model.rowCount(), 0);  // off
    frame_->SetTrace(true);
    frame_->Operator().Trace(TraceDirection::Write, frame);
    // A row holds up to 32 bytes, so 51 bytes take two rows, 32 and 19. With one row for the
    // written frame and one for the port error, the count below is 4.
    std::uint8_t reply[51] = {};
    frame_->Operator().Trace(TraceDirection::Read, reply);
    frame_->Operator().Trace(TraceDirection::PortError, {});
    QCOMPARE(model.rowCount(), 4);
    // Three leading columns and 32 byte columns. Byte n stands in column n + 2: the header of
    // column 34 reads 32, and the 20th byte of the frame, 0x04, is found in column 22.
    QCOMPARE(model.columnCount(), 35);
    QCOMPARE(model.headerData(34, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("32"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Write"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("20"));
    QCOMPARE(model.index(0, 22).data().toString(), QStringLiteral("04"));
    QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("51"));
    QCOMPARE(model.index(2, 1).data().toString(), QString());  // second row of the reply
    // A port error is passed without bytes and still takes a row of its own, with 17 in the length
    // column.
    QCOMPARE(model.index(3, 2).data().toString(), QStringLiteral("17"));
    QVERIFY(frame_->TracePane()->View()->columnWidth(0) >= 80);
    QVERIFY(frame_->TracePane()->View()->columnWidth(3) >= 32);
    // Switching the trace on starts an empty list; entries from the time before are not kept.
    frame_->SetTrace(false);
    frame_->SetTrace(true);
    QCOMPARE(model.rowCount(), 0);
    // Past 512 rows the next entry starts a fresh list; the view follows the model.
    std::uint8_t block[64] = {};
    // Every block of 64 bytes takes two rows. After 256 blocks there are 512, which is not yet
    // past the limit, so the 257th is still appended and makes 514. The next entry finds more than
    // 512 rows, clears the list and becomes row one.
    for (int i = 0; i < 257; ++i) frame_->Operator().Trace(TraceDirection::Read, block);
    QCOMPARE(model.rowCount(), 514);
    frame_->Operator().Trace(TraceDirection::Write, frame);
    QCOMPARE(model.rowCount(), 1);
    // Asked through the view, to show that it still displays this model after the list was started
    // afresh.
    QCOMPARE(frame_->TracePane()->View()->model()->rowCount(), 1);
  }

  void messageDialogButtonsStayOffUntilTheFinalUpdate() {
    GuiOperator& op = frame_->Operator();
    QStringList states;
    bool checked = false;
    ModalResponder responder([&](QWidget* w) {
      auto* dialog = qobject_cast<CMsgDlg*>(w);
      // The flag lets the body run once, however often the responder is called for the dialog.
      if (!dialog || checked) return false;
      checked = true;
      // A bool goes into arg() as a number, so the trailing 0 or 1 tells whether the buttons are
      // enabled.
      states << QString("%1 %2").arg(dialog->Text()).arg(dialog->ButtonsEnabled());
      QTest::keyClick(dialog, Qt::Key_Escape);  // ignored while the buttons are off
      states << QString("visible %1, progress window %2")
                    .arg(dialog->isVisible())
                    .arg(op.ProgressWindow() == dialog);
      // With false as second argument the text changes and the buttons stay off. The final update
      // passes true, which replaces the text and enables them; its "\r\n" is shown as a plain line
      // feed.
      op.ProgressUpdate("Downloading data: 512 bytes ...", false);
      states << QString("%1 %2").arg(dialog->Text()).arg(dialog->ButtonsEnabled());
      op.ProgressUpdate("\r\nSuccess.", true);
      states << QString("%1 %2").arg(dialog->Text()).arg(dialog->ButtonsEnabled());
      dialog->OkButton()->click();
      return true;
    });
    // The responder exists before the dialog is asked for. The QTRY below runs the event loop in
    // which the dialog opens and is answered.
    op.OpenProgressDialog("Begin to download logs from the logger. Please wait...");
    QTRY_COMPARE(states, QStringList({"Begin to download logs from the logger. Please wait... 0",
                                      "visible 1, progress window 1",
                                      "Downloading data: 512 bytes ... 0", "\nSuccess. 1"}));
    QTRY_VERIFY(op.ProgressWindow() == nullptr);
  }

  // Cancel, or Escape, during a download asks the engine to stop; the dialog stays and shows
  // the final text, and only then closes with OK.
  void cancelDuringADownloadStopsItAndKeepsTheDialog() {
    GuiOperator& op = frame_->Operator();
    // Kept so that it can be put back at the end. The function set below refers to local variables
    // of this test, while the operator lives on until cleanup().
    const std::function<void()> engineCancel = op.cancelDownload;
    int cancels = 0;
    // Takes the engine's part: it sends the final text from inside the key press or click. When
    // click() or keyClick() returns, the dialog therefore already shows that text, and the
    // responder can record it without waiting.
    op.cancelDownload = [&] {
      ++cancels;
      op.ProgressUpdate("\r\nThe download was cancelled. The 12 logs received so far have been kept.",
                        true);
    };
    // One round with the button and one with Escape; both must lead to the same states and to one
    // call of the cancel function each.
    for (const bool byEscape : {false, true}) {
      QStringList states;
      ModalResponder responder([&](QWidget* w) {
        auto* dialog = qobject_cast<CMsgDlg*>(w);
        if (!dialog || !states.isEmpty()) return false;
        states << QString("ok %1, cancel %2")
                      .arg(dialog->OkButton()->isEnabled())
                      .arg(dialog->CancelButton()->isEnabled());
        if (byEscape) {
          QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
          dialog->CancelButton()->click();
        }
        // The dialog has to be still visible after the cancel, now with the reason and an enabled
        // OK. It is the click on OK that closes it.
        states << QString("%1 visible %2, ok %3")
                      .arg(dialog->Text())
                      .arg(dialog->isVisible())
                      .arg(dialog->OkButton()->isEnabled());
        dialog->OkButton()->click();
        return true;
      });
      op.OpenProgressDialog("Downloading data, please wait...");
      QTRY_COMPARE(states, QStringList({"ok 0, cancel 1",
                                    "\nThe download was cancelled. The 12 logs received so far have "
                                    "been kept. visible 1, ok 1"}));
    }
    QCOMPARE(cancels, 2);
    op.cancelDownload = engineCancel;
    QTRY_VERIFY(op.ProgressWindow() == nullptr);
  }

  void aDownloadEndingWithoutFinalTextFreesItsDialog() {
    GuiOperator& op = frame_->Operator();
    QStringList states;
    // What goes wrong while the dialog is open; set anew for each of the two rounds. The responder
    // runs it once and clears it.
    std::function<void()> ending;
    ModalResponder responder([&](QWidget* w) {
      auto* dialog = qobject_cast<CMsgDlg*>(w);
      if (!dialog) return false;
      if (ending) {
        // Brings the dialog into the middle of a download, with a progress text and disabled
        // buttons. After the ending, the same text must still be there, now with the buttons on.
        op.ProgressUpdate("Downloading data: 64 bytes ...", false);
        ending();
        ending = nullptr;
        states << QString("%1 %2").arg(dialog->Text()).arg(dialog->ButtonsEnabled());
        if (!PressButton(w, "OK")) dialog->done(QDialog::Rejected);  // no hang when it fails
        return true;
      }
      // With the ending spent, any further dialog of this class is simply answered with OK, so
      // that it cannot hold up the round that follows.
      return PressButton(w, "OK");
    });
    // The logger went quiet: the exchange ends without a final update.
    ending = [&] { op.ExchangeFinished(Exchange::Download, Status::Failed(FailureKind::Timeout)); };
    op.OpenProgressDialog("Downloading data, please wait...");
    QTRY_COMPARE(states.size(), 1);
    // The first dialog must be gone before the second round, or its state would mix with that of
    // the next one.
    QTRY_VERIFY(op.ProgressWindow() == nullptr);
    // The cable is pulled during a download.
    ending = [&] { op.ConnectionChanged(false); };
    op.OpenProgressDialog("Begin to download logs from the logger. Please wait...");
    QTRY_COMPARE(states, QStringList({"Downloading data: 64 bytes ... 1", "Downloading data: 64 bytes ... 1"}));
  }

  // The dialogs return at once; their answers come when a button is pressed, one dialog at a
  // time in the order they were asked.
  void messageDialogTellsWhichButton() {
    GuiOperator& op = frame_->Operator();
    QStringList buttons = {"Cancel", "OK"};
    // The list is tested for emptiness first because takeFirst() must not be called on an empty
    // list. Each call takes one name off it, so the buttons are pressed in the order listed.
    ModalResponder responder([&](QWidget* w) { return !buttons.isEmpty() && PressButton(w, buttons.takeFirst()); });
    std::vector<bool> answers;
    op.Ask("Are you sure to delete the log file a_b.dtrl?", [&](bool ok) { answers.push_back(ok); });
    op.Ask("line one\r\nline two", [&](bool ok) { answers.push_back(ok); });
    QVERIFY(answers.empty());  // nothing waited inside the calls
    QTRY_COMPARE(answers.size(), std::size_t{2});
    // Cancel was pressed for the first question and OK for the second, so false then true shows
    // that each answer reached its own callback in the order asked.
    QCOMPARE(answers, (std::vector<bool>{false, true}));
    QCOMPARE(responder.seen, QStringList({"Are you sure to delete the log file a_b.dtrl?",
                                          "line one\nline two"}));
    QVERIFY(!op.DialogsPending());
  }

  void questionsAndChoicesReturnTheButtonPressed() {
    GuiOperator& op = frame_->Operator();
    // One button for each of the five dialogs below, in the same order: two questions, one choice
    // of logs to delete and two choices of logs to download. "Exit" in the last one comes back as
    // LogKindChoice::Cancel.
    QStringList buttons = {"Yes", "No", "Manu", "Auto", "Exit"};
    ModalResponder responder([&](QWidget* w) { return !buttons.isEmpty() && PressButton(w, buttons.takeFirst()); });
    QStringList answers;
    const auto yesNo = [&](bool yes) { answers << (yes ? "yes" : "no"); };
    const auto kind = [&](LogKindChoice choice) {
      answers << (choice == LogKindChoice::Auto ? "auto" : choice == LogKindChoice::Manu ? "manu" : "cancel");
    };
    op.Question("Do you want to delete all logs from memory?", "Delete", yesNo);
    op.Question("Do you want to delete all logs from memory?", "Delete", yesNo);
    op.AskDeleteKind("Please make sure to delete the logs from the logger.", kind);
    op.AskDownloadKind(kind);
    op.AskDownloadKind(kind);
    QTRY_COMPARE(answers.size(), 5);
    QCOMPARE(answers, QStringList({"yes", "no", "manu", "auto", "cancel"}));
  }

  // Enter and Escape answer every question that deletes with No or Cancel.
  void deleteQuestionsKeepTheLogsOnEnterAndEscape() {
    GuiOperator& op = frame_->Operator();
    QStringList answers;
    int expected = 0;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
      // The key goes to the widget that has the focus, as it would from a keyboard, so the result
      // depends on the dialog's real default button. Until the focus is inside this dialog the
      // function returns false and presses nothing.
      ModalResponder responder([key](QWidget* w) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != w) return false;
        QTest::keyClick(focus, key);
        return true;
      });
      op.Question("Do you want to delete all logs from memory?", "Delete",
                  [&](bool yes) { answers << (yes ? "yes" : "no"); });
      op.OfferDelete("Succeeded to setup the logger. Would you like to delete all the old logs?",
                     [&](bool ok) { answers << (ok ? "ok" : "cancel"); });
      op.AskDeleteKind("Please make sure to delete the logs from the logger.", [&](LogKindChoice c) {
        answers << (c == LogKindChoice::Cancel ? "cancel" : "delete");
      });
      // Three dialogs are asked per key. Waiting for them inside the loop keeps this round's
      // responder alive until the last of them is answered; the next round brings its own with the
      // other key.
      expected += 3;
      QTRY_COMPARE(answers.size(), expected);
    }
    QCOMPARE(answers, QStringList({"no", "cancel", "cancel", "no", "cancel", "cancel"}));
  }

  void commProgressBarRunsOddPositions() {
    GuiOperator& op = frame_->Operator();
    op.ShowCommProgress("Read properties...");
    CCommProgressDlg* comm = op.CommProgress();
    QVERIFY(comm->isVisible());
    QCOMPARE(comm->windowTitle(), QStringLiteral("COMM"));
    QCOMPARE(comm->Prompt(), QStringLiteral("Read properties..."));
    QList<int> positions;
    // The bar moves two at a time from 1. The 16th step reaches 1 + 15 * 2 = 31, and the 17th
    // starts again at 1.
    for (int i = 0; i < 17; ++i) {
      comm->Advance();
      positions << comm->Position();
    }
    QCOMPARE(positions, QList<int>({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 1}));
    op.HideCommProgress();
    QVERIFY(!comm->isVisible());
  }

  void closeIsRefusedDuringRealtimeSampling() {
    frame_->Config().OperationMode = 4;
    ModalResponder responder([](QWidget* w) { return PressButton(w, "OK"); });
    // close() returns false when the window refuses the close event. The message is waited for
    // separately, as it need not have been shown when close() returns.
    QVERIFY(!frame_->close());
    QVERIFY(frame_->isVisible());
    QTRY_COMPARE(responder.seen, QStringList({"Datrel is reading data in realtiem mode, please stop it, "
                                          "and then exit the program."}));
    // The same window closes once the mode has changed, so the refusal depends on the mode and
    // leaves no lasting block.
    frame_->Config().OperationMode = 2;
    QVERIFY(frame_->close());
  }

  void closeWritesTheSettingsFile() {
    frame_->SettingsRef().BaudRate = 115200;
    frame_->SettingsRef().ShowExcelComma = true;
    QVERIFY(frame_->close());
    // A fresh object, so the values compared below can come from the file alone and not from the
    // settings in memory.
    Settings back;
    QVERIFY(ReadSettingsFile(SettingsFilePath(ConfigDir()), back));
    QCOMPARE(back.BaudRate, 115200);
    QVERIFY(back.ShowExcelComma);
    // The log root was given as a start option in StartApp(), and it is stored like a setting the
    // user chose.
    QCOMPARE(back.LogRoot, LogRoot());
    QCOMPARE(std::filesystem::file_size(SettingsFilePath(ConfigDir())), kSettingsRecordSize);
  }

  void aTooLongFolderIsReportedAndNotWritten() {
    // With the two slashes the path is seven characters over the limit. The window still closes:
    // the settings are lost with a message, but the exit is not blocked.
    frame_->SettingsRef().LogRoot = "/" + std::string(kSettingsMaxPathLength + 5, 'p') + "/";
    ModalResponder responder([](QWidget* w) { return PressButton(w, "OK"); });
    QVERIFY(frame_->close());
    QTRY_COMPARE(responder.seen, QStringList({"File Path too long,save datrel.ini Faild!"}));
    QVERIFY(!std::filesystem::exists(SettingsFilePath(ConfigDir())));
  }

  void catalogTakesEffectEvenWhenCancelled() {
    const std::string chosen = dir_->path().toStdString() + "/chosen";
    std::filesystem::create_directories(chosen);
    WriteLog(chosen + "/Logfiles/1234567890_20180101_0930.dtrl");
    Settings& settings = frame_->SettingsRef();
    // The flag stands for a connected logger, and the two functions replace the folder picker and
    // the refresh of the file list. The picker here returns the chosen folder at once, without a
    // dialog.
    COptionsDlg dialog(settings, true, [&] { return QString::fromStdString(chosen); },
                       [&] { frame_->RunFileListCommand(); }, nullptr);
    QVERIFY(!dialog.DewPoint()->isEnabled());  // connected
    QCOMPARE(dialog.PathField()->text(), QString::fromStdString(LogRoot() + "Logfiles"));
    // The new folder is taken over during this call, not on OK. The reject() after it therefore
    // leaves the setting and the refreshed list as they are.
    dialog.Catalog();
    QCOMPARE(dialog.PathField()->text(), QString::fromStdString(chosen + "/Logfiles"));
    dialog.reject();
    // The chosen path had no slash at its end; the setting has one, as the rest of the program
    // expects it. "Logfiles" belongs to the displayed path and not to the stored root.
    QCOMPARE(settings.LogRoot, chosen + "/");
    QCOMPARE(frame_->FileListPane()->ListedFiles(), QStringList({"1234567890/1234567890_20180101_0930.dtrl"}));
    // After a restart the folder is read back from the settings file.
    QVERIFY(frame_->close());
    app_.reset();
    frame_ = nullptr;
    // No log root is given this time. The folder found after this start must then come from the
    // settings file that close() wrote.
    AppOptions options;
    options.configDir = ConfigDir();
    CLoggerApp again(options);
    QVERIFY(again.InitInstance());
    QCOMPARE(again.SettingsRef().LogRoot, chosen + "/");
  }

  void optionsOkStoresFlagsAndPassword() {
    Settings& settings = frame_->SettingsRef();
    settings.ManagementPassword = "old";
    // Not connected, so the dew point box can be changed, and with no functions for picking a
    // folder or refreshing the list, since neither is used here.
    COptionsDlg dialog(settings, false, {}, {}, nullptr);
    QVERIFY(dialog.DewPoint()->isEnabled());
    // Qt reads a single ampersand as an access key; the doubled one is displayed as "&".
    QCOMPARE(dialog.HighLowLines()->text(), QStringLiteral("Show high&&low lines"));
    // The field starts empty although a password is stored, so the old one is not revealed. The
    // other side of this is checked at the end of the test.
    QVERIFY(dialog.PasswordField()->text().isEmpty());
    QCOMPARE(dialog.PasswordField()->echoMode(), QLineEdit::Password);
    dialog.DewPoint()->setChecked(false);
    dialog.ExcelComma()->setChecked(true);
    dialog.accept();
    QVERIFY(!settings.ShowDewPoint);
    QVERIFY(settings.ShowExcelComma);
    QVERIFY(settings.ManagementPassword.empty());  // OK with an empty box clears it
  }

  // An incomplete download and an import say so in the file list and, once open, in the title;
  // a full download shows as it always did.
  void fileListAndTitleShowTheMarks() {
    const std::string folder = LogRoot() + "Logfiles/";
    WriteLog(folder + "1234567890_20180101_0930.dtrl");
    WriteLog(folder + "1234567890_20180101_0931.dtrl", "20180101093159",
             DownloadCompleteness{3, 60000u, DownloadEnd::Cancelled});
    WriteLog(folder + "1234567890_20180101_0930_import.dtrl", "20180101093059", std::nullopt,
             LogOrigin{"fridge.xlsx"});
    frame_->Action(CommandId::FileList)->trigger();
    CFileListPane* pane = frame_->FileListPane();
    // The expected text of the second column and the expected title for each file. A full download
    // has an empty mark and nothing in brackets in the title.
    const struct {
      const char* name;
      const char* marks;
      const char* title;
    } rows[] = {
        {"1234567890_20180101_0930.dtrl", "", "1234567890_20180101_0930.dtrl - Datrel"},
        {"1234567890_20180101_0931.dtrl", "incomplete", "1234567890_20180101_0931.dtrl (incomplete) - Datrel"},
        {"1234567890_20180101_0930_import.dtrl", "imported",
         "1234567890_20180101_0930_import.dtrl (imported) - Datrel"},
    };
    for (const auto& row : rows) {
      QTreeWidgetItem* item = pane->FindFile(QString::fromLatin1(row.name));
      QVERIFY2(item, row.name);
      QCOMPARE(item->text(1), QString::fromLatin1(row.marks));
      // visualItemRect() is in viewport coordinates, and an item that is scrolled away could not
      // be hit there. The events go to the viewport, the widget that receives the mouse in a
      // scroll area.
      pane->Tree()->scrollToItem(item);
      const QRect rect = pane->Tree()->visualItemRect(item);
      QTest::mouseClick(pane->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
      QTest::mouseDClick(pane->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
      QCOMPARE(frame_->windowTitle(), QString::fromLatin1(row.title));
    }
  }

  // File names are the file system's bytes: a line break, a terminal's escape or bytes that
  // are no UTF-8 are shown escaped in the list and the title, and the file still opens.
  void hostileFileNamesShowEscapedAndStillOpen() {
    const std::string folder = LogRoot() + "Logfiles/";
    // The group is the part of the name before the underscore, escaped in the same way as the
    // name. In the second row each of the three invalid bytes becomes one replacement character.
    const struct {
      std::string name;
      QString group, shown;
    } rows[] = {
        {"a\nDone_x\x1b]0;PWN\x07.dtrl", QStringLiteral("a\\nDone"), QStringLiteral("a\\nDone_x\\x1b]0;PWN\\x07.dtrl")},
        {"b\xF8\x80\x80_1.dtrl", QStringLiteral("b\uFFFD\uFFFD\uFFFD"), QStringLiteral("b\uFFFD\uFFFD\uFFFD_1.dtrl")},
    };
    for (const auto& row : rows) WriteLog(folder + row.name);
    frame_->Action(CommandId::FileList)->trigger();
    CFileListPane* pane = frame_->FileListPane();
    for (const auto& row : rows) {
      // The lookup takes the name as displayed. That text cannot be turned back into the file's
      // name, because the replacement characters no longer tell which bytes they stand for;
      // opening has to use the original bytes.
      QTreeWidgetItem* item = pane->FindFile(row.shown);
      QVERIFY2(item, qPrintable(row.shown));
      QCOMPARE(item->text(0), row.shown);
      QCOMPARE(item->parent()->text(0), row.group);
      pane->Tree()->scrollToItem(item);
      const QRect rect = pane->Tree()->visualItemRect(item);
      QTest::mouseClick(pane->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
      QTest::mouseDClick(pane->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
      // WriteLog writes three rows, so this count shows that the right bytes reached the file
      // system.
      QCOMPARE(frame_->Data().SampleCount(), 3u);
      QCOMPARE(frame_->windowTitle(), row.shown + QStringLiteral(" - Datrel"));
    }
  }

  void fileListGroupsOpensRenamesAndDeletes() {
    const std::string folder = LogRoot() + "Logfiles/";
    WriteLog(folder + "1234567890_20180101_0930.dtrl");
    WriteLog(folder + "1234567890_20180102_0800.dtrl");
    WriteLog(folder + "0000000001_20180101_0930.dtrl");
    WriteLog(folder + "a_b.dtrl");
    // One name without an underscore and one with nothing after it. Neither may appear in the list
    // below, while the short a_b.dtrl does.
    std::ofstream(folder + "abc.dtrl") << "x";
    std::ofstream(folder + "x_.dtrl") << "x";
    frame_->Action(CommandId::FileList)->trigger();
    CFileListPane* pane = frame_->FileListPane();
    QCOMPARE(pane->Tree()->topLevelItem(0)->text(0), QStringLiteral("Files"));
    QCOMPARE(pane->ListedFiles(),
             QStringList({"0000000001/0000000001_20180101_0930.dtrl", "1234567890/1234567890_20180101_0930.dtrl",
                          "1234567890/1234567890_20180102_0800.dtrl", "a/a_b.dtrl"}));

    // A double click on a group does nothing; on a file it opens the log.
    QTreeWidgetItem* group = pane->Tree()->topLevelItem(0)->child(1);
    emit pane->Tree()->itemDoubleClicked(group, 0);
    QCOMPARE(frame_->Data().SampleCount(), 0u);
    QTreeWidgetItem* file = pane->FindFile("a_b.dtrl");
    QVERIFY(file);
    pane->Tree()->scrollToItem(file);
    const QRect rect = pane->Tree()->visualItemRect(file);
    // Guards the click itself: with the item out of view the events would miss it, and the failure
    // would look like a file that does not open.
    QVERIFY2(pane->Tree()->viewport()->rect().contains(rect.center()), "the item is not in view");
    QTest::mouseClick(pane->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(pane->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(frame_->Data().SampleCount(), 3u);
    QCOMPARE(frame_->windowTitle(), QStringLiteral("a_b.dtrl - Datrel"));
    QCOMPARE(frame_->DocumentFile().CurrentFilePath, folder + "a_b.dtrl");
    QVERIFY(frame_->Action(CommandId::Save)->isEnabled());

    // The rename box starts from the file's name, its stem selected.
    {
      QString shown;
      QString selected;
      // Answers the rename box by leaving it with reject(). The block ends this responder before
      // the next one with a different answer is set up.
      ModalResponder look([&](QWidget* w) {
        auto* dialog = qobject_cast<CRenameDlg*>(w);
        if (!dialog) return false;
        shown = dialog->Edit()->text();
        selected = dialog->Edit()->selectedText();
        dialog->reject();
        return true;
      });
      pane->RenameFile("a_b.dtrl");
      // Compared without waiting: RenameFile() returns after its box has closed, unlike the
      // questions that are asked through the operator.
      QCOMPARE(shown, QStringLiteral("a_b.dtrl"));
      QCOMPARE(selected, QStringLiteral("a_b"));
      QVERIFY(pane->FindFile("a_b.dtrl"));
    }
    {
      // Enter in the question keeps the file: Cancel is the default of a question that deletes.
      ModalResponder enter([](QWidget* w) {
        QWidget* focus = QApplication::focusWidget();
        if (!qobject_cast<CMsgDlg*>(w) || !focus || focus->window() != w) return false;
        QTest::keyClick(focus, Qt::Key_Return);
        return true;
      });
      pane->DeleteFile("a_b.dtrl");
      QTRY_COMPARE(enter.seen, QStringList({"Are you sure to delete the log file a_b.dtrl?"}));
      // Waits until the question is fully dealt with. Checking for the file sooner would succeed
      // merely because no answer had been acted on yet.
      QTRY_VERIFY(frame_->Operator().DialogsPending() == false);
      QVERIFY(pane->FindFile("a_b.dtrl"));
      QVERIFY(std::filesystem::exists(folder + "a_b.dtrl"));
    }
    ModalResponder responder([](QWidget* w) { return PressButton(w, "OK"); });
    // One name has nothing before the underscore, the other has a different extension. Both are
    // refused with the same message and a_b.dtrl stays, as the valid rename after them shows.
    pane->RenameFileTo("a_b.dtrl", "_x.dtrl");
    pane->RenameFileTo("a_b.dtrl", "x_y.txt");
    QTRY_COMPARE(responder.seen, QStringList({"Invalid new file name.", "Invalid new file name."}));
    pane->RenameFileTo("a_b.dtrl", "c_d.dtrl");
    QVERIFY(pane->FindFile("c_d.dtrl"));
    QVERIFY(!pane->FindFile("a_b.dtrl"));
    // Renaming onto an existing name keeps both files.
    pane->RenameFileTo("c_d.dtrl", "1234567890_20180101_0930.dtrl");
    QVERIFY(pane->FindFile("c_d.dtrl"));
    pane->DeleteFile("c_d.dtrl");
    QTRY_VERIFY(!pane->FindFile("c_d.dtrl"));
    QCOMPARE(responder.seen.last(), QStringLiteral("Are you sure to delete the log file c_d.dtrl?"));
    QVERIFY(!pane->FindFile("c_d.dtrl"));
    QVERIFY(!std::filesystem::exists(folder + "c_d.dtrl"));
    // The log in use keeps its name and its rows.
    QCOMPARE(frame_->DocumentFile().CurrentFilePath, folder + "a_b.dtrl");
    QCOMPARE(frame_->Data().SampleCount(), 3u);
  }

  void aFileThatCannotBeReadKeepsTheLogInUse() {
    const std::string folder = LogRoot() + "Logfiles/";
    WriteLog(folder + "1234567890_20180101_0930.dtrl");
    // The name has the form the list expects, so it is the content that makes opening fail.
    std::ofstream(folder + "9999999999_20180101_0930.dtrl") << "not a log";
    frame_->RunFileListCommand();
    QVERIFY(frame_->OpenFromFileList("1234567890_20180101_0930.dtrl"));
    ModalResponder responder([](QWidget* w) { return PressButton(w, "OK"); });
    QVERIFY(!frame_->OpenFromFileList("9999999999_20180101_0930.dtrl"));
    QTRY_COMPARE(responder.seen.size(), 1);
    // The name and the rows are both checked, since a failed load must not leave the document with
    // one of the two already replaced.
    QCOMPARE(frame_->DocumentFile().CurrentFileName, std::string("1234567890_20180101_0930.dtrl"));
    QCOMPARE(frame_->Data().SampleCount(), 3u);
  }

  void commandLineFileIsOpenedAndRemembered() {
    const std::string path = dir_->path().toStdString() + "/elsewhere/5555555555_20180101_0930.dtrl";
    WriteLog(path);
    // The application from init() is closed and destroyed first, because the file is passed as a
    // start option and so needs a new start.
    QVERIFY(frame_->close());
    app_.reset();
    frame_ = nullptr;
    AppOptions options;
    options.configDir = ConfigDir();
    options.logRoot = LogRoot();
    options.file = path;
    app_ = std::make_unique<CLoggerApp>(options);
    QVERIFY(app_->InitInstance());
    frame_ = app_->MainFrame();
    app_->ShowMainWindow(false);
    QCOMPARE(frame_->Data().SampleCount(), 3u);
    QCOMPARE(frame_->windowTitle(), QStringLiteral("5555555555_20180101_0930.dtrl - Datrel"));
    // The newest entry comes first in the recent files. A file outside the log root is remembered
    // with its full path.
    QCOMPARE(frame_->RecentFiles().value(0), QString::fromStdString(path));
    // The placeholder names the log until a graph view takes its place.
    auto* placeholder = qobject_cast<QLabel*>(frame_->GraphView());
    if (placeholder && placeholder->objectName() == QStringLiteral("DocumentPlaceholder")) {
      QVERIFY(placeholder->text().startsWith("5555555555_20180101_0930.dtrl"));
    } else {
      QVERIFY(frame_->GraphView() && frame_->GraphView()->isVisible());
    }
  }

  void windowSizeAndDocksComeBackAfterARestart() {
    // Four fifths of the screen: 1920 x 1080 gives 1536 x 864. For 1280 x 800 the height would be
    // 640 and is raised to 700. On 800 x 600 the raised size is cut back to the whole screen.
    QCOMPARE(FirstStartSize(QSize(1920, 1080)), QSize(1536, 864));
    QCOMPARE(FirstStartSize(QSize(1280, 800)), QSize(1024, 700));
    QCOMPARE(FirstStartSize(QSize(800, 600)), QSize(800, 600));
    // A first start (no window manager here) takes the first-start size, not a default.
    QVERIFY(frame_->screen());
    QCOMPARE(frame_->size(), FirstStartSize(frame_->screen()->availableGeometry().size()));

    // Differs from the first-start size, so finding it after the restart shows that it was
    // restored and not computed again.
    frame_->resize(760, 560);
    QDockWidget* files = frame_->Dock(PaneId::FileList);
    QVERIFY(files->isVisible());
    frame_->resizeDocks({files}, {420}, Qt::Horizontal);
    // The layout may be applied after the call and may shift the width by a pixel or two, hence
    // the wait and the tolerance.
    QTRY_VERIFY(std::abs(files->width() - 420) <= 2);
    QVERIFY(frame_->close());
    app_.reset();
    frame_ = nullptr;
    StartApp();
    QCOMPARE(frame_->size(), QSize(760, 560));
    files = frame_->Dock(PaneId::FileList);
    QVERIFY(files->isVisible());
    QTRY_VERIFY2(std::abs(files->width() - 420) <= 2, qPrintable(QString::number(files->width())));
  }

  void recentFilesKeepEight() {
    // Ten files are opened and eight are kept, newest first: 9 down to 2. Files 0 and 1, the
    // oldest, have dropped out.
    for (int i = 0; i < 10; ++i) {
      const std::string path = dir_->path().toStdString() + "/r/" + std::to_string(i) + "_20180101_0930.dtrl";
      WriteLog(path);
      QVERIFY(frame_->OpenDocument(QString::fromStdString(path)));
    }
    const QStringList recent = frame_->RecentFiles();
    QCOMPARE(recent.size(), 8);
    QVERIFY(recent.first().endsWith("/9_20180101_0930.dtrl"));
    QVERIFY(recent.last().endsWith("/2_20180101_0930.dtrl"));
  }

  // A log opened from the file list joins File > Recent, and the menu item opens it again.
  void filesOpenedFromTheFileListJoinRecent() {
    const std::string folder = LogRoot() + "Logfiles/";
    const std::string path = folder + "1234567890_20180101_0930.dtrl";
    WriteLog(path);
    frame_->Action(CommandId::FileList)->trigger();
    CFileListPane* pane = frame_->FileListPane();
    QTreeWidgetItem* file = pane->FindFile("1234567890_20180101_0930.dtrl");
    QVERIFY(file);
    pane->Tree()->scrollToItem(file);
    const QPoint centre = pane->Tree()->visualItemRect(file).center();
    QTest::mouseClick(pane->Tree()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(pane->Tree()->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(frame_->Data().SampleCount(), 3u);

    QMenu* recent = nullptr;
    // Takes the entry named "Recent" that really has a submenu.
    for (QAction* item : MenuNamed(*frame_, "File")->actions()) {
      if (item->menu() && item->text() == QStringLiteral("Recent")) recent = item->menu();
    }
    QVERIFY(recent);
    QVERIFY(recent->isEnabled());
    const QString shown = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    // The entry is numbered, with the digit as its access key, and shows the absolute path.
    QCOMPARE(MenuTexts(recent), QStringList({QStringLiteral("&1 ") + shown}));

    // Empties the document first, so the three rows counted afterwards can only come from the menu
    // entry.
    frame_->Action(CommandId::New)->trigger();
    QCOMPARE(frame_->Data().SampleCount(), 0u);
    recent->actions().first()->trigger();
    QCOMPARE(frame_->Data().SampleCount(), 3u);
    QCOMPARE(frame_->windowTitle(), QStringLiteral("1234567890_20180101_0930.dtrl - Datrel"));
  }

  // The readouts of the log shown before do not stay in the status bar when another one is
  // opened, from the file list, File > Open or New.
  void readoutsGoWhenAnotherLogIsOpened() {
    const std::string folder = LogRoot() + "Logfiles/";
    WriteLog(folder + "1234567890_20180101_0930.dtrl");
    WriteLog(folder + "1234567890_20180102_0800.dtrl", "20180102080059");
    auto* view = qobject_cast<CLoggerView*>(frame_->GraphView());
    QVERIFY(view);
    frame_->resize(1000, 700);
    // Moves the mouse over the plot without a real pointer. The image is rendered first so that
    // Plot() describes the current size. The position, one pixel inside the right edge at half
    // height, belongs to the last row of the log; sendEvent() delivers it before returning, so the
    // readouts can be compared at once.
    const auto hover = [&] {
      view->RenderImage();
      const PlotRect plot = view->Plot();
      const QPointF at(plot.right - 1, (plot.top + plot.bottom) / 2);
      QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view, &move);
    };
    const auto readouts = [&] {
      QStringList texts;
      // The time pane and the eight channel panes, which stand next to each other: nine texts,
      // matching the nine empty strings they are compared with.
      for (int pane = kStatusTimePane; pane <= kStatusFirstChannelPane + 7; ++pane) {
        texts << frame_->StatusPaneLabel(pane)->text().trimmed();
      }
      return texts;
    };
    const QStringList empty(9, QString());
    // Three ways of replacing the log. The QVERIFY inside a function leaves that function alone;
    // the comparison after open() still runs.
    const std::vector<std::function<void()>> opens = {
        [&] { QVERIFY(frame_->OpenFromFileList("1234567890_20180102_0800.dtrl")); },
        [&] { QVERIFY(frame_->OpenDocument(QString::fromStdString(folder + "1234567890_20180102_0800.dtrl"))); },
        [&] { frame_->Action(CommandId::New)->trigger(); },
    };
    for (const auto& open : opens) {
      QVERIFY(frame_->OpenFromFileList("1234567890_20180101_0930.dtrl"));
      hover();
      // Makes sure that there are readouts to lose. If the hover had done nothing, the panes would
      // be empty already and the check after open() would prove nothing.
      QCOMPARE(frame_->StatusPaneLabel(kStatusTimePane)->text(), QStringLiteral("2018-01-01 09:30:59"));
      QCOMPARE(frame_->StatusPaneLabel(kStatusFirstChannelPane)->text(), QString::fromUtf8("21.5 \u00B0C"));
      open();
      QCOMPARE(readouts(), empty);
    }
  }

  void parsesTheCommandLine() {
    QString error;
    auto options = ParseAppArguments({"--config-dir", "/c", "--log-root", "/r", "--port", "/dev/pts/3",
                                      "--connect", "log.dtrl"}, error);
    QVERIFY(options);
    QCOMPARE(QString::fromStdString(options->configDir), QStringLiteral("/c"));
    QCOMPARE(QString::fromStdString(options->logRoot), QStringLiteral("/r"));
    QCOMPARE(QString::fromStdString(options->port), QStringLiteral("/dev/pts/3"));
    QCOMPARE(QString::fromStdString(options->file), QStringLiteral("log.dtrl"));
    QVERIFY(options->connect);
    // An option without its value gives no options at all, and the error text is filled in. An
    // unknown option is refused in the same way further down.
    QVERIFY(!ParseAppArguments({"--log-root"}, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!ParseAppArguments({"--bogus"}, error));
  }

  void portDialogRemembersTheLastPortListedOrThePick() {
    int port = 3;
    {
      // The dialog writes into the port variable it is given. Port 3 is not in the list, so the
      // constructor already changes it to the last one listed, 31; picking an entry changes it at
      // once, with no button needed.
      CDSLCom dialog({{11, "COM11  /dev/ttyACM0"}, {31, "COM31  /dev/ttyUSB0"}}, port, nullptr);
      QCOMPARE(dialog.windowTitle(), QStringLiteral("USB COMM Port"));
      QCOMPARE(port, 31);  // also when the operator leaves with "Exit"
      dialog.List()->setCurrentIndex(0);
      QCOMPARE(port, 11);
    }
    // With no ports to list there is nothing to fall back on, and the number from before stays.
    CDSLCom none({}, port, nullptr);
    QCOMPARE(port, 11);
  }

  // Comm > Port opens on the port in use or last used, also a device listed after the start;
  // the last port found is taken only when that one is not there.
  void portDialogOpensOnThePortLastUsed() {
    const std::string first = dir_->path().toStdString() + "/bench-a";
    const std::string second = dir_->path().toStdString() + "/bench-b";
    // Written after the application has started, so the dialog must read the list again when it
    // opens. The two paths get the numbers 51 and 52 in the order of the lines.
    std::ofstream(ConfigDir() + "/ports") << first << "\n" << second << "\n";
    struct Case {
      int remembered;
      QString shown;
      int after;
    };
    // The first case is the telling one: 51 is not the last port found, so falling back on the
    // last one would show COM52 instead.
    const Case cases[] = {
        {51, QStringLiteral("COM51  ") + QString::fromStdString(first), 51},
        {52, QStringLiteral("COM52  ") + QString::fromStdString(second), 52},
    };
    for (const Case& c : cases) {
      frame_->SettingsRef().PortNumber = c.remembered;
      QString shown;
      ModalResponder responder([&](QWidget* w) {
        auto* dialog = qobject_cast<CDSLCom*>(w);
        if (!dialog) return false;
        shown = dialog->List()->currentText();
        // The dialog is left without a pick, so the port number compared below is what opening it
        // has chosen.
        return PressButton(w, "Exit");
      });
      frame_->Action(CommandId::Port)->trigger();
      QTRY_VERIFY(!shown.isEmpty());
      QCOMPARE(shown, c.shown);
      QCOMPARE(frame_->SettingsRef().PortNumber, c.after);
    }
  }

  void aboutBoxNamesTheProduct() {
    QStringList labels;
    ModalResponder responder([&](QWidget* w) {
      if (!qobject_cast<CAboutDlg*>(w)) return false;
      for (QLabel* label : w->findChildren<QLabel*>()) labels << label->text();
      return PressButton(w, "OK");
    });
    frame_->Action(CommandId::About)->trigger();
    // Compared without waiting: the action returns once the about box has closed, and by then the
    // responder has collected all its labels.
    QVERIFY(labels.contains(QStringLiteral("Datrel 1.5.5 VARDA")));
    // The program's own version and address; no made-up telephone or fax numbers.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(ProgramVersion()).hasMatch());
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QString& t) { return t.contains(ProgramVersion()); }));
    QVERIFY(std::none_of(labels.begin(), labels.end(),
                         [](const QString& t) { return t.contains("Tel:") || t.contains("Fax:") || t.contains("example"); }));
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QString& t) { return t.contains("mailto:"); }));
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](const QString& t) { return t.contains("color:#0080ff") && t.contains("href="); }));
  }

  // Help shows the manual in the program's own window: no web browser is needed.
  void helpShowsTheManualInItsOwnWindow() {
    QVERIFY(frame_->ManualPath().endsWith(QStringLiteral("docs/manual/index.html")));
    frame_->Action(CommandId::Help)->trigger();
    QDialog* help = frame_->HelpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    auto* browser = help->findChild<QTextBrowser*>();
    QVERIFY(browser);
    QCOMPARE(browser->documentTitle(), QStringLiteral("Datrel manual"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("stand-alone USB data loggers")));
    // Pressing F1 again raises the same window.
    frame_->Action(CommandId::Help)->trigger();
    // The same pointer means that no second window was made.
    QCOMPARE(frame_->HelpWindow(), help);
  }

  // While Connect waits for the rest of a cancelled download, the COMM window says so and offers
  // Cancel (the button or Esc), once; the ordinary prompt offers nothing to cancel.
  void commWindowOffersCancelWhileTheRestOfADownloadRunsOut() {
    int cancels = 0;
    // Counts the requests in place of the engine's own cancel function, which would need a
    // connection attempt to stop.
    frame_->Operator().cancelConnect = [&] { ++cancels; };
    CCommProgressDlg* comm = frame_->Operator().CommProgress();
    frame_->Operator().ShowCommProgress("Connect to the logger. COM:51, Baud:19200");
    QVERIFY(comm->isVisible());
    QVERIFY(!comm->CancelButton()->isVisible());

    // One round with the button and one with Escape. The cancellable prompt is shown anew in each
    // round because a cancel hides the button, so the same wait cannot be cancelled twice from it.
    for (const bool byKey : {false, true}) {
      frame_->Operator().ShowCancellableCommProgress(
          "Connect to the logger. COM:51, Baud:19200\r\nThe logger is still sending the rest");
      QCOMPARE(comm->Prompt(), QStringLiteral("Connect to the logger. COM:51, Baud:19200\nThe logger is still sending the rest"));
      QVERIFY(comm->CancelButton()->isVisible());
      if (byKey) {
        QTest::keyClick(comm, Qt::Key_Escape);
      } else {
        QTest::mouseClick(comm->CancelButton(), Qt::LeftButton);
      }
      QVERIFY(!comm->CancelButton()->isVisible());
    }
    QCOMPARE(cancels, 2);
    // The ordinary prompt after a cancellable one must not bring the button back.
    frame_->Operator().ShowCommProgress("Connect to the logger. COM:51, Baud:38400");
    QVERIFY(!comm->CancelButton()->isVisible());
    frame_->Operator().HideCommProgress();
  }

  void helpOpensAtASizeThatReads() {
    struct Case {
      QSize screen;
      QSize opened;
    };
    // Two thirds of the width and three quarters of the height: 1920 x 1080 gives 1280 x 810. For
    // 1280 x 800 that would be 853 x 600, which is raised to 1000 x 800.
    const Case cases[] = {
        {{1920, 1080}, {1280, 810}},  // a share of a large screen
        {{1280, 800}, {1000, 800}},   // at least 1000 by 800
        {{800, 600}, {800, 600}},     // never more than the screen
    };
    for (const Case& c : cases) QCOMPARE(HelpViewerSize(c.screen), c.opened);
  }

  // Help opens at a size that reads, and its screenshots fit the page: no sideways scrolling,
  // neither at first nor once the window is made narrower.
  void helpFitsItsPicturesToTheWindow() {
    frame_->Action(CommandId::Help)->trigger();
    QDialog* help = frame_->HelpWindow();
    QVERIFY(help);
    const QSize screen = help->screen()->availableGeometry().size();
    // The lower bound is cut to the screen the test runs on, which may be smaller than 1000 x 800.
    QVERIFY2(help->width() >= std::min(1000, screen.width()) && help->height() >= std::min(800, screen.height()),
             qPrintable(QStringLiteral("%1x%2").arg(help->width()).arg(help->height())));
    auto* browser = help->findChild<QTextBrowser*>();
    QVERIFY(browser);
    // Walks through all text fragments of the page and collects the widths set in the image
    // formats. An image without a width of its own yields 0 here, so the test below for more than
    // 0 also demands that the window has given it one.
    const auto imageWidths = [&] {
      std::vector<double> widths;
      for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
          if (it.fragment().charFormat().isImageFormat()) {
            widths.push_back(it.fragment().charFormat().toImageFormat().width());
          }
        }
      }
      return widths;
    };
    const int opened = help->width();
    // The first width is the one the window opened with; 640 then forces the pictures to be fitted
    // again.
    for (const int width : {opened, 640}) {
      help->resize(width, help->height());
      // Lets the resize and any work queued by it finish, so that the widths are read after the
      // page has been laid out again.
      QTest::qWait(0);
      QApplication::processEvents();
      const std::vector<double> widths = imageWidths();
      // With no images found the loop below would have nothing to check and would pass.
      QVERIFY(widths.size() >= 3);
      for (const double w : widths) {
        QVERIFY2(w > 0 && w <= browser->viewport()->width(),
                 qPrintable(QStringLiteral("image %1 wide in %2").arg(w).arg(browser->viewport()->width())));
      }
      // Command examples may need sideways scrolling in a narrow window; at the first size
      // nothing does.
      if (width == opened) QCOMPARE(browser->horizontalScrollBar()->maximum(), 0);
    }
  }
};

}  // namespace datrel

// Creates the QApplication that widgets need and runs the private slots as tests. The moc output
// is included after it because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_MAIN(datrel::MainFrameTest)
#include "main_frame_test.moc"
