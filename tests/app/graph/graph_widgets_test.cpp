// The graph widgets offscreen: zoom by drag, restore by right click, readout, data list, query,
// channel choice, BMP of the client size and printing.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "app/graph/data_list_pane.h"
#include "app/graph/graph_commands.h"
#include "app/graph/logger_view.h"
#include "app/graph/query_pane.h"
#include "logdata/log_file.h"
#include "../../views/test_logs.h"

namespace datrel {

// Tests drive real widgets with synthetic events and hooks and then compare the rows, labels,
// texts or files that come out. init() builds a fresh 100-row log and its GraphDocument before
// each test function. The widgets and commands act on that document, and Shown() asks it again on
// each call, so a test sees a zoom or query at once. QtTest uses one object of this class for the
// whole run, so state carries over unless MakeLog() replaces it.
class GraphWidgetsTest : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so each init() writes the log to the same path again, and
  // files saved by one test are still there in the next.
  QTemporaryDir dir_;
  // Declared before document_, which works on this log and on current_ by reference: members are
  // destroyed in reverse order, so the document goes first.
  LogDataSet log_;
  CurrentLogFile current_;
  std::unique_ptr<GraphDocument> document_;

  // 100 rows a minute apart from 2018-01-01 00:00:00, channels 20 + i/10 and 50 - i/10.
  void MakeLog() {
    // The log is saved and loaded again instead of being used directly, so the tests run on what a
    // file gives back. Row i is stamped i * 60 seconds after midnight, which puts the last row,
    // 99, at 01:39:00.
    LogDataSet written;
    test::StartLog(written, {kUnitCelsius, kUnitCelsius});
    for (long i = 0; i < 100; ++i) {
      test::AddRow(written, test::TimeAt(i * 60).c_str(),
                   {20.0f + static_cast<float>(i) / 10.0f, 50.0f - static_cast<float>(i) / 10.0f});
    }
    current_.CurrentFileName = "KD20123456_20180101_0139.dtrl";
    current_.CurrentFilePath = (dir_.path() + "/" + current_.CurrentFileName.c_str()).toStdString();
    QVERIFY(SaveLayoutB(current_.CurrentFilePath, written).ok());
    QVERIFY(LoadLogFile(current_.CurrentFilePath, log_).ok());
    // A new document drops the zoom and channel choice of the previous one.
    document_ = std::make_unique<GraphDocument>(log_, current_);
    document_->Recompute();
  }

  // The rows and channels the graph shows.
  LogView Shown() const { return document_->View(); }

