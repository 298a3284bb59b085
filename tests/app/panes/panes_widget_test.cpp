// The property grid, the panes and the service dialogs against a scripted link: what they
// show, what an edit stores in the record, and which frames their buttons send.
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/panes/adjustment_dialog.h"
#include "app/panes/calibration_dialog.h"
#include "app/panes/property_pane.h"
#include "config/calibration.h"
#include "config/config_write.h"
#include "engine_fakes.h"
#include "pane_test_helpers.h"

namespace datrel::test {
namespace {

using Frame = std::vector<std::uint8_t>;

// The recording operator, with the real password dialog in front of the engine.
class DialogOperator : public RecordingOperator {
 public:
  // Ask returns once the dialog is closed, and its result is handed on in the same call, so a test
  // has to prepare the answer before the click that leads here. The event is recorded first, so a
  // prompt that is closed without an answer still counts as a prompt.
  void AskPassword(Answer<std::optional<std::string>> answered) override {
    events.push_back({"password", ""});
    answered(CPasswordDlg::Ask(nullptr));
  }
};

// A connected engine with a scripted link and a fixed clock.
struct Connected {
  // The body runs after every member is built, so the engine exists when the tick handler and
  // clock are attached. The handler captures this, which ties it to the address of this object: a
  // copied or moved Connected would still tick the old one. The connected state is set directly,
  // without any connect exchange over the link.
  explicit Connected(int loggerType, std::uint16_t model = 0, std::uint32_t channels = 2) {
    timers.onTick = [this](TimerId id) { engine.OnTimer(id); };
    // Written frames may carry the time. With a constant clock, a test can build the expected
    // frame later with Now() and still compare it byte by byte.
    engine.SetClock([] { return LocalTime{2026, 12, 13, 10, 20, 30}; });
    Inside(engine).State().Connected = true;
    Inside(engine).State().LoggerType = loggerType;
    data.identity.ModelCode = model;
    data.ChannelCount = channels;
    link.workerRunning = true;
    // The grid tests start from this value: an item 114 that shows "60" was filled from here.
    config.LogInterval = 60;
    config.SamplingInterval = 10;
    settings.ShowDeleteAfterSync = false;
  }
  // Searches from the newest frame back and returns a copy, or nothing if the command was not
  // sent. The size test comes first because a frame too short to hold a command byte must not be
  // indexed.
  std::optional<Frame> LastSent(std::uint8_t command) const {
    for (auto it = link.sent.rbegin(); it != link.sent.rend(); ++it) {
      if (it->size() > kCommandOffset && (*it)[kCommandOffset] == command) return *it;
    }
    return std::nullopt;
  }

  LogDataSet data;
  // Built from the identity inside data, so data has to be declared above it. Tests that put a
  // serial number into data.identity expect to find it again as the LoggerId of this record.
  LoggerConfig config{data.identity};
  Settings settings;
  ScriptedLink link;
  VirtualTimers timers;
  DialogOperator op;
  // Declared last because it is handed all the members above: they are built before it and
  // destroyed after it.
  LoggerEngine engine{data, config, settings, link, timers, op};
};

}  // namespace

// QtTest runs the private slots in their declared order and calls a slot named with the suffix
// _data to fill the rows of the test it is named after. The class has no fields, so each test
// builds the host, engine and panes it needs.
class PanesWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void panesFollowTheLoggerTypeTable_data();
  void panesFollowTheLoggerTypeTable();
  void gridShowsCategoriesFlagsAndDescription();
  void hiddenCategory();
  void loggingIntervalHintNamesWhatTheLoggerTakes();
  void editsGoIntoTheRecordAtOnce_data();
  void editsGoIntoTheRecordAtOnce();
  void refusedEditsChangeNothing();
  void nameCutToWhatTheLoggerHoldsSaysSoBesideIt_data();
  void nameCutToWhatTheLoggerHoldsSaysSoBesideIt();
  void outOfRangeEditIsRefusedAndNothingIsWritten();
  void startModeTakesTheTypedDelay();
  void readRefreshesAndWriteSendsTheRecord();
  void syncTimeOnlyWhereThePaneHasIt();
  void passwordDialog();
  void calibrationPasswordGuardsEveryFrame();
  void calibrationFrameFromTheEdits();
  void calibrationReplyFillsTheDialog();
  void adjustmentNeedsItsPassword();
};

