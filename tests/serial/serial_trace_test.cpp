// Rows of the serial trace: 32 bytes a row, time, type and total in the first row only, and
// the cut back to an empty list after 512 rows.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "serial/serial_trace.h"

namespace datrel::serial {
namespace {

// Every field is short enough to need zero padding, so the formatted text "09:05:07 042" shows
// that each one is padded.
const TraceTime kTime{9, 5, 7, 42};

// Each byte holds its own index, modulo 256, so a cell's value tells which byte of the frame
// landed there.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST(SerialTrace, ColumnsAreTimeTypeTotalAnd32Bytes) {
  const auto& columns = TraceColumns();
  // Three text columns and 32 byte columns make 35. Column c shows byte c - 3 of its row under the
  // header c - 2.
  ASSERT_EQ(columns.size(), 35u);
  EXPECT_EQ(columns[0].header, "Time");
  EXPECT_EQ(columns[0].width, 80);
  EXPECT_EQ(columns[1].header, "Type");
  EXPECT_EQ(columns[2].header, "Total");
  EXPECT_EQ(columns[2].width, 60);
  EXPECT_EQ(columns[3].header, "1");
  EXPECT_EQ(columns[34].header, "32");
  EXPECT_EQ(columns[34].width, 32);
}

TEST(SerialTrace, ConnectionRequestIsOneWriteRow) {
  const std::vector<std::uint8_t> frame{0x01, 0x16, 0x7b, 0x28, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30,
                                        0x30, 0x30, 0x30, 0x30, 0x51, 0x00, 0x29, 0x7d, 0x7e, 0x04};
  const auto rows = TraceEntryRows(TraceKind::Write, frame, kTime);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Cell(0), "09:05:07 042");
  EXPECT_EQ(rows[0].Cell(1), "Write");
  EXPECT_EQ(rows[0].Cell(2), "20");
  EXPECT_EQ(rows[0].Cell(3), "01");
  EXPECT_EQ(rows[0].Cell(5), "7b");  // lower-case hexadecimal
  // Byte i sits in cell 3 + i, so the last of 20 bytes, index 19, is in cell 22.
  EXPECT_EQ(rows[0].Cell(22), "04");
  EXPECT_EQ(rows[0].Cell(23), "");  // past the frame
}

// One input length with the row count and the fill of the last row it must give: 33 bytes take two
// rows, the second holding one byte.
struct RowCase {
  std::size_t count;
  std::size_t rows;
  std::size_t lastRowBytes;
};

class SerialTraceRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(SerialTraceRows, TakesCeilOfCountOver32Rows) {
  const RowCase c = GetParam();
  const auto bytes = Counting(c.count);
  const auto rows = TraceEntryRows(TraceKind::Read, bytes, kTime);
  ASSERT_EQ(rows.size(), c.rows) << c.count;
  // No bytes give no rows, and back() must not be called on an empty list.
  if (rows.empty()) return;
  EXPECT_EQ(rows.back().byteCount, c.lastRowBytes);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].Cell(0), "");
    EXPECT_EQ(rows[r].Cell(1), "");
    EXPECT_EQ(rows[r].Cell(2), "");
    // The cast matters from row 8 on, where 32 * 8 = 256 wraps to 0 just as the test data does.
    EXPECT_EQ(rows[r].bytes[0], static_cast<std::uint8_t>(32 * r));  // byte 32r starts row r
  }
  EXPECT_EQ(rows[0].Cell(2), std::to_string(c.count));
}

// Lengths on both sides of 32 and 64 catch an off-by-one in the rounding; 1536 is exactly 48 full
// rows.
INSTANTIATE_TEST_SUITE_P(Counts, SerialTraceRows,
                         ::testing::Values(RowCase{0, 0, 0}, RowCase{1, 1, 1}, RowCase{17, 1, 17},
                                           RowCase{32, 1, 32}, RowCase{33, 2, 1},
                                           RowCase{51, 2, 19}, RowCase{64, 2, 32},
                                           RowCase{65, 3, 1}, RowCase{1536, 48, 32}));

TEST(SerialTrace, A51ByteReplyLeaves19BytesForItsSecondRow) {
  const auto rows = TraceEntryRows(TraceKind::Read, Counting(51), kTime);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Cell(1), "Read");
  // Cell 34 holds byte 31, the last of the first row. The second row runs from byte 32 (hex 20) in
  // cell 3 to byte 50 (hex 32) in cell 21.
  EXPECT_EQ(rows[0].Cell(34), "1f");
  EXPECT_EQ(rows[1].Cell(3), "20");
  EXPECT_EQ(rows[1].Cell(21), "32");
  EXPECT_EQ(rows[1].Cell(22), "");
}

TEST(SerialTrace, ListStartsAfreshOnceItHasGrownPast512Rows) {
  TraceLog log;
  const auto frame = Counting(64);  // two rows per entry
  // Add returns true when it emptied the list before adding. 256 entries of two rows reach 512
  // without that happening.
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(log.Add(TraceKind::Write, frame, kTime));
  EXPECT_EQ(log.Rows().size(), 512u);
  EXPECT_FALSE(log.Add(TraceKind::Read, frame, kTime));  // 512 is not past the limit yet
  EXPECT_EQ(log.Rows().size(), 514u);
  // The size is checked before the new rows go in, so the list may overshoot: it stood at 514, is
  // emptied now, and keeps just this entry's single row.
  EXPECT_TRUE(log.Add(TraceKind::Read, Counting(20), kTime));
  ASSERT_EQ(log.Rows().size(), 1u);
  EXPECT_EQ(log.Rows()[0].Cell(2), "20");
}

TEST(SerialTrace, PortErrorIsAReadOf17WithoutBytes) {
  TraceLog log;
  log.AddPortError(kTime);
  ASSERT_EQ(log.Rows().size(), 1u);
  EXPECT_EQ(log.Rows()[0].Cell(1), "Read");
  EXPECT_EQ(log.Rows()[0].Cell(2), "17");
  // The total says 17 although no bytes are shown, so portError is what marks the row as an error.
  EXPECT_EQ(log.Rows()[0].Cell(3), "");
  EXPECT_TRUE(log.Rows()[0].portError);
}

TEST(SerialTrace, ClearedListStartsEmpty) {
  TraceLog log;
  // Forty bytes make two rows, so a leftover would show in the count of one after the next entry.
  log.Add(TraceKind::Read, Counting(40), kTime);
  log.Clear();
  EXPECT_TRUE(log.Rows().empty());
  log.Add(TraceKind::Write, Counting(3), kTime);
  EXPECT_EQ(log.Rows().size(), 1u);
}

}  // namespace
}  // namespace datrel::serial
