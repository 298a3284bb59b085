/*
 * Reduces curves to few points or to one vertical span per pixel column, and maps mouse positions
 * back to log rows. ColumnEnvelope writes out a run of equal x only when the next run starts or
 * Finish is called, so feeding has to end with Finish. CurveColumns needs Reset before segments
 * are added, and its spans only grow until the next Reset. Readout and zoom divide the plot's
 * width by the row count alike but clamp differently at the right edge.
 */
#include "views/graph_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <iterator>

#include "base/shown_text.h"
#include "views/figure_text.h"

namespace datrel {

void ColumnEnvelope::StartRun(CurvePoint p) {
  FlushRun();
  inRun_ = true;
  first_ = second_ = low_ = high_ = last_ = beforeLast_ = p;
  lowIndex_ = highIndex_ = 0;
  count_ = 1;
}

void ColumnEnvelope::FlushRun() {
  if (!inRun_) return;
  // Indexes of the kept points: the ends and their neighbours keep the joins with the
  // neighbouring columns as they are, the extremes keep the vertical reach.
  const std::size_t n = count_;
  // In short runs these indexes coincide or pass the end: one point gives 0, 1, 0, 0, 0, 0.
  // Sorting restores the drawing order and puts equal indexes side by side, so the loop can drop
  // repeats by looking at the previous one.
  std::size_t keep[6] = {0, 1, lowIndex_, highIndex_, n >= 2 ? n - 2 : 0, n - 1};
  std::sort(std::begin(keep), std::end(keep));
  std::size_t previous = n;  // none yet
  for (std::size_t index : keep) {
    if (index >= n || index == previous) continue;
    previous = index;
    if (index == 0) {
      out_.push_back(first_);
    } else if (index == 1) {
      out_.push_back(second_);
    } else if (index == n - 1) {
      out_.push_back(last_);
    } else if (index == n - 2) {
      out_.push_back(beforeLast_);
    } else if (index == lowIndex_) {
      out_.push_back(low_);
    } else {
      out_.push_back(high_);
    }
  }
  inRun_ = false;
}

void ColumnEnvelope::Finish() { FlushRun(); }

void AppendColumnEnvelope(const std::vector<CurvePoint>& points, std::vector<CurvePoint>& out) {
  out.clear();
  ColumnEnvelope envelope(out);
  for (const CurvePoint& p : points) envelope.Add(p);
  envelope.Finish();
}

void CurveColumns::Reset(int firstColumn, int lastColumn) {
  first_ = firstColumn;
  const std::size_t count = lastColumn >= firstColumn ? static_cast<std::size_t>(lastColumn - firstColumn + 1) : 0;
  // An inverted span marks a column as uncovered: ForEachSpan skips it, and the first Widen
  // replaces both ends.
  lo_.assign(count, std::numeric_limits<double>::infinity());
  hi_.assign(count, -std::numeric_limits<double>::infinity());
}

// Row r has its centre at r + 0.5, so a span from 2.3 to 4.6 covers rows ceil(1.8) = 2 to
// floor(4.1) = 4.
int CurveColumns::RowFrom(double y) { return static_cast<int>(std::ceil(y - 0.5)); }
int CurveColumns::RowTo(double y) { return static_cast<int>(std::floor(y - 0.5)); }

void CurveColumns::AddSegment(CurvePoint a, CurvePoint b, double hw) {
  // A sample that is not a number leaves a gap, since neither segment touching it is added.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  if (a.x == b.x) {
    AddVertical(a.x, a.y, b.y, hw);
    return;
  }
  if (a.x > b.x) std::swap(a, b);
  const double lastColumn = static_cast<double>(first_) + static_cast<double>(lo_.size());
  // The pen covers the centre of pixel column c (at c + 0.5) from x in (c + 0.5 - hw, c + 0.5 + hw).
  const double from = std::max(std::floor(a.x - hw - 0.5), static_cast<double>(first_) - 1);
  // Clipping to one column beyond either end bounds the loop for far-off coordinates; Widen
  // ignores the extra columns.
  const double to = std::min(std::ceil(b.x + hw - 0.5), lastColumn + 1);
  for (double c = from; c <= to; c += 1.0) {
    const double centre = c + 0.5;
    // The part of the segment under the pen: from (2, 10) to (6, 18) with hw 1, column 3 takes x
    // 2.5 to 4.5, so y 11 to 15, widened to 10 to 16.
    const double left = std::max(a.x, centre - hw);
    const double right = std::min(b.x, centre + hw);
    const bool verticalInside = a.x == b.x && a.x > centre - hw && a.x < centre + hw;
    if (left >= right && !verticalInside) continue;
    double y1 = a.y, y2 = b.y;
    if (b.x > a.x) {
      const double slope = (b.y - a.y) / (b.x - a.x);
      y1 = a.y + (left - a.x) * slope;
      y2 = a.y + (right - a.x) * slope;
    }
    Widen(static_cast<long>(c), std::min(y1, y2) - hw, std::max(y1, y2) + hw);
  }
}