// One row per logger type, with what its pane must look like. Types 1 and 12 share the pane with
// id 4001, and the unlisted type 99 falls back to the same one. Three rows, for types 5, 16 and
// 18, expect a time button.
void PanesWidgetTest::panesFollowTheLoggerTypeTable_data() {
  QTest::addColumn<int>("loggerType");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("paneId");
  QTest::addColumn<QString>("readTip");
  QTest::addColumn<bool>("syncTime");
  const QString oldRead = "Get setup information from logger.";
  const QString newRead = "Read configuration from logger.";
  QTest::newRow("1 PV608") << 1 << "Setup" << 4001 << oldRead << false;
  QTest::newRow("12 PV608") << 12 << "Setup" << 4001 << oldRead << false;
  QTest::newRow("99 unknown") << 99 << "Setup" << 4001 << oldRead << false;
  QTest::newRow("13 KD40") << 13 << "Setup" << 175 << oldRead << false;
  QTest::newRow("3 PV270") << 3 << "Setup (USB Normal)" << 164 << oldRead << false;
  QTest::newRow("19 GAS") << 19 << "Setup (USB Normal)" << 243 << oldRead << false;
  QTest::newRow("21 KD21") << 21 << "Setup (USB Normal)" << 244 << newRead << false;
  QTest::newRow("8 KD50") << 8 << "Data Logger Setup" << 166 << oldRead << false;
  QTest::newRow("5 KD10") << 5 << "VX-LR-SH Data Logger Setup" << 167 << newRead << true;
  QTest::newRow("4 PV9000") << 4 << "IR Data Logger Setup" << 173 << oldRead << false;
  QTest::newRow("16 KD22-T2") << 16 << "Setup (KD22-T2)" << 197 << oldRead << true;
  QTest::newRow("17 KD22-T8") << 17 << "Setup (VX-LR-TC)" << 205 << oldRead << false;
  QTest::newRow("18 PV260") << 18 << "Setup (PV260 V1.0)" << 4002 << newRead << true;
}

void PanesWidgetTest::panesFollowTheLoggerTypeTable() {
  QFETCH(int, loggerType);
  QFETCH(QString, caption);
  QFETCH(int, paneId);
  QFETCH(QString, readTip);
  QFETCH(bool, syncTime);
  Connected host(loggerType);
  PropertyPanes panes(host.engine, nullptr);
  PropertyPane& pane = panes.PaneFor(loggerType);
  // The panes object was given no parent widget, so the test takes ownership. A failing QCOMPARE
  // returns from the function at once, and the pointer then still deletes the pane, before panes
  // and host go, since it is declared after them.
  std::unique_ptr<PropertyPane> owner(&pane);
  QCOMPARE(pane.Caption(), caption);
  QCOMPARE(PaneChoiceFor(loggerType).caption, caption);
  QCOMPARE(pane.PaneId(), paneId);
  QVERIFY(pane.Button(kReadButton) != nullptr);
  QCOMPARE(pane.Button(kReadButton)->text(), QString("Read"));
  QCOMPARE(pane.Button(kReadButton)->toolTip(), readTip);
  QCOMPARE(pane.Button(kWriteButton)->text(), QString("Write"));
  // Compares presence in both directions: a pane that gains the button fails just as one that
  // loses it. It also returns before the next line could use a null button.
  QCOMPARE(pane.Button(kSyncTimeButton) != nullptr, syncTime);
  if (syncTime) QCOMPARE(pane.Button(kSyncTimeButton)->toolTip(), QString("Synchronize PC time to logger."));
  // One pane per family, created once.
  QCOMPARE(&panes.PaneFor(loggerType), &pane);
  QCOMPARE(panes.Existing(pane.Family()), &pane);
  // Ownership is given up first, so that the explicit delete below is the one deletion and the
  // lookup after it runs with the pane already gone.
  owner.release();
  delete &pane;
  // The collection has to notice that a pane was deleted from outside. If it kept the old pointer,
  // the next request for this family would return a destroyed widget.
  QVERIFY(panes.Existing(PaneChoiceFor(loggerType).family) == nullptr);
}

void PanesWidgetTest::gridShowsCategoriesFlagsAndDescription() {
  // PV608, two channels, model 2, no password: CH1 and CH2 offsets editable, CH3-CH8 hidden.
  Connected host(1, 2, 2);
  // Set before the pane is built, yet it shows only after Refresh: building the grid does not read
  // the record.
  host.config.Offset[0] = 1.5f;
  PropertyPane pane(ConfigFamily::PV608, host.engine);
  PropertyGrid& grid = pane.Grid();
  for (const char* category : {"A.System", "B.Sampling", "C.Storage", "Alarm Threashold", "D.Offset"}) {
    QVERIFY2(grid.CategoryIndex(category).isValid(), category);
    QVERIFY(grid.View().isExpanded(grid.CategoryIndex(category)));
  }
  // Built, not yet refreshed: the items are empty.
  QCOMPARE(Shown(grid, 114), QString());

  pane.Refresh();
  QCOMPARE(Shown(grid, 114), QString("60"));
  QCOMPARE(Shown(grid, 107), QString("data logger"));
  QCOMPARE(Shown(grid, 151), QString("1.5"));
  QVERIFY(Editable(grid, 151));
  QVERIFY(Editable(grid, 152));
  QVERIFY(!grid.IsHidden(152));
  // The offsets of channels 3 to 8 are among these hidden items, since the host has two channels.
  // The four alarm items in the next loop stay visible for now and are hidden by the six-channel
  // step at the end.
  for (int id : {153, 154, 169, 170, 171, 172, 148, 147, 149, 150}) QVERIFY(grid.IsHidden(id));
  for (int id : {126, 127, 129, 130}) QVERIFY(!grid.IsHidden(id));
  QVERIFY(!Editable(grid, 109));
  QVERIFY(!Editable(grid, 121));

  // Making a row current is what fills the line under the grid. An item with a range adds it on a
  // second line, while Name, checked next, has the label alone.
  grid.View().setCurrentIndex(grid.ValueIndex(113));
  QCOMPARE(grid.DescriptionText(), QString("Sampling Interval(Secs)\n 1-240"));
  grid.View().setCurrentIndex(grid.ValueIndex(106));
  QCOMPARE(grid.DescriptionText(), QString("Name"));

  // Six channels: all alarm items hidden, CH5-CH8 hidden.
  host.data.ChannelCount = 6;
  // The same pane is refreshed after the channel count changes, so visibility has to be worked out
  // again on each Refresh and not just when the pane is built.
  pane.Refresh();
  for (int id : {126, 127, 129, 130, 148, 147, 149, 150, 169, 172}) QVERIFY(grid.IsHidden(id));
}

