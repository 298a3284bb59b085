#include "views/graph_drawing.h"

#include <QImage>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <iterator>

#include "base/calendar.h"
#include "graph_fixtures.h"
#include "views/channel_name.h"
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
    // The same from the pyramid, which reads only the rows that shape each column.
    MinMaxPyramid pyramid;
    pyramid.Build(log);
    GraphDrawOptions fromPyramid;
    fromPyramid.pyramid = &pyramid;
    EXPECT_EQ(DifferingPixels(full, RenderGraphImage(log, stats, QSize(f.width, f.height), fromPyramid)), 0);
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

// The picture as the paint engine draws it, over a white image: a clipped painter, as a
// widget's, takes no short cut into the pixels.
QImage PaintEngineImage(const LogDataSet& log, const LogStatistics& stats, QSize size) {
  QImage engine(size, QImage::Format_RGB32);
  engine.fill(Qt::white);
  QPainter clipped(&engine);
  clipped.setClipRect(engine.rect());
  DrawGraph(clipped, engine.rect(), log, stats);
  clipped.end();
  return engine;
}

// The picture drawn straight into an image's pixels is the one the paint engine draws where it
// cannot be. It lays its own ground: nothing of what the image held before shows through,
// whatever the layout, size or log.
TEST(DrawGraph, PixelsWrittenDirectlyMatchThePaintEngine) {
  const Fixture fixtures[] = {
      {"eight channels", [](LogDataSet& l) { test::NoisyCommonAxisLog(l, 4000, 8); }, {true, true},
       801, 600, kLayoutCommonAxis},
      {"bands", [](LogDataSet& l) { test::BandsLogWithGap(l, 5000); }, {true, true}, 1280, 800,
       kLayoutBands},
      {"temperature and humidity", [](LogDataSet& l) { test::TempHumidityLog(l, 6000); },
       {true, true}, 1024, 700, kLayoutTempHumidity},
      {"one row, tiny surface", [](LogDataSet& l) { test::NoisyCommonAxisLog(l, 1, 2); }, {true, true},
       120, 90, kLayoutCommonAxis},
      {"no channel shown", [](LogDataSet& l) {
         test::BandsLogWithGap(l, 500);
         for (ChannelInfo& c : l.channels) c.Visible = false;
       }, {true, true}, 640, 480, kLayoutBands},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    LogDataSet log;
    f.fill(log);
    const LogStatistics stats = RecomputeStatistics(log, f.options);
    EXPECT_EQ(DifferingPixels(RenderGraphImage(log, stats, QSize(f.width, f.height)),
                              PaintEngineImage(log, stats, QSize(f.width, f.height))),
              0);
    for (const LogStatistics& drawn : {stats, LogStatistics{}}) {
      QImage stale(f.width, f.height, QImage::Format_RGB32);
      stale.fill(qRgb(255, 0, 255));
      QPainter painter(&stale);
      DrawGraph(painter, stale.rect(), log, drawn);
      painter.end();
      EXPECT_EQ(DifferingPixels(stale, PaintEngineImage(log, drawn, QSize(f.width, f.height))), 0);
      EXPECT_EQ(stale.pixel(0, f.height - 1), qRgb(255, 255, 255));
    }
  }
}

// Rows of the picture, top to bottom, where at least `share` of the plot's width is exactly
// the colour (an opaque dashed line; a curve's colour is blended and never exact).
std::vector<int> RowsOfColour(const QImage& image, const PlotRect& plot, QRgb colour, double share) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    int count = 0;
    for (int x = plot.left; x <= plot.right && x < image.width(); ++x) count += image.pixel(x, y) == colour;
    if (count >= share * (plot.right - plot.left)) rows.push_back(y);
  }
  return rows;
}

