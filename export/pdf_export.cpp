/*
 * Turns a log view into a paged table in a PDF. write() settles the path, the columns, the title
 * and the headers once, then collects the texts of one page of rows at a time and hands them to
 * TablePainter, which draws the grid and the texts on a new page. The pages stay in the library's
 * document until SavePdfDocument writes them at the end, so a cancel or a drawing error before
 * that leaves the target alone. Library errors gather in one PdfError, tested after each page.
 */
#include "export/pdf_export.h"

#include <hpdf.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "export/pdf_document.h"
#include "export/staged_file.h"
#include "export/table_text.h"
#include "logdata/log_file.h"

namespace datrel {
namespace {

struct Column {
  double left;
  double width;
};

// Keeps a reference to the layout, which must outlive the painter. The columns must not be empty,
// since Page() takes the table's right edge from the last one.
class TablePainter {
 public:
  TablePainter(HPDF_Doc doc, HPDF_Font font, const PdfLayout& layout, std::vector<Column> columns)
      : doc_(doc), font_(font), layout_(layout), columns_(std::move(columns)) {}

  // One page: the title row, the header row and `rows` data rows.
  bool Page(const std::string& title, const std::vector<std::string>& headers,
            const std::vector<std::vector<std::string>>& rows) {
    // The results of the drawing calls below are not looked at: a failure reaches the document's
    // error handler, and write() tests that record after the page.
    HPDF_Page page = HPDF_AddPage(doc_);
    if (!page) return false;
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    const double tableRight = columns_.back().left + columns_.back().width;
    double y = layout_.top;
    const double titleBottom = y - layout_.titleRowHeight;
    // The + 1 is the header row. A full page of 47 rows has titleBottom 780 and bodyBottom 780 -
    // 15 * 48 = 60.
    const double bodyBottom = titleBottom - layout_.rowHeight * static_cast<double>(rows.size() + 1);

    HPDF_Page_SetLineWidth(page, 0.5);
    // Horizontal borders across the table, vertical ones below the spanning title.
    HPDF_Page_MoveTo(page, layout_.left, y);
    HPDF_Page_LineTo(page, tableRight, y);
    // The 0.01 keeps the last border when repeated subtraction of a fractional row height lands a
    // hair below bodyBottom.
    for (double line = titleBottom; line >= bodyBottom - 0.01; line -= layout_.rowHeight) {
      HPDF_Page_MoveTo(page, layout_.left, line);
      HPDF_Page_LineTo(page, tableRight, line);
    }
    HPDF_Page_MoveTo(page, layout_.left, y);
    HPDF_Page_LineTo(page, layout_.left, bodyBottom);
    HPDF_Page_MoveTo(page, tableRight, y);
    HPDF_Page_LineTo(page, tableRight, bodyBottom);
    for (std::size_t c = 1; c < columns_.size(); ++c) {
      HPDF_Page_MoveTo(page, columns_[c].left, titleBottom);
      HPDF_Page_LineTo(page, columns_[c].left, bodyBottom);
    }
    HPDF_Page_Stroke(page);

    // PDF allows no path drawing inside a text object, so the whole grid is stroked before the
    // text begins.
    HPDF_Page_BeginText(page);
    Cell(page, title, layout_.left, tableRight - layout_.left, titleBottom, layout_.titleRowHeight,
         layout_.titleFontSize, true);
    double rowBottom = titleBottom - layout_.rowHeight;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      Cell(page, headers[c], columns_[c].left, columns_[c].width, rowBottom, layout_.rowHeight,
           layout_.fontSize, false);
    }
    for (const std::vector<std::string>& row : rows) {
      rowBottom -= layout_.rowHeight;
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        Cell(page, row[c], columns_[c].left, columns_[c].width, rowBottom, layout_.rowHeight,
             layout_.fontSize, false);
      }
    }
    HPDF_Page_EndText(page);
    return true;
  }

 private:
  // The text on one line inside the cell, made smaller when it would not fit.
  void Cell(HPDF_Page page, const std::string& text, double left, double width, double bottom,
            double height, double fontSize, bool centred) {
    if (text.empty()) return;
    const double padding = 2;
    const double room = width - 2 * padding;
    HPDF_Page_SetFontAndSize(page, font_, static_cast<HPDF_REAL>(fontSize));
    double textWidth = HPDF_Page_TextWidth(page, text.c_str());
    double size = fontSize;
    if (textWidth > room && textWidth > 0) {
      // Text width grows in proportion to the font size, so one division finds the size that fits:
      // 120 points of text at size 10 in a room of 96 become size 8.
      size = fontSize * room / textWidth;
      textWidth = room;
      HPDF_Page_SetFontAndSize(page, font_, static_cast<HPDF_REAL>(size));
    }
    const double x = centred ? left + (width - textWidth) / 2 : left + padding;
    // Centres the capitals in the row: size 10 in a row of 15 puts the baseline (15 - 7) / 2 = 4
    // points above the bottom.
    const double y = bottom + (height - size * 0.7) / 2;  // cap height of Helvetica
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), text.c_str());
  }

  HPDF_Doc doc_;
  HPDF_Font font_;
  const PdfLayout& layout_;
  std::vector<Column> columns_;
};

}  // namespace