// The line under the grid names the interval range of the connected logger's Write, and
// follows the form a KD10 answered with.
void PanesWidgetTest::loggingIntervalHintNamesWhatTheLoggerTakes() {
  // Selects item 114 and reads the description that belongs to it. It leaves the refresh to the
  // caller, who must do it after changing the record.
  const auto hintOf = [](PropertyPane& pane) {
    pane.Grid().View().setCurrentIndex(pane.Grid().ValueIndex(114));
    return pane.Grid().DescriptionText();
  };
  Connected pv608(1, 2, 2);
  PropertyPane pv608Pane(ConfigFamily::PV608, pv608.engine);
  pv608Pane.Refresh();
  QCOMPARE(hintOf(pv608Pane), QString("Logging Interval(Secs)\n 1-86400."));

  Connected kd10(5, 13, 2);
  // The lower bound depends on the download variant held in the record: 2 seconds with variant B
  // and 10 with variant D, while the upper bound stays at 86400. The second half changes the
  // variant under a pane that already exists, so the hint may not be fixed when the pane is built.
  kd10.config.DownloadVariant = kVariantB;
  PropertyPane kd10Pane(ConfigFamily::KD10, kd10.engine);
  kd10Pane.Refresh();
  QCOMPARE(hintOf(kd10Pane), QString("Logging Interval(Secs)\n 2-86400."));
  kd10.config.DownloadVariant = kVariantD;
  kd10Pane.Refresh();
  QCOMPARE(hintOf(kd10Pane), QString("Logging Interval(Secs)\n 10-86400."));
}

// The model code decides whether the channel names appear. Hiding the category has to hide its
// item 176 as well, and the change from 0x40 to 0x50 shows that a refresh can bring both back.
void PanesWidgetTest::hiddenCategory() {
  Connected host(17, 0x40, 8);
  PropertyPane pane(ConfigFamily::KD22T8, host.engine);
  pane.Refresh();
  QVERIFY(pane.Grid().IsCategoryHidden("E.Channel Name"));
  QVERIFY(pane.Grid().IsHidden(176));
  host.data.identity.ModelCode = 0x50;
  pane.Refresh();
  QVERIFY(!pane.Grid().IsCategoryHidden("E.Channel Name"));
  QVERIFY(!pane.Grid().IsHidden(176));
}

// The stored and shown columns are separate because the record may keep another unit or code than
// the cell displays. The text "<read-only>" is a marker for a row whose edit must be refused, not
// a value to compare.
void PanesWidgetTest::editsGoIntoTheRecordAtOnce_data() {
  QTest::addColumn<int>("loggerType");
  QTest::addColumn<int>("model");
  QTest::addColumn<int>("item");
  QTest::addColumn<QString>("typed");  // a list item's option when `list` is set
  QTest::addColumn<bool>("list");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");
  const QString longName = "A name far longer than the field";
  QTest::newRow("name cut at 24") << 1 << 2 << 106 << longName << false << "Name" << longName.left(24)
                                  << longName.left(24);
  QTest::newRow("logging interval") << 1 << 2 << 114 << "300" << false << "LogInterval" << "300" << "300";
  QTest::newRow("sampling at its top") << 1 << 2 << 113 << "240" << false << "SamplingInterval" << "240"
                                       << "240";
  // The letters drop out and the digits around them join up: "12ab5" gives 125, not the 12 that a
  // parser stopping at the first letter would give.
  QTest::newRow("integer edit takes no letters") << 1 << 2 << 114 << "12ab5" << false << "LogInterval"
                                                 << "125" << "125";
  QTest::newRow("leading zeros") << 1 << 2 << 114 << "0090" << false << "LogInterval" << "90" << "90";
  // This family keeps offsets as whole tenths, so 2.3 is stored as 23 and divided again for
  // display. The rows for types 19 and 21 below store the number itself.
  QTest::newRow("KD50 offset in tenths") << 7 << 1 << 151 << "2.3" << false << "Offset[0]" << "23" << "2.3";
  QTest::newRow("offset not a number stores 0") << 21 << 0x42 << 151 << "abc" << false << "Offset[0]" << "0"
                                                << "0.0";
  // Parsing stops at the x and keeps -1.25. The record holds the full value while the cell has one
  // decimal; -1.25 lies exactly between two tenths and is shown as -1.2.
  QTest::newRow("offset read up to the first stray character")
      << 19 << 0x39 << 152 << "-1.25x7" << false << "Offset[1]" << "-1.25" << "-1.2";
  // The stored value runs against intuition: choosing Off writes 1 to the switch field.
  QTest::newRow("LCD Off stores 1") << 21 << 0x42 << 124 << "Off" << true << "LcdSwitch" << "1" << "Off";
  QTest::newRow("stop when full") << 7 << 1 << 119 << "Stop when full" << true << "StopMode" << "1"
                                  << "Stop when full";
  QTest::newRow("temperature C") << 5 << 1 << 165 << "C" << true << "TemperatureUnit" << "1" << "C";
  QTest::newRow("KD21 delay start") << 21 << 0x42 << 118 << "Delay" << true << "LogStartMode" << "1"
                                    << "Delay";
  // The leading space belongs to the expected text: the cell pads the whole number to three
  // characters.
  QTest::newRow("PV260 offset is a number") << 18 << 22 << 151 << "-7" << false << "Offset[0]" << "-7"
                                            << " -7";
  QTest::newRow("KD22-T2 channel name") << 16 << 39 << 177 << "Inner" << false << "ConfigChannelName[1]"
                                        << "Inner" << "Inner";
  // The text has the ten characters a serial number needs, so the refusal can only come from the
  // item being locked, not from its length.
  QTest::newRow("PV608 SN of ten") << 1 << 2 << 109 << "ABCDEFGHIJ" << false << "LoggerId" << "<read-only>"
                                   << "<read-only>";
}

