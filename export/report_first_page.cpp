/*
 * Lays out page 1 from the top down. Each section takes the y to start at and returns the y it
 * ended at, so a longer table or verdict list pushes down what follows, and the graph gets the
 * height that remains. PDF coordinates grow upwards, so moving down is a subtraction. The sections
 * read the same log, summary and texts and draw through one PageWriter, whose record of the
 * current font and colours has to match the page.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "export/report_page.h"
#include "export/table_text.h"
#include "views/axis_ticks.h"
#include "views/channel_name.h"
#include "views/figure_text.h"
#include "views/statistics.h"

namespace datrel::report {
namespace {

// Holds only references and lives for one DrawFirstPage call, so the arguments of that call
// outlast it.
class FirstPage {
 public:
  FirstPage(PageWriter& page, const Fonts& fonts, const LogView& log, const LogSummary& summary,
            const std::vector<ChannelTexts>& texts)
      : page_(page), fonts_(fonts), log_(log), summary_(summary), texts_(texts) {}

  // The calls must keep this order, as each start depends on the section before. With two
  // channels, one verdict line each and no notes on the log, the facts run from 780 to 732, the
  // table from 722 to 663, the verdicts from 645 to 621, and the graph gets 609 down to 54.
  void Draw() {
    page_.Text(kLeft, kTopBaseline, std::string(kReportTitle), {fonts_.bold, 18});
    double y = Facts(kTopBaseline - 24);
    y = Table(y - 10);
    y = Verdicts(y - 18);
    Graph(y - 12, kBodyBottom + 4);
  }

 private:
  // The logger and the log's span in two columns; returns the last baseline.
  double Facts(double top) {
    const Font label{fonts_.bold, 9};
    const Font value{fonts_.regular, 9};
    // The text shrinks to 180 points, so the left column ends at 40 + 72 + 180 = 292, short of the
    // right one at 300, which itself ends at 552, inside kRight.
    const auto row = [&](double x, double y, const char* name, const std::string& text) {
      page_.Text(x, y, name, label);
      page_.Text(x + 72, y, text, value, Align::Left, 180);
    };
    const LoggerIdentity& id = log_.identity;
    const double step = 12;
    row(kLeft, top, "Logger", GbkToWinAnsi(id.NameText()));
    row(kLeft, top - step, "Serial number", GbkToWinAnsi(id.LoggerIdText()));
    row(kLeft, top - 2 * step, "Model code", std::to_string(id.ModelCode));

    const double x = 300;
    const bool rows = summary_.samples > 0;
    row(x, top, "Begin", rows ? summary_.begin : std::string(kDash));
    row(x, top - step, "End", rows ? summary_.end : std::string(kDash));
    std::string duration(kDash);
    // An empty log has no first or last row to read, so the dash stays.
    if (rows) {
      duration = DurationText(static_cast<double>(SampleSeconds(log_.SampleTime(summary_.samples - 1)) -
                                              SampleSeconds(log_.SampleTime(0))));
    }
    row(x, top - 2 * step, "Duration", duration);
    row(x, top - 3 * step, "Samples", std::to_string(summary_.samples));
    // One sample has no interval; it takes two.
    row(x, top - 4 * step, "Interval",
        summary_.samples > 1 ? DurationText(summary_.intervalSeconds) : std::string(kDash));
    // The right column has five lines and the left three, so the right one decides where the
    // section ends. Each note below moves that down by one more step.
    double last = top - 4 * step;
    // A log that is not a whole download, or not a download at all, says so before its figures.
    const Font mark{fonts_.bold, 9};
    if (log_.completeness) {
      last -= step;
      page_.Text(kLeft, last, CompletenessText(*log_.completeness), mark, Align::Left, kRight - kLeft);
    }
    if (log_.origin) {
      last -= step;
      page_.Text(kLeft, last, GbkToWinAnsi(OriginText(*log_.origin)), mark, Align::Left, kRight - kLeft);
    }
    return last;
  }

  // One row per channel: its figures, the times of the extremes under them. Returns the
  // table's bottom edge.
  double Table(double top) {
    struct Column {
      const char* title;
      double width;
    };
    // The widths add up to 515, which is kRight - kLeft, so the last edge falls on the frame.
    // Widening one column means narrowing another.
    static constexpr Column kColumns[] = {
        {"Channel", 70},   {"Unit", 36},     {"Minimum", 70},    {"Maximum", 70},
        {"Average", 42},   {"MKT", 40},      {"Low limit", 40},  {"High limit", 40},
        {"Time below", 53}, {"Time above", 54},
    };
    constexpr double kHeaderHeight = 15;
    constexpr double kRowHeight = 22;
    constexpr double kPad = 3;
    // One edge more than there are columns: column c runs from edges[c] to edges[c + 1], so
    // "Minimum" starts at 40 + 70 + 36 = 146.
    std::array<double, std::size(kColumns) + 1> edges{};
    edges[0] = kLeft;
    for (std::size_t c = 0; c < std::size(kColumns); ++c) edges[c + 1] = edges[c] + kColumns[c].width;

    const std::size_t count = summary_.channels.size();
    const double bottom = top - kHeaderHeight - kRowHeight * static_cast<double>(count);
    // The shade goes first, since a later fill would cover the titles and the rules.
    page_.Box(kLeft, top - kHeaderHeight, kRight - kLeft, kHeaderHeight, kHeaderShade);
    for (std::size_t c = 0; c < std::size(kColumns); ++c) {
      page_.Text(edges[c] + kPad, top - kHeaderHeight + 4.5, kColumns[c].title, {fonts_.bold, 7.5},
                 Align::Left, kColumns[c].width - 2 * kPad);
    }
    page_.Frame(kLeft, bottom, kRight - kLeft, top - bottom, 0.6, kBlack);
    page_.Line(kLeft, top - kHeaderHeight, kRight, top - kHeaderHeight, 0.6, kBlack);

    const Font value{fonts_.regular, 8};
    const Font when{fonts_.regular, 6.2};
    for (std::size_t i = 0; i < count; ++i) {
      const ChannelSummary& c = summary_.channels[i];
      const int decimals = log_.channels[c.index].Decimals;
      const double rowTop = top - kHeaderHeight - kRowHeight * static_cast<double>(i);
      const double first = rowTop - 9.5;
      const double second = rowTop - 18;
      // The first row needs no rule: the header's line already lies at its top.
      if (i > 0) page_.Line(kLeft, rowTop, kRight, rowTop, 0.3, kRuleGrey);

      // The colour square is 6 points wide and the name starts 9 to its right, which is why the
      // name's width is 9 less than the cell's.
      page_.Box(edges[0] + kPad, first - 0.5, 6, 6, ChannelRgb(c.index));
      page_.Text(edges[0] + kPad + 9, first, texts_[i].name, value, Align::Left,
                 kColumns[0].width - 2 * kPad - 9);
      const auto cell = [&](std::size_t column, const std::string& text, double y, const Font& font) {
        page_.Text(edges[column] + kPad, y, text, font, Align::Left, kColumns[column].width - 2 * kPad);
      };
      // The value is ignored when `present` is false, so the value_or(0) in the calls below never
      // prints as a figure.
      const auto number = [&](bool present, double v) {
        return present ? ValueText(v, decimals) : std::string(kDash);
      };
      cell(1, texts_[i].unit, first, value);
      cell(2, number(c.hasValues, c.min), first, value);
      cell(3, number(c.hasValues, c.max), first, value);
      if (c.hasValues) {
        cell(2, c.minTime, second, when);
        cell(3, c.maxTime, second, when);
      }
      cell(4, number(c.hasValues, c.average), first, value);
      cell(5, number(c.mkt.has_value(), c.mkt.value_or(0)), first, value);
      cell(6, number(c.lowLimit.has_value(), c.lowLimit.value_or(0)), first, value);
      cell(7, number(c.highLimit.has_value(), c.highLimit.value_or(0)), first, value);
      // The dash means that no excursion figures exist. A limit that was watched but not crossed
      // has them and shows its duration.
      cell(8, c.belowLow ? DurationText(c.belowLow->seconds) : std::string(kDash), first, value);
      cell(9, c.aboveHigh ? DurationText(c.aboveHigh->seconds) : std::string(kDash), first, value);
    }
    return bottom;
  }

  // "Sensor 1: Within limits" and the like under the table; returns the last baseline.
  double Verdicts(double top) {
    page_.Text(kLeft, top, "Verdict", {fonts_.bold, 10});
    double y = top;
    const Font name{fonts_.bold, 8.5};
    const Font text{fonts_.regular, 8.5};
    for (std::size_t i = 0; i < summary_.channels.size(); ++i) {
      const ChannelSummary& c = summary_.channels[i];
      const bool limits = c.lowLimit || c.highLimit;
      const bool outside = (c.belowLow && c.belowLow->events > 0) || (c.aboveHigh && c.aboveHigh->events > 0);
      // Black without limits, red as soon as either side has an excursion, green otherwise. The
      // colour applies to the verdict lines, not to the channel's name.
      const Rgb colour = !limits ? kBlack : outside ? kOutsideRed : kWithinGreen;
      const std::string label = texts_[i].name + ":";
      // The label shrinks to 104 points at most and the text starts 6 behind it: a label 40 wide
      // puts the text at 46, one 130 wide is drawn at 104 with the text at 110.
      const double indent = std::min(110.0, PageWriter::Width(name, label) + 6);
      bool first = true;
      for (const std::string& line : VerdictLines(log_, c)) {
        y -= 12;
        // Only the first line carries the square and the name; further lines align under its text.
        // VerdictLines returns at least one line, so no channel goes without its name.
        if (first) {
          page_.Box(kLeft, y - 0.5, 6, 6, ChannelRgb(c.index));
          page_.Text(kLeft + 9, y, label, name, Align::Left, 104);
          first = false;
        }
        page_.Text(kLeft + 9 + indent, y, line, text, Align::Left, kRight - kLeft - 9 - indent, colour);
      }
    }
    return y;
  }

  // The log's curves between `top` and `bottom`: a legend, the frame, round ticks on both axes,
  // each visible channel's curve and its limits as dashed lines.
  void Graph(double top, double bottom) {
    std::vector<std::size_t> shown;
    for (const ChannelSummary& c : summary_.channels) {
      if (log_.Visible[c.index]) shown.push_back(c.index);
    }
    const Font small{fonts_.regular, 7};

    std::vector<LegendEntry> legend;
    for (std::size_t k : shown) legend.push_back({texts_[k].name, ChannelRgb(k)});
    // The legend may wrap to several lines, so the plot hangs from the baseline it returns, not
    // from `top`.
    const double y = DrawLegend(page_, fonts_, kLeft + 36, top, legend);

    const double plotLeft = kLeft + 36;
    const double plotRight = kRight - 6;
    const double plotTop = y - 8;
    // The 22 points hold the labels of the time axis, whose lower line has its baseline 19 under
    // the plot.
    const double plotBottom = bottom + 22;
    if (plotTop - plotBottom < 40) return;  // no room: never on a page that holds eight channels
    const double width = plotRight - plotLeft;
    const double height = plotTop - plotBottom;

    const std::size_t rows = summary_.samples;
    // Must come before the time axis, which reads the first and the last row.
    if (rows == 0) {
      page_.Frame(plotLeft, plotBottom, width, height, 0.6, kBlack);
      page_.Text((plotLeft + plotRight) / 2, (plotTop + plotBottom) / 2, "No samples", small, Align::Centre,
                 0, kGrey);
      return;
    }

    // The value axis covers the curves and the limits drawn.
    bool any = false;
    double low = 0, high = 1;
    // The first finite value replaces the 0 to 1 default instead of widening it; otherwise a log
    // between 4 and 8 would get an axis down to 0.
    const auto cover = [&](double v) {
      if (!std::isfinite(v)) return;
      low = any ? std::min(low, v) : v;
      high = any ? std::max(high, v) : v;
      any = true;
    };
    for (std::size_t k : shown) {
      const ChannelSummary& c = summary_.channels[k];
      if (c.hasValues) {
        cover(c.min);
        cover(c.max);
      }
      if (c.lowLimit) cover(*c.lowLimit);
      if (c.highLimit) cover(*c.highLimit);
    }
    if (!any) low = 0, high = 1;
    const std::int64_t begin = SampleSeconds(log_.SampleTime(0));
    // When the last row's clock is behind the first one's, the span becomes 0 rather than
    // negative.
    const std::int64_t span = std::max<std::int64_t>(0, SampleSeconds(log_.SampleTime(rows - 1)) - begin);
    // The ticks may widen the value range, so heights must come from the returned plot and not
    // from `low` and `high`.
    const Plot plot = DrawPlotAxes(page_, fonts_, {plotLeft, plotRight, plotTop, plotBottom}, low, high, begin, span);
    const auto yOf = [&](double v) { return plot.YOf(v); };

    // Curves and limits inside the frame only.
    BeginPlotCurves(page_, plot);
    HPDF_Page page = page_.page();
    // 144 dots per inch are two columns a point: the plot is 549 - 76 = 473 points wide and gets
    // 946 columns of 0.5 points.
    const auto columnCount = static_cast<std::size_t>(std::max(1.0, std::floor(width * kReportDotsPerInch / 72)));
    const double columnWidth = width / static_cast<double>(columnCount);
    const std::vector<std::uint32_t> columns = TimeColumns(log_, columnCount);
    for (std::size_t k : shown) {
      const std::vector<ThinnedPoint> points = ThinnedCurve(log_, k, columns);
      StrokeCurve(page_, ChannelRgb(k), points.size(), [&](std::size_t i) {
        const ThinnedPoint& p = points[i];
        // The point sits in the middle of its column, so column 0 is drawn at 76.25. The thinned
        // point keeps only the row, so the value is read from the log again.
        return PlotPoint{plotLeft + (p.column + 0.5) * columnWidth, yOf(log_.SampleValues(p.row)[k]), p.startsLine};
      });
    }

    static constexpr HPDF_UINT16 kDashPattern[] = {4, 3};
    // Set after the curves so that they stay solid. PageWriter does not track the dash; the state
    // restore in EndPlotCurves ends it, before the frame is drawn.
    HPDF_Page_SetDash(page, kDashPattern, 2, 0);
    for (std::size_t k : shown) {
      const ChannelSummary& c = summary_.channels[k];
      for (const std::optional<float>& limit : {c.lowLimit, c.highLimit}) {
        if (!limit) continue;
        const double ly = yOf(*limit);
        page_.Line(plotLeft, ly, plotRight, ly, 0.9, ChannelRgb(k));
      }
    }
    EndPlotCurves(page_, plot);
  }

  PageWriter& page_;
  const Fonts& fonts_;
  const LogView& log_;
  const LogSummary& summary_;
  const std::vector<ChannelTexts>& texts_;
};

}  // namespace

void DrawFirstPage(PageWriter& page, const Fonts& fonts, const LogView& log, const LogSummary& summary,
                   const std::vector<ChannelTexts>& texts) {
  FirstPage(page, fonts, log, summary, texts).Draw();
}

}  // namespace datrel::report
