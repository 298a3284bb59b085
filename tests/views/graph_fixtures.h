// Logs for the drawing tests and benchmarks: noisy curves in each layout.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "test_logs.h"

namespace datrel::test {

// Deterministic noise in [-1, 1).
inline float Noise(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

// `rows` rows every `interval` seconds of `channels` Celsius channels (layout 3), with spikes.
inline void NoisyCommonAxisLog(LogDataSet& log, std::size_t rows, std::size_t channels,
                               long interval = 60) {
  std::initializer_list<ChannelUnit> eight = {0, 0, 0, 0, 0, 0, 0, 0};
  StartLog(log, eight);
  log.ChannelCount = static_cast<std::uint32_t>(channels);
  for (std::size_t k = channels; k < kMaxChannels; ++k) log.channels[k].Visible = false;
  for (std::size_t k = 0; k < kMaxChannels; ++k) {
    log.identity.ConfigChannelName[k] = "CH" + std::to_string(k + 1);
  }
  std::uint32_t seed = 12345;
  std::vector<float> values(kMaxChannels);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < channels; ++k) {
      values[k] = 20.0f + 8.0f * std::sin(static_cast<float>(i) / 900.0f + static_cast<float>(k)) +
                  1.5f * Noise(seed) + ((i + k * 37) % 997 == 0 ? 9.0f : 0.0f);
    }
    AddRow(log, TimeAt(static_cast<long>(i) * interval).c_str(), values);
  }
}

// Temperature, humidity and a unit of its own per band (layout 4), with a gap in the record.
inline void BandsLogWithGap(LogDataSet& log, std::size_t rows) {
  StartLog(log, {kUnitCelsius, kUnitHumidity, 3});
  std::uint32_t seed = 777;
  for (std::size_t i = 0; i < rows; ++i) {
    const long t = static_cast<long>(i) * 30 + (i >= rows / 2 ? 7200 : 0);
    AddRow(log, TimeAt(t).c_str(),
           {15.0f + 5.0f * Noise(seed), 55.0f + 20.0f * Noise(seed), 1000.0f + 3.0f * Noise(seed)});
  }
}

// Temperature, humidity and dew point (layout 5 with both options on).
inline void TempHumidityLog(LogDataSet& log, std::size_t rows) {
  StartLog(log, {kUnitCelsius, kUnitHumidity, kUnitDewPoint});
  std::uint32_t seed = 99;
  for (std::size_t i = 0; i < rows; ++i) {
    const float t = 22.0f + 3.0f * Noise(seed);
    const float h = 60.0f + 25.0f * Noise(seed);
    AddRow(log, TimeAt(static_cast<long>(i) * 10).c_str(), {t, h, t - (100.0f - h) / 5.0f});
  }
}

}  // namespace datrel::test