// Each row makes one edit through the grid and then looks in two places: the record, which must
// hold the value without any Write, and the cell, which must show it in its own format.
void PanesWidgetTest::editsGoIntoTheRecordAtOnce() {
  QFETCH(int, loggerType);
  QFETCH(int, model);
  QFETCH(int, item);
  QFETCH(QString, typed);
  QFETCH(bool, list);
  QFETCH(QString, field);
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  Connected host(loggerType, static_cast<std::uint16_t>(model));
  PropertyPanes panes(host.engine, nullptr);
  // Owned here because the panes have no parent. As the last of the three objects it is destroyed
  // first, while the engine it refers to still exists.
  std::unique_ptr<PropertyPane> pane(&panes.PaneFor(loggerType));
  pane->Refresh();
  PropertyGrid& grid = pane->Grid();
  // For a locked item the helper itself must report that nothing could be typed. The field is
  // compared with its earlier content, since the row gives no real stored value, and the checks
  // for accepted edits are skipped.
  if (stored == "<read-only>") {
    const std::string before = FieldText(host.config, field.toStdString());
    QVERIFY(!TypeInto(grid, item, typed));
    QCOMPARE(FieldText(host.config, field.toStdString()), before);
    return;
  }
  QVERIFY(list ? Choose(grid, item, typed) : TypeInto(grid, item, typed));
  QCOMPARE(QString::fromStdString(FieldText(host.config, field.toStdString())), stored);
  QCOMPARE(Shown(grid, item), shown);
  // An accepted edit is silent, even where the input was cut or read in part, as in several of the
  // rows.
  QVERIFY(host.op.Messages().empty());
}

// The two limits are the same space counted differently: 24 bytes hold 24 single-byte characters
// but only 12 UTF-16 units. The first name is therefore cut after "wing, b" and the second after
// "store 1".
void PanesWidgetTest::nameCutToWhatTheLoggerHoldsSaysSoBesideIt_data() {
  QTest::addColumn<int>("loggerType");
  QTest::addColumn<int>("model");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::newRow("PV608, 24 bytes") << 1 << 2 << "Cold store north wing, bay 12" << "Cold store north wing, b";
  QTest::newRow("KD50 with a UTF-16 name, 12 characters") << 7 << 0x4A << "Cold store 12 north" << "Cold store 1";
}

// The operator types a name longer than the logger holds: the cell shows what was kept and the
// line under the grid and the cell's tooltip say it was cut; a name that fits says nothing.
void PanesWidgetTest::nameCutToWhatTheLoggerHoldsSaysSoBesideIt() {
  QFETCH(int, loggerType);
  QFETCH(int, model);
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  Connected host(loggerType, static_cast<std::uint16_t>(model));
  PropertyPanes panes(host.engine, nullptr);
  std::unique_ptr<PropertyPane> pane(&panes.PaneFor(loggerType));
  pane->Refresh();
  PropertyGrid& grid = pane->Grid();
  // The name is filled in last on purpose of order: a percent sign and digit inside it would
  // otherwise be taken as a place for a later argument.
  const QString note = QStringLiteral("Name is cut to %1 characters, as the logger holds no more: \"%2\"")
                           .arg(kept.size())
                           .arg(kept);
  QVERIFY(TypeInto(grid, 106, typed));
  QCOMPARE(Shown(grid, 106), kept);
  QCOMPARE(QString::fromStdString(FieldText(host.config, "Name")), kept);
  // The note is added below the label rather than replacing it, and the tooltip carries the note
  // alone. No message box appears, so these two places are all the operator gets to see.
  QCOMPARE(grid.DescriptionText(), QStringLiteral("Name\n") + note);
  QCOMPARE(grid.ValueIndex(106).data(Qt::ToolTipRole).toString(), note);
  QVERIFY(host.op.Messages().empty());

  // Six characters fit both limits. The edit follows a cut one in the same cell, so this checks
  // that the old note and tooltip are removed and not just left unset.
  QVERIFY(TypeInto(grid, 106, QStringLiteral("Bay 12")));
  QCOMPARE(Shown(grid, 106), QStringLiteral("Bay 12"));
  QCOMPARE(grid.DescriptionText(), QStringLiteral("Name"));
  QCOMPARE(grid.ValueIndex(106).data(Qt::ToolTipRole).toString(), QString());
}

