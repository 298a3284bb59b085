// Reads the first worksheet of an .xlsx workbook: shared and inline strings, numbers, booleans
// and error values, each with its row and column. Safe on any input: sizes, counts and
// references are checked, DTDs and entities are refused, and memory stays within the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace datrel {

struct WorkbookLimits {
  std::size_t maxCells = 4'000'000;
  std::size_t maxTextBytes = 64u << 20;    // all texts of the sheet and the string table
  std::uint64_t maxXmlBytes = 1ull << 30;  // uncompressed bytes read from the archive
};

enum class SheetCellKind : std::uint8_t { Text, Number, Boolean, Error };

struct SheetCell {
  std::uint32_t row = 0;     // from 1
  std::uint32_t column = 0;  // from 1 (A)
  SheetCellKind kind = SheetCellKind::Text;
  double number = 0;         // Number and Boolean
  std::uint32_t textOffset = 0;
  std::uint32_t textLength = 0;
};

class WorkbookSheet {
 public:
  // Cells in the order of the file (rows ascending in any workbook a spreadsheet writes).
  const std::vector<SheetCell>& cells() const { return cells_; }
  // The last row that holds a value: the used range starts at row 1.
  std::uint32_t rowCount() const { return rowCount_; }
  // The text of a Text or Error cell (UTF-8); empty for numbers and booleans.
  std::string_view text(const SheetCell& cell) const;
  // Any cell as text: numbers as "%.15g", booleans as "TRUE" or "FALSE".
  std::string displayText(const SheetCell& cell) const;

  void Clear();
  void Add(SheetCell cell, std::string_view text);

 private:
  std::vector<SheetCell> cells_;
  std::string texts_;
  std::uint32_t rowCount_ = 0;
};

// The first sheet, or what is wrong (the caller names the file): a format failure for bytes that
// are no workbook this program reads, an I/O failure for a file that cannot be opened.
// The workbook's bytes, e.g. from memory.
Result<WorkbookSheet> ReadFirstSheet(std::span<const std::uint8_t> bytes, const WorkbookLimits& limits = {});
Result<WorkbookSheet> ReadFirstSheet(const std::filesystem::path& path, const WorkbookLimits& limits = {});

// "B3" -> row 3, column 2. False for anything else, also beyond XFD1048576.
bool ParseCellReference(std::string_view reference, std::uint32_t& row, std::uint32_t& column);

}  // namespace datrel
