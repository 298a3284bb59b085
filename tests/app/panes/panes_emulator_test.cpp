// The property panes and the service dialogs against datrel-sim over a pseudo-terminal: the
// engine hosted as the desktop hosts it, the pane driven through its editors and buttons, and
// the frames the emulator received checked byte for byte.
#include <QDir>
#include <QTest>

#include <unistd.h>

#include <memory>

#include "app/panes/adjustment_dialog.h"
#include "app/panes/calibration_dialog.h"
#include "app/panes/property_pane.h"
#include "config/calibration.h"
#include "config/config_write.h"
#include "host/qt_host.h"
#include "pane_test_helpers.h"
#include "process.h"
#include "tests/recorded_frames.h"

namespace datrel::test {
namespace {

using Frame = std::vector<std::uint8_t>;
// Upper limit in milliseconds for a single wait on the emulator. qWaitFor returns as soon as its
// condition holds, so the full time is spent only when an expected event does not come.
constexpr int kWaitMs = 30000;

// The desktop's side of the engine, reduced to what panes and dialogs need: questions are
// answered Yes, texts are kept, pane effects go to the panes, password prompts are the real
// dialog.
class PaneOperator : public IOperator {
 public:
  // Set by EmulatorSession once its panes exist. ShowPropertyPane and RefreshPane dereference it
  // without a check, so it must be set before the engine connects.
  PropertyPanes* panes = nullptr;
  // The pane the engine last showed or refreshed; null until the engine first asks for one.
  PropertyPane* shown = nullptr;
  // A QPointer turns null when the dialog is destroyed, so an outcome that arrives later is
  // dropped rather than delivered to a dead dialog.
  QPointer<CCaliDlg> calibration;
  std::vector<std::string> messages;
  // Grows only at the end and is not cleared between steps, so its size can serve as a mark:
  // entries from that index on belong to what was started afterwards.
  std::vector<std::pair<Exchange, bool>> finished;
  std::optional<ConnectOutcome> connectOutcome;

  void MessageDialog(const std::string& text) override { messages.push_back(text); }
  // The answer is given inside the call, so whatever the callback does has run before Ask returns.
  // The text is stored first, which keeps `messages` in the order the operator would read it.
  void Ask(const std::string& text, Answer<bool> answered) override {
    messages.push_back(text);
    answered(true);
  }
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  void Question(const std::string&, const std::string&, Answer<bool> answered) override { answered(true); }
  void OfferDelete(const std::string&, Answer<bool> answered) override { answered(false); }
  void AskDeleteKind(const std::string&, Answer<LogKindChoice> answered) override {
    answered(LogKindChoice::Cancel);
  }
  void AskDownloadKind(Answer<LogKindChoice> answered) override { answered(LogKindChoice::Cancel); }
  void OpenProgressDialog(const std::string&) override {}
  // The dialog's result is needed here, so this call lasts until the prompt closes. A test must
  // therefore queue AnswerPasswordDialog before the click that leads here; its zero timer then
  // fires in the prompt's own event loop.
  void AskPassword(Answer<std::optional<std::string>> answered) override {
    answered(CPasswordDlg::Ask(nullptr));
  }
  // Interim progress texts are dropped, so that messages.back() after an exchange is a result and
  // not a progress line.
  void ProgressUpdate(const std::string& text, bool final) override {
    if (final) messages.push_back(text);
  }
  void ShowCommProgress(const std::string&) override {}
  void HideCommProgress() override {}
  void ShowPropertyPane(int loggerType) override { shown = &panes->PaneFor(loggerType); }
  void RefreshPane(ConfigFamily family) override { shown = &panes->Refresh(family); }
  void CalibrationUpdated(const std::string& outcome) override {
    if (calibration) calibration->CalibrationUpdated(outcome);
  }
  void LogSaved(const std::string&) override {}
  void LogChanged() override {}
  void Trace(TraceDirection, std::span<const std::uint8_t>) override {}
  void StatusPane(int, const std::string&) override {}
  void ConnectionChanged(bool) override {}
  void ConnectFinished(ConnectOutcome outcome) override { connectOutcome = outcome; }
  void ExchangeFinished(Exchange exchange, const Status& status) override {
    finished.emplace_back(exchange, status.ok());
  }
};

// Names the emulator's link as a user device, so that NumberFor can turn its path into the port
// number that the link and the settings work with.
serial::PortDirectory DirectoryWith(const std::string& device) {
  serial::PortDirectoryOptions options;
  options.userDevices.push_back(device);
  return serial::PortDirectory(std::move(options));
}

// datrel-sim recording every request, and the engine connected to it.
class EmulatorSession {
 public:
  // The two lambdas use engine_, which is constructed after link_ and timers_. That works because
  // they capture `this` and touch engine_ only when a delivery or a timer calls them.
  explicit EmulatorSession(const std::vector<std::string>& simOptions)
      : base_(TempBase()),
        link_(DirectoryWith(base_ + ".tty"),
              [this](LinkEvent event, std::span<const std::uint8_t> bytes) { engine_.OnDelivery(event, bytes); }),
        timers_([this](TimerId id) { engine_.OnTimer(id); }),
        engine_(data_, config_, settings_, link_, timers_, op_),
        panes_(engine_, &window_) {
    std::vector<std::string> argv{DATREL_SIM_PATH, "--link", base_ + ".tty", "--record", base_ + ".frames"};
    argv.insert(argv.end(), simOptions.begin(), simOptions.end());
    sim_ = std::make_unique<BackgroundProcess>(argv);
    // Blocks until the emulator prints its first line, so the port is looked up below only after
    // the program has come up. An empty line means that it did not start, which Connect reports as
    // a failure.
    banner_ = sim_->ReadLine();
    op_.panes = &panes_;
    // Turns off the offer to delete logs that would otherwise follow a configuration write and add
    // its own text after the result.
    settings_.ShowDeleteAfterSync = false;
    const int port = link_.Directory().NumberFor(base_ + ".tty");
    link_.SetOnlyPort(port);
    settings_.PortNumber = port;
  }
  // The body runs before the members are destroyed. Closing the link here matters because engine_
  // is destroyed before link_, and the link's callback calls into engine_.
  ~EmulatorSession() {
    link_.Close();
    std::remove((base_ + ".frames").c_str());
  }

