// The pieces the pages of the cold-chain report are drawn with: the page's measures and colours,
// a writer of text, lines and boxes on one libharu page, and the footer. Only the report's
// files include it.
#pragma once

#include <hpdf.h>

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/report_export.h"
#include "logdata/log_data_set.h"
#include "views/log_summary.h"

namespace datrel::report {

// On A4 portrait, in points: text and drawings keep inside [kLeft, kRight] and above
// kBodyBottom, the footer below it.
constexpr double kLeft = 40;
constexpr double kRight = 555;
constexpr double kTopBaseline = 804;
constexpr double kBodyBottom = 50;
constexpr double kFooterBaseline = 28;

// The data pages: a two-line header under the heading, then rows.
constexpr double kDataHeaderTop = 790;
constexpr double kDataHeaderHeight = 20;
constexpr double kDataRowHeight = 10.5;
constexpr double kDataFontSize = 8;
constexpr double kTimeColumnWidth = 92;
constexpr double kMaxValueColumnWidth = 70;

constexpr std::string_view kDash = "\x97";  // an em dash in WinAnsi: no figure
constexpr std::size_t kPlainRowsMark = 5;   // a light rule after every fifth row

// A coordinate to 1/100 point, far finer than the columns: libharu then writes no more digits.
inline HPDF_REAL Hundredths(double v) { return static_cast<HPDF_REAL>(std::round(v * 100) / 100); }

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{0.4, 0.4, 0.4};
constexpr Rgb kRuleGrey{0.75, 0.75, 0.75};
constexpr Rgb kGridGrey{0.88, 0.88, 0.88};
constexpr Rgb kHeaderShade{0.92, 0.92, 0.92};
constexpr Rgb kOutsideRed{0.7, 0, 0};
constexpr Rgb kWithinGreen{0, 0.45, 0};

Rgb ChannelRgb(std::size_t channel);
// UTF-8 as WinAnsi bytes, '?' for what WinAnsi cannot hold.
std::string WinAnsiOf(std::string_view utf8);
// A figure as the window shows it.
std::string ValueText(double value, int decimals);

// ---------------------------------------------------------------------------------------------
// Drawing on one page: text in and out of text objects, lines and colours.

struct Font {
  HPDF_Font face;
  double size;
};

enum class Align { Left, Right, Centre };

class PageWriter {
 public:
  explicit PageWriter(HPDF_Page page) : page_(page) {}
  ~PageWriter() { EndText(); }
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  HPDF_Page page() const { return page_; }

  static double Width(const Font& font, const std::string& text) {
    if (text.empty()) return 0;
    const HPDF_TextWidth w = HPDF_Font_TextWidth(
        font.face, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
    return w.width * font.size / 1000.0;
  }

  // Text with its baseline at y; aligned to x (left end, right end or centre). With a width
  // the text shrinks to fit it.
  void Text(double x, double y, const std::string& text, Font font, Align align = Align::Left,
            double width = 0, Rgb colour = kBlack) {
    if (text.empty()) return;
    double w = Width(font, text);
    if (width > 0 && w > width) {
      font.size *= width / w;
      w = width;
    }
    if (align == Align::Right) x -= w;
    if (align == Align::Centre) x -= w / 2;
    BeginText();
    if (font.face != face_ || font.size != size_) {
      HPDF_Page_SetFontAndSize(page_, font.face, static_cast<HPDF_REAL>(font.size));
      face_ = font.face;
      size_ = font.size;
    }
    Fill(colour);
    HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), text.c_str());
  }

