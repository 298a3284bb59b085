// Texts of the data list: one row per sample, "SN", "DATE", "TIME" and one column per channel,
// and the text a copy of some of its rows puts on the clipboard.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

struct DataListColumn {
  std::string title;
  int width = 0;  // the least width; a longer title widens its column
};

inline constexpr std::size_t kDataListFixedColumns = 3;  // SN, DATE, TIME

// C + 3 columns for a log of C channels. A channel's column is headed by the channel's name
// and unit as every view shows them, in UTF-8: "Sensor 1 (°C)", "Sensor 3 (DP °C)".
std::size_t DataListColumnCount(const LogView& log);
DataListColumn DataListColumnAt(const LogView& log, std::size_t column);

// A value as its cell shows it. With the "Show Excel Comma" option: 3, 2, 1 or 0 decimals with
// a decimal comma ("23,45"); otherwise "%6.3f", "%6.2f", "%6.1f" or "%.0f".
std::string DataListValueText(float value, int decimals, bool excelComma);

// The text of one cell; empty for a hidden channel's value and outside the rows in use.
std::string DataListCellText(const LogView& log, std::size_t row, std::size_t column,
                             bool excelComma);

// The rows as a copy puts them on the clipboard, one line each ending in "\n": SN, date and
// time, then every channel's value behind a tab, so that a spreadsheet takes each into a cell
// of its own; with the option the values keep their decimal comma ("\t23,45"). A hidden
// channel leaves its cell empty; rows outside the rows in use are left out.
std::string DataListCopyText(const LogView& log, std::span<const std::size_t> rows,
                             bool excelComma);

}  // namespace datrel
