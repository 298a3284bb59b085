/*
 * Supplies the drawing steps shared by the report's pages: document setup, footer, legend, axes
 * and the bracket around curves. A graph calls DrawLegend, then DrawPlotAxes, whose returned Plot
 * carries the final value range, and draws its curves between BeginPlotCurves and EndPlotCurves
 * with that Plot. Text reaches the page as WinAnsi bytes, matching the encoding SetUpReport asks
 * for.
 */
#include "export/report_page.h"

#include <algorithm>

#include "views/axis_ticks.h"
#include "views/channel_name.h"
#include "views/figure_text.h"

namespace datrel::report {

Rgb ChannelRgb(std::size_t channel) {
  const ChannelRgba c = ChannelColorOf(channel);
  return {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

std::string WinAnsiOf(std::string_view utf8) {
  std::string out;
  Utf8ToWinAnsi(utf8, out);
  return out;
}

std::string ValueText(double value, int decimals) { return WinAnsiOf(FigureText(value, decimals)); }

Fonts SetUpReport(HPDF_Doc doc, std::string_view title) {
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "Datrel");
  // The copy gives libharu a terminated string, which a string_view does not promise.
  HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, std::string(title).c_str());
  return {HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding"), HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding")};
}

HPDF_Page NewReportPage(HPDF_Doc doc) {
  HPDF_Page page = HPDF_AddPage(doc);
  if (page) HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
  return page;
}

void Footer(PageWriter& page, const Fonts& fonts, const std::string& fileName, std::size_t number,
            std::size_t pages) {
  page.Line(kLeft, kFooterBaseline + 10, kRight, kFooterBaseline + 10, 0.4, kRuleGrey);
  const Font font{fonts.regular, 7.5};
  const std::string pageText = "Page " + std::to_string(number) + " of " + std::to_string(pages);
  // The name shrinks to three quarters of the 515 points, about 386, which keeps it clear of the
  // page number on the right.
  page.Text(kLeft, kFooterBaseline, fileName, font, Align::Left, (kRight - kLeft) * 0.75, kGrey);
  page.Text(kRight, kFooterBaseline, pageText, font, Align::Right, 0, kGrey);
}

double DrawLegend(PageWriter& page, const Fonts& fonts, double left, double top, const std::vector<LegendEntry>& entries) {
  const Font small{fonts.regular, 7};
  double x = left;
  double y = top - 7;
  for (const LegendEntry& e : entries) {
    const double w = 18 + PageWriter::Width(small, e.name) + 12;
    // An entry that starts a line is never wrapped, since one wider than the page would only leave
    // an empty line above it.
    if (x + w > kRight && x > left) {
      x = left;
      y -= 10;
    }
    if (e.dashed) {
      // Three strokes, at 0, 5 and 10, each 3 long, drawn singly so that the page's dash setting
      // stays untouched.
      for (double dash = 0; dash < 14; dash += 5) page.Line(x + dash, y + 2.5, x + dash + 3, y + 2.5, 1.5, e.colour);
    } else {
      page.Line(x, y + 2.5, x + 14, y + 2.5, 1.5, e.colour);
    }
    page.Text(x + 18, y, e.name, small);
    x += w;
  }
  return y;
}

Plot DrawPlotAxes(PageWriter& page, const Fonts& fonts, Plot plot, double low, double high, std::int64_t begin,
                  std::int64_t span) {
  const Font small{fonts.regular, 7};
  const double width = plot.Width();
  // About one tick per 26 points, from 3 to 11: a height of 100 allows 4, one of 518 is held at
  // 11.
  const int fitValues = std::clamp(static_cast<int>(plot.Height() / 26) + 1, 3, 11);
  const ValueTicks ticks = RoundValueTicks(low, high, fitValues);
  // Set before the first YOf below, which maps by these two. The first tick then lies on the
  // bottom edge and the last on the top one, where the frame runs, so neither gets a grid line.
  plot.low = ticks.first;
  plot.high = ticks.Last();
  for (int i = 0; i < ticks.count; ++i) {
    const double ty = plot.YOf(ticks.At(i));
    if (i > 0 && i + 1 < ticks.count) page.Line(plot.left, ty, plot.right, ty, 0.4, kGridGrey);
    page.Line(plot.left - 3, ty, plot.left, ty, 0.5, kBlack);
    page.Text(plot.left - 5, ty - 2.5, ValueTickLabel(ticks, i), small, Align::Right);
  }

  const int fitTimes = std::max(2, static_cast<int>(width / 58) + 1);
  for (const TimeTick& tick : RoundTimeTicks(begin, begin + span, fitTimes).ticks) {
    const double tx =
        span > 0 ? plot.left + static_cast<double>(tick.seconds - begin) / static_cast<double>(span) * width : plot.left;
    if (tx > plot.left + 0.5 && tx < plot.right - 0.5) page.Line(tx, plot.bottom, tx, plot.top, 0.4, kGridGrey);
    page.Line(tx, plot.bottom - 3, tx, plot.bottom, 0.5, kBlack);
    // Only the label is moved inwards; the tick mark stays at its true place.
    const double labelX = std::clamp(tx, kLeft + 20, kRight - 20);
    if (!tick.time.empty()) page.Text(labelX, plot.bottom - 11, tick.time, small, Align::Centre);
    if (!tick.date.empty()) {
      page.Text(labelX, plot.bottom - (tick.time.empty() ? 11 : 19), tick.date, small, Align::Centre);
    }
  }
  return plot;
}

void BeginPlotCurves(PageWriter& page, const Plot& plot) {
  // An open text object has to end first, as PDF allows neither a state save nor a path inside
  // one.
  page.EndText();
  HPDF_Page p = page.page();
  HPDF_Page_GSave(p);
  HPDF_Page_Rectangle(p, static_cast<HPDF_REAL>(plot.left), static_cast<HPDF_REAL>(plot.bottom),
                      static_cast<HPDF_REAL>(plot.Width()), static_cast<HPDF_REAL>(plot.Height()));
  HPDF_Page_Clip(p);
  HPDF_Page_EndPath(p);
  HPDF_Page_SetLineJoin(p, HPDF_ROUND_JOIN);
  HPDF_Page_SetLineCap(p, HPDF_ROUND_END);
}

void EndPlotCurves(PageWriter& page, const Plot& plot) {
  HPDF_Page_GRestore(page.page());
  // The restore undoes colours and widths the writer still remembers; without this it would skip
  // setting them again. The frame comes after, so the clip does not cut its line in half.
  page.Forget();
  page.Frame(plot.left, plot.bottom, plot.Width(), plot.Height(), 0.6, kBlack);
}

}  // namespace datrel::report
