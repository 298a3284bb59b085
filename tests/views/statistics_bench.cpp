#include "views/statistics.h"
#include "views/log_summary.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

namespace datrel {
namespace {

// A full log of eight channels with moving values, the largest the pass ever sees.
LogDataSet& FullLog() {
  static LogDataSet log = [] {
    LogDataSet l;
    l.ChannelCount = kMaxChannels;
    for (std::size_t k = 0; k < kMaxChannels; ++k) {
      l.SetChannelUnit(kUnitCelsius, k);
      l.channels[k].Visible = true;
    }
    std::array<float, kMaxChannels> row{};
    char time[kSampleTimeSize + 1];
    for (std::size_t i = 0; i < kMaxRows; ++i) {
      for (std::size_t k = 0; k < kMaxChannels; ++k) {
        row[k] = static_cast<float>(static_cast<int>((i * 7 + k * 13) % 601) - 300) / 10.0f;
      }
      std::snprintf(time, sizeof time, "2024%02zu%02zu%02zu%02zu%02zu", i / 86400 % 12 + 1,
                    i / 3600 % 28 + 1, i / 3600 % 24, i / 60 % 60, i % 60);
      l.AppendRow(std::span<const char>(time, kSampleTimeSize), row);
    }
    return l;
  }();
  return log;
}

void BM_RecomputeStatisticsFullLog(benchmark::State& state) {
  LogDataSet& log = FullLog();
  const StatisticsOptions options{true, true};
  LogStatistics stats;
  for (auto _ : state) {
    RecomputeStatistics(log, options, stats);
    benchmark::DoNotOptimize(stats.StatAverage);
  }
  state.SetItemsProcessed(state.iterations() * kMaxRows);
}
BENCHMARK(BM_RecomputeStatisticsFullLog)->Unit(benchmark::kMillisecond);

// The summary of the same log with both limits on every channel: eight mean kinetic
// temperatures and runs outside the limits in every channel.
void BM_SummarizeLogFullLog(benchmark::State& state) {
  LogDataSet& log = FullLog();
  for (std::size_t k = 0; k < kMaxChannels; ++k) log.limits[k] = {-20.0f, 25.0f};
  for (auto _ : state) {
    LogSummary summary = SummarizeLog(log);
    benchmark::DoNotOptimize(summary);
  }
  state.SetItemsProcessed(state.iterations() * kMaxRows);
}
BENCHMARK(BM_SummarizeLogFullLog)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datrel

BENCHMARK_MAIN();
