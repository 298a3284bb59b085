// Inside the graph drawing: the curves. Where each one's values go, its pixels planned column by
// column on another thread while the painter draws what lies under them, then blended in.
#pragma once

#include <QImage>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "views/axis_ticks.h"
#include "views/graph_drawing_frame.h"
#include "views/graph_geometry.h"
#include "views/minmax_pyramid.h"

namespace datrel::drawing {

// One curve of the picture: which channel, and where its values go on the surface.
struct CurveAxis {
  std::size_t channel = 0;
  double valueBottom = 0;  // value at the plot's bottom
  double pixelsPerUnit = 0;
  double plotBottom = 0;
};

// Work handed to a thread of the shared pool (done here when none is free). Dropped before its
// result is taken, it waits for the work, so that what the work reads outlives it.
template <typename T>
class WorkAside {
 public:
  template <typename Work>
  explicit WorkAside(Work work) {
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    result_ = task->get_future();
    std::function<void()> run = [task] {
#if defined(__SANITIZE_THREAD__)
      __tsan_acquire(QThreadPool::globalInstance());  // before reading what was captured
#endif
      (*task)();
    };
    QThreadPool* pool = QThreadPool::globalInstance();
#if defined(__SANITIZE_THREAD__)
    // The pool hands the work over under its own lock, which the race checker cannot see.
    __tsan_release(pool);
#endif
    if (pool == nullptr || !pool->tryStart(std::move(run))) (*task)();  // none after the application's end
  }
  WorkAside(WorkAside&&) noexcept = default;
  WorkAside& operator=(WorkAside&&) = delete;
  ~WorkAside() {
    if (result_.valid()) result_.wait();
  }
  T Take() { return result_.get(); }