void PanesWidgetTest::refusedEditsChangeNothing() {
  // PV270 with the management password: the SN is editable, but must have ten characters.
  Connected host(2, 1, 1);
  // Has to be set before the pane is built, because the constructor decides whether the serial
  // number can be edited. The locked pane further down sets it afterwards and stays locked through
  // a Refresh.
  host.settings.ManagementPassword = "KIRTH";
  std::copy_n("PV27000001", 10, host.data.identity.LoggerId.begin());
  PropertyPane pane(ConfigFamily::PV270, host.engine);
  pane.Refresh();
  // Typing succeeds because the cell is open for editing; the refusal comes when the value is to
  // be stored. So the result is true here although the record keeps its old number and the cell
  // goes back to it.
  QVERIFY(TypeInto(pane.Grid(), 109, "SHORT"));
  QCOMPARE(host.op.Messages(),
           std::vector<std::string>{
               "box: Failed to synchronize configuration to the logger: The SN must includes 10 characters."});
  QCOMPARE(FieldText(host.config, "LoggerId"), std::string("PV27000001"));
  QCOMPARE(Shown(pane.Grid(), 109), QString("PV27000001"));
  // A longer one keeps its first ten characters.
  QVERIFY(TypeInto(pane.Grid(), 109, "ABCDEFGHIJKLM"));
  // Thirteen characters are typed and the last three are dropped, without a second message being
  // checked here. Only a number that is too short is turned down.
  QCOMPARE(FieldText(host.config, "LoggerId"), std::string("ABCDEFGHIJ"));

  // Without the password the pane locks the SN when it is built, for good.
  Connected locked(2, 1, 1);
  PropertyPane lockedPane(ConfigFamily::PV270, locked.engine);
  locked.settings.ManagementPassword = "KIRTH";
  lockedPane.Refresh();
  QVERIFY(!TypeInto(lockedPane.Grid(), 109, "ABCDEFGHIJ"));

  // PV260: an SN of another length than ten is ignored without a message.
  Connected pv260(18, 22, 1);
  std::copy_n("PV26000001", 10, pv260.data.identity.LoggerId.begin());
  PropertyPane pv260Pane(ConfigFamily::PV260, pv260.engine);
  pv260Pane.Refresh();
  // Eight characters, and no message, unlike PV270 above. The pane also lets the item be edited
  // without this test setting a management password. The ten-character number that follows is
  // stored.
  QVERIFY(TypeInto(pv260Pane.Grid(), 109, "TOOSHORT"));
  QVERIFY(pv260.op.Messages().empty());
  QCOMPARE(FieldText(pv260.config, "LoggerId"), std::string("PV26000001"));
  QCOMPARE(Shown(pv260Pane.Grid(), 109), QString("PV26000001"));
  QVERIFY(TypeInto(pv260Pane.Grid(), 109, "PV26099999"));
  QCOMPARE(FieldText(pv260.config, "LoggerId"), std::string("PV26099999"));
}

// Two checks guard the interval: one when a value is typed into the grid and one when Write is
// pressed. The first keeps bad input out of the record, the second catches a bad value that
// reached the record by another way.
void PanesWidgetTest::outOfRangeEditIsRefusedAndNothingIsWritten() {
  Connected host(18, 22, 1);  // PV260: its Write has no checks of its own
  PropertyPanes panes(host.engine, nullptr);
  std::unique_ptr<PropertyPane> pane(&panes.PaneFor(18));
  pane->Refresh();
  PropertyGrid& grid = pane->Grid();
  QCOMPARE(Shown(grid, 114), QString("60"));

  // One value below and one above the range of 2 to 86400. Both can be typed, and each gets its
  // own message quoting the number as entered.
  QVERIFY(TypeInto(grid, 114, "-5"));
  QVERIFY(TypeInto(grid, 114, "99999999"));
  // The extra parentheses keep the comma between the two strings from being read as a separator of
  // macro arguments.
  QCOMPARE(host.op.Messages(), (std::vector<std::string>{"box: Logging Interval: -5 is outside 2 to 86400.",
                                                         "box: Logging Interval: 99999999 is outside 2 to 86400."}));
  QCOMPARE(host.config.LogInterval, 60u);
  QCOMPARE(Shown(grid, 114), QString("60"));

  // Write sends what the field kept.
  pane->Button(kWriteButton)->trigger();
  const std::optional<Frame> written = host.LastSent(0x55);
  QVERIFY(written.has_value());
  // The interval takes four bytes starting at byte 40, lowest byte first, so 60 appears as 60, 0,
  // 0, 0.
  QCOMPARE(Frame(written->begin() + 40, written->begin() + 44), (Frame{60, 0, 0, 0}));

  // A value the pane never took (as the logger reported it) is not sent either.
  host.op.events.clear();
  // Written straight into the record, past the check in the grid, so that the next Write meets a
  // value out of range.
  host.config.LogInterval = 99999999;
  const std::size_t sent = host.link.sent.size();
  pane->Button(kWriteButton)->trigger();
  // Compares the number of frames instead of looking for the command, because the earlier Write
  // has already left a 0x55 frame in the list.
  QCOMPARE(host.link.sent.size(), sent);
  // This refusal arrives as a dialog, while those from typing were boxes. The text after the
  // prefix is the same in form.
  QCOMPARE(host.op.Messages().back(), std::string("dialog: Logging Interval: 99999999 is outside 2 to 86400."));
}

