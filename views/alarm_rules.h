// Cold-chain alarm rules over one channel's samples: a threshold with a delay, tripped by one
// long run (single) or by time beyond it in total (cumulative); every excursion beyond a limit
// with its peak; the highest mean kinetic temperature over a sliding window; gaps in the
// record. Pure arithmetic over times and values, so the window, datrel-cli and the report get
// the same answers from the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logdata/alarm_rule.h"

namespace datrel {

// One channel of a log as the rules read it: the rows' times in seconds (non-decreasing), the
// channel's value per row (NaN where the logger gave none) and the log interval, the median
// step (LogSummary::intervalSeconds). Both spans hold one entry per row.
struct ChannelSeries {
  std::span<const std::int64_t> seconds;
  std::span<const float> values;
  double intervalSeconds = 0;
};

// A run of k samples lasts k × interval; m = max(1, ceil(delay / interval)) samples trip a
// rule: a single rule at the m-th sample of the first run that has m, a cumulative one at the
// m-th sample beyond counted over every run in order. With no interval (fewer than two rows)
// only an instant rule can trip.
struct RuleVerdict {
  std::optional<std::size_t> trippedRow;  // the row at which the rule tripped
  std::size_t events = 0;                 // runs beyond the threshold
  double seconds = 0;                     // samples beyond × interval
  double longestSeconds = 0;              // the longest run × interval
  bool Tripped() const { return trippedRow.has_value(); }
};

RuleVerdict EvaluateRule(const ChannelSeries& series, const AlarmRule& rule);

// One run beyond a limit: rows [startRow, endRow], its duration (samples × interval) and its
// peak (the highest value above a high limit, the lowest below a low one) at its first row.
struct Excursion {
  AlarmDirection direction = AlarmDirection::Above;
  std::size_t startRow = 0;
  std::size_t endRow = 0;
  double seconds = 0;
  float peak = 0;
  std::size_t peakRow = 0;
};

// Every run beyond `limit` in time order.
std::vector<Excursion> ExcursionsBeyond(const ChannelSeries& series, AlarmDirection direction,
                                        float limit);

// The values of a temperature channel in kelvin for the mean kinetic temperature: the
// activation energy over the gas constant, and whether the channel's values are °F.
struct KineticScale {
  double energyOverR = 10000.0;
  bool fahrenheit = false;
};

// The mean kinetic temperature of the numbers among `values`, in their unit; empty without a
// number or when one lies at or below absolute zero.
std::optional<double> MeanKineticTemperature(std::span<const float> values, const KineticScale& scale);

// The window of `windowSeconds` ending at row `endRow` holds the rows with
// t(end) − W < t ≤ t(end); a window counts when t(end) − t(first row) ≥ W − interval. The
// result is the window with the highest mean kinetic temperature (the first of equal ones)
// in the channel's unit.
struct WindowMkt {
  double mkt = 0;
  std::size_t startRow = 0;  // the window's first row
  std::size_t endRow = 0;
};

// A window without a number does not count. Empty when the log is shorter than W − interval,
// when W is not a positive number, when no window counts or when a value lies at or below
// absolute zero.
std::optional<WindowMkt> HighestWindowMkt(const ChannelSeries& series, double windowSeconds,
                                          const KineticScale& scale);

// A step between consecutive rows longer than 1.5 × the interval.
struct RecordGap {
  std::size_t rowBefore = 0;  // the row before the gap; the row after it is rowBefore + 1
  std::int64_t seconds = 0;   // the step's length
};

std::vector<RecordGap> GapsIn(std::span<const std::int64_t> seconds, double intervalSeconds);

// "above 8.0 for 15 min in total", "below 2.0", "above 8.0 for 1 h in a row": a rule in words,
// the threshold as every view writes a figure.
std::string AlarmRuleText(const AlarmRule& rule, int decimals);

}  // namespace datrel
