// Zooming, panning and going back through the rows of a log, as the graph's mouse and keys do.
#include <gtest/gtest.h>

#include <utility>

#include "test_logs.h"
#include "views/graph_document.h"

namespace datrel {
namespace {

class GraphNavigationTest : public ::testing::Test {
 protected:
  // Rows a minute apart whose first value is the row's number: the rows shown say which they are.
  void Rows(std::size_t n) {
    test::StartLog(log_, {kUnitCelsius, kUnitCelsius});
    for (std::size_t i = 0; i < n; ++i) {
      test::AddRow(log_, test::TimeAt(static_cast<long>(i) * 60).c_str(), {static_cast<float>(i), 1.0f});
    }
    log_.FullCount = static_cast<std::uint32_t>(n + 1);
    doc_.Recompute();
  }
  // [first, last + 1) of the rows shown.
  std::pair<int, int> Shown() const {
    const LogView shown = doc_.View();
    const std::size_t n = shown.SampleCount();
    return {static_cast<int>(shown.SampleValues(0)[0]), static_cast<int>(shown.SampleValues(n - 1)[0]) + 1};
  }

  LogDataSet log_;
  CurrentLogFile current_;
  GraphDocument doc_{log_, current_};
};

using Range = std::pair<int, int>;

TEST_F(GraphNavigationTest, ZoomsAndPansGoBackStepByStep) {
  Rows(1000);
  ASSERT_TRUE(doc_.Zoom(100, 300));
  EXPECT_EQ(Shown(), Range(100, 300));
  EXPECT_TRUE(doc_.Narrowed());
  ASSERT_TRUE(doc_.Zoom(50, 100));  // of the rows shown
  EXPECT_EQ(Shown(), Range(150, 200));
  EXPECT_EQ(doc_.Stats().SampleCount, 50u);
  ASSERT_TRUE(doc_.Back());
  EXPECT_EQ(Shown(), Range(100, 300));

  doc_.BeginPan();
  EXPECT_TRUE(doc_.Pan(50));
  EXPECT_EQ(Shown(), Range(150, 350));
  EXPECT_TRUE(doc_.Pan(100000));  // stops at the log's end
  EXPECT_EQ(Shown(), Range(800, 1000));
  EXPECT_FALSE(doc_.Pan(10));
  EXPECT_TRUE(doc_.Pan(-100000));
  EXPECT_EQ(Shown(), Range(0, 200));
  ASSERT_TRUE(doc_.Back());  // the whole pan is one step
  EXPECT_EQ(Shown(), Range(100, 300));
  ASSERT_TRUE(doc_.Back());
  EXPECT_EQ(Shown(), Range(0, 1000));
  EXPECT_FALSE(doc_.Narrowed());
  EXPECT_FALSE(doc_.Back());
  EXPECT_FALSE(doc_.Pan(10));  // nothing to move: the whole log is shown
}

// The wheel zooms about the row under the pointer: it keeps its share of the width.
// Limits set while zoomed stay through Back and further zooms.
TEST_F(GraphNavigationTest, LimitsSetWhileZoomedStayThroughBack) {
  Rows(100);
  ASSERT_TRUE(doc_.Zoom(10, 20));
  std::array<AlarmLimits, kMaxChannels> limits{};
  limits[0] = {1.0f, 2.0f};
  log_.limits = limits;
  EXPECT_EQ(doc_.View().limits, limits);
  ASSERT_TRUE(doc_.Back());
  EXPECT_EQ(Shown(), (Range{0, 100}));
  EXPECT_EQ(doc_.View().limits, limits);
  ASSERT_TRUE(doc_.Zoom(50, 60));
  EXPECT_EQ(doc_.View().limits, limits);
}

TEST_F(GraphNavigationTest, TheWheelZoomsAboutTheRowUnderThePointer) {
  struct Case {
    const char* name;
    std::size_t row;  // of the rows shown
    double factor;
    Range expected;
  };
  const Case cases[] = {
      {"a quarter in, halving", 250, 0.5, {125, 625}},
      {"at the start", 0, 0.5, {0, 500}},
      {"at the end", 999, 0.5, {500, 1000}},
      {"never narrower than two rows", 600, 1e-9, {599, 601}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows(1000);
    ASSERT_TRUE(doc_.ZoomAbout(c.row, c.factor));
    EXPECT_EQ(Shown(), c.expected);
    ASSERT_TRUE(doc_.Back());
    EXPECT_EQ(Shown(), Range(0, 1000));
  }
  Rows(1000);
  EXPECT_FALSE(doc_.ZoomAbout(500, 2.0));  // the whole log is already shown
  ASSERT_TRUE(doc_.ZoomAbout(500, 0.1));
  ASSERT_TRUE(doc_.ZoomAbout(50, 100.0));  // widening stops at the whole log
  EXPECT_EQ(Shown(), Range(0, 1000));
}

// Rows that something else put into the log (a file opened, a conversion) are never replaced by
// rows kept from before; the channels chosen meanwhile stay chosen.
TEST_F(GraphNavigationTest, ALogChangedElsewhereStartsAfresh) {
  Rows(1000);
  ASSERT_TRUE(doc_.Zoom(100, 300));
  Rows(400);  // another log opened
  EXPECT_FALSE(doc_.Back());
  EXPECT_EQ(Shown(), Range(0, 400));
  ASSERT_TRUE(doc_.Zoom(10, 20));
  EXPECT_EQ(Shown(), Range(10, 20));

  Rows(1000);
  ASSERT_TRUE(doc_.Zoom(100, 300));
  for (std::size_t i = 0; i < log_.SampleCount(); ++i) log_.SampleValues(i)[1] = 33.8f;  // converted
  EXPECT_FALSE(doc_.Back());
  EXPECT_EQ(Shown(), Range(0, 1000));
  EXPECT_FLOAT_EQ(doc_.View().SampleValues(0)[1], 33.8f);

  Rows(1000);
  ASSERT_TRUE(doc_.Zoom(100, 300));
  doc_.ShowChannels({true, false});
  ASSERT_TRUE(doc_.Back());
  EXPECT_EQ(Shown(), Range(0, 1000));
  EXPECT_FALSE(doc_.View().Visible[1]);
  EXPECT_TRUE(log_.channels[1].Visible) << "the choice is the view's, not the log's";
}

}  // namespace
}  // namespace datrel
