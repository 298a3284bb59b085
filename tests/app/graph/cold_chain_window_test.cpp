// Alarm limits in the main window: Data > Limits... sets them for the log in use and its file,
// the graph draws them with "Show high&low lines", and the summary pane shows the time beyond
// them. Leaves a screenshot for the manual under the build tree.
#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <optional>

#include "app/dialogs.h"
#include "app/graph/limits_dialog.h"
#include "app/graph/logger_view.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "modal_responder.h"
#include "views/channel_name.h"
#include "views/log_summary.h"

namespace datrel {

namespace {

// Runs the application's main window in-process against a generated one-channel log and checks
// that alarm limits reach every place that uses them. The first test is one long chain: limits
// typed into the dialog go to the frame's data, then the saved file, the graph's pixels, the
// summary table and the PDF report, so each stage relies on the ones before it. Graph checks
// compare grabbed pictures, using the curve's opaque colour to tell limit lines from the curve.
// The second test drives the dialog alone, without a window.
const QString kArtifacts = QStringLiteral(DATREL_TEST_ARTIFACTS);

// A fridge log: 240 rows a minute apart, a wave between about 2 and 10 °C.
std::string WriteFridgeLog(const std::string& folder) {
  // The wave covers about 1.9 periods (239 / 20 = 11.95 rad), so with limits of 3 and 8 it goes
  // beyond each of them twice. The summary checks need that: a flatter or shorter wave could leave
  // no excursions to count.
  LogDataSet log;
  log.ChannelCount = 1;
  log.SetChannelUnit(kUnitCelsius, 0);
  const char id[] = "FRIDGE0001";
  // Both copies leave out the terminating zero: ten characters of the id, and sizeof less one of
  // the name.
  std::copy(id, id + 10, log.identity.LoggerId.begin());
  const char name[] = "Pharmacy fridge";
  std::copy(name, name + sizeof name - 1, log.identity.Name.begin());
  log.identity.ModelCode = 38;
  for (int i = 0; i < 240; ++i) {
    const float value = 6.0f + 4.0f * std::sin(static_cast<float>(i) / 20.0f);
    // Fourteen digits and the terminator: row 239 gives 8 + 3 hours and 59 minutes,
    // 20261201115900.
    char time[15];
    std::snprintf(time, sizeof time, "20261201%02d%02d00", 8 + i / 60, i % 60);
    log.AppendRow(std::span<const char>(time, kSampleTimeSize), std::span<const float>(&value, 1));
  }
  // The folder is joined as it stands, so it must end in a slash.
  const std::string path = folder + *StandardLogName(log, LogNameKind::Downloaded);
  // An empty path tells the caller that saving failed.
  if (!SaveLayoutB(path, log).ok()) return {};
  return path;
}

// A fridge logger with humidity: temperature 1.6 to 9.8 °C, humidity 40 to 70 %RH and the dew
// point, 240 rows a minute apart, its limits 2 to 8 °C kept in the file.
std::string WriteHumidFridgeLog(const std::string& folder) {
  LogDataSet log;
  log.ChannelCount = 3;
  log.SetChannelUnit(kUnitCelsius, 0);
  log.SetChannelUnit(kUnitHumidity, 1);
  log.SetChannelUnit(kUnitDewPoint, 2);
  const char id[] = "FRIDGE0002";
  std::copy(id, id + 10, log.identity.LoggerId.begin());
  log.identity.ModelCode = 6;
  for (int i = 0; i < 240; ++i) {
    const float wave = 0.5f + 0.5f * std::sin(static_cast<float>(i) / 20.0f);
    const float values[3] = {i == 0 ? 1.6f : i == 1 ? 9.8f : 2.0f + 7.0f * wave, 40.0f + 30.0f * wave,
                             1.6f + 3.0f * wave};
    char time[15];
    std::snprintf(time, sizeof time, "20261201%02d%02d00", 8 + i / 60, i % 60);
    log.AppendRow(std::span<const char>(time, kSampleTimeSize), std::span<const float>(values, 3));
  }
  log.limits[0] = {2.0f, 8.0f};
  const std::string path = folder + *StandardLogName(log, LogNameKind::Downloaded);
  if (!SaveLayoutB(path, log).ok()) return {};
  return path;
}

// The texts of one kind the view drew last.
QStringList LabelTexts(const CLoggerView& view, GraphLabel::Kind kind) {
  QStringList out;
  for (const GraphLabel& label : view.Labels()) {
    if (label.kind == kind) out << label.text;
  }
  return out;
}

// The lowest and highest label of the value axis left of the plot.
std::pair<double, double> LeftAxisRange(const CLoggerView& view) {
  double low = 1e9, high = -1e9;
  for (const GraphLabel& label : view.Labels()) {
    if (label.kind != GraphLabel::Kind::ValueTick || label.box.right() > view.Plot().left) continue;
    low = std::min(low, label.text.toDouble());
    high = std::max(high, label.text.toDouble());
  }
  return {low, high};
}

// Rows of the view's picture where at least a third of the plot is exactly `colour`: the
// dashed limit lines (a curve's colour is blended and never exact).
int RowsOfColour(const QImage& image, const PlotRect& plot, QRgb colour) {
  int rows = 0;
  for (int y = plot.top; y <= plot.bottom && y < image.height(); ++y) {
    int count = 0;
    for (int x = plot.left; x <= plot.right && x < image.width(); ++x) count += image.pixel(x, y) == colour;
    // Multiplying by three avoids rounding a division: across 900 pixels a row counts from 300
    // matches, which leaves room for the gaps between dashes.
    rows += count * 3 >= plot.right - plot.left;
  }
  return rows;
}

// Searches the direct entries of every menu on the bar, not just one menu, and does not descend
// into submenus. Gives null when no entry has the name, so callers check before triggering.
QAction* DataItem(CMainFrame& frame, const QString& objectName) {
  for (QAction* item : frame.menuBar()->actions()) {
    if (!item->menu()) continue;
    for (QAction* action : item->menu()->actions()) {
      if (action->objectName() == objectName) return action;
    }
  }
  return nullptr;
}

// The window's options with its folders in `dir` and the log that `write` puts in its log folder
// (`path`) named on the command line; nothing when the log cannot be written.
std::optional<AppOptions> OptionsOpeningALog(const QTemporaryDir& dir,
                                             std::string (*write)(const std::string& folder),
                                             std::string& path) {
  const std::string root = dir.path().toStdString() + "/root/";
  std::filesystem::create_directories(root + "Logfiles");
  path = write(root + "Logfiles/");
  if (path.empty()) return std::nullopt;
  QString error;
  std::optional<AppOptions> options = ParseAppArguments(
      {QStringLiteral("--config-dir"), dir.path() + QStringLiteral("/config"), QStringLiteral("--log-root"),
       QString::fromStdString(root), QString::fromStdString(path)},
      error);
  if (!options) qWarning("%s", qPrintable(error));
  return options;
}

// Shows the main window of `app` at the size these tests use; its graph view, or nullptr.
CLoggerView* ShowWindow(CLoggerApp& app) {
  CMainFrame* frame = app.MainFrame();
  frame->resize(1100, 760);
  app.ShowMainWindow(false);
  return qobject_cast<CLoggerView*>(frame->GraphView());
}

}  // namespace

class ColdChainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void limitsDialogGraphAndSummary() {
    QTemporaryDir dir;
    std::string path;
    const std::optional<AppOptions> options = OptionsOpeningALog(dir, WriteFridgeLog, path);
    QVERIFY(options);
    CLoggerApp app(*options);
    QVERIFY(app.InitInstance());
    app.SettingsRef().ShowHighLowLines = true;
    CMainFrame* frame = app.MainFrame();
    CLoggerView* view = ShowWindow(app);
    QVERIFY(view);
    emit frame->logChanged();  // the options as set above
    QCOMPARE(frame->Data().SampleCount(), 240u);

