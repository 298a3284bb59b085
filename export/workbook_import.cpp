#include "export/workbook_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "export/table_text.h"
#include "logdata/log_file.h"

namespace datrel {
namespace {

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
    if (digits == 0 || digits > 4) return false;
    std::from_chars(text.data(), text.data() + digits, out[i]);
    text.remove_prefix(digits);
  }
  return text.empty();
}

bool SampleTimeFrom(std::string_view date, std::string_view time, char* out) {
  int d[3];
  int t[3];
  if (!SplitNumbers(date, "-/", 3, d) || !SplitNumbers(time, ":", 3, t)) return false;
  if (d[0] < 1000 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31 || t[0] > 23 ||
      t[1] > 59 || t[2] > 59) {
    return false;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d[0], d[1], d[2], t[0], t[1], t[2]);
  std::copy(text, text + kSampleTimeSize, out);
  return true;
}

// The length of the longest start of a GBK text that fits in `limit` bytes without cutting a
// two-byte character in half.
std::size_t WholeCharacters(std::string_view gbk, std::size_t limit) {
  std::size_t length = 0;
  while (length < gbk.size()) {
    const std::size_t next = length + (static_cast<unsigned char>(gbk[length]) >= 0x81 ? 2 : 1);
    if (next > limit || next > gbk.size()) break;
    length = next;
  }
  return length;
}

// The sheet as rows of cells, for rows 1..rowCount.
class SheetGrid {
 public:
  explicit SheetGrid(const WorkbookSheet& sheet) : sheet_(sheet), rows_(sheet.rowCount() + 1) {
    for (const SheetCell& cell : sheet.cells()) rows_[cell.row].push_back(&cell);
  }
  const SheetCell* At(std::uint32_t row, std::uint32_t column) const {
    if (row >= rows_.size()) return nullptr;
    for (const SheetCell* cell : rows_[row]) {
      if (cell->column == column) return cell;
    }
    return nullptr;
  }
  std::size_t CellsInRow(std::uint32_t row) const { return row < rows_.size() ? rows_[row].size() : 0; }
  std::string Text(std::uint32_t row, std::uint32_t column) const {
    const SheetCell* cell = At(row, column);
    return cell ? sheet_.displayText(*cell) : std::string();
  }

 private:
  const WorkbookSheet& sheet_;
  std::vector<std::vector<const SheetCell*>> rows_;
};

}  // namespace

bool LogFromSheet(const WorkbookSheet& sheet, LogDataSet& log, std::string& error) {
  const std::uint32_t r = sheet.rowCount();
  if (r < 4) {
    error = "the sheet has no header row (row 4)";
    return false;
  }
  if (r - 4 > kMaxRows) {
    error = "the sheet has " + std::to_string(r - 4) + " rows of samples; a log holds at most " +
            std::to_string(kMaxRows);
    return false;
  }
  const SheetGrid grid(sheet);
  const std::uint32_t n = r - 4;
  double amount = -1;
  const SheetCell* b3 = grid.At(3, 2);
  if (!b3 || !(b3->kind == SheetCellKind::Number ? (amount = b3->number, true)
                                                 : ParseDouble(sheet.text(*b3), amount)) ||
      amount != static_cast<double>(n)) {
    error = "B3 (Logs Amount) is \"" + grid.Text(3, 2) + "\" but the sheet has " +
            std::to_string(n) + " rows of samples";
    return false;
  }
  const std::size_t headerCells = grid.CellsInRow(4);
  if (headerCells < 4 || headerCells > 3 + kMaxChannels) {
    error = "row 4 has " + std::to_string(headerCells) + " headers; a log has 1 to 8 channels";
    return false;
  }
  const std::size_t channels = headerCells - 3;
  std::array<ChannelUnit, kMaxChannels> units{};
  for (std::size_t ch = 0; ch < channels; ++ch) {
    const auto column = static_cast<std::uint32_t>(4 + ch);
    if (!grid.At(4, column)) {
      error = "the header " + CellName(4, column) + " is empty";
      return false;
    }
    units[ch] = UnitFromText(Utf8ToGbk(WithoutSpaces(grid.Text(4, column))));
  }

  // Everything is checked into a scratch log first, so a bad cell changes nothing.
  auto scratch = std::make_unique<LogDataSet>();
  scratch->ChannelCount = static_cast<std::uint32_t>(channels);
  char time[kSampleTimeSize];
  std::array<float, kMaxChannels> values{};
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t row = 5 + k;
    const std::string date = grid.Text(row, 2);
    const std::string clock = grid.Text(row, 3);
    if (!SampleTimeFrom(date, clock, time)) {
      error = "row " + std::to_string(row) + ": \"" + date.substr(0, 40) + " " +
              clock.substr(0, 40) + "\" is not a date (YYYY-MM-DD or YYYY/MM/DD) and a time";
      return false;
    }
    values.fill(0.0f);
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const auto column = static_cast<std::uint32_t>(4 + ch);
      const SheetCell* cell = grid.At(row, column);
      double value = 0;
      const bool ok = cell && (cell->kind == SheetCellKind::Number
                                   ? (value = cell->number, true)
                                   : ParseDouble(sheet.text(*cell), value));
      if (!ok || std::fabs(value) > std::numeric_limits<float>::max()) {
        error = CellName(row, column) + " (\"" + grid.Text(row, column).substr(0, 40) +
                "\") is not a number";
        return false;
      }
      values[ch] = static_cast<float>(value);
    }
    scratch->AppendRow(std::span<const char>(time, kSampleTimeSize),
                       std::span<const float>(values.data(), channels));
  }

  const std::string name = Utf8ToGbk(WithoutSpaces(grid.Text(1, 2)));
  const std::string serial = Utf8ToGbk(grid.Text(2, 2));
  log.identity.Name.fill(0);
  std::copy_n(name.begin(), WholeCharacters(name, kNameSize), log.identity.Name.begin());
  log.identity.LoggerId.fill(0);
  std::copy_n(serial.begin(), WholeCharacters(serial, log.identity.LoggerId.size()),
              log.identity.LoggerId.begin());
  log.ChannelCount = static_cast<std::uint32_t>(channels);
  bool sameUnit = true;
  for (std::size_t ch = 0; ch < channels; ++ch) {
    log.channels[ch].Decimals = 1;
    log.SetChannelUnit(units[ch], ch);
    sameUnit = sameUnit && units[ch] == units[0];
  }
  log.LayoutMode = sameUnit ? 3 : 4;
  log.ClearRows();
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::string_view t = scratch->SampleTime(k);
    log.AppendRow(std::span<const char>(t.data(), t.size()), scratch->SampleValues(k).first(channels));
  }
  return true;
}

