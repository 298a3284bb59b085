// The header band of the graph: the title, the log's count and times, and each channel's row
// of name, unit and statistics; stacked on two lines per channel in a narrow picture.
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/shown_text.h"
#include "views/channel_name.h"
#include "views/graph_drawing_frame.h"
#include "views/graph_pixels.h"

namespace datrel::drawing {
namespace {

// The title row: the logger's name and serial number.
QString TitleText(const LogView& log) {
  return Outside(log.identity.NameText()) + QStringLiteral(" Logs Graph (SN:") +
         Outside(log.identity.LoggerIdText()) + QStringLiteral(")");
}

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace datrel::drawing