    const ChannelRgba blue = ChannelColorOf(0);
    const QRgb opaque = qRgb(blue.red, blue.green, blue.blue);
    QImage before = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(RowsOfColour(before, view->Plot(), opaque), 0);

    // Data > Limits...: 3 to 8 °C, typed as an operator would.
    QAction* limits = DataItem(*frame, QStringLiteral("GraphLimits"));
    QVERIFY(limits);
    QStringList boxes;
    test::ModalResponder responder([&](QWidget* modal) {
      auto* dialog = qobject_cast<CLimitsDialog*>(modal);
      if (!dialog) return false;
      boxes << dialog->LowBox(0).text() << dialog->HighBox(0).text();
      QTest::keyClicks(&dialog->LowBox(0), QStringLiteral("3"));
      QTest::keyClicks(&dialog->HighBox(0), QStringLiteral("8"));
      return test::PressButton(dialog, QStringLiteral("OK"));
    });
    limits->trigger();
    QTRY_COMPARE(frame->Data().limits[0], (AlarmLimits{3.0f, 8.0f}));
    QCOMPARE(boxes, (QStringList{QString(), QString()}));  // no limits before

    // The file keeps them, with its rows.
    LogDataSet saved;
    QVERIFY(LoadLogFile(path, saved).ok());
    QCOMPARE(saved.limits[0], (AlarmLimits{3.0f, 8.0f}));
    QCOMPARE(saved.SampleCount(), 240u);