// Both start modes keep their value in the one field StartParam, and the chosen mode decides which
// grid item edits it. The test moves from one mode to the other and back to see that neither value
// is lost to the sharing.
void PanesWidgetTest::startModeTakesTheTypedDelay() {
  Connected host(2, 1, 1);
  PropertyPane pane(ConfigFamily::PV270, host.engine);
  pane.Refresh();
  PropertyGrid& grid = pane.Grid();
  // Button to start: neither the delay nor the start time is shown.
  QVERIFY(grid.IsHidden(120));
  QVERIFY(grid.IsHidden(249));
  QVERIFY(Choose(grid, 118, "Delay to Start"));
  QVERIFY(!grid.IsHidden(120));
  QVERIFY(TypeInto(grid, 120, "600"));
  QVERIFY(Choose(grid, 118, "Timing to Start"));
  QVERIFY(grid.IsHidden(120));
  QVERIFY(!grid.IsHidden(249));
  QVERIFY(TypeInto(grid, 249, "170000"));
  // The start time has now overwritten the 600 that was in this field.
  QCOMPARE(host.config.StartParam, 170000);
  // Going back must restore 600 although StartParam held 170000 a moment ago, so the pane has to
  // remember the typed delay apart from the record.
  QVERIFY(Choose(grid, 118, "Delay to Start"));
  QCOMPARE(host.config.StartMode, 1);
  QCOMPARE(host.config.StartParam, 600);
  QCOMPARE(Shown(grid, 120), QString("600"));
}

void PanesWidgetTest::readRefreshesAndWriteSendsTheRecord() {
  // The KD40 pane: no identification selects type 13, so it is driven here.
  Connected host(13, 0, 3);
  PropertyPanes panes(host.engine, nullptr);
  std::unique_ptr<PropertyPane> pane(&panes.PaneFor(13));
  QCOMPARE(pane->Family(), ConfigFamily::KD40);

  pane->Button(kReadButton)->trigger();
  const std::optional<Frame> read = host.LastSent(0x53);
  QVERIFY(read.has_value());
  QCOMPARE(read->size(), std::size_t{20});

  // The engine's refresh effect shows what the record now holds.
  host.config.LogInterval = 900;
  // The refresh by family must find the pane that is already open and return it, not build a
  // second one beside it.
  QCOMPARE(&panes.Refresh(ConfigFamily::KD40), pane.get());
  QCOMPARE(Shown(pane->Grid(), 114), QString("900"));

  QVERIFY(TypeInto(pane->Grid(), 114, "120"));
  QVERIFY(TypeInto(pane->Grid(), 106, "Cold room"));
  pane->Button(kWriteButton)->trigger();
  const std::optional<Frame> written = host.LastSent(0x55);
  QVERIFY2(written.has_value(), host.op.Messages().empty() ? "" : host.op.Messages().back().c_str());

  // Copied after both edits, so the expected frame contains the new interval and name. The check
  // for 120 makes sure the comparison below is not between two frames built from the old values.
  LoggerConfig expectedConfig = host.config;
  QCOMPARE(expectedConfig.LogInterval, 120u);
  FrameBuffer expected;
  WriteContext context;
  // Type and channel count have to match those the host was built with, since the builder is given
  // them here and the engine takes its own.
  context.loggerType = 13;
  context.channelCount = 3;
  // Calls the builder directly with the same record and the fixed clock. Whole frames can then be
  // compared, which tests the path from button to link without listing any byte positions here.
  QVERIFY(BuildConfigWrite(ConfigFamily::KD40, expectedConfig, context, host.engine.Now(), expected));
  QCOMPARE(*written, Frame(expected.view().begin(), expected.view().end()));
}

// Sends without a Refresh beforehand, so the button does not depend on a filled grid. Exactly one
// more frame is expected for one press.
void PanesWidgetTest::syncTimeOnlyWhereThePaneHasIt() {
  Connected host(16, 39, 2);
  PropertyPane pane(ConfigFamily::KD22T2, host.engine);
  const std::size_t before = host.link.sent.size();
  pane.Button(kSyncTimeButton)->trigger();
  QCOMPARE(host.link.sent.size(), before + 1);
}

