#include "views/graph_drawing.h"

#include <QFont>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "views/channel_name.h"

namespace datrel {
namespace {

const QColor kHeaderRowsBackground(238, 238, 227, 255);
const QColor kValueCellFill(239, 232, 190, 160);
const QColor kColumnFillOdd(245, 245, 233, 160);
const QColor kColumnFillEven(238, 238, 227, 160);
const QColor kGridColor(0, 0, 0, 64);
const QColor kAxisColor(0, 0, 0, 192);

QFont ArialFont(double cellHeight) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(1, static_cast<int>(cellHeight)));
  font.setWeight(QFont::Thin);
  font.setStyleStrategy(QFont::PreferQuality);
  return font;
}

QString Printf(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return QString::fromLatin1(text);
}

QString ValueText(float value, int decimals) {
  const char* format = decimals == 3 ? "%4.3f" : decimals == 2 ? "%4.2f" : "%4.1f";
  return Printf(format, static_cast<double>(value));
}

// Everything one drawing needs to place things.
struct Frame {
  QPainter& p;
  const LogDataSet& log;
  const LogStatistics& stats;
  const GraphDrawOptions& options;
  double L, T, W, H, R;
  double sx, sy;
  double r = 0;          // header row height
  double bandBottom = 0;  // top of the plot area
  double u = 0;           // column unit
  double plotLeft = 0, plotRight = 0;
  std::array<std::vector<CurvePoint>, kMaxChannels> points{};
  CurveColumns columns{};
  QImage* image = nullptr;  // the surface's pixels when they may be written directly
};

void Text(Frame& f, const QRectF& rect, int flags, const QString& text, const QFont& font) {
  f.p.setFont(font);
  f.p.setPen(Qt::black);
  f.p.drawText(rect, flags | Qt::TextDontClip, text);
}

void DrawHeader(Frame& f) {
  const std::size_t c = f.stats.ChannelCount;
  const double band = c <= 2 ? f.H / 6 : c <= 4 ? f.H / 4 : f.H / 3;
  f.r = band / static_cast<double>(c + 3);
  f.bandBottom = f.T + band;
  const double r = f.r;
  const double ninth = f.W / 9;
  QPainter& p = f.p;

  p.fillRect(QRectF(f.L, f.T, f.W, 2 * r), Qt::white);
  QString title = QString::fromLatin1(f.log.identity.NameText());
  title += QStringLiteral(" Logs Graph (SN:") +
           QString::fromLatin1(f.log.identity.LoggerIdText()) + QStringLiteral(")");
  Text(f, QRectF(f.L, f.T, f.W, 2 * r), Qt::AlignCenter, title, ArialFont(r / 1.3));

  p.fillRect(QRectF(f.L, f.T + 2 * r, f.W, band - 2 * r), kHeaderRowsBackground);
  const QFont cellFont = ArialFont(r / 1.5);
  const auto cell = [&](double from, double width, double row) {
    return QRectF(f.L + from * ninth, f.T + row * r, width * ninth, r);
  };
  p.fillRect(cell(2, 1, 2), kValueCellFill);
  p.fillRect(cell(4, 2, 2), kValueCellFill);
  p.fillRect(cell(7, 2, 2), kValueCellFill);
  Text(f, cell(0, 2, 2), Qt::AlignCenter, Printf("%d channels", static_cast<int>(c)), cellFont);
  Text(f, cell(2, 1, 2), Qt::AlignCenter, Printf("%d logs", static_cast<int>(f.stats.SampleCount)),
       cellFont);
  Text(f, cell(3, 1, 2), Qt::AlignCenter, QStringLiteral("Begin:"), cellFont);
  Text(f, cell(4, 2, 2), Qt::AlignCenter, QString::fromLatin1(f.stats.BeginTime), cellFont);
  Text(f, cell(6, 1, 2), Qt::AlignCenter, QStringLiteral("End:"), cellFont);
  Text(f, cell(7, 2, 2), Qt::AlignCenter, QString::fromLatin1(f.stats.EndTime), cellFont);

  for (std::size_t k = 0; k < c; ++k) {
    const double row = static_cast<double>(k + 3);
    const double top = f.T + row * r;
    QColor swatch = ChannelColor(k);
    p.fillRect(QRectF(f.L + f.W / 27, top + r / 6, f.W / 27, r - r / 3), swatch);
    for (double col : {4.0, 6.0, 8.0}) p.fillRect(cell(col, 1, row), kValueCellFill);
    const ChannelInfo& info = f.log.channels[k];
    Text(f, cell(1, 1, row), Qt::AlignCenter, QString::fromLatin1(ChannelName(f.log, k)),
         cellFont);
    Text(f, cell(2, 1, row), Qt::AlignCenter, QString::fromLatin1(info.AxisLabel), cellFont);
    Text(f, cell(3, 1, row), Qt::AlignCenter, QStringLiteral("Maximum"), cellFont);
    Text(f, cell(4, 1, row), Qt::AlignCenter, ValueText(f.stats.StatMax[k], info.Decimals),
         cellFont);
    Text(f, cell(5, 1, row), Qt::AlignCenter, QStringLiteral("Minimum"), cellFont);
    Text(f, cell(6, 1, row), Qt::AlignCenter, ValueText(f.stats.StatMin[k], info.Decimals),
         cellFont);
    Text(f, cell(7, 1, row), Qt::AlignCenter, QStringLiteral("Average"), cellFont);
    Text(f, cell(8, 1, row), Qt::AlignCenter, ValueText(f.stats.StatAverage[k], info.Decimals),
         cellFont);
  }

  p.setPen(QPen(kGridColor, f.sx));
  for (std::size_t j = 2; j <= c + 3; ++j) {
    const double y = f.T + static_cast<double>(j) * r;
    p.drawLine(QPointF(f.L, y), QPointF(f.R, y));
  }
  for (int j = 0; j <= 9; ++j) {
    const double x = f.L + j * ninth;
    const double from = (j == 1 || j == 5 || j == 8) ? f.T + 3 * r : f.T + 2 * r;
    p.drawLine(QPointF(x, from), QPointF(x, f.bandBottom));
  }
}

