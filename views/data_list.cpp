/*
 * Supplies the data list's columns and cell texts on demand from a LogView, and joins chosen rows
 * into tab-separated text for copying. The copy is built from the same cell texts as the list, so
 * the two agree except for leading spaces.
 */
#include "views/data_list.h"

#include <algorithm>
#include <cstdio>

#include "base/codepage.h"
#include "base/shown_text.h"
#include "views/channel_name.h"
#include "views/figure_text.h"

namespace datrel {

std::size_t DataListColumnCount(const LogView& log) {
  return kDataListFixedColumns + std::min<std::size_t>(log.ChannelCount, kMaxChannels);
}

DataListColumn DataListColumnAt(const LogView& log, std::size_t column) {
  switch (column) {
    case 0: return {"SN", 50};
    case 1: return {"DATE", 80};
    case 2: return {"TIME", 70};
    default: break;
  }
  const std::size_t channel = column - kDataListFixedColumns;
  // Also guards the channel lookups below: a column past the last channel gives an empty
  // description.
  if (channel >= std::min<std::size_t>(log.ChannelCount, kMaxChannels)) return {};
  // Channel names are in the loggers' code page, and shown escaped.
  std::string title = ShownGbkText(ChannelName(log, channel));
  if (const std::string unit = ChannelDisplayOf(log, channel).caption; !unit.empty()) {
    title += " (" + unit + ")";
  }
  return {title, 60};
}

std::string DataListValueText(float value, int decimals, bool excelComma) {
  // Any count other than 1, 2 or 3 means no decimals, so 4 shows 5.25 as "5".
  const int places = (decimals == 3 || decimals == 2 || decimals == 1) ? decimals : 0;
  char text[64];
  if (excelComma) {
    std::snprintf(text, sizeof text, "%.*f", places, static_cast<double>(value));
    std::string out = text;
    if (const std::size_t dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
    return out;
  }
  if (places == 0) {
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  } else {
    // Pads to six characters so that short values line up: 5.25 with 2 decimals gets two leading
    // spaces. The comma form above is not padded.
    std::snprintf(text, sizeof text, "%6.*f", places, static_cast<double>(value));
  }
  return text;
}

std::string DataListCellText(const LogView& log, std::size_t row, std::size_t column,
                             bool excelComma) {
  if (row >= log.SampleCount() || column >= DataListColumnCount(log)) return {};
  if (column == 0) return std::to_string(row + 1);
  const std::string_view t = log.SampleTime(row);
  char text[16];
  if (column == 1) {
    // The precisions cut the fields out by position, so the time must hold 14 characters:
    // "20240131093000" gives "2024-01-31" here and "09:30:00" below.
    std::snprintf(text, sizeof text, "%.4s-%.2s-%.2s", t.data(), t.data() + 4, t.data() + 6);
    return text;
  }
  if (column == 2) {
    std::snprintf(text, sizeof text, "%.2s:%.2s:%.2s", t.data() + 8, t.data() + 10, t.data() + 12);
    return text;
  }
  const std::size_t channel = column - kDataListFixedColumns;
  // A hidden channel keeps its column and only its cells are empty, so column numbers do not
  // shift.
  if (!log.Visible[channel]) return {};
  return DataListValueText(log.SampleValues(row)[channel], log.channels[channel].Decimals, excelComma);
}

std::string DataListCopyText(const LogView& log, std::span<const std::size_t> rows,
                             bool excelComma) {
  std::string out;
  const std::size_t columns = DataListColumnCount(log);
  for (const std::size_t row : rows) {
    if (row >= log.SampleCount()) continue;
    for (std::size_t column = 0; column < columns; ++column) {
      if (column > 0) out += '\t';
      const std::string cell = DataListCellText(log, row, column, excelComma);
      // The padding that lines values up in the list is no part of the value.
      out.append(cell, std::min(cell.find_first_not_of(' '), cell.size()));
    }
    out += '\n';
  }
  return out;
}

}  // namespace datrel
