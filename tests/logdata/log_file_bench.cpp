// Filling, saving and loading the largest log: 140,000 rows of 8 channels (6.44 MB).
//   build/tests/logdata/logdata_bench
#include "logdata/log_file.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace datrel {
namespace {

// Builds the input of the encode, decode, save and load benchmarks: kMaxRows rows, with unit code
// 0 on every channel. With 8 channels, layout B stores the channel names in place of the unit
// codes, so the names set here add to its bytes.
std::unique_ptr<LogDataSet> LargestLog(std::uint16_t model) {
  auto log = std::make_unique<LogDataSet>();
  std::memcpy(log->identity.LoggerId.data(), "1234567890", 10);
  log->identity.ModelCode = model;
  log->ChannelCount = 8;
  for (std::size_t i = 0; i < 8; ++i) {
    log->SetChannelUnit(0, i);
    log->identity.ConfigChannelName[i] = "Channel " + std::to_string(i + 1);
  }
  float values[8];
  char time[15];
  for (std::uint32_t r = 0; r < kMaxRows; ++r) {
    for (int i = 0; i < 8; ++i) values[i] = static_cast<float>(r % 1000) * 0.1f + static_cast<float>(i);
    // The day stays at 28 or below, so the date exists in February too. Row 61 gives
    // 20240206130101: month 1 + 1, day 1 + 5, hour 13, minute 1, second 1.
    std::snprintf(time, sizeof time, "2024%02u%02u%02u%02u%02u", 1 + r % 12, 1 + r % 28, r % 24,
                  r % 60, (r / 60) % 60);
    log->AppendRow(std::span<const char>(time, 14), values);
  }
  return log;
}

// A download of the largest log: a new log, then 140,000 rows appended (0); the same rows
// into a log that held them before and was cleared (1).
void BM_AppendLargestLog(benchmark::State& state) {
  // Both arrays are filled before the timed loop, so the formatting of the times is not part of
  // the measured appends. Row r takes 14 characters from r * 14 and 8 floats from r * 8.
  std::vector<char> times(kMaxRows * kSampleTimeSize);
  std::vector<float> values(kMaxRows * kMaxChannels);
  char time[15];
  for (std::uint32_t r = 0; r < kMaxRows; ++r) {
    std::snprintf(time, sizeof time, "2024%02u%02u%02u%02u%02u", 1 + r % 12, 1 + r % 28, r % 24,
                  r % 60, (r / 60) % 60);
    std::memcpy(&times[r * kSampleTimeSize], time, kSampleTimeSize);
    for (std::size_t i = 0; i < kMaxChannels; ++i) {
      values[r * kMaxChannels + i] = static_cast<float>(r % 1000) * 0.1f + static_cast<float>(i);
    }
  }
  const bool reuse = state.range(0) == 1;
  auto log = std::make_unique<LogDataSet>();
  for (auto _ : state) {
    if (reuse) {
      log->ClearRows();
    } else {
      // The new log exists before the assignment frees the old one, so two logs overlap for a
      // moment and the release is timed as well.
      log = std::make_unique<LogDataSet>();
    }
    // Set before the first append, because AppendRow stores only the channels in use.
    log->ChannelCount = 8;
    for (std::size_t r = 0; r < kMaxRows; ++r) {
      log->AppendRow(std::span<const char>(&times[r * kSampleTimeSize], kSampleTimeSize),
                     std::span<const float>(&values[r * kMaxChannels], kMaxChannels));
    }
    // Takes the last row's address as a result in use, so the compiler cannot drop the appends.
    benchmark::DoNotOptimize(log->SampleValues(kMaxRows - 1).data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMaxRows));
}
BENCHMARK(BM_AppendLargestLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The process id keeps two runs at the same time from writing over each other's file.
std::filesystem::path BenchFile(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("datrel-bench-" + std::to_string(::getpid()) + "-" + name);
}

void BM_Encode(benchmark::State& state) {
  const LogLayout layout = state.range(0) == 0 ? LogLayout::A : LogLayout::B;
  const auto log = LargestLog(8);
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeLogFile(*log, layout, bytes));
    benchmark::DoNotOptimize(bytes.data());
  }
  // Every pass encodes the same log, so the size left by the last one stands for all of them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  const LogLayout layout = state.range(0) == 0 ? LogLayout::A : LogLayout::B;
  std::vector<std::uint8_t> bytes;
  // The file's bytes are made once, outside the timed loop; each pass then decodes them over the
  // log that the pass before filled.
  EncodeLogFile(*LargestLog(8), layout, bytes);
  auto log = std::make_unique<LogDataSet>();
  for (auto _ : state) {
    const LogFileResult result = DecodeLogFile(bytes, "bench", *log);
    if (!result) state.SkipWithError(result.text().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole save: encode, write a temporary file, fsync, rename.
void BM_SaveLayoutB(benchmark::State& state) {
  const auto log = LargestLog(8);
  const auto path = BenchFile("save.dtrl");
  for (auto _ : state) {
    const LogFileResult result = SaveLayoutB(path, *log);
    if (!result) state.SkipWithError(result.text().c_str());
  }
  std::filesystem::remove(path);
}
// Measured by the wall clock, since the wait for the disk in fsync takes next to no CPU time and
// would be missed otherwise.
BENCHMARK(BM_SaveLayoutB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveLayoutA(benchmark::State& state) {
  const auto log = LargestLog(8);
  const auto path = BenchFile("saveA.dtrl");
  for (auto _ : state) {
    const LogFileResult result = SaveLayoutA(path, *log);
    if (!result) state.SkipWithError(result.text().c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveLayoutA)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole file-list open: read, probe, validate, fill the data set.
void BM_LoadLogFile(benchmark::State& state) {
  const auto path = BenchFile("load.dtrl");
  // Saved before the loop, so only the load is timed; without the file there is nothing to measure
  // and the benchmark ends as an error.
  if (!SaveLayoutB(path, *LargestLog(8))) {
    state.SkipWithError("cannot write the file");
    return;
  }
  auto log = std::make_unique<LogDataSet>();
  for (auto _ : state) {
    const LogFileResult result = LoadLogFile(path, *log);
    if (!result) state.SkipWithError(result.text().c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadLogFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace datrel

BENCHMARK_MAIN();
