#include "export/report_export.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "export/pdf_document.h"
#include "export/pdf_export.h"
#include "export/staged_file.h"
#include "views/axis_ticks.h"
#include "views/channel_name.h"
#include "views/figure_text.h"
#include "views/statistics.h"

namespace datrel {
namespace {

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
HPDF_REAL Hundredths(double v) { return static_cast<HPDF_REAL>(std::round(v * 100) / 100); }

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

Rgb ChannelRgb(std::size_t channel) {
  const ChannelRgba c = ChannelColorOf(channel);
  return {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

std::string WinAnsiOf(std::string_view utf8) {
  std::string out;
  Utf8ToWinAnsi(utf8, out);
  return out;
}

// A figure as the window shows it.
std::string ValueText(double value, int decimals) { return WinAnsiOf(FigureText(value, decimals)); }

// The WinAnsi byte of a code point; 0 for one that WinAnsi does not hold (and for U+0000).
unsigned char WinAnsiByte(std::uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<unsigned char>(code);
  struct Pair {
    std::uint32_t code;
    unsigned char byte;
  };
  static constexpr Pair kHigh[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
      {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
      {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
      {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
      {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
      {0x017E, 0x9E}, {0x0178, 0x9F},
  };
  for (const Pair& p : kHigh) {
    if (p.code == code) return p.byte;
  }
  return 0;
}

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

// ---------------------------------------------------------------------------------------------
// The first page.

struct Fonts {
  HPDF_Font regular;
  HPDF_Font bold;
};

struct ChannelTexts {
  std::string name;  // WinAnsi
  std::string unit;  // WinAnsi
};

class FirstPage {
 public:
  FirstPage(PageWriter& page, const Fonts& fonts, const LogView& log, const LogSummary& summary,
            const std::vector<ChannelTexts>& texts)
      : page_(page), fonts_(fonts), log_(log), summary_(summary), texts_(texts) {}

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
    if (rows) {
      duration = DurationText(static_cast<double>(SampleSeconds(log_.SampleTime(summary_.samples - 1)) -
                                              SampleSeconds(log_.SampleTime(0))));
    }
    row(x, top - 2 * step, "Duration", duration);
    row(x, top - 3 * step, "Samples", std::to_string(summary_.samples));
    row(x, top - 4 * step, "Interval",
        summary_.samples > 1 ? DurationText(summary_.intervalSeconds) : std::string(kDash));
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
    static constexpr Column kColumns[] = {
        {"Channel", 70},   {"Unit", 36},     {"Minimum", 70},    {"Maximum", 70},
        {"Average", 42},   {"MKT", 40},      {"Low limit", 40},  {"High limit", 40},
        {"Time below", 53}, {"Time above", 54},
    };
    constexpr double kHeaderHeight = 15;
    constexpr double kRowHeight = 22;
    constexpr double kPad = 3;
    std::array<double, std::size(kColumns) + 1> edges{};
    edges[0] = kLeft;
    for (std::size_t c = 0; c < std::size(kColumns); ++c) edges[c + 1] = edges[c] + kColumns[c].width;

    const std::size_t count = summary_.channels.size();
    const double bottom = top - kHeaderHeight - kRowHeight * static_cast<double>(count);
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
      if (i > 0) page_.Line(kLeft, rowTop, kRight, rowTop, 0.3, kRuleGrey);

      page_.Box(edges[0] + kPad, first - 0.5, 6, 6, ChannelRgb(c.index));
      page_.Text(edges[0] + kPad + 9, first, texts_[i].name, value, Align::Left,
                 kColumns[0].width - 2 * kPad - 9);
      const auto cell = [&](std::size_t column, const std::string& text, double y, const Font& font) {
        page_.Text(edges[column] + kPad, y, text, font, Align::Left, kColumns[column].width - 2 * kPad);
      };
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
      const Rgb colour = !limits ? kBlack : outside ? kOutsideRed : kWithinGreen;
      const std::string label = texts_[i].name + ":";
      const double indent = std::min(110.0, PageWriter::Width(name, label) + 6);
      bool first = true;
      for (const std::string& line : VerdictLines(log_, c)) {
        y -= 12;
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

    // The legend, wrapped to the width.
    double x = kLeft + 36;
    double y = top - 7;
    for (std::size_t k : shown) {
      const std::string& name = texts_[k].name;
      const double w = 18 + PageWriter::Width(small, name) + 12;
      if (x + w > kRight && x > kLeft + 36) {
        x = kLeft + 36;
        y -= 10;
      }
      page_.Line(x, y + 2.5, x + 14, y + 2.5, 1.5, ChannelRgb(k));
      page_.Text(x + 18, y, name, small);
      x += w;
    }

    const double plotLeft = kLeft + 36;
    const double plotRight = kRight - 6;
    const double plotTop = y - 8;
    const double plotBottom = bottom + 22;
    if (plotTop - plotBottom < 40) return;  // no room: never on a page that holds eight channels
    const double width = plotRight - plotLeft;
    const double height = plotTop - plotBottom;

    const std::size_t rows = summary_.samples;
    if (rows == 0) {
      page_.Frame(plotLeft, plotBottom, width, height, 0.6, kBlack);
      page_.Text((plotLeft + plotRight) / 2, (plotTop + plotBottom) / 2, "No samples", small, Align::Centre,
                 0, kGrey);
      return;
    }

    // The value axis covers the curves and the limits drawn.
    bool any = false;
    double low = 0, high = 1;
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
    const int fitValues = std::clamp(static_cast<int>(height / 26) + 1, 3, 11);
    const ValueTicks ticks = RoundValueTicks(low, high, fitValues);
    const double axisLow = ticks.first;
    const double axisHigh = ticks.Last();
    const auto yOf = [&](double v) { return plotBottom + (v - axisLow) / (axisHigh - axisLow) * height; };

    for (int i = 0; i < ticks.count; ++i) {
      const double ty = yOf(ticks.At(i));
      if (i > 0 && i + 1 < ticks.count) page_.Line(plotLeft, ty, plotRight, ty, 0.4, kGridGrey);
      page_.Line(plotLeft - 3, ty, plotLeft, ty, 0.5, kBlack);
      page_.Text(plotLeft - 5, ty - 2.5, ValueTickLabel(ticks, i), small, Align::Right);
    }

    // Round clock times under the plot, from the first row's time to the last one's.
    const std::int64_t begin = SampleSeconds(log_.SampleTime(0));
    const std::int64_t span = std::max<std::int64_t>(0, SampleSeconds(log_.SampleTime(rows - 1)) - begin);
    const int fitTimes = std::max(2, static_cast<int>(width / 58) + 1);
    for (const TimeTick& tick : RoundTimeTicks(begin, begin + span, fitTimes).ticks) {
      const double tx =
          span > 0 ? plotLeft + static_cast<double>(tick.seconds - begin) / static_cast<double>(span) * width : plotLeft;
      if (tx > plotLeft + 0.5 && tx < plotRight - 0.5) page_.Line(tx, plotBottom, tx, plotTop, 0.4, kGridGrey);
      page_.Line(tx, plotBottom - 3, tx, plotBottom, 0.5, kBlack);
      const double labelX = std::clamp(tx, kLeft + 20, kRight - 20);
      if (!tick.time.empty()) page_.Text(labelX, plotBottom - 11, tick.time, small, Align::Centre);
      if (!tick.date.empty()) {
        page_.Text(labelX, plotBottom - (tick.time.empty() ? 11 : 19), tick.date, small, Align::Centre);
      }
    }

    // Curves and limits inside the frame only.
    page_.EndText();
    HPDF_Page page = page_.page();
    HPDF_Page_GSave(page);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(plotLeft), static_cast<HPDF_REAL>(plotBottom),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    HPDF_Page_SetLineJoin(page, HPDF_ROUND_JOIN);
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);

    const auto columnCount = static_cast<std::size_t>(std::max(1.0, std::floor(width * kReportDotsPerInch / 72)));
    const double columnWidth = width / static_cast<double>(columnCount);
    const std::vector<std::uint32_t> columns = TimeColumns(log_, columnCount);
    for (std::size_t k : shown) {
      const std::vector<ThinnedPoint> points = ThinnedCurve(log_, k, columns);
      if (points.empty()) continue;
      page_.BeginPath(ChannelRgb(k), 0.8);
      for (std::size_t i = 0; i < points.size(); ++i) {
        const ThinnedPoint& p = points[i];
        const HPDF_REAL px = Hundredths(plotLeft + (p.column + 0.5) * columnWidth);
        const HPDF_REAL py = Hundredths(yOf(log_.SampleValues(p.row)[k]));
        if (!p.startsLine) {
          HPDF_Page_LineTo(page, px, py);
          continue;
        }
        HPDF_Page_MoveTo(page, px, py);
        // A lone sample between gaps still shows as a dot.
        if (i + 1 == points.size() || points[i + 1].startsLine) HPDF_Page_LineTo(page, px + 0.5f, py);
      }
      HPDF_Page_Stroke(page);
    }

    static constexpr HPDF_UINT16 kDashPattern[] = {4, 3};
    HPDF_Page_SetDash(page, kDashPattern, 2, 0);
    for (std::size_t k : shown) {
      const ChannelSummary& c = summary_.channels[k];
      for (const std::optional<float>& limit : {c.lowLimit, c.highLimit}) {
        if (!limit) continue;
        const double ly = yOf(*limit);
        page_.Line(plotLeft, ly, plotRight, ly, 0.9, ChannelRgb(k));
      }
    }
    HPDF_Page_GRestore(page);
    page_.Forget();
    page_.Frame(plotLeft, plotBottom, width, height, 0.6, kBlack);
  }

  PageWriter& page_;
  const Fonts& fonts_;
  const LogView& log_;
  const LogSummary& summary_;
  const std::vector<ChannelTexts>& texts_;
};

// ---------------------------------------------------------------------------------------------
// The data pages.

class DataPages {
 public:
  DataPages(const Fonts& fonts, const LogView& log, const std::vector<ChannelTexts>& texts)
      : fonts_(fonts), log_(log), texts_(texts) {
    const std::size_t channels = texts.size();
    columnWidth_ = channels == 0 ? 0
                                 : std::min(kMaxValueColumnWidth,
                                            (kRight - kLeft - kTimeColumnWidth) / static_cast<double>(channels));
    heading_ = "Samples";
    const std::string name = GbkToWinAnsi(log.identity.NameText());
    if (!name.empty()) heading_ += " of " + name;
    const std::string serial = GbkToWinAnsi(log.identity.LoggerIdText());
    if (!serial.empty()) heading_ += ", serial number " + serial;
  }

  // Rows [first, first + count) on one page.
  void Draw(PageWriter& page, std::size_t first, std::size_t count) {
    page.Text(kLeft, kTopBaseline, heading_, {fonts_.bold, 11});
    const double tableRight = kLeft + kTimeColumnWidth + columnWidth_ * static_cast<double>(texts_.size());
    const double headerBottom = kDataHeaderTop - kDataHeaderHeight;
    page.Box(kLeft, headerBottom, tableRight - kLeft, kDataHeaderHeight, kHeaderShade);
    const Font header{fonts_.bold, 7.5};
    page.Text(kLeft + 3, headerBottom + 7, "Time", header);
    for (std::size_t k = 0; k < texts_.size(); ++k) {
      const double right = ColumnRight(k);
      page.Text(right - 4, headerBottom + 11, texts_[k].name, header, Align::Right, columnWidth_ - 8);
      page.Text(right - 4, headerBottom + 3, texts_[k].unit, {fonts_.regular, 7}, Align::Right, columnWidth_ - 8);
    }
    page.Line(kLeft, headerBottom, tableRight, headerBottom, 0.6, kBlack);

    const Font font{fonts_.regular, kDataFontSize};
    char value[64];
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t row = first + i;
      const double baseline = headerBottom - kDataRowHeight * static_cast<double>(i + 1) + 3;
      page.Text(kLeft + 3, baseline, DateTimeText(log_.SampleTime(row)), font);
      const std::span<const float> values = log_.SampleValues(row);
      for (std::size_t k = 0; k < texts_.size(); ++k) {
        std::string text(value, FormatPdfValue(values[k], log_.channels[k].Decimals, value));
        text.erase(0, text.find_first_not_of(' '));
        page.Text(ColumnRight(k) - 4, baseline, text, font, Align::Right);
      }
      if ((i + 1) % kPlainRowsMark == 0 && i + 1 < count) {
        const double rule = headerBottom - kDataRowHeight * static_cast<double>(i + 1);
        page.Line(kLeft, rule, tableRight, rule, 0.3, kRuleGrey);
      }
    }
  }

 private:
  double ColumnRight(std::size_t k) const {
    return kLeft + kTimeColumnWidth + columnWidth_ * static_cast<double>(k + 1);
  }

  const Fonts& fonts_;
  const LogView& log_;
  const std::vector<ChannelTexts>& texts_;
  double columnWidth_ = 0;
  std::string heading_;
};

void Footer(PageWriter& page, const Fonts& fonts, const std::string& fileName, std::size_t number,
            std::size_t pages) {
  page.Line(kLeft, kFooterBaseline + 10, kRight, kFooterBaseline + 10, 0.4, kRuleGrey);
  const Font font{fonts.regular, 7.5};
  const std::string pageText = "Page " + std::to_string(number) + " of " + std::to_string(pages);
  page.Text(kLeft, kFooterBaseline, fileName, font, Align::Left, (kRight - kLeft) * 0.75, kGrey);
  page.Text(kRight, kFooterBaseline, pageText, font, Align::Right, 0, kGrey);
}

}  // namespace

std::size_t ReportRowsPerPage() {
  const double room = kDataHeaderTop - kDataHeaderHeight - kBodyBottom;
  return static_cast<std::size_t>(room / kDataRowHeight);
}

bool Utf8ToWinAnsi(std::string_view utf8, std::string& out) {
  out.clear();
  bool whole = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are no characters.
    if (valid && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                  (length == 4 && (code < 0x10000 || code > 0x10FFFF)))) {
      valid = false;
    }
    const unsigned char byte = valid ? WinAnsiByte(code) : 0;
    if (valid && (byte != 0 || code == 0)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('?');
      whole = false;
    }
    i += valid ? length : 1;
  }
  return whole;
}

std::string ReportUnitText(const LogView& log, std::size_t channel, bool caption) {
  if (channel >= kMaxChannels) return {};
  const ChannelDisplay shown = ChannelDisplayOf(log, channel);
  std::string out;
  if (Utf8ToWinAnsi(caption ? shown.caption : shown.unit, out)) return out;
  return GbkToWinAnsi(log.channels[channel].UnitText);
}

std::vector<std::string> VerdictLines(const LogView& log, const ChannelSummary& channel) {
  if (!channel.lowLimit && !channel.highLimit) return {"No limits"};
  const int decimals = channel.index < kMaxChannels ? log.channels[channel.index].Decimals : 1;
  const std::string unit = ReportUnitText(log, channel.index);
  std::vector<std::string> lines;
  const auto side = [&](const char* word, const std::optional<float>& limit,
                        const std::optional<LimitExcursions>& e) {
    if (!limit || !e || e->events == 0) return;
    std::string line = std::string(word) + " " + ValueText(*limit, decimals);
    if (!unit.empty()) line += " " + unit;
    line += ": " + ExcursionText(*e);
    lines.push_back(std::move(line));
  };
  side("Below", channel.lowLimit, channel.belowLow);
  side("Above", channel.highLimit, channel.aboveHigh);
  if (lines.empty()) lines.push_back("Within limits");
  return lines;
}

std::vector<std::uint32_t> TimeColumns(const LogView& log, std::size_t columns) {
  const std::size_t rows = log.SampleCount();
  std::vector<std::uint32_t> out(rows, 0);
  if (rows == 0 || columns == 0) return out;
  const std::int64_t begin = SampleSeconds(log.SampleTime(0));
  const std::int64_t span = SampleSeconds(log.SampleTime(rows - 1)) - begin;
  if (span <= 0) return out;
  const auto last = static_cast<double>(columns - 1);
  const double perSecond = static_cast<double>(columns) / static_cast<double>(span);
  std::uint32_t previous = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const double at = std::floor(static_cast<double>(SampleSeconds(log.SampleTime(row)) - begin) * perSecond);
    const auto column = static_cast<std::uint32_t>(std::clamp(at, 0.0, last));
    previous = std::max(previous, column);
    out[row] = previous;
  }
  return out;
}

std::vector<ThinnedPoint> ThinnedCurve(const LogView& log, std::size_t channel,
                                       const std::vector<std::uint32_t>& columns) {
  std::vector<ThinnedPoint> out;
  if (channel >= kMaxChannels) return out;
  const std::size_t rows = std::min<std::size_t>(log.SampleCount(), columns.size());
  struct Run {
    std::uint32_t column = 0;
    std::size_t lowRow = 0, highRow = 0;
    float low = 0, high = 0;
    bool any = false;
  } run;
  bool broken = true;
  const auto flush = [&] {
    if (!run.any) return;
    const std::size_t a = std::min(run.lowRow, run.highRow);
    const std::size_t b = std::max(run.lowRow, run.highRow);
    out.push_back({a, run.column, broken});
    if (b != a) out.push_back({b, run.column, false});
    broken = false;
    run.any = false;
  };
  for (std::size_t row = 0; row < rows; ++row) {
    const float v = log.SampleValues(row)[channel];
    if (!std::isfinite(v)) {
      flush();
      broken = true;
      continue;
    }
    if (run.any && columns[row] != run.column) flush();
    if (!run.any) {
      run = {columns[row], row, row, v, v, true};
      continue;
    }
    if (v < run.low) run.low = v, run.lowRow = row;
    if (v > run.high) run.high = v, run.highRow = row;
  }
  flush();
  return out;
}

Status ReportExporter::write(const LogView& log, std::string_view fileName, std::string_view chosenPath,
                             const ReportOptions& options) {
  pages_ = 0;
  path_ = PdfPathFor(chosenPath);
  const auto failure = [this](std::string text) {
    return status_ = Status::Failed(FailureKind::Io, std::move(text));
  };
  const auto cancelled = [this] {
    return status_ = Status::Failed(FailureKind::Cancelled, std::string(kExportCancelledText));
  };
  const std::size_t rows = log.SampleCount();
  if (!ExportGoesOn(onProgress, 0, rows)) return cancelled();

  const LogSummary summary = SummarizeLog(log, options.summary);
  std::vector<ChannelTexts> texts;
  for (const ChannelSummary& c : summary.channels) {
    texts.push_back({GbkToWinAnsi(ChannelName(log, c.index)), ReportUnitText(log, c.index, true)});
  }

  PdfError pdfError;
  PdfDocument doc = NewPdfDocument(pdfError);
  if (!doc) return failure("Failed to create pdf document!");
  HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);
  HPDF_SetInfoAttr(doc.get(), HPDF_INFO_CREATOR, "Datrel");
  HPDF_SetInfoAttr(doc.get(), HPDF_INFO_TITLE, std::string(kReportTitle).c_str());
  const Fonts fonts{HPDF_GetFont(doc.get(), "Helvetica", "WinAnsiEncoding"),
                    HPDF_GetFont(doc.get(), "Helvetica-Bold", "WinAnsiEncoding")};
  if (!fonts.regular || !fonts.bold || pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));

