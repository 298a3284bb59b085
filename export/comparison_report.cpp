/*
 * Draws the comparison report as a PDF: facts and a ranked table first, then the curves of the
 * logs in one graph, then the footers. WriteComparisonReport checks the input, makes the pages and
 * carries a row counter through DrawFirst and DrawMore until the table is done. ComparisonPages
 * does the drawing and relies on those checks when it dereferences the figures and the period.
 * ThinnedSeries reduces a log to a few points per pixel column before Graph strokes it.
 */
#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "export/comparison_export.h"
#include "export/pdf_document.h"
#include "export/pdf_export.h"
#include "export/report_export.h"
#include "export/report_page.h"
#include "views/compared_log.h"
#include "views/log_summary.h"

namespace datrel {

using namespace report;

namespace {

constexpr double kTableHeaderHeight = 15;
// Holds two lines of text: the figures, and below them the file name and the times of the
// extremes.
constexpr double kTableRowHeight = 22;
constexpr double kGraphHeight = 300;  // the overlay needs this much room on a page

// A log's curve thinned to the pixel columns of the time axis: per column its lowest and
// highest number in row order; a value that is not a number breaks the curve.
struct CurvePoint {
  // Index of the pixel column, a whole number kept as double for the arithmetic in Graph.
  double column = 0;
  float value = 0;
  // True where the pen is lifted: at the first point and after a gap.
  bool startsLine = false;
};

// Needs both ends of the period set and at least one column, since the last column is columns - 1.
// Gives at most two points per unbroken run in a column, so a year of rows costs no more than the
// width of the plot allows.
std::vector<CurvePoint> ThinnedSeries(const ChannelSeries& s, const ComparisonPeriod& period, std::size_t columns) {
  std::vector<CurvePoint> out;
  const std::int64_t begin = *period.from;
  // At least 1, so that a period of a single moment does not divide by zero.
  const double span = static_cast<double>(std::max<std::int64_t>(1, *period.to - begin));
  const auto last = static_cast<double>(columns - 1);
  const std::size_t rows = std::min(s.seconds.size(), s.values.size());
  bool broken = true;
  // The rows gathered for the current column: low and high are row indexes, not values, so that
  // flush can put them back in time order.
  struct Run {
    double column = -1;
    std::size_t low = 0, high = 0;
    bool any = false;
  } run;
  const auto flush = [&] {
    if (!run.any) return;
    // The earlier of the two extremes goes first, so the line rises or falls as the log did. For
    // 5, 9, 2 in one column the points are 9, then 2.
    const std::size_t a = std::min(run.low, run.high), b = std::max(run.low, run.high);
    out.push_back({run.column, s.values[a], broken});
    // When one row is both lowest and highest, a single point is enough.
    if (b != a) out.push_back({run.column, s.values[b], false});
    broken = false;
    run.any = false;
  };
  for (std::size_t row = 0; row < rows; ++row) {
    const std::int64_t t = s.seconds[row];
    if (t < begin || t > *period.to) continue;
    const float v = s.values[row];
    if (!std::isfinite(v)) {
      // Flushed before broken is set, so the values before the gap still join the curve they
      // belong to.
      flush();
      broken = true;
      continue;
    }
    // A moment at the very end of the period works out to column `columns`, one past the last, and
    // is clamped back. With 100 columns over 1000 seconds, second 995 falls in column 99 and
    // second 1000 is moved there from 100.
    const double column =
        std::clamp(std::floor(static_cast<double>(t - begin) / span * static_cast<double>(columns)), 0.0, last);
    if (run.any && column != run.column) flush();
    if (!run.any) {
      run = {column, row, row, true};
      continue;
    }
    if (v < s.values[run.low]) run.low = row;
    if (v > s.values[run.high]) run.high = row;
  }
  // The last column has no later row to push it out.
  flush();
  return out;
}

// Lays out the table and the graph. Logs keep their index in the input for colours and titles;
// only order_ knows the rank. It keeps references to the input and the fonts, so both must outlive
// it.
class ComparisonPages {
 public:
  ComparisonPages(const ComparisonReportInput& in, const Fonts& fonts) : in_(in), fonts_(fonts) {
    // Converted once, since the page text is drawn in WinAnsi while the input is UTF-8.
    unit_ = WinAnsiOf(in.unit);
    order_.resize(in.labels.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // Ranked by the maximum, highest first; equal maxima in the order given.
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return in.comparison->logs[a]->max > in.comparison->logs[b]->max;
    });
  }

  // The summary and the first rows of the table; returns how far down the page it went.
  double DrawFirst(PageWriter& page, std::size_t& row) {
    page.Text(kLeft, kTopBaseline, std::string(kComparisonReportTitle), {fonts_.bold, 18});
    double y = Facts(page, kTopBaseline - 24);
    return Table(page, y - 12, row);
  }

