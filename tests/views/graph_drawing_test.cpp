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

int DarkPixels(const QImage& image, const QRectF& box);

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
    // The tint is a thin band along each line, not the whole span beyond it (the left half:
    // the picture without lines has the limits' note at the right).
    int tintedFarAbove = 0, tintedFarBelow = 0;
    for (int x = plot.left + 2; x < (plot.left + plot.right) / 2; x += 3) {
      if (highRow - 12 > plot.top) tintedFarAbove += lines.pixel(x, highRow - 12) != off.pixel(x, highRow - 12);
      if (lowRow + 12 < plot.bottom) tintedFarBelow += lines.pixel(x, lowRow + 12) != off.pixel(x, lowRow + 12);
    }
    EXPECT_LT(tintedFarAbove, samples / 20);
    EXPECT_LT(tintedFarBelow, samples / 20);
  }
}

// A log's values from `low` to `high` in every channel given, 300 rows a minute apart.
void WaveLog(LogDataSet& log, std::initializer_list<ChannelUnit> units, float low, float high) {
  test::StartLog(log, units);
  for (int i = 0; i < 300; ++i) {
    const float wave = 0.5f + 0.5f * std::sin(static_cast<float>(i) / 15.0f);
    std::vector<float> values;
    for (std::size_t k = 0; k < units.size(); ++k) {
      values.push_back(i == 0 ? low : i == 1 ? high : low + (high - low) * wave);
    }
    test::AddRow(log, test::TimeAt(i * 60L).c_str(), values);
  }
}

// The lowest and highest value label of the axis left of the plot (right of it with `right`).
std::pair<double, double> AxisLabelRange(const std::vector<GraphLabel>& labels, const PlotRect& plot,
                                         bool right = false) {
  double low = INFINITY, high = -INFINITY;
  for (const GraphLabel& label : labels) {
    if (label.kind != GraphLabel::Kind::ValueTick) continue;
    if (right ? label.box.left() < plot.right : label.box.right() > plot.left) continue;
    low = std::min(low, label.text.toDouble());
    high = std::max(high, label.text.toDouble());
  }
  return {low, high};
}