// With "Show high&low lines" each alarm limit is a dashed line in its channel's colour, the
// axis reaches it even beyond the values, and the spans beyond it are tinted; without the
// option, or without limits, nothing of it is drawn.
TEST(DrawGraph, AlarmLimitsAreDashedLinesOverTintedSpans) {
  struct Fixture {
    const char* name;
    std::function<void(LogDataSet&)> fill;
    std::size_t channel;
  } fixtures[] = {
      {"one channel", [](LogDataSet& l) { test::NoisyCommonAxisLog(l, 3000, 1); }, 0},
      {"bands", [](LogDataSet& l) { test::BandsLogWithGap(l, 3000); }, 1},
      {"temperature and humidity", [](LogDataSet& l) { test::TempHumidityLog(l, 3000); }, 1},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    LogDataSet log;
    fixture.fill(log);
    const std::size_t k = fixture.channel;
    const LogStatistics stats = RecomputeStatistics(log, {true, true});
    const ChannelRgba rgba = ChannelColorOf(k);
    const QRgb opaque = qRgb(rgba.red, rgba.green, rgba.blue);
    GraphDrawOptions on;
    on.limitLines = true;
    PlotRect plot;
    const QImage none = RenderGraphImage(log, stats, QSize(1024, 700), on, &plot);
    EXPECT_TRUE(RowsOfColour(none, plot, opaque, 0.3).empty());  // no limits, no lines

    // Limits beyond the values: only the axis' reach can show them.
    const float range = stats.StatMax[k] - stats.StatMin[k];
    log.limits[k] = {stats.StatMin[k] - range / 2, stats.StatMax[k] + range / 2};
    EXPECT_TRUE(RowsOfColour(RenderGraphImage(log, stats, QSize(1024, 700)), plot, opaque, 0.3).empty());
    const std::vector<int> beyond = RowsOfColour(RenderGraphImage(log, stats, QSize(1024, 700), on), plot, opaque, 0.3);
    ASSERT_GE(beyond.size(), 2u);
    EXPECT_GT(beyond.back() - beyond.front(), 20);

    // Limits inside the values: the lines, two pixels thick and dashed, and the tints beyond
    // them; between them the picture is the one without limits.
    log.limits[k] = {stats.StatMin[k] + range / 4, stats.StatMax[k] - range / 4};
    const QImage off = RenderGraphImage(log, stats, QSize(1024, 700));
    const QImage lines = RenderGraphImage(log, stats, QSize(1024, 700), on, &plot);
    const std::vector<int> rows = RowsOfColour(lines, plot, opaque, 0.3);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LE(rows.size(), 4u);
    EXPECT_TRUE(RowsOfColour(lines, plot, opaque, 0.95).empty());
    const int highRow = rows.front(), lowRow = rows.back();
    ASSERT_GT(lowRow - highRow, 20);
    int tintedAbove = 0, tintedBelow = 0, changedBetween = 0, samples = 0;
    for (int x = plot.left + 2; x < plot.right - 2; x += 3, ++samples) {
      tintedAbove += lines.pixel(x, highRow - 3) != off.pixel(x, highRow - 3);
      tintedBelow += lines.pixel(x, lowRow + 3) != off.pixel(x, lowRow + 3);
      changedBetween += lines.pixel(x, (highRow + lowRow) / 2) != off.pixel(x, (highRow + lowRow) / 2);
    }
    EXPECT_GT(tintedAbove, samples * 9 / 10);
    EXPECT_GT(tintedBelow, samples * 9 / 10);
    EXPECT_EQ(changedBetween, 0);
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

// ---- labels ------------------------------------------------------------------------------

// A sample time `seconds` after 2018-01-01 00:00:00, any distance away.
std::string SampleTimeAfter(std::int64_t seconds) {
  const CivilTime t = CivilFromSeconds(SecondsFromCivil({{2018, 1, 1}, 0, 0, 0}) + seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld%02u%02u%02d%02d%02d", static_cast<long long>(t.date.year),
                t.date.month, t.date.day, t.hour, t.minute, t.second);
  return std::string(text, kSampleTimeSize);
}

// `rows` rows over `span` seconds of channels in the given units, values wandering widely.
void SpanLog(LogDataSet& log, std::initializer_list<ChannelUnit> units, std::size_t rows,
             std::int64_t span) {
  test::StartLog(log, units);
  for (std::size_t k = 0; k < kMaxChannels; ++k) {
    log.identity.ConfigChannelName[k] = "Channel " + std::to_string(k + 1);
  }
  std::uint32_t seed = 4242;
  for (std::size_t i = 0; i < rows; ++i) {
    std::vector<float> values;
    for (std::size_t k = 0; k < units.size(); ++k) {
      const float base = units.begin()[k] == kUnitHumidity ? 55.0f : 20.0f + 3.0f * static_cast<float>(k);
      values.push_back(base + 12.0f * std::sin(static_cast<float>(i) / 50.0f + static_cast<float>(k)) +
                       2.0f * test::Noise(seed));
    }
    const auto at = static_cast<std::int64_t>(static_cast<double>(span) * static_cast<double>(i) /
                                              static_cast<double>(rows - 1));
    test::AddRow(log, SampleTimeAfter(at).c_str(), values);
  }
}

// Dark pixels inside a box: the text was drawn there.
int DarkPixels(const QImage& image, const QRectF& box) {
  int dark = 0;
  const QRect r = box.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb px = image.pixel(x, y);
      dark += qRed(px) < 110 && qGreen(px) < 110 && qBlue(px) < 110;
    }
  }
  return dark;
}