// The six shaded columns of a plot and the grid lines between them.
void DrawColumns(Frame& f, double top, double bottom) {
  QPainter& p = f.p;
  for (int col = 0; col < 6; ++col) {
    const double x = f.plotLeft + col * f.u;
    p.fillRect(QRectF(x, top, f.u, bottom - top), col % 2 == 0 ? kColumnFillOdd : kColumnFillEven);
  }
  p.setPen(QPen(kGridColor, f.sx));
  for (int col = 0; col <= 6; ++col) {
    const double x = f.plotLeft + col * f.u;
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
  }
}

void DrawRowLines(Frame& f, double top, double rowHeight, int rows) {
  f.p.setPen(QPen(kGridColor, f.sx));
  for (int i = 0; i <= rows; ++i) {
    const double y = top + i * rowHeight;
    f.p.drawLine(QPointF(f.plotLeft, y), QPointF(f.plotRight, y));
  }
}

void FillShape(Frame& f, const QPolygonF& shape) {
  f.p.setPen(Qt::NoPen);
  f.p.setBrush(kAxisColor);
  f.p.drawPolygon(shape);
  f.p.setBrush(Qt::NoBrush);
}

// The value axis at x from `top` down to `bottom` and the time axis along `bottom`, with
// their arrowheads.
void DrawAxes(Frame& f, double x, double top, double bottom) {
  QPainter& p = f.p;
  p.setPen(QPen(kAxisColor, f.sx));
  p.drawLine(QPointF(x, top), QPointF(x, bottom));
  const double sx = f.sx, sy = f.sy;
  FillShape(f, QPolygonF({QPointF(x, top), QPointF(x - 6 * sx, top + 10 * sy),
                          QPointF(x, top + 6 * sy), QPointF(x + 6 * sx, top + 10 * sy)}));
  const double end = f.R - f.u / 4;
  p.setPen(QPen(kAxisColor, f.sx));
  p.drawLine(QPointF(x, bottom), QPointF(end, bottom));
  FillShape(f, QPolygonF({QPointF(end, bottom), QPointF(end - 10 * sx, bottom - 5 * sy),
                          QPointF(end - 6 * sx, bottom), QPointF(end - 10 * sx, bottom + 5 * sy)}));
}

