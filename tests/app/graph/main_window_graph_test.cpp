// The graph, data list and query in the main window after a download from the emulator: the
// readout in the status bar, zoom and restore, the data list, the query, BMP, and a screenshot;
// one figure and one unit per channel in every view, also after the file is opened again.
#include <QAction>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "app/file_list_pane.h"
#include "app/graph/data_list_pane.h"
#include "app/graph/graph_commands.h"
#include "app/graph/logger_view.h"
#include "app/graph/query_pane.h"
#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "emulated_window.h"

namespace datrel {

namespace {

// Walks one downloaded log through the main window in a single long test. The emulator supplies 25
// rows, the window downloads them and disconnects, and from then on the graph view, docks and
// commands all work on the log held by the frame. The steps build on each other: each narrowing of
// the rows, by drag or by query, is undone before the next step counts them. Pictures of the view
// and of the whole window are saved at the end.
const QString kArtifacts = QStringLiteral(DATREL_TEST_ARTIFACTS);

// Hands the event to the widget at once, without the window system. A release reports no held
// buttons, as in Qt, and Qt::NoButton makes a move a plain hover.
void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

QAction* MenuItem(CMainFrame& frame, const QString& objectName) {
  for (QAction* item : frame.menuBar()->actions()) {
    if (!item->menu()) continue;
    for (QAction* action : item->menu()->actions()) {
      if (action->objectName() == objectName) return action;
    }
  }
  return nullptr;
}

// What the operator reads of one channel in the graph header, the summary pane, the status bar
// and the data list.
struct ChannelTexts {
  QString header;     // name, unit label, maximum, minimum, average
  QString summary;    // name, minimum, maximum, average, MKT
  QString readout;    // the status bar over the first row
  QString listTitle;  // the data list's column
  bool operator==(const ChannelTexts&) const = default;
};

QDebug operator<<(QDebug debug, const ChannelTexts& t) {
  return debug << t.header << "|" << t.summary << "|" << t.readout << "|" << t.listTitle;
}

std::vector<ChannelTexts> TextsOfEveryView(CMainFrame& frame, CLoggerView& view) {
  std::vector<ChannelTexts> out(frame.Data().ChannelCount);
  view.RenderImage();
  QStringList header;
  for (const GraphLabel& label : view.Labels()) {
    if (label.kind == GraphLabel::Kind::Header) header << label.text;
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Name, label, "Maximum", maximum, "Minimum", minimum, "Average", average.
    const qsizetype at = header.indexOf(QStringLiteral("Sensor %1").arg(k + 1));
    if (at >= 0 && at + 8 <= header.size()) {
      out[k].header = QStringList{header[at], header[at + 1], header[at + 3], header[at + 5], header[at + 7]}.join(" ; ");
    }
  }

  MenuItem(frame, QStringLiteral("GraphSummary"))->trigger();
  auto* table = qobject_cast<QTableWidget*>(frame.findChild<QDockWidget*>(QStringLiteral("SummaryDock"))->widget());
  for (int row = 0; table && row < table->rowCount() && row < static_cast<int>(out.size()); ++row) {
    QStringList cells;
    for (int column : {0, 1, 3, 5, 6}) cells << table->item(row, column)->text();
    out[static_cast<std::size_t>(row)].summary = cells.join(" ; ");
  }

  const PlotRect plot = view.Plot();
  Mouse(view, QEvent::MouseMove, Qt::NoButton, {plot.left, (plot.top + plot.bottom) / 2});
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k].readout = frame.StatusPaneLabel(kStatusFirstChannelPane + static_cast<int>(k))->text();
  }

  frame.Action(CommandId::DataList)->trigger();
  auto* list = qobject_cast<CDataListPane*>(frame.Dock(PaneId::DataList)->widget());
  for (std::size_t k = 0; list && k < out.size(); ++k) {
    out[k].listTitle = list->Model().headerData(static_cast<int>(k + 3), Qt::Horizontal).toString();
  }
  // Closed again, so that the next look finds the graph as wide as this one did.
  frame.findChild<QDockWidget*>(QStringLiteral("SummaryDock"))->close();
  frame.Dock(PaneId::DataList)->close();
  QCoreApplication::processEvents();
  return out;
}

}  // namespace

