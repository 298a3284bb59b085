// Opening the data list on the largest log (goal: under 100 ms), the memory of the log, the
// list model and a painted full-HD frame, and from a resize or a wheel step to the painted frame.
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/graph/data_list_pane.h"
#include "app/graph/logger_view.h"
#include "../../views/graph_fixtures.h"

namespace datrel {
namespace {

LogDataSet& LargestLog() {
  static LogDataSet log = [] {
    LogDataSet l;
    test::NoisyCommonAxisLog(l, kMaxRows, kMaxChannels, 10);
    return l;
  }();
  return log;
}

// Resident memory of this process in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void BM_OpenDataListAndFetchFirstScreen(benchmark::State& state) {
  LogDataSet& log = LargestLog();
  for (auto _ : state) {
    CDataListPane pane(log);
    pane.resize(900, 700);
    pane.Fill(false);
    // What the view asks for to show its first screen: every cell of ~40 rows.
    QAbstractItemModel& model = pane.Model();
    for (int row = 0; row < 40; ++row) {
      for (int column = 0; column < model.columnCount(); ++column) {
        benchmark::DoNotOptimize(model.data(model.index(row, column)));
      }
    }
    pane.grab();  // a painted frame of the list
  }
}
BENCHMARK(BM_OpenDataListAndFetchFirstScreen)->Unit(benchmark::kMillisecond);

void BM_MemoryWithTheLargestLogShown(benchmark::State& state) {
  const long before = ResidentKb();
  LogDataSet& log = LargestLog();
  CurrentLogFile current;
  GraphDocument document(log, current);
  document.Recompute();
  CLoggerView view(document);
  view.resize(1920, 1080);
  CDataListPane pane(log);
  pane.Fill(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(view.RenderImage().constBits());
    benchmark::DoNotOptimize(pane.grab());
  }
  state.counters["rss_total_MB"] = static_cast<double>(ResidentKb()) / 1024.0;
  state.counters["rss_before_log_MB"] = static_cast<double>(before) / 1024.0;
}
BENCHMARK(BM_MemoryWithTheLargestLogShown)->Unit(benchmark::kMillisecond)->Iterations(3);

// The largest log shown in the real widget at full HD, painted once.
struct ShownLargestLog {
  ShownLargestLog() {
    log.CopyFrom(LargestLog());
    log.FullCount = log.SampleCount() + 1;
    document.Recompute();
    view.resize(1920, 1080);
    view.show();
    QCoreApplication::processEvents();
    view.grab();
  }
  LogDataSet log;
  CurrentLogFile current;
  GraphDocument document{log, current};
  CLoggerView view{document};
};

// From a resize of the shown graph to its painted frame.
void BM_ResizeToPaintedFrame(benchmark::State& state) {
  ShownLargestLog shown;
  bool narrower = true;
  for (auto _ : state) {
    shown.view.resize(narrower ? 1900 : 1920, narrower ? 1060 : 1080);
    QCoreApplication::processEvents();  // the resize event
    benchmark::DoNotOptimize(shown.view.grab());  // the frame painted
    narrower = !narrower;
  }
}
BENCHMARK(BM_ResizeToPaintedFrame)->Unit(benchmark::kMillisecond);

// From a wheel step over the graph to its painted frame: one step in, then one back (Backspace),
// each measured as one event and its frame.
void BM_WheelZoomToPaintedFrame(benchmark::State& state) {
  ShownLargestLog shown;
  CLoggerView& view = shown.view;
  const QPointF at((view.Plot().left + view.Plot().right) / 2.0, (view.Plot().top + view.Plot().bottom) / 2.0);
  bool in = true;
  for (auto _ : state) {
    if (in) {
      QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(&view, &wheel);
    } else {
      QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(&view, &back);
    }
    benchmark::DoNotOptimize(view.grab());
    in = !in;
  }
}
BENCHMARK(BM_WheelZoomToPaintedFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