void PanesWidgetTest::passwordDialog() {
  {
    // The inner block ends this dialog before Ask opens one of its own below.
    CPasswordDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("Password"));
    QCOMPARE(dialog.PasswordEdit().echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.ValidateButton().text(), QString("Validate"));
  }
  // The answer is arranged before Ask, which does not return until the dialog closes. An entered
  // text comes back as a string; closing without Validate comes back as no value, which callers
  // can tell from an empty password.
  AnswerPasswordDialog(QString("secret"));
  QCOMPARE(CPasswordDlg::Ask(nullptr), std::optional<std::string>("secret"));
  AnswerPasswordDialog(std::nullopt);
  QCOMPARE(CPasswordDlg::Ask(nullptr), std::nullopt);
}

void PanesWidgetTest::calibrationPasswordGuardsEveryFrame() {
  Connected host(1, 2, 2);
  CCaliDlg dialog(host.engine);
  // Three attempts follow and none may add a frame: wrong case, wrong word, and a closed dialog.
  // There are just two messages for them, as closing the dialog is taken as a cancel and says
  // nothing.
  const std::size_t before = host.link.sent.size();

  AnswerPasswordDialog(QString("kirth"));  // the comparison is case-sensitive
  QTest::mouseClick(&dialog.ReadButton(), Qt::LeftButton);
  AnswerPasswordDialog(QString("wrong"));
  QTest::mouseClick(&dialog.SyncButton(), Qt::LeftButton);
  AnswerPasswordDialog(std::nullopt);  // closed without Validate
  QTest::mouseClick(&dialog.SyncButton(), Qt::LeftButton);
  QCOMPARE(host.link.sent.size(), before);
  QCOMPARE(host.op.Messages(), (std::vector<std::string>{"box: Invalid management password",
                                                          "box: Invalid management password"}));

  AnswerPasswordDialog(QString("KIRTH"));
  QTest::mouseClick(&dialog.ReadButton(), Qt::LeftButton);
  QVERIFY(host.LastSent(0x10).has_value());
  // Unlocked for the rest of the run: no second prompt.
  const auto prompts = [&] {
    return std::count_if(host.op.events.begin(), host.op.events.end(),
                         [](const OperatorEvent& e) { return e.kind == "password"; });
  };
  const auto promptsBefore = prompts();
  // No answer is prepared for this click, since no dialog should open. The equal count below is
  // what shows that the engine kept the unlocked state.
  QTest::mouseClick(&dialog.ReadButton(), Qt::LeftButton);
  QCOMPARE(prompts(), promptsBefore);
}

// Checks the layout of the calibration write. Each channel takes 20 bytes, five points of two
// 16-bit values, so one channel gives 43 bytes and four give 43 + 3 * 20 = 103. A count of 0 still
// sends the block of one channel.
void PanesWidgetTest::calibrationFrameFromTheEdits() {
  struct Case {
    std::uint8_t channels;
    std::size_t length;
  };
  for (const Case c : {Case{0, 43}, Case{1, 43}, Case{4, 103}}) {
    Connected host(1, 2, 2);
    // Set before the dialog is built, because the dialog takes the count from the engine's table
    // when it opens.
    host.engine.Calibration().CalChannelCount = c.channels;
    CCaliDlg dialog(host.engine);
    QCOMPARE(dialog.ChannelsEdit().text(), QString::number(c.channels));
    QVERIFY(dialog.ChannelsEdit().isReadOnly());
    dialog.PointsList().setCurrentIndex(dialog.PointsList().findText("Undefined"));
    // The arguments are channel, point and which value of the pair: false is the standard. Values
    // travel as whole tenths, so -1.25 becomes -12.5 and is sent as -12, not -13. Text that is no
    // number is sent as 0.
    dialog.ValueEdit(0, 0, false).setText("-1.25");
    dialog.ValueEdit(0, 0, true).setText("not a number");
    dialog.ValueEdit(0, 4, true).setText("37.5");
    // Typed in all three cases but sent just in the last: with fewer than four channels the frame
    // has no block for channel 3.
    dialog.ValueEdit(3, 4, true).setText("2.3");
    AnswerPasswordDialog(QString("pellun"));
    QTest::mouseClick(&dialog.SyncButton(), Qt::LeftButton);
    const std::optional<Frame> frame = host.LastSent(0x12);
    QVERIFY(frame.has_value());
    QCOMPARE(frame->size(), c.length);
    QVERIFY(CheckCodeValid(*frame));
    // Joins two bytes, low one first; the shift binds tighter than the bitwise or. The cast brings
    // the sign back: the bytes 0xF4 and 0xFF make 65524, which is -12 as a signed 16-bit value.
    const auto word = [&](std::size_t at) {
      return static_cast<std::int16_t>((*frame)[at] | (*frame)[at + 1] << 8);
    };
    QCOMPARE((*frame)[kDataOffset], std::uint8_t{0x01});
    QCOMPARE((*frame)[17], std::uint8_t{6});  // "Undefined"
    QCOMPARE(word(18), std::int16_t{-12});
    QCOMPARE(word(20), std::int16_t{0});
    // Point p of the first channel starts at 18 + 4 * p and its second value lies two bytes
    // further. Point 4 therefore has its second value at 18 + 16 + 2 = 36, written here as 18 +
    // 18.
    QCOMPARE(word(18 + 18), std::int16_t{375});
    // The block of channel 3 starts at 18 + 3 * 20 = 78, and the same 18 bytes lead to the second
    // value of its last point. 2.3 has no exact binary form, so the 23 also shows that the
    // conversion does not slip to 22.
    if (c.channels == 4) QCOMPARE(word(78 + 18), std::int16_t{23});
  }
}

