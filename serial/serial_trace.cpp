/*
 * Turns blocks of bytes and port errors into rows of text cells and keeps them in one list.
 * TraceEntryRows splits a block into rows, and TraceLog appends them after testing whether the
 * list has to be emptied first. The bytes stay binary in a row and become hexadecimal only when
 * Cell is asked for a column, whereas time, type and total are formatted once, when the entry is
 * made.
 */
#include "serial/serial_trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace datrel::serial {

namespace {

std::array<TraceColumn, kTraceColumnCount> BuildColumns() {
  static const char* const kByteHeaders[kTraceBytesPerRow] = {
      "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
      "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22",
      "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};
  std::array<TraceColumn, kTraceColumnCount> columns{};
  columns[0] = {"Time", 80};
  columns[1] = {"Type", 60};
  columns[2] = {"Total", 60};
  for (std::size_t i = 0; i < kTraceBytesPerRow; ++i) {
    columns[kTraceFirstByteColumn + i] = {kByteHeaders[i], 32};
  }
  return columns;
}

}  // namespace

const std::array<TraceColumn, kTraceColumnCount>& TraceColumns() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::array<TraceColumn, kTraceColumnCount> columns = BuildColumns();
  return columns;
}

std::string_view TraceKindText(TraceKind kind) { return kind == TraceKind::Read ? "Read" : "Write"; }

TraceTime TraceTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The clock counts from its epoch, so the remainder by 1000 leaves the milliseconds within the
  // current second.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms.count())};
}

std::string FormatTraceTime(const TraceTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d %03d", t.hour, t.minute, t.second, t.millisecond);
  return text;
}

std::string TraceRow::Cell(std::size_t column) const {
  switch (column) {
    case 0: return time;
    case 1: return type;
    case 2: return total;
    default: break;
  }
  if (column >= kTraceColumnCount) return {};
  // Columns 0 to 2 have returned by now, so the subtraction cannot wrap; column 34 gives index 31.
  const std::size_t index = column - kTraceFirstByteColumn;
  // Cells past the end of a short row are blank, not "00".
  if (index >= byteCount) return {};
  char text[3];
  std::snprintf(text, sizeof text, "%02x", bytes[index]);
  return text;
}

std::vector<TraceRow> TraceEntryRows(TraceKind kind, std::span<const std::uint8_t> bytes,
                                     const TraceTime& time) {
  std::vector<TraceRow> rows;
  for (std::size_t at = 0; at < bytes.size(); at += kTraceBytesPerRow) {
    TraceRow row;
    row.kind = kind;
    if (at == 0) {
      row.time = FormatTraceTime(time);
      row.type = std::string(TraceKindText(kind));
      row.total = std::to_string(bytes.size());
    }
    // A block of 70 bytes gives rows of 32, 32 and 6.
    const std::size_t n = std::min(kTraceBytesPerRow, bytes.size() - at);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, row.bytes.begin());
    row.byteCount = static_cast<std::uint8_t>(n);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool TraceLog::Add(TraceKind kind, std::span<const std::uint8_t> bytes, const TraceTime& time) {
  // Tested before the entry goes in: at exactly 512 rows the entry is still appended, and the call
  // that finds 513 or more clears the list. The new entry itself is never cut.
  const bool cut = rows_.size() > kTraceRowLimit;
  if (cut) rows_.clear();
  std::vector<TraceRow> entry = TraceEntryRows(kind, bytes, time);
  rows_.insert(rows_.end(), std::make_move_iterator(entry.begin()), std::make_move_iterator(entry.end()));
  return cut;
}

bool TraceLog::AddPortError(const TraceTime& time) {
  const bool cut = rows_.size() > kTraceRowLimit;
  if (cut) rows_.clear();
  TraceRow row;
  row.kind = TraceKind::Read;
  row.portError = true;
  row.time = FormatTraceTime(time);
  row.type = std::string(TraceKindText(TraceKind::Read));
  row.total = std::to_string(kPortErrorCount);
  rows_.push_back(std::move(row));
  return cut;
}

}  // namespace datrel::serial
