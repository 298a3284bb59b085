/*
 * Writes a log as a one-sheet workbook through libxlsxwriter. XlsxExporter::write stages a
 * temporary file, opens the library's workbook on it, measures the texts to set the column widths,
 * then writes the head and one row per sample from top to bottom. Closing the workbook produces
 * the file, and only then is it committed to the chosen name. The rounding and number-format
 * helpers share one rule for decimals, so that a cell holds the number it shows.
 */
#include "export/xlsx_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "export/staged_file.h"
#include "export/table_text.h"

namespace datrel {
namespace {

// Columns as wide as their longest text, in character widths of the sheet's font; CJK
// characters take two.
std::size_t DisplayWidth(std::string_view utf8) {
  // The lead byte alone gives a character's length, so the text must be valid UTF-8. "宋体" is two
  // characters of three bytes and gives 4; four-byte characters count two as well. A cut last
  // character still ends the loop, since i may pass the end.
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    width += length >= 3 ? 2 : 1;
    i += length;
  }
  return width;
}

double FittedWidth(std::size_t longestText) {
  return static_cast<double>(longestText) + 2.0;  // room for the cell's margins
}

// Any count but 0, 2 and 3 gets one decimal, the same fallback as in DecimalsIndex; change both
// together, or cells show other decimals than they are rounded to.
const char* NumberFormatFor(int decimals) {
  switch (decimals) {
    case 0: return "0";
    case 2: return "0.00";
    case 3: return "0.000";
    default: return "0.0";
  }
}

// The result lies in 0 to 3 for any input, so it can index kScale and valueFormats unchecked: 2
// gives 2, while 7 or -1 gives 1.
std::size_t DecimalsIndex(int decimals) {
  return decimals == 0 ? 0 : decimals == 2 ? 2 : decimals == 3 ? 3 : 1;
}

// The double nearest to the value as "%.*f" shows it. A float times 1000 is exact in a double,
// and rint rounds ties to even as printf does, so this equals strtod of the printed text.
double ShownValue(float value, int decimals) {
  static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
  const double scale = kScale[DecimalsIndex(decimals)];
  // With one decimal, 21.46 becomes 214.6, then 215, then 21.5; the tie 21.25 becomes 212.5, then
  // the even 212, and so 21.2.
  return std::rint(static_cast<double>(value) * scale) / scale;
}

std::string Reason(lxw_error error) { return lxw_strerror(error); }

// The library names a failed file operation by its zip step only; the system's error says why
// (a full disk, a file size limit), as the other exports say it.
std::string CloseFailureReason(lxw_error error, int systemError) {
  // Only for these file and zip steps can errno tell more; with a zero systemError, or another
  // code, the library's own text is used.
  switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      if (systemError != 0) return std::string("writing failed: ") + std::strerror(systemError);
      break;
    default:
      break;
  }
  return Reason(error);
}

// Owns the library's workbook. workbook_close both writes the file and frees the book, so it must
// run exactly once: through Close() when its result matters, in the destructor when write()
// returns early.
class Workbook {
 public:
  Workbook(const std::string& path, bool constantMemory) {
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.use_zip64 = LXW_FALSE;
    book_ = workbook_new_opt(path.c_str(), &options);
  }
  ~Workbook() {
    if (book_) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* get() const { return book_; }
  lxw_error Close() {
    lxw_workbook* book = book_;
    // Cleared first, so the destructor does not close the book a second time, even when closing
    // fails.
    book_ = nullptr;
    return workbook_close(book);
  }

 private:
  lxw_workbook* book_ = nullptr;
};

lxw_format* CellFormat(lxw_workbook* book, const char* numberFormat) {
  lxw_format* format = workbook_add_format(book);
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  format_set_font_name(format, std::string(kWorkbookFontName).c_str());
  format_set_font_size(format, kWorkbookFontSize);
  if (numberFormat) format_set_num_format(format, numberFormat);
  return format;
}

}  // namespace

std::string WorkbookPathFor(std::string_view chosenPath) {
  const std::filesystem::path path{std::string(chosenPath)};
  std::string result(chosenPath);
  // Only the file name counts, not its folders: "a.b/run" becomes "a.b/run.xlsx", while "run.1"
  // stays as it is.
  if (path.filename().string().find('.') == std::string::npos) result += ".xlsx";
  return result;
}

std::string XlsxExporter::successText() const {
  return "Save logs to " + path_ + " successfully!";
}

