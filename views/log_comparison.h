// Several logs compared over one period, for mapping and qualification studies: per log the
// extremes with their times, the average, the MKT and the time beyond the limits; the hottest
// and the coldest log; and the largest spread between the logs at one moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "logdata/log_data_set.h"
#include "views/alarm_rules.h"

namespace datrel {

// One log's channel as the comparison reads it; its interval is the log's own.
struct ComparedChannel {
  ChannelSeries series;
  std::optional<KineticScale> kinetic;  // for a temperature channel: it gets an MKT
};

// Only samples with from <= time <= to count (seconds as the rows' clocks read them).
struct ComparisonPeriod {
  std::optional<std::int64_t> from, to;
};

struct ComparedFigures {
  std::size_t samples = 0;  // in the period, numbers or not
  float min = 0, max = 0;   // over the numbers; first occurrence for the times
  std::int64_t minTime = 0, maxTime = 0;
  double average = 0;
  std::optional<double> mkt;
  std::optional<double> belowLowSeconds, aboveHighSeconds;  // set with their limit
};

// A log's value at a moment and the log it is from, by its place in the list given.
struct ComparedValue {
  std::size_t log = 0;
  float value = 0;
  std::int64_t time = 0;
};

struct ComparedSpread {
  float value = 0;  // the highest minus the lowest value "at" the moment
  std::int64_t time = 0;
  std::size_t highest = 0, lowest = 0;
};

struct Comparison {
  // One per log in the order given; empty for a log without a number in the period.
  std::vector<std::optional<ComparedFigures>> logs;
  std::optional<ComparedValue> hottest;  // the highest maximum; the first given on a tie
  std::optional<ComparedValue> coldest;  // the lowest minimum; the first given on a tie
  // A log's value "at" t is its last sample at or before t, no older than its interval, in
  // the period; the spread is taken at the times of every log's samples in the period where
  // two logs or more have a value. The earliest of equal spreads; the first given of equal
  // values.
  std::optional<ComparedSpread> largestSpread;
};

// Calls `row` once for every moment at which any log has a sample in the period, in order, with
// each log's value "at" it (CompareChannels' rule: its last sample at or before t in the period,
// no older than its interval); NaN where a log has none. The span lives for the call only.
void ForEachComparedMoment(std::span<const ComparedChannel> channels, const ComparisonPeriod& period,
                           const std::function<void(std::int64_t, std::span<const float>)>& row);

Comparison CompareChannels(std::span<const ComparedChannel> channels, const ComparisonPeriod& period,
                           const AlarmLimits& limits);

}  // namespace datrel
