// The axes of the graph and their labels: the value axes' ranges, round ticks and grid, the
// time axis' clock ticks, shading and texts, and the margins the labels need.
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "views/axis_ticks.h"
#include "views/graph_parts.h"
#include "views/graph_pixels.h"

namespace datrel::drawing {
namespace {

void FillShape(Frame& f, const QPolygonF& shape) {
  f.p.setPen(Qt::NoPen);
  f.p.setBrush(kAxisColor);
  f.p.drawPolygon(shape);
  f.p.setBrush(Qt::NoBrush);
}

}  // namespace

// The value axis at x from `top` down to `bottom` and the time axis along `bottom`, with
// their arrowheads.
void DrawAxes(Frame& f, double x, double top, double bottom) {
  Line(f, QPointF(x, top), QPointF(x, bottom), kAxisColor);
  const double sx = f.sx, sy = f.sy;
  FillShape(f, QPolygonF({QPointF(x, top), QPointF(x - 6 * sx, top + 10 * sy),
                          QPointF(x, top + 6 * sy), QPointF(x + 6 * sx, top + 10 * sy)}));
  const double end = f.R - f.u / 4;
  Line(f, QPointF(x, bottom), QPointF(end, bottom), kAxisColor);
  FillShape(f, QPolygonF({QPointF(end, bottom), QPointF(end - 10 * sx, bottom - 5 * sy),
                          QPointF(end - 6 * sx, bottom), QPointF(end - 10 * sx, bottom + 5 * sy)}));
}

namespace {

// The lowest and highest value of the shown channels among `channels`; false when none has a
// value that is a number.
bool ShownValueRange(const Frame& f, const std::vector<std::size_t>& channels, double& low, double& high) {
  bool any = false;
  for (std::size_t k : channels) {
    if (k >= f.stats.ChannelCount || !f.log.Visible[k]) continue;
    const double min = f.stats.StatMin[k], max = f.stats.StatMax[k];
    if (!std::isfinite(min) || !std::isfinite(max)) continue;
    low = any ? std::min(low, min) : min;
    high = any ? std::max(high, max) : max;
    any = true;
  }
  return any;
}

// The range a value axis covers: the log's rounded range, or with fitValues the lowest and
// highest value of the channels drawn on it.
std::pair<double, double> ValueRange(const Frame& f, const std::vector<std::size_t>& channels,
                                     std::int32_t bottom, std::int32_t top) {
  if (!f.options.fitValues) return {bottom, top};
  double low = 0, high = 0;
  if (!ShownValueRange(f, channels, low, high)) return {bottom, top};
  return {low, high};
}

// Widens [low, high] to the alarm limits of the shown channels: all of them, or only those
// within `near` of the range.
void ReachLimits(const Frame& f, const std::vector<std::size_t>& channels, double near, double& low,
                 double& high) {
  const double from = low - near, to = high + near;
  for (std::size_t k : channels) {
    if (k >= f.stats.ChannelCount || !f.log.Visible[k]) continue;
    for (const std::optional<float>& limit : {f.log.limits[k].low, f.log.limits[k].high}) {
      if (!limit || !std::isfinite(*limit) || *limit < from || *limit > to) continue;
      low = std::min(low, double{*limit});
      high = std::max(high, double{*limit});
    }
  }
}

}  // namespace

// The range of a value axis, reaching the alarm limits of its channels when they are drawn.
std::pair<double, double> AxisRange(const Frame& f, const std::vector<std::size_t>& channels,
                                    std::int32_t bottom, std::int32_t top) {
  constexpr double kEverywhere = std::numeric_limits<double>::infinity();
  if (f.options.valueAxes == GraphDrawOptions::ValueAxes::Fitted) {
    double low = 0, high = 0;
    if (!ShownValueRange(f, channels, low, high)) return {bottom, top};
    // A limit near the values belongs in the picture: whether they stayed clear of it.
    ReachLimits(f, channels, std::max(high - low, 1.0), low, high);
    if (f.options.limitLines) ReachLimits(f, channels, kEverywhere, low, high);
    // A margin keeps the extremes off the plot's edges.
    const double margin = (high - low) * 0.02;
    return {low - margin, high + margin};
  }
  auto [low, high] = ValueRange(f, channels, bottom, top);
  if (f.options.limitLines) ReachLimits(f, channels, kEverywhere, low, high);
  return {low, high};
}

// The round ticks of a value axis: between about 1.6 lines and a tenth of the axis apart.
ValueTicks ValueTicksFor(const Frame& f, double low, double high, double top, double bottom,
                         const QFont& font, int most) {
  const int fit = static_cast<int>((bottom - top) / (1.6 * LineHeight(f, font))) + 1;
  return RoundValueTicks(low, high, std::clamp(fit, 3, most));
}

namespace {

double YOfTick(const ValueTicks& ticks, int i, double top, double bottom) {
  return bottom - (bottom - top) * i / (ticks.count - 1);
}

}  // namespace

// Ticks and labels of a value axis at x (labels left or right of it), halfway ticks between
// them, and with `grid` the lines across the plot.
void DrawValueTicks(Frame& f, double x, double top, double bottom, const ValueTicks& ticks,
                    const QFont& font, bool left, bool grid) {
  const double lh = LineHeight(f, font);
  const double spacing = (bottom - top) / (ticks.count - 1);
  // Labels closer than a line would overlap: then every second (or third) one, counted from
  // the top so that the top is always labelled.
  const int every = std::max(1, static_cast<int>(std::ceil(1.1 * lh / spacing)));
  const double gap = 6 * f.sx;
  // An axis shorter than two lines keeps its top label only.
  std::vector<bool> labelled(static_cast<std::size_t>(std::max(ticks.count, 0)), false);
  std::optional<double> labelledY;
  for (int i = ticks.count - 1; i >= 0; --i) {
    const double y = YOfTick(ticks, i, top, bottom);
    if ((ticks.count - 1 - i) % every != 0 || (labelledY && y - *labelledY < 1.1 * lh)) continue;
    labelled[static_cast<std::size_t>(i)] = true;
    labelledY = y;
  }
  for (int i = 0; i < ticks.count; ++i) {
    const double y = YOfTick(ticks, i, top, bottom);
    if (grid && i > 0 && i + 1 < ticks.count) {
      Line(f, QPointF(f.plotLeft, y), QPointF(f.plotRight, y), kGridColor);
    }
    Line(f, QPointF(x, y), QPointF(left ? x - 8 * f.sx : x + 8 * f.sx, y), kAxisColor);
    if (i + 1 < ticks.count) {
      const double half = y - spacing / 2;
      Line(f, QPointF(x, half), QPointF(left ? x - 4 * f.sx : x + 4 * f.sx, half), kAxisColor);
    }
    if (!labelled[static_cast<std::size_t>(i)]) continue;
    const QString label = QString::fromStdString(ValueTickLabel(ticks, i));
    const QRectF box = left ? QRectF(f.L + 1, y - lh / 2, x - gap - f.L - 1, lh)
                            : QRectF(x + gap, y - lh / 2, f.R - 1 - x - gap, lh);
    Text(f, box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label, font,
         GraphLabel::Kind::ValueTick);
  }
}

namespace {

// x of each tick.
std::vector<double> XsOf(const TimeTicks& ticks, const TimeToX& xOf) {
  std::vector<double> xs;
  for (const TimeTick& tick : ticks.ticks) xs.push_back(xOf(tick.seconds));
  return xs;
}

// The two texts under a time tick: the time above the date, or the date alone.
std::array<QString, 2> TimeTickTexts(const TimeTick& tick) {
  return {QString::fromStdString(tick.time.empty() ? tick.date : tick.time),
          QString::fromStdString(tick.time.empty() ? std::string() : tick.date)};
}

// Where a time tick's text goes: centred under the tick, moved in from the surface's edges
// rather than cut.
QRectF TimeTickBox(const Frame& f, const QFontMetricsF& metrics, double x, double y, double lh, const QString& text) {
  const double width = metrics.horizontalAdvance(text) + 2 * f.sx;
  const double left = std::clamp(x - width / 2, f.L + 1, f.R - 1 - width);
  return QRectF(left, y, width, lh);
}

// Whether the texts of neighbouring ticks stay apart in both rows.
bool TimeLabelsApart(const Frame& f, const TimeTicks& ticks, const std::vector<double>& xs, const QFont& font) {
  const QFontMetricsF metrics = MetricsOf(f, font);
  const double lh = LineHeight(f, font);
  const double gap = metrics.horizontalAdvance(QLatin1Char('0')) / 2;
  for (int row = 0; row < 2; ++row) {
    std::optional<QRectF> before;
    for (std::size_t i = 0; i < ticks.ticks.size(); ++i) {
      const QString text = TimeTickTexts(ticks.ticks[i])[row];
      if (text.isEmpty()) continue;
      const QRectF box = TimeTickBox(f, metrics, xs[i], row * lh, lh, text);
      if (before && box.left() < before->right() + gap) return false;
      before = box;
    }
  }
  return true;
}

}  // namespace

// The round clock ticks between begin and end, as many as their labels leave room for.
TimeTicks TimeTicksFor(const Frame& f, std::int64_t begin, std::int64_t end, const QFont& font,
                       const TimeToX& xOf, std::vector<double>& xs) {
  const QFontMetricsF metrics = MetricsOf(f, font);
  const double labelWidth = std::max(metrics.horizontalAdvance(QStringLiteral("00:00:00")),
                                     metrics.horizontalAdvance(QStringLiteral("0000-00-00")));
  int fit = std::max(static_cast<int>((f.plotRight - f.plotLeft) / (1.3 * labelWidth)) + 1, 2);
  // Ticks on round times are spaced unevenly and the labels at the ends move in from the
  // edges: fewer ticks until no two labels touch.
  for (;; --fit) {
    TimeTicks ticks = RoundTimeTicks(begin, end, fit);
    xs = XsOf(ticks, xOf);
    if (fit <= 1 || TimeLabelsApart(f, ticks, xs, font)) return ticks;
  }
}

// The space under a time axis that its two label rows take.
double TimeLabelSpace(const Frame& f, const QFont& font) {
  return 2.7 * LineHeight(f, font) + 4 * f.sy;
}

// Alternate shading between the time ticks and the lines at them, from top to bottom.
void DrawTimeGrid(Frame& f, const std::vector<double>& xs, double top, double bottom) {
  std::vector<double> edges = {f.plotLeft};
  for (double x : xs) {
    if (x > edges.back() && x < f.plotRight) edges.push_back(x);
  }
  edges.push_back(f.plotRight);
  std::vector<std::pair<QRectF, QColor>> shades;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    // Over white: the shade is one opaque colour.
    shades.emplace_back(QRectF(edges[i], top, edges[i + 1] - edges[i], bottom - top),
                        OverWhite(i % 2 == 0 ? kColumnFillOdd : kColumnFillEven));
  }
  const PixelRect rows = f.image ? PixelsOf(f, shades.front().first) : PixelRect{};
  if (f.image && f.clearedRows <= rows.top && rows.top < rows.bottom) {
    // The plot's rows have no ground yet: one row of white margins and shades, copied down.
    ClearRowsTo(f, rows.top);
    std::vector<QRgb> row(static_cast<std::size_t>(f.image->width()), 0xFFFFFFFFu);
    for (const auto& [rect, color] : shades) {
      const PixelRect at = PixelsOf(f, rect);
      std::fill(row.begin() + at.left, row.begin() + std::max(at.left, at.right), color.rgb());
    }
    for (int y = rows.top; y < rows.bottom; ++y) {
      std::copy(row.begin(), row.end(), reinterpret_cast<QRgb*>(f.image->scanLine(y)));
    }
    f.clearedRows = rows.bottom;
    ClearRowsTo(f, f.image->height());
  } else {
    ClearRowsTo(f, std::numeric_limits<int>::max());
    for (const auto& [rect, color] : shades) Fill(f, rect, color);
  }
  for (double x : xs) Line(f, QPointF(x, top), QPointF(x, bottom), kGridColor);
}

