/*
 * Turns the first sheet of a workbook into a log file. LogFromSheet checks the sheet and builds a
 * log in memory, stopping at the first cell that does not fit; SaveAndReload then writes that log
 * and loads it again from the new file. Both ImportWorkbook overloads only read the sheet and pass
 * it on. The log on display is never changed: it supplies the values that a workbook does not
 * hold.
 */
#include "export/workbook_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "export/table_text.h"
#include "logdata/log_file.h"

namespace datrel {
namespace {

// Column letters count from A = 1 with no zero digit, hence the c - 1 in both places. Column 28
// gives 'B' (27 % 26 = 1), then c = 27 / 26 = 1 gives 'A', so row 5 reads "AB5"; column 26 stays
// "Z".
std::string CellName(std::uint32_t row, std::uint32_t column) {
  std::string letters;
  for (std::uint32_t c = column; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row);
}

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// from_chars takes neither leading blanks nor a plus sign, so both are removed first. The whole
// text must be used up: "12.5" passes, "12.5 V" does not. The decimal sign is a point in every
// locale.
bool ParseDouble(std::string_view text, double& out) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Splits "2018-01-05", "2018/1/5" or "09:30:59" into numbers of 1..width digits.
bool SplitNumbers(std::string_view text, std::string_view separators, int count, int* out) {
  text = Trimmed(text);
  char separator = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (text.empty()) return false;
      // The first separator found fixes the one that follows, so "2018-1/5" is refused.
      if (separator == 0) {
        if (separators.find(text.front()) == std::string_view::npos) return false;
        separator = text.front();
      } else if (text.front() != separator) {
        return false;
      }
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Four digits at most also means that the number fits an int, so the result of from_chars
    // needs no check.
    if (digits == 0 || digits > 4) return false;
    std::from_chars(text.data(), text.data() + digits, out[i]);
    text.remove_prefix(digits);
  }
  // Anything left over is a failure, such as the ".5" of "09:30:59.5".
  return text.empty();
}

bool SampleTimeFrom(std::string_view date, std::string_view time, char* out) {
  int d[3];
  int t[3];
  if (!SplitNumbers(date, "-/", 3, d) || !SplitNumbers(time, ":", 3, t)) return false;
  // The lower limit of 1000 gives the year four digits, so the fields keep their fixed places in
  // the sample time. Nothing can be negative, as SplitNumbers accepts digits only.
  if (d[0] < 1000 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31 || t[0] > 23 ||
      t[1] > 59 || t[2] > 59) {
    return false;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d[0], d[1], d[2], t[0], t[1], t[2]);
  // Copies the digits without an ending zero; `out` must hold kSampleTimeSize characters.
  std::copy(text, text + kSampleTimeSize, out);
  return true;
}

// The length of the longest start of a GBK text that fits in `limit` bytes without cutting a
// two-byte character in half.
std::size_t WholeCharacters(std::string_view gbk, std::size_t limit) {
  std::size_t length = 0;
  while (length < gbk.size()) {
    // A byte from 0x81 up starts a two-byte character. With two bytes, one byte and two bytes in
    // `gbk` and a limit of 4, the length goes to 2, then 3, and stops there, as 5 is too many. A
    // lone first byte at the end of the text is dropped too.
    const std::size_t next = length + (static_cast<unsigned char>(gbk[length]) >= 0x81 ? 2 : 1);
    if (next > limit || next > gbk.size()) break;
    length = next;
  }
  return length;
}

// The sheet as rows of cells, for rows 1..rowCount.
class SheetGrid {
 public:
  // One extra row lets the sheet's row numbers, which start at 1, serve as indexes. The grid keeps
  // a reference to the sheet and pointers to its cells, so the sheet must outlive it.
  explicit SheetGrid(const WorkbookSheet& sheet) : sheet_(sheet), rows_(sheet.rowCount() + 1) {
    for (const SheetCell& cell : sheet.cells()) rows_[cell.row].push_back(&cell);
  }
  // Searches the cells of one row in turn; null means that the row or the cell does not exist.
  const SheetCell* At(std::uint32_t row, std::uint32_t column) const {
    if (row >= rows_.size()) return nullptr;
    for (const SheetCell* cell : rows_[row]) {
      if (cell->column == column) return cell;
    }
    return nullptr;
  }
  // Counts the cells present, not the last column used, so a gap makes the number smaller.
  std::size_t CellsInRow(std::uint32_t row) const { return row < rows_.size() ? rows_[row].size() : 0; }
  std::string Text(std::uint32_t row, std::uint32_t column) const {
    const SheetCell* cell = At(row, column);
    return cell ? sheet_.displayText(*cell) : std::string();
  }

