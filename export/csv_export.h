// The log in memory as comma-separated text for spreadsheets and scripts (UTF-8):
//   SN,DATE,TIME,<unit or name-unit per channel>
//   1,2018-01-01,09:30:59,21.5,45.0
// Values are shown with their channel's decimals, as in the workbook.
#pragma once

#include <string>
#include <string_view>

#include "export/table_text.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

class CsvExporter {
 public:
  ExportProgress onProgress;  // optional

  // Writes `path` (used as given), replacing a file of that name only once complete; a
  // failure's text names the file and the reason.
  Status write(const LogView& log, std::string_view path);
  const std::string& path() const { return path_; }
  std::string successText() const;  // "Save logs to <path> successfully!"

 private:
  std::string path_;
};

// A field as CSV writes it: quoted when it holds a comma, a quote or a line break; a text that
// a spreadsheet would take for a formula (=, +, -, @ first) gets a leading apostrophe.
std::string CsvTextField(std::string_view text);

}  // namespace datrel
