/*
 * Checks how the command line reads alarm limits and how a log's summary is written, as JSON and
 * as the text lines of "show". Limit options are parsed into a channel and a pair of optional
 * bounds, and a refused option must leave both untouched. The JSON tests go from single strings
 * and numbers up to a whole summary, which Qt's parser reads back as an independent check. The
 * later tests give one LogSummary to both writers, so the two outputs cannot drift apart; the last
 * of them first derives that summary from rows with SummarizeLog.
 */
#include "cli/summary_output.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace datrel::cli {
namespace {

// An empty side means no limit on that side: "1=:85" gives channel 1 no low limit and a high limit
// of 85. Equal bounds such as "0=3:3" are accepted.
TEST(LimitOption, ReadsAChannelAndEitherSide) {
  struct Case {
    const char* text;
    std::size_t channel;
    std::optional<float> low, high;
  } cases[] = {
      {"0=2:8", 0, 2.0f, 8.0f},      {"1=:85", 1, std::nullopt, 85.0f},
      {"2=-5.5:", 2, -5.5f, std::nullopt}, {"0=:", 0, std::nullopt, std::nullopt},
      {"1=1e1:2E1", 1, 10.0f, 20.0f}, {"0=3:3", 0, 3.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Channel 99 and limits of -1 are not expected by any case, so a value the parser failed to
    // write shows up, including a side that should have been reset to unset.
    std::size_t channel = 99;
    AlarmLimits limits{-1.0f, -1.0f};
    EXPECT_EQ(ParseLimitOption(c.text, 3, channel, limits), "");
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(limits, (AlarmLimits{c.low, c.high}));
  }
}

// The text is split at its first colon, so "0=1:2:3" is refused for its high side "2:3". The words
// nan and inf are refused too, though the C number readers accept them, and so is a leading space.
// With three channels, 3 is already one too many.
TEST(LimitOption, RefusesWhatIsNotALimitAndChangesNothing) {
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"0", "takes CH=LOW:HIGH"},          {"0=2", "takes CH=LOW:HIGH"},
      {"x=1:2", "is not a channel number"}, {"-1=1:2", "is not a channel number"},
      {"=1:2", "is not a channel number"},  {"3=1:2", "the log has no channel 3 (channels 0 to 2)"},
      {"0=a:1", "\"a\" is not a number"},   {"0=1:2:3", "\"2:3\" is not a number"},
      {"0=nan:", "is not a number"},        {"0=1:inf", "is not a number"},
      {"0=8:2", "low limit of channel 0 lies above its high limit"},
      {"0= 2:8", "\" 2\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t channel = 7;
    AlarmLimits limits{-1.0f, 1.0f};
    const std::string problem = ParseLimitOption(c.text, 3, channel, limits);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    // Starting values that are valid in themselves show that nothing is stored before the whole
    // option has been accepted, not even a channel that was read correctly.
    EXPECT_EQ(channel, 7u);
    EXPECT_EQ(limits, (AlarmLimits{-1.0f, 1.0f}));
  }
}

// Each --limit is taken out together with its value, and the remaining arguments keep their order
// for whatever parses them next. A --limit at the end with no value is an error.
TEST(LimitOption, TakesEveryPairOutOfTheArguments) {
  LogDataSet log;
  log.ChannelCount = 2;
  log.limits[0] = {1.0f, 2.0f};
  std::vector<std::string> args{"--rows", "--limit", "1=:9", "--json", "--limit", "0=:"};
  EXPECT_EQ(TakeLimitOptions(args, log), "");
  EXPECT_EQ(args, (std::vector<std::string>{"--rows", "--json"}));
  EXPECT_FALSE(log.limits[0].Any());  // both sides given empty: unset
  EXPECT_EQ(log.limits[1], (AlarmLimits{std::nullopt, 9.0f}));
  std::vector<std::string> missing{"--limit"};
  EXPECT_NE(TakeLimitOptions(missing, log), "");
}

// Each byte that cannot be part of a valid sequence becomes one U+FFFD, so the overlong pair C0 AF
// gives two. Control characters are escaped even where JSON would allow them raw, such as 7F and
// the C1 range. Literals are split before letters like C because a \x escape takes in every hex
// digit that follows it.
TEST(Json, StringsAreEscapedAndAlwaysValidUtf8) {
  struct Case {
    std::string text, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a \"quoted\" \\ path", "\"a \\\"quoted\\\" \\\\ path\""},
      {"tab\tline\nreturn\r", "\"tab\\tline\\nreturn\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"\xC2\xB0" "C \xE2\x84\x83 \xF0\x9F\x8C\xA1", "\"\xC2\xB0" "C \xE2\x84\x83 \xF0\x9F\x8C\xA1\""},
      {"\xFF" "a", "\"\xEF\xBF\xBD" "a\""},             // not UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xE2\x84", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // cut short
      {std::string("nul\0in", 6), "\"nul\\u0000in\""},
      {"\xF8\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // F5..FF lead nothing
      {"\xF5\x80\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC2\x9B" "2J", "\"\\u009b2J\""},  // a C1 control character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

// Whatever bytes a log file or its name holds, the summary is one object an independent parser
// reads, with the name and the file as texts.
TEST(Json, SummaryOfHostileTextsIsValidJson) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"F5..FF", "\xF8\x80\x80"},          {"FF", "a\xFF"},
      {"F5 with continuations", "\xF5\x80\x80\x80"},
      {"overlong", "\xC0\xAF\xE0\x80\xAF"}, {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"lone continuations", "\x80\xBF"},  {"a surrogate", "\xED\xA0\x80"},
      {"control bytes", "A\nDone: X\x1b]0;PWN\x07"}, {"C1", "\xC2\x9B" "2J"},
      {"invalid GBK", "\x81\n\xFF\x81"},   {"cut short", "\xE2\x84"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogDataSet log;
    log.ChannelCount = 1;
    // The bytes go straight into the fixed-width record, as a damaged file could hold them, cut at
    // the size of the array so that the copy cannot run past its end.
    std::copy_n(c.bytes.begin(), std::min(c.bytes.size(), log.identity.Name.size()), log.identity.Name.begin());
    std::copy_n(c.bytes.begin(), std::min(c.bytes.size(), log.identity.LoggerId.size()),
                log.identity.LoggerId.begin());
    LogSummary summary;
    summary.channels.push_back(ChannelSummary{});
    summary.channels[0].unit = c.bytes;
    const std::string json = SummaryJson("/logs/" + c.bytes + ".dtrl", log, summary);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // Stops this test at the first text that does not parse, since the checks below would then
    // only look at an empty object.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << json;
    const QJsonObject object = document.object();
    EXPECT_TRUE(object.value("name").isString());
    EXPECT_TRUE(object.value("logger_id").isString());
    // Both ends of the path must survive, so a broken sequence may not swallow what follows it:
    // after the cut-short E2 84 the dot of ".dtrl" is still a dot.
    EXPECT_TRUE(object.value("file").toString().startsWith("/logs/"));
    EXPECT_TRUE(object.value("file").toString().endsWith(".dtrl"));
  }
}

// The float overload matters: 24.7f widened to double would need 24.700000762939453 to read back.
// JSON has no spelling for NaN or infinity, so both become null.
TEST(Json, NumbersAreTheShortestThatReadBack) {
  EXPECT_EQ(JsonNumber(21.5f), "21.5");
  EXPECT_EQ(JsonNumber(24.7f), "24.7");  // not 24.7000008
  EXPECT_EQ(JsonNumber(-40.0f), "-40");
  EXPECT_EQ(JsonNumber(0.1), "0.1");
  EXPECT_EQ(JsonNumber(1e-7), "1e-07");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(JsonNumber(std::numeric_limits<float>::infinity()), "null");
}

// The shortest spelling of 300000 would be 3e+05, so length alone must not decide the form. Small
// fractions such as 0.000125 are plain as well, while 1e-7 in the test above keeps its exponent.
TEST(Json, WholeNumbersAndFractionsHaveNoExponent) {
  struct Case {
    double value;
    const char* json;
  } cases[] = {
      {300000.0, "300000"}, {1e6, "1000000"}, {86400.0, "86400"}, {-2500000.0, "-2500000"},
      {1e15, "1000000000000000"}, {0.000125, "0.000125"}, {123456.5, "123456.5"}, {0.0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonNumber(c.value), c.json);
    // Exact comparison is meant here: the text has to read back to the same double.
    EXPECT_EQ(std::strtod(JsonNumber(c.value).c_str(), nullptr), c.value);
  }
  EXPECT_EQ(JsonNumber(300000.0f), "300000");
  EXPECT_EQ(JsonNumber(16777216.0f), "16777216");
}

// Long excursions: the JSON and the lines of "show" give the same plain seconds.
TEST(Json, SummaryWritesLongExcursionsInPlainSeconds) {
  LogDataSet log;
  log.ChannelCount = 1;
  LogSummary summary;
  summary.intervalSeconds = 300;
  ChannelSummary channel;
  channel.highLimit = 50.0f;
  channel.aboveHigh = LimitExcursions{2, 300000.0, "2026-12-01 08:00:00"};
  summary.channels.push_back(channel);

  const std::string json = SummaryJson("f.dtrl", log, summary);
  EXPECT_NE(json.find("\"interval_seconds\": 300,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"above_high\": {\"events\": 2, \"seconds\": 300000, \"first\": \"2026-12-01 08:00:00\"}"),
            std::string::npos) << json;
  const std::vector<std::string> lines = SummaryTextLines(log, summary);
  // One line each for the interval and the time zone, then one for the high limit; the low limit
  // is unset and adds none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "TimeZone: not known");
  EXPECT_EQ(lines[2], "Channel[0] high limit 50.0: above 2 times, 300000 s, first at 2026-12-01 08:00:00");
  summary.intervalSeconds = 1e6;
  EXPECT_EQ(SummaryTextLines(log, summary)[0], "Interval: 1000000 s");
}

// The zone of the rows, its offset at the first row, a daylight-saving change inside the log
// and the gaps, in the JSON and in the lines of show.
TEST(Json, TheTimeZoneAndTheGapsOfALog) {
  // The rows jump from 00:00 to 04:00, which is 4 h or 14400 s on the logger's own clock, although
  // only three hours passed in Berlin that night. The offset reported is the one at the first row,
  // +01:00, from before the change.
  LogDataSet log;
  log.ChannelCount = 1;
  log.SetChannelUnit(kUnitCelsius, 0);
  // Hourly rows across the night Berlin's clocks went forward, with three hours missing.
  for (const char* time : {"20260328220000", "20260328230000", "20260329000000", "20260329040000",
                           "20260329050000"}) {
    // The row takes a value for every possible channel; those after the first are zero.
    const float value[kMaxChannels] = {5};
    ASSERT_TRUE(log.AppendRow(std::span<const char>(time, kSampleTimeSize), value));
  }
  log.timeZone = "Europe/Berlin";
  const LogSummary summary = SummarizeLog(log);
  EXPECT_EQ(summary.utcOffset, std::optional<std::string>("+01:00"));
  EXPECT_TRUE(summary.spansOffsetChange);
  ASSERT_EQ(summary.gaps.size(), 1u);
  const std::string json = SummaryJson("f.dtrl", log, summary);
  EXPECT_NE(json.find("\"time_zone\": \"Europe/Berlin\", \"utc_offset\": \"+01:00\", \"gaps\": [{\"after\": "
                      "\"2026-03-29 00:00:00\", \"before\": \"2026-03-29 04:00:00\", \"seconds\": 14400}]"),
            std::string::npos) << json;
  const std::vector<std::string> lines = SummaryTextLines(log, summary);
  // Guards the indexed reads below, which would run past the end of a shorter list.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "TimeZone: Europe/Berlin (UTC+01:00)");
  EXPECT_EQ(lines[2], "The log spans a daylight-saving change of Europe/Berlin; the logger's clock does not follow it.");
  EXPECT_EQ(lines[3], "Gap: 4 h without rows after 2026-03-29 00:00:00");

  // New York in July: another offset, no change; without a zone the JSON says null.
  log.timeZone = "America/New_York";
  // Without this the March rows would stay in front, and both the offset and the gaps would be
  // taken from them. The zone set just above survives the clearing.
  log.ClearRows();
  for (const char* time : {"20260701120000", "20260701130000"}) {
    const float value[kMaxChannels] = {5};
    ASSERT_TRUE(log.AppendRow(std::span<const char>(time, kSampleTimeSize), value));
  }
  const LogSummary summer = SummarizeLog(log);
  EXPECT_EQ(summer.utcOffset, std::optional<std::string>("-04:00"));
  EXPECT_FALSE(summer.spansOffsetChange);
  EXPECT_TRUE(summer.gaps.empty());
  // With no zone there is no offset either, so both are null, while the gaps stay an array, empty
  // here, because they need only the rows.
  log.timeZone.reset();
  EXPECT_NE(SummaryJson("f.dtrl", log, SummarizeLog(log)).find("\"time_zone\": null, \"utc_offset\": null, \"gaps\": []"),
            std::string::npos);
}

}  // namespace
}  // namespace datrel::cli
