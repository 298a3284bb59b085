#include "views/log_comparison.h"

#include <algorithm>
#include <cmath>

namespace datrel {
namespace {

// The rows [first, end) of a series inside the period; the times never go down.
struct RowSpan {
  std::size_t first = 0, end = 0;
};

RowSpan InPeriod(const ChannelSeries& s, const ComparisonPeriod& period) {
  const std::size_t rows = std::min(s.seconds.size(), s.values.size());
  const auto begin = s.seconds.begin();
  const auto stop = s.seconds.begin() + static_cast<std::ptrdiff_t>(rows);
  const auto lo = period.from ? std::lower_bound(begin, stop, *period.from) : begin;
  const auto hi = period.to ? std::upper_bound(lo, stop, *period.to) : stop;
  return {static_cast<std::size_t>(lo - begin), static_cast<std::size_t>(hi - begin)};
}

std::optional<ComparedFigures> Figures(const ComparedChannel& c, RowSpan rows, const AlarmLimits& limits) {
  const ChannelSeries& s = c.series;
  ComparedFigures f;
  f.samples = rows.end - rows.first;
  std::size_t numbers = 0, below = 0, above = 0;
  double sum = 0;
  for (std::size_t row = rows.first; row < rows.end; ++row) {
    const float v = s.values[row];
    if (limits.low && v < *limits.low) ++below;
    if (limits.high && v > *limits.high) ++above;
    if (std::isnan(v)) continue;
    if (numbers == 0 || v < f.min) f.min = v, f.minTime = s.seconds[row];
    if (numbers == 0 || v > f.max) f.max = v, f.maxTime = s.seconds[row];
    sum += v;
    ++numbers;
  }
  if (numbers == 0) return std::nullopt;
  f.average = sum / static_cast<double>(numbers);
  if (c.kinetic) f.mkt = MeanKineticTemperature(s.values.subspan(rows.first, rows.end - rows.first), *c.kinetic);
  if (limits.low) f.belowLowSeconds = static_cast<double>(below) * s.intervalSeconds;
  if (limits.high) f.aboveHighSeconds = static_cast<double>(above) * s.intervalSeconds;
  return f;
}

}  // namespace

Comparison CompareChannels(std::span<const ComparedChannel> channels, const ComparisonPeriod& period,
                           const AlarmLimits& limits) {
  Comparison out;
  std::vector<RowSpan> spans;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    spans.push_back(InPeriod(channels[i].series, period));
    out.logs.push_back(Figures(channels[i], spans.back(), limits));
    const std::optional<ComparedFigures>& f = out.logs.back();
    if (!f) continue;
    if (!out.hottest || f->max > out.hottest->value) out.hottest = ComparedValue{i, f->max, f->maxTime};
    if (!out.coldest || f->min < out.coldest->value) out.coldest = ComparedValue{i, f->min, f->minTime};
  }

  // Every log's sample times in the period, in order, once each.
  std::vector<std::int64_t> times;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto seconds = channels[i].series.seconds;
    times.insert(times.end(), seconds.begin() + static_cast<std::ptrdiff_t>(spans[i].first),
                 seconds.begin() + static_cast<std::ptrdiff_t>(spans[i].end));
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  // Each log's next row not yet passed; its value "at" t is the row before it.
  std::vector<std::size_t> next(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) next[i] = spans[i].first;
  for (const std::int64_t t : times) {
    std::optional<ComparedValue> high, low;
    std::size_t present = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const ChannelSeries& s = channels[i].series;
      while (next[i] < spans[i].end && s.seconds[next[i]] <= t) ++next[i];
      if (next[i] == spans[i].first) continue;
      const std::size_t row = next[i] - 1;
      const float v = s.values[row];
      if (std::isnan(v) || static_cast<double>(t - s.seconds[row]) > s.intervalSeconds) continue;
      ++present;
      if (!high || v > high->value) high = ComparedValue{i, v, t};
      if (!low || v < low->value) low = ComparedValue{i, v, t};
    }
    if (present < 2) continue;
    const float spread = high->value - low->value;
    if (!out.largestSpread || spread > out.largestSpread->value) {
      out.largestSpread = ComparedSpread{spread, t, high->log, low->log};
    }
  }
  return out;
}

}  // namespace datrel