ImportOutcome WorkbookImporter::importFile(const std::filesystem::path& workbook,
                                           LogDataSet& log, std::string_view logRoot,
                                           CurrentLogFile& current) {
  WorkbookSheet sheet;
  const WorkbookReadResult read = ReadFirstSheet(workbook, sheet);
  return Finish(read, sheet, workbook.string(), log, logRoot, current);
}

ImportOutcome WorkbookImporter::importBytes(std::span<const std::uint8_t> workbook,
                                            std::string_view label, LogDataSet& log,
                                            std::string_view logRoot, CurrentLogFile& current) {
  WorkbookSheet sheet;
  const WorkbookReadResult read = ReadFirstSheet(workbook, sheet);
  return Finish(read, sheet, label, log, logRoot, current);
}

ImportOutcome WorkbookImporter::Finish(const WorkbookReadResult& read, const WorkbookSheet& sheet,
                                       std::string_view label, LogDataSet& log,
                                       std::string_view logRoot, CurrentLogFile& current) {
  ImportOutcome outcome;
  error_.clear();
  auto fail = [&](const std::string& why) {
    error_ = "Cannot import " + std::string(label) + ": " + why + ". Nothing was imported.";
    outcome.messageText = error_;
    return outcome;
  };
  if (!read.ok) return fail(read.error);

  // The import goes through a copy: the log in memory changes only once the file is saved.
  auto imported = std::make_unique<LogDataSet>();
  imported->identity = log.identity;
  imported->userUnits = log.userUnits;
  imported->channels = log.channels;
  std::string why;
  if (!LogFromSheet(sheet, *imported, why)) return fail(why);
  if (imported->SampleCount() == 0) return fail("the sheet has no rows of samples");

  // A workbook is a derived, editable copy: the log it becomes says so, and it never takes the
  // place of the file it may have come from.
  imported->origin = LogOrigin{std::filesystem::path(std::string(label)).filename().string()};
  CurrentLogFile target = current;
  const SaveOutcome saved = SaveImportedLog(*imported, logRoot, target, [&](const std::string& path) {
    return SaveNewLogFile(path, *imported, LogLayout::B);
  });
  if (!saved.saved()) {
    return fail(saved.status.text().empty() ? std::string(saved.dialogText) : saved.status.text());
  }
  if (const LogFileResult loaded = LoadLogFile(target.CurrentFilePath, log); !loaded.ok()) {
    return fail(loaded.text());
  }
  current = target;
  outcome.imported = true;
  outcome.savedPath = target.CurrentFilePath;
  outcome.messageText = "Imported " + std::to_string(log.SampleCount()) + " rows from " +
                        std::string(label) + " into " + target.CurrentFilePath + ".";
  if (const auto standard = StandardLogName(log, LogNameKind::Downloaded);
      standard && *standard != target.CurrentFileName) {
    outcome.messageText += " The log file " + *standard + " exists and was kept as it was.";
  }
  return outcome;
}

}  // namespace datrel
