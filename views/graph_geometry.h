// Pixel arithmetic of the graph that needs no drawing surface: the per-column envelope of a
// curve, the readout row under the cursor, the rows of a zoom drag and the print scaling.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
};

// Thins a polyline whose points share x positions: of every run of consecutive points with the
// same x it keeps the first two, the lowest, the highest and the last two, in their order.
// Drawn with CurveColumns, the kept polyline covers the pixels of the whole one: the points of a
// run lie on one vertical line, so the run covers the stretch between its extremes, and the
// segments to the neighbouring columns are the same. `out` is cleared first.
void AppendColumnEnvelope(const std::vector<CurvePoint>& points, std::vector<CurvePoint>& out);

// Same, fed point by point so that a caller never builds the whole polyline.
class ColumnEnvelope {
 public:
  explicit ColumnEnvelope(std::vector<CurvePoint>& out) : out_(out) {}
  // Inline: called once per row and channel of the largest logs on every repaint.
  void Add(CurvePoint p) {
    if (inRun_ && p.x == first_.x) {
      if (count_ == 1) second_ = p;
      if (p.y < low_.y) low_ = p, lowIndex_ = count_;
      if (p.y > high_.y) high_ = p, highIndex_ = count_;
      beforeLast_ = last_;
      last_ = p;
      ++count_;
      return;
    }
    StartRun(p);
  }
  void Finish();

 private:
  void FlushRun();
  void StartRun(CurvePoint p);
  std::vector<CurvePoint>& out_;
  bool inRun_ = false;
  std::size_t count_ = 0;
  CurvePoint first_, second_, low_, high_, beforeLast_, last_;
  std::size_t lowIndex_ = 0, highIndex_ = 0;
};

// The pixels of a curve drawn with a pen of half-width `halfWidth`, column by column: each
// segment widens, in every pixel column its pen reaches, the span of rows the curve covers there.
// A curve whose x never goes back passes each column once, so one span per column is exact;
// filling the spans blends every pixel once even with a translucent colour.
class CurveColumns {
 public:
  // Columns first .. last (device pixels) can be covered; everything else is clipped.
  void Reset(int firstColumn, int lastColumn);
  void AddSegment(CurvePoint a, CurvePoint b, double halfWidth);
  // A vertical segment at x between y1 and y2.
  void AddVertical(double x, double y1, double y2, double halfWidth);
  // Calls f(column, firstRow, lastRow) for each covered column, rows inclusive: the rows whose
  // pixel centre lies inside the span.
  template <typename F>
  void ForEachSpan(F f) const {
    for (std::size_t i = 0; i < lo_.size(); ++i) {
      if (lo_[i] > hi_[i]) continue;
      const int top = RowFrom(lo_[i]);
      const int bottom = RowTo(hi_[i]);
      if (top <= bottom) f(first_ + static_cast<int>(i), top, bottom);
    }
  }

 private:
  static int RowFrom(double y);
  static int RowTo(double y);
  void Widen(long column, double low, double high) {
    const long index = column - first_;
    if (index < 0 || index >= static_cast<long>(lo_.size())) return;
    const auto i = static_cast<std::size_t>(index);
    lo_[i] = std::min(lo_[i], low);
    hi_[i] = std::max(hi_[i], high);
  }
  int first_ = 0;
  std::vector<double> lo_;
  std::vector<double> hi_;
};

// The rows of a dense curve that share one pixel column x, by what shapes its pixels: the y of
// its first and last row, and the lowest and highest y of its rows that are numbers (NaN when
// none is). Its rows are joined by vertical segments, which together cover top .. bottom.
struct ColumnRun {
  double x = 0;
  double first = 0, last = 0;
  double top = 0, bottom = 0;
  bool severalRows = false;
};

// Adds the pixels of the curve through `runs` (x ascending): each run's vertical stretch and the
// segment from its last row to the next run's first. The same pixels as every segment of the
// rows.
void AddColumnRuns(CurveColumns& columns, const std::vector<ColumnRun>& runs, double halfWidth);

// The rectangle of the curves, where the mouse reads out and zooms; empty before a drawing.
struct PlotRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const {
    return !Empty() && x >= left && x <= right && y >= top && y <= bottom;
  }
};

// Row under x: (x - left) / ((right - left) / N), truncated and kept within 0 .. N - 1.
std::size_t ReadoutRow(int x, const PlotRect& plot, std::size_t sampleCount);

// Status bar texts for a row: the time, then one text per channel in use, the value as the
// header shows it and the channel's unit ("22.4 °C", UTF-8).
struct ReadoutTexts {
  std::string time;
  std::vector<std::string> values;
};
ReadoutTexts ReadoutFor(const LogView& log, std::size_t row);

// Rows [a, b) of a drag between two x positions, in either direction. Nothing to zoom (a == b)
// when the positions are equal.
struct ZoomRows {
  std::size_t a = 0;
  std::size_t b = 0;
};
ZoomRows ZoomRowsForDrag(int x1, int x2, const PlotRect& plot, std::size_t sampleCount);

// Factors that scale pen widths, tick lengths and small offsets from the window to a page:
// surface size over client size, 1 on screen.
struct SurfaceScale {
  double sx = 1.0;
  double sy = 1.0;
};
SurfaceScale ScaleForSurface(int surfaceWidth, int surfaceHeight, int clientWidth,
                             int clientHeight);

}  // namespace datrel