  // More rows of the table on a page of their own.
  double DrawMore(PageWriter& page, std::size_t& row) {
    page.Text(kLeft, kTopBaseline, std::string(kComparisonReportTitle) + " (continued)", {fonts_.bold, 11});
    return Table(page, kTopBaseline - 14, row);
  }

  std::size_t Logs() const { return order_.size(); }

  // How many table rows fit between `top` and the page's foot.
  static std::size_t RowsFitting(double top) {
    // What is left for rows once the header is drawn. With 100 points of room, 4 rows of 22 fit;
    // below 22 the answer is 0, which also keeps a negative room from being cast to an unsigned
    // count.
    const double room = top - kTableHeaderHeight - kBodyBottom;
    return room < kTableRowHeight ? 0 : static_cast<std::size_t>(room / kTableRowHeight);
  }

  void Graph(PageWriter& page, double top, double bottom);

  // With the most decimals any log shows, so that a spread between two logs is not rounded away.
  std::string Value(double v) const {
    std::string text = ValueText(v, Decimals());
    return unit_.empty() ? text : text + " " + unit_;
  }

 private:
  int Decimals() const {
    int most = 1;
    // Only 2 and 3 count as given; any other setting counts as 1. With logs of 1 and 2 decimals a
    // spread of 0.05 is shown as 0.05.
    for (const ComparedLogLabel& l : in_.labels) most = std::max(most, l.decimals == 2 || l.decimals == 3 ? l.decimals : 1);
    return most;
  }
  std::string Title(std::size_t log) const { return WinAnsiOf(ComparedLogTitle(in_.labels[log])); }

  double Facts(PageWriter& page, double top) {
    const Font label{fonts_.bold, 9};
    const Font value{fonts_.regular, 9};
    double y = top;
    const auto row = [&](const char* name, const std::string& text) {
      page.Text(kLeft, y, name, label);
      // The value column starts 90 points in, and its text is limited to the width left up to the
      // right margin.
      page.Text(kLeft + 90, y, text, value, Align::Left, kRight - kLeft - 90);
      y -= 12;
    };
    const Comparison& c = *in_.comparison;
    row("Period", MomentText(*in_.period.from) + " to " + MomentText(*in_.period.to));
    row("Logs", std::to_string(order_.size()));
    std::string limits = "No limits";
    if (in_.limits.low || in_.limits.high) {
      limits = "Low " + (in_.limits.low ? Value(*in_.limits.low) : std::string(kDash)) + ", high " +
               (in_.limits.high ? Value(*in_.limits.high) : std::string(kDash));
    }
    row("Limits", limits);
    const auto extreme = [&](const char* name, const std::optional<ComparedValue>& v) {
      row(name, v ? Title(v->log) + ": " + Value(v->value) + " at " + MomentText(v->time) : std::string(kDash));
    };
    extreme("Hottest", c.hottest);
    extreme("Coldest", c.coldest);
    std::string spread(kDash);
    if (c.largestSpread) {
      const ComparedSpread& s = *c.largestSpread;
      spread = Value(s.value) + " at " + MomentText(s.time) + ", " + Title(s.highest) + " above " + Title(s.lowest);
    }
    row("Largest spread", spread);
    // The last row already moved y down by 12; adding it back returns the baseline of the last
    // line drawn.
    return y + 12;
  }

