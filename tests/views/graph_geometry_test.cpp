/*
 * Checks the arithmetic behind drawing and reading a graph: thinning a curve to a few points per
 * column, turning pointer positions into rows, formatting a row as text and filling columns with a
 * pen. Small helpers run the code under test and return vectors that compare directly. The last
 * test joins two halves: a thinned curve must fill exactly the spans of the full one.
 */
#include "views/graph_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_logs.h"

namespace datrel {
namespace {

std::vector<CurvePoint> Envelope(const std::vector<CurvePoint>& in) {
  std::vector<CurvePoint> out;
  AppendColumnEnvelope(in, out);
  return out;
}

// Exact comparison of doubles is enough because the expected points are input points, not computed
// ones. The size check keeps b[i] in range.
bool Same(const std::vector<CurvePoint>& a, const std::vector<CurvePoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

// A run of equal x keeps at most six points, in input order: the first two, the lowest, the
// highest and the last two. In "high before low" the ys 5 6 9 7 1 3 4 lose only the 7. A point
// with two roles is kept once, so five equal points leave four.
TEST(ColumnEnvelope, KeepsEndsTheirNeighboursAndExtremesOfEachColumnInOrder) {
  struct Case {
    const char* name;
    std::vector<CurvePoint> in, want;
  };
  const Case cases[] = {
      {"one point per column stays whole", {{0, 5}, {1, 7}, {2, 3}}, {{0, 5}, {1, 7}, {2, 3}}},
      {"high before low",
       {{0, 5}, {0, 6}, {0, 9}, {0, 7}, {0, 1}, {0, 3}, {0, 4}, {1, 2}},
       {{0, 5}, {0, 6}, {0, 9}, {0, 1}, {0, 3}, {0, 4}, {1, 2}}},
      {"low before high",
       {{3, 5}, {3, 4}, {3, 6}, {3, 1}, {3, 7}, {3, 9}, {3, 2}, {3, 8}, {3, 4}},
       {{3, 5}, {3, 4}, {3, 1}, {3, 9}, {3, 8}, {3, 4}}},
      {"first is the low, last the high",
       {{0, 1}, {0, 3}, {0, 2}, {0, 5}, {0, 4}, {0, 9}},
       {{0, 1}, {0, 3}, {0, 4}, {0, 9}}},
      {"flat column", {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}}, {{0, 4}, {0, 4}, {0, 4}, {0, 4}}},
      {"short runs stay whole", {{0, 4}, {0, 1}, {0, 9}, {1, 2}}, {{0, 4}, {0, 1}, {0, 9}, {1, 2}}},
      {"x comes back: a new run", {{0, 1}, {1, 2}, {0, 3}, {0, 0}}, {{0, 1}, {1, 2}, {0, 3}, {0, 0}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Same(Envelope(c.in), c.want)) << c.name;
}

// Ten rows over 200 pixels take 20 pixels each: x 119 is 19 pixels in and still row 0, x 120
// starts row 1. Positions beside the plot clamp to the first or last row.
TEST(ReadoutRow, TruncatesAndStaysBelowTheRowCount) {
  const PlotRect plot{100, 50, 300, 250};  // 200 pixels
  struct Case {
    int x;
    std::size_t n, want;
  };
  const Case cases[] = {
      {100, 10, 0}, {119, 10, 0}, {120, 10, 1}, {299, 10, 9},
      {300, 10, 9},  // the right edge would give N
      {400, 10, 9}, {50, 10, 0}, {300, 1, 0}, {200, 1000, 500},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadoutRow(c.x, plot, c.n), c.want) << c.x << " " << c.n;
  EXPECT_EQ(ReadoutRow(200, PlotRect{}, 10), 0u);
}

// Here b is one past the last row, so the right edge gives 10 where ReadoutRow stops at 9. The
// drag ends lie 40 and 160 pixels in, hence 2 and 8.
TEST(ZoomRowsForDrag, EitherDirectionGivesTheSameRows) {
  const PlotRect plot{100, 50, 300, 250};
  const ZoomRows forward = ZoomRowsForDrag(140, 260, plot, 10);
  const ZoomRows backward = ZoomRowsForDrag(260, 140, plot, 10);
  EXPECT_EQ(forward.a, 2u);
  EXPECT_EQ(forward.b, 8u);
  EXPECT_EQ(backward.a, forward.a);
  EXPECT_EQ(backward.b, forward.b);
  const ZoomRows click = ZoomRowsForDrag(150, 150, plot, 10);
  EXPECT_EQ(click.a, click.b);
  const ZoomRows toEdge = ZoomRowsForDrag(100, 300, plot, 10);
  EXPECT_EQ(toEdge.a, 0u);
  EXPECT_EQ(toEdge.b, 10u);
}

TEST(ReadoutFor, TimeAndValuesWithUnits) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius, kUnitHumidity});
  log.channels[1].Decimals = 2;
  // 21.25 is exact in binary and so a true tie: rounding half to even would give 21.2.
  ASSERT_TRUE(test::AddRow(log, "20180305142233", {21.25f, 55.5f}));
  const ReadoutTexts r = ReadoutFor(log, 0);
  EXPECT_EQ(r.time, "2018-03-05 14:22:33");
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(r.values[0], "21.3 \xC2\xB0" "C");  // as the header rounds it: half away from zero
  EXPECT_EQ(r.values[1], "55.50 %RH");
  EXPECT_TRUE(ReadoutFor(log, 1).time.empty());
}

// The status bar's readout shows a file's time and unit bytes escaped, on one line.
TEST(ReadoutFor, TextsOfTheFileAreEscaped) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius});
  log.channels[0].UnitText = "m\x1b[2J";
  // The newline fills one of the 14 places, so the fields must be cut by position before escaping
  // lengthens the month.
  ASSERT_TRUE(test::AddRow(log, "2018\n305142233", {21.25f}));
  const ReadoutTexts r = ReadoutFor(log, 0);
  EXPECT_EQ(r.time, "2018-\\n3-05 14:22:33");
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0], "21.3 m\\x1b[2J");
}

