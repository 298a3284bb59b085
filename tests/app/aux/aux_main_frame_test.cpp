// The auxiliary setups reached from the main window, against datrel-sim: the commands open
// their dialogs, the "Channels Setup" pane holds the KD21 channel form, and the frames the
// emulator received are checked.
#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/aux/aux_dialogs.h"
#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "emulated_window.h"
#include "tests/recorded_frames.h"
#include "wire/frame.h"

namespace datrel {

using test::ModalResponder;
using test::PressButton;
using Bytes = std::vector<std::uint8_t>;

// Each test starts the emulator and main window with its own options, reads the configuration, and
// then works through the window's actions. Follow-up reads have to finish first, since the dialogs
// show what those reads left in the engine.
class AuxMainFrameTest : public QObject {
  Q_OBJECT

 private:
  test::EmulatedWindow window_;
  // Borrowed from window_; valid from Start until cleanup.
  CMainFrame* frame_ = nullptr;

  void Start(const std::vector<std::string>& simOptions) {
    window_.Start(simOptions);
    frame_ = window_.Frame();
  }

  // Also waits for the setup that the read of the configuration asks for.
  void ConnectAndRead() {
    window_.ConnectAndReadProperties();
    QTRY_VERIFY_WITH_TIMEOUT(!frame_->Engine().Aux().ReadOutstanding, 10000);
    // Brings the actions up to date with the logger just read, before the tests ask whether they
    // are enabled.
    frame_->RefreshCommandStates();
  }

  std::vector<Bytes> Received(std::uint8_t command) const {
    return test::ReadRecordedFrames(window_.Record(), command);
  }

 private slots:
  // Qt Test calls this after each test function, including one that failed, so the next Start
  // begins with the window stopped and no old frame pointer.
  void cleanup() {
    window_.Stop();
    frame_ = nullptr;
  }

  void channelsSetupPaneHoldsTheKd21Form() {
    Start({"--profile", "kd21", "--aux", "Kd21.Unit[0]=bar"});
    ConnectAndRead();
    QAction* channels = frame_->Action(CommandId::ChannelsSetup);
    QVERIFY(channels->isEnabled());
    channels->trigger();
    QDockWidget* dock = frame_->Dock(PaneId::ChannelsSetup);
    QVERIFY(dock->isVisible());
    // Gives null if the pane holds another kind of widget, which the check below turns into a test
    // failure.
    auto* form = qobject_cast<CKD21_CSDlg*>(dock->widget());
    QVERIFY(form);
    QCOMPARE(form->Channel(0).unit->text(), QString("bar"));  // the read after the configuration

    form->Channel(0).unit->setText("mA");
    form->Channel(1).unit->setText("Hz");
    // Created before the click so that it is ready to press OK when the success box appears.
    ModalResponder responder([](QWidget* modal) { return PressButton(modal, "OK"); });
    QTest::mouseClick(form->SysButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(responder.seen.contains("Succeeded to setup kd21 channels setup."), 10000);
    const auto frames = Received(0x6D);
    QCOMPARE(frames.size(), std::size_t{1});
    QCOMPARE(Bytes(frames[0].begin() + 16, frames[0].begin() + 27),
             (Bytes{0x8C, 0xD2, 0x05, 0x0B, 0x00, 0xD0, 0x20, 0x96, 0x28, 0x00, 0x00}));
    QCOMPARE(frame_->Engine().Data().channels[0].UnitText, std::string("mA"));
  }

  void gsmCommandOpensItsDialogAndWrites() {
    Start({"--profile", "kd50"});
    ConnectAndRead();
    QAction* gsm = frame_->Action(CommandId::GsmSetup);
    QVERIFY(gsm->isEnabled());
    // Follows the exchange across two kinds of modal window: 0 fills the dialog and presses Sync,
    // 1 waits for the message box, and 2 leaves the dialog by Exit once the box was confirmed.
    int step = 0;
    ModalResponder responder([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CGsmSetupDlg*>(modal)) {
        if (step == 0) {
          // Set before the click, so a box that opens during the click already finds the right
          // step.
          step = 1;
          dialog->PhoneEdit(0)->setText("555");
          dialog->IntervalEdit()->setText("90");
          dialog->SyncButton()->click();
          return false;
        }
        return step == 2 && PressButton(modal, "Exit");
      }
      if (step == 1 && PressButton(modal, "OK")) {
        step = 2;
        return true;
      }
      return false;
    });
    gsm->trigger();  // returns when the dialog was closed
    QVERIFY(responder.seen.contains("Succeeded to setup mobile number."));
    const auto frames = Received(0x80);
    QCOMPARE(frames.size(), std::size_t{1});
    // 90 is above the minimum of 60 and goes out unchanged as a little-endian number. The 1 counts
    // the single filled phone number, whose text starts at offset 19.
    QCOMPARE(Bytes(frames[0].begin() + 15, frames[0].begin() + 22),
             (Bytes{0x01, 90, 0, 1, '5', '5', '5'}));
  }

  void universalSetupCommandReadsTheInputs() {
    Start({"--profile", "pv608-long", "--aux", "Kd22.MeasureHigh[0]=7000"});
    ConnectAndRead();
    QAction* va = frame_->Action(CommandId::VaSetup);
    QVERIFY(va->isEnabled());
    QString shown;
    ModalResponder responder([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CUniversalSetupDlg*>(modal)) {
        // The value is copied out while the dialog exists; it is compared after trigger() has
        // returned.
        shown = dialog->Input(0).measureHigh->text();
        return PressButton(modal, "Cancel");
      }
      return false;
    });
    va->trigger();
    QCOMPARE(shown, QString("7"));  // read after the first configuration, divided by 1000
    // Exactly one read frame means that opening the dialog used the values already held and did
    // not ask the logger again.
    QCOMPARE(Received(0xA6).size(), std::size_t{1});
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::AuxMainFrameTest)
#include "aux_main_frame_test.moc"
