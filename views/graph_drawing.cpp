/*
 * Turns a log view and its statistics into a finished picture in one pass over a shared Frame.
 * DrawGraph prepares the ground, the scale, the header and the first plot edges, then hands the
 * Frame to the layout that the statistics name. Each layout settles its edges before it draws the
 * plot, because value labels may still move them, and asks for the curves' pixels ahead of the
 * grid and labels they are painted over. The plot rectangle comes back in whole surface pixels.
 */
#include "views/graph_drawing.h"

// The drawing's entry: the three layouts (one value axis for all channels, a band per channel,
// temperature beside humidity) put together from the parts, and DrawGraph choosing one.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "views/axis_ticks.h"
#include "views/channel_name.h"
#include "views/graph_curves.h"
#include "views/graph_drawing_frame.h"
#include "views/graph_parts.h"
#include "views/graph_pixels.h"

namespace datrel {
namespace drawing {
namespace {

// Draws the visible channels against one value axis. The space above the plot, the legend and the
// left margin depend on each other, so they are worked out together before anything is drawn.
PlotRect DrawCommonAxis(Frame& f) {
  const std::size_t c = f.stats.ChannelCount;
  const double area = f.T + f.H - f.bandBottom;
  const QFont labelFont = LabelFont(f, c > 3 ? f.r / 1.2 : f.r / 1.8);
  const double lh = LineHeight(f, labelFont);
  std::vector<CurveAxis> curves;
  for (std::size_t k = 0; k < c; ++k) {
    // The zeros only hold the place: the axis of each curve is filled in once the ticks and the
    // plot's top and bottom are final.
    if (f.log.Visible[k]) curves.push_back({k, 0, 0, 0});
  }
  // Above the plot: the unit, and for eight channels the legend beside it, never taller than
  // a quarter of the plot area.
  const QString unit = Utf8(ChannelDisplayOf(f.log, 0).unit);
  std::vector<std::size_t> all;
  // Hidden channels are included here, unlike in curves: the axis range and the limits note are
  // asked for with the full list.
  for (std::size_t k = 0; k < c; ++k) all.push_back(k);
  const auto [low, high] = AxisRange(f, all, f.stats.AxisBottom, f.stats.AxisTop);
  double unitRight = 0, above = 0, top = 0, bottom = 0;
  LegendLayout legend;
  ValueTicks values;
  // Twice at most: labels wider than the margin move the plot's edge, and the legend with it.
  for (int pass = 0; pass < 2; ++pass) {
    unitRight = f.plotLeft + 4 * f.sx + MetricsOf(f, labelFont).horizontalAdvance(unit);
    // With an area of 400 and a line height of 16, a quarter of the area holds 6.25 lines, so the
    // legend may take 6 rows; a very low picture still allows one.
    legend = c == kMaxChannels ? LayOutLegend(f, curves, unitRight, labelFont,
                                              std::max(1, static_cast<int>(area / 4 / lh)))
                               : LegendLayout{};
    // The larger need wins. At area 400, line height 16 and sy 1, six legend rows take 6.5 * 16 +
    // 10 = 114, well over the twelfth of 33; without a legend the twelfth is enough.
    above = std::max(area / 12, (legend.rows + 0.5) * lh + 10 * f.sy);
    top = f.bandBottom + above;
    bottom = std::min(f.bandBottom + 11 * area / 12, f.T + f.H - TimeLabelSpace(f, labelFont));
    values = ValueTicksFor(f, low, high, top, bottom, labelFont, 11);
    if (!MakeRoomForValueLabels(f, values, labelFont, true)) break;
  }
  // Has to follow the loop, since the time axis is laid out between plot edges that the value
  // labels may have moved.
  const RowIndexTimeAxis axis = TimeAxisByRowIndex(f, labelFont);
  for (CurveAxis& curve : curves) curve = AxisFor(curve.channel, values, top, bottom);
  auto curvePixels = PlanCurvesAside(f, curves, XByRowIndex(f, axis), true);

  DrawHeader(f);
  DrawTimeGrid(f, axis.xs, top, bottom);
  DrawAxes(f, f.plotLeft, top - 8 * f.sy, bottom);
  DrawValueTicks(f, f.plotLeft, top, bottom, values, labelFont, true, true);
  DrawTimeTicks(f, axis.ticks, axis.xs, bottom, labelFont, true);
  Text(f, QRectF(f.plotLeft + 4 * f.sx, top - above + 2 * f.sy, unitRight - f.plotLeft, lh),
       Qt::AlignLeft | Qt::AlignVCenter, unit, labelFont, GraphLabel::Kind::Title);
  DrawTimeTitle(f, bottom, labelFont);

  // The order sets what covers what: tints lie under the curves, and the limit lines go over them.
  DrawLimitTints(f, curves, top, bottom);
  PaintCurves(f, curves, curvePixels.Take());
  DrawLimitLines(f, curves, top, bottom);
  DrawLimitsNote(f, all, NoteRoomInPlot(f, top, bottom, labelFont), labelFont);
  DrawLegend(f, legend, top - above + 2 * f.sy, labelFont);
  return {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
          static_cast<int>(bottom)};
}

// Stacks one plot per visible channel, all on the same time scale. Here x follows the recorded
// seconds and not the row number, so a pause in the recording keeps its width.
PlotRect DrawBands(Frame& f) {
  DrawHeader(f);
  const std::size_t c = f.stats.ChannelCount;
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < c; ++k) {
    if (f.log.Visible[k]) shown.push_back(k);
  }
  // The header is already drawn by now, so with every channel hidden the picture still has one,
  // and the caller gets an empty rectangle. It also keeps the division by the number of bands
  // below from meeting zero.
  if (shown.empty()) return {};
  const QFont labelFont = LabelFont(f, f.r / 1.5);
  const double lh = LineHeight(f, labelFont);
  // The time labels go once, under the last band.
  const double area = f.T + f.H - f.bandBottom - TimeLabelSpace(f, labelFont) + lh / 2;
  const double bandHeight = area / static_cast<double>(shown.size());
  const std::size_t n = f.stats.SampleCount;
  const double span = static_cast<double>(f.stats.TimeSpan);
  // Every band's ticks first: the widest label of them all sets the plot's left edge.
  std::vector<ValueTicks> bandTicks;
  // Gives a band's upper edge, plot top and plot bottom. Ticks and drawing both take them from
  // here, so they agree. For a band 200 high with line height 16 and sy 1, the plot runs from 18
  // to 190 below the band's edge.
  const auto bandRows = [&](std::size_t b) {
    const double bandTop = f.bandBottom + static_cast<double>(b) * bandHeight;
    // The band's label on its first line; its lowest value label ends above the next band.
    return std::array<double, 3>{bandTop, bandTop + lh + 2 * f.sy, bandTop + bandHeight - lh / 2 - 2 * f.sy};
  };
  for (std::size_t b = 0; b < shown.size(); ++b) {
    const std::size_t k = shown[b];
    const auto [bandTop, top, bottom] = bandRows(b);
    const auto [low, high] = AxisRange(f, {k}, f.stats.ChannelBottom[k], f.stats.ChannelTop[k]);
    bandTicks.push_back(ValueTicksFor(f, low, high, top, bottom, labelFont, 6));
  }
  // The result can be ignored, as the bands' tops and bottoms do not depend on the left edge. All
  // bands must be through before width is taken below, or their time scales would differ.
  for (const ValueTicks& values : bandTicks) MakeRoomForValueLabels(f, values, labelFont, true);
  const double width = f.plotRight - f.plotLeft;
  const TimeToX xOf = [&](std::int64_t t) {
    // With a span of 3600 seconds over 700 pixels, a time 900 seconds after the start lands 175
    // pixels right of the plot's left edge.
    return f.plotLeft + static_cast<double>(t - f.stats.BeginSeconds) * width / span;
  };
  std::vector<double> xs;
  const TimeTicks times =
      TimeTicksFor(f, f.stats.BeginSeconds, f.stats.BeginSeconds + f.stats.TimeSpan, labelFont, xOf, xs);
  // Seconds of each row from the first, once for all bands.
  std::vector<double> rowSeconds(n);
  for (std::size_t i = 0; i < n; ++i) {
    rowSeconds[i] = static_cast<double>(SampleSeconds(f.log.SampleTime(i)) - f.stats.BeginSeconds);
  }
  PlotRect rect;
  for (std::size_t b = 0; b < shown.size(); ++b) {
    const std::size_t k = shown[b];
    const bool last = b + 1 == shown.size();
    const auto [bandTop, top, bottom] = bandRows(b);
    const ValueTicks& values = bandTicks[b];
    const std::vector<CurveAxis> curve = {AxisFor(k, values, top, bottom)};
    auto curvePixels = PlanCurvesAside(
        f, curve,
        [left = f.plotLeft, width, span, &rowSeconds](std::size_t i) { return left + rowSeconds[i] * width / span; },
        false);
    DrawTimeGrid(f, xs, top, bottom);
    DrawAxes(f, f.plotLeft, bandTop + 2 * f.sy, bottom);
    DrawValueTicks(f, f.plotLeft, top, bottom, values, labelFont, true, true);
    DrawTimeTicks(f, times, xs, bottom, labelFont, last);
    Text(f, QRectF(f.plotLeft + 10 * f.sx, bandTop + f.sy, 4 * f.u, lh), Qt::AlignLeft | Qt::AlignVCenter,
         Utf8(ChannelDisplayOf(f.log, k).label), labelFont, GraphLabel::Kind::Title);
    // The band's note goes in its title row, right of the title.
    const double titleEnd = f.drawn.empty() ? f.plotLeft : f.drawn.back().right();
    const double noteLeft = titleEnd + 2 * LineHeight(f, labelFont);
    if (last) DrawTimeTitle(f, bottom, labelFont);
    DrawLimitTints(f, curve, top, bottom);
    PaintCurves(f, curve, curvePixels.Take());
    DrawLimitLines(f, curve, top, bottom);
    DrawLimitsNote(f, {k}, QRectF(noteLeft, bandTop + f.sy, f.plotRight - noteLeft, lh), labelFont);
    // The rectangle returned starts at the first band's top, and its bottom moves down with each
    // band, so it covers the whole stack.
    if (b == 0) {
      rect = {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
              static_cast<int>(bottom)};
    }
    rect.bottom = static_cast<int>(bottom);
  }
  return rect;
}

// Draws channels 0 and 2 against the left axis and channel 1 against the right one. Both axes
// share the same top and bottom, so one time grid serves them.
PlotRect DrawTempHumidity(Frame& f) {
  const double area = f.T + f.H - f.bandBottom;
  const QFont labelFont = LabelFont(f, f.r / 1.8);
  const QFont textFont = LabelFont(f, f.r / 1.7);
  const double v = area / 7;
  // A seventh of the area is left above the plot, but at least the title line and 12 small units.
  // For an area of 140 with text 20 high and sy 1, the seventh is 20 and the title's 32 wins.
  const double top = f.bandBottom + std::max(v, LineHeight(f, textFont) + 12 * f.sy);
  const double bottom = std::min(f.T + f.H - v, f.T + f.H - TimeLabelSpace(f, labelFont));
  const auto [tLow, tHigh] = AxisRange(f, {0, 2}, f.stats.AxisBottom, f.stats.AxisTop);
  const auto [hLow, hHigh] = AxisRange(f, {1}, f.stats.HumidityBottom, f.stats.HumidityTop);
  const ValueTicks temperature = ValueTicksFor(f, tLow, tHigh, top, bottom, labelFont, 11);
  const ValueTicks humidity = ValueTicksFor(f, hLow, hHigh, top, bottom, labelFont, 11);
  // Both margins are settled before the time axis and the curves, because either call may move its
  // own side of the plot.
  MakeRoomForValueLabels(f, temperature, labelFont, true);
  MakeRoomForValueLabels(f, humidity, labelFont, false);
  const RowIndexTimeAxis axis = TimeAxisByRowIndex(f, labelFont);
  const std::vector<CurveAxis> curves = {AxisFor(0, temperature, top, bottom),
                                         AxisFor(1, humidity, top, bottom),
                                         AxisFor(2, temperature, top, bottom)};
  auto curvePixels = PlanCurvesAside(f, curves, XByRowIndex(f, axis), true);

  DrawHeader(f);
  DrawTimeGrid(f, axis.xs, top, bottom);
  DrawAxes(f, f.plotLeft, top - 8 * f.sy, bottom);
  Line(f, QPointF(f.plotRight, top - 8 * f.sy), QPointF(f.plotRight, bottom), kAxisColor);
  DrawValueTicks(f, f.plotLeft, top, bottom, temperature, labelFont, true, true);
  DrawValueTicks(f, f.plotRight, top, bottom, humidity, labelFont, false, false);
  DrawTimeTicks(f, axis.ticks, axis.xs, bottom, labelFont, true);
  const double titleTop = top - 10 * f.sy - LineHeight(f, textFont);
  const double half = (f.plotRight - f.plotLeft) / 2;
  // Each title keeps to its half of a narrow plot.
  const QFontMetricsF titleMetrics = MetricsOf(f, textFont);
  // Each title gives up half a line height, which leaves a gap of at least one line height between
  // the two when both are cut short.
  const double titleRoom = half - LineHeight(f, textFont) / 2;
  const QString leftTitle = Utf8("Temperature/DP(" + ChannelDisplayOf(f.log, 0).unit + ")");
  const QString rightTitle = QStringLiteral("Humidity(%RH)");
  Text(f, QRectF(f.plotLeft, titleTop, half, LineHeight(f, textFont)), Qt::AlignLeft | Qt::AlignVCenter,
       titleMetrics.horizontalAdvance(leftTitle) <= titleRoom
           ? leftTitle
           : titleMetrics.elidedText(leftTitle, Qt::ElideRight, titleRoom),
       textFont, GraphLabel::Kind::Title);
  Text(f, QRectF(f.plotRight - half, titleTop, half, LineHeight(f, textFont)),
       Qt::AlignRight | Qt::AlignVCenter,
       titleMetrics.horizontalAdvance(rightTitle) <= titleRoom
           ? rightTitle
           : titleMetrics.elidedText(rightTitle, Qt::ElideRight, titleRoom),
       textFont, GraphLabel::Kind::Title);
  DrawTimeTitle(f, bottom, labelFont);

  DrawLimitTints(f, curves, top, bottom);
  PaintCurves(f, curves, curvePixels.Take());
  DrawLimitLines(f, curves, top, bottom);
  DrawLimitsNote(f, {0, 1, 2}, NoteRoomInPlot(f, top, bottom, labelFont), labelFont);
  return {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
          static_cast<int>(bottom)};
}

}  // namespace
}  // namespace drawing

