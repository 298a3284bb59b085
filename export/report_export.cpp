/*
 * Builds the report page by page and saves it in one step at the end. ReportExporter::write
 * summarizes the log once, turns names and units into WinAnsi text, draws page 1 from that summary
 * and then fills pages of ReportRowsPerPage() rows, asking for cancellation before a page and
 * testing the PDF error after it. The text helpers supply the bytes the fonts expect. TimeColumns
 * and ThinnedCurve cut a long log down to what a graph can show: the first assigns the columns by
 * which the second groups rows.
 */
#include "export/report_export.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "export/pdf_document.h"
#include "export/pdf_export.h"
#include "export/report_data_pages.h"
#include "export/report_page.h"
#include "export/staged_file.h"
#include "views/channel_name.h"
#include "views/figure_text.h"
#include "views/statistics.h"

namespace datrel {

using namespace report;

namespace {

// The WinAnsi byte of a code point; 0 for one that WinAnsi does not hold (and for U+0000).
unsigned char WinAnsiByte(std::uint32_t code) {
  // ASCII and U+00A0 to U+00FF keep their number in WinAnsi. U+0080 to U+009F do not and are not
  // in kHigh either, so they end as 0.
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

}  // namespace

std::size_t ReportRowsPerPage() {
  // 790 - 20 - 50 leaves 720 points, and 720 / 10.5 = 68.57 is cut to 68, so no part of a row
  // reaches the footer.
  const double room = kDataHeaderTop - kDataHeaderHeight - kBodyBottom;
  return static_cast<std::size_t>(room / kDataRowHeight);
}

bool Utf8ToWinAnsi(std::string_view utf8, std::string& out) {
  out.clear();
  bool whole = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // 0 marks a byte that cannot start a character: a continuation byte, C0 and C1, which could
    // only begin overlong forms, and F5 upwards, which lies past U+10FFFF.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // For E2 82 AC the lead leaves 2; the loop then makes 2 << 6 | 2 = 0x82 and 0x82 << 6 | 0x2C =
    // 0x20AC.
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
    // U+0000 is valid but maps to 0 like a missing character, so the test on `code` is what keeps
    // it.
    if (valid && (byte != 0 || code == 0)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('?');
      whole = false;
    }
    // After a bad sequence only one byte is skipped, so a character that starts right behind it is
    // still found. E2 82 at the end of the text gives two '?', a valid character without a WinAnsi
    // byte only one.
    i += valid ? length : 1;
  }
  return whole;
}

std::string ReportUnitText(const LogView& log, std::size_t channel, bool caption) {
  if (channel >= kMaxChannels) return {};
  const ChannelDisplay shown = ChannelDisplayOf(log, channel);
  std::string out;
  // On failure `out` holds '?' marks, so it is dropped in favour of the stored text.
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
  // Without a positive span there is no scale, and the division below would be by zero.
  if (span <= 0) return out;
  const auto last = static_cast<double>(columns - 1);
  // 100 columns over 50 s make 2 columns a second: a row at 30 s falls in column 60, and the last
  // row, at 50 s, would get 100 and is clamped to 99.
  const double perSecond = static_cast<double>(columns) / static_cast<double>(span);
  std::uint32_t previous = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const double at = std::floor(static_cast<double>(SampleSeconds(log.SampleTime(row)) - begin) * perSecond);
    const auto column = static_cast<std::uint32_t>(std::clamp(at, 0.0, last));
    // With that scale a row at 20 s that follows one at 30 s is held at column 60 instead of 40.
    // ThinnedCurve needs this, as it compares a row only with the current run.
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
  // Values 5, 7, 4, 6 in one column give the row of 7, then the row of 4. Only the first point can
  // carry the break; the second joins on to it.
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
      // The pending run goes out before the break is marked; the other way round it would be cut
      // off from the points before it.
      flush();
      broken = true;
      continue;
    }
    if (run.any && columns[row] != run.column) flush();
    if (!run.any) {
      run = {columns[row], row, row, v, v, true};
      continue;
    }
    // Strict comparisons keep the earliest row of equal values, so a flat run has one row for both
    // ends and gives one point.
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
  const auto failure = [](std::string text) {
    return Status::Failed(FailureKind::Io, std::move(text));
  };
  const auto cancelled = [] {
    return Status::Failed(FailureKind::Cancelled, std::string(kExportCancelledText));
  };
  const std::size_t rows = log.SampleCount();
  if (!ExportGoesOn(onProgress, 0, rows)) return cancelled();

  const LogSummary summary = SummarizeLog(log, options.summary);
  std::vector<ChannelTexts> texts;
  for (const ChannelSummary& c : summary.channels) {
    texts.push_back({GbkToWinAnsi(ChannelName(log, c.index)), ReportUnitText(log, c.index, true)});
  }

  // Declared before `doc` so that it outlives it: locals are destroyed in reverse order.
  PdfError pdfError;
  PdfDocument doc = NewPdfDocument(pdfError);
  if (!doc) return failure("Failed to create pdf document!");
  const Fonts fonts = SetUpReport(doc.get(), kReportTitle);
  if (!fonts.regular || !fonts.bold || pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));

  const std::size_t perPage = ReportRowsPerPage();
  // Page 1 plus the row pages, rounded up: at 68 a page, 68 rows make 2 pages, 69 make 3 and none
  // makes 1. It is worked out ahead because the footer of page 1 already prints it.
  const std::size_t total = 1 + (rows + perPage - 1) / perPage;
  const std::string footerName = WinAnsiOf(fileName);
  const auto newPage = [&]() -> HPDF_Page {
    HPDF_Page page = NewReportPage(doc.get());
    return page;
  };

  HPDF_Page first = newPage();
  if (!first) return failure("Error: " + PdfErrorText(pdfError));
  {
    // The block ends the writer before the error test, since its destructor may still close a text
    // object on the page.
    PageWriter page(first);
    DrawFirstPage(page, fonts, log, summary, texts);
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
      // pages_ counts finished pages and grows only after the error test, so this page's number is
      // one more.
      Footer(page, fonts, footerName, pages_ + 1, total);
    }
    if (pdfError.any()) return failure("Error: " + PdfErrorText(pdfError));
    ++pages_;
  }

  Status written = SavePdfDocument(doc.get(), pdfError, path_);
  // The file is saved by now, so the answer is ignored: false can no longer stop anything.
  if (written) ExportGoesOn(onProgress, rows, rows);
  return written;
}

}  // namespace datrel
