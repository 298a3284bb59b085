/*
 * Compares channels of several logs in two independent steps. CompareChannels first takes each
 * log's own figures from its rows in the period and picks the hottest and coldest from them; then
 * ForEachComparedMoment walks the logs together in time order, and the widest spread is kept. Both
 * steps find a log's rows by binary search, so the times of a series must not go down.
 */
#include "views/log_comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
  // Searching from lo keeps hi from falling before it, so a period that ends before it starts
  // gives an empty span. Times 0, 60, 120, 180 with a period of 60 to 120 give [1, 3).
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
  // A count of samples times the interval, not a difference of clock times: three samples below
  // the limit at 60 s make 180 s, adjacent or not.
  if (limits.low) f.belowLowSeconds = static_cast<double>(below) * s.intervalSeconds;
  if (limits.high) f.aboveHighSeconds = static_cast<double>(above) * s.intervalSeconds;
  return f;
}

}  // namespace

void ForEachComparedMoment(std::span<const ComparedChannel> channels, const ComparisonPeriod& period,
                           const std::function<void(std::int64_t, std::span<const float>)>& row) {
  // Per log the rows in the period [first, end) and the next row not yet passed.
  struct Cursor {
    std::size_t first = 0, end = 0, next = 0;
  };
  std::vector<Cursor> cursors;
  for (const ComparedChannel& c : channels) {
    const auto seconds = c.series.seconds.first(std::min(c.series.seconds.size(), c.series.values.size()));
    const auto lo = period.from ? std::lower_bound(seconds.begin(), seconds.end(), *period.from) : seconds.begin();
    const auto hi = period.to ? std::upper_bound(lo, seconds.end(), *period.to) : seconds.end();
    const auto first = static_cast<std::size_t>(lo - seconds.begin());
    cursors.push_back({first, static_cast<std::size_t>(hi - seconds.begin()), first});
  }
  std::vector<float> values(channels.size());
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  for (;;) {
    // The next moment is the earliest sample not yet passed of any log.
    std::optional<std::int64_t> t;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (cursors[i].next < cursors[i].end) {
        const std::int64_t s = channels[i].series.seconds[cursors[i].next];
        if (!t || s < *t) t = s;
      }
    }
    if (!t) return;
    // Each cursor passes all its samples up to t, equal times included, so the last of them gives
    // the value and a moment is reported once. The log that supplied t advances, which is what
    // ends the outer loop.
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const ChannelSeries& s = channels[i].series;
      Cursor& c = cursors[i];
      while (c.next < c.end && s.seconds[c.next] <= *t) ++c.next;
      values[i] = kNone;
      // No sample of this log in the period has been passed yet; one from before the period is not
      // used, however recent.
      if (c.next == c.first) continue;
      const std::size_t at = c.next - 1;
      // With an interval of 60 s, a sample at 60 still counts at 120 but not at 150, where a gap
      // shows as NaN.
      if (static_cast<double>(*t - s.seconds[at]) <= s.intervalSeconds) values[i] = s.values[at];
    }
    row(*t, values);
  }
}

Comparison CompareChannels(std::span<const ComparedChannel> channels, const ComparisonPeriod& period,
                           const AlarmLimits& limits) {
  Comparison out;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    out.logs.push_back(Figures(channels[i], InPeriod(channels[i].series, period), limits));
    // Refers into out.logs, so it holds only until the next push_back.
    const std::optional<ComparedFigures>& f = out.logs.back();
    if (!f) continue;
    if (!out.hottest || f->max > out.hottest->value) out.hottest = ComparedValue{i, f->max, f->maxTime};
    if (!out.coldest || f->min < out.coldest->value) out.coldest = ComparedValue{i, f->min, f->minTime};
  }

  ForEachComparedMoment(channels, period, [&](std::int64_t t, std::span<const float> values) {
    std::optional<ComparedValue> high, low;
    std::size_t present = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const float v = values[i];
      if (std::isnan(v)) continue;
      ++present;
      if (!high || v > high->value) high = ComparedValue{i, v, t};
      if (!low || v < low->value) low = ComparedValue{i, v, t};
    }
    // A lone value would be both highest and lowest and record a spread of 0 between a log and
    // itself.
    if (present < 2) return;
    const float spread = high->value - low->value;
    if (!out.largestSpread || spread > out.largestSpread->value) {
      out.largestSpread = ComparedSpread{spread, t, high->log, low->log};
    }
  });
  return out;
}

}  // namespace datrel
