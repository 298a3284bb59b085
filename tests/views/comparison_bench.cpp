// Twenty full logs read from their files and compared: what datrel-cli compare waits for before
// it writes anything.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "logdata/log_file.h"
#include "views/compared_log.h"
#include "views/log_comparison.h"

namespace datrel {
namespace {

constexpr int kLogs = 20;

// Twenty logs of 140,000 rows a minute apart, each starting a few seconds after the one before,
// written once per run.
const std::vector<std::string>& LogFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    // The process id in the folder's name keeps two benches running at once out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("datrel-comparison-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int k = 0; k < kLogs; ++k) {
      LogDataSet log;
      log.ChannelCount = 2;
      log.SetChannelUnit(kUnitCelsius, 0);
      log.SetChannelUnit(kUnitHumidity, 1);
      char time[kSampleTimeSize + 1];
      for (std::size_t i = 0; i < kMaxRows; ++i) {
        // Each log is 3 s behind the one before, so twenty logs fill the minute from :00 to :57
        // and no two share a moment. The merge then has to stop at every row of every log.
        const std::size_t s = i * 60 + static_cast<std::size_t>(k) * 3;
        const std::size_t day = s / 86400;
        // Months of 28 days keep each date valid without a calendar: day 27 is 28 January, day 28
        // is 1 February.
        std::snprintf(time, sizeof time, "2024%02zu%02zu%02zu%02zu%02zu", day / 28 % 12 + 1, day % 28 + 1,
                      s / 3600 % 24, s / 60 % 60, s % 60);
        // The sine runs between 1 and 7, so the values cross the lower limit of 2 used in
        // BM_CompareTwentyLogs. The shift of 17 rows per log makes the curves differ.
        const float values[2] = {static_cast<float>(4 + 3 * std::sin(static_cast<double>(i + k * 17) / 500)), 50};
        log.AppendRow(std::span<const char>(time, kSampleTimeSize), values);
      }
      out.push_back((folder / ("log" + std::to_string(k) + ".dtrl")).string());
      SaveLayoutB(out.back(), log);
    }
    return out;
  }();
  return files;
}

// What compare keeps of each file: the channel compared.
std::vector<ComparedLog> LoadAll() {
  std::vector<ComparedLog> logs;
  // One data set serves for each file in turn, so a single full log is in memory beside the
  // channels kept.
  LogDataSet log;
  for (const std::string& file : LogFiles()) {
    LoadLogFile(file, log);
    logs.push_back(ComparedLogOf(log, 0));
  }
  return logs;
}

std::vector<ComparedChannel> ChannelsOf(const std::vector<ComparedLog>& logs) {
  std::vector<ComparedChannel> channels;
  for (const ComparedLog& l : logs) channels.push_back(l.Channel());
  return channels;
}

void BM_LoadTwentyLogs(benchmark::State& state) {
  // Writes the files before the timed loop, so that their creation is not measured.
  LogFiles();
  for (auto _ : state) {
    const std::vector<ComparedLog> logs = LoadAll();
    benchmark::DoNotOptimize(logs.data());
  }
}
BENCHMARK(BM_LoadTwentyLogs)->Unit(benchmark::kMillisecond);

void BM_CompareTwentyLogs(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static loads the logs once for all those calls.
  static const std::vector<ComparedLog> logs = LoadAll();
  const std::vector<ComparedChannel> channels = ChannelsOf(logs);
  for (auto _ : state) {
    const Comparison c = CompareChannels(channels, {}, AlarmLimits{2.0f, 8.0f});
    benchmark::DoNotOptimize(c.largestSpread);
  }
}
BENCHMARK(BM_CompareTwentyLogs)->Unit(benchmark::kMillisecond);

// The rows of the CSV: every moment of any log with each log's value at it.
void BM_MomentsOfTwentyLogs(benchmark::State& state) {
  static const std::vector<ComparedLog> logs = LoadAll();
  const std::vector<ComparedChannel> channels = ChannelsOf(logs);
  for (auto _ : state) {
    double sum = 0;
    // Summing a value from each call gives the callback a result the compiler cannot drop.
    ForEachComparedMoment(channels, {}, [&](std::int64_t, std::span<const float> v) { sum += v[0]; });
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MomentsOfTwentyLogs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datrel

// Written out instead of the library's macro so that the folder of logs can be removed after the
// last benchmark. The error code overload keeps a failed removal from throwing.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  if (!datrel::LogFiles().empty()) {
    std::filesystem::remove_all(std::filesystem::path(datrel::LogFiles()[0]).parent_path(), ignored);
  }
  return 0;
}
