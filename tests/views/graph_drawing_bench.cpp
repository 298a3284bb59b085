// Repaint of the largest log at full-HD size (goal: under 16 ms per frame).
#include <benchmark/benchmark.h>

#include "graph_fixtures.h"
#include <QGuiApplication>

#include "views/graph_image.h"

namespace datrel {
namespace {

// Filled on the first call and then shared by the benchmarks, which call it before their timed
// loops. They get the log itself, so a change made by one would be seen by those that run later.
LogDataSet& LargestLog() {
  static LogDataSet log = [] {
    LogDataSet l;
    test::NoisyCommonAxisLog(l, kMaxRows, kMaxChannels, 10);
    return l;
  }();
  return log;
}

// As the window draws it: with the log's pyramid, built once when the log was loaded.
void BM_RepaintLargestLog1920x1080(benchmark::State& state) {
  LogDataSet& log = LargestLog();
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  MinMaxPyramid pyramid;
  pyramid.Build(log);
  GraphDrawOptions options;
  // The options hold only a pointer, so the pyramid must live as long as the drawing loop.
  options.pyramid = &pyramid;
  QImage image(1920, 1080, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    DrawGraph(painter, image.rect(), log, stats, options);
    // Painting has to be finished before the pixels are read in the next line.
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_RepaintLargestLog1920x1080)->Unit(benchmark::kMillisecond);

// Without a pyramid: every row goes through the column envelope.
void BM_RepaintLargestLogRowByRow(benchmark::State& state) {
  LogDataSet& log = LargestLog();
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  QImage image(1920, 1080, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    DrawGraph(painter, image.rect(), log, stats);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_RepaintLargestLogRowByRow)->Unit(benchmark::kMillisecond);

// Building the pyramid, once per loaded log.
void BM_BuildPyramidOfTheLargestLog(benchmark::State& state) {
  LogDataSet& log = LargestLog();
  for (auto _ : state) {
    // A fresh pyramid for each round, so that its memory is part of the measured time as well.
    MinMaxPyramid pyramid;
    pyramid.Build(log);
    benchmark::DoNotOptimize(pyramid.Rows());
  }
}
BENCHMARK(BM_BuildPyramidOfTheLargestLog)->Unit(benchmark::kMillisecond);

void BM_RepaintLargestLogEverySegment(benchmark::State& state) {
  LogDataSet& log = LargestLog();
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  QImage image(1920, 1080, QImage::Format_RGB32);
  GraphDrawOptions every;
  // Leaves the pyramid unset and asks for each segment to be drawn, as a measure for the two
  // faster ways above.
  every.everySegment = true;
  for (auto _ : state) {
    QPainter painter(&image);
    DrawGraph(painter, image.rect(), log, stats, every);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
// The number of rounds is fixed at three, where the library would otherwise choose it by running
// time.
BENCHMARK(BM_RepaintLargestLogEverySegment)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace datrel

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform when constructed. A platform
  // set by the caller is kept; otherwise no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt needs this object before fonts can be used. It also takes its own options out of the
  // arguments before the benchmark library reads the rest.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
