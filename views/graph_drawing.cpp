#include "views/graph_drawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QThreadPool>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/shown_text.h"
#include "views/axis_ticks.h"
#include "views/channel_name.h"
#include "views/figure_text.h"
#include "views/limits_note.h"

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

QString ValueText(float value, int decimals) { return QString::fromStdString(FigureText(value, decimals)); }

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

QFont LabelFont(const Frame& f, double wanted) {
  return ArialFont(std::clamp(wanted, kSmallestLabelPx * f.sy, kLargestLabelPx * f.sy));
}

QFontMetricsF MetricsOf(const Frame& f, const QFont& font) { return QFontMetricsF(font, f.p.device()); }

double LineHeight(const Frame& f, const QFont& font) { return std::ceil(MetricsOf(f, font).height()); }

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A text of the logger or of the file, in its code page: converted and escaped, so that a line
// break or a control byte in it cannot split or disturb the line it stands in.
QString Outside(std::string_view gbk) { return QString::fromStdString(ShownGbkText(gbk)); }

// The title row: the logger's name and serial number.
QString TitleText(const LogView& log) {
  return Outside(log.identity.NameText()) + QStringLiteral(" Logs Graph (SN:") +
         Outside(log.identity.LoggerIdText()) + QStringLiteral(")");
}

bool Overlaps(const Frame& f, const QRectF& box) {
  return std::any_of(f.drawn.begin(), f.drawn.end(),
                     [&](const QRectF& other) { return other.intersects(box); });
}

