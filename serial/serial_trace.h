// The serial trace: every frame sent and every block received, as rows of 32 hexadecimal bytes
// under a time stamp. The list is cut back to empty once it has grown past 512 rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace datrel::serial {

inline constexpr std::size_t kTraceColumnCount = 35;
inline constexpr std::size_t kTraceBytesPerRow = 32;
inline constexpr std::size_t kTraceRowLimit = 512;
inline constexpr std::size_t kTraceFirstByteColumn = 3;
inline constexpr int kPortErrorCount = 17;

struct TraceColumn {
  std::string_view header;
  int width;  // pixels
};
// "Time", "Type", "Total", then "1" .. "32".
const std::array<TraceColumn, kTraceColumnCount>& TraceColumns();

enum class TraceKind { Read, Write };
std::string_view TraceKindText(TraceKind kind);  // "Read" or "Write"

struct TraceTime {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
TraceTime TraceTimeNow();
std::string FormatTraceTime(const TraceTime& t);  // "hh:mm:ss mmm"

struct TraceRow {
  // Time, type and total are set in the first row of an entry only.
  std::string time;
  std::string type;
  std::string total;
  TraceKind kind = TraceKind::Read;
  std::uint8_t byteCount = 0;
  bool portError = false;
  std::array<std::uint8_t, kTraceBytesPerRow> bytes{};

  // The text of a column: headers' order, bytes as two lower-case hexadecimal digits.
  std::string Cell(std::size_t column) const;
};

// The rows of one entry: ceil(count / 32), none for an empty entry.
std::vector<TraceRow> TraceEntryRows(TraceKind kind, std::span<const std::uint8_t> bytes,
                                     const TraceTime& time);

// The list behind the pane.
class TraceLog {
 public:
  // Adds an entry; returns true when the list was emptied first (it had grown past 512 rows).
  bool Add(TraceKind kind, std::span<const std::uint8_t> bytes, const TraceTime& time);
  // A port error travels as a 17-byte notification: one "Read" row with Total 17 and no
  // bytes, since none were received. Marked so a view can tell it apart.
  bool AddPortError(const TraceTime& time);
  void Clear() { rows_.clear(); }
  const std::vector<TraceRow>& Rows() const { return rows_; }

 private:
  std::vector<TraceRow> rows_;
};

}  // namespace datrel::serial