  void Line(double x1, double y1, double x2, double y2, double width, Rgb colour) {
    EndText();
    Stroke(colour, width);
    HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1));
    HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(y2));
    HPDF_Page_Stroke(page_);
  }

  void Box(double x, double y, double w, double h, Rgb fill) {
    EndText();
    Fill(fill);
    HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                        static_cast<HPDF_REAL>(w), static_cast<HPDF_REAL>(h));
    HPDF_Page_Fill(page_);
  }

  void Frame(double x, double y, double w, double h, double width, Rgb colour) {
    EndText();
    Stroke(colour, width);
    HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                        static_cast<HPDF_REAL>(w), static_cast<HPDF_REAL>(h));
    HPDF_Page_Stroke(page_);
  }

  // For paths drawn straight through libharu: no text object open, the pen set.
  void BeginPath(Rgb colour, double width) {
    EndText();
    Stroke(colour, width);
  }

  void EndText() {
    if (!inText_) return;
    HPDF_Page_EndText(page_);
    inText_ = false;
  }

  // A graphics state restore drops the colours, widths and font set since the save.
  void Forget() {
    face_ = nullptr;
    fill_.reset();
    stroke_.reset();
    lineWidth_ = -1;
  }

 private:
  void BeginText() {
    if (inText_) return;
    HPDF_Page_BeginText(page_);
    inText_ = true;
  }
  void Fill(Rgb c) {
    if (fill_ && fill_->r == c.r && fill_->g == c.g && fill_->b == c.b) return;
    HPDF_Page_SetRGBFill(page_, static_cast<HPDF_REAL>(c.r), static_cast<HPDF_REAL>(c.g),
                         static_cast<HPDF_REAL>(c.b));
    fill_ = c;
  }
  void Stroke(Rgb c, double width) {
    if (!stroke_ || stroke_->r != c.r || stroke_->g != c.g || stroke_->b != c.b) {
      HPDF_Page_SetRGBStroke(page_, static_cast<HPDF_REAL>(c.r), static_cast<HPDF_REAL>(c.g),
                             static_cast<HPDF_REAL>(c.b));
      stroke_ = c;
    }
    if (width != lineWidth_) {
      HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(width));
      lineWidth_ = width;
    }
  }

  HPDF_Page page_;
  bool inText_ = false;
  HPDF_Font face_ = nullptr;
  double size_ = 0;
  std::optional<Rgb> fill_, stroke_;
  double lineWidth_ = -1;
};

struct Fonts {
  HPDF_Font regular;
  HPDF_Font bold;
};

struct ChannelTexts {
  std::string name;  // WinAnsi
  std::string unit;  // WinAnsi
};

// A graph's plot on a page: its frame in points and the values at its bottom and top edges.
struct Plot {
  double left = 0, right = 0, top = 0, bottom = 0;
  double low = 0, high = 1;
  double Width() const { return right - left; }
  double Height() const { return top - bottom; }
  double YOf(double v) const { return bottom + (v - low) / (high - low) * Height(); }
};

// One line in its colour and the name per curve from the plot's left edge, wrapped to the page's
// width, the first baseline at top - 7; returns the last baseline.
struct LegendEntry {
  std::string name;  // WinAnsi
  Rgb colour;
  bool dashed = false;  // its curve is dashed
};
double DrawLegend(PageWriter& page, const Fonts& fonts, double left, double top, const std::vector<LegendEntry>& entries);

// Round value ticks covering [low, high] with their grid lines and labels left of the plot, and
// round clock times from `begin` over `span` seconds under it; returns the plot with the value
// range of its ticks.
Plot DrawPlotAxes(PageWriter& page, const Fonts& fonts, Plot plot, double low, double high, std::int64_t begin,
                  std::int64_t span);

// Curves go between these two: a clip to the plot, round joins; the end restores the page's
// state and draws the frame over the curves.
void BeginPlotCurves(PageWriter& page, const Plot& plot);
void EndPlotCurves(PageWriter& page, const Plot& plot);

// The reports' document settings: compression, the creator and `title`, and the two fonts;
// a face is null when the library fails.
Fonts SetUpReport(HPDF_Doc doc, std::string_view title);
// A new A4 portrait page; null when the library fails.
HPDF_Page NewReportPage(HPDF_Doc doc);

// A curve's point on the page and whether the curve is broken before it.
struct PlotPoint {
  double x = 0, y = 0;
  bool startsLine = false;
};

// One curve through point(0) .. point(count - 1) (each a PlotPoint); a point between two breaks
// still shows as a dot.
template <typename PointAt>
void StrokeCurve(PageWriter& page, Rgb colour, std::size_t count, PointAt point) {
  if (count == 0) return;
  page.BeginPath(colour, 0.8);
  HPDF_Page p = page.page();
  PlotPoint next = point(0);
  for (std::size_t i = 0; i < count; ++i) {
    const PlotPoint at = next;
    if (i + 1 < count) next = point(i + 1);
    const HPDF_REAL px = Hundredths(at.x), py = Hundredths(at.y);
    if (!at.startsLine) {
      HPDF_Page_LineTo(p, px, py);
      continue;
    }
    HPDF_Page_MoveTo(p, px, py);
    if (i + 1 == count || next.startsLine) HPDF_Page_LineTo(p, px + 0.5f, py);
  }
  HPDF_Page_Stroke(p);
}

// "Page X of Y" and the log's file name below a rule.
void Footer(PageWriter& page, const Fonts& fonts, const std::string& fileName, std::size_t number,
            std::size_t pages);

// Page 1: the logger, the log's span, the figures per channel, the verdicts and the graph.
void DrawFirstPage(PageWriter& page, const Fonts& fonts, const LogView& log, const LogSummary& summary,
                   const std::vector<ChannelTexts>& texts);

}  // namespace datrel::report