void Text(Frame& f, const QRectF& rect, int flags, const QString& text, const QFont& font,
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

// A colour of alpha `alpha` over a pixel with the paint engine's rounding: the colour
// premultiplied once, plus the pixel times the rest of the alpha, red and blue side by side in
// one word, alpha and green in another.
struct PixelBlend {
  explicit PixelBlend(const QColor& color)
      : keep(static_cast<std::uint64_t>(255 - color.alpha())), premultiplied(qPremultiply(color.rgba())) {}
  // The four channels in 16-bit lanes of one word: one multiplication for all.
  QRgb Over(QRgb px) const {
    std::uint64_t lanes = (px & 0x00FF00FFull) | (static_cast<std::uint64_t>(px & 0xFF00FF00u) << 24);
    lanes *= keep;
    lanes = ((lanes + ((lanes >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8) &
            0x00FF00FF00FF00FFull;
    return premultiplied + (static_cast<QRgb>(lanes & 0x00FF00FFu) | static_cast<QRgb>((lanes >> 24) & 0xFF00FF00u));
  }
#if defined(__SSE2__)
  // Four pixels at once, their channels in 16-bit lanes.
  __m128i Over(__m128i px) const {
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i zero = _mm_setzero_si128();
    const auto scaled = [&](__m128i lanes) {
      lanes = _mm_mullo_epi16(lanes, keepLanes);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lanes, _mm_srli_epi16(lanes, 8)), half), 8);
    };
    const __m128i low = scaled(_mm_unpacklo_epi8(px, zero));
    const __m128i high = scaled(_mm_unpackhi_epi8(px, zero));
    return _mm_add_epi32(_mm_packus_epi16(low, high), premultipliedLanes);
  }
#endif
  std::uint64_t keep;
  QRgb premultiplied;
#if defined(__SSE2__)
  __m128i keepLanes = _mm_set1_epi16(static_cast<short>(keep));
  __m128i premultipliedLanes = _mm_set1_epi32(static_cast<int>(premultiplied));
#endif
};

// The pixels a rectangle covers, as the paint engine rounds its edges.
struct PixelRect {
  int left, right, top, bottom;  // right and bottom excluded
};
PixelRect PixelsOf(const Frame& f, const QRectF& rect) {
  return {std::max(0, static_cast<int>(std::lround(rect.left()))),
          std::min(f.image->width(), static_cast<int>(std::lround(rect.right()))),
          std::max(0, static_cast<int>(std::lround(rect.top()))),
          std::min(f.image->height(), static_cast<int>(std::lround(rect.bottom())))};
}

// Lays the white ground on the image's rows down to `to`: each row once, just before the first
// drawing reaches it, so that the plot's shading can be laid in the same pass.
void ClearRowsTo(Frame& f, int to) {
  if (!f.image) return;
  to = std::min(to, f.image->height());
  for (int y = f.clearedRows; y < to; ++y) {
    auto* row = reinterpret_cast<QRgb*>(f.image->scanLine(y));
    std::fill(row, row + f.image->width(), 0xFFFFFFFFu);
  }
  f.clearedRows = std::max(f.clearedRows, to);
}

// Pixels [from, to) of a row under a translucent colour, four at a time in vector registers.
void BlendRow(QRgb* row, int from, int to, const PixelBlend blend) {
  int x = from;
#if defined(__SSE2__)
  for (; x + 4 <= to; x += 4) {
    auto* four = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(four, blend.Over(_mm_loadu_si128(four)));
  }
#endif
  for (; x < to; ++x) row[x] = blend.Over(row[x]);
}

// A rectangle in a colour (blended by its alpha), into the pixels when the surface allows.
void Fill(Frame& f, const QRectF& rect, const QColor& color) {
  if (!f.image) {
    f.p.fillRect(rect, color);
    return;
  }
  // As the paint engine does, a rectangle of negative size covers the pixels of its mirror.
  const auto [left, right, top, bottom] = PixelsOf(f, rect.normalized());
  const int alpha = color.alpha();
  if (alpha == 255) {
    for (int y = top; y < bottom; ++y) {
      auto* row = reinterpret_cast<QRgb*>(f.image->scanLine(y));
      std::fill(row + left, row + std::max(left, right), color.rgb());
    }
    // Whole rows in one opaque colour need no white ground first.
    if (left == 0 && right == f.image->width() && top <= f.clearedRows && bottom > f.clearedRows) {
      f.clearedRows = bottom;
    }
    return;
  }
  const PixelBlend blend(color);
  for (int y = top; y < bottom; ++y) BlendRow(reinterpret_cast<QRgb*>(f.image->scanLine(y)), left, right, blend);
}

// A line of the pen's width. Straight one-pixel lines go into the pixels as the paint engine
// draws them without antialiasing (from the pixel of one end to the pixel of the other): it
// hands a long vertical line to a thread pool whose start costs more than the line.
void Line(Frame& f, QPointF a, QPointF b, const QColor& color) {
  const bool straight = a.x() == b.x() || a.y() == b.y();
  if (!f.image || !straight || f.sx > 1 || f.sy > 1) {
    f.p.setPen(QPen(color, f.sx));
    f.p.drawLine(a, b);
    return;
  }
  const int left = std::max(0, static_cast<int>(std::floor(std::min(a.x(), b.x()))));
  const int right = std::min(f.image->width() - 1, static_cast<int>(std::floor(std::max(a.x(), b.x()))));
  const int top = std::max(0, static_cast<int>(std::floor(std::min(a.y(), b.y()))));
  const int bottom = std::min(f.image->height() - 1, static_cast<int>(std::floor(std::max(a.y(), b.y()))));
  const PixelBlend blend(color);
  for (int y = top; y <= bottom; ++y) BlendRow(reinterpret_cast<QRgb*>(f.image->scanLine(y)), left, right + 1, blend);
}

// A translucent colour as it shows over white.
QColor OverWhite(const QColor& color) { return QColor(PixelBlend(color).Over(0xFFFFFFFFu)); }

// The largest pixel size up to `wanted` at which every text fits the width beside it.
double FittingPx(const Frame& f, double wanted, const std::vector<std::pair<QString, double>>& texts) {
  double px = wanted;
  const QFontMetricsF metrics = MetricsOf(f, ArialFont(wanted));
  for (const auto& [text, width] : texts) {
    const double needed = metrics.horizontalAdvance(text);
    if (needed > width && needed > 0) px = std::min(px, std::floor(wanted * width / needed));
  }
  return std::max(px, 1.0);
}

// A text of the header's one-line layout: its cell in ninths of the width and its row.
struct HeaderText {
  double from, width, row;
  QString text;
};

// Row 2's texts, then each channel's row of eight: name, unit, and the three words and values.
std::vector<HeaderText> OneLineHeaderTexts(const Frame& f) {
  const std::size_t c = f.stats.ChannelCount;
  std::vector<HeaderText> texts = {
      {0, 2, 2, Printf("%d channels", static_cast<int>(c))},
      {2, 1, 2, Printf("%d logs", static_cast<int>(f.stats.SampleCount))},
      {3, 1, 2, QStringLiteral("Begin:")},
      {4, 2, 2, Utf8(ShownText(f.stats.BeginTime))},
      {6, 1, 2, QStringLiteral("End:")},
      {7, 2, 2, Utf8(ShownText(f.stats.EndTime))},
  };
  for (std::size_t k = 0; k < c; ++k) {
    const double row = static_cast<double>(k + 3);
    const ChannelInfo& info = f.log.channels[k];
    texts.push_back({1, 1, row, Outside(ChannelName(f.log, k))});
    texts.push_back({2, 1, row, Utf8(ChannelDisplayOf(f.log, k).label)});
    texts.push_back({3, 1, row, QStringLiteral("Maximum")});
    texts.push_back({4, 1, row, ValueText(f.stats.StatMax[k], info.Decimals)});
    texts.push_back({5, 1, row, QStringLiteral("Minimum")});
    texts.push_back({6, 1, row, ValueText(f.stats.StatMin[k], info.Decimals)});
    texts.push_back({7, 1, row, QStringLiteral("Average")});
    texts.push_back({8, 1, row, ValueText(f.stats.StatAverage[k], info.Decimals)});
  }
  return texts;
}

// A cell of the stacked header, which a narrow picture uses: the same texts on two lines per
// channel (name and unit, then the words and values) and two for the log's count and times.
struct StackedCell {
  QString text;
  bool value = false;            // on the value cells' fill
  std::optional<std::size_t> swatch;  // the channel's colour instead of a text
};

std::vector<std::vector<StackedCell>> StackedHeaderRows(const Frame& f) {
  const std::vector<HeaderText> t = OneLineHeaderTexts(f);
  const auto word = [&](std::size_t i) { return StackedCell{t[i].text, false, std::nullopt}; };
  const auto value = [&](std::size_t i) { return StackedCell{t[i].text, true, std::nullopt}; };
  std::vector<std::vector<StackedCell>> rows = {{word(0), value(1)}, {word(2), value(3), word(4), value(5)}};
  for (std::size_t k = 0; k < f.stats.ChannelCount; ++k) {
    const std::size_t i = 6 + 8 * k;
    rows.push_back({StackedCell{QString(), false, k}, word(i), word(i + 1)});
    rows.push_back({word(i + 2), value(i + 3), word(i + 4), value(i + 5), word(i + 6), value(i + 7)});
  }
  return rows;
}

// The width a stacked cell needs at the smallest header size.
double StackedCellWidth(const Frame& f, const QFontMetricsF& smallest, const StackedCell& cell) {
  const double pad = 4 * f.sx;
  return cell.swatch ? 2.5 * smallest.height() : smallest.horizontalAdvance(cell.text) + 2 * pad;
}

// The header's rows: its height sets where the plot begins.
void LayOutHeader(Frame& f) {
  const std::size_t c = f.stats.ChannelCount;
  const double rows = static_cast<double>(c + 3);
  double band = c <= 2 ? f.H / 6 : c <= 4 ? f.H / 4 : f.H / 3;
  // A low picture keeps rows its smallest texts fit in, up to half the picture.
  const double smallestRow = std::ceil(1.5 * kSmallestHeaderPx * f.sy);
  band = std::max(band, std::min(f.H / 2, rows * smallestRow));
  f.r = band / rows;
  f.bandBottom = f.T + band;
  // A picture too narrow for the one-line texts stacks them when that fits every text and
  // leaves the plot half the height.
  const double pad = 4 * f.sx;
  std::vector<std::pair<QString, double>> widths;
  for (const HeaderText& t : OneLineHeaderTexts(f)) widths.emplace_back(t.text, t.width * f.W / 9 - 2 * pad);
  if (FittingPx(f, f.r / 1.5, widths) >= kSmallestHeaderPx * f.sy) return;
  const QFontMetricsF smallest = MetricsOf(f, ArialFont(kSmallestHeaderPx * f.sy));
  for (const std::vector<StackedCell>& row : StackedHeaderRows(f)) {
    double needed = 0;
    for (const StackedCell& cell : row) needed += StackedCellWidth(f, smallest, cell);
    if (needed > f.W) return;
  }
  const double stackedRows = static_cast<double>(2 * c + 4);
  const double r = std::max(smallestRow, band / stackedRows);
  if (stackedRows * r > f.H / 2) return;
  f.stackedHeader = true;
  f.r = r;
  f.bandBottom = f.T + stackedRows * r;
}

void DrawStackedHeader(Frame& f) {
  const double r = f.r;
  const double pad = 4 * f.sx;
  Fill(f, QRectF(f.L, f.T, f.W, 2 * r), Qt::white);
  const QString title = TitleText(f.log);
  Text(f, QRectF(f.L, f.T, f.W, 2 * r), Qt::AlignCenter, title,
       ArialFont(FittingPx(f, r / 1.3, {{title, f.W - 2 * pad}})), GraphLabel::Kind::Header);
  Fill(f, QRectF(f.L, f.T + 2 * r, f.W, f.bandBottom - f.T - 2 * r), kHeaderRowsBackground);
  ClearRowsTo(f, static_cast<int>(std::ceil(f.bandBottom)) + 1);

  // Each row's cells share its width as they need it.
  const QFontMetricsF smallest = MetricsOf(f, ArialFont(kSmallestHeaderPx * f.sy));
  std::vector<std::pair<QRectF, QString>> texts;
  std::vector<std::pair<double, double>> verticals;  // x, row top
  const std::vector<std::vector<StackedCell>> rows = StackedHeaderRows(f);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double top = f.T + static_cast<double>(i + 2) * r;
    double needed = 0;
    for (const StackedCell& cell : rows[i]) needed += StackedCellWidth(f, smallest, cell);
    double x = f.L;
    for (const StackedCell& cell : rows[i]) {
      const double width = StackedCellWidth(f, smallest, cell) * f.W / needed;
      const QRectF box(x, top, width, r);
      if (cell.swatch) {
        Fill(f, QRectF(x + width / 4, top + r / 6, width / 2, r - r / 3), ChannelColor(*cell.swatch));
      } else {
        if (cell.value) Fill(f, box, kValueCellFill);
        texts.emplace_back(box, cell.text);
      }
      if (x > f.L) verticals.emplace_back(x, top);
      x += width;
    }
  }
  std::vector<std::pair<QString, double>> widths;
  for (const auto& [box, text] : texts) widths.emplace_back(text, box.width() - 2 * pad);
  const QFont font = ArialFont(std::min(r / 1.5, std::max(FittingPx(f, r / 1.5, widths), kSmallestHeaderPx * f.sy)));
  const QFontMetricsF metrics = MetricsOf(f, font);
  for (const auto& [box, text] : texts) {
    Text(f, box, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, box.width() - 2 * pad), font,
         GraphLabel::Kind::Header);
  }
  for (std::size_t j = 2; j <= rows.size() + 2; ++j) {
    const double y = f.T + static_cast<double>(j) * r;
    Line(f, QPointF(f.L, y), QPointF(f.R, y), kGridColor);
  }
  for (const auto& [x, top] : verticals) Line(f, QPointF(x, top), QPointF(x, top + r), kGridColor);
  for (const double x : {f.L, f.R - 1}) Line(f, QPointF(x, f.T + 2 * r), QPointF(x, f.bandBottom), kGridColor);
}

