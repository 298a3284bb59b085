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

#include "base/result.h"
#include "export/xlsx_reader.h"
#include "logdata/log_data_set.h"
#include "logdata/log_naming.h"

namespace datrel {

inline constexpr std::string_view kImportFilter = "Excel File(*.xlsx)|*.xlsx|";

// The log of the sheet: Name (B1 without spaces, at most 24 bytes), LoggerId (the first ten
// bytes of B2), the channel table (unit codes from the headers, Decimals 1), LayoutMode (3 when
// every channel has the same unit, else 4) and the rows; the other identity fields, the user
// units and the channel names are those of `base`. Texts become the loggers' code page. A format
// failure says which cell does not fit.
Result<LogDataSet> LogFromSheet(const WorkbookSheet& sheet, const LogDataSet& base);

// A workbook saved as a log file and read back from it.
struct ImportedLog {
  LogDataSet log;           // as read back from the file
  CurrentLogFile file;      // the file written: the log in use from now on
  std::string messageText;  // for the message box: what was saved
};

// Reads the workbook and saves its log as a downloaded log would be (standard name in the log
// folder, SaveImportedLog), then reads that file back. `shown` lends the log its identity
// fields that a workbook does not hold. A failure's text is the message box's ("Cannot import
// <workbook>: <why>. Nothing was imported."), its kind that of the cause; nothing is saved then.
Result<ImportedLog> ImportWorkbook(const std::filesystem::path& workbook, const LogDataSet& shown,
                                   std::string_view logRoot);
// The same for a workbook in memory; `label` names it in messages.
Result<ImportedLog> ImportWorkbook(std::span<const std::uint8_t> workbook, std::string_view label,
                                   const LogDataSet& shown, std::string_view logRoot);

}  // namespace datrel
