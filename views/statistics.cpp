/*
 * Turns the samples of a view into what the graph draws from: extremes and averages per channel,
 * axis ends for the layout in use, and the labels of the time axis. One RecomputeStatistics
 * overload does the work and the others wrap a whole log in a view or supply the result object. It
 * passes over the values once, hands the extremes to ScaleAxis, and then derives the time axis
 * from the first and last row. Sample times are text with digits at fixed positions, which the
 * helpers cut apart.
 */
#include "views/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "base/calendar.h"
#include "views/axis_ticks.h"

namespace datrel {
namespace {

// Far beyond any logger value, yet rounding to multiples of 50 stays inside 32 bits.
constexpr float kAxisLimit = 1.0e8f;

// Runs before the conversion to a 32-bit integer, which is undefined for NaN and for values out of
// range.
float ClampForAxis(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -kAxisLimit, kAxisLimit);
}

// A missing character or one that is not a digit counts as 0 but keeps its place, so "20" read as
// a four-digit year gives 2000.
int Digits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = i < text.size() ? text[i] : '0';
    value = value * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
  }
  return value;
}

// The precisions bound each read, so the text needs no terminating zero, but it must hold all 14
// characters: nothing is padded here.
void RowTickLabel(std::string_view t, TimeTickLabel& out) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2s:%.2s:%.2s", t.data() + 8, t.data() + 10, t.data() + 12);
  out.Time = buf;
  std::snprintf(buf, sizeof buf, "%.4s-%.2s-%.2s", t.data(), t.data() + 4, t.data() + 6);
  out.Date = buf;
}

// For a computed moment, which need not be the time of any row.
void ClockTickLabel(std::int64_t seconds, TimeTickLabel& out) {
  const CivilTime c = CivilFromSeconds(seconds);
  out.Time = ClockTimeText(c, true);
  out.Date = ClockDateText(c.date);
}

void Reset(LogStatistics& s) {
  // Keep the string buffers; everything else to defaults.
  std::string begin = std::move(s.BeginTime);
  // The strings are moved out first because assigning a fresh LogStatistics would replace them
  // along with their buffers.
  std::string end = std::move(s.EndTime);
  std::array<TimeTickLabel, kTimeTicks> ticks = std::move(s.TimeTicks);
  s = LogStatistics{};
  s.BeginTime = std::move(begin);
  s.EndTime = std::move(end);
  s.TimeTicks = std::move(ticks);
  s.BeginTime.clear();
  s.EndTime.clear();
  for (TimeTickLabel& t : s.TimeTicks) {
    t.Time.clear();
    t.Date.clear();
  }
}

}  // namespace

// With multiple 10 and 10 divisions, values from -3.2 to 23.4 first become -4 and 24, then -10 and
// 30, with a step of 4.
AxisScale ScaleAxis(float top, float bottom, std::int32_t multiple, std::int32_t divisions) {
  top = ClampForAxis(top);
  bottom = ClampForAxis(bottom);
  if (bottom > top) std::swap(top, bottom);  // only when an end was not a number
  const float topTrunc = std::trunc(top);
  const float bottomTrunc = std::trunc(bottom);
  AxisScale a;
  a.Top = static_cast<std::int32_t>(topTrunc) + (top > topTrunc ? 1 : 0);
  a.Bottom = static_cast<std::int32_t>(bottomTrunc) - (bottom < bottomTrunc ? 1 : 0);
  // A flat channel still needs an axis with height: 20 and 20 become 21 and 20, then 30 and 20
  // with multiple 10.
  if (a.Top == a.Bottom) a.Top += 1;
  if (a.Top % multiple != 0) {
    if (a.Top > 0) {
      a.Top += multiple - a.Top % multiple;
    } else {
      a.Top -= a.Top % multiple;  // remainder is negative: moves up toward zero
    }
  }
  if (a.Bottom % multiple != 0) {
    if (a.Bottom > 0) {
      a.Bottom -= a.Bottom % multiple;
    } else {
      // The remainder of a negative number is negative in C++, so -13 with multiple 10 has
      // remainder -3 and moves down by 7 to -20.
      a.Bottom -= multiple + a.Bottom % multiple;
    }
  }
  // Divides evenly as long as `divisions` divides `multiple`, which holds for the calls below (10
  // and 10, 5 and 5, 50 and 5). Another pairing could leave the last division short of the top.
  a.Step = (a.Top - a.Bottom) / divisions;
  return a;
}

std::int64_t SampleSeconds(std::string_view t) {
  return SecondsFromCivil({{Digits(t, 0, 4), static_cast<unsigned>(Digits(t, 4, 2)),
                           static_cast<unsigned>(Digits(t, 6, 2))},
                          Digits(t, 8, 2), Digits(t, 10, 2), Digits(t, 12, 2)});
}

std::string FormatSampleTime(std::string_view t) {
  char padded[kSampleTimeSize];
  // Padding with '0' lets the fixed offsets below be read even when the text is short.
  for (std::size_t i = 0; i < kSampleTimeSize; ++i) padded[i] = i < t.size() ? t[i] : '0';
  const char* p = padded;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", p, p + 4, p + 6, p + 8, p + 10,
                p + 12);
  return buf;
}

LogStatistics RecomputeStatistics(const LogView& view) {
  LogStatistics s;
  RecomputeStatistics(view, s);
  return s;
}

LogStatistics RecomputeStatistics(const LogDataSet& log, const StatisticsOptions& options) {
  return RecomputeStatistics(LogView(log, {0, log.SampleCount()}, options));
}