void DrawHeader(Frame& f) {
  if (f.stackedHeader) {
    DrawStackedHeader(f);
    return;
  }
  const std::size_t c = f.stats.ChannelCount;
  const double band = f.bandBottom - f.T;
  const double r = f.r;
  const double ninth = f.W / 9;
  const double pad = 4 * f.sx;
  Fill(f, QRectF(f.L, f.T, f.W, 2 * r), Qt::white);
  const QString title = TitleText(f.log);
  // An incomplete download or an import says so under the title; other logs keep the title
  // centred in both rows.
  QString marks;
  if (f.log.completeness) marks = QString::fromStdString(CompletenessText(*f.log.completeness));
  if (f.log.origin) {
    if (!marks.isEmpty()) marks += QStringLiteral("; ");
    marks += QString::fromStdString(ShownText(OriginText(*f.log.origin)));
  }
  if (marks.isEmpty()) {
    Text(f, QRectF(f.L, f.T, f.W, 2 * r), Qt::AlignCenter, title,
         ArialFont(FittingPx(f, r / 1.3, {{title, f.W - 2 * pad}})), GraphLabel::Kind::Header);
  } else {
    Text(f, QRectF(f.L, f.T, f.W, r), Qt::AlignCenter, title,
         ArialFont(FittingPx(f, r / 1.3, {{title, f.W - 2 * pad}})), GraphLabel::Kind::Header);
    Text(f, QRectF(f.L, f.T + r, f.W, r), Qt::AlignCenter, marks,
         ArialFont(FittingPx(f, r / 1.5, {{marks, f.W - 2 * pad}})), GraphLabel::Kind::Header);
  }

  Fill(f, QRectF(f.L, f.T + 2 * r, f.W, band - 2 * r), kHeaderRowsBackground);
  // The two fills lay the ground of their rows; the header's lines run along the band's last row.
  ClearRowsTo(f, static_cast<int>(std::ceil(f.bandBottom)) + 1);
  const auto cell = [&](double from, double width, double row) {
    return QRectF(f.L + from * ninth, f.T + row * r, width * ninth, r);
  };
  // Every cell's text, then one size for all that fits the narrowest.
  struct CellText {
    QRectF box;
    QString text;
  };
  std::vector<CellText> cells;
  for (const HeaderText& t : OneLineHeaderTexts(f)) cells.push_back({cell(t.from, t.width, t.row), t.text});
  Fill(f, cell(2, 1, 2), kValueCellFill);
  Fill(f, cell(4, 2, 2), kValueCellFill);
  Fill(f, cell(7, 2, 2), kValueCellFill);
  for (std::size_t k = 0; k < c; ++k) {
    const double row = static_cast<double>(k + 3);
    const double top = f.T + row * r;
    Fill(f, QRectF(f.L + f.W / 27, top + r / 6, f.W / 27, r - r / 3), ChannelColor(k));
    for (double col : {4.0, 6.0, 8.0}) Fill(f, cell(col, 1, row), kValueCellFill);
  }
  std::vector<std::pair<QString, double>> widths;
  for (const CellText& t : cells) widths.emplace_back(t.text, t.box.width() - 2 * pad);
  // Below the smallest readable size a text is shortened to its cell instead.
  const double fitting = FittingPx(f, r / 1.5, widths);
  const QFont cellFont = ArialFont(std::min(r / 1.5, std::max(fitting, kSmallestHeaderPx * f.sy)));
  const bool everyTextFits = fitting == r / 1.5;  // measured in this very font
  const QFontMetricsF metrics = MetricsOf(f, cellFont);
  for (const CellText& t : cells) {
    Text(f, t.box, Qt::AlignCenter,
         everyTextFits ? t.text : metrics.elidedText(t.text, Qt::ElideRight, t.box.width() - 2 * pad), cellFont,
         GraphLabel::Kind::Header);
  }

  for (std::size_t j = 2; j <= c + 3; ++j) {
    const double y = f.T + static_cast<double>(j) * r;
    Line(f, QPointF(f.L, y), QPointF(f.R, y), kGridColor);
  }
  for (int j = 0; j <= 9; ++j) {
    const double x = f.L + j * ninth;
    const double from = (j == 1 || j == 5 || j == 8) ? f.T + 3 * r : f.T + 2 * r;
    Line(f, QPointF(x, from), QPointF(x, f.bandBottom), kGridColor);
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
  Line(f, QPointF(x, top), QPointF(x, bottom), kAxisColor);
  const double sx = f.sx, sy = f.sy;
  FillShape(f, QPolygonF({QPointF(x, top), QPointF(x - 6 * sx, top + 10 * sy),
                          QPointF(x, top + 6 * sy), QPointF(x + 6 * sx, top + 10 * sy)}));
  const double end = f.R - f.u / 4;
  Line(f, QPointF(x, bottom), QPointF(end, bottom), kAxisColor);
  FillShape(f, QPolygonF({QPointF(end, bottom), QPointF(end - 10 * sx, bottom - 5 * sy),
                          QPointF(end - 6 * sx, bottom), QPointF(end - 10 * sx, bottom + 5 * sy)}));
}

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

double YOfTick(const ValueTicks& ticks, int i, double top, double bottom) {
  return bottom - (bottom - top) * i / (ticks.count - 1);
}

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

// Where the time axis puts a clock time (seconds as SampleSeconds gives them).
using TimeToX = std::function<double(std::int64_t)>;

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

// The time axis of the layouts that place row i at plotLeft + i * step: a tick's time lies
// between the rows around it.
struct RowIndexTimeAxis {
  double step = 0;
  TimeTicks ticks;
  std::vector<double> xs;
};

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

// Where row i's point lies on an axis that spaces the rows evenly.
auto XByRowIndex(const Frame& f, const RowIndexTimeAxis& axis) {
  return [left = f.plotLeft, step = axis.step](std::size_t i) { return left + static_cast<double>(i) * step; };
}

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

CurveArea CurveAreaOf(const Frame& f) {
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
// About a tenth of a millisecond of blending.
constexpr std::size_t kPixelsWorthAThread = 100000;

// Cuts the spans of the curves in their order into bands of kCurveBandRows rows, ordered by band
// and in each band as they came (a counting sort, which keeps the curves' order).
CurveSpans CutIntoBands(const CurveSpans& spans, int height) {
  std::vector<std::uint32_t> perBand(static_cast<std::size_t>(height / kCurveBandRows + 2), 0);
  for (const CurveSpan& span : spans) {
    for (int band = span.top / kCurveBandRows; band <= span.bottom / kCurveBandRows; ++band) ++perBand[band + 1];
  }
  for (std::size_t b = 1; b < perBand.size(); ++b) perBand[b] += perBand[b - 1];
  CurveSpans pieces(perBand.back());
  for (const CurveSpan& span : spans) {
    for (int band = span.top / kCurveBandRows; band <= span.bottom / kCurveBandRows; ++band) {
      pieces[perBand[band]++] = {span.column, std::max(span.top, band * kCurveBandRows),
                                 std::min(span.bottom, band * kCurveBandRows + kCurveBandRows - 1), span.curve};
    }
  }
  return pieces;
}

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

// Fills the curves' pixels with their channels' colours, later curves over earlier ones.
void PaintCurves(Frame& f, const std::vector<CurveAxis>& curves, const CurveSpans& pieces) {
  if (!f.image) {
    for (const CurveSpan& span : pieces) {
      f.p.fillRect(QRect(span.column, span.top, 1, span.bottom - span.top + 1),
                   ChannelColor(curves[span.curve].channel));
    }
    return;
  }
  // Straight into the pixels: thousands of one-pixel-wide fills through the paint engine cost
  // more than the whole picture.
  std::vector<PixelBlend> blends;
  for (const CurveAxis& curve : curves) blends.emplace_back(ChannelColor(curve.channel));
  uchar* bits = f.image->bits();
  const qsizetype stride = f.image->bytesPerLine();
  const auto blendAll = [&blends, bits, stride](std::span<const CurveSpan> part) {
    for (const CurveSpan& piece : part) {
      const PixelBlend blend = blends[piece.curve];  // a copy: the pixels written cannot alias it
      uchar* at = bits + piece.top * stride + static_cast<qsizetype>(piece.column) * 4;
      int rows = piece.bottom - piece.top + 1;
#if defined(__SSE2__)
      // Four rows at a time.
      for (; rows >= 4; rows -= 4, at += 4 * stride) {
        auto* p0 = reinterpret_cast<QRgb*>(at);
        auto* p1 = reinterpret_cast<QRgb*>(at + stride);
        auto* p2 = reinterpret_cast<QRgb*>(at + 2 * stride);
        auto* p3 = reinterpret_cast<QRgb*>(at + 3 * stride);
        const __m128i out = blend.Over(_mm_set_epi32(static_cast<int>(*p3), static_cast<int>(*p2),
                                                     static_cast<int>(*p1), static_cast<int>(*p0)));
        *p0 = static_cast<QRgb>(_mm_cvtsi128_si32(out));
        *p1 = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 1)));
        *p2 = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 2)));
        *p3 = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 3)));
      }
