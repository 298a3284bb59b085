// A log's summary for cold-chain checks: per channel the extremes, the average, the mean kinetic
// temperature and the time spent outside the alarm limits. The window, datrel-cli and the
// printed report show the same figures because they all take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

// The samples of one channel outside one of its alarm limits.
struct LimitExcursions {
  std::size_t events = 0;  // runs of consecutive samples outside the limit
  double seconds = 0;      // samples outside × the log interval (LogSummary::intervalSeconds)
  std::string first;       // time of the first sample outside, "YYYY-MM-DD hh:mm:ss"; empty when none
};

struct ChannelSummary {
  std::size_t index = 0;  // channel number, from 0
  std::string unit;       // the stored unit text (ChannelDisplayOf gives the shown form)
  // False when no value of the channel is a number; min, max, their times and the average
  // are then meaningless and keep their defaults.
  bool hasValues = false;
  float min = 0, max = 0;
  std::string minTime, maxTime;  // first occurrence, "YYYY-MM-DD hh:mm:ss"
  double average = 0;            // over the values that are numbers
  // Mean kinetic temperature in the channel's unit; temperature channels only (see
  // IsTemperatureChannel), and unset when no value is a number, when a value lies at or below
  // absolute zero (it has no kelvin temperature) or when ΔH/R is not a positive number.
  std::optional<double> mkt;
  std::optional<float> lowLimit, highLimit;  // the log's alarm limits of the channel
  // Set exactly when the limit is set. A value below the low limit or above the high one is
  // outside; a value equal to the limit or not a number is not, and ends a run.
  std::optional<LimitExcursions> belowLow, aboveHigh;
};

struct LogSummary {
  std::size_t samples = 0;
  std::string begin, end;  // first and last row's time, "YYYY-MM-DD hh:mm:ss"; empty without rows
  // The log interval: the median of the steps in seconds between consecutive rows (with an even
  // count of steps the mean of the two middle ones), so that a gap in the record or a late row
  // does not change it; 0 with fewer than two rows.
  double intervalSeconds = 0;
  std::vector<ChannelSummary> channels;  // one per channel 0 .. ChannelCount-1 (at most 8)
  // Every step between consecutive rows longer than 1.5 × the interval, in row order.
  struct Gap {
    std::string after, before;  // the rows' times on either side
    std::int64_t seconds = 0;
  };
  std::vector<Gap> gaps;
  // The zone the log's rows were recorded in, when the file says; the UTC offset of its first
  // row, and whether the zone's offset changes within the log (a logger's clock does not follow).
  std::optional<std::string> timeZone;
  std::optional<std::string> utcOffset;
  bool spansOffsetChange = false;
};

struct SummaryOptions {
  double activationEnergyOverR = 10000.0;  // ΔH/R in kelvin (ΔH = 83.144 kJ/mol)
};

// The summary of every row and channel of `log`. Reads the rows twice at most (the second time
// only when a channel has a mean kinetic temperature); the interval needs one step per row.
//
// Mean kinetic temperature, Tᵢ in kelvin (°C + 273.15; °F: (F − 32)·5/9 + 273.15), over the
// values that are numbers:
//   MKT = (ΔH/R) / (−ln((1/n)·Σ exp(−(ΔH/R)/Tᵢ)))
// converted back to the channel's unit. The sum is taken relative to its largest term, so
// neither a long log nor a value near absolute zero underflows it.
LogSummary SummarizeLog(const LogView& log, const SummaryOptions& options = {});

// The log interval of rows at these times (seconds, in row order), as LogSummary takes it: the
// median step; 0 with fewer than two rows.
double LogIntervalOf(std::span<const std::int64_t> rowSeconds);

// Whether the summary gives the channel a mean kinetic temperature: its stored unit text shows
// as °C or °F (DisplayUnit) and its unit code is not the dew point's. The text decides because
// a log read back from an eight-channel file has unit code 0 on every channel. False for a
// channel at or past ChannelCount.
bool IsTemperatureChannel(const LogView& log, std::size_t channel);

// A duration as the operator reads it: the days, hours, minutes and seconds that are not zero
// ("2 d 3 h 5 min", "1 h 5 s"), "0 s" for none; a fraction of a second shows as tenths
// ("1 min 30.5 s").
std::string DurationText(double seconds);

// Samples outside a limit in words: "never", or "2 times, 3 min, first 2026-12-01 08:01:00".
std::string ExcursionText(const LimitExcursions& excursions);

}  // namespace datrel