// Value ticks every third of a row on an axis at x; `left` puts ticks and labels left of it.
void DrawValueTicks(Frame& f, double x, double top, double rowHeight, int ticks, std::int32_t axisTop,
                    std::int32_t step, const QFont& font, bool left) {
  QPainter& p = f.p;
  const double boxWidth = 12 * font.pixelSize() + 10;
  for (int i = 0; i < ticks; ++i) {
    const double y = top + i * rowHeight / 3;
    const bool major = i % 3 == 0;
    const double length = (major ? 8 : 4) * f.sx;
    p.setPen(QPen(kAxisColor, f.sx));
    p.drawLine(QPointF(x, y), QPointF(left ? x - length : x + length, y));
    if (!major) continue;
    const QString label = Printf("%d", static_cast<int>(axisTop - (i / 3) * step));
    const double gap = 10 * f.sx;
    const QRectF box = left ? QRectF(x - gap - boxWidth, y - font.pixelSize(), boxWidth,
                                     2.0 * font.pixelSize())
                            : QRectF(x + gap, y - font.pixelSize(), boxWidth, 2.0 * font.pixelSize());
    Text(f, box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label, font);
  }
}

// 25 ticks along the time axis, every fourth labelled with a time above a date.
void DrawTimeTicks(Frame& f, double bottom, const QFont& font) {
  QPainter& p = f.p;
  for (int i = 0; i <= 24; ++i) {
    const double x = f.plotLeft + i * f.u / 4;
    const bool major = i % 4 == 0;
    p.setPen(QPen(kAxisColor, f.sx));
    p.drawLine(QPointF(x, bottom), QPointF(x, bottom + (major ? 9 : 5) * f.sy));
    if (!major) continue;
    const TimeTickLabel& label = f.stats.TimeTicks[static_cast<std::size_t>(i / 4)];
    const double h = font.pixelSize() * 1.2;
    const double y = bottom + 10 * f.sy;
    Text(f, QRectF(x - f.u / 2, y, f.u, h), Qt::AlignHCenter | Qt::AlignTop,
         QString::fromLatin1(label.Time), font);
    Text(f, QRectF(x - f.u / 2, y + h, f.u, h), Qt::AlignHCenter | Qt::AlignTop,
         QString::fromLatin1(label.Date), font);
  }
}

// One curve of the picture: which channel, and where its values go on the surface.
struct CurveAxis {
  std::size_t channel = 0;
  double valueBottom = 0;  // value at the plot's bottom
  double pixelsPerUnit = 0;
  double plotBottom = 0;
};

