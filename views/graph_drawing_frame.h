// Inside the graph drawing: what one drawing carries (the painter, the log, the places found so
// far) and the small text helpers every part of the picture uses. Only views/ includes this.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/shown_text.h"
#include "views/figure_text.h"
#include "views/graph_drawing.h"

namespace datrel::drawing {

inline const QColor kHeaderRowsBackground(238, 238, 227, 255);
inline const QColor kValueCellFill(239, 232, 190, 160);
inline const QColor kColumnFillOdd(245, 245, 233, 160);
inline const QColor kColumnFillEven(238, 238, 227, 160);
inline const QColor kGridColor(0, 0, 0, 64);
inline const QColor kAxisColor(0, 0, 0, 192);

inline QFont ArialFont(double cellHeight) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(1, static_cast<int>(cellHeight)));
  font.setWeight(QFont::Thin);
  font.setStyleStrategy(QFont::PreferQuality);
  return font;
}

inline QString Printf(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return QString::fromLatin1(text);
}

inline QString ValueText(float value, int decimals) { return QString::fromStdString(FigureText(value, decimals)); }

// Everything one drawing needs to place things.
struct Frame {
  QPainter& p;
  const LogView& log;
  const LogStatistics& stats;
  const GraphDrawOptions& options;
  double L, T, W, H, R;
  double sx, sy;
  double r = 0;          // header row height
  bool stackedHeader = false;  // two lines per channel (a narrow picture)
  double bandBottom = 0;  // top of the plot area
  double u = 0;           // column unit
  double plotLeft = 0, plotRight = 0;
  QImage* image = nullptr;  // the surface's pixels when they may be written directly
  // Rows of `image` from the top that hold the white ground; the rest still hold what the
  // image held before, until the drawing reaches them (see ClearRowsTo).
  int clearedRows = std::numeric_limits<int>::max();
  std::vector<QRectF> drawn{};  // the boxes of the texts drawn so far
};

// Labels of the plot are never smaller than this on screen (in proportion on a page), so that
// they can be read, and never larger than needed.
constexpr double kSmallestLabelPx = 11;
constexpr double kLargestLabelPx = 17;
// The header's cells shrink their texts to fit a narrow window, down to this size.
constexpr double kSmallestHeaderPx = 9;

inline QFont LabelFont(const Frame& f, double wanted) {
  return ArialFont(std::clamp(wanted, kSmallestLabelPx * f.sy, kLargestLabelPx * f.sy));
}

inline QFontMetricsF MetricsOf(const Frame& f, const QFont& font) { return QFontMetricsF(font, f.p.device()); }

inline double LineHeight(const Frame& f, const QFont& font) { return std::ceil(MetricsOf(f, font).height()); }

inline QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A text of the logger or of the file, in its code page: converted and escaped, so that a line
// break or a control byte in it cannot split or disturb the line it stands in.
inline QString Outside(std::string_view gbk) { return QString::fromStdString(ShownGbkText(gbk)); }

inline bool Overlaps(const Frame& f, const QRectF& box) {
  return std::any_of(f.drawn.begin(), f.drawn.end(),
                     [&](const QRectF& other) { return other.intersects(box); });
}

inline void Text(Frame& f, const QRectF& rect, int flags, const QString& text, const QFont& font,
          GraphLabel::Kind kind = GraphLabel::Kind::Other) {
  if (text.isEmpty()) return;
  f.p.setFont(font);
  f.p.setPen(Qt::black);
  // The box comes from the same layout as the drawing: shaping a text costs more than drawing it.
  QRectF box;
  f.p.drawText(rect, flags | Qt::TextDontClip, text, &box);
  f.drawn.push_back(box);
  if (f.options.labels) f.options.labels->push_back({box, text, font.pixelSize(), kind});
}

}  // namespace datrel::drawing
