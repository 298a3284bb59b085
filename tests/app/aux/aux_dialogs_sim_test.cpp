// The auxiliary setup dialogs end to end: the engine on a real serial link to datrel-sim on a
// pseudo-terminal, the dialogs filled and pressed as an operator would, and the frames the
// emulator received checked byte for byte.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/aux/aux_dialogs.h"
#include "engine_fakes.h"
#include "host/qt_host.h"
#include "process.h"
#include "tests/recorded_frames.h"

namespace datrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the two ways a test watches the engine: the base class keeps a record that WaitFor
// searches, and the notifier passes the same update to the dialogs constructed with it.
class ForwardingOperator : public test::RecordingOperator {
 public:
  AuxSetupNotifier notifier;
  void AuxSetupUpdated(AuxSetupKind setup, const std::string& note) override {
    RecordingOperator::AuxSetupUpdated(setup, note);
    notifier.Notify(setup, note);
  }
};

// Copies at most the size of the id; a shorter text leaves the remaining bytes zero.
LoggerIdBytes Id(const std::string& text) {
  LoggerIdBytes id{};
  std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
  return id;
}

// Builds a fixed-width text field filled up with zeros: Padded("mA", 3) gives 'm', 'A', 0. A text
// longer than the size is cut.
Bytes Padded(const std::string& text, std::size_t size) {
  Bytes out(text.begin(), text.end());
  out.resize(size, 0);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// datrel-sim posing as one logger, and the engine connected to it.
class SimLogger {
 public:
  // Starts the emulator first, then builds link, timers and engine in that order, since the engine
  // takes references to the other two. Both callbacks go through engine_, which is null until the
  // last statement, so no delivery or tick may come before then.
  explicit SimLogger(std::vector<std::string> options) {
    static int counter = 0;
    // The process id separates test programs running at the same time, and the counter separates
    // the loggers within one program.
    const std::string base = QDir::tempPath().toStdString() + "/datrel-auxgui-" +
                             std::to_string(getpid()) + "-" + std::to_string(++counter);
    linkPath_ = base + ".tty";
    record_ = base + ".frames";
    std::vector<std::string> argv{DATREL_SIM_PATH, "--link", linkPath_, "--record", record_};
    argv.insert(argv.end(), options.begin(), options.end());
    sim_ = std::make_unique<test::BackgroundProcess>(argv);
    sim_->ReadLine();

    serial::PortDirectoryOptions dir;
    // The pseudo-terminal is listed as a user device so that the directory can give it a port
    // number. Link and settings then get that same number.
    dir.userDevices.push_back(linkPath_);
    link_ = std::make_unique<QtSerialLink>(
        serial::PortDirectory(std::move(dir)),
        [this](LinkEvent event, std::span<const std::uint8_t> bytes) {
          engine_->OnDelivery(event, bytes);
        });
    const int number = link_->Directory().NumberFor(linkPath_);
    link_->SetOnlyPort(number);
    settings_.PortNumber = number;
    settings_.ShowDeleteAfterSync = false;
    timers_ = std::make_unique<QtTimers>([this](TimerId id) { engine_->OnTimer(id); });
    engine_ = std::make_unique<LoggerEngine>(data_, config_, settings_, *link_, *timers_, op_);
  }
  // Closes the link while the engine still exists, because the delivery callback uses it. The
  // recording is deleted here, so Received must be called during the life of this object.
  ~SimLogger() {
    link_->Close();
    std::remove(record_.c_str());
  }

  // Connects and waits for the first configuration read and any read that follows it.
  bool Connect() {
    engine_->Connect();
    return QTest::qWaitFor(
        [&] {
          // A finished configuration read alone is not enough: the result stays false while the
          // engine has a follow-up read outstanding. After 10 seconds the wait gives up and
          // Connect returns false.
          for (const auto& f : op_.finished) {
            if (f.first == Exchange::ConfigRead) return !engine_->Aux().ReadOutstanding;
          }
          return false;
        },
        10000);
  }

  // Waiting this way keeps the event loop running, which the serial link and the timers need to
  // make progress.
  bool WaitFor(const char* kind, const std::string& text) {
    return QTest::qWaitFor([&] { return op_.Has(kind, text); }, 10000);
  }

  std::vector<Bytes> Received(std::uint8_t command) const {
    return test::ReadRecordedFrames(record_, command);
  }

  LoggerEngine& Engine() { return *engine_; }
  ForwardingOperator& Op() { return op_; }

 private:
  std::string linkPath_;
  std::string record_;
  std::unique_ptr<test::BackgroundProcess> sim_;
  LogDataSet data_;
  // Constructed from data_.identity, so data_ has to be declared before it.
  LoggerConfig config_{data_.identity};
  Settings settings_;
  ForwardingOperator op_;
  std::unique_ptr<QtSerialLink> link_;
  std::unique_ptr<QtTimers> timers_;
  // Declared last so that it is destroyed first, before the link, timers, operator and data it was
  // built from.
  std::unique_ptr<LoggerEngine> engine_;
};

// Sends key events, so the field treats the text as operator input, with its length limit applied.
void Type(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

}  // namespace

// Each test starts its own emulator with its own recording. Comparing Received with a one-element
// vector therefore checks both the bytes and that the command was sent exactly once.
class AuxDialogsSimTest : public QObject {
  Q_OBJECT
 private slots:
  void gsmDialogAgainstTheEmulator() {
    SimLogger logger({"--profile", "kd50", "--aux", "Gsm.Phone[0]=13800138000"});
    QVERIFY(logger.Connect());
    CGsmSetupDlg dialog(logger.Engine(), logger.Op().notifier);
    dialog.show();
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.PhoneEdit(0)->text(), QString("13800138000"), 10000);
    QCOMPARE(dialog.IntervalEdit()->text(), QString("300"));
    Type(dialog.PhoneEdit(1), "456");
    Type(dialog.IntervalEdit(), "45");
    QTest::mouseClick(dialog.SyncButton(), Qt::LeftButton);
    QVERIFY(logger.WaitFor("box", "Succeeded to setup mobile number."));
    // The typed interval of 45 goes out as 60 (0x3C, 0x00), the minimum. The 0x02 after it counts
    // the filled numbers, and the empty third number still takes its 20 zero bytes.
    const Bytes expected = BuildFrame(
        Id("KD50000001"), 0x80,
        Concat({{0x01, 0x3C, 0x00, 0x02}, Padded("13800138000", 20), Padded("456", 20),
                Bytes(20, 0)}));
    QCOMPARE(logger.Received(0x80), std::vector<Bytes>{expected});
  }

  void gprsDialogAgainstTheEmulatorInTheLongForm() {
    SimLogger logger({"--profile", "gas", "--aux", "Gprs.Long=1", "--aux", "Gprs.Apn=cmnet"});
    QVERIFY(logger.Connect());
    CGprsSetupDlg dialog(logger.Engine(), logger.Op().notifier);
    dialog.show();
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.ApnEdit()->text(), QString("cmnet"), 10000);
    // These 16 characters need the 32-byte address field of the long form. The dialog starts with
    // a limit of 15, so the read has to be finished before typing.
    Type(dialog.IpEdit(), "data.example.net");
    QTest::mouseClick(dialog.WriteButton(), Qt::LeftButton);
    QVERIFY(logger.WaitFor("box", "Succeeded to setup GPRS."));
    const Bytes expected =
        BuildFrame(Id("GAS0000001"), 0x8C,
                   Concat({{0x01}, Padded("data.example.net", 32), Padded("9000", 4),
                           Padded("cmnet", 28)}));
    QCOMPARE(logger.Received(0x8C), std::vector<Bytes>{expected});
  }

  void channelFormAgainstTheEmulator() {
    SimLogger logger({"--profile", "kd21"});
    QVERIFY(logger.Connect());
    // The channel read after the 98-byte configuration has filled the form's record.
    CKD21_CSDlg form(logger.Engine(), logger.Op().notifier);
    form.show();
    QCOMPARE(form.Channel(0).unit->text(), QString("kPa"));
    QCOMPARE(form.MultiplierEdit()->text(), QString("1.0000"));
    Type(form.Channel(0).unit, "mA");
    Type(form.Channel(1).unit, "Hz");
    Type(form.MultiplierEdit(), "1.5");
    QTest::mouseClick(form.SysButton(), Qt::LeftButton);
    QVERIFY(logger.WaitFor("box", "Succeeded to setup kd21 channels setup."));
    // Each channel takes ten bytes: two currents, then the low and high display values as
    // four-byte little-endian numbers, so 0xE8, 0x03 is 1000. The multiplier is sent times 10000:
    // 1.5 becomes 15000, or 0x3A98.
    const Bytes expected = BuildFrame(
        Id("KD21000001"), 0x6D,
        Concat({{0x01, 0x8C, 0xD2, 0x05, 0x0B, 0x00, 0xD0, 0x20, 0x96, 0x28, 0x00, 0x00},
                {4, 20, 0, 0, 0, 0, 0xE8, 0x03, 0, 0},
                {4, 20, 0, 0, 0, 0, 100, 0, 0, 0},
                {0},
                Padded("mA", 3), Padded("Hz", 3), Padded("Hz", 3),
                {0x98, 0x3A, 0x00, 0x00}}));
    QCOMPARE(logger.Received(0x6D), std::vector<Bytes>{expected});
  }

  void universalDialogAgainstTheEmulator() {
    SimLogger logger({"--profile", "pv608-long", "--aux", "Kd22.MeasureLow[1]=-2000"});
    QVERIFY(logger.Connect());
    CUniversalSetupDlg dialog(logger.Engine(), logger.Op().notifier);
    QStringList notes;
    dialog.showNote = [&](const QString& note) { notes << note; };
    dialog.show();
    // The value is there before Read is pressed, because Connect waited for the follow-up read.
    // The emulator's -2000 is shown divided by 1000.
    QCOMPARE(dialog.Input(1).measureLow->text(), QString("-2"));
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(notes, QStringList{"Read OK."}, 10000);
    Type(dialog.Input(0).displayHigh, "250");
    QTest::mouseClick(dialog.SyncButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(notes, (QStringList{"Read OK.", "Sync OK."}), 10000);
    const std::vector<Bytes> frames = logger.Received(0xA4);
    // Has to come before frames[0] is used; a failed comparison leaves the test.
    QCOMPARE(frames.size(), std::size_t{1});
    // Inputs follow each other in 12-byte records from offset 28, with measure low at +2, measure
    // high at +4 and display high at +8. The typed 250 therefore lands at offset 36.
    QCOMPARE(Bytes(frames[0].begin() + 28, frames[0].begin() + 40),
             (Bytes{0, 0, 4, 0, 20, 0, 0, 0, 250, 0, 0, 0}));
    // The second record starts at 28 + 12 = 40. Its measure low goes out as displayed, -2 or
    // 0xFFFE in little-endian order, and is not multiplied back to -2000.
    QCOMPARE(Bytes(frames[0].begin() + 40, frames[0].begin() + 44),
             (Bytes{1, 0, 0xFE, 0xFF}));
  }
};

}  // namespace datrel

// Creates the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(datrel::AuxDialogsSimTest)
#include "aux_dialogs_sim_test.moc"