  // Connects and waits for the first configuration read.
  bool Connect() {
    if (banner_.empty()) return false;
    engine_.Connect();
    if (!QTest::qWaitFor([this] { return op_.connectOutcome.has_value(); }, kWaitMs)) return false;
    if (op_.connectOutcome != ConnectOutcome::Identified) return false;
    // Looks from the first entry on purpose: the read may already have ended while the wait above
    // was still handling events.
    return WaitFor(Exchange::ConfigRead);
  }
  // Waits for the next end of `exchange` after `from` ends seen; true when it succeeded.
  bool WaitFor(Exchange exchange, std::size_t from = 0) {
    // Stays empty until a matching entry is found, which keeps "not finished yet" apart from
    // "finished and failed". If several entries match, the last one counts; a timeout gives false.
    std::optional<bool> success;
    (void)QTest::qWaitFor(
        [&] {
          for (std::size_t i = from; i < op_.finished.size(); ++i) {
            if (op_.finished[i].first == exchange) success = op_.finished[i].second;
          }
          return success.has_value();
        },
        kWaitMs);
    return success.value_or(false);
  }
  bool Run(Exchange exchange, const std::function<void()>& start) {
    // The mark is taken before `start`, because an exchange could end while `start` is still
    // running, for example inside a password prompt's event loop. With one ConfigRead already at
    // index 0, the mark is 1 and that old entry is not mistaken for the new result.
    const std::size_t from = op_.finished.size();
    start();
    return WaitFor(exchange, from);
  }

  // The record covers the whole session, not just the last step. A count of one therefore also
  // proves that earlier steps sent no such request.
  std::vector<Frame> Received(std::uint8_t command) const {
    return ReadRecordedFrames(base_ + ".frames", command);
  }

  PropertyPane* Shown() { return op_.shown; }
  LoggerEngine& Engine() { return engine_; }
  PaneOperator& Operator() { return op_; }
  LogDataSet& Data() { return data_; }

 private:
  // The process id keeps parallel test runs apart and the counter keeps sessions within one run
  // apart: the second session of process 4321 ends in "datrel-panes-4321-2".
  static std::string TempBase() {
    static int counter = 0;
    return QDir::tempPath().toStdString() + "/datrel-panes-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter);
  }