void PanesWidgetTest::calibrationReplyFillsTheDialog() {
  Connected host(1, 2, 2);
  CCaliDlg dialog(host.engine);
  // An edit that differs from the table value set below for the same place, so it can be seen
  // which of the two the dialog shows after each reply.
  dialog.ValueEdit(1, 2, false).setText("99");
  CalibrationTable& table = host.engine.Calibration();
  table.CalChannelCount = 2;
  table.CalPointCount = 3;
  table.CalPoint[1][2].standard = 12.5f;
  // A write reply reports its outcome and leaves the edits alone.
  dialog.CalibrationUpdated("Failed!");
  QCOMPARE(dialog.OutcomeText(), QString("Failed!"));
  QCOMPARE(dialog.ValueEdit(1, 2, false).text(), QString("99"));
  // A read reply shows the logger's table.
  dialog.CalibrationUpdated("");
  QCOMPARE(dialog.ChannelsEdit().text(), QString("2"));
  QCOMPARE(dialog.PointsList().currentText(), QString("3"));
  QCOMPARE(dialog.ValueEdit(1, 2, false).text(), QString("12.5"));
  // The test never set this half of the pair, so it shows the table's initial zero, with one
  // decimal.
  QCOMPARE(dialog.ValueEdit(1, 2, true).text(), QString("0.0"));
  QCOMPARE(dialog.OutcomeText(), QString("Success!"));
  // A point count outside 2-5 shows "Undefined".
  table.CalPointCount = 9;
  dialog.CalibrationUpdated("");
  QCOMPARE(dialog.PointsList().currentText(), QString("Undefined"));
}

void PanesWidgetTest::adjustmentNeedsItsPassword() {
  Connected host(5, 13, 3);
  host.config.AdjustTable[0] = 25;                       // shows 2.5
  // The table holds unsigned 16-bit words, so -15 is stored as 65521 and the dialog must read it
  // as signed again to show -1.5. Both entries are set before the dialog is built, which fills its
  // edits from them.
  host.config.AdjustTable[11] = static_cast<std::uint16_t>(-15);  // shows -1.5
  CKD10adjustDlg dialog(host.engine);
  QCOMPARE(dialog.ValueEdit(0).text(), QString("2.5"));
  QCOMPARE(dialog.ValueEdit(11).text(), QString("-1.5"));
  QCOMPARE(dialog.PasswordEdit().echoMode(), QLineEdit::Password);

  // These edits stay in the dialog until a Write is accepted. The refused attempt below must leave
  // entry 1 of the record at 0, and the second attempt sends them without their being typed again.
  dialog.ValueEdit(1).setText("3.14");
  dialog.ValueEdit(4).setText("x");
  dialog.PasswordEdit().setText("bq27vx");
  QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
  QVERIFY(!host.LastSent(0x12).has_value());
  QCOMPARE(host.op.Messages(), std::vector<std::string>{"box: password error."});
  QCOMPARE(host.config.AdjustTable[1], 0u);
  // The rejected password is cleared from its edit, while the value edits keep what was typed.
  QVERIFY(dialog.PasswordEdit().text().isEmpty());

  dialog.PasswordEdit().setText("BQ27VX");
  QTest::mouseClick(&dialog.WriteButton(), Qt::LeftButton);
  const std::optional<Frame> frame = host.LastSent(0x12);
  QVERIFY(frame.has_value());
  // The words start at byte 16, two bytes each, so word 11 lies in bytes 38 and 39 and five bytes
  // follow it.
  QCOMPARE(frame->size(), std::size_t{45});
  const auto word = [&](std::size_t i) {
    return static_cast<std::int16_t>((*frame)[16 + 2 * i] | (*frame)[17 + 2 * i] << 8);
  };
  // Entries 0 and 11 were not edited and must come through the trip to text and back unchanged,
  // the negative one included. 3.14 is cut to 31 tenths and the text that is no number becomes 0.
  QCOMPARE(word(0), std::int16_t{25});
  QCOMPARE(word(1), std::int16_t{31});
  QCOMPARE(word(4), std::int16_t{0});
  QCOMPARE(word(11), std::int16_t{-15});
  QVERIFY(host.op.Has("comm-show", "Synchronizing the configuration to the logger..."));
}

}  // namespace datrel::test

// Supplies a main that creates the application object, without which no widget can be built, and
// runs the slots. The generated moc source is included after it because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(datrel::test::PanesWidgetTest)
#include "panes_widget_test.moc"