// Tick marks under the time axis and, with `labelled`, the time above the date of each.
void DrawTimeTicks(Frame& f, const TimeTicks& ticks, const std::vector<double>& xs, double bottom,
                   const QFont& font, bool labelled) {
  const QFontMetricsF metrics = MetricsOf(f, font);
  const double lh = LineHeight(f, font);
  const double firstRow = bottom + 0.7 * lh + 2 * f.sy;
  for (std::size_t i = 0; i < ticks.ticks.size(); ++i) {
    const double x = xs[i];
    Line(f, QPointF(x, bottom), QPointF(x, bottom + 6 * f.sy), kAxisColor);
    if (!labelled) continue;
    const std::array<QString, 2> rows = TimeTickTexts(ticks.ticks[i]);
    for (int row = 0; row < 2; ++row) {
      if (rows[row].isEmpty()) continue;
      Text(f, TimeTickBox(f, metrics, x, firstRow + row * lh, lh, rows[row]), Qt::AlignCenter, rows[row], font,
           GraphLabel::Kind::TimeTick);
    }
  }
}

// "Time" at the end of the time axis: above it in the right margin, or under the last labels
// when a value axis' labels are there.
void DrawTimeTitle(Frame& f, double bottom, const QFont& font) {
  const double lh = LineHeight(f, font);
  const double width = MetricsOf(f, font).horizontalAdvance(QStringLiteral("Time")) + 2 * f.sx;
  const QRectF candidates[] = {
      QRectF(f.R - 2 * f.sx - width, bottom - lh - 8 * f.sy, width, lh),
      QRectF(f.R - 2 * f.sx - width, bottom + 0.7 * lh + 2 * f.sy + lh, width, lh),
      QRectF(f.R - 2 * f.sx - width, bottom + 0.7 * lh + 2 * f.sy, width, lh),
  };
  for (const QRectF& box : candidates) {
    const bool overPlot = box.bottom() <= bottom && box.left() < f.plotRight + 2 * f.sx;
    if (box.bottom() > f.T + f.H || overPlot || Overlaps(f, box)) continue;
    Text(f, box, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Time"), font,
         GraphLabel::Kind::Title);
    return;
  }
}

