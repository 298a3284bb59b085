// The auxiliary setup dialogs under the offscreen platform: fill a dialog, press its button and
// check the frame that goes to the logger; deliver the logger's reply and check the fields.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

#include "app/aux/aux_dialogs.h"
#include "engine_fakes.h"

namespace datrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The engine's identity and the scripted replies share this id, so requests and replies belong to
// the same logger.
const LoggerIdBytes kId{'D', 'L', 'G', 'L', 'O', 'G', 'G', 'E', 'R', '1'};

// Takes the total frame length and field offsets counted from the start of the frame, so tests can
// use the same positions for replies and requests. Data begins at offset 15 with the status byte,
// so a field at 16 goes to data[1]. Bytes not named stay zero. The length must exceed
// kFrameOverhead and each field must fit, as nothing is checked here.
Bytes ReplyFrame(std::uint8_t command, std::size_t length, std::uint8_t status,
                 std::initializer_list<std::pair<std::size_t, Bytes>> fields = {}) {
  Bytes data(length - kFrameOverhead, 0);
  data[0] = status;
  for (const auto& [offset, bytes] : fields) {
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(offset - kDataOffset));
  }
  return BuildFrame(kId, command, data);
}

// The explicit size keeps embedded zeros, so several padded fields can be written as one literal.
// It may count the literal's closing zero but must not go beyond it.
Bytes Text(const char* text, std::size_t size) { return Bytes(text, text + size); }
// The end offset is exclusive: Slice(f, 15, 19) gives four bytes. Both offsets must lie within the
// frame.
Bytes Slice(const Bytes& frame, std::size_t from, std::size_t to) {
  return Bytes(frame.begin() + static_cast<long>(from), frame.begin() + static_cast<long>(to));
}

// The application's operator passes the engine's notification on to the open dialogs.
class ForwardingOperator : public test::RecordingOperator {
 public:
  AuxSetupNotifier notifier;
  void AuxSetupUpdated(AuxSetupKind setup, const std::string& note) override {
    // Recording comes first, so the update is already on record when a dialog reacts to it.
    RecordingOperator::AuxSetupUpdated(setup, note);
    notifier.Notify(setup, note);
  }
};

// A connected logger of one type behind a scripted link and virtual timers.
struct Logger {
  // Sets the connected state and logger type directly instead of running a connect exchange. That
  // leaves the list of sent frames empty, which lets tests check for exactly one frame after a
  // button press.
  explicit Logger(int type) {
    timers.onTick = [this](TimerId id) { engine.OnTimer(id); };
    Inside(engine).State().Connected = true;
    Inside(engine).State().LoggerType = type;
    data.identity.LoggerId = kId;
    data.ChannelCount = type == 21 ? 3 : 4;
    link.StartWorker();
  }
  // Calls the engine directly, so a test can check the dialog's fields on the next line without
  // waiting.
  void Deliver(const Bytes& bytes) { engine.OnDelivery(LinkEvent::Data, bytes); }
  // Needs at least one sent frame. The reference points into the link's list, so fetch it again
  // after another send.
  const Bytes& LastSent() const { return link.sent.back(); }

  LogDataSet data;
  LoggerConfig config{data.identity};
  Settings settings;
  test::ScriptedLink link;
  test::VirtualTimers timers;
  ForwardingOperator op;
  // Declared last because it is built from all the members above; they must be constructed before
  // it and outlive it.
  LoggerEngine engine{data, config, settings, link, timers, op};
};

void Type(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Searches nested children too and compares the whole text, so spacing and spelling in the
// expected label must match the dialog exactly.
bool HasLabel(QWidget* parent, const QString& text) {
  for (const QLabel* label : parent->findChildren<QLabel*>()) {
    if (label->text() == text) return true;
  }
  return false;
}

}  // namespace

