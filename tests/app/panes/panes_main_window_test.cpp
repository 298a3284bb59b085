// The panes and the service dialogs reached from the main window, against the emulator: the
// Property dock holds the family's pane, its Write sends the edited record, and commands
// 32878 and 32891 open the calibration and adjustment dialogs with their password prompts.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "app/panes/adjustment_dialog.h"
#include "app/panes/calibration_dialog.h"
#include "app/panes/property_pane.h"
#include "modal_responder.h"
#include "pane_test_helpers.h"
#include "process.h"
#include "tests/recorded_frames.h"
#include "wire/frame.h"

namespace datrel::test {

namespace {

using Frame = std::vector<std::uint8_t>;

// OK in the confirmation and result dialogs, as the operator presses it.
bool PressOk(QWidget* modal) {
  // A CMsgDlg whose buttons are still disabled is reported as not handled, so the handler can try
  // it again on a later poll.
  if (auto* dialog = qobject_cast<CMsgDlg*>(modal)) return dialog->ButtonsEnabled() && PressButton(modal, "OK");
  if (qobject_cast<QMessageBox*>(modal)) return PressButton(modal, "OK");
  return false;
}

// Clicks once the responder's poll has returned: the click may open a nested modal dialog,
// which the responder must be free to answer.
void ClickLater(QPushButton& button) { QTimer::singleShot(0, &button, &QPushButton::click); }

// The password prompt: types the next password and presses "Validate".
bool EnterPassword(QWidget* modal, QStringList& passwords) {
  // The cast gives null for other dialogs, which leaves them to the caller's next check. Each
  // prompt takes one entry off the caller's list; once the list is empty a further prompt is
  // refused here, since takeFirst needs a non-empty list.
  auto* dialog = qobject_cast<CPasswordDlg*>(modal);
  if (dialog == nullptr || passwords.isEmpty()) return false;
  dialog->PasswordEdit().setText(passwords.takeFirst());
  dialog->ValidateButton().click();
  return true;
}

// What the operator reads in a dialog: the message dialog's text, the message box's text or
// the label of the Auto/Manu/Cancel choice.
QString ShownText(QWidget* dialog) {
  if (auto* message = qobject_cast<CMsgDlg*>(dialog)) return message->Text();
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) return box->text();
  QStringList labels;
  for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
  return labels.join(QLatin1Char('\n'));
}

}  // namespace

class PanesMainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Holds the link, the frame record, the configuration and the log root, so it must outlive both
  // the emulator and the application; its destructor deletes the directory.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<BackgroundProcess> sim_;
  std::unique_ptr<CLoggerApp> app_;
  // Borrowed from app_ and usable only between Start and cleanup.
  CMainFrame* frame_ = nullptr;

  std::string Record() const { return dir_->path().toStdString() + "/frames"; }

  void Start(const std::vector<std::string>& simOptions) {
    dir_ = std::make_unique<QTemporaryDir>();
    std::filesystem::create_directories(dir_->path().toStdString() + "/root");
    const std::string link = dir_->path().toStdString() + "/logger.tty";
    std::vector<std::string> argv{DATREL_SIM_PATH, "--link", link, "--record", Record()};
    argv.insert(argv.end(), simOptions.begin(), simOptions.end());
    sim_ = std::make_unique<BackgroundProcess>(argv);
    // The first line of output serves as the sign that the emulator is up. The application is
    // created after it because its port is the emulator's link.
    QVERIFY2(!sim_->ReadLine().empty(), "the emulator did not start");
    AppOptions options;
    options.configDir = dir_->path().toStdString() + "/config";
    options.logRoot = dir_->path().toStdString() + "/root/";
    options.port = link;
    app_ = std::make_unique<CLoggerApp>(options);
    QVERIFY(app_->InitInstance());
    frame_ = app_->MainFrame();
    frame_->SettingsRef().ShowDeleteAfterSync = false;
    app_->ShowMainWindow(false);
  }

  void ConnectAndRead() {
    // The spy has to exist before the command is triggered, or a signal emitted during the trigger
    // would be lost.
    QSignalSpy finished(&frame_->Operator(), &GuiOperator::exchangeFinished);
    frame_->Action(CommandId::Connect)->trigger();
    // Other exchanges may finish as well, so the whole list is searched for the configuration read
    // on each try while the event loop keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(finished.begin(), finished.end(),
                    [](const QList<QVariant>& a) { return a[0].toInt() == int(Exchange::ConfigRead); }),
        20000);
    frame_->RefreshCommandStates();
  }

  // Reads the record anew on each call, so it can be polled while the emulator is still writing.
  std::vector<Frame> Received(std::uint8_t command) const {
    return ReadRecordedFrames(Record(), command);
  }

 private slots:
  void cleanup() {
    // The application goes first because it uses the emulator's link, and the directory last
    // because both keep files in it. The test on sim_ covers a Start that ended before the process
    // was created.
    app_.reset();
    frame_ = nullptr;
    if (sim_) sim_->Stop();
    sim_.reset();
    dir_.reset();
  }

  void propertyDockHoldsTheFamilysPane() {
    Start({"--profile", "kd21", "--cfg", "LogInterval=123"});
    ModalResponder responder(PressOk);
    ConnectAndRead();
    QDockWidget* dock = frame_->Dock(PaneId::Property);
    QVERIFY(dock->isVisible());
    auto* pane = qobject_cast<PropertyPane*>(dock->widget());
    QVERIFY(pane != nullptr);
    QCOMPARE(pane->Family(), ConfigFamily::KD21);
    QCOMPARE(dock->windowTitle(), QString("Setup (USB Normal)"));
    // The 123 given to the emulator can reach item 114 only through the configuration read, so
    // this also proves that the pane was refreshed after it.
    QCOMPARE(Shown(pane->Grid(), 114), QString("123"));

    // The Property command shows the same pane again.
    frame_->Action(CommandId::Property)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), 20000);
    QCOMPARE(dock->widget(), pane);

    QVERIFY(TypeInto(pane->Grid(), 114, "600"));
    // A new spy, so the exchanges of the connection cannot satisfy the wait below.
    QSignalSpy finished(&frame_->Operator(), &GuiOperator::exchangeFinished);
    pane->Button(kWriteButton)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(finished.begin(), finished.end(),
                    [](const QList<QVariant>& a) { return a[0].toInt() == int(Exchange::ConfigWrite) && a[1].toBool(); }),
        20000);
    const std::vector<Frame> writes = Received(0x55);
    QCOMPARE(writes.size(), std::size_t{1});
    const Frame& frame = writes[0];
    // The logging interval is little-endian in bytes 49 to 52: 600 is 0x258, sent as 58 02 00 00.
    QCOMPARE(frame[49] | frame[50] << 8 | frame[51] << 16 | frame[52] << 24, 600);
  }

  // Enter on every dialog that follows a Write, as a hurried operator presses it: the offer to
  // delete comes right after the write's result, tells how many logs are still on the logger,
  // and its default keeps them.
  void enterAfterWriteKeepsTheLogs_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("dialogs");
    const QString count = QStringLiteral("\nThe logger holds 10 logs that were not downloaded.");
    QTest::newRow("PV608, Delete dialog")
        << "pv608"
        << QStringList{"Synchronize the configuration to the logger?", "Success!",
                       "Please make sure to delete the logs from the logger." + count};
    QTest::newRow("PV608 long, Yes/No question")
        << "pv608-long"
        << QStringList{"Synchronize the configuration to the logger?",
                       "Succeed to synchronize the configuration to the logger.",
                       "Do you want to delete all logs from memory?" + count};
    QTest::newRow("KD10, question after the write")
        << "kd10"
        << QStringList{"\nAre you sure to synchronize the configuration to the logger?",
                       "Succeeded to setup the logger. Would you like to delete all the old logs?" +
                           count};
  }

  void enterAfterWriteKeepsTheLogs() {
    QFETCH(QString, profile);
    QFETCH(QStringList, dialogs);
    Start({"--profile", profile.toStdString(), "--logs", "10"});
    frame_->SettingsRef().ShowDeleteAfterSync = true;
    ConnectAndRead();
    auto* pane = qobject_cast<PropertyPane*>(frame_->Dock(PaneId::Property)->widget());
    QVERIFY(pane != nullptr);
    pane->Button(kWriteButton)->trigger();

    QStringList seen;
    for (int press = 0; press < dialogs.size(); ++press) {
      QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 20000);
      QWidget* modal = QApplication::activeModalWidget();
      seen << ShownText(modal);
      // Each dialog comes up in front, with the keyboard: Enter goes where the operator types.
      QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
                  QApplication::focusWidget()->window() == modal);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QTRY_VERIFY(QApplication::activeModalWidget() != modal);
    }
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The next Download asks nothing about deleting and brings all ten logs.
    ModalResponder responder([](QWidget* modal) {
      if (modal->windowTitle() == "Download Logs") return PressButton(modal, "Auto");
      return qobject_cast<CMsgDlg*>(modal) != nullptr && PressOk(modal);
    });
    frame_->RefreshCommandStates();
    frame_->Action(CommandId::Download)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(frame_->Data().SampleCount(), 10u, 20000);
    for (std::uint8_t erase : {0x59, 0x72, 0x5D}) QVERIFY(Received(erase).empty());
    QVERIFY(!responder.seen.join("|").contains("delete"));
    QCOMPARE(seen, dialogs);
  }

  void calibrationCommand() {
    Start({"--profile", "pv608", "--calibration", "1,2,10.5,11"});
    QStringList passwords{"KIRTH", "pellun"};
    int step = 0;
    QString readValue;
    // The handler is a small state machine run by the responder while the dialog is open. It
    // relies on being called again for the same dialog after it returns false.
    ModalResponder responder([&](QWidget* modal) {
      if (EnterPassword(modal, passwords) || PressOk(modal)) return true;
      auto* dialog = qobject_cast<CCaliDlg*>(modal);
      if (dialog == nullptr) return false;
      // Read, then change a value and Sync, then Exit; each step once the last one is through.
      if (step == 0) {
        // The step moves on before the click is queued, so another poll cannot queue the same
        // click twice.
        step = 1;
        ClickLater(dialog->ReadButton());
      } else if (step == 1 && dialog->OutcomeText() == "Success!") {
        step = 2;
        // Kept in a local because the dialog is closed by the time the value is compared.
        readValue = dialog->ValueEdit(0, 0, false).text();
        dialog->ValueEdit(0, 1, true).setText("-1.25");
        ClickLater(dialog->SyncButton());
      } else if (step == 2 && dialog->OutcomeText() == "Success!") {
        step = 3;
        // Closing the dialog lets the Calibration trigger below return.
        dialog->reject();
        return true;
      }
      return false;
    });
    ConnectAndRead();
    QVERIFY(frame_->Action(CommandId::Calibration)->isEnabled());
    frame_->Action(CommandId::Calibration)->trigger();
    QCOMPARE(step, 3);
    QCOMPARE(readValue, QString("10.5"));
    // An empty list shows that both passwords were asked for.
    QVERIFY(passwords.isEmpty());
    QCOMPARE(Received(0x10).size(), std::size_t{1});
    const std::vector<Frame> writes = Received(0x12);
    QCOMPARE(writes.size(), std::size_t{1});
    QCOMPARE(writes[0].size(), std::size_t{43});
    // Values travel as signed little-endian tenths, so 10.5 arrives as 105.
    QCOMPARE(static_cast<std::int16_t>(writes[0][18] | writes[0][19] << 8), std::int16_t{105});
    // Point 1's second value lies at 18 + 1 * 4 + 2 = 24. The -1.25 typed there becomes -12, and
    // the cast to 16 bits restores the sign.
    QCOMPARE(static_cast<std::int16_t>(writes[0][24] | writes[0][25] << 8), std::int16_t{-12});
  }

  void adjustmentCommand() {
    Start({"--profile", "kd10"});
    int step = 0;
    ModalResponder responder([&](QWidget* modal) {
      if (PressOk(modal)) return true;
      auto* dialog = qobject_cast<CKD10adjustDlg*>(modal);
      if (dialog == nullptr) return false;
      if (step == 0) {
        // A wrong password first: nothing may be sent.
        step = 1;
        // Typed once only: the value must survive the refused attempt, because the next step
        // replaces nothing but the password.
        dialog->ValueEdit(0).setText("1.5");
        dialog->PasswordEdit().setText("guess");
        ClickLater(dialog->WriteButton());
      } else if (step == 1) {
        step = 2;
        dialog->PasswordEdit().setText("BQ27VX");
        ClickLater(dialog->WriteButton());
      } else if (step == 2 && frame_->Engine().State().PendingCommand == 0 && !Received(0x12).empty()) {
        // Reached once the frame is on record and the engine no longer waits for a reply, so the
        // dialog is not closed in the middle of the exchange.
        step = 3;
        dialog->reject();
        return true;
      }
      return false;
    });
    ConnectAndRead();
    QVERIFY(frame_->Action(CommandId::Adjustment)->isEnabled());
    frame_->Action(CommandId::Adjustment)->trigger();
    QCOMPARE(step, 3);
    QVERIFY(responder.seen.contains("password error."));
    // The success message may appear after the dialog has closed, so it is waited for and not read
    // at once.
    QTRY_VERIFY_WITH_TIMEOUT(responder.seen.contains("Succeeded adjust kd10"), 20000);
    const std::vector<Frame> writes = Received(0x12);
    // A single frame for two presses of Write proves that the refused one sent nothing.
    QCOMPARE(writes.size(), std::size_t{1});
    QCOMPARE(writes[0].size(), std::size_t{45});
    // The first value starts at byte 16, and 1.5 is sent as 15 tenths.
    QCOMPARE(static_cast<std::int16_t>(writes[0][16] | writes[0][17] << 8), std::int16_t{15});
  }
};

}  // namespace datrel::test

QTEST_MAIN(datrel::test::PanesMainWindowTest)
#include "panes_main_window_test.moc"