  // Members are constructed in this order, whatever the initializer list says. base_ comes before
  // link_, data_ before config_, and everything engine_ is given before engine_; panes_ is last,
  // so it is destroyed while engine_ and window_ still exist.
  std::string base_;
  std::unique_ptr<BackgroundProcess> sim_;
  std::string banner_;
  LogDataSet data_;
  LoggerConfig config_{data_.identity};
  Settings settings_;
  PaneOperator op_;
  QtSerialLink link_;
  QtTimers timers_;
  LoggerEngine engine_;
  QWidget window_;  // the panes' parent, as the main window's dock is
  PropertyPanes panes_;
};

// Reads a little-endian value: 2C 01 00 00 gives 300. A frame that is too short gives 0xFFFFFFFF,
// so the comparison fails instead of reading past the end. The top byte is cast before its shift
// because 0x80 or more shifted by 24 does not fit a signed int.
std::uint32_t U32At(const Frame& frame, std::size_t offset) {
  if (offset + 4 > frame.size()) return 0xFFFFFFFF;
  return frame[offset] | frame[offset + 1] << 8 | frame[offset + 2] << 16 |
         static_cast<std::uint32_t>(frame[offset + 3]) << 24;
}

// Reads a little-endian signed word: F4 FF is 0xFFF4, which is -12. at() throws when the frame is
// too short.
std::int16_t WordAt(const Frame& frame, std::size_t offset) {
  return static_cast<std::int16_t>(frame.at(offset) | frame.at(offset + 1) << 8);
}

}  // namespace

// Each test function builds its own EmulatorSession, and so does each data row, so edits, messages
// and recorded frames do not carry over from one to the next.
class PanesEmulatorTest : public QObject {
  Q_OBJECT