#endif
      for (; rows > 0; --rows, at += stride) {
        QRgb& px = *reinterpret_cast<QRgb*>(at);
        px = blend.Over(px);
      }
    }
  };
  // Bands share no pixels: the later ones, about half the pixels, are blended beside, when
  // there are enough to be worth waking a thread.
  std::size_t total = 0;
  for (const CurveSpan& piece : pieces) total += static_cast<std::size_t>(piece.bottom - piece.top + 1);
  if (total < kPixelsWorthAThread) {
    blendAll(pieces);
    return;
  }
  std::size_t half = 0;
  for (std::size_t sum = 0; half < pieces.size() && 2 * sum < total; ++half) {
    sum += static_cast<std::size_t>(pieces[half].bottom - pieces[half].top + 1);
  }
  while (half < pieces.size() && half > 0 &&
         pieces[half].top / kCurveBandRows == pieces[half - 1].top / kCurveBandRows) {
    ++half;
  }
  const std::span<const CurveSpan> all(pieces);
  WorkAside<bool> later([&] {
    blendAll(all.subspan(half));
    return true;
  });
  blendAll(all.first(half));
  later.Take();
}

// The curves' pixels, worked out beside the drawing from the moment this is called, so that the
// painter draws the grid and the labels meanwhile.
template <typename XOf>
WorkAside<CurveSpans> PlanCurvesAside(const Frame& f, std::vector<CurveAxis> curves, XOf xOf,
                                      bool xNeverGoesBack) {
  return WorkAside<CurveSpans>([&log = f.log, area = CurveAreaOf(f), curves = std::move(curves), xOf, xNeverGoesBack] {
    return PlanCurves(log, area, curves, xOf, xNeverGoesBack);
  });
}