  // Delivers the event straight to the widget before returning, so the widget need not be shown.
  // On a release, buttons() must no longer hold the released button, hence the empty set. A move
  // with Qt::NoButton is a plain hover.
  static void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
  }

 private slots:
  // QtTest calls this before each test function. If a check in it fails, that test function is not
  // run.
  void init() { MakeLog(); }

  // A drag in either direction picks the rows between its ends. The plot rectangle comes from
  // RenderImage(), because the view is not shown and paints nothing by itself.
  void dragZoomsAndRightClickRestores() {
    CLoggerView view(*document_);
    view.resize(800, 600);
    view.RenderImage();
    const PlotRect plot = view.Plot();
    QVERIFY(!plot.Empty());
    document_->ShowChannels({true, false});  // the restore keeps the channel choice
    document_->Recompute();
    // Created after the channel choice, so it counts only what the mouse events below cause.
    QSignalSpy changed(&view, &CLoggerView::logChanged);

    // From right to left over the middle of the plot.
    const int y = (plot.top + plot.bottom) / 2;
    // The drag covers half the plot's width, from three quarters back to one quarter, so about 50
    // of the 100 rows must remain.
    const int x1 = plot.left + (plot.right - plot.left) * 3 / 4;
    const int x2 = plot.left + (plot.right - plot.left) / 4;
    // The expected rows come from the same kind of calculation the view needs, as a half-open
    // range: a is the first row shown and b is one past the last. The check for 40 to 60 rows
    // below does not depend on this function.
    const ZoomRows want = ZoomRowsForDrag(x1, x2, plot, 100);
    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, {x1, y});
    Mouse(view, QEvent::MouseMove, Qt::LeftButton, {(x1 + x2) / 2, y});
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, {x2, y});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(Shown().SampleCount(), static_cast<std::uint32_t>(want.b - want.a));
    QVERIFY(Shown().SampleCount() > 40 && Shown().SampleCount() < 60);
    // Rows are a minute apart, so log row a carries the time a * 60 seconds.
    QCOMPARE(std::string(Shown().SampleTime(0)), test::TimeAt(static_cast<long>(want.a) * 60));
    // The test does not call Recompute() after the drag, so the statistics must follow the zoom
    // without it.
    QCOMPARE(document_->Stats().SampleCount, Shown().SampleCount());

    // A click without movement does not zoom.
    view.RenderImage();
    const std::uint32_t zoomed = Shown().SampleCount();
    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, {x2, y});
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, {x2, y});
    QCOMPARE(Shown().SampleCount(), zoomed);

    // Inside the plot a right click restores the rows; in the header band it opens the channel
    // choice, as showChannelsRefusesAnEmptyChoice() checks. The signal count of 2 is the drag and
    // this restore, so the click without movement reported nothing.
    Mouse(view, QEvent::MouseButtonPress, Qt::RightButton, {x2, y});
    Mouse(view, QEvent::MouseButtonRelease, Qt::RightButton, {x2, y});
    QCOMPARE(Shown().SampleCount(), 100u);
    QCOMPARE(changed.count(), 2);
    QVERIFY(Shown().Visible[0]);
    QVERIFY(!Shown().Visible[1]);
  }

  // The wheel zooms about the row under the pointer, Shift with the left button (or the middle
  // button) drags the rows sideways, and Backspace goes back a step at a time; after a zoom the
  // value axis spans the rows shown. Read from the labels the view drew.
  void wheelZoomsDragPansAndBackspaceGoesBack() {
    CLoggerView view(*document_);
    view.fitValueAxesToData = false;  // the fixed ranges, which a zoom fits to the rows shown
    view.resize(800, 600);
    document_->ShowChannels({true, false});
    document_->Recompute();
    view.RenderImage();
    const PlotRect plot = view.Plot();
    // Collects the texts of one kind from the last picture drawn, in drawing order. After a change
    // of rows, RenderImage() has to run before this is called, or the labels are still those of
    // the earlier picture.
    const auto texts = [&](GraphLabel::Kind kind) {
      QStringList out;
      for (const GraphLabel& label : view.Labels()) {
        if (label.kind == kind) out << label.text;
      }
      return out;
    };
    const QStringList fullTimes = texts(GraphLabel::Kind::TimeTick);
    QCOMPARE(texts(GraphLabel::Kind::ValueTick).first(), QStringLiteral("20"));  // the log's range, bottom up
    // Row i holds 20 + i/10 in channel 1.
    const auto firstRow = [&] { return std::lround((Shown().SampleValues(0)[0] - 20.0f) * 10.0f); };
    // Gives the row in the whole log under pixel x, whatever the zoom. ReadoutRow() counts from
    // the first row shown, so the log row is read back from the value: 27.5 gives (27.5 - 20) * 10
    // = 75. Rounding takes up the float error.
    const auto rowAt = [&](int x) {
      const std::size_t shown = ReadoutRow(x, view.Plot(), Shown().SampleCount());
      return std::lround((Shown().SampleValues(shown)[0] - 20.0f) * 10.0f);
    };

    // Off centre on purpose. The pointer is near row 75; a zoom to 64 rows about the middle would
    // put a row near 66 there and fail the check below, while a zoom about the pointer keeps 75.
    const int x = plot.left + (plot.right - plot.left) * 3 / 4;
    const int y = (plot.top + plot.bottom) / 2;
    const long underPointer = rowAt(x);
    // A wheel notch is 120 units of angle delta, so this single event carries two notches.
    QWheelEvent wheel(QPointF(x, y), view.mapToGlobal(QPointF(x, y)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QCOMPARE(Shown().SampleCount(), 64u);  // two notches: 100 x 0.8 x 0.8
    view.RenderImage();
    // Rows are whole, so the row under the pointer may shift by one through rounding.
    QVERIFY(std::abs(rowAt(x) - underPointer) <= 1);
    QVERIFY(texts(GraphLabel::Kind::TimeTick) != fullTimes);
    // With row 75 held at three quarters of the width, the 64 rows start near 75 - 48 = 27, whose
    // value is 22.7. The lowest tick therefore leaves the 20 of the full range.
    QVERIFY2(texts(GraphLabel::Kind::ValueTick).first().toDouble() >= 22,  // fitted to the rows shown
             qPrintable(texts(GraphLabel::Kind::ValueTick).join(' ')));
    const long zoomedFirst = firstRow();

    // Shift and the left button, 100 pixels to the left: later rows come in from the right.
    const auto shiftMouse = [&](QEvent::Type type, QPoint at) {
      // Mouse() sends no modifiers, so the Shift drag needs its own sender.
      const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                        Qt::ShiftModifier);
      QApplication::sendEvent(&view, &event);
    };
    shiftMouse(QEvent::MouseButtonPress, {x, y});
    // Two moves of 50 pixels must add up to 100. If each move added its whole distance from the
    // press, the rows would shift by 150 pixels' worth.
    shiftMouse(QEvent::MouseMove, {x - 50, y});
    shiftMouse(QEvent::MouseMove, {x - 100, y});
    shiftMouse(QEvent::MouseButtonRelease, {x - 100, y});
    // The 64 rows fill the plot's width. In a plot 686 pixels wide, 100 pixels are about 9.3 rows;
    // the tolerance of 1.5 allows for shifting by whole rows.
    const double rowsPerPixel = 64.0 / (plot.right - plot.left);
    QVERIFY2(std::abs((firstRow() - zoomedFirst) - 100 * rowsPerPixel) <= 1.5,
             qPrintable(QString::number(firstRow() - zoomedFirst)));
    QCOMPARE(Shown().SampleCount(), 64u);

    // The first Backspace takes back the whole drag, both moves as one step. The second takes back
    // the wheel event with its two notches.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&view, &back);
    QCOMPARE(firstRow(), zoomedFirst);
    QApplication::sendEvent(&view, &back);
    QCOMPARE(Shown().SampleCount(), 100u);
    view.RenderImage();
    QCOMPARE(texts(GraphLabel::Kind::TimeTick), fullTimes);
    QCOMPARE(texts(GraphLabel::Kind::ValueTick).first(), QStringLiteral("20"));
    QVERIFY(!Shown().Visible[1]);
  }

  // The drag spans nearly the whole plot and would count as a zoom in any other state. The readout
  // spy exists before the drag, so its count of 0 covers the press and release as well as the
  // hover.
  void realtimeSamplingBlocksZoomAndReadout() {
    CLoggerView view(*document_);
    view.resize(800, 600);
    view.RenderImage();
    view.SetRealtimeActive(true);
    const PlotRect plot = view.Plot();
    QSignalSpy readout(&view, &CLoggerView::readoutChanged);
    const int y = (plot.top + plot.bottom) / 2;
    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, {plot.left + 10, y});
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, {plot.right - 10, y});
    QCOMPARE(Shown().SampleCount(), 100u);
    Mouse(view, QEvent::MouseMove, Qt::NoButton, {plot.left + 10, y});
    QCOMPARE(readout.count(), 0);
  }

  // The pointer at the plot's right edge must give row 99, not a row past the end.
  void readoutRowStopsAtTheLastRow() {
    CLoggerView view(*document_);
    view.resize(800, 600);
    view.RenderImage();
    const PlotRect plot = view.Plot();
    QSignalSpy readout(&view, &CLoggerView::readoutChanged);
    const int y = (plot.top + plot.bottom) / 2;
    Mouse(view, QEvent::MouseMove, Qt::NoButton, {plot.right, y});
    QCOMPARE(readout.count(), 1);
    QCOMPARE(readout.at(0).at(0).toString(), QStringLiteral("2018-01-01 01:39:00"));
    const QStringList values = readout.at(0).at(1).toStringList();
    // The readout has eight entries whatever the log holds; an entry without a channel is a single
    // space. Row 99 reads 20 + 9.9 = 29.9 and 50 - 9.9 = 40.1.
    QCOMPARE(values.size(), 8);
    QCOMPARE(values.at(0), QStringLiteral("29.9 °C"));
    QCOMPARE(values.at(1), QStringLiteral("40.1 °C"));
    QCOMPARE(values.at(2), QStringLiteral(" "));
    Mouse(view, QEvent::MouseMove, Qt::NoButton, {plot.left, y});
    QCOMPARE(readout.at(1).at(0).toString(), QStringLiteral("2018-01-01 00:00:00"));
  }

  // Uses its own log of four channels, so that the slots above the channel count can be told from
  // real channels.
  void showChannelsRefusesAnEmptyChoice() {
    LogDataSet four;
    test::StartLog(four, {kUnitCelsius, kUnitCelsius, kUnitCelsius, kUnitCelsius});
    for (long i = 0; i < 10; ++i) test::AddRow(four, test::TimeAt(i).c_str(), {1, 2, 3, 4});
    CurrentLogFile none;
    GraphDocument doc(four, none);
    doc.Recompute();
    CLoggerView view(doc);
    view.resize(800, 600);
    view.RenderImage();
    QStringList messages;
    view.showMessage = [&](const QString& text) { messages << text; };
    int channelCountSeen = 0;
    // Starts with every flag off, which is the choice to be refused. The hook below captures it by
    // reference, so a later change to it is the answer to the next click.
    std::array<bool, 8> answer{};
    // Takes the dialog's place: notes the count it is offered, fills in the flags and returns true
    // as if the choice were confirmed.
    view.chooseChannels = [&](std::array<bool, 8>& flags, int count) {
      channelCountSeen = count;
      flags = answer;
      return true;
    };
    const QPoint outside(5, 5);  // the header band
    Mouse(view, QEvent::MouseButtonRelease, Qt::RightButton, outside);
    QCOMPARE(channelCountSeen, 4);
    QCOMPARE(messages, QStringList{QStringLiteral("The channels cannot be null.")});
    // The refused choice leaves all four channels shown.
    for (std::size_t k = 0; k < 4; ++k) QVERIFY(doc.View().Visible[k]);

    answer = {false, true, false, true, true, true, true, true};  // slots above C are ignored
    Mouse(view, QEvent::MouseButtonRelease, Qt::RightButton, outside);
    QVERIFY(!doc.View().Visible[0]);
    QVERIFY(doc.View().Visible[1]);
    QVERIFY(!doc.View().Visible[2]);
    QVERIFY(doc.View().Visible[3]);
    QVERIFY(!doc.View().Visible[4]);
  }

  // The pane gets a function, not a fixed log, so the model reads whatever the document shows at
  // the moment a cell is asked for.
  void dataListShowsTheRowsWithoutItems() {
    CDataListPane pane([this] { return Shown(); });
    pane.Fill(true);
    DataListModel& model = pane.Model();
    QCOMPARE(model.rowCount(), 100);
    // SN, date and time come first, so channel k (from 0) is in column 3 + k.
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Sensor 1 (°C)"));
    // SN counts from 1, so index 99 shows 100.
    QCOMPARE(model.data(model.index(99, 0)).toString(), QStringLiteral("100"));
    QCOMPARE(model.data(model.index(99, 2)).toString(), QStringLiteral("01:39:00"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("20,1"));
    QCOMPARE(pane.View().columnWidth(1), 80);
    // A zoom after the fill leaves the snapshot's shape; rows now outside show empty.
    QVERIFY(document_->Zoom(0, 10));
    // The row count is taken by Fill() and stays at 100 although only 10 rows are left, so data()
    // must answer for rows beyond the end with an empty text.
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.data(model.index(50, 0)).toString(), QString());
    pane.Fill(false);
    QCOMPARE(model.rowCount(), 10);
    // Without the comma option the value is padded on the left to six characters.
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("  20.1"));
  }

  // What the cells and headings show, whole within their columns, and what Ctrl+C copies.
  void dataListCellsShowValuesAndCopiesCarryTheSeparator_data() {
    QTest::addColumn<bool>("excelComma");
    QTest::addColumn<QStringList>("shown");  // row 2's values
    QTest::addColumn<QString>("copied");     // rows 2 and 3
    // Copied rows are tab-separated and each ends in a line break. The copy has no padding: the
    // plain cell "  20.1" is copied as "20.1".
    QTest::newRow("Show Excel Comma") << true << QStringList{"20,1", "49,9"}
        << QStringLiteral("2\t2018-01-01\t00:01:00\t20,1\t49,9\n"
                          "3\t2018-01-01\t00:02:00\t20,2\t49,8\n");
    QTest::newRow("plain") << false << QStringList{"  20.1", "  49.9"}
        << QStringLiteral("2\t2018-01-01\t00:01:00\t20.1\t49.9\n"
                          "3\t2018-01-01\t00:02:00\t20.2\t49.8\n");
  }

  void dataListCellsShowValuesAndCopiesCarryTheSeparator() {
    QFETCH(bool, excelComma);
    QFETCH(QStringList, shown);
    QFETCH(QString, copied);
    CDataListPane pane(log_);
    pane.resize(600, 300);
    pane.show();
    // The Copy shortcut works through the active window and keyboard focus, so the test waits for
    // activation before it sends keys.
    QApplication::setActiveWindow(&pane);
    QVERIFY(QTest::qWaitForWindowActive(&pane));
    pane.Fill(excelComma);
    QTableView& view = pane.View();
    DataListModel& model = pane.Model();
    // The text the view draws in a column, whole or cut short with an ellipsis.
    const auto drawn = [&](const QString& text, int column, const QFontMetrics& metrics, int margin) {
      // elidedText() returns the text unchanged when it fits, so a result equal to the input shows
      // that the column is wide enough.
      return metrics.elidedText(text, Qt::ElideRight, view.columnWidth(column) - 2 * margin);
    };
    // Qt's item drawing leaves this margin plus one pixel on each side of a cell's text.
    const int cellMargin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int headerMargin = view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &view);
    const QStringList headings{"SN", "DATE", "TIME", "Sensor 1 (°C)", "Sensor 2 (°C)"};
    for (int c = 0; c < model.columnCount(); ++c) {
      const QString heading = model.headerData(c, Qt::Horizontal).toString();
      QCOMPARE(heading, headings[c]);
      QCOMPARE(drawn(heading, c, view.horizontalHeader()->fontMetrics(), headerMargin), heading);
    }
    for (int k = 0; k < 2; ++k) {
      const QString text = view.model()->index(1, 3 + k).data().toString();
      QCOMPARE(text, shown[k]);
      QCOMPARE(drawn(text, 3 + k, view.fontMetrics(), cellMargin), text);
    }

    // Cleared before each copy, so a text left from before cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    view.setFocus();
    // The third row is selected before the second, yet the copy must list them in row order.
    view.selectionModel()->select(QItemSelection(model.index(2, 0), model.index(2, 4)),
                                  QItemSelectionModel::Select);
    view.selectionModel()->select(QItemSelection(model.index(1, 0), model.index(1, 4)),
                                  QItemSelectionModel::Select);
    QTest::keySequence(&view, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // The list's context menu offers the same copy.
    QVERIFY(view.actions().contains(&pane.CopyAction()));
    QGuiApplication::clipboard()->clear();
    pane.CopyAction().trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
  }

  // Goes through a missing date, a range with rows and a range without any, in that order; the
  // message and signal counts add up from step to step.
  void queryPaneNarrowsAndReportsErrors() {
    CQueryPane pane(*document_);
    QList<QPair<int, QString>> messages;
    pane.showMessage = [&](QMessageBox::Icon icon, const QString& text) {
      messages.append({static_cast<int>(icon), text});
    };
    QSignalSpy changed(&pane, &CQueryPane::logChanged);
    // The placeholder text counts as no date, so the query stops with an error and reports no
    // change, even though the To box is filled.
    pane.FromDateBox().setText(QStringLiteral("Please select date"));
    pane.ToDateBox().setText(QStringLiteral("20180101"));
    pane.RunQuery();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].first, static_cast<int>(QMessageBox::Critical));
    QCOMPARE(messages[0].second, QStringLiteral("Please select date and time first."));
    QCOMPARE(changed.count(), 0);

    pane.FromDateBox().setText(QStringLiteral("20180101"));
    pane.FromTimePicker().setTime(QTime(0, 10, 0));
    pane.ToTimePicker().setTime(QTime(0, 20, 0));
    pane.RunQuery();
    QCOMPARE(changed.count(), 1);
    // From 00:10:00 up to but not including 00:20:00 are rows 10 to 19. With the end included
    // there would be 11.
    QCOMPARE(Shown().SampleCount(), 10u);
    QCOMPARE(std::string(Shown().SampleTime(0)), std::string("20180101001000"));

    // The log ends at 01:39:00, so no row lies in this range.
    pane.FromTimePicker().setTime(QTime(5, 0, 0));
    pane.ToTimePicker().setTime(QTime(6, 0, 0));
    pane.RunQuery();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[1].first, static_cast<int>(QMessageBox::Warning));
    QCOMPARE(messages[1].second, QStringLiteral("No matched logs."));
    QCOMPARE(Shown().SampleCount(), 100u);  // the whole log again
  }

  // The pane starts at the log's first row and a second after its last (a query of the span
  // keeps every row), shows its dates as YYYY-MM-DD, and its
  // calendars open at the log's month (the box's day when it has one), where Enter picks a day.
  void queryPaneStartsAtTheLogsSpan() {
    CQueryPane pane(*document_);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QCOMPARE(pane.FromDateBox().text(), QStringLiteral("2018-01-01"));
    QCOMPARE(pane.ToDateBox().text(), QStringLiteral("2018-01-01"));
    QCOMPARE(pane.FromTimePicker().text(), QStringLiteral("00:00:00"));
    // A query leaves out its end time, so the default end is one second past the last row at
    // 01:39:00.
    QCOMPARE(pane.ToTimePicker().text(), QStringLiteral("01:39:01"));

    // Drops the calendar down, notes what it shows, then presses the keys (none: Escape).
    const auto dropDown = [&](QToolButton& button, QCalendarWidget& calendar, QList<int> keys) {
      // The timer is set before the click and does its work while the calendar is open. It writes
      // to this local through a reference, so it has to fire before dropDown returns.
      QString shown;
      QTimer::singleShot(0, this, [&] {
        shown = QStringLiteral("%1-%2 %3")
                    .arg(calendar.yearShown())
                    .arg(calendar.monthShown())
                    .arg(calendar.selectedDate().toString(Qt::ISODate));
        // Keys go to the calendar's inner day view, which handles the arrows and Enter; the
        // calendar itself is the fallback.
        QWidget* days = calendar.findChild<QAbstractItemView*>();
        if (keys.isEmpty()) keys << Qt::Key_Escape;
        for (int key : keys) QTest::keyClick(days ? days : &calendar, static_cast<Qt::Key>(key));
        // Closes a popup the keys left open, so that the click can finish.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      });
      QTest::mouseClick(&button, Qt::LeftButton);
      return shown;
    };
    // The text is noted before the keys are sent, so it still shows 1 January although Right and
    // Enter then pick the 2nd.
    QCOMPARE(dropDown(pane.FromCalendarButton(), pane.FromCalendar(), {Qt::Key_Right, Qt::Key_Return}),
             QStringLiteral("2018-1 2018-01-01"));
    QCOMPARE(pane.FromDateBox().text(), QStringLiteral("2018-01-02"));
    // The query holds a date as the number YYYYMMDD, and 0 when the box has none.
    QCOMPARE(pane.CurrentQuery().fromDate, 20180102u);
    // Closed without a choice: the box asks for a date, and the calendar then opens at the
    // log's last day for the To box.
    QCOMPARE(dropDown(pane.ToCalendarButton(), pane.ToCalendar(), {}), QStringLiteral("2018-1 2018-01-01"));
    QCOMPARE(pane.ToDateBox().text(), QStringLiteral("Please select date"));
    QCOMPARE(pane.CurrentQuery().toDate, 0u);
    // The log's rows change under an existing pane, so the calendar must look at the log when it
    // opens. The two rows lie on different days, which tells the last day from the first.
    log_.ClearRows();
    for (const char* time : {"20180209230000", "20180210000000"}) test::AddRow(log_, time, {1.0f, 2.0f});
    QCOMPARE(dropDown(pane.ToCalendarButton(), pane.ToCalendar(), {}), QStringLiteral("2018-2 2018-02-10"));

    // Another log shown sets both ends again; a query of it keeps the operator's range.
    MakeLog();
    CQueryPane other(*document_);
    QCOMPARE(other.ToDateBox().text(), QStringLiteral("2018-01-01"));
    other.FromTimePicker().setTime(QTime(0, 10, 0));
    other.ToTimePicker().setTime(QTime(0, 20, 0));
    other.RunQuery();
    QCOMPARE(Shown().SampleCount(), 10u);
    // The rows shown now end at 00:19:00, so a range taken from them would end at 00:19:01. The
    // 00:20:00 kept shows that the typed range was left alone.
    other.FollowLog();
    QCOMPARE(other.FromTimePicker().text(), QStringLiteral("00:10:00"));
    QCOMPARE(other.ToTimePicker().text(), QStringLiteral("00:20:00"));
  }

  // Clicking into an hour or a minute and typing digits takes them, and the query uses them;
  // the channels chosen stay chosen.
  void typedTimesTakeAndTheChannelsStay() {
    CQueryPane pane(*document_);
    QList<QString> messages;
    pane.showMessage = [&](QMessageBox::Icon, const QString& text) { messages << text; };
    pane.resize(400, 120);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    document_->ShowChannels({true, false});
    document_->Recompute();
    // Clicks the section that starts `column` characters into the picker's text and types.
    const auto typeAt = [](QTimeEdit& time, int column, const QString& digits) {
      // Finds the click position from the text's width: the characters before the column, plus a
      // third of a digit to land inside the section's first digit. In HH:MM:SS, columns 0, 3 and 6
      // start the hour, minute and second.
      QLineEdit* edit = time.findChild<QLineEdit*>();
      const QFontMetrics metrics(edit->font());
      const QString text = edit->text();
      const int left = edit->contentsRect().left() + 2;  // a line edit's text margin
      const int x = left + metrics.horizontalAdvance(text.left(column)) + metrics.horizontalAdvance(QLatin1Char('0')) / 3;
      QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
      // Lets the click take effect before the digits arrive, so they go to the section clicked.
      QCoreApplication::processEvents();
      QTest::keyClicks(&time, digits);
    };
    typeAt(pane.FromTimePicker(), 3, QStringLiteral("10"));  // 00:10:00
    typeAt(pane.ToTimePicker(), 0, QStringLiteral("00"));    // 00:39:01
    typeAt(pane.ToTimePicker(), 3, QStringLiteral("20"));    // 00:20:01
    typeAt(pane.ToTimePicker(), 6, QStringLiteral("00"));    // 00:20:00
    QCOMPARE(pane.FromTimePicker().text(), QStringLiteral("00:10:00"));
    QCOMPARE(pane.ToTimePicker().text(), QStringLiteral("00:20:00"));
    // Presses the real button, so its connection to the query is covered as well as the typed
    // times.
    QTest::mouseClick(&pane.QueryButton(), Qt::LeftButton);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));
    QCOMPARE(Shown().SampleCount(), 10u);
    QCOMPARE(std::string(Shown().SampleTime(0)), std::string("20180101001000"));
    QVERIFY(Shown().Visible[0]);
    QVERIFY(!Shown().Visible[1]);
  }

  void bmpHasTheViewsClientSize() {
    CLoggerView view(*document_);
    // The odd width makes the row padding count: 801 pixels at 2 bytes are 1602 bytes, padded to
    // 1604, and 600 such rows give the 962400 below. The 54 bytes before them are the BMP headers.
    view.resize(801, 600);
    std::string error;
    const std::string typed = (dir_.path() + "/graph.BMP").toStdString();
    const std::string path = SaveViewAsBmp(view, typed, error);
    // An upper-case extension is not taken as one, so ".bmp" is added after ".BMP".
    QCOMPARE(path, typed + ".bmp");
    QCOMPARE(std::filesystem::file_size(path), std::uintmax_t{54 + 962400});
    // The folder "none" does not exist, so the save fails with an empty path and an error text.
    const std::string refused = SaveViewAsBmp(view, (dir_.path() + "/none/graph.bmp").toStdString(), error);
    QVERIFY(refused.empty());
    QVERIFY(!error.empty());
  }

  void printingRunsTheHooksAroundALandscapePage() {
    QPrinter printer(QPrinter::HighResolution);
    // Printing to a PDF file needs no printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir_.path() + "/page.pdf";
    printer.setOutputFileName(pdf);
    QStringList calls;
    PrintHooks hooks{[&] { calls << "before"; }, [&] { calls << "after"; }};
    PrintGraphPage(printer, *document_, QSize(800, 600), hooks);
    QCOMPARE(calls, (QStringList{"before", "after"}));
    // The test leaves the orientation unset, so PrintGraphPage() must set landscape itself.
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QVERIFY(QFileInfo(pdf).size() > 1000);
  }

  void optionsAndConversionCommands() {
    Settings settings;
    settings.LogRoot = (dir_.path() + "/").toStdString();
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("Logfiles")));
    const ConversionOutcome out = ConvertCommand(*document_, log_, settings);
    QVERIFY(out.saved());
    // The command also changes the current file, which the document shares with this test, to the
    // converted log's name with "_C" added.
    QCOMPARE(current_.CurrentFileName, std::string("KD20123456_20180101_0139_C.dtrl"));
    QCOMPARE(log_.channels[0].UnitText, std::string("F"));
    // The lowest value of channel 1 is 20 °C, and 20 * 9 / 5 + 32 = 68. The statistics must
    // already be those of the converted values.
    QCOMPARE(document_->Stats().StatMin[0], 68.0f);

    LogDataSet th;
    test::StartLog(th, {kUnitCelsius, kUnitHumidity, kUnitDewPoint});
    test::AddRow(th, "20180101000000", {25, 60, 16.7f});
    CurrentLogFile none;
    GraphDocument doc(th, none);
    // Hiding the dew point takes the third channel out of the view and the statistics only; the
    // log itself keeps all three.
    settings.ShowDewPoint = false;
    ApplyDisplayOptions(doc, settings);
    QCOMPARE(doc.View().ChannelCount, 2u);
    QCOMPARE(doc.Stats().ChannelCount, 2u);
    QCOMPARE(th.ChannelCount, 3u);
  }
};

}  // namespace datrel

// Supplies main() with a QApplication, which the widgets need. The moc file included after it
// holds the meta-object code of the test class, needed here because the class is declared in a
// .cpp file.
QTEST_MAIN(datrel::GraphWidgetsTest)
#include "graph_widgets_test.moc"