    // The graph: two dashed lines, tinted beyond them.
    QTRY_VERIFY(RowsOfColour(view->grab().toImage().convertToFormat(QImage::Format_RGB32), view->Plot(), opaque) >= 2);
    const QImage after = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int changedAtTop = 0;
    const PlotRect plot = view->Plot();
    for (int x = plot.left + 3; x < plot.right - 3; x += 5) changedAtTop += after.pixel(x, plot.top + 3) != before.pixel(x, plot.top + 3);
    QVERIFY2(changedAtTop > (plot.right - plot.left) / 10, "the span above the high limit is tinted");

    // The summary pane shows the time beyond each limit, as the summary counts it.
    auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("SummaryDock"));
    QVERIFY(dock);
    QTRY_VERIFY(dock->isVisible());
    auto* table = qobject_cast<QTableWidget*>(dock->widget());
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 1);
    const LogSummary summary = SummarizeLog(saved);
    QVERIFY(summary.channels[0].aboveHigh->events > 0);
    QVERIFY(summary.channels[0].belowLow->events > 0);
    const auto column = [&](const QString& title) {
      for (int c = 0; c < table->columnCount(); ++c) {
        if (table->horizontalHeaderItem(c)->text() == title) return c;
      }
      return -1;
    };
    QCOMPARE(table->item(0, column(QStringLiteral("Above high")))->text(),
             QString::fromStdString(ExcursionText(*summary.channels[0].aboveHigh)));
    QCOMPARE(table->item(0, column(QStringLiteral("Below low")))->text(),
             QString::fromStdString(ExcursionText(*summary.channels[0].belowLow)));
    QCOMPARE(table->item(0, column(QStringLiteral("High limit")))->text(), QStringLiteral("8.0 °C"));
    QVERIFY(table->item(0, column(QStringLiteral("MKT")))->text().endsWith(QStringLiteral(" °C")));

    std::filesystem::create_directories(kArtifacts.toStdString());
    QVERIFY(frame->grab().save(kArtifacts + QStringLiteral("/cold-chain-limits.png")));

    // File > Save Report...: the report of the log with its new limits.
    QAction* report = DataItem(*frame, QStringLiteral("SaveReport"));
    QVERIFY(report);
    QVERIFY(report->isEnabled());
    const QString reportPath = dir.path() + QStringLiteral("/fridge-report");
    test::ModalResponder saveAs([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!name) return false;
      name->setText(reportPath);
      return test::PressButton(dialog, QStringLiteral("Save"));
    });
    test::ModalResponder done([&](QWidget* modal) { return test::PressButton(modal, QStringLiteral("OK")); });
    report->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(reportPath + QStringLiteral(".pdf")), 10000);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("1"), reportPath + QStringLiteral(".pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(10000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(page.contains(QStringLiteral("Cold-Chain Report")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("FRIDGE0001")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("Above 8.0 °C: ") +
                           QString::fromStdString(ExcursionText(*summary.channels[0].aboveHigh))),
             qPrintable(page));

    // "Show high&low lines" off: the limits stay, their lines go.
    app.SettingsRef().ShowHighLowLines = false;
    emit frame->logChanged();
    QTRY_COMPARE(RowsOfColour(view->grab().toImage().convertToFormat(QImage::Format_RGB32), view->Plot(), opaque), 0);
    QCOMPARE(frame->Data().limits[0], (AlarmLimits{3.0f, 8.0f}));
  }

  // The first view of a log with limits answers whether it stayed within them: the axes fit the
  // values, a note gives the verdict; the Limits dialog draws the lines, the options bring back
  // the fixed ranges and remember the choice with the window.
  void firstViewTellsWhetherTheLimitsWereCrossed() {
    QTemporaryDir dir;
    std::string path;
    const std::optional<AppOptions> options = OptionsOpeningALog(dir, WriteHumidFridgeLog, path);
    QVERIFY(options);
    CLoggerApp app(*options);
    QVERIFY(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    CLoggerView* view = ShowWindow(app);
    QVERIFY(view);
    QCOMPARE(frame->ShownLog().LayoutMode, kLayoutTempHumidity);
    QVERIFY(!app.SettingsRef().ShowHighLowLines);

    // As it opens: 1.6 .. 9.8 °C on an axis of about that range, and the verdict.
    QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto [low, high] = LeftAxisRange(*view);
    QVERIFY2(low <= 1.6 && high >= 9.8 && high - low <= 12, qPrintable(QStringLiteral("%1 .. %2").arg(low).arg(high)));
    QCOMPARE(LabelTexts(*view, GraphLabel::Kind::Note), QStringList{QStringLiteral("Limits 2.0–8.0 °C: crossed")});
    const ChannelRgba blue = ChannelColorOf(0);
    const QRgb opaque = qRgb(blue.red, blue.green, blue.blue);
    QCOMPARE(RowsOfColour(shown, view->Plot(), opaque), 0);
    std::filesystem::create_directories(kArtifacts.toStdString());
    QVERIFY(view->grab().save(kArtifacts + QStringLiteral("/limits-note.png")));

    // Data > Limits... offers the lines.
    QAction* limits = DataItem(*frame, QStringLiteral("GraphLimits"));
    QVERIFY(limits);
    bool offeredUnticked = false;
    test::ModalResponder responder([&](QWidget* modal) {
      auto* dialog = qobject_cast<CLimitsDialog*>(modal);
      if (!dialog) return false;
      offeredUnticked = dialog->DrawLinesBox().isVisible() && !dialog->DrawLinesBox().isChecked();
      QTest::mouseClick(&dialog->DrawLinesBox(), Qt::LeftButton, {}, QPoint(4, dialog->DrawLinesBox().height() / 2));
      return test::PressButton(dialog, QStringLiteral("OK"));
    });
    limits->trigger();
    QTRY_VERIFY(app.SettingsRef().ShowHighLowLines);
    QVERIFY(offeredUnticked);
    QTRY_VERIFY(RowsOfColour(view->grab().toImage().convertToFormat(QImage::Format_RGB32), view->Plot(), opaque) >= 2);
    QVERIFY(LabelTexts(*view, GraphLabel::Kind::Note).isEmpty());

    // Options: the fixed ranges of the statistics pass, remembered with the window.
    QAction* optionsItem = frame->Action(CommandId::Options);
    QVERIFY(optionsItem);
    bool wasTicked = false;
    test::ModalResponder system([&](QWidget* modal) {
      auto* dialog = qobject_cast<COptionsDlg*>(modal);
      if (!dialog) return false;
      wasTicked = dialog->FitValueAxes()->isChecked();
      dialog->FitValueAxes()->click();
      return test::PressButton(dialog, QStringLiteral("OK"));
    });
    optionsItem->trigger();
    QVERIFY(wasTicked);
    LogDataSet copy = frame->Data();
    const LogStatistics fixed = RecomputeStatistics(copy, {true, true});
    QTRY_COMPARE(LeftAxisRange(*view), std::make_pair(double(fixed.AxisBottom), double(fixed.AxisTop)));
    QCOMPARE(fixed.AxisTop - fixed.AxisBottom, 50);
    QCOMPARE(frame->WindowState().value(QString::fromLatin1(kFitValueAxesKey)).toBool(), false);
  }

  // A zoomed log saved with File > Save holds the rows shown, in the layout shown; the log in
  // the window keeps every row and a right click shows them all again.
  void aZoomedLogIsSavedAsShown() {
    QTemporaryDir dir;
    std::string path;
    const std::optional<AppOptions> options = OptionsOpeningALog(dir, WriteHumidFridgeLog, path);
    QVERIFY(options);
    CLoggerApp app(*options);
    QVERIFY(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    CLoggerView* view = ShowWindow(app);
    QVERIFY(view);
    view->RenderImage();
    const PlotRect plot = view->Plot();
    const int y = (plot.top + plot.bottom) / 2;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(plot.left + (plot.right - plot.left) / 4, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(plot.left + (plot.right - plot.left) / 2, y));
    const std::uint32_t shown = frame->ShownLog().SampleCount();
    QVERIFY2(shown > 40 && shown < 100, qPrintable(QString::number(shown)));
    const std::string first(frame->ShownLog().SampleTime(0));

    const QString savedPath = dir.path() + QStringLiteral("/zoomed.dtrl");
    test::ModalResponder saveAs([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!name) return false;
      name->setText(savedPath);
      return test::PressButton(dialog, QStringLiteral("Save"));
    });
    frame->Action(CommandId::Save)->trigger();
    QTRY_VERIFY(QFileInfo::exists(savedPath));
    std::vector<std::uint8_t> bytes;
    QVERIFY(ReadLogFileBytes(savedPath.toStdString(), bytes).ok());
    QVERIFY(bytes.size() > 51);
    const auto u32 = [&](std::size_t at) {
      return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
             std::uint32_t{bytes[at + 3]} << 24;
    };
    QCOMPARE(u32(29), shown);                // rows
    QCOMPARE(u32(33), 3u);                   // channels
    QCOMPARE(u32(37), kLayoutTempHumidity);  // the layout drawn
    const std::size_t rows = 51 + 13 * 3;    // layout A: after the header and the channel table
    QCOMPARE(std::string(bytes.begin() + rows, bytes.begin() + rows + 14), first);
    QCOMPARE(frame->Data().SampleCount(), 240u);

    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(plot.left + 10, y));
    QCOMPARE(frame->ShownLog().SampleCount(), 240u);
  }

  // A low limit above the high one, or a word, is refused and nothing changes.
  void limitsDialogRefusesWhatIsNoLimit() {
    LogDataSet log;
    log.ChannelCount = 2;
    log.SetChannelUnit(kUnitCelsius, 0);
    log.SetChannelUnit(kUnitHumidity, 1);
    log.limits[1].high = 80.0f;
    // Two valid numbers in the wrong order, a word, and a number too large for a float, whose
    // maximum is about 3.4e38.
    struct Case {
      QString low, high, message;
    } cases[] = {
        {QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("The low limit lies above the high limit.")},
        {QStringLiteral("cold"), QString(), QStringLiteral("\"cold\" is not a number.")},
        {QString(), QStringLiteral("1e99"), QStringLiteral("\"1e99\" is not a number.")},
    };
    for (const Case& c : cases) {
      // A new dialog for each case: its result starts as Rejected, so finding that value
      // afterwards shows that accept() did not close it as accepted.
      CLimitsDialog dialog(log);
      QCOMPARE(dialog.HighBox(1).text(), QStringLiteral("80"));
      QString shown;
      // Captures the message so that the test can compare its text.
      dialog.showMessage = [&](const QString& text) { shown = text; };
      dialog.LowBox(0).setText(c.low);
      dialog.HighBox(0).setText(c.high);
      dialog.accept();
      QCOMPARE(shown, c.message);
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QCOMPARE(dialog.Limits(), log.limits);
    }
    // The accepted counterpart: spaces around a number are ignored, a negative limit is allowed,
    // and an empty box means no limit. Clearing channel 1's only limit therefore leaves it with
    // none.
    CLimitsDialog dialog(log);
    dialog.LowBox(0).setText(QStringLiteral(" -2.5 "));
    dialog.HighBox(1).clear();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Limits()[0], (AlarmLimits{-2.5f, std::nullopt}));
    QVERIFY(!dialog.Limits()[1].Any());
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::ColdChainWindowTest)
#include "cold_chain_window_test.moc"