CurveAxis AxisFor(std::size_t channel, const ValueTicks& ticks, double plotTop, double plotBottom) {
  const double range = ticks.Last() - ticks.first;
  return {channel, ticks.first, range == 0 ? 0.0 : (plotBottom - plotTop) / range, plotBottom};
}

// The y of a value on a curve's axis.
double YOf(const CurveAxis& c, double value) { return c.plotBottom - (value - c.valueBottom) * c.pixelsPerUnit; }

// A thin band beyond each alarm limit of the curves, tinted in the channel's colour: under the
// curves, so that a sample just outside stands on a coloured ground while the plot stays clear.
void DrawLimitTints(Frame& f, const std::vector<CurveAxis>& curves, double top, double bottom) {
  if (!f.options.limitLines) return;
  const double band = 6 * f.sy;
  for (const CurveAxis& c : curves) {
    if (!f.log.Visible[c.channel] || c.pixelsPerUnit <= 0) continue;
    const ChannelRgba rgb = ChannelColorOf(c.channel);
    const QColor tint(rgb.red, rgb.green, rgb.blue, 36);
    const AlarmLimits& limits = f.log.limits[c.channel];
    if (limits.high) {
      const double y = std::clamp(YOf(c, *limits.high), top, bottom);
      const double from = std::max(top, y - band);
      if (y > from) Fill(f, QRectF(f.plotLeft, from, f.plotRight - f.plotLeft, y - from), tint);
    }
    if (limits.low) {
      const double y = std::clamp(YOf(c, *limits.low), top, bottom);
      const double to = std::min(bottom, y + band);
      if (to > y) Fill(f, QRectF(f.plotLeft, y, f.plotRight - f.plotLeft, to - y), tint);
    }
  }
}