 private slots:
  void readEditWriteForEveryFamily_data();
  void readEditWriteForEveryFamily();
  void calibrationReadAndSync();
  void kd10Adjustment();
  void syncTimeButton_data();
  void syncTimeButton();
};

void PanesEmulatorTest::readEditWriteForEveryFamily_data() {
  QTest::addColumn<QString>("profile");
  QTest::addColumn<int>("writeFamily");  // the family whose write frame the logger gets
  QTest::addColumn<int>("writeLength");
  QTest::addColumn<int>("logIntervalAt");
  QTest::addColumn<bool>("clockInHead");  // bytes 16..22 carry the PC clock
  QTest::addColumn<int>("listItem");      // a list item to pick an option of; 0: none
  QTest::addColumn<QString>("option");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("stored");
  // Rows without a list item leave the last four columns at 0 and empty, and the test then skips
  // the drop-down step.
  auto row = [](const char* name, ConfigFamily family, int length, int at, bool clock, int item = 0,
                QString option = {}, QString field = {}, QString stored = {}) {
    QTest::newRow(name) << QString(name) << static_cast<int>(family) << length << at << clock << item << option
                        << field << stored;
  };
  row("pv608", ConfigFamily::PV608, 86, 49, true);
  row("gas", ConfigFamily::GAS, 86, 49, true);
  // Reads as: an 84-byte write with the log interval at byte 49 and a clock; picking "Off" in item
  // 124 must store 1 in LcdSwitch.
  row("kd21", ConfigFamily::KD21, 84, 49, true, 124, "Off", "LcdSwitch", "1");
  row("kd50", ConfigFamily::KD50, 84, 49, true, 119, "Stop when full", "StopMode", "1");
  row("kd22t8", ConfigFamily::KD22T8, 106, 49, true);
  row("kd22t2", ConfigFamily::KD22T2, 106, 49, false, 165, "C", "TemperatureUnit", "1");
  row("pv270", ConfigFamily::PV270, 65, 40, false, 165, "F", "TemperatureUnit", "0");
  row("pv9000", ConfigFamily::PV9000, 61, 41, false, 165, "C", "TemperatureUnit", "1");
  row("pv260", ConfigFamily::PV260, 56, 40, false);
  row("kd10", ConfigFamily::KD10, 57, 41, false);
}

void PanesEmulatorTest::readEditWriteForEveryFamily() {
  QFETCH(QString, profile);
  QFETCH(int, writeFamily);
  QFETCH(int, writeLength);
  QFETCH(int, logIntervalAt);
  QFETCH(bool, clockInHead);
  QFETCH(int, listItem);
  QFETCH(QString, option);
  QFETCH(QString, field);
  QFETCH(QString, stored);
  // The interval starts at a chosen value, so finding 123 in the grid shows that it came from the
  // logger.
  EmulatorSession session({"--profile", profile.toStdString(), "--cfg", "LogInterval=123", "--cfg",
                           "SamplingInterval=10"});
  QVERIFY(session.Connect());
  PropertyPane* pane = session.Shown();
  QVERIFY(pane != nullptr);
  PropertyGrid& grid = pane->Grid();
  QCOMPARE(Shown(grid, 114), QString("123"));

  // An edit that is not written is replaced by the logger's value on Read.
  QVERIFY(TypeInto(grid, 114, "999"));
  // Enter alone puts the value into the engine's record; nothing has been sent to the logger yet.
  QCOMPARE(session.Engine().Config().LogInterval, 999u);
  QVERIFY(session.Run(Exchange::ConfigRead, [&] { pane->Button(kReadButton)->trigger(); }));
  QCOMPARE(session.Shown(), pane);
  QCOMPARE(Shown(grid, 114), QString("123"));
  QCOMPARE(session.Engine().Config().LogInterval, 123u);

  // 27 characters, longer than the 24 that are kept: the grid must show "Walk-in freezer, north
  // w".
  const QString longName = "Walk-in freezer, north wall";
  QVERIFY(TypeInto(grid, 114, "300"));
  QVERIFY(TypeInto(grid, 106, longName));
  QCOMPARE(Shown(grid, 106), longName.left(24));
  if (listItem != 0) {
    QVERIFY(Choose(grid, listItem, option));
    QCOMPARE(QString::fromStdString(FieldText(session.Engine().Config(), field.toStdString())), stored);
  }
  // On failure the last text shown to the operator is printed, which usually tells more than the
  // failed condition.
  QVERIFY2(session.Run(Exchange::ConfigWrite, [&] { pane->Button(kWriteButton)->trigger(); }),
           session.Operator().messages.empty() ? "" : session.Operator().messages.back().c_str());

  const std::vector<Frame> writes = session.Received(0x55);
  QCOMPARE(writes.size(), std::size_t{1});
  Frame sent = writes[0];
  QCOMPARE(sent.size(), static_cast<std::size_t>(writeLength));
  // Must come before the bytes are blanked below, since that changes both the covered data and the
  // check code itself.
  QVERIFY(CheckCodeValid(sent));
  QCOMPARE(U32At(sent, static_cast<std::size_t>(logIntervalAt)), 300u);

  // Byte for byte what the family's write makes of the record the pane edited (the clock aside).
  LoggerConfig config = session.Engine().Config();
  QCOMPARE(QString::fromStdString(config.identity.NameText()), longName.left(24));
  WriteContext context;
  context.loggerType = session.Engine().State().LoggerType;
  context.channelCount = session.Data().ChannelCount;
  FrameBuffer expected;
  QVERIFY(BuildConfigWrite(static_cast<ConfigFamily>(writeFamily), config, context, LocalTime{}, expected));
  Frame expectedBytes(expected.view().begin(), expected.view().end());
  // Equal sizes keep the indexes used below within both frames.
  QCOMPARE(sent.size(), expectedBytes.size());
  if (clockInHead) {
    for (std::size_t i = 16; i < 23; ++i) sent[i] = expectedBytes[i] = 0;
  }
  // The check code is the fifth byte from the end: index 81 in an 86-byte frame. Blanking it loses
  // nothing, as it was verified above.
  sent[sent.size() - 5] = expectedBytes[expectedBytes.size() - 5] = 0;  // the check code covers the clock
  QCOMPARE(sent, expectedBytes);
}

void PanesEmulatorTest::calibrationReadAndSync() {
  // Two channels with three points each, followed by value pairs: 1.5 and 2.5 for the first point
  // of the first channel, 3 and 4 for its second.
  EmulatorSession session({"--profile", "pv608", "--calibration", "2,3,1.5,2.5,3,4"});
  QVERIFY(session.Connect());
  CCaliDlg dialog(session.Engine());
  // Without this the operator has nowhere to pass the outcome, and the dialog would not learn how
  // its exchange ended.
  session.Operator().calibration = &dialog;
  dialog.show();

  // Wrong passwords send nothing.
  AnswerPasswordDialog(QString("nope"));
  // A plain click rather than Run: a refused password starts no exchange, so Run would wait until
  // its timeout.
  QTest::mouseClick(&dialog.ReadButton(), Qt::LeftButton);
  AnswerPasswordDialog(QString("KIRTH"));  // the read's password does not open the sync
  QTest::mouseClick(&dialog.SyncButton(), Qt::LeftButton);
  // (The record keeps requests in order: one 0x10 and one 0x12 below show these sent nothing.)

  AnswerPasswordDialog(QString("KIRTH"));
  QVERIFY(session.Run(Exchange::Calibration, [&] { QTest::mouseClick(&dialog.ReadButton(), Qt::LeftButton); }));
  QCOMPARE(session.Received(0x10).size(), std::size_t{1});
  QCOMPARE(dialog.ChannelsEdit().text(), QString("2"));
  QCOMPARE(dialog.PointsList().currentText(), QString("3"));
  QCOMPARE(dialog.ValueEdit(0, 0, false).text(), QString("1.5"));
  QCOMPARE(dialog.ValueEdit(0, 0, true).text(), QString("2.5"));
  QCOMPARE(dialog.ValueEdit(0, 1, true).text(), QString("4.0"));

  // Indexes start at 0, so this is the fifth point of the second channel. The logger reported
  // three points, so the count is raised to 5 as well.
  dialog.ValueEdit(1, 4, true).setText("-1.25");
  dialog.PointsList().setCurrentIndex(dialog.PointsList().findText("5"));
  AnswerPasswordDialog(QString("pellun"));
  QVERIFY(session.Run(Exchange::Calibration, [&] { QTest::mouseClick(&dialog.SyncButton(), Qt::LeftButton); }));
  QCOMPARE(dialog.OutcomeText(), QString("Success!"));
  const std::vector<Frame> writes = session.Received(0x12);
  QCOMPARE(writes.size(), std::size_t{1});
  const Frame& frame = writes[0];
  // Each channel block takes 20 bytes: five points of two 16-bit values.
  QCOMPARE(frame.size(), std::size_t{63});  // two channel blocks
  QVERIFY(CheckCodeValid(frame));
  QCOMPARE(frame[16], std::uint8_t{2});
  QCOMPARE(frame[17], std::uint8_t{5});
  QCOMPARE(WordAt(frame, 18), std::int16_t{15});
  // Values travel in tenths, so -1.25 arrives as -12. The second channel starts at 18 + 20 = 38,
  // and the second value of its fifth point lies 4 * 4 + 2 = 18 bytes further.
  QCOMPARE(WordAt(frame, 38 + 18), std::int16_t{-12});
}

void PanesEmulatorTest::kd10Adjustment() {
  EmulatorSession session({"--profile", "kd10"});
  QVERIFY(session.Connect());
  CKD10adjustDlg dialog(session.Engine());
  dialog.show();
  // Each field gets a different value (0.5, 1.5, 2.5 and so on), so values sent in the wrong order
  // would be noticed.
  for (std::size_t i = 0; i < kAdjustValues; ++i) dialog.ValueEdit(i).setText(QString::number(i + 0.5));

  dialog.PasswordEdit().setText("wrong");
  QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
  QCOMPARE(session.Operator().messages.back(), std::string("password error."));

  dialog.PasswordEdit().setText("BQ27VX");
  QVERIFY(session.Run(Exchange::Adjustment, [&] { QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton); }));
  QCOMPARE(session.Operator().messages.back(), std::string("Succeeded adjust kd10"));
  // One frame in the record: the refused attempt sent nothing.
  const std::vector<Frame> writes = session.Received(0x12);
  QCOMPARE(writes.size(), std::size_t{1});
  QCOMPARE(writes[0].size(), std::size_t{45});
  for (std::size_t i = 0; i < kAdjustValues; ++i) {
    // Tenths again, one word per value from byte 16: for i = 3 the field holds 3.5, and 35 is
    // expected at byte 22.
    QCOMPARE(WordAt(writes[0], 16 + 2 * i), static_cast<std::int16_t>(i * 10 + 5));
  }
}

