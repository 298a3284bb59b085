#include "views/graph_geometry.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace datrel {

void ColumnEnvelope::Add(CurvePoint p) {
  if (inRun_ && p.x == first_.x) {
    if (count_ == 1) second_ = p;
    if (p.y < low_.y) low_ = p, lowIndex_ = count_;
    if (p.y > high_.y) high_ = p, highIndex_ = count_;
    beforeLast_ = last_;
    last_ = p;
    ++count_;
    return;
  }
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

std::size_t ReadoutRow(int x, const PlotRect& plot, std::size_t n) {
  if (n == 0 || plot.Empty() || x <= plot.left) return 0;
  const double perRow = static_cast<double>(plot.right - plot.left) / static_cast<double>(n);
  const auto row = static_cast<std::size_t>(static_cast<double>(x - plot.left) / perRow);
  return std::min(row, n - 1);
}

ReadoutTexts ReadoutFor(const LogDataSet& log, std::size_t row) {
  ReadoutTexts out;
  if (row >= log.SampleCount()) return out;
  const std::string_view t = log.SampleTime(row);
  char text[64];
  std::snprintf(text, sizeof text, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", t.data(), t.data() + 4,
                t.data() + 6, t.data() + 8, t.data() + 10, t.data() + 12);
  out.time = text;
  const std::size_t c = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  const auto values = log.SampleValues(row);
  for (std::size_t k = 0; k < c; ++k) {
    const ChannelInfo& info = log.channels[k];
    std::snprintf(text, sizeof text, info.Decimals == 2 ? "%3.2f %s" : "%3.1f %s",
                  static_cast<double>(values[k]), info.UnitText.c_str());
    out.values.emplace_back(text);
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
    return std::min(static_cast<std::size_t>(static_cast<double>(x - plot.left) / perRow), n);
  };
  return {row(from), row(to)};
}

SurfaceScale ScaleForSurface(int surfaceWidth, int surfaceHeight, int clientWidth,
                             int clientHeight) {
  SurfaceScale s;
  if (clientWidth > 0) s.sx = static_cast<double>(surfaceWidth) / clientWidth;
  if (clientHeight > 0) s.sy = static_cast<double>(surfaceHeight) / clientHeight;
  return s;
}

}  // namespace datrel