// Each alarm limit as a dashed line across the plot in the channel's colour, over the curves.
void DrawLimitLines(Frame& f, const std::vector<CurveAxis>& curves, double top, double bottom) {
  if (!f.options.limitLines) return;
  for (const CurveAxis& c : curves) {
    if (!f.log.Visible[c.channel] || c.pixelsPerUnit <= 0) continue;
    const ChannelRgba rgb = ChannelColorOf(c.channel);
    QPen pen(QColor(rgb.red, rgb.green, rgb.blue), 2 * f.sy, Qt::CustomDashLine);
    pen.setDashPattern({4, 3});
    pen.setCapStyle(Qt::FlatCap);
    f.p.setPen(pen);
    for (const std::optional<float>& limit : {f.log.limits[c.channel].low, f.log.limits[c.channel].high}) {
      if (!limit) continue;
      const double y = YOf(c, *limit);
      if (y < top - 0.5 || y > bottom + 0.5) continue;
      f.p.drawLine(QPointF(f.plotLeft, y), QPointF(f.plotRight, y));
    }
  }
}

// With the limit lines off, a log's limits still show: a note right-aligned in `room` (the
// plot's top or a band's title row) says which they are and whether the values shown crossed
// them.
void DrawLimitsNote(Frame& f, const std::vector<std::size_t>& channels, const QRectF& room, const QFont& font) {
  if (f.options.limitLines) return;
  const std::string note = LimitsNote(f.log, channels);
  if (note.empty()) return;
  const QFontMetricsF metrics = MetricsOf(f, font);
  const double pad = 4 * f.sx;
  if (room.width() <= 2 * pad || room.height() < LineHeight(f, font)) return;
  // Too long for the room: the verdict alone, shortened only when even that does not fit.
  QString text = QString::fromStdString(note);
  if (metrics.horizontalAdvance(text) > room.width() - 2 * pad) text = QString::fromStdString(LimitsNote(f.log, channels, true));
  text = metrics.elidedText(text, Qt::ElideRight, room.width() - 2 * pad);
  if (text.isEmpty()) return;
  const double width = metrics.horizontalAdvance(text) + 2 * pad;
  const QRectF box(room.right() - width, room.top(), width, LineHeight(f, font));
  Fill(f, box, QColor(255, 255, 255, 220));
  Text(f, box, Qt::AlignCenter, text, font, GraphLabel::Kind::Note);
}

