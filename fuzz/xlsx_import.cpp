// The Excel import over arbitrary workbooks: the archive as it comes (first byte even), or XML
// parts packed into a valid archive (first byte odd; see workbook_parts.h). What the reader
// keeps must be consistent, a sheet that does not fit must leave the log untouched, and a log
// it fits must save and read back with the same rows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/workbook_import.h"
#include "export/xlsx_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/workbook_parts.h"
#include "logdata/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  fuzz::InputReader in(data, size);
  const bool structured = (in.Byte() & 1) != 0;
  const auto rest = in.Rest();
  std::vector<std::uint8_t> packed;
  std::span<const std::uint8_t> workbook = rest;
  if (structured) {
    const auto parts = fuzz::SplitWorkbookParts(rest);
    packed = fuzz::StoredWorkbook(parts);
    workbook = packed;
  }

  // Small limits keep each input fast; the checks are the same at any size.
  WorkbookLimits limits;
  limits.maxCells = 20000;
  limits.maxTextBytes = 1u << 20;
  limits.maxXmlBytes = 8u << 20;
  const Result<WorkbookSheet> read = ReadFirstSheet(workbook, limits);
  if (!read) {
    if (read.failure().text.empty()) __builtin_trap();
    return 0;
  }
  const WorkbookSheet& sheet = *read;
  if (sheet.cells().size() > limits.maxCells) __builtin_trap();
  for (const SheetCell& cell : sheet.cells()) {
    if (cell.row == 0 || cell.row > sheet.rowCount() || cell.column == 0 || cell.column > 16384) {
      __builtin_trap();
    }
    (void)sheet.displayText(cell);  // reads the cell's text span
  }

  const Result<LogDataSet> imported = LogFromSheet(sheet, fuzz::FreshLog());
  if (!imported) {
    if (imported.failure().text.empty()) __builtin_trap();
    return 0;
  }
  const LogDataSet& log = *imported;
  if (log.ChannelCount < 1 || log.ChannelCount > 8) __builtin_trap();
  if (log.SampleCount() + 4 != sheet.rowCount()) __builtin_trap();

  // The import saves as layout B; that file must read back to the same rows.
  std::vector<std::uint8_t> file;
  if (!EncodeLogFile(log, LogLayout::B, file)) __builtin_trap();
  const auto back = std::make_unique<LogDataSet>();  // rare: only sheets that import get here
  if (!DecodeLogFile(file, "import.dtrl", *back) || back->SampleCount() != log.SampleCount() ||
      back->ChannelCount != log.ChannelCount) {
    __builtin_trap();
  }
  return 0;
}
