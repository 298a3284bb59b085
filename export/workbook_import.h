// Reads a workbook written by the Excel export (or edited in a spreadsheet) back into a log:
// B1 the name, B2 the serial number, B3 the number of rows, row 4 the headers ("SN", "DATE",
// "TIME", one per channel, whose unit text gives the unit code), then one row per sample.
// A workbook that does not fit changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "export/xlsx_reader.h"
#include "logdata/log_data_set.h"
#include "logdata/log_naming.h"

namespace datrel {

inline constexpr std::string_view kImportFilter = "Excel File(*.xlsx)|*.xlsx|";

// Fills `log` from the sheet: Name (B1 without spaces, at most 24 bytes), LoggerId (the first
// ten bytes of B2), the channel table (unit codes from the headers, Decimals 1), LayoutMode
// (3 when every channel has the same unit, else 4) and the rows. Texts become the loggers'
// code page. Other identity fields keep their values. On failure `log` is unchanged and the
// text says which cell does not fit.
bool LogFromSheet(const WorkbookSheet& sheet, LogDataSet& log, std::string& error);

struct ImportOutcome {
  bool imported = false;
  std::string messageText;  // for the message box: what was saved, or why nothing was
  std::string savedPath;    // the log file written
};

class WorkbookImporter {
 public:
  // Reads the workbook, saves the log as a downloaded log would be (standard name in the log
  // folder) and loads that file into `log`, setting `current` to it. When the workbook does not
  // fit or the save fails, `log` and `current` are unchanged.
  ImportOutcome importFile(const std::filesystem::path& workbook, LogDataSet& log,
                           std::string_view logRoot, CurrentLogFile& current);
  // The same for a workbook in memory; `label` names it in messages.
  ImportOutcome importBytes(std::span<const std::uint8_t> workbook, std::string_view label,
                            LogDataSet& log, std::string_view logRoot, CurrentLogFile& current);
  const std::string& errorString() const { return error_; }

 private:
  ImportOutcome Finish(const WorkbookReadResult& read, const WorkbookSheet& sheet,
                       std::string_view label, LogDataSet& log, std::string_view logRoot,
                       CurrentLogFile& current);
  std::string error_;
};

}  // namespace datrel