Status XlsxExporter::write(const LogView& log, std::string_view chosenPath) {
  // Set before anything can fail, since failure texts, path() and successText() use it.
  path_ = WorkbookPathFor(chosenPath);
  const std::size_t channels = ExportedChannels(log);
  const std::size_t rows = log.SampleCount();

  StagedFile staged;
  if (Status stagedFile = StageExport(staged, path_); !stagedFile) return stagedFile;
  const auto failure = [this](const std::string& reason) {
    return Status::Failed(FailureKind::Io, WriteFailureText(path_, reason));
  };
  // Declared after `staged`, so an early return closes the book before the staged file goes. 10000
  // rows are still held in memory, 10001 are not.
  Workbook book(staged.tempPath().string(), rows > kConstantMemoryRows);
  if (!book.get()) return failure("the workbook cannot be created");
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
  lxw_format* textFormat = CellFormat(book.get(), nullptr);
  lxw_format* countFormat = CellFormat(book.get(), "0");
  lxw_format* valueFormats[4];
  for (int d = 0; d < 4; ++d) valueFormats[DecimalsIndex(d)] = CellFormat(book.get(), NumberFormatFor(d));
  if (!sheet) return failure("the worksheet cannot be created");

  const std::string name = GbkToUtf8(log.identity.NameText());
  const std::string serial = GbkToUtf8(std::string_view(
      reinterpret_cast<const char*>(log.identity.LoggerId.data()), log.identity.LoggerId.size()));
  const std::string amount = std::to_string(rows);
  std::vector<std::string> headers = {"SN", "DATE", "TIME"};
  for (std::size_t ch = 0; ch < channels; ++ch) headers.push_back(WorkbookChannelHeader(log, ch));

  // Column widths come first: constant-memory sheets are written row by row. A value column's
  // longest text belongs to its smallest or its largest value.
  std::vector<std::size_t> longest(headers.size(), 0);
  for (std::size_t col = 0; col < headers.size(); ++col) longest[col] = DisplayWidth(headers[col]);
  // The minimums are the lengths of the fixed texts: 14 for "Serial Number:", 10 for a date, 8 for
  // a time.
  longest[0] = std::max({longest[0], std::size_t{14}, std::to_string(rows).size()});
  longest[1] = std::max({longest[1], std::size_t{10}, DisplayWidth(name), DisplayWidth(serial)});
  longest[2] = std::max(longest[2], std::size_t{8});
  char text[64];
  for (std::size_t ch = 0; ch < channels; ++ch) {
    // Starting with low above high marks a channel without a finite value; the check after the
    // loop then skips the formatting.
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    bool nonFinite = false;
    for (std::size_t k = 0; k < rows; ++k) {
      const float v = log.SampleValues(k)[ch];
      if (!std::isfinite(v)) {
        nonFinite = true;
        continue;
      }
      low = std::min(low, v);
      high = std::max(high, v);
    }
    std::size_t width = nonFinite ? 4 : 0;
    // Both ends count, as a sign takes room: -5.0 is longer than 9.0.
    if (low <= high) {
      width = std::max(width, FormatWorkbookValue(low, log.channels[ch].Decimals, text));
      width = std::max(width, FormatWorkbookValue(high, log.channels[ch].Decimals, text));
    }
    longest[3 + ch] = std::max(longest[3 + ch], width);
  }
  worksheet_set_default_row(sheet, kWorkbookRowHeight, LXW_FALSE);
  for (std::size_t col = 0; col < longest.size(); ++col) {
    const auto c = static_cast<lxw_col_t>(col);
    worksheet_set_column(sheet, c, c, FittedWidth(longest[col]), textFormat);
  }

  lxw_error failed = LXW_NO_ERROR;
  auto keep = [&](lxw_error e) {
    if (failed == LXW_NO_ERROR && e != LXW_NO_ERROR) failed = e;
  };
  // In constant-memory mode a row is flushed once a later one begins, so rows must be written in
  // ascending order from here on.
  keep(worksheet_write_string(sheet, 0, 0, "Logger Name:", textFormat));
  keep(worksheet_write_string(sheet, 0, 1, name.c_str(), textFormat));
  keep(worksheet_write_string(sheet, 1, 0, "Serial Number:", textFormat));
  keep(worksheet_write_string(sheet, 1, 1, serial.c_str(), textFormat));
  keep(worksheet_write_string(sheet, 2, 0, "Logs Amount:", textFormat));
  keep(worksheet_write_number(sheet, 2, 1, static_cast<double>(rows), countFormat));
  for (std::size_t col = 0; col < headers.size(); ++col) {
    keep(worksheet_write_string(sheet, 3, static_cast<lxw_col_t>(col), headers[col].c_str(),
                                textFormat));
  }
  for (std::size_t k = 0; k < rows && failed == LXW_NO_ERROR; ++k) {
    if (k % kProgressStep == 0 && !ExportGoesOn(onProgress, k, rows)) {
      // The workbook closes into its temporary file, which is removed with it.
      return Status::Failed(FailureKind::Cancelled, std::string(kExportCancelledText));
    }
    const auto row = static_cast<lxw_row_t>(4 + k);
    const std::string_view time = log.SampleTime(k);
    keep(worksheet_write_number(sheet, row, 0, static_cast<double>(k + 1), countFormat));
    keep(worksheet_write_string(sheet, row, 1, DateText(time).c_str(), textFormat));
    keep(worksheet_write_string(sheet, row, 2, TimeText(time).c_str(), textFormat));
    const auto values = log.SampleValues(k);
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const int decimals = log.channels[ch].Decimals;
      const auto col = static_cast<lxw_col_t>(3 + ch);
      // The number the cell holds is the one it shows; "nan" or "inf" stay texts.
      if (std::isfinite(values[ch])) {
        keep(worksheet_write_number(sheet, row, col, ShownValue(values[ch], decimals),
                                    valueFormats[DecimalsIndex(decimals)]));
      } else {
        FormatWorkbookValue(values[ch], decimals, text);
        keep(worksheet_write_string(sheet, row, col, text, textFormat));
      }
    }
  }
  if (failed != LXW_NO_ERROR) return failure(Reason(failed));
  // Reset, so that an errno left by an earlier call is not given as the reason.
  errno = 0;
  if (const lxw_error closed = book.Close(); closed != LXW_NO_ERROR) {
    return failure(CloseFailureReason(closed, errno));
  }
  // The file is complete only after Close succeeded, so the commit must not move up.
  Status written = CommitExport(staged, path_);
  // The last report, rows of rows; its answer is ignored because the file is already in place.
  if (written) ExportGoesOn(onProgress, rows, rows);
  return written;
}

}  // namespace datrel