// Every label of the plot can be read: drawn, inside the picture, of a readable size, and clear
// of every other label; value labels on one round step and no time label twice in its row. At
// three window sizes and on a page, for one, three and eight channels in each layout, and for
// logs from a minute to a year long.
TEST(DrawGraph, EveryLabelIsReadableAndClearOfTheOthers) {
  struct Layout {
    const char* name;
    std::initializer_list<ChannelUnit> units;
    std::uint32_t layout;
  };
  const Layout layouts[] = {
      {"one channel", {kUnitCelsius}, kLayoutCommonAxis},
      {"three bands", {kUnitCelsius, kUnitHumidity, 3}, kLayoutBands},
      {"temperature and humidity", {kUnitCelsius, kUnitHumidity, kUnitDewPoint}, kLayoutTempHumidity},
      {"eight channels", {0, 0, 0, 0, 0, 0, 0, 0}, kLayoutCommonAxis},
      {"eight bands", {0, 1, 3, 4, 2, 0, 1, 3}, kLayoutBands},
  };
  const std::int64_t spans[] = {60, 3600, 86400, 31 * 86400, 365 * 86400};
  struct Surface {
    int width, height;
    int clientWidth, clientHeight;  // a page: the window it is printed from
  };
  const Surface surfaces[] = {{800, 600, 0, 0}, {1280, 800, 0, 0}, {1920, 1080, 0, 0}, {3508, 2480, 1280, 800}};
  for (const Layout& layout : layouts) {
    for (std::int64_t span : spans) {
      LogDataSet log;
      SpanLog(log, layout.units, 600, span);
      const LogStatistics stats = RecomputeStatistics(log, {true, true});
      ASSERT_EQ(stats.LayoutMode, layout.layout) << layout.name;
      for (const Surface& surface : surfaces) {
        SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(span) + " s, " +
                     std::to_string(surface.width) + " x " + std::to_string(surface.height));
        std::vector<GraphLabel> labels;
        GraphDrawOptions options;
        options.clientWidth = surface.clientWidth;
        options.clientHeight = surface.clientHeight;
        options.labels = &labels;
        const QImage image = RenderGraphImage(log, stats, QSize(surface.width, surface.height), options);
        const double scale = surface.clientHeight > 0 ? double(surface.height) / surface.clientHeight : 1.0;
        std::vector<double> values;
        std::map<long, QString> timeColumns;  // the texts under each tick, by the tick's x
        for (std::size_t i = 0; i < labels.size(); ++i) {
          const GraphLabel& label = labels[i];
          const QString what = label.text + QStringLiteral(" at ") + QString::number(label.box.x()) +
                               QStringLiteral(",") + QString::number(label.box.y());
          EXPECT_TRUE(QRectF(image.rect()).contains(label.box)) << what.toStdString();
          EXPECT_GT(DarkPixels(image, label.box), 3) << what.toStdString();
          if (label.kind != GraphLabel::Kind::Header) {
            EXPECT_GE(label.pixelSize, std::floor(11 * scale)) << what.toStdString();
          }
          for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const QRectF inner = labels[j].box.adjusted(0.5, 0.5, -0.5, -0.5);
            EXPECT_FALSE(label.box.intersects(inner))
                << what.toStdString() << " and " << labels[j].text.toStdString();
          }
          if (label.kind == GraphLabel::Kind::ValueTick && layout.layout != kLayoutBands &&
              label.box.center().x() < image.width() / 2) {
            values.push_back(label.text.toDouble());
          }
          if (label.kind == GraphLabel::Kind::TimeTick) {
            timeColumns[std::lround(label.box.center().x())] += label.text + QStringLiteral(" ");
          }
        }
        // No two ticks read the same (a date under a time tells two days apart).
        std::set<QString> distinct;
        for (const auto& [x, text] : timeColumns) {
          EXPECT_TRUE(distinct.insert(text).second) << "twice: " << text.toStdString();
        }
        EXPECT_GE(timeColumns.size(), 2u);
        if (layout.layout == kLayoutBands) continue;  // each band has an axis of its own
        // The left axis' labels read top to bottom on one round step.
        EXPECT_GE(values.size(), 3u);
        for (std::size_t i = 2; i < values.size(); ++i) {
          EXPECT_NEAR(values[i - 1] - values[i], values[0] - values[1], 1e-6);
        }
      }
    }
  }
}