 private:
  const WorkbookSheet& sheet_;
  std::vector<std::vector<const SheetCell*>> rows_;
};

Failure Unfit(std::string why) { return Failure{FailureKind::Format, std::move(why)}; }

}  // namespace

// Expects the name in B1, the logger's serial in B2, the row count in B3, headers in row 4 and
// samples from row 5 on, with the date in column 2, the time in column 3 and the channels from
// column 4.
Result<LogDataSet> LogFromSheet(const WorkbookSheet& sheet, const LogDataSet& base) {
  const std::uint32_t r = sheet.rowCount();
  // Must come before the subtractions below: the row count is unsigned, so 3 - 4 would wrap to a
  // huge number.
  if (r < 4) {
    return Unfit("the sheet has no header row (row 4)");
  }
  // Checked before the grid is built, so an oversized sheet is turned away without being indexed.
  if (r - 4 > kMaxRows) {
    return Unfit("the sheet has " + std::to_string(r - 4) + " rows of samples; a log holds at most " +
            std::to_string(kMaxRows));
  }
  const SheetGrid grid(sheet);
  const std::uint32_t n = r - 4;
  // No row count equals -1, so an amount that was never read cannot pass the comparison.
  double amount = -1;
  const SheetCell* b3 = grid.At(3, 2);
  // B3 may be a number or a text that reads as one. It must match the rows found: 123 sheet rows
  // leave 119 samples, so a B3 of 120 is refused.
  if (!b3 || !(b3->kind == SheetCellKind::Number ? (amount = b3->number, true)
                                                 : ParseDouble(sheet.text(*b3), amount)) ||
      amount != static_cast<double>(n)) {
    return Unfit("B3 (Logs Amount) is \"" + grid.Text(3, 2) + "\" but the sheet has " +
            std::to_string(n) + " rows of samples");
  }
  const std::size_t headerCells = grid.CellsInRow(4);
  // The first three headers belong to the columns before the channels, so 4 cells mean one
  // channel.
  if (headerCells < 4 || headerCells > 3 + kMaxChannels) {
    return Unfit("row 4 has " + std::to_string(headerCells) + " headers; a log has 1 to 8 channels");
  }
  const std::size_t channels = headerCells - 3;
  std::array<ChannelUnit, kMaxChannels> units{};
  for (std::size_t ch = 0; ch < channels; ++ch) {
    const auto column = static_cast<std::uint32_t>(4 + ch);
    // Catches a gap that the count alone misses: with headers in A, B, C and E there is one
    // channel, but D4 is empty.
    if (!grid.At(4, column)) {
      return Unfit("the header " + CellName(4, column) + " is empty");
    }
    // Log texts are GBK while the sheet's are UTF-8, and blanks typed into the unit are ignored.
    units[ch] = UnitFromText(Utf8ToGbk(WithoutSpaces(grid.Text(4, column))));
  }

  // A new log: the identity a workbook does not hold, and the shown log's units and channel names.
  LogDataSet log;
  log.identity = base.identity;
  log.userUnits = base.userUnits;
  log.channels = base.channels;
  log.ChannelCount = static_cast<std::uint32_t>(channels);
  char time[kSampleTimeSize];
  std::array<float, kMaxChannels> values{};
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t row = 5 + k;
    const std::string date = grid.Text(row, 2);
    const std::string clock = grid.Text(row, 3);
    if (!SampleTimeFrom(date, clock, time)) {
      // At most 40 bytes of each cell are quoted, which keeps the message short.
      return Unfit("row " + std::to_string(row) + ": \"" + date.substr(0, 40) + " " +
              clock.substr(0, 40) + "\" is not a date (YYYY-MM-DD or YYYY/MM/DD) and a time");
    }
    values.fill(0.0f);
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const auto column = static_cast<std::uint32_t>(4 + ch);
      const SheetCell* cell = grid.At(row, column);
      double value = 0;
      const bool ok = cell && (cell->kind == SheetCellKind::Number
                                   ? (value = cell->number, true)
                                   : ParseDouble(sheet.text(*cell), value));
      // A missing cell fails like a bad one, so gaps are not filled with zeros. The size is
      // checked before the cast because a double beyond the float range, such as 1e39, has no
      // defined result there.
      if (!ok || std::fabs(value) > std::numeric_limits<float>::max()) {
        return Unfit(CellName(row, column) + " (\"" + grid.Text(row, column).substr(0, 40) +
                "\") is not a number");
      }
      values[ch] = static_cast<float>(value);
    }
    log.AppendRow(std::span<const char>(time, kSampleTimeSize), std::span<const float>(values.data(), channels));
  }

  // Blanks are taken out of the name but stay in the serial.
  const std::string name = Utf8ToGbk(WithoutSpaces(grid.Text(1, 2)));
  const std::string serial = Utf8ToGbk(grid.Text(2, 2));
  // Both fields start from zeros, or a shorter text would keep the tail of the shown log's value.
  log.identity.Name.fill(0);
  std::copy_n(name.begin(), WholeCharacters(name, kNameSize), log.identity.Name.begin());
  log.identity.LoggerId.fill(0);
  std::copy_n(serial.begin(), WholeCharacters(serial, log.identity.LoggerId.size()),
              log.identity.LoggerId.begin());
  // Every unit is compared with the first, so a single channel always counts as the same unit;
  // three channels of which only the last differs give layout mode 4.
  bool sameUnit = true;
  for (std::size_t ch = 0; ch < channels; ++ch) {
    log.channels[ch].Decimals = 1;
    log.SetChannelUnit(units[ch], ch);
    sameUnit = sameUnit && units[ch] == units[0];
  }
  log.LayoutMode = sameUnit ? 3 : 4;
  return log;
}