std::string PdfPathFor(std::string_view chosenPath) {
  std::string result(chosenPath);
  std::string ending = result.size() >= 4 ? result.substr(result.size() - 4) : std::string();
  // Only the copied ending is lowered, so "LOG.PDF" is returned as it is and "log.txt" becomes
  // "log.txt.pdf". The unsigned parameter keeps tolower defined for bytes above 127.
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending != ".pdf") result += ".pdf";
  return result;
}

PdfColumnPercents PdfColumnWidths(std::size_t channelCount) {
  // Indexed by the channel count. Entries 1 to 8 add up to 100 percent with the channel share
  // taken once per channel, as 8 + 28 + 8 * 8, which makes the table end at the right edge; a
  // changed entry must keep that sum.
  static constexpr PdfColumnPercents kWidths[] = {
      {20, 30, 25},  // any count outside 1..8
      {30, 40, 30}, {20, 30, 25}, {15, 25, 20}, {15, 25, 15},
      {15, 25, 12}, {15, 25, 10}, {10, 20, 10}, {8, 28, 8},
  };
  return channelCount >= 1 && channelCount <= 8 ? kWidths[channelCount] : kWidths[0];
}

std::size_t PdfLayout::RowsPerPage() const {
  // The last rowHeight is the header row. The defaults give 750 - 20 - 15 = 715, and 715 / 15 is
  // cut to 47. The result must stay above 0, or the page loop in write() would not advance.
  const double room = (top - bottom) - titleRowHeight - rowHeight;
  return static_cast<std::size_t>(room / rowHeight);
}

Status PdfExporter::write(const LogView& log, std::string_view chosenPath) {
  // Counts the pages drawn in this run, so after a failure or a cancel it may be above 0 although
  // nothing was saved.
  pages_ = 0;
  path_ = PdfPathFor(chosenPath);
  const std::size_t channels = ExportedChannels(log);
  const PdfLayout layout;

  // Declared before the document so that it is destroyed after it: the library holds its address
  // for reporting errors.
  PdfError pdfError;
  const auto failure = [](std::string text) {
    return Status::Failed(FailureKind::Io, std::move(text));
  };
  PdfDocument doc = NewPdfDocument(pdfError);
  if (!doc) return failure("Failed to create pdf document!");
  doc->pdf_version = HPDF_VER_14;
  HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);
  HPDF_SetInfoAttr(doc.get(), HPDF_INFO_CREATOR, std::string(kPdfCreator).c_str());
  HPDF_SetInfoAttr(doc.get(), HPDF_INFO_TITLE, std::string(kPdfTitle).c_str());
  HPDF_Font font = HPDF_GetFont(doc.get(), "Helvetica", "WinAnsiEncoding");
  // The document calls above are not tested one by one; the first recorded error stands for them
  // all.
  if (!font || pdfError.code != HPDF_OK) return failure("Error: " + PdfErrorText(pdfError));

  const PdfColumnPercents percents = PdfColumnWidths(channels);
  const double tableWidth = layout.right - layout.left;
  std::vector<Column> columns;
  double x = layout.left;
  // Each column starts where the one before ended, so the calls must follow the table's order.
  // With two channels SN takes 20 percent of 500 points, 50 to 150, and Time runs from 150 to 300.
  auto addColumn = [&](int percent) {
    const double width = tableWidth * percent / 100.0;
    columns.push_back({x, width});
    x += width;
  };
  addColumn(percents.serial);
  addColumn(percents.time);
  for (std::size_t ch = 0; ch < channels; ++ch) addColumn(percents.channel);

  std::string title;
  for (char c : GbkToWinAnsi(log.identity.NameText())) {
    if (c != ' ') title.push_back(c);
  }
  std::vector<std::string> headers = {"SN", "Time"};
  for (std::size_t ch = 0; ch < channels; ++ch) {
    std::string header = log.channels[ch].AxisLabel;
    if (LayoutBUsesChannelNames(log)) header = log.identity.ConfigChannelName[ch] + "-" + header;
    // Converted after the joining, so that the channel name and the label both reach the page in
    // the font's encoding.
    headers.push_back(GbkToWinAnsi(header));
  }

  TablePainter painter(doc.get(), font, layout, columns);
  const std::size_t perPage = layout.RowsPerPage();
  const std::size_t rows = log.SampleCount();
  std::vector<std::vector<std::string>> pageRows;
  char value[64];
  std::size_t k = 0;
  // The test comes last so that a log without samples still gives one page with its title and
  // header rows.
  do {
    if (!ExportGoesOn(onProgress, k, rows)) {
      return Status::Failed(FailureKind::Cancelled, std::string(kExportCancelledText));
    }
    pageRows.clear();
    for (; k < rows && pageRows.size() < perPage; ++k) {
      std::vector<std::string> row;
      row.reserve(2 + channels);
      row.push_back(std::to_string(k + 1));
      row.push_back(DateTimeText(log.SampleTime(k)));
      const auto values = log.SampleValues(k);
      for (std::size_t ch = 0; ch < channels; ++ch) {
        row.emplace_back(value, FormatPdfValue(values[ch], log.channels[ch].Decimals, value));
      }
      pageRows.push_back(std::move(row));
    }
    if (!painter.Page(title, headers, pageRows) || pdfError.code != HPDF_OK) {
      return failure("Error: " + PdfErrorText(pdfError));
    }
    ++pages_;
  } while (k < rows);

  Status written = SavePdfDocument(doc.get(), pdfError, path_);
  // Reports completion; the answer is ignored because the file is already in place.
  if (written) ExportGoesOn(onProgress, rows, rows);
  return written;
}

}  // namespace datrel
