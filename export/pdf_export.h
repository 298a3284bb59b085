// The PDF export: the log in memory (as zoomed or filtered) as a table on A4 pages.
//   row 1: the logger name without spaces, one cell across the table (Helvetica 12)
//   row 2: "SN", "Time", one header per channel (Helvetica 10, as every row below)
//   row 2 + k: k, "YYYY-MM-DD hh:mm:ss", the values with their channel's decimals
// The table fills the box (50, 50)-(550, 800) of each page, the first two rows repeat at the
// top of every page, and every cell border is stroked.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "export/table_text.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

inline constexpr std::string_view kPdfFilter = "pdf(*.pdf)|*.pdf|";
inline constexpr std::string_view kPdfTitle = "Data Logs";
inline constexpr std::string_view kPdfCreator = "MERON";
inline constexpr std::string_view kPdfSuccessText = "Success!";

// ".pdf" appended unless the path ends in ".pdf" (letters in either case).
std::string PdfPathFor(std::string_view chosenPath);

// Column widths in percent of the table width: SN, Time and each channel column.
struct PdfColumnPercents {
  int serial;
  int time;
  int channel;
};
PdfColumnPercents PdfColumnWidths(std::size_t channelCount);

struct PdfLayout {
  double left = 50, bottom = 50, right = 550, top = 800;
  double titleRowHeight = 20;
  double rowHeight = 15;
  double titleFontSize = 12;
  double fontSize = 10;
  // Data rows on one page below the two header rows.
  std::size_t RowsPerPage() const;
};

class PdfExporter {
 public:
  ExportProgress onProgress;  // optional

  // Writes the document to PdfPathFor(chosenPath) through a temporary file in the same folder,
  // renamed over the target once complete. No file is left when it fails or onProgress
  // stops it.
  Status write(const LogView& log, std::string_view chosenPath);
  const std::string& path() const { return path_; }
  std::string successText() const { return std::string(kPdfSuccessText); }
  std::size_t pageCount() const { return pages_; }

 private:
  std::string path_;
  std::size_t pages_ = 0;
};

}  // namespace datrel