// The note's room inside a plot's top, when the plot is tall enough to keep its curves seen.
QRectF NoteRoomInPlot(const Frame& f, double top, double bottom, const QFont& font) {
  const double lh = LineHeight(f, font);
  if (bottom - top < 4 * lh) return {};
  return QRectF(f.plotLeft + 4 * f.sx, top + 3 * f.sy, f.plotRight - f.plotLeft - 8 * f.sx, lh);
}

// The name tags of the eight-channel loggers: a swatch and the name, in rows above the plot
// from the end of `after` to the plot's right end; y from the legend's first row.
struct LegendEntry {
  std::size_t channel = 0;
  QRectF swatch, box;
  QString name;
};
struct LegendLayout {
  int rows = 0;
  std::vector<LegendEntry> entries;
};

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

PlotRect DrawCommonAxis(Frame& f) {
  const std::size_t c = f.stats.ChannelCount;
  const double area = f.T + f.H - f.bandBottom;
  const QFont labelFont = LabelFont(f, c > 3 ? f.r / 1.2 : f.r / 1.8);
  const double lh = LineHeight(f, labelFont);
  std::vector<CurveAxis> curves;
  for (std::size_t k = 0; k < c; ++k) {
    if (f.log.Visible[k]) curves.push_back({k, 0, 0, 0});
  }
  // Above the plot: the unit, and for eight channels the legend beside it, never taller than
  // a quarter of the plot area.
  const QString unit = Utf8(ChannelDisplayOf(f.log, 0).unit);
  std::vector<std::size_t> all;
  for (std::size_t k = 0; k < c; ++k) all.push_back(k);
  const auto [low, high] = AxisRange(f, all, f.stats.AxisBottom, f.stats.AxisTop);
  double unitRight = 0, above = 0, top = 0, bottom = 0;
  LegendLayout legend;
  ValueTicks values;
  // Twice at most: labels wider than the margin move the plot's edge, and the legend with it.
  for (int pass = 0; pass < 2; ++pass) {
    unitRight = f.plotLeft + 4 * f.sx + MetricsOf(f, labelFont).horizontalAdvance(unit);
    legend = c == kMaxChannels ? LayOutLegend(f, curves, unitRight, labelFont,
                                              std::max(1, static_cast<int>(area / 4 / lh)))
                               : LegendLayout{};
    above = std::max(area / 12, (legend.rows + 0.5) * lh + 10 * f.sy);
    top = f.bandBottom + above;
    bottom = std::min(f.bandBottom + 11 * area / 12, f.T + f.H - TimeLabelSpace(f, labelFont));
    values = ValueTicksFor(f, low, high, top, bottom, labelFont, 11);
    if (!MakeRoomForValueLabels(f, values, labelFont, true)) break;
  }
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

  DrawLimitTints(f, curves, top, bottom);
  PaintCurves(f, curves, curvePixels.Take());
  DrawLimitLines(f, curves, top, bottom);
  DrawLimitsNote(f, all, NoteRoomInPlot(f, top, bottom, labelFont), labelFont);
  DrawLegend(f, legend, top - above + 2 * f.sy, labelFont);
  return {static_cast<int>(f.plotLeft), static_cast<int>(top), static_cast<int>(f.plotRight),
          static_cast<int>(bottom)};
}