// By default each value axis spans the values drawn on it with a small margin, in every layout;
// the fixed ranges of the statistics pass stay as the alternative.
TEST(DrawGraph, ValueAxesFitTheDataUnlessFixedRangesAreChosen) {
  struct Case {
    const char* name;
    std::function<void(LogDataSet&)> fill;
    std::uint32_t layout;
    float low, high;  // of the channels on the left axis
  } cases[] = {
      {"common axis", [](LogDataSet& l) { WaveLog(l, {kUnitCelsius, kUnitCelsius}, -3.5f, 4.2f); },
       kLayoutCommonAxis, -3.5f, 4.2f},
      {"one band", [](LogDataSet& l) {
         WaveLog(l, {kUnitCelsius, kUnitHumidity}, 11.2f, 13.9f);
         l.channels[1].Visible = false;
       }, kLayoutBands, 11.2f, 13.9f},
      {"temperature and humidity", [](LogDataSet& l) {
         WaveLog(l, {kUnitCelsius, kUnitHumidity, kUnitDewPoint}, 1.6f, 9.8f);
       }, kLayoutTempHumidity, 1.6f, 9.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogDataSet log;
    c.fill(log);
    const LogStatistics stats = RecomputeStatistics(log, {true, true});
    ASSERT_EQ(stats.LayoutMode, c.layout);
    std::vector<GraphLabel> labels;
    GraphDrawOptions options;
    options.labels = &labels;
    PlotRect plot;
    RenderGraphImage(log, stats, QSize(1024, 700), options, &plot);
    const auto [low, high] = AxisLabelRange(labels, plot);
    EXPECT_LE(low, c.low);
    EXPECT_GE(high, c.high);
    EXPECT_LE(high - low, 1.5 * (c.high - c.low)) << low << " .. " << high;
    if (c.layout == kLayoutTempHumidity) {
      // Humidity 1.6 .. 9.8 %RH as well: its own axis fits it too.
      const auto [hLow, hHigh] = AxisLabelRange(labels, plot, true);
      EXPECT_LE(hLow, c.low);
      EXPECT_LE(hHigh - hLow, 1.5 * (c.high - c.low));
    }

    labels.clear();
    options.valueAxes = GraphDrawOptions::ValueAxes::Fixed;
    RenderGraphImage(log, stats, QSize(1024, 700), options, &plot);
    const bool bands = c.layout == kLayoutBands;
    EXPECT_EQ(AxisLabelRange(labels, plot),
              std::make_pair(double(bands ? stats.ChannelBottom[0] : stats.AxisBottom),
                             double(bands ? stats.ChannelTop[0] : stats.AxisTop)));
  }
}

// A fitted axis reaches the alarm limits that lie near the values, not one far away; a limit's
// note says whether the values crossed them as long as the lines are off.
TEST(DrawGraph, FittedAxesReachNearLimitsAndTheNoteTellsTheVerdict) {
  struct Case {
    const char* name;
    AlarmLimits limits;
    bool lines;
    double lowest, highest;  // bounds for the lowest and highest label
    double slack;            // how far beyond them a round tick may go
    QString note;
  } cases[] = {
      {"both near, within", {2.0f, 8.0f}, false, 2.0, 8.0, 2,
       QStringLiteral("Limits 2.0–8.0 °C: within")},
      {"one far away", {-40.0f, 6.5f}, false, 3.0, 7.0, 2,
       QStringLiteral("Limits -40.0–6.5 °C: crossed")},
      {"far away, drawn", {-40.0f, 6.5f}, true, -40.0, 7.0, 10, QString()},
      {"no limits", {}, false, 3.0, 7.0, 2, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogDataSet log;
    WaveLog(log, {kUnitCelsius}, 3.0f, 7.0f);
    log.limits[0] = c.limits;
    const LogStatistics stats = RecomputeStatistics(log, {true, true});
    std::vector<GraphLabel> labels;
    GraphDrawOptions options;
    options.labels = &labels;
    options.limitLines = c.lines;
    PlotRect plot;
    const QImage image = RenderGraphImage(log, stats, QSize(800, 600), options, &plot);
    const auto [low, high] = AxisLabelRange(labels, plot);
    EXPECT_LE(low, c.lowest);
    EXPECT_GE(low, c.lowest - c.slack);
    EXPECT_GE(high, c.highest);
    EXPECT_LE(high, c.highest + c.slack);
    std::vector<GraphLabel> notes;
    for (const GraphLabel& label : labels) {
      if (label.kind == GraphLabel::Kind::Note) notes.push_back(label);
    }
    ASSERT_EQ(notes.size(), c.note.isEmpty() ? 0u : 1u);
    if (notes.empty()) continue;
    EXPECT_EQ(notes[0].text, c.note);
    EXPECT_TRUE(QRectF(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top).contains(notes[0].box));
    EXPECT_GT(DarkPixels(image, notes[0].box), 20);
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

// Checks that every label of a picture can be read: drawn, inside the picture, of a readable
// size, clear of every other label and, but for the value and time labels beside it, off the
// plot; value labels on one round step and no time label twice in its row.
void ExpectReadableLabels(const QImage& image, const std::vector<GraphLabel>& labels, const PlotRect& plot,
                          double scale, std::uint32_t layout) {
  std::vector<double> values;
  std::map<long, QString> timeColumns;  // the texts under each tick, by the tick's x
  const QRectF inside(plot.left + 1, plot.top + 1, plot.right - plot.left - 2, plot.bottom - plot.top - 2);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const GraphLabel& label = labels[i];
    const QString what = label.text + QStringLiteral(" at ") + QString::number(label.box.x()) +
                         QStringLiteral(",") + QString::number(label.box.y());
    EXPECT_TRUE(QRectF(image.rect()).contains(label.box)) << what.toStdString();
    EXPECT_GT(DarkPixels(image, label.box), 3) << what.toStdString();
    if (label.kind != GraphLabel::Kind::Header) {
      EXPECT_GE(label.pixelSize, std::floor(11 * scale)) << what.toStdString();
    }
    // A band's title stands inside the plot rectangle, which spans all bands.
    const bool mayBeInside = label.kind == GraphLabel::Kind::Note ||
                             (layout == kLayoutBands && label.kind == GraphLabel::Kind::Title);
    if (!mayBeInside) {
      EXPECT_FALSE(label.box.intersects(inside)) << what.toStdString() << " over the plot";
    }
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      const QRectF inner = labels[j].box.adjusted(0.5, 0.5, -0.5, -0.5);
      EXPECT_FALSE(label.box.intersects(inner))
          << what.toStdString() << " and " << labels[j].text.toStdString();
    }
    if (label.kind == GraphLabel::Kind::ValueTick && layout != kLayoutBands &&
        label.box.center().x() < image.width() / 2) {
      values.push_back(label.text.toDouble());
    }
  }
  // The texts under each tick: a date goes with the label above it that it overlaps most (at
  // the picture's edges both move in, each by its own width).
  std::vector<const GraphLabel*> times;
  for (const GraphLabel& label : labels) {
    if (label.kind == GraphLabel::Kind::TimeTick) times.push_back(&label);
  }
  double firstRow = INFINITY;
  for (const GraphLabel* label : times) firstRow = std::min(firstRow, label->box.top());
  std::map<const GraphLabel*, QString> columns;
  for (const GraphLabel* label : times) {
    if (label->box.top() == firstRow) columns[label] += label->text + QStringLiteral(" ");
  }
  for (const GraphLabel* label : times) {
    if (label->box.top() == firstRow) continue;
    const GraphLabel* above = nullptr;
    double most = -INFINITY;
    for (const auto& [top, text] : columns) {
      const double shared = std::min(top->box.right(), label->box.right()) - std::max(top->box.left(), label->box.left());
      if (shared > most) most = shared, above = top;
    }
    if (above) columns[above] += label->text + QStringLiteral(" ");
  }
  for (const auto& [top, text] : columns) timeColumns[std::lround(top->box.center().x())] = text;
  // No two ticks read the same (a date under a time tells two days apart).
  std::set<QString> distinct;
  for (const auto& [x, text] : timeColumns) {
    EXPECT_TRUE(distinct.insert(text).second) << "twice: " << text.toStdString();
  }
  EXPECT_GE(timeColumns.size(), 2u);
  if (layout == kLayoutBands) return;  // each band has an axis of its own
  // The left axis' labels read top to bottom on one round step.
  EXPECT_GE(values.size(), 3u);
  for (std::size_t i = 2; i < values.size(); ++i) {
    EXPECT_NEAR(values[i - 1] - values[i], values[0] - values[1], 1e-6);
  }
}

struct LabelLayout {
  const char* name;
  std::initializer_list<ChannelUnit> units;
  std::uint32_t layout;
};
const LabelLayout kLabelLayouts[] = {
    {"one channel", {kUnitCelsius}, kLayoutCommonAxis},
    {"three bands", {kUnitCelsius, kUnitHumidity, 3}, kLayoutBands},
    {"temperature and humidity", {kUnitCelsius, kUnitHumidity, kUnitDewPoint}, kLayoutTempHumidity},
    {"eight channels", {0, 0, 0, 0, 0, 0, 0, 0}, kLayoutCommonAxis},
    {"eight bands", {0, 1, 3, 4, 2, 0, 1, 3}, kLayoutBands},
};

// Every label of the plot can be read at three window sizes and on a page, for one, three and
// eight channels in each layout, and for logs from a minute to a year long.
TEST(DrawGraph, EveryLabelIsReadableAndClearOfTheOthers) {
  const std::int64_t spans[] = {60, 3600, 86400, 31 * 86400, 365 * 86400};
  struct Surface {
    int width, height;
    int clientWidth, clientHeight;  // a page: the window it is printed from
  };
  const Surface surfaces[] = {{800, 600, 0, 0}, {1280, 800, 0, 0}, {1920, 1080, 0, 0}, {3508, 2480, 1280, 800}};
  for (const LabelLayout& layout : kLabelLayouts) {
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
        PlotRect plot;
        const QImage image = RenderGraphImage(log, stats, QSize(surface.width, surface.height), options, &plot);
        const double scale = surface.clientHeight > 0 ? double(surface.height) / surface.clientHeight : 1.0;
        ExpectReadableLabels(image, labels, plot, scale, layout.layout);
      }
    }
  }
}