class MainWindowGraphTest : public QObject {
  Q_OBJECT

 private slots:
  void downloadedLogInTheGraphListAndQuery() {
    test::EmulatedWindow window;
    test::ModalResponder responder(test::PressAsAnOperator);
    window.Start({"--profile", "pv608", "--logs", "25", "--log-start", "2026-12-01 08:00:00",
                  "--log-interval", "60"});
    if (QTest::currentTestFailed()) return;
    CMainFrame* frame = window.Frame();
    auto* view = qobject_cast<CLoggerView*>(frame->GraphView());
    QVERIFY2(view, "the graph view is the central widget");
    window.ConnectAndReadProperties();
    if (QTest::currentTestFailed()) return;
    window.Download(25);
    if (QTest::currentTestFailed()) return;
    frame->Action(CommandId::Disconnect)->trigger();
    QCoreApplication::processEvents();

    // The graph shows the downloaded log; the readout goes to the status bar.
    view->RenderImage();
    const PlotRect plot = view->Plot();
    QVERIFY(!plot.Empty());
    const int y = (plot.top + plot.bottom) / 2;
    Mouse(*view, QEvent::MouseMove, Qt::NoButton, {plot.right, y});
    QCOMPARE(frame->StatusPaneLabel(kStatusTimePane)->text(), QStringLiteral("2026-12-01 08:24:00"));
    QCOMPARE(frame->StatusPaneLabel(kStatusFirstChannelPane)->text(), QStringLiteral("22.4 °C"));

    // Data list and query panes.
    frame->RefreshCommandStates();
    QVERIFY(frame->Action(CommandId::DataList)->isEnabled());
    frame->Action(CommandId::DataList)->trigger();
    QVERIFY(frame->Dock(PaneId::DataList)->isVisible());
    auto* list = qobject_cast<CDataListPane*>(frame->Dock(PaneId::DataList)->widget());
    QVERIFY(list);
    QCOMPARE(list->Model().rowCount(), 25);
    QCOMPARE(list->Model().data(list->Model().index(24, 2)).toString(), QStringLiteral("08:24:00"));

    // Zoom by a drag, restore by a right click in the plot.
    Mouse(*view, QEvent::MouseButtonPress, Qt::LeftButton, {plot.left + 5, y});
    Mouse(*view, QEvent::MouseButtonRelease, Qt::LeftButton, {(plot.left + plot.right) / 2, y});
    QVERIFY(frame->ShownLog().SampleCount() < 25u);
    QCOMPARE(frame->Data().SampleCount(), 25u);
    QVERIFY(frame->Action(CommandId::FullLog)->isEnabled());
    Mouse(*view, QEvent::MouseButtonRelease, Qt::RightButton, {plot.left + 5, y});
    QCOMPARE(frame->ShownLog().SampleCount(), 25u);

    frame->Action(CommandId::Query)->trigger();
    QVERIFY(frame->Dock(PaneId::Query)->isVisible());
    auto* query = qobject_cast<CQueryPane*>(frame->Dock(PaneId::Query)->widget());
    QVERIFY(query);
    // The pane starts at the downloaded log's first row and a second after its last.
    QCOMPARE(query->FromDateBox().text(), QStringLiteral("2026-12-01"));
    QCOMPARE(query->ToDateBox().text(), QStringLiteral("2026-12-01"));
    QCOMPARE(query->FromTimePicker().text(), QStringLiteral("08:00:00"));
    QCOMPARE(query->ToTimePicker().text(), QStringLiteral("08:24:01"));
    query->FromDateBox().setText(QStringLiteral("20261201"));
    query->ToDateBox().setText(QStringLiteral("20261201"));
    query->FromTimePicker().setTime(QTime(8, 10, 0));
    query->ToTimePicker().setTime(QTime(8, 20, 0));
    query->QueryButton().click();
    QCOMPARE(frame->ShownLog().SampleCount(), 10u);
    QCOMPARE(frame->Data().SampleCount(), 25u);

    // Original(100%) brings the whole log back.
    frame->Action(CommandId::FullLog)->trigger();
    QCOMPARE(frame->ShownLog().SampleCount(), 25u);

    // A temperature and humidity log is not converted.
    QVERIFY(!frame->Action(CommandId::CfConversion)->isEnabled());

    std::string error;
    const std::string bmp = SaveViewAsBmp(*view, window.Path("view"), error);
    QVERIFY2(!bmp.empty(), error.c_str());
    QCOMPARE(std::filesystem::file_size(bmp),
             std::uintmax_t(54 + ((view->width() * 2 + 3) / 4 * 4) * view->height()));

    QDir().mkpath(kArtifacts);
    const QImage shot = frame->grab().toImage();
    QVERIFY(shot.save(kArtifacts + QStringLiteral("/main-window-graph.png")));
  }