 private:
  std::future<T> result_;
};

// Where the curves of a plot lie, copied out of the frame: their pixels are worked out on
// another thread while the painter draws what lies under them.
struct CurveArea {
  std::size_t rows = 0;
  const MinMaxPyramid* pyramid = nullptr;
  bool everySegment = false;
  double plotLeft = 0, plotRight = 0, right = 0;
  double halfWidth = 0;    // of the pen
  int width = 0, height = 0;  // of the pixels written directly; 0: through the painter
};

inline CurveArea CurveAreaOf(const Frame& f) {
  return {f.stats.SampleCount, f.options.pyramid, f.options.everySegment, f.plotLeft, f.plotRight, f.R, f.sy,
          f.image ? f.image->width() : 0, f.image ? f.image->height() : 0};
}

// A curve's pixels in one column, rows inclusive; `curve` indexes the curves drawn.
struct CurveSpan {
  int column, top, bottom;
  std::uint32_t curve;
};
// The curves in their order, each one's columns from left to right; into the pixels, cut into
// bands of kCurveBandRows rows, band after band.
using CurveSpans = std::vector<CurveSpan>;
// A band of the picture's rows at a time, so that the pixels written stay in the cache: a
// column's pixels lie a whole picture row apart.
constexpr int kCurveBandRows = 32;

CurveSpans CutIntoBands(const CurveSpans& spans, int height);

// The pen's pixels column by column: one span per column, so a translucent colour is blended
// once per pixel as a single stroke would, at a fraction of a stroker's cost. Points with
// x = xOf(i) on whole pixels, so that the points of one pixel column share one x and the
// envelope covers exactly the pixels of every segment. Reads nothing but its arguments and the
// log's rows.
template <typename XOf>
CurveSpans PlanCurves(const LogView& log, const CurveArea& area, const std::vector<CurveAxis>& curves,
                      XOf xOf, bool xNeverGoesBack) {
  CurveSpans spans;
  const std::size_t n = area.rows;
  if (n < 2 || curves.empty()) return spans;
  const float* values = log.SampleValues(0).data();  // rows of kMaxChannels values
  std::array<std::vector<CurvePoint>, kMaxChannels> points;
  std::array<std::vector<ColumnRun>, kMaxChannels> runs;  // instead of points for a dense curve
  const MinMaxPyramid* pyramid = area.pyramid;
  const bool manyRowsPerColumn = static_cast<double>(n) > 4 * (area.plotRight - area.plotLeft);
  if (!area.everySegment && xNeverGoesBack && manyRowsPerColumn && pyramid &&
      pyramid->Rows() == n) {
    // Rows sharing a pixel column form one run; of each run the pixels need its first and last
    // rows and its extremes, which the pyramid finds without reading every row.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < n;) {
      starts.push_back(i);
      const double x = std::floor(xOf(i));
      // Rows per column are about the same: start from the last run's length and adjust.
      std::size_t j = i + (starts.size() > 1 ? starts[starts.size() - 1] - starts[starts.size() - 2] : 1);
      j = std::clamp<std::size_t>(j, i + 1, n);
      while (j > i + 1 && std::floor(xOf(j - 1)) > x) --j;
      while (j < n && std::floor(xOf(j)) <= x) ++j;
      i = j;
    }
    starts.push_back(n);
    for (const CurveAxis& c : curves) runs[c.channel].reserve(starts.size());
    std::array<MinMaxPyramid::Extremes, kMaxChannels> extremes;
    for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
      const std::size_t a = starts[r], b = starts[r + 1];
      const double x = std::floor(xOf(a));
      const bool fromPyramid = b - a > 6;
      if (fromPyramid) pyramid->FindAll(log, a, b, extremes);
      for (const CurveAxis& c : curves) {
        const auto yOf = [&](std::size_t row) {
          return c.plotBottom - (values[row * kMaxChannels + c.channel] - c.valueBottom) * c.pixelsPerUnit;
        };
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        ColumnRun run{x, yOf(a), yOf(b - 1), kNone, kNone, b - a > 1};
        const auto take = [&](std::size_t row) {
          const double y = yOf(row);
          if (std::isnan(y)) return;
          run.top = std::isnan(run.top) ? y : std::min(run.top, y);
          run.bottom = std::isnan(run.bottom) ? y : std::max(run.bottom, y);
        };
        const MinMaxPyramid::Extremes& e = extremes[c.channel];
        if (!fromPyramid) {
          for (std::size_t row = a; row < b; ++row) take(row);
        } else if (e.any) {
          take(e.highest);
          take(e.lowest);
        }
        runs[c.channel].push_back(run);
      }
    }
  } else if (area.everySegment) {
    for (std::size_t i = 0; i < n; ++i) {
      const double x = std::floor(xOf(i));
      const float* row = values + i * kMaxChannels;
      for (const CurveAxis& c : curves) {
        points[c.channel].push_back(
            {x, c.plotBottom - (row[c.channel] - c.valueBottom) * c.pixelsPerUnit});
      }
    }
  } else {
    std::vector<ColumnEnvelope> envelopes;
    envelopes.reserve(curves.size());
    for (const CurveAxis& c : curves) envelopes.emplace_back(points[c.channel]);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = std::floor(xOf(i));
      const float* row = values + i * kMaxChannels;
      for (std::size_t j = 0; j < curves.size(); ++j) {
        const CurveAxis& c = curves[j];
        envelopes[j].Add({x, c.plotBottom - (row[c.channel] - c.valueBottom) * c.pixelsPerUnit});
      }
    }
    for (ColumnEnvelope& e : envelopes) e.Finish();
  }
  CurveColumns columns;
  spans.reserve(curves.size() * static_cast<std::size_t>(std::max(0.0, area.right - area.plotLeft + 8)));
  for (std::size_t k = 0; k < curves.size(); ++k) {
    const std::size_t channel = curves[k].channel;
    columns.Reset(static_cast<int>(std::floor(area.plotLeft - 2 * area.halfWidth - 2)),
                  static_cast<int>(std::ceil(area.right)));
    for (std::size_t i = 1; i < points[channel].size(); ++i) {
      columns.AddSegment(points[channel][i - 1], points[channel][i], area.halfWidth);
    }
    AddColumnRuns(columns, runs[channel], area.halfWidth);
    columns.ForEachSpan([&](int column, int top, int bottom) {
      if (area.width > 0) {
        if (column < 0 || column >= area.width) return;
        top = std::max(top, 0);
        bottom = std::min(bottom, area.height - 1);
        if (top > bottom) return;
      }
      spans.push_back({column, top, bottom, static_cast<std::uint32_t>(k)});
    });
  }
  return area.width > 0 ? CutIntoBands(spans, area.height) : spans;
}

void PaintCurves(Frame& f, const std::vector<CurveAxis>& curves, const CurveSpans& pieces);

// The curves' pixels, worked out beside the drawing from the moment this is called, so that the
// painter draws the grid and the labels meanwhile.
template <typename XOf>
WorkAside<CurveSpans> PlanCurvesAside(const Frame& f, std::vector<CurveAxis> curves, XOf xOf,
                                      bool xNeverGoesBack) {
  return WorkAside<CurveSpans>([&log = f.log, area = CurveAreaOf(f), curves = std::move(curves), xOf, xNeverGoesBack] {
    return PlanCurves(log, area, curves, xOf, xNeverGoesBack);
  });
}

inline CurveAxis AxisFor(std::size_t channel, const ValueTicks& ticks, double plotTop, double plotBottom) {
  const double range = ticks.Last() - ticks.first;
  return {channel, ticks.first, range == 0 ? 0.0 : (plotBottom - plotTop) / range, plotBottom};
}

// The y of a value on a curve's axis.
inline double YOf(const CurveAxis& c, double value) { return c.plotBottom - (value - c.valueBottom) * c.pixelsPerUnit; }

}  // namespace datrel::drawing