using drawing::ClearRowsTo;
using drawing::DrawBands;
using drawing::DrawCommonAxis;
using drawing::DrawTempHumidity;
using drawing::Frame;
using drawing::LayOutHeader;

QColor ChannelColor(std::size_t channel) {
  const ChannelRgba c = ChannelColorOf(channel);
  return QColor(c.red, c.green, c.blue, c.alpha);
}

PlotRect DrawGraph(QPainter& painter, const QRect& surface, const LogView& log,
                   const LogStatistics& stats, const GraphDrawOptions& options) {
  painter.save();
  // An opaque 32-bit image painted without transform or clip takes fills and curves pixel by
  // pixel: the paint engine hands large fills to a thread pool that costs more than the fill.
  QImage* pixels = nullptr;
  if (painter.device() && painter.device()->devType() == QInternal::Image &&
      painter.transform().isIdentity() && !painter.hasClipping()) {
    auto* image = static_cast<QImage*>(painter.device());
    if (image->format() == QImage::Format_RGB32 && image->rect().contains(surface)) pixels = image;
  }
  // When the surface is the whole image, the white ground is not filled at once but laid down row
  // by row as the drawing moves on; clearedRows = 0 below starts that.
  const bool groundLater = pixels && surface == pixels->rect();
  if (!groundLater) painter.fillRect(surface, Qt::white);
  // Statistics of another row count cannot describe this log, so nothing but the ground is drawn.
  // That ground must be filled here if it was put off, and the painter's state restored as on the
  // normal way out.
  if (!stats.Valid || stats.SampleCount == 0 || stats.SampleCount != log.SampleCount() ||
      stats.ChannelCount == 0) {
    if (groundLater) pixels->fill(Qt::white);
    painter.restore();
    return {};
  }
  const int clientWidth = options.clientWidth > 0 ? options.clientWidth : surface.width();
  const int clientHeight = options.clientHeight > 0 ? options.clientHeight : surface.height();
  const SurfaceScale scale =
      ScaleForSurface(surface.width(), surface.height(), clientWidth, clientHeight);
  // The values follow the order of Frame's members. The right edge is left plus width, because
  // QRect::right() is one less: 799 for a surface 800 wide from 0.
  Frame f{painter, log, stats, options,
          static_cast<double>(surface.left()), static_cast<double>(surface.top()),
          static_cast<double>(surface.width()), static_cast<double>(surface.height()),
          static_cast<double>(surface.left() + surface.width()), scale.sx, scale.sy};
  f.image = pixels;
  if (groundLater) f.clearedRows = 0;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBackgroundMode(Qt::TransparentMode);
  // The layouts measure from f.bandBottom and size their fonts by f.r, both zero in a new Frame,
  // so the header has to be laid out before them.
  LayOutHeader(f);
  // For a surface 700 wide the unit is 100 and the plot starts out from 50 to 650; wide value
  // labels may still move these edges.
  f.u = f.W / 7;
  f.plotLeft = f.L + f.u / 2;
  f.plotRight = f.L + 6.5 * f.u;
  PlotRect plot;
  switch (stats.LayoutMode) {
    case kLayoutBands: plot = DrawBands(f); break;
    case kLayoutTempHumidity: plot = DrawTempHumidity(f); break;
    default: plot = DrawCommonAxis(f); break;
  }
  // Rows that the drawing never reached still hold the image's earlier contents, so the rest of
  // the ground is asked for before returning.
  ClearRowsTo(f, std::numeric_limits<int>::max());  // a layout with nothing to show
  painter.restore();
  return plot;
}

}  // namespace datrel
