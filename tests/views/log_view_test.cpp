// Views of a log: what they show follows their rows and options, and looking changes no log.
#include "logdata/log_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "logdata/log_file.h"
#include "test_logs.h"
#include "views/conversion.h"
#include "views/graph_document.h"
#include "views/minmax_pyramid.h"
#include "views/statistics.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;

// Temperature, humidity and dew point a minute apart; row i holds i, 50 + i and i / 2.
void DewPointLog(LogDataSet& log, std::size_t rows) {
  test::StartLog(log, {kUnitCelsius, kUnitHumidity, kUnitDewPoint});
  for (std::size_t i = 0; i < rows; ++i) {
    const auto v = static_cast<float>(i);
    test::AddRow(log, test::TimeAt(static_cast<long>(i) * 60).c_str(), {v, 50.0f + v, v / 2.0f});
  }
  log.LayoutMode = kLayoutCommonAxis;
}

// Two documents over one log, zoomed and optioned apart: each has its own statistics, and the
// log is as it was.
TEST(LogView, TwoViewsOfOneLogKeepTheirOwnRowsAndOptions) {
  LogDataSet log;
  DewPointLog(log, 100);
  const std::uint64_t generation = log.Generation();
  CurrentLogFile none;
  GraphDocument wide(log, none);
  GraphDocument narrow(log, none);
  wide.Options() = {true, true};
  narrow.Options() = {false, true};
  wide.Recompute();
  narrow.Recompute();
  ASSERT_TRUE(narrow.Zoom(10, 20));

  EXPECT_EQ(wide.Stats().SampleCount, 100u);
  EXPECT_EQ(wide.Stats().ChannelCount, 3u);
  EXPECT_EQ(wide.Stats().LayoutMode, kLayoutTempHumidity);
  EXPECT_FLOAT_EQ(wide.Stats().StatMax[0], 99.0f);
  EXPECT_EQ(narrow.Stats().SampleCount, 10u);
  EXPECT_EQ(narrow.Stats().ChannelCount, 2u);
  EXPECT_EQ(narrow.Stats().LayoutMode, kLayoutBands);
  EXPECT_FLOAT_EQ(narrow.Stats().StatMin[0], 10.0f);
  EXPECT_FLOAT_EQ(narrow.Stats().StatMax[0], 19.0f);
  EXPECT_EQ(narrow.View().SampleTime(0), test::TimeAt(600));

  // The other view's zoom and options left this one alone.
  wide.RecomputeIfStale();
  EXPECT_EQ(wide.Stats().SampleCount, 100u);
  EXPECT_EQ(wide.View().ChannelCount, 3u);

  EXPECT_EQ(log.Generation(), generation);
  EXPECT_EQ(log.SampleCount(), 100u);
  EXPECT_EQ(log.ChannelCount, 3u);
  EXPECT_EQ(log.LayoutMode, kLayoutCommonAxis);
}

// A view reads the rows of the log in place: a value a producer writes while a zoom is shown
// stays in the log and shows; going back never writes rows kept from before over it.
TEST(LogView, AValueWrittenWhileZoomedIsNeverWrittenOver) {
  LogDataSet log;
  DewPointLog(log, 1000);
  CurrentLogFile none;
  GraphDocument doc(log, none);
  doc.Recompute();
  ASSERT_TRUE(doc.Zoom(100, 300));
  ASSERT_TRUE(doc.Zoom(0, 100));
  const std::size_t row = doc.View().Rows().begin + 50;
  log.SampleValues(row)[0] = 7777.0f;
  EXPECT_FALSE(doc.Back()) << "the log changed: nothing to go back to";
  EXPECT_FLOAT_EQ(log.SampleValues(row)[0], 7777.0f);
  EXPECT_EQ(doc.View().SampleCount(), 1000u);
  EXPECT_FLOAT_EQ(doc.View().SampleValues(row)[0], 7777.0f);
  doc.RecomputeIfStale();
  EXPECT_FLOAT_EQ(doc.Stats().StatMax[0], 7777.0f);
}