void CurveColumns::AddVertical(double x, double y1, double y2, double hw) {
  // The columns whose centre the pen reaches take the whole stretch.
  const double low = std::min(y1, y2) - hw, high = std::max(y1, y2) + hw;
  for (double c = std::floor(x - hw - 0.5); c < x - 0.5 + hw; c += 1.0) {
    if (c > x - 0.5 - hw) Widen(static_cast<long>(c), low, high);
  }
}

void AddColumnRuns(CurveColumns& columns, const std::vector<ColumnRun>& runs, double hw) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const ColumnRun& run = runs[i];
    // Unlike AddSegment, AddVertical does not check for NaN itself.
    if (run.severalRows && std::isfinite(run.top) && std::isfinite(run.bottom) && std::isfinite(run.x)) {
      columns.AddVertical(run.x, run.top, run.bottom, hw);
    }
    if (i > 0) columns.AddSegment({runs[i - 1].x, runs[i - 1].last}, {run.x, run.first}, hw);
  }
}

std::size_t ReadoutRow(int x, const PlotRect& plot, std::size_t n) {
  if (n == 0 || plot.Empty() || x <= plot.left) return 0;
  const double perRow = static_cast<double>(plot.right - plot.left) / static_cast<double>(n);
  const auto row = static_cast<std::size_t>(static_cast<double>(x - plot.left) / perRow);
  // With 4 rows between x 10 and 110, x = 60 gives row 2; the right edge gives 4, cut to 3.
  return std::min(row, n - 1);
}

ReadoutTexts ReadoutFor(const LogView& log, std::size_t row) {
  ReadoutTexts out;
  if (row >= log.SampleCount()) return out;
  const std::string_view t = log.SampleTime(row);
  char text[64];
  // The precisions cut 14 characters into fixed pieces, so t needs no terminating null.
  std::snprintf(text, sizeof text, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", t.data(), t.data() + 4,
                t.data() + 6, t.data() + 8, t.data() + 10, t.data() + 12);
  out.time = ShownText(text);  // the file's bytes
  const std::size_t c = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  const auto values = log.SampleValues(row);
  for (std::size_t k = 0; k < c; ++k) {
    out.values.push_back(FigureWithUnit(values[k], log.channels[k].Decimals, ChannelDisplayOf(log, k).unit));
  }
  return out;
}

ZoomRows ZoomRowsForDrag(int x1, int x2, const PlotRect& plot, std::size_t n) {
  if (x1 == x2) return {};
  const int from = std::min(x1, x2);
  const int to = std::max(x1, x2);
  // The end of a drag on the right edge keeps the last row as well.
  const auto row = [&](int x) {
    if (n == 0 || plot.Empty() || x <= plot.left) return std::size_t{0};
    const double perRow = static_cast<double>(plot.right - plot.left) / static_cast<double>(n);
    // The limit is n because b is exclusive: with 4 rows between 10 and 110, a drag from 35 to 110
    // gives [1, 4).
    return std::min(static_cast<std::size_t>(static_cast<double>(x - plot.left) / perRow), n);
  };
  return {row(from), row(to)};
}

SurfaceScale ScaleForSurface(int surfaceWidth, int surfaceHeight, int clientWidth,
                             int clientHeight) {
  SurfaceScale s;
  // A client side of zero keeps the factor 1 instead of dividing by zero.
  if (clientWidth > 0) s.sx = static_cast<double>(surfaceWidth) / clientWidth;
  if (clientHeight > 0) s.sy = static_cast<double>(surfaceHeight) / clientHeight;
  return s;
}

}  // namespace datrel
