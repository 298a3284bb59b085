// datrel-cli compare on log files written here, against tables worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "logdata/log_data_set.h"
#include "logdata/log_file.h"
#include "process.h"
#include "tests/temp_folder.h"

namespace datrel::test {
namespace {

// Writes small logs with chosen samples, runs datrel-cli compare on them and checks the JSON, CSV
// and PDF it produces against figures worked out beforehand. WriteLog turns rows of seconds and
// values into a saved log, which the command then reads like any other. The CliCompare fixture
// keeps four logs with one period and one pair of limits, so its three tests look at the same
// comparison in three formats. The later tests write their own logs for long reports, mixed units,
// humidity and wrong options. Poppler's command-line tools turn the PDFs into text and pixels.
const std::string kCli = DATREL_CLI_PATH;

// The date is fixed in WriteLog, so a row has to stay within the day: second must be below 57600,
// which would be midnight.
struct Row {
  int second;  // after 2026-12-01 08:00:00
  float value;
};

// A one-channel log (or two with a humidity channel holding value + 40) of rows given by hand.
std::string WriteLog(const TempFolder& folder, const std::string& file, const std::string& name,
                     const std::string& serial, const std::vector<Row>& rows, ChannelUnit unit = kUnitCelsius,
                     bool humidity = false) {
  LogDataSet log;
  // Copied without a length check: the name and the serial number must fit their fields.
  std::copy(name.begin(), name.end(), log.identity.Name.begin());
  std::copy(serial.begin(), serial.end(), log.identity.LoggerId.begin());
  log.ChannelCount = humidity ? 2 : 1;
  log.SetChannelUnit(unit, 0);
  if (humidity) log.SetChannelUnit(kUnitHumidity, 1);
  // One decimal is why the CSV and the report show 5 as 5.0, and it is enough for values such as
  // 8.5.
  for (std::uint32_t k = 0; k < log.ChannelCount; ++k) log.channels[k].Decimals = 1;
  for (const Row& r : rows) {
    char time[32];
    // For second 870 this gives 29670, which splits into 8 h, 14 min and 30 s, so the text is
    // 20261201081430.
    const int s = 8 * 3600 + r.second;
    std::snprintf(time, sizeof time, "20261201%02d%02d%02d", s / 3600, s / 60 % 60, s % 60);
    const float values[2] = {r.value, r.value + 40};
    // The humidity value is worked out in either case, but the span ends after ChannelCount
    // values, so a one-channel log does not get it.
    EXPECT_TRUE(log.AppendRow(std::span<const char>(time, kSampleTimeSize), std::span<const float>(values, log.ChannelCount)));
  }
  const std::string path = (folder / file).string();
  EXPECT_TRUE(SaveLayoutB(path, log).ok());
  return path;
}

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, so
// the comparison fails.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// North every 60 s from 08:00; South every 120 s from 08:00:30 with an 8-minute gap at the end;
// Spare after the period; East every 90 s from 08:01. South and East share the highest maximum
// and the lowest minimum: South, given first, is the hottest and the coldest.
class CliCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    north_ = WriteLog(folder_, "north.dtrl", "North", "1000000001", {{0, 5}, {60, 6}, {120, 7}, {180, 6}, {240, 5}});
    // The usual step is 120 s; from 390 to 870 it is 480 s. A sample must not be carried across
    // that gap.
    south_ = WriteLog(folder_, "south.dtrl", "South", "1000000002",
                      {{30, 4}, {150, 9}, {270, 3}, {390, 4}, {870, 8}});
    // 5000 s is 09:23:20, past the period's end at 08:15:00, so this log has no sample to compare.
    spare_ = WriteLog(folder_, "spare.dtrl", "Spare", "1000000003", {{5000, 1}, {5060, 2}});
    east_ = WriteLog(folder_, "east.dtrl", "East", "1000000004", {{60, 8.5f}, {150, 3}, {240, 9}, {330, 4}});
  }
  ProcessResult Compare(std::vector<std::string> tail) {
    // The order of the files matters: it settles ties and sets the order of the loggers and the
    // CSV columns. Limits 4 and 8 are chosen so that some samples lie exactly on them.
    std::vector<std::string> argv = {kCli, "compare", north_, south_, spare_, east_, "--from", "2026-12-01 08:00:00",
                                     "--to", "2026-12-01 08:15:00", "--limit", "4:8"};
    argv.insert(argv.end(), tail.begin(), tail.end());
    return RunProcess(argv);
  }
  TempFolder folder_{"datrel-compare"};
  std::string north_, south_, spare_, east_;
};

