// Opening the data list on the largest log (goal: under 100 ms), and the memory of the log,
// the list model and a painted full-HD frame.
#include <QApplication>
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