TEST(ScaleForSurface, PageOverWindow) {
  const SurfaceScale s = ScaleForSurface(3300, 2400, 1100, 800);
  EXPECT_DOUBLE_EQ(s.sx, 3.0);
  EXPECT_DOUBLE_EQ(s.sy, 3.0);
  const SurfaceScale screen = ScaleForSurface(801, 600, 801, 600);
  EXPECT_DOUBLE_EQ(screen.sx, 1.0);
  EXPECT_DOUBLE_EQ(screen.sy, 1.0);
  const SurfaceScale none = ScaleForSurface(100, 100, 0, 0);
  EXPECT_DOUBLE_EQ(none.sx, 1.0);
}

}  // namespace
}  // namespace datrel

namespace datrel {
namespace {

struct Span {
  int column, top, bottom;
  bool operator==(const Span&) const = default;
};

std::vector<Span> Spans(const std::vector<CurvePoint>& points, double halfWidth) {
  CurveColumns columns;
  columns.Reset(0, 20);
  for (std::size_t i = 1; i < points.size(); ++i) columns.AddSegment(points[i - 1], points[i], halfWidth);
  std::vector<Span> out;
  columns.ForEachSpan([&](int c, int top, int bottom) { out.push_back({c, top, bottom}); });
  return out;
}

TEST(CurveColumns, PenCoversTwoColumnsOfAVerticalRunAndTheStretchBetween) {
  // A vertical run at x = 5 from y 10 to 20 and back to 12, pen 2 wide.
  const auto run = Spans({{5, 10}, {5, 20}, {5, 12}}, 1.0);
  // The pen reaches x 4 to 6 and y 9 to 21, which holds the centres of columns 4 and 5 and of rows
  // 9 to 20, both ends included.
  const std::vector<Span> want = {{4, 9, 20}, {5, 9, 20}};
  EXPECT_EQ(run, want);
  // A flat line from x 2 to 6 at y 7.5 spans [6.5, 8.5]: the centres of rows 6, 7 and 8.
  const auto flat = Spans({{2, 7.5}, {6, 7.5}}, 1.0);
  ASSERT_EQ(flat.size(), 6u);  // columns 1 .. 6
  EXPECT_EQ(flat.front(), (Span{1, 6, 8}));
  EXPECT_EQ(flat.back(), (Span{6, 6, 8}));
  // A single point draws nothing.
  EXPECT_TRUE(Spans({{3, 3}}, 1.0).empty());
  // Outside the columns: clipped.
  EXPECT_TRUE(Spans({{40, 3}, {50, 3}}, 1.0).empty());
}

TEST(CurveColumns, EnvelopeOfAColumnCoversWhatEveryPointCovers) {
  std::vector<CurvePoint> all;
  std::uint32_t seed = 5;
  for (int x = 0; x < 15; ++x) {
    for (int k = 0; k < 9; ++k) {
      // Unsigned wrap-around gives the same sequence on every run; the top six bits put y between
      // 50 and 113.
      seed = seed * 1664525u + 1013904223u;
      all.push_back({static_cast<double>(x), 50.0 + static_cast<double>(seed >> 26)});
    }
  }
  std::vector<CurvePoint> thin;
  AppendColumnEnvelope(all, thin);
  // Of 135 points, six kept in each of 15 columns would be 90, so some column must have an extreme
  // among its end points.
  EXPECT_LT(thin.size(), all.size() * 2 / 3);
  for (double hw : {1.0, 3.0}) EXPECT_EQ(Spans(all, hw), Spans(thin, hw)) << hw;
}

}  // namespace
}  // namespace datrel
