// The figures a download shows: how far, how fast, how long still, in the words both the
// window and datrel-cli use.
#include "session/transfer_meter.h"

#include <gtest/gtest.h>

namespace datrel {
namespace {

// Builds a report counted in packages. expectedBytes stays at its default, so the cases built here
// expect their fraction from packages over totalPackages: 10 of 40 gives 0.25.
TransferProgress Packages(std::uint32_t packages, std::uint32_t total, std::uint64_t bytes,
                          std::uint32_t rows, std::uint32_t expectedRows) {
  TransferProgress p;
  p.packages = packages;
  p.totalPackages = total;
  p.bytes = bytes;
  p.rows = rows;
  p.expectedRows = expectedRows;
  return p;
}

// Builds a report counted in bytes alone. With an expectedBytes of 0 the size is unknown: the
// meter still gives a rate, but no fraction and no time left, and the text drops its "of about"
// part.
TransferProgress Stream(std::uint64_t bytes, std::uint64_t expectedBytes) {
  TransferProgress p;
  p.bytes = bytes;
  p.expectedBytes = expectedBytes;
  return p;
}

TEST(TransferMeter, FiguresCountFromTheFirstReport) {
  struct Case {
    const char* name;
    TransferProgress first;
    double secondsLater;
    TransferProgress now;
    std::optional<double> fraction;
    std::optional<double> bytesPerSecond;
    std::optional<double> secondsLeft;
    const char* text;
  };
  // The time left is what is missing divided by the gain since the first report, not since zero.
  // In the hours case 0.0001 is gained in 3 s and 0.9998 is missing, so 29,994 s remain, shown as
  // 8:19:54.
  const Case cases[] = {
      // 10 of 40 packages in 5 s after the first: 9 packages a 5 s, 30 still to come.
      {"packages", Packages(1, 40, 1000, 100, 4000), 5.0, Packages(10, 40, 11000, 1000, 4000), 0.25,
       2000.0, 5.0 * 0.75 / (0.25 - 0.025),
       "package 10 of 40, 1,000 of 4,000 rows, 0:17 left, 2.0 kB/s"},
      // A stream against its estimated size, which never reads as done before the end.
      {"stream", Stream(1536, 1'000'000), 10.0, Stream(501'536, 1'000'000), 0.501536, 50000.0,
       10.0 * (1 - 0.501536) / (0.501536 - 0.001536),
       "501,536 of about 1,000,000 bytes, 0:10 left, 50.0 kB/s"},
      // Held at 99 % from the first report on: nothing gained, no time left to tell.
      {"stream past its estimate", Stream(1536, 1000), 1.0, Stream(3072, 1000), 0.99, 1536.0,
       std::nullopt, "3,072 of about 1,000 bytes, 1.5 kB/s"},
      {"no total", Stream(100, 0), 2.0, Stream(2100, 0), std::nullopt, 1000.0, std::nullopt,
       "2,100 bytes, 1.0 kB/s"},
      {"too soon for a rate", Packages(1, 4, 500, 10, 0), 0.2, Packages(2, 4, 1000, 20, 0), 0.5,
       std::nullopt, std::nullopt, "package 2 of 4, 20 rows"},
      {"hours left", Packages(1, 10000, 100, 0, 0), 3.0, Packages(2, 10000, 200, 0, 0), 0.0002,
       33.333, 3.0 * 0.9998 / 0.0001, "package 2 of 10,000, 0 rows, 8:19:54 left, 33 B/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferMeter meter;
    // The clock is an argument, so no case has to wait. This report is the starting point that the
    // later one is measured from, so it can give no rate or time left itself.
    const TransferEstimate first = meter.Update(100.0, c.first);
    EXPECT_FALSE(first.bytesPerSecond);
    EXPECT_FALSE(first.secondsLeft);
    const TransferEstimate e = meter.Update(100.0 + c.secondsLater, c.now);
    // Presence is compared with ASSERT because the lines below dereference the optional, which is
    // undefined when it is empty.
    ASSERT_EQ(e.fraction.has_value(), c.fraction.has_value());
    if (c.fraction) {
      EXPECT_NEAR(*e.fraction, *c.fraction, 1e-9);
    }
    ASSERT_EQ(e.bytesPerSecond.has_value(), c.bytesPerSecond.has_value());
    if (c.bytesPerSecond) {
      // The tolerance leaves room for the hours case, where 100 bytes in 3 s is written as 33.333.
      EXPECT_NEAR(*e.bytesPerSecond, *c.bytesPerSecond, 0.01);
    }
    ASSERT_EQ(e.secondsLeft.has_value(), c.secondsLeft.has_value());
    if (c.secondsLeft) {
      EXPECT_NEAR(*e.secondsLeft, *c.secondsLeft, 1e-6);
    }
    EXPECT_EQ(DescribeTransfer(c.now, e), c.text);
  }
}

TEST(DescribeRealtime, RowsAndTheNextSampleTime) {
  // The date is filled in but must not show in the text, which gives the time alone.
  const LocalTime next{2027, 1, 1, 0, 0, 2};
  EXPECT_EQ(DescribeRealtime(0, next), "0 rows, next at 00:00:02");
  EXPECT_EQ(DescribeRealtime(1, next), "1 row, next at 00:00:02");
  EXPECT_EQ(DescribeRealtime(1234, {2026, 6, 1, 14, 5, 30}), "1,234 rows, next at 14:05:30");
}

TEST(TransferMeter, NumbersAreGroupedByThousands) {
  EXPECT_EQ(GroupedNumber(0), "0");
  // 999 and 1000 stand on either side of the first separator.
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000), "1,000");
  EXPECT_EQ(GroupedNumber(140000), "140,000");
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
}

}  // namespace
}  // namespace datrel