// Runs without a serial port or real waiting: a button press puts a frame in the scripted link,
// and a delivered reply goes straight through the engine to the dialog. Each test builds its own
// Logger, so sent frames and records start empty.
class AuxDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void gsmDialogSendsTheTypedNumbersAndShowsARead() {
    Logger logger(7);
    CGsmSetupDlg dialog(logger.engine, logger.op.notifier);
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    QVERIFY(HasLabel(&dialog, "Interval(Minimum 60seconds):"));
    Type(dialog.PhoneEdit(0), "123");
    Type(dialog.PhoneEdit(1), "");
    Type(dialog.PhoneEdit(2), "456");
    // Types 22 characters, of which the last two are dropped by the field.
    Type(dialog.PhoneEdit(2), "4561234567890123456789");  // the field holds 20
    Type(dialog.IntervalEdit(), "30");
    QTest::mouseClick(dialog.SyncButton(), Qt::LeftButton);
    QCOMPARE(logger.link.sent.size(), std::size_t{1});
    const Bytes& f = logger.LastSent();
    QCOMPARE(f.size(), std::size_t{84});
    QCOMPARE(f[14], std::uint8_t{0x80});
    // The interval of 30 is raised to 60, and 2 is the count of filled numbers. The empty one in
    // the middle is not closed up: its 20 bytes from offset 39 stay zero and the third number
    // remains at 59.
    QCOMPARE(Slice(f, 15, 19), (Bytes{0x01, 0x3C, 0x00, 0x02}));
    QCOMPARE(Slice(f, 19, 22), (Bytes{'1', '2', '3'}));
    QCOMPARE(Slice(f, 39, 59), Bytes(20, 0));
    QCOMPARE(Slice(f, 59, 79), Text("45612345678901234567", 20));

    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    QCOMPARE(logger.LastSent(), BuildFrame(kId, 0x8A, Bytes{0x01}));
    // 0x0258 is 600 seconds. The first number's bytes are left zero, so the read must clear the
    // "123" typed before, while offset 39 fills the second. The count byte at 18 is also zero
    // here, and the number is shown all the same.
    logger.Deliver(ReplyFrame(0x8B, 84, 1, {{16, {0x58, 0x02}}, {39, Text("777", 3)}}));
    QCOMPARE(dialog.IntervalEdit()->text(), QString("600"));
    QCOMPARE(dialog.PhoneEdit(0)->text(), QString(""));
    QCOMPARE(dialog.PhoneEdit(1)->text(), QString("777"));
  }

  // An interval alone is not enough to send: the operator gets a message and no frame reaches the
  // link.
  void gsmDialogWithoutNumbersSendsNothing() {
    Logger logger(7);
    CGsmSetupDlg dialog(logger.engine, logger.op.notifier);
    Type(dialog.IntervalEdit(), "120");
    QTest::mouseClick(dialog.SyncButton(), Qt::LeftButton);
    QVERIFY(logger.link.sent.empty());
    QVERIFY(logger.op.Has("box", "Please input a mobile phone number first."));
  }

  void closedDialogLeavesTheReplyToTheRecord() {
    Logger logger(7);
    {
      CGsmSetupDlg dialog(logger.engine, logger.op.notifier);
      QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    }
    logger.Deliver(ReplyFrame(0x8B, 84, 1, {{16, {0x3C, 0x00}}, {19, Text("99", 2)}}));
    QCOMPARE(logger.engine.Aux().Gsm.PhoneNumber[0], std::string("99"));
    CGsmSetupDlg reopened(logger.engine, logger.op.notifier);
    QCOMPARE(reopened.PhoneEdit(0)->text(), QString("99"));
    QCOMPARE(reopened.IntervalEdit()->text(), QString("60"));
  }

  void gprsDialogTakesTheFormOfTheLastRead() {
    Logger logger(19);
    CGprsSetupDlg dialog(logger.engine, logger.op.notifier);
    QCOMPARE(dialog.windowTitle(), QString("GPRS Setup"));
    QCOMPARE(dialog.IpEdit()->maxLength(), 15);
    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    QCOMPARE(logger.LastSent(), BuildFrame(kId, 0x8E));
    // The 85-byte reply is the long form: address from 16, port from 48 and APN from 52. The
    // 19-character address would not fit the initial limit of 15, so the dialog has to widen its
    // fields when it shows the reply.
    logger.Deliver(ReplyFrame(0x8F, 85, 1,
                              {{16, Text("gprs.server.example", 19)},
                               {48, Text("5000", 4)},
                               {52, Text("apn", 3)}}));
    QCOMPARE(dialog.IpEdit()->text(), QString("gprs.server.example"));
    QCOMPARE(dialog.PortEdit()->text(), QString("5000"));
    QCOMPARE(dialog.IpEdit()->maxLength(), 32);
    QCOMPARE(dialog.ApnEdit()->maxLength(), 28);

    Type(dialog.ApnEdit(), "internet");
    QTest::mouseClick(dialog.WriteButton(), Qt::LeftButton);
    const Bytes& f = logger.LastSent();
    // The write follows the form just read: 20 bytes of frame overhead plus 1 + 32 + 4 + 28 bytes
    // of data make 85.
    QCOMPARE(f.size(), std::size_t{85});
    QCOMPARE(f[14], std::uint8_t{0x8C});
    QCOMPARE(Slice(f, 52, 60), Text("internet", 8));
    // A write reply of 21 bytes carries just the status byte as data.
    logger.Deliver(ReplyFrame(0x8D, 21, 1));
    QVERIFY(logger.op.Has("box", "Succeeded to setup GPRS."));
  }

  void secondGprsDialogGetsAndSendsItsTwoTexts() {
    Logger logger(7);
    CGprsTextSetupDlg dialog(logger.engine, logger.op.notifier);
    QVERIFY(HasLabel(&dialog, "GPRS text 1 (max 32 chars):"));
    QVERIFY(HasLabel(&dialog, "GPRS text 2 (max 32 chars):"));
    QTest::mouseClick(dialog.GetButton(), Qt::LeftButton);
    QCOMPARE(logger.LastSent(), BuildFrame(kId, 0x84));
    // The two 32-byte texts start at 16 and 48, the same offsets that the write uses.
    logger.Deliver(ReplyFrame(0x85, 85, 1, {{16, Text("one", 3)}, {48, Text("two", 3)}}));
    QCOMPARE(dialog.TextEdit(0)->text(), QString("one"));
    QCOMPARE(dialog.TextEdit(1)->text(), QString("two"));
    Type(dialog.TextEdit(1), "three");
    QTest::mouseClick(dialog.SysButton(), Qt::LeftButton);
    const Bytes& f = logger.LastSent();
    QCOMPARE(f.size(), std::size_t{85});
    QCOMPARE(f[14], std::uint8_t{0x82});
    // Includes the byte after the text to show that the new value is followed by a zero.
    QCOMPARE(Slice(f, 48, 54), (Bytes{'t', 'h', 'r', 'e', 'e', 0}));
  }

  void channelFormEncodesTheUnitSymbols() {
    Logger logger(21);
    CKD21_CSDlg form(logger.engine, logger.op.notifier);
    QVERIFY(HasLabel(&form, "Uint  Symbol:"));
    QVERIFY(HasLabel(&form, "Multiplier Factor:"));
    Type(form.Channel(0).currentLow, "4");
    Type(form.Channel(0).currentHigh, "20");
    Type(form.Channel(0).unit, "mA");
    Type(form.Channel(1).unit, "Hz");
    Type(form.Channel(1).displayHigh, "-300");
    form.WorkModeBox()->setCurrentIndex(1);
    Type(form.MultiplierEdit(), "1.5");
    QTest::mouseClick(form.SysButton(), Qt::LeftButton);
    QCOMPARE(logger.link.sent.size(), std::size_t{1});
    const Bytes& f = logger.LastSent();
    QCOMPARE(f.size(), std::size_t{66});
    // These 11 bytes are the encoded form of the typed symbols "mA" and "Hz"; the channel records
    // start right behind them at 27.
    QCOMPARE(Slice(f, 16, 27),
             (Bytes{0x8C, 0xD2, 0x05, 0x0B, 0x00, 0xD0, 0x20, 0x96, 0x28, 0x00, 0x00}));
    QCOMPARE(Slice(f, 27, 29), (Bytes{4, 20}));
    // Channel 1 starts at 27 + 10 = 37 and its high display value six bytes later. -300 is sent as
    // a four-byte little-endian number, 0xFFFFFED4.
    QCOMPARE(Slice(f, 43, 47), (Bytes{0xD4, 0xFE, 0xFF, 0xFF}));
    QCOMPARE(f[47], std::uint8_t{1});
    // 1.5 times 10000 is 15000, or 0x3A98.
    QCOMPARE(Slice(f, 57, 61), (Bytes{0x98, 0x3A, 0x00, 0x00}));
    QCOMPARE(logger.timers.Period(TimerId::Command), 2600);

    // The field accepts four characters, so the limit of three is applied when the button is
    // pressed. The count of sent frames has to stay at one.
    Type(form.Channel(0).unit, "mbar");
    QTest::mouseClick(form.SysButton(), Qt::LeftButton);
    QCOMPARE(logger.link.sent.size(), std::size_t{1});
    QVERIFY(logger.op.Has("box", "Error: The UNIT SYMBOL must be no more than 3 characters."));

    QTest::mouseClick(form.GetButton(), Qt::LeftButton);
    QCOMPARE(logger.LastSent(), BuildFrame(kId, 0x69));
    // The reply has no encoded symbols, so the channel records start at 16 and the mode byte is at
    // 36. Three-byte unit texts follow at 37, 40 and 43; the middle one is empty here and must
    // show as an empty field. The multiplier 0x3039 is 12345, shown as 1.2345.
    logger.Deliver(ReplyFrame(0x6A, 55, 1,
                              {{16, {0, 10}}, {36, {0}}, {37, Text("kPa\0\0\0rpm", 9)},
                               {46, {0x39, 0x30, 0x00, 0x00}}}));
    QCOMPARE(form.Channel(0).unit->text(), QString("kPa"));
    QCOMPARE(form.Channel(1).unit->text(), QString(""));
    QCOMPARE(form.ThirdUnitEdit()->text(), QString("rpm"));
    QCOMPARE(form.Channel(0).currentHigh->text(), QString("10"));
    QCOMPARE(form.WorkModeBox()->currentText(), QString("COUNT"));
    QCOMPARE(form.MultiplierEdit()->text(), QString("1.2345"));
  }

  void universalDialogReadsDividedAndSyncsAsEntered() {
    Logger logger(12);
    CUniversalSetupDlg dialog(logger.engine, logger.op.notifier);
    QStringList notes;
    dialog.showNote = [&](const QString& note) { notes << note; };
    QCOMPARE(dialog.windowTitle(), QString("KD22 Universal Setup"));
    const auto groups = dialog.findChildren<QGroupBox*>();
    QCOMPARE(groups.size(), 4);
    QVERIFY(HasLabel(groups[0], "Display Value (Low):"));
    QVERIFY(HasLabel(groups[0], "Display(High):"));
    QVERIFY(HasLabel(groups[1], "Display(Low):"));
    QVERIFY(HasLabel(groups[3], "Measure Value (High):"));
    QCOMPARE(dialog.Input(0).unit->maxLength(), 3);

    QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
    QCOMPARE(logger.LastSent(), BuildFrame(kId, 0xA6));
    QVERIFY(logger.op.Has("comm-show", "Read KD22-VA configuration..."));
    // The reply groups values by kind: four units of three bytes from 16, four input types from
    // 28, four thermocouple types from 32, then the measure values. Input 0 reads 0x0FA0, or 4000,
    // and shows 4. Type 2 selects the entry labelled "3." because the list numbers from one.
    // Unlike the other replies in these tests, this one and the sync reply succeed with status 0.
    logger.Deliver(ReplyFrame(0xA7, 81, 0,
                              {{16, Text("mA\0V\0\0", 6)},
                               {28, {0, 2, 0, 0}},
                               {32, {0, 3, 0, 0}},
                               {36, {0xA0, 0x0F}}}));
    QCOMPARE(dialog.Input(0).measureLow->text(), QString("4"));
    QCOMPARE(dialog.Input(1).inputType->currentText(), QString("3. Thermocouple"));
    QCOMPARE(dialog.Input(1).tcType->currentText(), QString("T"));
    QCOMPARE(dialog.Input(1).unit->text(), QString("V"));
    QCOMPARE(notes, QStringList{"Read OK."});

    Type(dialog.Input(2).measureHigh, "1200");
    Type(dialog.Input(3).unit, "Hz");
    dialog.Input(3).inputType->setCurrentIndex(5);
    QTest::mouseClick(dialog.SyncButton(), Qt::LeftButton);
    const Bytes& f = logger.LastSent();
    QCOMPARE(f.size(), std::size_t{81});
    QCOMPARE(f[14], std::uint8_t{0xA4});
    QCOMPARE(Slice(f, 16, 28), Text("mA\0V\0\0\0\0\0Hz\0", 12));
    // The sync frame groups values by input instead, in 12-byte records from 28, so inputs 2 and 3
    // start at 52 and 64. Measure values go out as displayed: 4 rather than 4000, and the typed
    // 1200 as 0x04B0.
    QCOMPARE(Slice(f, 28, 34), (Bytes{0, 0, 4, 0, 0, 0}));
    QCOMPARE(Slice(f, 52, 58), (Bytes{0, 0, 0, 0, 0xB0, 0x04}));
    QCOMPARE(f[64], std::uint8_t{5});
    // Checked before the reply is delivered: pressing Sync already updates the channel's unit
    // text.
    QCOMPARE(logger.data.channels[3].UnitText, std::string("Hz"));
    logger.Deliver(ReplyFrame(0xA5, 21, 0));
    QCOMPARE(notes, (QStringList{"Read OK.", "Sync OK."}));
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::AuxDialogsTest)
#include "aux_dialogs_test.moc"