// x / 255 rounded, for 0 <= x <= 65535, without a division.
inline int Div255(int x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Fills the spans of one curve's points with the channel's colour.
void FillCurve(Frame& f, std::size_t channel, const std::vector<CurvePoint>& points) {
  // The pen's pixels column by column: one span per column, so a translucent colour is
  // blended once per pixel as a single stroke would, at a fraction of a stroker's cost.
  const double halfWidth = f.sy;
  f.columns.Reset(static_cast<int>(std::floor(f.plotLeft - 2 * halfWidth - 2)),
                  static_cast<int>(std::ceil(f.R)));
  for (std::size_t i = 1; i < points.size(); ++i) {
    f.columns.AddSegment(points[i - 1], points[i], halfWidth);
  }
  const QColor color = ChannelColor(channel);
  if (f.image) {
    // Straight into the pixels: thousands of one-pixel-wide fills through the paint engine
    // cost more than the whole picture.
    const int alpha = color.alpha();
    const int r = color.red() * alpha, g = color.green() * alpha, b = color.blue() * alpha;
    const int keep = 255 - alpha;
    uchar* bits = f.image->bits();
    const qsizetype stride = f.image->bytesPerLine();
    const int width = f.image->width();
    const int height = f.image->height();
    f.columns.ForEachSpan([&](int column, int top, int bottom) {
      if (column < 0 || column >= width) return;
      top = std::max(top, 0);
      bottom = std::min(bottom, height - 1);
      for (int row = top; row <= bottom; ++row) {
        QRgb& px = reinterpret_cast<QRgb*>(bits + row * stride)[column];
        px = qRgb(Div255(r + qRed(px) * keep), Div255(g + qGreen(px) * keep),
                  Div255(b + qBlue(px) * keep));
      }
    });
  } else {
    f.columns.ForEachSpan([&](int column, int top, int bottom) {
      f.p.fillRect(QRect(column, top, 1, bottom - top + 1), color);
    });
  }
}

// Draws the curves whose point i lies at x = xOf(i), in one pass over the rows. x positions fall
// on whole pixels so that the points of one pixel column share one x and the envelope covers
// exactly the pixels of every segment. `lastPoints`, when given, receives each curve's end.
template <typename XOf>
void DrawCurves(Frame& f, const std::vector<CurveAxis>& curves, XOf xOf,
                std::array<CurvePoint, kMaxChannels>* lastPoints) {
  const std::size_t n = f.stats.SampleCount;
  if (n < 2 || curves.empty()) return;
  const float* values = f.log.SampleValues(0).data();  // rows of kMaxChannels values
  for (const CurveAxis& curve : curves) f.points[curve.channel].clear();
  if (f.options.everySegment) {
    for (std::size_t i = 0; i < n; ++i) {
      const double x = std::floor(xOf(i));
      const float* row = values + i * kMaxChannels;
      for (const CurveAxis& c : curves) {
        f.points[c.channel].push_back(
            {x, c.plotBottom - (row[c.channel] - c.valueBottom) * c.pixelsPerUnit});
      }
    }
  } else {
    std::vector<ColumnEnvelope> envelopes;
    envelopes.reserve(curves.size());
    for (const CurveAxis& c : curves) envelopes.emplace_back(f.points[c.channel]);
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
  for (const CurveAxis& c : curves) {
    FillCurve(f, c.channel, f.points[c.channel]);
    if (lastPoints) (*lastPoints)[c.channel] = f.points[c.channel].back();
  }
}

CurveAxis AxisFor(std::size_t channel, std::int32_t top, std::int32_t bottom, double plotTop,
                  double plotBottom) {
  const double range = top - bottom;
  return {channel, static_cast<double>(bottom), range == 0 ? 0.0 : (plotBottom - plotTop) / range,
          plotBottom};
}

PlotRect DrawCommonAxis(Frame& f) {
  const double area = f.T + f.H - f.bandBottom;
  const double v = area / 12;
  const double top = f.bandBottom + v;
  const double bottom = f.bandBottom + 11 * v;
  const std::size_t c = f.stats.ChannelCount;
  DrawColumns(f, top, bottom);
  DrawRowLines(f, top, v, 10);
  DrawAxes(f, f.plotLeft, top - v / 2, bottom);
  const QFont labelFont = ArialFont(c > 3 ? f.r / 1.2 : f.r / 1.8);
  DrawValueTicks(f, f.plotLeft, top, v, 31, f.stats.AxisTop, f.stats.AxisStep, labelFont, true);
  DrawTimeTicks(f, bottom, labelFont);
  Text(f, QRectF(f.plotLeft + 4 * f.sx, top - v, 4 * f.u, v / 2), Qt::AlignLeft | Qt::AlignVCenter,
       QString::fromLatin1(f.log.channels[0].UnitText), labelFont);
  Text(f, QRectF(f.R - f.u / 4, bottom - v / 2, f.u / 4, v), Qt::AlignCenter, QStringLiteral("T"),
       labelFont);

  const std::size_t n = f.stats.SampleCount;
  const double step = n > 1 ? (f.plotRight - f.plotLeft) / static_cast<double>(n - 1) : 0.0;
  std::vector<CurveAxis> curves;
  for (std::size_t k = 0; k < c; ++k) {
    if (f.log.channels[k].Visible) {
      curves.push_back(AxisFor(k, f.stats.AxisTop, f.stats.AxisBottom, top, bottom));
    }
  }
  std::array<CurvePoint, kMaxChannels> last{};
  DrawCurves(f, curves, [&](std::size_t i) { return f.plotLeft + static_cast<double>(i) * step; },
             &last);
  if (c == kMaxChannels) {
    // Name tags of the eight-channel loggers, with a leader from the curve's end.
    const double m = area / 18;
    for (const CurveAxis& curve : curves) {
      const std::size_t k = curve.channel;
      const QRectF tag(f.R - f.W / 20, f.bandBottom + static_cast<double>(k) * 1.2 * m,
                       f.W / 20 - 1, m);
      f.p.fillRect(tag, ChannelColor(k));
      Text(f, tag, Qt::AlignCenter, QString::fromLatin1(f.log.identity.ConfigChannelName[k]),
           ArialFont(m / 1.1));
      if (n > 1) {
        f.p.setPen(QPen(ChannelColor(k), f.sx));
        f.p.drawLine(QPointF(last[k].x, last[k].y), QPointF(tag.left(), tag.center().y()));
      }
    }
  }
  return {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
          static_cast<int>(bottom)};
}

PlotRect DrawBands(Frame& f) {
  const std::size_t c = f.stats.ChannelCount;
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < c; ++k) {
    if (f.log.channels[k].Visible) shown.push_back(k);
  }
  if (shown.empty()) return {};
  const double area = f.T + f.H - f.bandBottom;
  const double bandHeight = area / static_cast<double>(shown.size());
  const QFont labelFont = ArialFont(f.r / 1.5);
  const std::size_t n = f.stats.SampleCount;
  const double span = static_cast<double>(f.stats.TimeSpan);
  const double width = f.plotRight - f.plotLeft;
  // Seconds of each row from the first, once for all bands.
  std::vector<double> rowSeconds(n);
  for (std::size_t i = 0; i < n; ++i) {
    rowSeconds[i] = static_cast<double>(SampleSeconds(f.log.SampleTime(i)) - f.stats.BeginSeconds);
  }
  PlotRect rect;
  for (std::size_t b = 0; b < shown.size(); ++b) {
    const std::size_t k = shown[b];
    const double bandTop = f.bandBottom + static_cast<double>(b) * bandHeight;
    const double unit = bandHeight / 7.5;
    const double top = bandTop + unit;
    const double bottom = bandTop + bandHeight - 1.5 * unit;
    DrawColumns(f, top, bottom);
    DrawRowLines(f, top, unit, 5);
    DrawAxes(f, f.plotLeft, top - unit / 2, bottom);
    DrawValueTicks(f, f.plotLeft, top, unit, 16, f.stats.ChannelTop[k], f.stats.ChannelStep[k],
                   labelFont, true);
    DrawTimeTicks(f, bottom, ArialFont(std::min(f.r / 1.8, unit / 2.6)));
    Text(f, QRectF(f.plotLeft + 4 * f.sx, bandTop, 4 * f.u, unit / 1.5),
         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(f.log.channels[k].AxisLabel),
         labelFont);
    Text(f, QRectF(f.R - f.u / 2, bottom, f.u / 2, unit / 1.5), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("Time"), labelFont);
    DrawCurves(f, {AxisFor(k, f.stats.ChannelTop[k], f.stats.ChannelBottom[k], top, bottom)},
               [&](std::size_t i) { return f.plotLeft + rowSeconds[i] * width / span; }, nullptr);
    if (b == 0) {
      rect = {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
              static_cast<int>(bottom)};
    }
    rect.bottom = static_cast<int>(bottom);
  }
  return rect;
}

PlotRect DrawTempHumidity(Frame& f) {
  const double area = f.T + f.H - f.bandBottom;
  const double v = area / 7;
  const double top = f.bandBottom + v;
  const double bottom = f.T + f.H - v;
  const double rowHeight = (bottom - top) / 5;
  DrawColumns(f, top, bottom);
  DrawRowLines(f, top, rowHeight, 5);
  DrawAxes(f, f.plotLeft, top - v / 2, bottom);
  f.p.setPen(QPen(kAxisColor, f.sx));
  f.p.drawLine(QPointF(f.plotRight, top - v / 2), QPointF(f.plotRight, bottom));
  const QFont labelFont = ArialFont(f.r / 1.8);
  DrawValueTicks(f, f.plotLeft, top, rowHeight, 16, f.stats.AxisTop, f.stats.AxisStep, labelFont,
                 true);
  DrawValueTicks(f, f.plotRight, top, rowHeight, 16, f.stats.HumidityTop, f.stats.HumidityStep,
                 labelFont, false);
  DrawTimeTicks(f, bottom, labelFont);
  const QFont textFont = ArialFont(f.r / 1.7);
  Text(f, QRectF(f.plotLeft, top - v, 3 * f.u, v / 2), Qt::AlignLeft | Qt::AlignVCenter,
       QString::fromLatin1("Temperature/DP(" + f.log.channels[0].UnitText + ")"), textFont);
  Text(f, QRectF(f.plotRight - 3 * f.u, top - v, 3 * f.u, v / 2), Qt::AlignRight | Qt::AlignVCenter,
       QStringLiteral("Humidity(%RH)"), textFont);
  Text(f, QRectF(f.R - f.u / 2, bottom + v / 2, f.u / 2, v / 2), Qt::AlignRight | Qt::AlignVCenter,
       QStringLiteral("Time"), textFont);

  const std::size_t n = f.stats.SampleCount;
  const double step = n > 1 ? (f.plotRight - f.plotLeft) / static_cast<double>(n - 1) : 0.0;
  const std::vector<CurveAxis> curves = {
      AxisFor(0, f.stats.AxisTop, f.stats.AxisBottom, top, bottom),
      AxisFor(1, f.stats.HumidityTop, f.stats.HumidityBottom, top, bottom),
      AxisFor(2, f.stats.AxisTop, f.stats.AxisBottom, top, bottom)};
  DrawCurves(f, curves, [&](std::size_t i) { return f.plotLeft + static_cast<double>(i) * step; },
             nullptr);
  return {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
          static_cast<int>(bottom)};
}

}  // namespace

