// The legend of the eight-channel loggers above the plot: a swatch and each channel's name,
// flowing along rows or in columns when the rows would be too many.
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <vector>

#include "views/graph_parts.h"

namespace datrel::drawing {

// The names flow along the rows; when that takes more than `maxRows` rows they go into as many
// columns as needed instead, each name shortened to its column.
LegendLayout LayOutLegend(const Frame& f, const std::vector<CurveAxis>& curves, double after, const QFont& font,
                          int maxRows) {
  const QFontMetricsF metrics = MetricsOf(f, font);
  const double lh = LineHeight(f, font);
  const double swatch = lh * 0.7;
  const double gap = lh * 0.8;
  LegendLayout out;
  if (curves.empty()) return out;
  double x = after + gap;
  double y = 0;
  out.rows = 1;
  for (const CurveAxis& curve : curves) {
    const std::size_t k = curve.channel;
    const QString name = Outside(f.log.identity.ConfigChannelName[k]);
    const double width = swatch + 4 * f.sx + metrics.horizontalAdvance(name) + 2 * f.sx;
    if (x + width > f.plotRight && x > after + gap) {
      x = after + gap;
      y += lh;
      ++out.rows;
    }
    out.entries.push_back({k, QRectF(x, y + (lh - swatch) / 2, swatch, swatch),
                           QRectF(x + swatch + 4 * f.sx, y, width - swatch - 4 * f.sx, lh), name});
    x += width + gap;
  }
  if (out.rows <= maxRows) return out;
  maxRows = std::max(maxRows, 1);
  const int count = static_cast<int>(curves.size());
  const int columns = (count + maxRows - 1) / maxRows;
  const double columnWidth = (f.plotRight - after - gap) / columns;
  out.rows = (count + columns - 1) / columns;
  for (int i = 0; i < count; ++i) {
    LegendEntry& entry = out.entries[static_cast<std::size_t>(i)];
    const double left = after + gap + (i % columns) * columnWidth;
    const double top = (i / columns) * lh;
    const double room = columnWidth - gap / 2 - swatch - 4 * f.sx - 2 * f.sx;
    entry.name = metrics.elidedText(entry.name, Qt::ElideRight, std::max(room, 0.0));
    entry.swatch = QRectF(left, top + (lh - swatch) / 2, swatch, swatch);
    entry.box = QRectF(left + swatch + 4 * f.sx, top, metrics.horizontalAdvance(entry.name) + 2 * f.sx, lh);
  }
  return out;
}

void DrawLegend(Frame& f, const LegendLayout& legend, double top, const QFont& font) {
  for (const LegendEntry& entry : legend.entries) {
    f.p.fillRect(entry.swatch.translated(0, top), ChannelColor(entry.channel));
    Text(f, entry.box.translated(0, top), Qt::AlignLeft | Qt::AlignVCenter, entry.name, font,
         GraphLabel::Kind::Legend);
  }
}

}  // namespace datrel::drawing
