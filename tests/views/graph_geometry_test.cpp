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

bool Same(const std::vector<CurvePoint>& a, const std::vector<CurvePoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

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
  ASSERT_TRUE(test::AddRow(log, "20180305142233", {21.25f, 55.5f}));
  const ReadoutTexts r = ReadoutFor(log, 0);
  EXPECT_EQ(r.time, "2018-03-05 14:22:33");
  ASSERT_EQ(r.values.size(), 2u);
  EXPECT_EQ(r.values[0], "21.2 oC");
  EXPECT_EQ(r.values[1], "55.50 %RH");
  EXPECT_TRUE(ReadoutFor(log, 1).time.empty());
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