void RecomputeStatistics(const LogDataSet& log, const StatisticsOptions& options, LogStatistics& out) {
  RecomputeStatistics(LogView(log, {0, log.SampleCount()}, options), out);
}

// Without rows or channels the result still carries the view's layout and channel count, while
// Valid stays false.
void RecomputeStatistics(const LogView& rows, LogStatistics& s) {
  Reset(s);
  const std::uint32_t n = rows.SampleCount();
  s.LayoutMode = rows.LayoutMode;
  s.ChannelCount = rows.ChannelCount;
  if (n == 0 || rows.ChannelCount == 0) return;
  const std::size_t c = std::min<std::size_t>(rows.ChannelCount, kMaxChannels);

  // The one pass over the rows. All channels in use are summed in double precision.
  std::array<float, kMaxChannels> lo{};
  std::array<float, kMaxChannels> hi{};
  std::array<double, kMaxChannels> sum{};
  // The view's rows lie one after another in the log, kMaxChannels values each.
  const float* values = rows.SampleValues(0).data();
  // Starting from row 0 and not from zero keeps the maximum of an all-negative channel right; the
  // loop then begins at row 1 so that row 0 is summed once.
  for (std::size_t k = 0; k < c; ++k) lo[k] = hi[k] = values[k], sum[k] = values[k];
  for (std::uint32_t row = 1; row < n; ++row) {
    const float* v = values + std::size_t{row} * kMaxChannels;
    for (std::size_t k = 0; k < c; ++k) {
      lo[k] = v[k] < lo[k] ? v[k] : lo[k];
      hi[k] = v[k] > hi[k] ? v[k] : hi[k];
      sum[k] += v[k];
    }
  }

  s.Valid = true;
  // Replaces the view's count by the capped one, so that indexing by it stays inside the arrays.
  s.ChannelCount = static_cast<std::uint32_t>(c);
  s.SampleCount = n;
  for (std::size_t k = 0; k < c; ++k) {
    s.StatMax[k] = hi[k];
    s.StatMin[k] = lo[k];
    s.StatAverage[k] = static_cast<float>(sum[k] / n);
    s.Visible[k] = rows.Visible[k];
  }

  if (s.LayoutMode == kLayoutCommonAxis) {
    bool any = false;
    float top = 0.0f;
    float bottom = 0.0f;
    for (std::size_t k = 0; k < c; ++k) {
      // With no channel visible both ends stay 0, and ScaleAxis makes that an axis from 0 to 10.
      if (!s.Visible[k]) continue;
      top = any ? std::max(top, hi[k]) : hi[k];
      bottom = any ? std::min(bottom, lo[k]) : lo[k];
      any = true;
    }
    const AxisScale a = ScaleAxis(top, bottom, 10, 10);
    s.AxisTop = a.Top, s.AxisBottom = a.Bottom, s.AxisStep = a.Step;
  } else if (s.LayoutMode == kLayoutBands) {
    for (std::size_t k = 0; k < c; ++k) {
      // Hidden channels get their axis too; visibility is not asked here.
      const AxisScale a = ScaleAxis(hi[k], lo[k], 5, 5);
      s.ChannelTop[k] = a.Top, s.ChannelBottom[k] = a.Bottom, s.ChannelStep[k] = a.Step;
    }
  } else {
    // This layout goes by channel position: 0 and 2 share one axis and 1 has the humidity axis,
    // whatever is visible.
    const AxisScale t = ScaleAxis(std::max(hi[0], hi[2]), std::min(lo[0], lo[2]), 50, 5);
    s.AxisTop = t.Top, s.AxisBottom = t.Bottom, s.AxisStep = t.Step;
    const AxisScale h = ScaleAxis(hi[1], lo[1], 50, 5);
    s.HumidityTop = h.Top, s.HumidityBottom = h.Bottom, s.HumidityStep = h.Step;
  }

  // Header times and the time axis.
  const std::string_view firstTime = rows.SampleTime(0);
  const std::string_view lastTime = rows.SampleTime(n - 1);
  s.BeginTime = FormatSampleTime(firstTime);
  s.EndTime = FormatSampleTime(lastTime);
  for (std::size_t k = 0; k < kTimeTicks; ++k) {
    // Signed, because the first tick comes out as -1 and is raised to 0 below. With 600 rows the
    // ticks fall on rows 0, 99, 199 and so on to 599, the last row.
    const std::int64_t row = static_cast<std::int64_t>(k) * n / 6 - 1;
    s.TimeTickRow[k] = static_cast<std::uint32_t>(std::max<std::int64_t>(row, 0));
  }
  s.BeginSeconds = SampleSeconds(firstTime);
  std::int64_t span = SampleSeconds(lastTime) - s.BeginSeconds;
  // A single row or equal (or backward) times would give a zero-width time scale.
  if (span <= 0) span = 6;
  // Rounded up so that the seven ticks fall on whole seconds: 100 s becomes 102, with ticks 17 s
  // apart, and the last label lies 2 s after the last row.
  if (span % 6 != 0) span += 6 - span % 6;
  s.TimeSpan = span;
  for (std::size_t k = 0; k < kTimeTicks; ++k) {
    if (s.LayoutMode == kLayoutBands) {
      ClockTickLabel(s.BeginSeconds + static_cast<std::int64_t>(k) * span / 6, s.TimeTicks[k]);
    } else {
      RowTickLabel(rows.SampleTime(s.TimeTickRow[k]), s.TimeTicks[k]);
    }
  }
}

}  // namespace datrel
