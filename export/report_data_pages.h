// The pages after the first: every row of the log under a two-line header of the channels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "export/report_page.h"
#include "export/table_text.h"

namespace datrel::report {

// Draws one page of samples per Draw() call, while the caller opens the pages and divides the rows
// among them. The constructor settles the column width and the heading, so both are the same on
// each page. Fonts, log and texts are held by reference and must outlive the object. `texts` sets
// the number of columns and must not be longer than the log's channels, as both are indexed alike.
class DataPages {
 public:
  DataPages(const Fonts& fonts, const LogView& log, const std::vector<ChannelTexts>& texts)
      : fonts_(fonts), log_(log), texts_(texts) {
    const std::size_t channels = texts.size();
    // The channels share the width beside the time column up to a maximum, so a few channels give
    // a table narrower than the page. The test for 0 avoids the division.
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
    // The caller keeps first + count within the log's samples and `count` within what fits on the
    // page.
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
      // The baseline lies 3 points above the row's lower edge.
      const double baseline = headerBottom - kDataRowHeight * static_cast<double>(i + 1) + 3;
      page.Text(kLeft + 3, baseline, DateTimeText(log_.SampleTime(row)), font);
      const std::span<const float> values = log_.SampleValues(row);
      for (std::size_t k = 0; k < texts_.size(); ++k) {
        std::string text(value, FormatPdfValue(values[k], log_.channels[k].Decimals, value));
        // Padding in front is cut. A text of spaces alone gives npos, which erases it all.
        text.erase(0, text.find_first_not_of(' '));
        page.Text(ColumnRight(k) - 4, baseline, text, font, Align::Right);
      }
      // Counted from the top of the page, not from the log's first row; no rule follows the last
      // row.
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

}  // namespace datrel::report