QColor ChannelColor(std::size_t channel) {
  static const QColor kColors[kMaxChannels] = {
      QColor(0, 0, 255, 192),   QColor(255, 0, 0, 192),    QColor(0, 0, 0, 192),
      QColor(245, 216, 75, 192), QColor(128, 64, 128, 192), QColor(255, 0, 255, 192),
      QColor(0, 255, 255, 192), QColor(255, 128, 0, 192),
  };
  return kColors[channel % kMaxChannels];
}

PlotRect DrawGraph(QPainter& painter, const QRect& surface, const LogDataSet& log,
                   const LogStatistics& stats, const GraphDrawOptions& options) {
  painter.save();
  painter.fillRect(surface, Qt::white);
  if (!stats.Valid || stats.SampleCount == 0 || stats.SampleCount != log.SampleCount() ||
      stats.ChannelCount == 0) {
    painter.restore();
    return {};
  }
  const int clientWidth = options.clientWidth > 0 ? options.clientWidth : surface.width();
  const int clientHeight = options.clientHeight > 0 ? options.clientHeight : surface.height();
  const SurfaceScale scale =
      ScaleForSurface(surface.width(), surface.height(), clientWidth, clientHeight);
  Frame f{painter, log, stats, options,
          static_cast<double>(surface.left()), static_cast<double>(surface.top()),
          static_cast<double>(surface.width()), static_cast<double>(surface.height()),
          static_cast<double>(surface.left() + surface.width()), scale.sx, scale.sy};
  // An opaque 32-bit image painted without transform or clip takes the curves pixel by pixel.
  if (painter.device() && painter.device()->devType() == QInternal::Image &&
      painter.transform().isIdentity() && !painter.hasClipping()) {
    auto* image = static_cast<QImage*>(painter.device());
    if (image->format() == QImage::Format_RGB32) f.image = image;
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBackgroundMode(Qt::TransparentMode);
  DrawHeader(f);
  f.u = f.W / 7;
  f.plotLeft = f.L + f.u / 2;
  f.plotRight = f.L + 6.5 * f.u;
  painter.fillRect(QRectF(f.L, f.bandBottom, f.W, f.T + f.H - f.bandBottom), Qt::white);
  PlotRect plot;
  switch (stats.LayoutMode) {
    case kLayoutBands: plot = DrawBands(f); break;
    case kLayoutTempHumidity: plot = DrawTempHumidity(f); break;
    default: plot = DrawCommonAxis(f); break;
  }
  painter.restore();
  return plot;
}

}  // namespace datrel
