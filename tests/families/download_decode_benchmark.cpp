// Decoding a full download buffer (2 MiB) of captured frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "families/download.h"

namespace datrel {
namespace {

// Frames of 255 records of `recordSize` bytes until the buffer is full.
std::vector<std::uint8_t> Capture(std::size_t recordSize) {
  std::vector<std::uint8_t> out;
  out.reserve(kDownloadBufferSize);
  const std::size_t frameSize = 21 + 255 * recordSize + 5;
  std::uint16_t package = 1;
  std::uint32_t second = 0;
  while (out.size() + frameSize <= kDownloadBufferSize) {
    const std::uint8_t head[] = {0x01, 0x16, 0x7B, 0x28, 'K', 'D', '0', '0', '0', '0', '0', '0', '0',
                                 '1', 0x5E, 0x00, 0xFF, 0xFF,
                                 static_cast<std::uint8_t>(package), static_cast<std::uint8_t>(package >> 8), 255};
    out.insert(out.end(), std::begin(head), std::end(head));
    for (int r = 0; r < 255; ++r, ++second) {
      // 2024, month 1..12, day 1..28: plausible packed times.
      const std::uint32_t w = (second % 60) | ((second / 60 % 60) << 6) | ((second / 3600 % 24) << 12) |
                              ((1 + second / 86400 % 28) << 17) | ((1 + second / 2419200 % 12) << 22) |
                              (24u << 26);
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
      for (std::size_t k = 4; k < recordSize; ++k) out.push_back(static_cast<std::uint8_t>(r + k));
    }
    const std::uint8_t tail[] = {0x00, 0x29, 0x7D, 0x7E, 0x04};
    out.insert(out.end(), std::begin(tail), std::end(tail));
    ++package;
  }
  out.resize(kDownloadBufferSize, 0);  // the rest of the buffer: a frame without records
  return out;
}

void Run(benchmark::State& state, int model, std::size_t recordSize, std::vector<ChannelUnit> units) {
  const std::vector<std::uint8_t> capture = Capture(recordSize);
  LogDataSet log;
  log.identity.ModelCode = static_cast<std::uint16_t>(model);
  log.ChannelCount = static_cast<std::uint32_t>(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) log.SetChannelUnit(units[i], i);
  std::uint32_t rows = 0;
  for (auto _ : state) {
    log.ClearRows();
    PackageCounters counters;
    const DecodeResult r = DecodeStreamFrames(capture, StreamRecords::Type7, log, counters);
    rows = r.rowsAdded;
    benchmark::DoNotOptimize(r.rowsAdded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(capture.size()));
  state.counters["rows"] = rows;
}

// Four 32-bit channels, 20-byte records: about 100,000 rows in 2 MiB.
void BM_Type7FourChannels(benchmark::State& state) { Run(state, 57, 20, {0, 0, 0, 0}); }
// Temperature, humidity and computed dew point, 12-byte records: the log fills at 140,000 rows.
void BM_Type7DewPoint(benchmark::State& state) { Run(state, 1, 12, {0, 1, 7}); }

BENCHMARK(BM_Type7FourChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type7DewPoint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datrel

BENCHMARK_MAIN();
