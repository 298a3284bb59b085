// The graph, data list and query in the main window after a download from the emulator: the
// readout in the status bar, zoom and restore, the data list, the query, BMP, and a screenshot.
#include <QAction>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>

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

const QString kArtifacts = QStringLiteral(DATREL_TEST_ARTIFACTS);

void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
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
    QCOMPARE(frame->StatusPaneLabel(kStatusFirstChannelPane)->text(), QStringLiteral("22.4 oC"));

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
    QVERIFY(frame->Data().SampleCount() < 25u);
    QVERIFY(frame->Action(CommandId::FullLog)->isEnabled());
    Mouse(*view, QEvent::MouseButtonRelease, Qt::RightButton, {plot.left + 5, y});
    QCOMPARE(frame->Data().SampleCount(), 25u);

    frame->Action(CommandId::Query)->trigger();
    QVERIFY(frame->Dock(PaneId::Query)->isVisible());
    auto* query = qobject_cast<CQueryPane*>(frame->Dock(PaneId::Query)->widget());
    QVERIFY(query);
    // The pane starts at the downloaded log's first and last rows.
    QCOMPARE(query->FromDateBox().text(), QStringLiteral("2026-12-01"));
    QCOMPARE(query->ToDateBox().text(), QStringLiteral("2026-12-01"));
    QCOMPARE(query->FromTimePicker().text(), QStringLiteral("08:00:00"));
    QCOMPARE(query->ToTimePicker().text(), QStringLiteral("08:24:00"));
    query->FromDateBox().setText(QStringLiteral("20261201"));
    query->ToDateBox().setText(QStringLiteral("20261201"));
    query->FromTimePicker().setTime(QTime(8, 10, 0));
    query->ToTimePicker().setTime(QTime(8, 20, 0));
    query->QueryButton().click();
    QCOMPARE(frame->Data().SampleCount(), 10u);

    // Original(100%) brings the whole log back.
    frame->Action(CommandId::FullLog)->trigger();
    QCOMPARE(frame->Data().SampleCount(), 25u);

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
};

}  // namespace datrel

QTEST_MAIN(datrel::MainWindowGraphTest)
#include "main_window_graph_test.moc"