  // Rows from `row` on while they fit; returns the table's bottom edge.
  double Table(PageWriter& page, double top, std::size_t& row) {
    struct Column {
      const char* title;
      double width;
    };
    // The widths add up to 515 points, while the frame and the rules run from kLeft to kRight: a
    // change to one width has to be made up by another.
    static constexpr Column kColumns[] = {
        {"Rank", 26},    {"Logger", 131},    {"Samples", 40},    {"Minimum", 70},   {"Maximum", 70},
        {"Average", 44}, {"MKT", 40},        {"Time below", 47}, {"Time above", 47},
    };
    constexpr double kPad = 3;
    // Left edges of the columns, with one more entry for the right edge of the last; the loop
    // below sums the widths.
    double edges[std::size(kColumns) + 1]{kLeft};
    for (std::size_t k = 0; k < std::size(kColumns); ++k) edges[k + 1] = edges[k] + kColumns[k].width;
    // `row` must not exceed the number of logs, or the unsigned difference wraps.
    const std::size_t count = std::min(RowsFitting(top), order_.size() - row);
    const double bottom = top - kTableHeaderHeight - kTableRowHeight * static_cast<double>(count);
    page.Box(kLeft, top - kTableHeaderHeight, kRight - kLeft, kTableHeaderHeight, kHeaderShade);
    for (std::size_t k = 0; k < std::size(kColumns); ++k) {
      page.Text(edges[k] + kPad, top - kTableHeaderHeight + 4.5, kColumns[k].title, {fonts_.bold, 7.5}, Align::Left,
                kColumns[k].width - 2 * kPad);
    }
    page.Frame(kLeft, bottom, kRight - kLeft, top - bottom, 0.6, kBlack);
    page.Line(kLeft, top - kTableHeaderHeight, kRight, top - kTableHeaderHeight, 0.6, kBlack);
    const Font value{fonts_.regular, 8};
    const Font when{fonts_.regular, 6.2};
    // `row` is the caller's counter: moving it here is what lets the next page go on where this
    // one stopped.
    for (std::size_t i = 0; i < count; ++i, ++row) {
      const std::size_t log = order_[row];
      const ComparedFigures& f = *in_.comparison->logs[log];
      // Cells use the decimals of their own log, unlike the facts above the table, which share the
      // largest number.
      const int decimals = in_.labels[log].decimals;
      const double rowTop = top - kTableHeaderHeight - kTableRowHeight * static_cast<double>(i);
      const double first = rowTop - 9.5, second = rowTop - 18;
      if (i > 0) page.Line(kLeft, rowTop, kRight, rowTop, 0.3, kRuleGrey);
      const auto cell = [&](std::size_t k, const std::string& text, double y, const Font& font) {
        page.Text(edges[k] + kPad, y, text, font, Align::Left, kColumns[k].width - 2 * kPad);
      };
      const auto seconds = [](const std::optional<double>& s) { return s ? DurationText(*s) : std::string(kDash); };
      cell(0, std::to_string(row + 1), first, value);
      // The colour follows the log's place in the input, not its rank, so that it matches the
      // legend and the curve.
      page.Box(edges[1] + kPad, first - 0.5, 6, 6, ChannelRgb(log));
      page.Text(edges[1] + kPad + 9, first, Title(log), value, Align::Left, kColumns[1].width - 2 * kPad - 9);
      cell(1, WinAnsiOf(in_.labels[log].file), second, when);
      cell(2, std::to_string(f.samples), first, value);
      cell(3, ValueText(f.min, decimals), first, value);
      cell(3, MomentText(f.minTime), second, when);
      cell(4, ValueText(f.max, decimals), first, value);
      cell(4, MomentText(f.maxTime), second, when);
      cell(5, ValueText(f.average, decimals), first, value);
      cell(6, f.mkt ? ValueText(*f.mkt, decimals) : std::string(kDash), first, value);
      cell(7, seconds(f.belowLowSeconds), first, value);
      cell(8, seconds(f.aboveHighSeconds), first, value);
    }
    return bottom;
  }

  const ComparisonReportInput& in_;
  const Fonts& fonts_;
  std::string unit_;
  std::vector<std::size_t> order_;
};

// The logs' curves over the period between `top` and `bottom`: a legend, round ticks, a curve
// per log in its colour (dashed from the ninth log on, when the colours repeat) and the limits.
void ComparisonPages::Graph(PageWriter& page, double top, double bottom) {
  const double plotLeft = kLeft + 36;
  std::vector<LegendEntry> legend;
  for (std::size_t log = 0; log < in_.labels.size(); ++log) legend.push_back({Title(log), ChannelRgb(log), log >= kMaxChannels});
  const double y = DrawLegend(page, fonts_, plotLeft, top, legend);
  // The plot starts below the legend, however many lines that took, and leaves 22 points under it
  // for the time axis.
  Plot plot{plotLeft, kRight - 6, y - 8, bottom + 22};
  // A long legend can use up the space; then the legend stands without a plot.
  if (plot.Height() < 40) return;

  bool any = false;
  double low = 0, high = 1;
  const auto cover = [&](double v) {
    // The first value replaces the starting range of 0 to 1, so 0 is not forced into the axis:
    // figures of 20 and 25 give 20 to 25.
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
  };
  for (const std::optional<ComparedFigures>& f : in_.comparison->logs) {
    if (f) cover(f->min), cover(f->max);
  }
  // The limits widen the range too, so their lines fall inside the plot even when no log came near
  // them.
  if (in_.limits.low) cover(*in_.limits.low);
  if (in_.limits.high) cover(*in_.limits.high);
  if (!unit_.empty()) page.Text(kLeft, plot.top + 4, unit_, {fonts_.regular, 7});
  const std::int64_t begin = *in_.period.from;
  // DrawPlotAxes returns the plot to use from here on; YOf must be asked of that one for the
  // curves to agree with the axis.
  plot = DrawPlotAxes(page, fonts_, plot, low, high, begin, std::max<std::int64_t>(0, *in_.period.to - begin));

  BeginPlotCurves(page, plot);
  HPDF_Page p = page.page();
  const double width = plot.Width();
  // A point is 1/72 inch, so a plot 432 points wide is 6 inches and gets 6 * kReportDotsPerInch
  // columns. At least one, as ThinnedSeries requires.
  const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(width * kReportDotsPerInch / 72)));
  const double columnWidth = width / static_cast<double>(columns);
  static constexpr HPDF_UINT16 kRepeatDash[] = {3, 2};
  for (std::size_t log = 0; log < in_.channels.size(); ++log) {
    const std::vector<CurvePoint> points = ThinnedSeries(in_.channels[log].series, in_.period, columns);
    if (log >= kMaxChannels) HPDF_Page_SetDash(p, kRepeatDash, 2, 0);
    StrokeCurve(page, ChannelRgb(log), points.size(), [&](std::size_t i) {
      // Half a column is added to put the point in the middle of its pixel column.
      return PlotPoint{plot.left + (points[i].column + 0.5) * columnWidth, plot.YOf(points[i].value),
                       points[i].startsLine};
    });
  }
  static constexpr HPDF_UINT16 kLimitDash[] = {4, 3};
  // Replaces the dash a repeated colour may have left; the limits come last and so lie over the
  // curves.
  HPDF_Page_SetDash(p, kLimitDash, 2, 0);
  for (const std::optional<float>& limit : {in_.limits.low, in_.limits.high}) {
    if (limit) page.Line(plot.left, plot.YOf(*limit), plot.right, plot.YOf(*limit), 0.9, kOutsideRed);
  }
  EndPlotCurves(page, plot);
}

}  // namespace