  const std::size_t perPage = ReportRowsPerPage();
  const std::size_t total = 1 + (rows + perPage - 1) / perPage;
  const std::string footerName = WinAnsiOf(fileName);
  const auto newPage = [&]() -> HPDF_Page {
    HPDF_Page page = HPDF_AddPage(doc.get());
    if (page) HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    return page;
  };

  HPDF_Page first = newPage();
  if (!first) return failure("Error: " + PdfErrorText(pdfError));
  {
    PageWriter page(first);
    FirstPage(page, fonts, log, summary, texts).Draw();
    Footer(page, fonts, footerName, 1, total);
  }
  if (pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));
  pages_ = 1;

  DataPages data(fonts, log, texts);
  for (std::size_t k = 0; k < rows; k += perPage) {
    if (!ExportGoesOn(onProgress, k, rows)) return cancelled();
    HPDF_Page next = newPage();
    if (!next) return failure("Error: " + PdfErrorText(pdfError));
    {
      PageWriter page(next);
      data.Draw(page, k, std::min(perPage, rows - k));
      Footer(page, fonts, footerName, pages_ + 1, total);
    }
    if (pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));
    ++pages_;
  }

  status_ = SavePdfDocument(doc.get(), pdfError, path_);
  if (status_) ExportGoesOn(onProgress, rows, rows);
  return status_;
}

}  // namespace datrel