// Pixels of exactly this colour on the first page, drawn by pdftoppm without smoothing.
std::size_t PixelsOf(const std::string& pdf, unsigned char r, unsigned char g, unsigned char b) {
  // Smoothing would blend line colours with the background and exact matches would be lost. With
  // no output name given, the image goes to standard output.
  const ProcessResult page =
      RunProcess({"/usr/bin/env", "pdftoppm", "-r", "50", "-aa", "no", "-aaVector", "no", "-f", "1", "-l", "1", pdf});
  // "P6\nW H\n255\n" and then the pixels.
  std::size_t at = 0;
  // Each turn steps past one line end, so after three turns `at` is the first byte of the pixels.
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = page.out.find('\n', at) + 1;
  std::size_t count = 0;
  for (std::size_t i = at; i + 2 < page.out.size(); i += 3) {
    // Three bytes make a pixel. The casts matter where char is signed: 255 would otherwise compare
    // as -1. The comparison's result adds 0 or 1.
    count += static_cast<unsigned char>(page.out[i]) == r && static_cast<unsigned char>(page.out[i + 1]) == g &&
             static_cast<unsigned char>(page.out[i + 2]) == b;
  }
  return count;
}

// Mean kinetic temperature, worked out apart from the program. Steady samples give their own
// temperature back; with varying ones the warm samples weigh more than in a plain average. The
// list must not be empty.
double Mkt(const std::vector<double>& celsius) {
  double sum = 0;
  for (double c : celsius) sum += std::exp(-10000.0 / (c + 273.15));
  return 10000.0 / -std::log(sum / static_cast<double>(celsius.size())) - 273.15;
}