// A narrow graph beside a wide pane keeps every label readable and apart, in the fitted and the
// fixed value ranges, with a limits note: fewer ticks, value labels that fit beside the axis, the
// legend in columns, the header's texts stacked. Down to a 250-pixel-wide picture and small
// heights.
TEST(DrawGraph, NarrowPlotsKeepEveryLabelReadable) {
  const std::int64_t spans[] = {3600, 86400, 35 * 86400};
  const QSize sizes[] = {{250, 600}, {270, 800}, {250, 450}, {320, 400}, {400, 330}};
  for (const LabelLayout& layout : kLabelLayouts) {
    for (std::int64_t span : spans) {
      LogDataSet log;
      SpanLog(log, layout.units, 600, span);
      for (std::size_t k = 0; k < kMaxChannels; ++k) {
        log.identity.ConfigChannelName[k] = "Cold room " + std::to_string(k + 1);
        log.limits[k] = {5.0f, 30.0f};
      }
      const LogStatistics stats = RecomputeStatistics(log, {true, true});
      for (const QSize& size : sizes) {
        for (const auto axes : {GraphDrawOptions::ValueAxes::Fitted, GraphDrawOptions::ValueAxes::Fixed}) {
          SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(span) + " s, " +
                       std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                       (axes == GraphDrawOptions::ValueAxes::Fixed ? ", fixed" : ", fitted"));
          std::vector<GraphLabel> labels;
          GraphDrawOptions options;
          options.valueAxes = axes;
          options.labels = &labels;
          PlotRect plot;
          const QImage image = RenderGraphImage(log, stats, size, options, &plot);
          ExpectReadableLabels(image, labels, plot, 1.0, layout.layout);
          // The legend stays above the plot and leaves it most of the height.
          for (const GraphLabel& label : labels) {
            if (label.kind == GraphLabel::Kind::Legend) {
              EXPECT_LE(label.box.bottom(), plot.top);
            }
          }
          EXPECT_GT(plot.bottom - plot.top, size.height() / 5);
          // With room below, the header's texts go on two lines per channel rather than shortened.
          if (size.height() >= 600) {
            for (const GraphLabel& label : labels) {
              if (label.kind == GraphLabel::Kind::Header) {
                EXPECT_FALSE(label.text.contains(QChar(0x2026))) << label.text.toStdString();
              }
            }
          }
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

// The logger's name, serial number and channel names and the workbook of an import are the
// file's texts: a line break or a control byte in them is drawn escaped, on the line it is in.
TEST(DrawGraph, TextsOfTheLogAreDrawnEscapedOnOneLine) {
  LogDataSet log;
  test::NoisyCommonAxisLog(log, 200, 8);
  const std::string name = "Cold\nstore\x1b]0;x\x07";
  std::copy(name.begin(), name.end(), log.identity.Name.begin());
  const std::string id = "A\nDone: X\x1b";
  std::copy(id.begin(), id.end(), log.identity.LoggerId.begin());
  log.identity.ConfigChannelName[0] = "CH\n1";
  log.origin = LogOrigin{"a\rb.xlsx"};
  const LogStatistics stats = RecomputeStatistics(log, {true, true});
  const QString title = QStringLiteral("Cold\\nstore\\x1b]0;x\\x07 Logs Graph (SN:A\\nDone: X\\x1b)");
  for (const QSize size : {QSize(1024, 768), QSize(420, 900)}) {
    SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
    std::vector<GraphLabel> labels;
    GraphDrawOptions options;
    options.labels = &labels;
    const QImage image = RenderGraphImage(log, stats, size, options);
    std::set<QString> texts;
    for (const GraphLabel& label : labels) {
      texts.insert(label.text);
      for (const QChar c : label.text) {
        EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) << label.text.toStdString();
      }
    }
    EXPECT_TRUE(texts.count(QStringLiteral("CH\\n1"))) << "the channel's name";
    EXPECT_TRUE(texts.count(QStringLiteral("Imported from the workbook a\\rb.xlsx")));
    const auto drawn = std::find_if(labels.begin(), labels.end(), [&](const GraphLabel& l) { return l.text == title; });
    ASSERT_NE(drawn, labels.end());
    // One line: no taller than its font's line, and ink in it.
    EXPECT_LE(drawn->box.height(), 1.5 * drawn->pixelSize);
    EXPECT_GT(DarkPixels(image, drawn->box), 3);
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