Status WriteComparisonReport(const ComparisonReportInput& input, std::string_view chosenPath, std::string& saved) {
  // Set before anything can fail, so the caller has the path on failure as well.
  saved = PdfPathFor(chosenPath);
  const auto failure = [](std::string text) { return Status::Failed(FailureKind::Io, std::move(text)); };
  // The null test comes first because the later conditions read through the pointer. An empty
  // entry in logs is refused here, since the ranking and the table dereference them without
  // asking.
  if (!input.comparison || !input.period.from || !input.period.to || input.labels.size() != input.channels.size() ||
      input.comparison->logs.size() != input.channels.size() ||
      std::any_of(input.comparison->logs.begin(), input.comparison->logs.end(), [](const auto& f) { return !f; })) {
    return Status::Failed(FailureKind::Usage, "the comparison report needs the figures of every log and the period");
  }
  PdfError pdfError;
  // pdfError is declared before the document and so outlives it.
  PdfDocument doc = NewPdfDocument(pdfError);
  if (!doc) return failure("Failed to create pdf document!");
  const Fonts fonts = SetUpReport(doc.get(), kComparisonReportTitle);
  if (!fonts.regular || !fonts.bold || pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));

  // The footers go on last: "Page X of Y" needs the count of pages.
  ComparisonPages pages(input, fonts);
  std::vector<HPDF_Page> drawn;
  const auto newPage = [&]() -> HPDF_Page {
    HPDF_Page page = NewReportPage(doc.get());
    if (page) drawn.push_back(page);
    return page;
  };
  std::size_t row = 0;
  HPDF_Page first = newPage();
  if (!first) return failure("Error: " + PdfErrorText(pdfError));
  double bottom = 0;
  {
    PageWriter page(first);
    bottom = pages.DrawFirst(page, row);
  }
  // Ends only because a fresh page has room for at least one row; a larger header or row height
  // must keep that true.
  while (row < pages.Logs()) {
    HPDF_Page next = newPage();
    if (!next) return failure("Error: " + PdfErrorText(pdfError));
    PageWriter page(next);
    bottom = pages.DrawMore(page, row);
  }
  // The graph shares the last table page when at least 300 points are free under the table;
  // otherwise it gets a page of its own from the top.
  HPDF_Page graphPage = drawn.back();
  double graphTop = bottom - 14;
  if (graphTop - kBodyBottom < kGraphHeight) {
    graphPage = newPage();
    if (!graphPage) return failure("Error: " + PdfErrorText(pdfError));
    graphTop = kTopBaseline;
  }
  {
    PageWriter page(graphPage);
    pages.Graph(page, graphTop, kBodyBottom + 4);
  }
  // The footer says what the pages compare, as the cold-chain report's names its log.
  const std::string footerName = WinAnsiOf(std::string(kComparisonReportTitle) + " of " +
                                           std::to_string(input.labels.size()) + " logs, " +
                                           MomentText(*input.period.from) + " to " + MomentText(*input.period.to));
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    PageWriter page(drawn[k]);
    Footer(page, fonts, footerName, k + 1, drawn.size());
  }
  // The drawing calls above are not checked one by one; an error recorded along the way is caught
  // here, before anything is saved.
  if (pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));
  return SavePdfDocument(doc.get(), pdfError, saved);
}

}  // namespace datrel