// An incomplete download or an import is named under the title, readable, and changes
// nothing below the title rows.
TEST(DrawGraph, HeaderNamesAnIncompleteDownloadAndAnImport) {
  LogDataSet plain;
  SpanLog(plain, {kUnitCelsius, kUnitHumidity}, 300, 3600);
  const LogStatistics stats = RecomputeStatistics(plain, {true, true});
  PlotRect plot;
  std::vector<GraphLabel> plainLabels;
  GraphDrawOptions plainOptions;
  plainOptions.labels = &plainLabels;
  const QImage before = RenderGraphImage(plain, stats, QSize(1024, 768), plainOptions, &plot);
  struct Case {
    const char* name;
    std::optional<DownloadCompleteness> completeness;
    std::optional<LogOrigin> origin;
    const char* text;
  };
  const Case cases[] = {
      {"cancelled", DownloadCompleteness{21633, 60000u, DownloadEnd::Cancelled}, std::nullopt,
       "Incomplete download: 21633 of 60000 rows (cancelled)"},
      {"imported", std::nullopt, LogOrigin{"fridge 3.xlsx"}, "Imported from the workbook fridge 3.xlsx"},
      {"both", DownloadCompleteness{5, std::nullopt, DownloadEnd::LinkLost}, LogOrigin{"b.xlsx"},
       "Incomplete download: 5 rows, of an unknown number (link lost); Imported from the workbook b.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogDataSet log;
    log.CopyFrom(plain);
    log.completeness = c.completeness;
    log.origin = c.origin;
    std::vector<GraphLabel> labels;
    GraphDrawOptions options;
    options.labels = &labels;
    const QImage image = RenderGraphImage(log, stats, QSize(1024, 768), options);
    const auto mark = std::find_if(labels.begin(), labels.end(), [&](const GraphLabel& l) {
      return l.text == QString::fromLatin1(c.text);
    });
    ASSERT_NE(mark, labels.end());
    EXPECT_EQ(mark->kind, GraphLabel::Kind::Header);
    EXPECT_GT(DarkPixels(image, mark->box), 3);
    EXPECT_LT(labels.front().box.bottom(), mark->box.top());  // the title stays above it
    EXPECT_LT(mark->box.bottom(), plainLabels[1].box.top());  // above the header's cells
    EXPECT_EQ(labels.size(), plainLabels.size() + 1);
    EXPECT_EQ(DifferingPixels(image.copy(0, plot.top, 1024, 768 - plot.top),
                              before.copy(0, plot.top, 1024, 768 - plot.top)),
              0);
  }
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