// The wording of the result depends on the logger, so the rows cover both texts.
void PanesEmulatorTest::syncTimeButton_data() {
  QTest::addColumn<QString>("profile");
  QTest::addColumn<QString>("shown");  // what the operator is told
  QTest::newRow("kd22t2") << "kd22t2" << "Success to setup time!";
  QTest::newRow("kd10") << "kd10" << "Succeeded to setup logger time.";
  QTest::newRow("pv260") << "pv260" << "Succeeded to setup logger time.";
}

void PanesEmulatorTest::syncTimeButton() {
  QFETCH(QString, profile);
  QFETCH(QString, shown);
  EmulatorSession session({"--profile", profile.toStdString()});
  QVERIFY(session.Connect());
  PropertyPane* pane = session.Shown();
  QVERIFY(pane != nullptr);
  QVERIFY(pane->Button(kSyncTimeButton) != nullptr);
  // Run returns once the Time exchange has ended, so the last message is then compared with the
  // expected result.
  QVERIFY(session.Run(Exchange::Time, [&] { pane->Button(kSyncTimeButton)->trigger(); }));
  QCOMPARE(QString::fromStdString(session.Operator().messages.back()), shown);
}

}  // namespace datrel::test

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(datrel::test::PanesEmulatorTest)
#include "panes_emulator_test.moc"
