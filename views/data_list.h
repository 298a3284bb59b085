// Texts of the data list: one row per sample, "SN", "DATE", "TIME" and one column per channel.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "logdata/log_data_set.h"

namespace datrel {

struct DataListColumn {
  std::string title;
  int width = 0;  // the least width; a longer title widens its column
};

inline constexpr std::size_t kDataListFixedColumns = 3;  // SN, DATE, TIME

// C + 3 columns for a log of C channels. A channel's column is headed by the channel's name
// and unit as the graph header names it, e.g. "Sensor 1 (oC)".
std::size_t DataListColumnCount(const LogDataSet& log);
DataListColumn DataListColumnAt(const LogDataSet& log, std::size_t column);

// A value as the list shows it. With the "Show Excel Comma" option: a tab, then 3, 2, 1 or 0
// decimals with a decimal comma; otherwise "%6.3f", "%6.2f", "%6.1f" or "%.0f".
std::string DataListValueText(float value, int decimals, bool excelComma);

// The text of one cell; empty for a hidden channel's value and outside the rows in use.
std::string DataListCellText(const LogDataSet& log, std::size_t row, std::size_t column,
                             bool excelComma);

}  // namespace datrel
