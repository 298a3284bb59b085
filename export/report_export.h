// The cold-chain report: a PDF whose first page shows the logger, the log's span, one row of
// figures per channel, the verdict on its alarm limits and the graph of the log; the pages
// after it list every row. A4 portrait, the standard Helvetica fonts, "Page X of Y" and the
// log's file name at the foot of every page. The figures are SummarizeLog's, so the report
// says what "datrel-cli show" and the window say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "export/table_text.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"
#include "views/log_summary.h"

namespace datrel {

inline constexpr std::string_view kReportTitle = "Cold-Chain Report";

// The resolution the curves are thinned to: at most two points per column of 1/144 inch,
// however many rows the log holds.
inline constexpr double kReportDotsPerInch = 144;

struct ReportOptions {
  SummaryOptions summary;
};

class ReportExporter {
 public:
  // Optional: called before each page with the rows listed so far, and once at the end;
  // false stops the report.
  ExportProgress onProgress;

  // Writes the report to PdfPathFor(chosenPath) through a temporary file in the same folder,
  // renamed over the target once complete; `fileName` is the name the footer shows. Nothing is
  // left when it fails or onProgress stops it, and a file of that name keeps its bytes.
  Status write(const LogView& log, std::string_view fileName, std::string_view chosenPath,
               const ReportOptions& options = {});
  const std::string& path() const { return path_; }
  std::size_t pageCount() const { return pages_; }

 private:
  std::string path_;
  std::size_t pages_ = 0;
};

// Rows on each page after the first.
std::size_t ReportRowsPerPage();


// UTF-8 text as the bytes of the standard fonts' WinAnsi encoding. False when a character has
// no WinAnsi byte or the text is not UTF-8; `out` then holds '?' for each such character.
bool Utf8ToWinAnsi(std::string_view utf8, std::string& out);

// A channel's unit as the report prints it, in WinAnsi bytes: the window's form
// (ChannelDisplayOf: "\xB0" "C" for "oC" and for a Celsius dew point), its caption ("DP \xB0" "C")
// with `caption`; the stored text when WinAnsi cannot hold that form.
std::string ReportUnitText(const LogView& log, std::size_t channel, bool caption = false);

// The verdict on one channel's alarm limits, in WinAnsi bytes: "No limits" when none is set,
// "Within limits" when no sample lies outside a set one, otherwise one line per limit crossed,
// the low one first: "Above 8.0 \xB0" "C: 2 times, 3 min, first 2026-12-01 08:01:00". Limits
// show with the channel's decimals.
std::vector<std::string> VerdictLines(const LogView& log, const ChannelSummary& channel);

// The pixel column (0 .. columns - 1) of every row on a time axis from the first row's time to
// the last one's; never smaller than the column of the row before, so that rows whose clock
// went back do not draw backwards. All 0 when the span is empty.
std::vector<std::uint32_t> TimeColumns(const LogView& log, std::size_t columns);

// One row a thinned curve keeps.
struct ThinnedPoint {
  std::size_t row = 0;
  std::uint32_t column = 0;
  bool startsLine = false;  // the curve is broken before it: first point, or after a gap
};

// The rows that draw `channel` across pixel columns `columns` (from TimeColumns): of each run of
// rows in one column the lowest and the highest value, in row order (one row when they are the
// same), so that a column's vertical stroke and its links to the neighbours stay as the whole
// curve draws them. A value that is not a finite number breaks the curve.
std::vector<ThinnedPoint> ThinnedCurve(const LogView& log, std::size_t channel,
                                       const std::vector<std::uint32_t>& columns);

}  // namespace datrel
