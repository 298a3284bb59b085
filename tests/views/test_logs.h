// Small logs for the views tests.
#pragma once

#include <array>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"

namespace datrel::test {

// A log with the given channel units (all visible) and serial number; no rows.
inline void StartLog(LogDataSet& log, std::initializer_list<ChannelUnit> units,
                     const char* loggerId = "KD20123456") {
  log.ClearRows();
  log.ChannelCount = static_cast<std::uint32_t>(units.size());
  std::size_t k = 0;
  for (ChannelUnit u : units) {
    log.SetChannelUnit(u, k);
    log.channels[k].Visible = true;
    log.channels[k].Decimals = 1;
    ++k;
  }
  for (; k < kMaxChannels; ++k) log.channels[k].Visible = false;
  for (std::size_t i = 0; i < log.identity.LoggerId.size(); ++i) {
    log.identity.LoggerId[i] = static_cast<std::uint8_t>(loggerId[i]);
  }
  log.Convertible = true;
}

inline bool AddRow(LogDataSet& log, const char* time, std::vector<float> values) {
  values.resize(kMaxChannels);
  return log.AppendRow(std::span<const char>(time, kSampleTimeSize), values);
}

// Seconds from 2018-01-01 00:00:00 as a sample time, within one month.
inline std::string TimeAt(long seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "201801%02d%02d%02d%02d", static_cast<int>(seconds / 86400 % 31 + 1),
                static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return std::string(text, kSampleTimeSize);
}

}  // namespace datrel::test