RowIndexTimeAxis TimeAxisByRowIndex(const Frame& f, const QFont& font) {
  const std::size_t n = f.stats.SampleCount;
  const auto secondsOf = [&](std::size_t row) { return SampleSeconds(f.log.SampleTime(row)); };
  RowIndexTimeAxis axis;
  axis.step = n > 1 ? (f.plotRight - f.plotLeft) / static_cast<double>(n - 1) : 0.0;
  const double step = axis.step;
  // A tick's rows are found by halving, reading a few rows' times rather than every row's.
  const TimeToX xOf = [&](std::int64_t t) {
    std::size_t low = 0, high = n;  // the first row at or after t lies in [low, high]
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (secondsOf(middle) < t) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low == 0) return f.plotLeft;
    if (low == n) return f.plotLeft + step * static_cast<double>(n - 1);
    const std::int64_t before = secondsOf(low - 1);
    const std::int64_t after = secondsOf(low);
    const double part = after <= before ? 1.0 : static_cast<double>(t - before) / static_cast<double>(after - before);
    return f.plotLeft + step * (static_cast<double>(low) - 1 + std::clamp(part, 0.0, 1.0));
  };
  axis.ticks = TimeTicksFor(f, secondsOf(0), std::max(secondsOf(0), secondsOf(n - 1)), font, xOf, axis.xs);
  return axis;
}

// Moves the plot's left edge (right edge for a right-hand axis) in until the widest label of
// the ticks fits beside it; true when it moved.
bool MakeRoomForValueLabels(Frame& f, const ValueTicks& ticks, const QFont& font, bool left) {
  const QFontMetricsF metrics = MetricsOf(f, font);
  double widest = 0;
  for (int i = 0; i < ticks.count; ++i) {
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(ValueTickLabel(ticks, i))));
  }
  const double needed = std::ceil(widest + 6 * f.sx + 2);
  if (left) {
    if (f.plotLeft - f.L >= needed) return false;
    f.plotLeft = f.L + needed;
  } else {
    if (f.R - f.plotRight >= needed) return false;
    f.plotRight = f.R - needed;
  }
  return true;
}

}  // namespace datrel::drawing