// The pyramid knows from the log's generation and the rows shown whether it is current: the
// same values at the same place after a copy into the log are a new generation.
TEST(LogView, APyramidIsCurrentForOneGenerationAndRange) {
  LogDataSet log;
  DewPointLog(log, 256);
  MinMaxPyramid pyramid;
  const LogView all(log);
  pyramid.Build(all);
  EXPECT_TRUE(pyramid.Matches(LogView(log)));
  EXPECT_FALSE(pyramid.Matches(LogView(log, {0, 128}, {true, true}))) << "other rows";
  EXPECT_FALSE(pyramid.Matches(LogView(log, {0, 256}, {false, true}))) << "the dew point left out";
  const LogDataSet same = log;
  log = same;
  EXPECT_FALSE(pyramid.Matches(LogView(log))) << "a log copied in";
  pyramid.Build(LogView(log, {64, 192}, {true, true}));
  EXPECT_TRUE(pyramid.Matches(LogView(log, {64, 192}, {true, true})));
  EXPECT_EQ(pyramid.Find(LogView(log, {64, 192}, {true, true}), 0, 0, 128).highest, 127u);
  log.SetChannelUnit(kUnitFahrenheit, 0);
  EXPECT_FALSE(pyramid.Matches(LogView(log, {64, 192}, {true, true})));
}

// Every writer of a log file takes the layout byte and the channels from the view it saves:
// the graph's layout at the moment of saving.
class SavedLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::path(::testing::TempDir()) / ("datrel-view-" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(root_ + "Logfiles");
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadLogFileBytes(path, bytes).ok());
    return bytes;
  }
  std::string root_;
};

TEST_F(SavedLayoutTest, TheLayoutByteIsTheViewsForEveryWriter) {
  struct Case {
    const char* name;
    std::vector<ChannelUnit> units;
    LayoutOptions options;
    std::uint32_t layout, channels;  // as saved: bytes 33 and 37
  };
  const Case cases[] = {
      {"common axis", {kUnitCelsius, kUnitCelsius}, {true, true}, kLayoutCommonAxis, 2},
      {"bands", {kUnitCelsius, kUnitHumidity}, {true, true}, kLayoutBands, 2},
      {"temperature and humidity", {kUnitCelsius, kUnitHumidity, kUnitDewPoint}, {true, true}, kLayoutTempHumidity, 3},
      {"dew point hidden", {kUnitCelsius, kUnitHumidity, kUnitDewPoint}, {false, true}, kLayoutBands, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogDataSet log;
    test::StartLog(log, {});
    log.ChannelCount = static_cast<std::uint32_t>(c.units.size());
    for (std::size_t k = 0; k < c.units.size(); ++k) log.SetChannelUnit(c.units[k], k);
    for (int i = 0; i < 20; ++i) test::AddRow(log, test::TimeAt(i * 60).c_str(), {1, 2, 3});
    log.LayoutMode = 0;  // nothing a writer may take
    CurrentLogFile current{"", root_ + "Logfiles/in.dtrl"};
    GraphDocument doc(log, current);
    doc.Options() = c.options;
    doc.Recompute();
    ASSERT_TRUE(doc.Zoom(5, 15));

    const std::string saved = root_ + "saved.dtrl";
    ASSERT_TRUE(SaveLayoutA(saved, doc.View()).ok());
    const std::vector<std::uint8_t> a = Bytes(saved);
    EXPECT_EQ(a[29], 10u) << "the rows shown";
    EXPECT_EQ(a[33], c.channels);
    EXPECT_EQ(a[37], c.layout);
    EXPECT_EQ(doc.Stats().LayoutMode, c.layout);

    const std::string download = root_ + "download.dtrl";
    ASSERT_TRUE(SaveLayoutB(download, LogView::Stored(log, c.options)).ok());
    const std::vector<std::uint8_t> b = Bytes(download);
    EXPECT_EQ(b[29], 20u);
    EXPECT_EQ(b[33], c.units.size()) << "a download keeps every channel";
    EXPECT_EQ(b[37], c.layout);

    if (CanConvertToFahrenheit(doc.View())) {
      const ConversionOutcome converted = ConvertToFahrenheit(doc.View(), root_, current);
      ASSERT_TRUE(converted.saved()) << converted.status.text();
      const std::vector<std::uint8_t> f = Bytes(current.CurrentFilePath);
      EXPECT_EQ(f[29], 10u);
      EXPECT_EQ(f[37], c.layout);
      EXPECT_EQ(converted.log->LayoutMode, c.layout) << "the log holds what its file holds";
    }
    EXPECT_EQ(log.LayoutMode, 0u);
  }
}

}  // namespace
}  // namespace datrel