PlotRect DrawBands(Frame& f) {
  DrawHeader(f);
  const std::size_t c = f.stats.ChannelCount;
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < c; ++k) {
    if (f.log.Visible[k]) shown.push_back(k);
  }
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
  for (const ValueTicks& values : bandTicks) MakeRoomForValueLabels(f, values, labelFont, true);
  const double width = f.plotRight - f.plotLeft;
  const TimeToX xOf = [&](std::int64_t t) {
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
  const QFont labelFont = LabelFont(f, f.r / 1.8);
  const QFont textFont = LabelFont(f, f.r / 1.7);
  const double v = area / 7;
  const double top = f.bandBottom + std::max(v, LineHeight(f, textFont) + 12 * f.sy);
  const double bottom = std::min(f.T + f.H - v, f.T + f.H - TimeLabelSpace(f, labelFont));
  const auto [tLow, tHigh] = AxisRange(f, {0, 2}, f.stats.AxisBottom, f.stats.AxisTop);
  const auto [hLow, hHigh] = AxisRange(f, {1}, f.stats.HumidityBottom, f.stats.HumidityTop);
  const ValueTicks temperature = ValueTicksFor(f, tLow, tHigh, top, bottom, labelFont, 11);
  const ValueTicks humidity = ValueTicksFor(f, hLow, hHigh, top, bottom, labelFont, 11);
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
  const bool groundLater = pixels && surface == pixels->rect();
  if (!groundLater) painter.fillRect(surface, Qt::white);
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
  Frame f{painter, log, stats, options,
          static_cast<double>(surface.left()), static_cast<double>(surface.top()),
          static_cast<double>(surface.width()), static_cast<double>(surface.height()),
          static_cast<double>(surface.left() + surface.width()), scale.sx, scale.sy};
  f.image = pixels;
  if (groundLater) f.clearedRows = 0;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBackgroundMode(Qt::TransparentMode);
  LayOutHeader(f);
  f.u = f.W / 7;
  f.plotLeft = f.L + f.u / 2;
  f.plotRight = f.L + 6.5 * f.u;
  PlotRect plot;
  switch (stats.LayoutMode) {
    case kLayoutBands: plot = DrawBands(f); break;
    case kLayoutTempHumidity: plot = DrawTempHumidity(f); break;
    default: plot = DrawCommonAxis(f); break;
  }
  ClearRowsTo(f, std::numeric_limits<int>::max());  // a layout with nothing to show
  painter.restore();
  return plot;
}

}  // namespace datrel
