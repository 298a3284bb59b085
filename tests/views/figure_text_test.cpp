#include "views/figure_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "logdata/log_file.h"
#include "test_logs.h"
#include "views/log_summary.h"
#include "views/statistics.h"

namespace datrel {
namespace {

const std::string kDegC = "\xC2\xB0" "C";
const std::string kDegF = "\xC2\xB0" "F";

TEST(FigureText, RoundsTheDecimalAFloatShowsHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {20.45, 1, "20.5"},  // the double just below 20.45
      {static_cast<double>(20.45f), 1, "20.5"},  // the float just above it
      {20.25, 1, "20.3"},  // exactly half in binary too
      {-20.25, 1, "-20.3"},
      {2.675, 2, "2.68"},
      {1.0005, 3, "1.001"},
      {9.96, 1, "10.0"},
      {99.95, 1, "100.0"},
      {-0.04, 1, "0.0"},  // never "-0.0"
      {-0.05, 1, "-0.1"},
      {25.0, 3, "25.000"},
      {25.0, 0, "25.0"},  // decimals other than 2 and 3 show one
      {25.0, 7, "25.0"},
      {0.0, 2, "0.00"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "\xE2\x80\x94"},
      {std::numeric_limits<double>::infinity(), 1, "\xE2\x80\x94"},
  };
  for (const Case& c : cases) EXPECT_EQ(FigureText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  EXPECT_EQ(FigureWithUnit(20.45, 1, kDegC), "20.5 " + kDegC);
  EXPECT_EQ(FigureWithUnit(20.45, 1, ""), "20.5");
}

// The ten rows of a temperature-humidity logger: the header's mean is a float, the summary's a
// double; both show the same average.
TEST(FigureText, TheHeaderAndTheSummaryShowOneAverage) {
  LogDataSet log;
  test::StartLog(log, {kUnitCelsius});
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(test::AddRow(log, test::TimeAt(60L * i).c_str(), {20.0f + 0.1f * static_cast<float>(i)}));
  }
  const LogStatistics stats = RecomputeStatistics(log, {});
  const LogSummary summary = SummarizeLog(log);
  ASSERT_EQ(summary.channels.size(), 1u);
  EXPECT_EQ(FigureText(stats.StatAverage[0], 1), "20.5");
  EXPECT_EQ(FigureText(summary.channels[0].average, 1), "20.5");
}

struct UnitCase {
  const char* name;
  std::vector<ChannelUnit> codes;
  std::vector<std::string> units, labels, captions;
};

void ExpectUnits(const LogDataSet& log, const UnitCase& c, const char* when) {
  for (std::size_t k = 0; k < c.codes.size(); ++k) {
    const ChannelDisplay shown = ChannelDisplayOf(log, k);
    EXPECT_EQ(shown.unit, c.units[k]) << c.name << " " << when << " channel " << k;
    EXPECT_EQ(shown.label, c.labels[k]) << c.name << " " << when << " channel " << k;
    EXPECT_EQ(shown.caption, c.captions[k]) << c.name << " " << when << " channel " << k;
    EXPECT_EQ(shown.kind, c.codes[k] == kUnitDewPoint ? "Dew point" : "") << c.name << " channel " << k;
  }
}

// One text per kind of channel, whether the log came from a download (the texts of the unit
// code) or from its file (the stored unit text as the axis label too).
TEST(ChannelDisplay, OneTextPerUnitAfterADownloadAndAfterAReopen) {
  const UnitCase cases[] = {
      {"temperature, humidity, dew point", {0, 1, 7},
       {kDegC, "%RH", kDegC}, {"Temp(" + kDegC + ")", "Humi(%RH)", "Dew Point(" + kDegC + ")"},
       {kDegC, "%RH", "DP " + kDegC}},
      {"in Fahrenheit", {5, 1, 7},
       {kDegF, "%RH", kDegF}, {"Temp(" + kDegF + ")", "Humi(%RH)", "Dew Point(" + kDegF + ")"},
       {kDegF, "%RH", "DP " + kDegF}},
      {"gas and other units", {2, 10, 9, 13, 4, 14, 8},
       {"PPM", "mV", "\xC2\xB5W/cm\xC2\xB2", "\xC2\xB5g/m\xC2\xB3", "Lux", "", "Un"},
       {"PPM", "Voltage(mV)", "\xC2\xB5W/cm\xC2\xB2", "\xC2\xB5g/m\xC2\xB3", "Lux", "", "Un"},
       {"PPM", "mV", "\xC2\xB5W/cm\xC2\xB2", "\xC2\xB5g/m\xC2\xB3", "Lux", "", "Un"}},
  };
  for (const UnitCase& c : cases) {
    LogDataSet log;
    test::StartLog(log, {});
    log.ChannelCount = static_cast<std::uint32_t>(c.codes.size());
    for (std::size_t k = 0; k < c.codes.size(); ++k) {
      log.SetChannelUnit(c.codes[k], k);
      log.channels[k].Visible = true;
    }
    ASSERT_TRUE(test::AddRow(log, "20261201080000", {20, 50, 10, 1, 2, 3, 4}));
    ExpectUnits(log, c, "downloaded");

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeLogFile(log, LogLayout::B, bytes).ok());
    LogDataSet reopened;
    ASSERT_TRUE(DecodeLogFile(bytes, "test", reopened).ok());
    ExpectUnits(reopened, c, "reopened");
  }
}

// The texts a file or a workbook stored decide where the code cannot: eight-channel files keep
// code 0 on every channel, user units have codes of their own.
TEST(ChannelDisplay, StoredTextsDecideWhereTheCodeSaysNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"oC", kDegC}, {"\xA1\xE6", kDegC}, {"F", kDegF}, {"\xA8\x48", kDegF},
      {"%RH", "%RH"}, {"mA", "mA"},       {"Fuel", "Fuel"},
  };
  for (const auto& [stored, shown] : cases) {
    LogDataSet log;
    log.ChannelCount = 1;
    log.channels[0].UnitCode = kUnitCelsius;
    log.channels[0].UnitText = stored;
    EXPECT_EQ(ChannelDisplayOf(log, 0).unit, shown) << stored;
  }
  LogDataSet log;
  log.ChannelCount = 2;
  log.channels[0].UnitText = "F";
  log.channels[1].UnitText = "DP";
  EXPECT_EQ(ChannelDisplayOf(log, 0).label, "Temp(" + kDegF + ")");
  EXPECT_EQ(ChannelDisplayOf(log, 1).caption, "DP " + kDegF);
  EXPECT_EQ(ChannelDisplayOf(log, kMaxChannels).unit, "");
}

}  // namespace
}  // namespace datrel