namespace {

// Saves the log of the sheet under its import name and reads it back from that file.
Result<ImportedLog> SaveAndReload(const Result<WorkbookSheet>& read, std::string_view label,
                                  const LogDataSet& shown, std::string_view logRoot) {
  // Adds the closing period itself, so the reasons passed in come without one.
  auto fail = [&](FailureKind kind, const std::string& why) {
    return Failure{kind, "Cannot import " + std::string(label) + ": " + why + ". Nothing was imported."};
  };
  if (!read) return fail(read.failure().kind, read.failure().text);
  Result<LogDataSet> imported = LogFromSheet(*read, shown);
  if (!imported) return fail(imported.failure().kind, imported.failure().text);
  // LogFromSheet accepts a sheet that ends at its header row with 0 in B3; such a log is stopped
  // here before a file is made.
  if (imported->SampleCount() == 0) return fail(FailureKind::Format, "the sheet has no rows of samples");

  // A workbook is a derived, editable copy: the log it becomes says so, and it never takes the
  // place of the file it may have come from.
  imported->origin = LogOrigin{std::filesystem::path(std::string(label)).filename().string()};
  ImportedLog result;
  // SaveImportedLog settles the file name and hands the path to the callback, which writes the
  // log; result.file then says where it went.
  const SaveResult saved = SaveImportedLog(*imported, logRoot, result.file, [&](const std::string& path) {
    return SaveNewLogFile(path, *imported, LogLayout::B);
  });
  if (!saved) {
    const Failure& failure = saved.failure();
    // The detail is preferred as the reason when there is one.
    return fail(failure.kind, failure.detail.empty() ? failure.text : failure.detail);
  }
  // Read back as the shown log would load it, so what the file does not hold stays as shown.
  result.log = shown;
  if (const LogFileResult loaded = LoadLogFile(result.file.CurrentFilePath, result.log); !loaded.ok()) {
    return fail(loaded.kind(), loaded.text());
  }
  result.messageText = "Imported " + std::to_string(result.log.SampleCount()) + " rows from " +
                       std::string(label) + " into " + result.file.CurrentFilePath + ".";
  // Asked of the reloaded log. When the file got another name than the standard one, the message
  // tells the operator that the earlier file was left alone.
  if (const auto standard = StandardLogName(result.log, LogNameKind::Downloaded);
      standard && *standard != result.file.CurrentFileName) {
    result.messageText += " The log file " + *standard + " exists and was kept as it was.";
  }
  return result;
}

}  // namespace

Result<ImportedLog> ImportWorkbook(const std::filesystem::path& workbook, const LogDataSet& shown,
                                   std::string_view logRoot) {
  // The label is the full path here; messages show it whole, while the log's origin keeps only its
  // file name.
  return SaveAndReload(ReadFirstSheet(workbook), workbook.string(), shown, logRoot);
}

Result<ImportedLog> ImportWorkbook(std::span<const std::uint8_t> workbook, std::string_view label,
                                   const LogDataSet& shown, std::string_view logRoot) {
  // For a workbook already in memory; `label` stands in for the path in the messages and the
  // origin.
  return SaveAndReload(ReadFirstSheet(workbook), label, shown, logRoot);
}

}  // namespace datrel