TEST_F(CliCompare, JsonHoldsTheFiguresWorkedByHand) {
  const ProcessResult r = Compare({"--json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The notice goes to standard error, so standard output can be parsed as JSON on its own.
  EXPECT_NE(r.err.find(spare_ + " has no sample in the period; left out"), std::string::npos) << r.err;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  const QJsonObject o = doc.object();
  // With the single fields checked below, the count makes sure that no further one appears.
  EXPECT_EQ(o.keys().size(), 7);
  EXPECT_EQ(o["from"].toString(), "2026-12-01 08:00:00");
  EXPECT_EQ(o["to"].toString(), "2026-12-01 08:15:00");
  EXPECT_EQ(o["unit"].toString(), QString::fromUtf8("\u00B0C"));

  struct Expected {
    std::string file, id, name;
    int samples;
    double min;
    const char* minTime;
    double max;
    const char* maxTime;
    double average;
    // The samples again, from which Mkt works out the expected figure.
    std::vector<double> values;
    // Seconds spent below the low and above the high limit.
    double below, above;
  };
  // A sample counts until the next one. South's 3 lasts from 270 to 390 s, 120 s below; its 9 from
  // 150 to 270 s, 120 s above; its 4 and 8 lie on the limits and count for neither. East's 8.5 and
  // 9 last 90 s each, 180 s above. The averages are plain: South 28 / 5 = 5.6, East 24.5 / 4 =
  // 6.125.
  const Expected expected[] = {
      {north_, "1000000001", "North", 5, 5, "2026-12-01 08:00:00", 7, "2026-12-01 08:02:00", 5.8, {5, 6, 7, 6, 5}, 0, 0},
      {south_, "1000000002", "South", 5, 3, "2026-12-01 08:04:30", 9, "2026-12-01 08:02:30", 5.6, {4, 9, 3, 4, 8},
       120, 120},
      {east_, "1000000004", "East", 4, 3, "2026-12-01 08:02:30", 9, "2026-12-01 08:04:00", 6.125, {8.5, 3, 9, 4}, 90,
       180},
  };
  const QJsonArray loggers = o["loggers"].toArray();
  // Spare is left out, and the loop below may only index the array if three loggers are there.
  ASSERT_EQ(loggers.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const Expected& e = expected[i];
    const QJsonObject l = loggers[i].toObject();
    SCOPED_TRACE(e.name);
    EXPECT_EQ(l.keys().size(), 13);
    EXPECT_EQ(l["file"].toString().toStdString(), e.file);
    EXPECT_EQ(l["logger_id"].toString().toStdString(), e.id);
    EXPECT_EQ(l["name"].toString().toStdString(), e.name);
    // The default of -1 keeps a missing field from passing as channel 0; the two durations below
    // do the same.
    EXPECT_EQ(l["channel"].toInt(-1), 0);
    EXPECT_EQ(l["samples"].toInt(), e.samples);
    EXPECT_DOUBLE_EQ(l["min"].toDouble(), e.min);
    EXPECT_EQ(l["min_time"].toString(), e.minTime);
    EXPECT_DOUBLE_EQ(l["max"].toDouble(), e.max);
    EXPECT_EQ(l["max_time"].toString(), e.maxTime);
    EXPECT_DOUBLE_EQ(l["average"].toDouble(), e.average);
    EXPECT_NEAR(l["mkt"].toDouble(), Mkt(e.values), 1e-4);
    EXPECT_DOUBLE_EQ(l["below_low_seconds"].toDouble(-1), e.below);
    EXPECT_DOUBLE_EQ(l["above_high_seconds"].toDouble(-1), e.above);
  }
  const QJsonObject hottest = o["hottest"].toObject();
  // East reaches 9 as well, at 08:04:00, so this checks that the tie goes to the log given first.
  EXPECT_EQ(hottest["logger_id"].toString(), "1000000002");
  EXPECT_DOUBLE_EQ(hottest["value"].toDouble(), 9);
  EXPECT_EQ(hottest["time"].toString(), "2026-12-01 08:02:30");
  const QJsonObject coldest = o["coldest"].toObject();
  EXPECT_EQ(coldest["logger_id"].toString(), "1000000002");
  EXPECT_DOUBLE_EQ(coldest["value"].toDouble(), 3);
  EXPECT_EQ(coldest["time"].toString(), "2026-12-01 08:04:30");
  // At 08:02:30 South reads 9 and East 3; 6 again at 08:03:00 and 08:04:30 comes later.
  const QJsonObject spread = o["largest_spread"].toObject();
  EXPECT_DOUBLE_EQ(spread["value"].toDouble(), 6);
  EXPECT_EQ(spread["time"].toString(), "2026-12-01 08:02:30");
  EXPECT_EQ(spread["highest_id"].toString(), "1000000002");
  EXPECT_EQ(spread["lowest_id"].toString(), "1000000004");

  // The object's fields in the order given.
  const std::vector<std::string> order = {"\"from\"", "\"to\"", "\"unit\"", "\"loggers\"", "\"hottest\"",
                                          "\"coldest\"", "\"largest_spread\""};
  // Searched in the raw text because QJsonObject sorts its keys and no longer knows the written
  // order. Each search starts where the last one ended up.
  std::size_t at = 0;
  for (const std::string& key : order) {
    const std::size_t found = r.out.find(key + ":", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  // Fixes the spacing and that whole numbers carry no decimals. It stops before the value of mkt,
  // which is only compared within a tolerance.
  EXPECT_NE(r.out.find("\"file\": \"" + north_ + "\", \"logger_id\": \"1000000001\", \"name\": \"North\", \"channel\": 0, "
                       "\"samples\": 5, \"min\": 5, \"min_time\": \"2026-12-01 08:00:00\", \"max\": 7, \"max_time\": "
                       "\"2026-12-01 08:02:00\", \"average\": 5.8, \"mkt\": "),
            std::string::npos)
      << r.out;
}

TEST_F(CliCompare, CsvListsEveryMomentWithEachLogsValueAtIt) {
  const std::string out = (folder_ / "compared.csv").string();
  const ProcessResult r = Compare({"--csv", out});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Saved: " + out), std::string::npos);
  // A log's value "at" t: its last sample at or before t, no older than its interval.
  const std::string expected =
      "Time,North (1000000001),South (1000000002),East (1000000004)\n"
      "2026-12-01 08:00:00,5.0,,\n"
      "2026-12-01 08:00:30,5.0,4.0,\n"
      "2026-12-01 08:01:00,6.0,4.0,8.5\n"
      "2026-12-01 08:02:00,7.0,4.0,8.5\n"
      "2026-12-01 08:02:30,7.0,9.0,3.0\n"
      "2026-12-01 08:03:00,6.0,9.0,3.0\n"
      "2026-12-01 08:04:00,5.0,9.0,9.0\n"
      "2026-12-01 08:04:30,5.0,3.0,9.0\n"
      "2026-12-01 08:05:30,,3.0,4.0\n"
      "2026-12-01 08:06:30,,4.0,4.0\n"
      "2026-12-01 08:14:30,,8.0,\n";
  // At 08:04:30 North's sample is 30 s old, within its 60 s, and still counts; at 08:05:30 it is
  // 90 s old and the field is empty. East's last sample still counts at 08:06:30, being 60 s old
  // with an interval of 90 s. Fields are also empty before a log's first sample, and times that
  // logs share make one row.
  EXPECT_EQ(ReadText(out), expected);
}

TEST_F(CliCompare, ReportRanksTheLogsAndNumbersItsPages) {
  // Given without an extension: the command must add .pdf itself.
  const std::string out = (folder_ / "compared").string();
  const ProcessResult r = Compare({"--pdf", out});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Saved: " + out + ".pdf"), std::string::npos) << r.out;
  // -layout keeps the cells of a table row on one line, which the search for rank and name depends
  // on.
  const ProcessResult text = RunProcess({"/usr/bin/env", "pdftotext", "-layout", out + ".pdf", "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::string& t = text.out;
  for (const char* expected :
       {"Comparison Report", "2026-12-01 08:00:00 to 2026-12-01 08:15:00", "Low 4.0 \u00B0C, high 8.0 \u00B0C",
        "South (1000000002): 9.0 \u00B0C at 2026-12-01 08:02:30", "South (1000000002): 3.0 \u00B0C at 2026-12-01 08:04:30",
        "6.0 \u00B0C at 2026-12-01 08:02:30, South (1000000002) above East (1000000004)", "Page 1 of 1"}) {
    EXPECT_NE(t.find(expected), std::string::npos) << expected << "\n" << t;
  }
  // Ranked by the maximum: South and East tie at 9.0 and keep the order given; North's 7.0 last.
  // (Lines read in order, not with std::regex, which trips the compiler's warnings under the
  // sanitizers.)
  const auto rowAfter = [&](std::size_t from, const std::string& rank, const std::string& name) {
    // Starts at the line end after `from`, so the line that holds `from` is not looked at.
    for (std::size_t at = t.find('\n', from); at != std::string::npos; at = t.find('\n', at + 1)) {
      const std::size_t first = t.find_first_not_of(" \t", at + 1);
      if (first == std::string::npos || t.compare(first, rank.size(), rank) != 0) continue;
      const std::size_t after = t.find_first_not_of(" \t", first + rank.size());
      // Something blank must stand between the rank and the name: rank \"1\" then does not match a
      // row that begins with \"10\".
      if (after != first + rank.size() && after != std::string::npos && t.compare(after, name.size(), name) == 0) {
        // Returning the name's position lets the next search start below this row, so the three
        // calls also prove the order.
        return after;
      }
    }
    return std::string::npos;
  };
  const std::size_t heading = t.find("Rank");
  ASSERT_NE(heading, std::string::npos) << t;
  const std::size_t south = rowAfter(heading, "1", "South");
  ASSERT_NE(south, std::string::npos) << t;
  const std::size_t east = rowAfter(south, "2", "East");
  ASSERT_NE(east, std::string::npos) << t;
  EXPECT_NE(rowAfter(east, "3", "North"), std::string::npos) << t;
  // A log without samples in the period must not show up anywhere in the report.
  EXPECT_EQ(t.find("Spare"), std::string::npos);
  // The curves in the logs' colours (North blue, South red) and the limits as dark red lines.
  EXPECT_GT(PixelsOf(out + ".pdf", 0, 0, 255), 60u);
  EXPECT_GT(PixelsOf(out + ".pdf", 255, 0, 0), 150u);
  EXPECT_GT(PixelsOf(out + ".pdf", 178, 0, 0), 200u);
}

TEST(CompareManyLogs, EveryReportPageSaysWhichItIs) {
  const TempFolder folder("datrel-compare");
  std::vector<std::string> argv = {kCli, "compare"};
  // Enough logs to push the table past one page, which the check on the page count confirms.
  for (int k = 0; k < 40; ++k) {
    // 10 + k has two digits for k from 0 to 39, so the serial numbers run from 2000000010 to
    // 2000000049, all of one length.
    const std::string serial = "20000000" + std::to_string(10 + k);
    // The values rise with k, so the log given last, with 39.5 as its maximum, has to come first
    // in the ranking.
    argv.push_back(WriteLog(folder, "log" + std::to_string(k) + ".dtrl", "Shelf " + std::to_string(k), serial,
                            {{0, static_cast<float>(k)}, {60, static_cast<float>(k) + 0.5f}}));
  }
  const std::string out = (folder / "many.pdf").string();
  argv.insert(argv.end(), {"--pdf", out});
  const ProcessResult r = RunProcess(argv);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const ProcessResult info = RunProcess({"/usr/bin/env", "pdfinfo", out});
  const std::size_t pagesAt = info.out.find("Pages:");
  ASSERT_NE(pagesAt, std::string::npos) << info.out;
  // Skips the six characters of \"Pages:\"; stoi passes over the blanks before the number.
  const int pages = std::stoi(info.out.substr(pagesAt + 6));
  // With a single page the loop below would prove little about the numbering.
  ASSERT_GE(pages, 2);
  for (int p = 1; p <= pages; ++p) {
    // -f and -l with the same number extract one page, so a footer on another page cannot satisfy
    // the check.
    const ProcessResult page = RunProcess({"/usr/bin/env", "pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), out, "-"});
    EXPECT_NE(page.out.find("Page " + std::to_string(p) + " of " + std::to_string(pages)), std::string::npos)
        << page.out;
  }
  // Every log is in the table once, the hottest first.
  const ProcessResult all = RunProcess({"/usr/bin/env", "pdftotext", "-layout", out, "-"});
  // The order is the reverse of the one on the command line, so it can only come from the ranking.
  EXPECT_LT(all.out.find("Shelf 39 (2000000049)"), all.out.find("Shelf 0 (2000000010)"));
}

TEST(CompareUnits, FahrenheitAgainstCelsiusIsRefusedNamingTheFiles) {
  const TempFolder folder("datrel-compare");
  const std::string c = WriteLog(folder, "c.dtrl", "C", "3000000001", {{0, 5}, {60, 6}});
  const std::string f = WriteLog(folder, "f.dtrl", "F", "3000000002", {{0, 41}, {60, 43}}, kUnitFahrenheit);
  const ProcessResult r = RunProcess({kCli, "compare", c, f, "--json"});
  EXPECT_EQ(r.exitCode, 1);
  // A refusal leaves no partial JSON behind.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c + " in \u00B0C, " + f + " in \u00B0F"), std::string::npos) << r.err;
  // A log left out of the period is left out of the check too.
  const std::string later = WriteLog(folder, "later.dtrl", "L", "3000000003", {{3600, 41}}, kUnitFahrenheit);
  // Needed because compare takes at least two logs: once the Fahrenheit one drops out, c and c2
  // remain.
  const std::string c2 = WriteLog(folder, "c2.dtrl", "C2", "3000000004", {{0, 4}, {60, 7}});
  // The Fahrenheit sample lies at 09:00:00, after this end, so only Celsius logs are left when the
  // units are compared.
  const ProcessResult left = RunProcess({kCli, "compare", c, later, c2, "--to", "2026-12-01 08:30:00", "--json"});
  EXPECT_EQ(left.exitCode, 0) << left.err;
  EXPECT_NE(left.err.find(later + " has no sample in the period; left out"), std::string::npos) << left.err;
}

TEST(CompareUnits, AChannelThatIsNoTemperatureHasNoMkt) {
  const TempFolder folder("datrel-compare");
  const std::string a = WriteLog(folder, "a.dtrl", "A", "4000000001", {{0, 5}, {60, 6}}, kUnitCelsius, true);
  const std::string b = WriteLog(folder, "b.dtrl", "B", "4000000002", {{30, 7}, {90, 2}}, kUnitCelsius, true);
  // Channel 1 is the humidity channel, whose values are the rows' values plus 40.
  const ProcessResult r = RunProcess({kCli, "compare", a, b, "--channel", "1", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(o["unit"].toString(), "%RH");
  const QJsonArray loggers = o["loggers"].toArray();
  ASSERT_EQ(loggers.size(), 2);
  for (const QJsonValue& l : loggers) {
    // isNull is false for a missing key, so the field must be there and hold null.
    EXPECT_TRUE(l.toObject()["mkt"].isNull());
    EXPECT_TRUE(l.toObject()["below_low_seconds"].isNull());  // no limit given
    EXPECT_EQ(l.toObject()["channel"].toInt(), 1);
  }
  // The highest row of the second log is 7, and 7 + 40 = 47.
  EXPECT_DOUBLE_EQ(loggers[1].toObject()["max"].toDouble(), 47);
  // Without --from and --to the period runs from the first sample to the last.
  EXPECT_EQ(o["from"].toString(), "2026-12-01 08:00:00");
  // The end comes from the second log, whose last sample is at 90 s; the first log ends at 60 s.
  EXPECT_EQ(o["to"].toString(), "2026-12-01 08:01:30");
}

TEST(CompareUsage, AWrongOptionSaysWhatIsWrong) {
  const TempFolder folder("datrel-compare");
  // Two sound logs, so a failure below comes from the options and not from the files.
  const std::string a = WriteLog(folder, "a.dtrl", "A", "5000000001", {{0, 5}, {60, 6}});
  const std::string b = WriteLog(folder, "b.dtrl", "B", "5000000002", {{0, 5}, {60, 6}});
  struct Case {
    std::vector<std::string> args;
    // A part of the error text is enough; the rest may differ.
    std::string message;
  };
  // Some cases are well formed and still wrong: 2026-02-30 is no calendar day, and channel 1 is in
  // the range of 0 to 7 but these logs have only channel 0. The last case ends with --to, so
  // nothing is left to be its value.
  const Case cases[] = {
      {{a, "--json"}, "compare needs two log files or more"},
      {{a, b}, "compare needs --json, --pdf OUT or --csv OUT"},
      {{a, b, "--json", "--csv", "x.csv"}, "compare writes one of --json, --pdf and --csv"},
      {{a, b, "--json", "--rows"}, "compare does not take --rows"},
      {{a, b, "--json", "--channel", "x"}, "--channel takes a channel number from 0 to 7, not \"x\""},
      {{a, b, "--json", "--channel", "1"}, "--channel 1: " + a + " has channels 0 to 0"},
      {{a, b, "--json", "--from", "2026-02-30 00:00:00"}, "--from takes \"YYYY-MM-DD hh:mm:ss\", not \"2026-02-30 00:00:00\""},
      {{a, b, "--json", "--from", "2026-12-02 00:00:00", "--to", "2026-12-01 00:00:00"}, "compare: --from lies after --to"},
      {{a, b, "--json", "--limit", "8"}, "--limit takes LOW:HIGH, not \"8\""},
      {{a, b, "--json", "--limit", "0=2:8"}, "--limit takes LOW:HIGH, not \"0=2:8\""},
      {{a, b, "--json", "--limit", "2:x"}, "--limit: \"x\" is not a number"},
      {{a, b, "--json", "--limit", "8:2"}, "lies above its high limit"},
      {{a, b, "--json", "--to"}, "--to needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kCli, "compare"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv);
    // A wrong option ends with 2, whereas logs that cannot be compared, as with mixed units, end
    // with 1.
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    // Most cases also ask for --json, so this checks that no result was printed before the error
    // was found.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace datrel::test
