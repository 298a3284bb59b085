// The Excel export: the log in memory (as zoomed or filtered) as a workbook of one sheet.
//   A1 "Logger Name:"  B1 name      A2 "Serial Number:"  B2 serial number
//   A3 "Logs Amount:"  B3 rows      row 4: "SN", "DATE", "TIME", one header per channel
//   row 4 + k: k, "YYYY-MM-DD", "hh:mm:ss", the values shown with the channel's decimals
// Every cell centred in "宋体" 11, rows 21 high, columns fitted to their longest text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "export/table_text.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

inline constexpr std::string_view kWorkbookFilter = "Excel File(*.xlsx)|*.xlsx|";
inline constexpr std::string_view kWorkbookFontName = "宋体";
inline constexpr double kWorkbookFontSize = 11.0;
inline constexpr double kWorkbookRowHeight = 21.0;

// ".xlsx" appended when the file name has no '.'; otherwise the path unchanged.
std::string WorkbookPathFor(std::string_view chosenPath);

class XlsxExporter {
 public:
  ExportProgress onProgress;  // optional

  // Logs longer than this are written row by row in constant memory.
  static constexpr std::size_t kConstantMemoryRows = 10000;

  // Writes the workbook to WorkbookPathFor(chosenPath), replacing a file of that name only
  // once the new workbook is complete. A failure's text names the file and the reason; no
  // partial workbook is left under the name, also when onProgress stopped it.
  Status write(const LogView& log, std::string_view chosenPath);
  // The file written (after write).
  const std::string& path() const { return path_; }
  // "Save logs to <path> successfully!"
  std::string successText() const;

 private:
  std::string path_;
};

}  // namespace datrel