  // Ten rows of a temperature-humidity logger whose average lies half-way (20.45): every view
  // shows the same figure and the same unit, right after the download and after the file is
  // opened again from the file list.
  void oneFigureAndOneUnitInEveryView() {
    test::EmulatedWindow window;
    test::ModalResponder responder(test::PressAsAnOperator);
    window.Start({"--profile", "pv608", "--logs", "10", "--log-start", "2026-12-01 08:00:00",
                  "--log-interval", "60"});
    if (QTest::currentTestFailed()) return;
    CMainFrame* frame = window.Frame();
    auto* view = qobject_cast<CLoggerView*>(frame->GraphView());
    QVERIFY(view);
    window.ConnectAndReadProperties();
    if (QTest::currentTestFailed()) return;
    window.Download(10);
    if (QTest::currentTestFailed()) return;
    frame->Action(CommandId::Disconnect)->trigger();
    QCoreApplication::processEvents();
    frame->RefreshCommandStates();
    QCOMPARE(frame->Data().ChannelCount, 3u);

    const std::vector<ChannelTexts> downloaded = TextsOfEveryView(*frame, *view);
    const std::vector<ChannelTexts> expected = {
        {"Sensor 1 ; Temp(°C) ; 20.9 ; 20.0 ; 20.5", "Sensor 1 ; 20.0 °C ; 20.9 °C ; 20.5 °C ; 20.5 °C",
         "20.0 °C", "Sensor 1 (°C)"},
        {"Sensor 2 ; Humi(%RH) ; 59.0 ; 50.0 ; 54.5", "Sensor 2 ; 50.0 %RH ; 59.0 %RH ; 54.5 %RH ; —",
         "50.0 %RH", "Sensor 2 (%RH)"},
        {"Sensor 3 ; Dew Point(°C) ; 12.6 ; 9.3 ; 10.9",
         "Sensor 3 (Dew point) ; 9.3 °C ; 12.6 °C ; 10.9 °C ; —", "9.3 °C", "Sensor 3 (DP °C)"},
    };
    QCOMPARE(downloaded, expected);

    // Open the saved file with a double click in the file list, as the operator would.
    frame->Action(CommandId::New)->trigger();
    QCOMPARE(frame->Data().SampleCount(), 0u);
    const QStringList listed = frame->FileListPane()->ListedFiles();
    QCOMPARE(listed.size(), 1);
    QTreeWidget* tree = frame->FileListPane()->Tree();
    QTreeWidgetItem* item = frame->FileListPane()->FindFile(listed.first().section(QLatin1Char('/'), 1));
    QVERIFY(item);
    tree->scrollToItem(item);
    const QPoint centre = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(frame->Data().SampleCount(), 10u);
    QCOMPARE(TextsOfEveryView(*frame, *view), expected);
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::MainWindowGraphTest)
#include "main_window_graph_test.moc"
