#include "views/graph_drawing.h"

#include <QImage>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "graph_fixtures.h"
#include "views/graph_image.h"

namespace datrel {
namespace {

struct Fixture {
  const char* name;
  std::function<void(LogDataSet&)> fill;
  StatisticsOptions options;
  int width, height;
  std::uint32_t layout;
};

int DifferingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) count += pa[x] != pb[x];
  }
  return count;
}

// The envelope of a few points per pixel column must give the very picture of every segment.
TEST(DrawGraph, ColumnEnvelopeDrawsTheSamePixelsAsEverySegment) {
  const Fixture fixtures[] = {
      {"one noisy channel, 8000 rows at 400 x 300",
       [](LogDataSet& l) { test::NoisyCommonAxisLog(l, 8000, 1); }, {true, true}, 400, 300,
       kLayoutCommonAxis},
      {"eight channels with name tags, 4000 rows at 801 x 600",
       [](LogDataSet& l) { test::NoisyCommonAxisLog(l, 4000, 8); }, {true, true}, 801, 600,
       kLayoutCommonAxis},
      {"bands with a gap in time, 5000 rows at 640 x 480",
       [](LogDataSet& l) { test::BandsLogWithGap(l, 5000); }, {true, true}, 640, 480, kLayoutBands},
      {"temperature and humidity, 6000 rows at 1024 x 700",
       [](LogDataSet& l) { test::TempHumidityLog(l, 6000); }, {true, true}, 1024, 700,
       kLayoutTempHumidity},
      {"fewer rows than columns, 300 rows at 801 x 600",
       [](LogDataSet& l) { test::NoisyCommonAxisLog(l, 300, 3); }, {true, true}, 801, 600,
       kLayoutCommonAxis},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    LogDataSet log;
    f.fill(log);
    const LogStatistics stats = RecomputeStatistics(log, f.options);
    ASSERT_EQ(stats.LayoutMode, f.layout);
    GraphDrawOptions every;
    every.everySegment = true;
    const QImage full = RenderGraphImage(log, stats, QSize(f.width, f.height), every);
    const QImage thin = RenderGraphImage(log, stats, QSize(f.width, f.height));
    EXPECT_EQ(DifferingPixels(full, thin), 0);
    // The curves are there: many pixels of the first channel's blue blend.
    int bluish = 0;
    for (int y = 0; y < thin.height(); ++y) {
      for (int x = 0; x < thin.width(); ++x) {
        const QRgb px = thin.pixel(x, y);
        bluish += qBlue(px) > 180 && qRed(px) < 100 && qGreen(px) < 100;
      }
    }
    EXPECT_GT(bluish, f.width / 2);
  }
}

TEST(DrawGraph, DroppingTheExtremesOfAColumnShowsAsManyPixels) {
  LogDataSet log;
  test::NoisyCommonAxisLog(log, 8000, 1);
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  const QImage thin = RenderGraphImage(log, stats, QSize(400, 300));
  // Every fourth row only: what a sampler that skips rows would draw.
  LogDataSet sampled;
  test::StartLog(sampled, {kUnitCelsius});
  for (std::size_t i = 0; i < log.SampleCount(); i += 4) {
    test::AddRow(sampled, std::string(log.SampleTime(i)).c_str(), {log.SampleValues(i)[0]});
  }
  LogStatistics sampledStats = stats;
  sampledStats.SampleCount = sampled.SampleCount();
  const QImage skipped = RenderGraphImage(sampled, sampledStats, QSize(400, 300));
  EXPECT_GT(DifferingPixels(thin, skipped), 100);
}

TEST(DrawGraph, PlotRectangleFollowsTheLayout) {
  LogDataSet log;
  test::NoisyCommonAxisLog(log, 100, 2);
  LogStatistics stats = RecomputeStatistics(log, {true, true});
  PlotRect plot;
  RenderGraphImage(log, stats, QSize(700, 600), {}, &plot);
  // Two channels: band H/6 = 100; plot area 500, v = 500/12; columns of 100 from 50 to 650.
  EXPECT_EQ(plot.left, 50);
  EXPECT_EQ(plot.right, 650);
  EXPECT_EQ(plot.top, 141);
  EXPECT_EQ(plot.bottom, 558);

  // An empty log draws nothing but white and has no plot.
  log.ClearRows();
  stats = RecomputeStatistics(log, {true, true});
  const QImage empty = RenderGraphImage(log, stats, QSize(200, 100), {}, &plot);
  EXPECT_TRUE(plot.Empty());
  for (int y = 0; y < empty.height(); ++y) {
    for (int x = 0; x < empty.width(); ++x) ASSERT_EQ(empty.pixel(x, y), qRgb(255, 255, 255));
  }
}

TEST(DrawGraph, SingleRowDrawsHeaderButNoCurve) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius});
  ASSERT_TRUE(test::AddRow(log, "20180101120000", {25.0f}));
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  PlotRect plot;
  const QImage image = RenderGraphImage(log, stats, QSize(600, 400), {}, &plot);
  EXPECT_FALSE(plot.Empty());
  int blue = 0;
  for (int y = plot.top; y <= plot.bottom; ++y) {
    for (int x = plot.left + 2; x <= plot.right; ++x) {
      const QRgb px = image.pixel(x, y);
      blue += qBlue(px) > 180 && qRed(px) < 100;
    }
  }
  EXPECT_EQ(blue, 0);
}

TEST(DrawGraph, PrinterSurfaceScalesAndKeepsTheCurves) {
  LogDataSet log;
  test::NoisyCommonAxisLog(log, 2000, 1);
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  GraphDrawOptions page;
  page.clientWidth = 800;
  page.clientHeight = 600;
  PlotRect plot;
  const QImage image = RenderGraphImage(log, stats, QSize(2400, 1800), page, &plot);
  EXPECT_EQ(plot.left, 2400 / 14);
  EXPECT_EQ(plot.right, 2400 * 13 / 14);
  // Pens are three times as wide: a curve crossing a column is at least 5 pixels thick.
  const int x = (plot.left + plot.right) / 2;
  int run = 0, longest = 0;
  for (int y = plot.top; y <= plot.bottom; ++y) {
    const QRgb px = image.pixel(x, y);
    run = (qBlue(px) > 180 && qRed(px) < 100) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 5);
}

TEST(SaveImageAsBmp, ViewOf801By600) {
  LogDataSet log;
  test::NoisyCommonAxisLog(log, 500, 2);
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  const QImage image = RenderGraphImage(log, stats, QSize(801, 600));
  const std::string path =
      ::testing::TempDir() + "datrel-graph-" + std::to_string(::getpid()) + ".bmp";
  const BmpWriteResult result = SaveImageAsBmp(path, image);
  ASSERT_TRUE(result.ok()) << result.text();
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 54u + 962400u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[28], 16);
  // Top-left pixel of the picture (white title row) is the first pixel of the last stored row.
  const std::size_t lastRow = 54 + 599 * 1604;
  EXPECT_EQ(bytes[lastRow] | bytes[lastRow + 1] << 8, 0x7FFF);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace datrel
