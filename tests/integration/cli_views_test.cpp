// export --bmp, query and convert on logs downloaded from the emulator through datrel-cli.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "logdata/log_file.h"
#include "process.h"

namespace datrel::test {
namespace {

const std::string kCli = DATREL_CLI_PATH;
const std::string kSim = DATREL_SIM_PATH;

// Takes the path from the last "Saved: " line, or gives "" if there is none, which tests use to
// tell that nothing was saved. For "Saved: /a/b.dtrl\n" the line ends at 16, and 16 - 0 - 7 leaves
// the nine characters of the path. Without a final newline substr simply runs to the end of the
// text.
std::string SavedPathIn(const std::string& out) {
  const std::string key = "Saved: ";
  const std::size_t at = out.rfind(key);
  if (at == std::string::npos) return "";
  const std::size_t end = out.find('\n', at);
  return out.substr(at + key.size(), end - at - key.size());
}

// Downloads 25 records a minute apart from 2026-12-01 08:00:00 of a profile into a log root.
class DownloadedLog : public ::testing::Test {
 protected:
  // Every test gets its own folders, also those that never download: tests run side by side.
  void SetUp() override {
    static int counter = 0;
    // The process id separates test binaries, the counter separates tests within one. The link,
    // config, log root and output paths of a test are all built from this name.
    base_ = ::testing::TempDir() + "datrel-views-" + std::to_string(getpid()) + "-" +
            std::to_string(++counter);
    // The trailing slash matters: tests append folder names such as "Logfiles" directly.
    logRoot_ = base_ + "-root/";
  }
  // Returns the path of the saved log, or "" when the download printed none. The check inside is
  // an EXPECT because ASSERT works only in functions returning void, so callers test the path
  // themselves before relying on it.
  std::string Download(const std::string& profile) {
    const std::string link = base_ + ".tty";
    // The emulator is local to this call and ends with it; the commands a test runs afterwards
    // work from the saved file alone.
    BackgroundProcess sim({kSim, "--link", link, "--profile", profile, "--logs", "25",
                           "--log-start", "2026-12-01 08:00:00", "--log-interval", "60"});
    // Waits for the emulator's first line before the CLI is pointed at the link.
    sim.ReadLine();
    const ProcessResult r = RunProcess({kCli, "--config-dir", base_ + "-config", "--log-root",
                                        logRoot_, "--port", link, "--yes", "download"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return SavedPathIn(r.out);
  }
  void TearDown() override {
    // remove_all does not treat a missing folder as an error, so tests that never downloaded or
    // wrote output pass through here too.
    std::filesystem::remove_all(logRoot_);
    std::filesystem::remove_all(base_ + "-out");
  }
  // Runs a command on files under this test's log root. No port or config folder is passed, as no
  // logger is involved.
  ProcessResult Cli(std::vector<std::string> args) {
    std::vector<std::string> argv{kCli, "--log-root", logRoot_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
  }
  // Creates the folder on demand and returns it with a trailing slash. It may be called
  // repeatedly, and it follows base_ as it stands at the time of the call.
  std::string OutFolder() {
    std::filesystem::create_directories(base_ + "-out");
    return base_ + "-out/";
  }

  std::string base_;
  std::string logRoot_;
};

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DownloadedLog, ExportsTheGraphAsA16BitBmp) {
  const std::string log = Download("pv608");
  ASSERT_FALSE(log.empty());
  // The upper-case extension is deliberate input: the command appends ".bmp" to the name as typed,
  // giving graph.BMP.bmp.
  const std::string typed = OutFolder() + "graph.BMP";
  const ProcessResult r = Cli({"export", log, "--bmp", typed, "--size", "801x600"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string path = typed + ".bmp";
  EXPECT_NE(r.out.find("Save logs to " + path + " successfully!"), std::string::npos) << r.out;
  const std::vector<std::uint8_t> bmp = ReadAll(path);
  // The headers take 14 + 40 = 54 bytes. A row of 801 pixels takes 1602 bytes and is padded to a
  // multiple of four, 1604; 600 rows make 962400. The odd width is what brings the padding into
  // play.
  ASSERT_EQ(bmp.size(), 54u + 962400u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // BMP numbers are little-endian: 801 is 0x0321, stored as 0x21, 0x03. The low two bytes suffice
  // for the sizes used here. Width sits at offset 18, height at 22, bits per pixel at 28.
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 801);
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 600);
  EXPECT_EQ(bmp[28], 16);
  // Not a blank picture: the curves and the header left colours other than white.
  std::size_t white = 0;
  // White has all fifteen colour bits set in the 5-5-5 format. The walk ignores row ends, so the
  // two padding bytes of each row are looked at as one more pixel, 600 in all, too few to matter
  // for the wide bounds below.
  for (std::size_t at = 54; at + 1 < bmp.size(); at += 2) white += (bmp[at] | bmp[at + 1] << 8) == 0x7FFF;
  // Of 480600 pixels fewer than 432540 may be white, or next to nothing was drawn; more than
  // 120150 must be, or the background is not white.
  EXPECT_LT(white, 801u * 600u * 9 / 10);
  EXPECT_GT(white, 801u * 600u / 4);
}

// Parses the whole of stdout, so any stray line beside the JSON is reported as a failure. After a
// failed parse the result is an empty object, and the caller's field checks fail instead of
// crashing.
QJsonObject JsonOf(const ProcessResult& r) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << r.out;
  EXPECT_TRUE(doc.isObject()) << r.out;
  return doc.object();
}

// The logger's alarm limits came with the download and show in the summary.
TEST_F(DownloadedLog, ShowJsonHasTheLimitsOfTheDownload) {
  const std::string log = Download("pv608");
  ASSERT_FALSE(log.empty());
  const ProcessResult r = Cli({"show", log, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const QJsonObject o = JsonOf(r);
  EXPECT_EQ(o["file"].toString().toStdString(), log);
  EXPECT_EQ(o["samples"].toInt(), 25);
  // The 25 records were made 60 s apart, and this figure comes back from the saved times.
  EXPECT_EQ(o["interval_seconds"].toDouble(), 60.0);
  EXPECT_EQ(o["begin"].toString(), "2026-12-01 08:00:00");
  const QJsonObject first = o["channels"].toArray()[0].toObject();
  EXPECT_EQ(first["low_limit"].toDouble(), -40.0);
  EXPECT_EQ(first["high_limit"].toDouble(), 70.0);
  // A limit that was never crossed still has its object, with 0 events and a null "first". A
  // channel without the limit has null in place of the object, as the humidity channel further
  // down shows.
  EXPECT_TRUE(first["below_low"].isObject());
  EXPECT_EQ(first["above_high"].toObject()["events"].toInt(), 0);
  EXPECT_TRUE(first["above_high"].toObject()["first"].isNull());
  // A full download: complete, and nothing of an import.
  EXPECT_TRUE(o["complete"].isBool());
  // A missing key would also read as false, hence the type check before it; the two keys below
  // must be absent altogether, not just null or false.
  EXPECT_TRUE(o["complete"].toBool());
  EXPECT_FALSE(o.contains("rows_expected"));
  EXPECT_FALSE(o.contains("imported"));
}

// A small log whose figures were worked out by hand: channel 0 in °C with limits 2..8 in the
// file, channel 1 in %RH with a high limit of 50 given on the command line.
// Rows a minute apart, with a gap of an hour before the last two.
constexpr float kSmallValues[][2] = {{5, 40}, {9, 55}, {9.5f, 60}, {5, 45}, {1, 50}, {8.5f, 51}, {5, 40}};

// Saves the small log at `path` (layout B).
void SaveSmallLog(const std::string& path) {
  LogDataSet small;
  small.ChannelCount = 2;
  small.SetChannelUnit(kUnitCelsius, 0);
  small.SetChannelUnit(kUnitHumidity, 1);
  // Both texts are exactly ten characters, so the copies take no terminator along. The quotes in
  // the name make the JSON output prove its escaping.
  std::memcpy(small.identity.LoggerId.data(), "SM00000001", 10);
  std::memcpy(small.identity.Name.data(), "Fridge \"A\"", 10);
  small.identity.ModelCode = 5;
  // Only channel 0 gets limits in the file; channel 1 has none until a test passes --limit.
  small.limits[0] = {2.0f, 8.0f};
  const char* times[] = {"20261201080000", "20261201080100", "20261201080200", "20261201080300",
                         "20261201080400", "20261201090400", "20261201090500"};
  // Each time is 14 digits, year to second; the span's length leaves out the string's terminator.
  for (int i = 0; i < 7; ++i) small.AppendRow(std::span<const char>(times[i], 14), kSmallValues[i]);
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(SaveLayoutB(path, small).ok());
}

// An incomplete download and an import say so in `show` and its JSON; a full log prints no
// such line.
TEST_F(DownloadedLog, ShowTellsAnIncompleteDownloadAndAnImport) {
  struct Case {
    const char* name;
    // Empty means a full download. Inside, rowsAnnounced may be empty as well, for a logger whose
    // row count never became known.
    std::optional<DownloadCompleteness> completeness;
    std::optional<LogOrigin> origin;
    std::vector<std::string> lines;  // after "Rows: 7"
  };
  // The row counts in the marks are free of the seven rows really stored: "21633 of 60000" must be
  // printed from the mark, while "Rows: 7" comes from the data.
  const Case cases[] = {
      {"full", std::nullopt, std::nullopt, {}},
      {"cancelled", DownloadCompleteness{21633, 60000u, DownloadEnd::Cancelled}, std::nullopt,
       {"Incomplete download: 21633 of 60000 rows (cancelled)"}},
      {"cable pulled, count unknown", DownloadCompleteness{7, std::nullopt, DownloadEnd::LinkLost},
       std::nullopt, {"Incomplete download: 7 rows, of an unknown number (link lost)"}},
      {"imported", std::nullopt, LogOrigin{"fridge 3.xlsx"}, {"Imported from the workbook fridge 3.xlsx"}},
  };
  // OutFolder and TearDown both read base_ when called, so the folder made under the new name is
  // also the one removed. Nothing has been created under the old name by then.
  base_ = ::testing::TempDir() + "datrel-views-marks-" + std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = OutFolder() + "marked.dtrl";
    SaveSmallLog(path);
    LogDataSet log;
    // The marks are set on a log that was read back and then saved over the same file, so each
    // round starts from a fresh unmarked log and ends with the marks having gone through the file.
    ASSERT_TRUE(LoadLogFile(path, log).ok());
    log.completeness = c.completeness;
    log.origin = c.origin;
    ASSERT_TRUE(SaveLayoutB(path, log).ok());

    const ProcessResult text = Cli({"show", path});
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    const std::size_t rows = text.out.find("Rows: 7\n");
    ASSERT_NE(rows, std::string::npos) << text.out;
    const std::size_t layout = text.out.find("LayoutMode: ", rows);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    // Cuts out what stands between "Rows: 7\n", 8 characters long, and the LayoutMode line. For a
    // full log that must be empty, so an unexpected extra line fails as surely as a missing one.
    EXPECT_EQ(text.out.substr(rows + 8, layout - rows - 8), expected);

    const QJsonObject o = JsonOf(Cli({"show", path, "--json"}));
    // Complete is true exactly when the log carries no completeness mark; an import alone does not
    // make a log incomplete.
    EXPECT_EQ(o["complete"].toBool(), !c.completeness);
    if (c.completeness) {
      EXPECT_EQ(o["rows_received"].toInt(), static_cast<int>(c.completeness->rowsReceived));
      if (c.completeness->rowsAnnounced) {
        EXPECT_EQ(o["rows_expected"].toInt(), static_cast<int>(*c.completeness->rowsAnnounced));
      } else {
        // An unknown total is a null value under a present key, whereas a full log leaves the key
        // out.
        EXPECT_TRUE(o["rows_expected"].isNull());
      }
      EXPECT_EQ(o["ended"].toString().toStdString(), DownloadEndText(c.completeness->end));
    } else {
      EXPECT_FALSE(o.contains("rows_expected"));
    }
    // Missing keys read as false and as an empty string, so logs that were not imported may leave
    // both out.
    EXPECT_EQ(o["imported"].toBool(), c.origin.has_value());
    EXPECT_EQ(o["workbook"].toString().toStdString(), c.origin ? c.origin->workbook : "");
  }
}

TEST_F(DownloadedLog, ShowJsonReadsBackFieldByField) {
  const std::string path = OutFolder() + "small.dtrl";
  SaveSmallLog(path);
  const auto& values = kSmallValues;

  // The form is channel=low:high, and an empty side sets no limit: "1=:50" gives channel 1 a high
  // limit of 50 and no low one.
  const ProcessResult r = Cli({"show", path, "--json", "--limit", "1=:50"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const QJsonObject o = JsonOf(r);
  EXPECT_EQ(o["logger_id"].toString(), "SM00000001");
  EXPECT_EQ(o["name"].toString(), "Fridge \"A\"");
  EXPECT_EQ(o["model_code"].toInt(), 5);
  EXPECT_EQ(o["samples"].toInt(), 7);
  EXPECT_EQ(o["begin"].toString(), "2026-12-01 08:00:00");
  EXPECT_EQ(o["end"].toString(), "2026-12-01 09:05:00");
  // The steps are 60, 60, 60, 60, 3600 and 60 s: the median is 60, where a mean would give 650.
  EXPECT_EQ(o["interval_seconds"].toDouble(), 60.0);  // the median step; the gap does not count
  const QJsonArray channels = o["channels"].toArray();
  ASSERT_EQ(channels.size(), 2);

  const QJsonObject t = channels[0].toObject();
  EXPECT_EQ(t["index"].toInt(), 0);
  EXPECT_EQ(t["unit"].toString(), "oC");
  EXPECT_EQ(t["min"].toDouble(), 1.0);
  EXPECT_EQ(t["min_time"].toString(), "2026-12-01 08:04:00");
  EXPECT_EQ(t["max"].toDouble(), 9.5);
  EXPECT_EQ(t["max_time"].toString(), "2026-12-01 08:02:00");
  // 5 + 9 + 9.5 + 5 + 1 + 8.5 + 5 = 43. A seventh has no exact binary form, hence the tolerance.
  EXPECT_NEAR(t["average"].toDouble(), 43.0 / 7, 1e-12);
  // MKT of the seven temperatures, ΔH/R = 10000 K.
  long double sum = 0;
  // Works in kelvin: the mean of exp(-10000/T) over the rows is turned back into a temperature by
  // the logarithm. Warm rows weigh more, so the result lies above the plain average. Long double
  // keeps the rounding of this reference well below the tolerance of 1e-9.
  for (const auto& v : values) sum += std::exp(-10000.0L / (v[0] + 273.15L));
  const double mkt = static_cast<double>(10000.0L / -std::log(sum / 7) - 273.15L);
  EXPECT_NEAR(t["mkt"].toDouble(), mkt, 1e-9);
  EXPECT_EQ(t["low_limit"].toDouble(), 2.0);
  EXPECT_EQ(t["high_limit"].toDouble(), 8.0);
  const QJsonObject above = t["above_high"].toObject();
  EXPECT_EQ(above["events"].toInt(), 2);  // 08:01-08:02, and 09:04 after the gap
  // Three rows above 8 count 60 s each: 9, 9.5 and 8.5.
  EXPECT_EQ(above["seconds"].toDouble(), 180.0);
  EXPECT_EQ(above["first"].toString(), "2026-12-01 08:01:00");
  const QJsonObject below = t["below_low"].toObject();
  EXPECT_EQ(below["events"].toInt(), 1);
  // The row after 08:04 comes an hour later, yet the 1 °C reading counts for one interval of 60 s,
  // not for the 3600 s up to the next row.
  EXPECT_EQ(below["seconds"].toDouble(), 60.0);
  EXPECT_EQ(below["first"].toString(), "2026-12-01 08:04:00");

  const QJsonObject h = channels[1].toObject();
  EXPECT_EQ(h["unit"].toString(), "%RH");
  // Mean kinetic temperature has no meaning for humidity, so the field is null and not 0. The same
  // goes for the low limit, which neither the file nor the command line gave.
  EXPECT_TRUE(h["mkt"].isNull());
  EXPECT_TRUE(h["low_limit"].isNull());
  EXPECT_TRUE(h["below_low"].isNull());
  EXPECT_EQ(h["high_limit"].toDouble(), 50.0);
  EXPECT_EQ(h["above_high"].toObject()["events"].toInt(), 2);  // 55, 60 and then 51; 50 is not above
  EXPECT_EQ(h["above_high"].toObject()["seconds"].toDouble(), 180.0);

  // The plain form says the same in lines.
  const ProcessResult text = Cli({"show", path, "--limit", "1=:50"});
  ASSERT_EQ(text.exitCode, 0) << text.out;
  // The same figures as in the JSON, with the plural following the count: "2 times" here, "1 time"
  // below.
  EXPECT_NE(text.out.find("Channel[0] high limit 8.0: above 2 times, 180 s, first at 2026-12-01 08:01:00\n"),
            std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Channel[0] low limit 2.0: below 1 time, 60 s, first at 2026-12-01 08:04:00\n"),
            std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Interval: 60 s\n"), std::string::npos) << text.out;

  // Wrong limits are a usage error.
  for (const char* bad : {"2=1:2", "0=8:2", "0=x:", "0"}) {
    EXPECT_EQ(Cli({"show", path, "--limit", bad}).exitCode, 2) << bad;
  }
  // The row listing belongs to the plain form and cannot be combined with JSON.
  EXPECT_EQ(Cli({"show", path, "--json", "--rows"}).exitCode, 2);
}

// The words of page 1 of a PDF, one line per text line with single spaces.
std::string FirstPageText(const std::string& pdf) {
  const ProcessResult r = RunProcess({"/usr/bin/env", "pdftotext", "-layout", "-f", "1", "-l", "1", pdf, "-"});
  EXPECT_EQ(r.exitCode, 0) << "pdftotext (poppler-utils) failed: " << r.err;
  std::string text;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string squeezed;
    for (std::string word; words >> word;) squeezed += (squeezed.empty() ? "" : " ") + word;
    if (!squeezed.empty()) text += squeezed + "\n";
  }
  return text;
}

// The report of the small log: the temperature limits come from the file, the humidity limit
// from the command line.
TEST_F(DownloadedLog, ReportShowsTheVerdictOfTheLimitsGiven) {
  const std::string path = OutFolder() + "small.dtrl";
  SaveSmallLog(path);
  // Given without an extension, the name gets ".pdf" added by the command.
  const std::string out = OutFolder() + "fridge";
  const ProcessResult r = Cli({"report", path, "--limit", "1=:50", "--pdf", out});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(SavedPathIn(r.out), out + ".pdf") << r.out;
  const std::string page = FirstPageText(out + ".pdf");
  EXPECT_NE(page.find("\nLogger Fridge \"A\" "), std::string::npos) << page;
  // The report numbers sensors from 1, so channel 1 is Sensor 2, and it writes the 180 s as 3 min.
  EXPECT_NE(page.find("\nSensor 2: Above 50.0 %RH: 2 times, 3 min, first 2026-12-01 08:01:00\n"),
            std::string::npos) << page;
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one.
  EXPECT_NE(page.find("\nAbove 8.0 \xC2\xB0" "C: 2 times, 3 min, first 2026-12-01 08:01:00\n"),
            std::string::npos) << page;
  EXPECT_NE(page.find("\nsmall.dtrl Page 1 of 2\n"), std::string::npos) << page;

  // Without --limit the humidity channel has none.
  ASSERT_EQ(Cli({"report", path, "--pdf", out}).exitCode, 0);
  EXPECT_NE(FirstPageText(out + ".pdf").find("\nSensor 2: No limits\n"), std::string::npos);

  // Wrong usage: exit 2 and no file.
  const std::string other = OutFolder() + "other.pdf";
  // The last entry names a log that does not exist but still expects 2: the missing --pdf is
  // noticed before the log is opened. With --pdf the same log gives 1, as the end of this test
  // shows.
  const std::vector<std::vector<std::string>> wrong = {
      {"report"},
      {"report", path},
      {"report", path, "--pdf"},
      {"report", path, "--pdf", other, "--pdf", other},
      {"report", path, "--pdf", other, "--rows"},
      {"report", path, "--pdf", other, "--limit"},
      {"report", path, "--pdf", other, "--limit", "2=1:2"},
      {"report", path, "--pdf", other, "--limit", "0=8:2"},
      {"report", OutFolder() + "none.dtrl"},
  };
  for (const auto& args : wrong) {
    const ProcessResult w = Cli(args);
    EXPECT_EQ(w.exitCode, 2) << args.size() << " " << args.back() << "\n" << w.out << w.err;
  }
  // Checked once after the whole list, since none of the wrong calls may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(other));

  // A failure: exit 1 with the reason, and nothing written.
  const std::string missing = OutFolder() + "no/such/folder/r.pdf";
  const ProcessResult f = Cli({"report", path, "--pdf", missing});
  EXPECT_EQ(f.exitCode, 1);
  EXPECT_NE(f.out.find("Cannot write " + missing), std::string::npos) << f.out;
  EXPECT_EQ(SavedPathIn(f.out), "");
  // The command does not create missing folders on the way to its target, not even the first of
  // them.
  EXPECT_FALSE(std::filesystem::exists(OutFolder() + "no"));
  EXPECT_EQ(Cli({"report", OutFolder() + "none.dtrl", "--pdf", other}).exitCode, 1);
}

TEST_F(DownloadedLog, ExportUsageErrors) {
  const std::string log = Download("pv608");
  // Wrong usage gives 2: no format, a format without its file, a width of zero, an unknown format.
  // The well-formed call after them fails with 1, as only its log is missing.
  EXPECT_EQ(Cli({"export", log}).exitCode, 2);
  EXPECT_EQ(Cli({"export", log, "--bmp"}).exitCode, 2);
  EXPECT_EQ(Cli({"export", log, "--bmp", OutFolder() + "a.bmp", "--size", "0x5"}).exitCode, 2);
  EXPECT_EQ(Cli({"export", log, "--tiff", OutFolder() + "a.tiff"}).exitCode, 2);
  const ProcessResult missing = Cli({"export", log + ".none", "--bmp", OutFolder() + "a.bmp"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find(log + ".none"), std::string::npos) << missing.out;
}

TEST_F(DownloadedLog, QueryKeepsTheRowsOfTheRange) {
  const std::string log = Download("pv608");
  ASSERT_FALSE(log.empty());
  const ProcessResult printed =
      Cli({"query", log, "--from", "2026-12-01 08:05:00", "--to", "2026-12-01 08:10:00"});
  ASSERT_EQ(printed.exitCode, 0) << printed.out << printed.err;
  // The range includes --from and excludes --to: 08:05 to 08:09 are five rows, and the row of
  // 08:10 stays out.
  EXPECT_NE(printed.out.find("Rows: 5\n"), std::string::npos) << printed.out;
  EXPECT_NE(printed.out.find("Begin: 2026-12-01 08:05:00\n"), std::string::npos);
  EXPECT_NE(printed.out.find("End: 2026-12-01 08:09:00\n"), std::string::npos);
  EXPECT_NE(printed.out.find("2026-12-01 08:05:00\t20.5"), std::string::npos) << printed.out;
  // The tab ties the search to a data row, so the time may still appear elsewhere in the output.
  EXPECT_EQ(printed.out.find("2026-12-01 08:10:00\t"), std::string::npos) << printed.out;

  const std::string out = OutFolder() + "part.dtrl";
  const ProcessResult saved = Cli({"query", log, "--from", "2026-12-01 08:05:00", "--to",
                                   "2026-12-01 08:10:00", "--out", out});
  ASSERT_EQ(saved.exitCode, 0) << saved.out;
  EXPECT_EQ(SavedPathIn(saved.out), out);
  // Counts the rows again from the saved file, so the count does not rest on what the query itself
  // printed.
  const ProcessResult shown = Cli({"show", out});
  EXPECT_NE(shown.out.find("Rows: 5\n"), std::string::npos) << shown.out;

  const ProcessResult none =
      Cli({"query", log, "--from", "2026-12-02 00:00:00", "--to", "2026-12-03 00:00:00"});
  // An empty range is a valid result, not a failure, so the exit code is 0.
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_NE(none.out.find("No matched logs."), std::string::npos) << none.out;
  const ProcessResult inverted =
      Cli({"query", log, "--from", "2026-12-02 00:00:00", "--to", "2026-12-01 00:00:00"});
  // With From on a later day, the message goes to stdout and stderr stays empty. The same-day case
  // further down does the reverse, so the two are checked apart.
  EXPECT_EQ(inverted.exitCode, 2);
  EXPECT_NE(inverted.out.find("Please select date and time first."), std::string::npos);
  // The message says what is wrong; the usage text would bury it.
  EXPECT_EQ(inverted.err, "");
  EXPECT_EQ(Cli({"query", log, "--from", "yesterday", "--to", "2026-12-01 00:00:00"}).exitCode, 2);
  // The same day with From after To is wrong usage too, said plainly.
  const ProcessResult backwards =
      Cli({"query", log, "--from", "2026-12-01 08:10:00", "--to", "2026-12-01 08:05:00", "--out", out + "2"});
  EXPECT_EQ(backwards.exitCode, 2);
  EXPECT_EQ(backwards.out, "");
  EXPECT_NE(backwards.err.find("datrel-cli: query: --from 2026-12-01 08:10:00 lies after --to 2026-12-01 08:05:00\n"),
            std::string::npos) << backwards.err;
  EXPECT_EQ(backwards.err.find("Usage:"), std::string::npos) << backwards.err;
  // The call named an output file, and the wrong range must be refused before it is created.
  EXPECT_FALSE(std::filesystem::exists(out + "2"));
}

TEST_F(DownloadedLog, ConvertSavesTheFahrenheitLogOnce) {
  const std::string log = Download("pv608-4t");
  ASSERT_FALSE(log.empty());
  const ProcessResult r = Cli({"convert", log});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string converted = SavedPathIn(r.out);
  std::string expected = log;
  // Swaps the five characters of ".dtrl" for "_C.dtrl", so x.dtrl becomes x_C.dtrl in the same
  // folder.
  expected.replace(expected.size() - 5, 5, "_C.dtrl");
  EXPECT_EQ(converted, expected);
  const ProcessResult shown = Cli({"show", converted, "--rows"});
  // 20.0 °C is 68.0 F, and 22.4 °C is 72.32 F, shown with one decimal as 72.3.
  EXPECT_NE(shown.out.find("Channel[0]: F min 68.0 max 72.3"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("2026-12-01 08:00:00\t68.0"), std::string::npos) << shown.out;

  // The converted log itself is the input here; a second conversion would apply the formula to
  // Fahrenheit values, so it must be refused with 1.
  const ProcessResult again = Cli({"convert", converted});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.out.find("already converted"), std::string::npos) << again.out;
}

// A log brought from another machine, converted under a log root where nothing was downloaded
// yet: the log folder is made, as a download makes it.
TEST_F(DownloadedLog, ConvertMakesTheLogFolderOfANewLogRoot) {
  const std::string log = Download("pv608-4t");
  ASSERT_FALSE(log.empty());
  const std::string brought = OutFolder() + std::filesystem::path(log).filename().string();
  // The copy has to come before the log root is removed, because the downloaded log lies inside
  // it.
  std::filesystem::copy_file(log, brought);
  std::filesystem::remove_all(logRoot_);
  // Only the root is made again; its Logfiles folder is left for the command to create.
  std::filesystem::create_directories(logRoot_);
  const ProcessResult r = Cli({"convert", brought});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string converted = SavedPathIn(r.out);
  // The result goes to the log folder, not beside the source file. Comparing paths without a
  // trailing slash on either side keeps the equality exact.
  EXPECT_EQ(std::filesystem::path(converted).parent_path(), std::filesystem::path(logRoot_ + "Logfiles"));
  EXPECT_TRUE(std::filesystem::exists(converted)) << converted;
}

TEST_F(DownloadedLog, HumidityLogsAreNotConverted) {
  const std::string log = Download("pv608");
  const ProcessResult r = Cli({"convert", log});
  EXPECT_EQ(r.exitCode, 1);
  // The refusal names the unit it needs, and the check below makes sure that no saved file is
  // announced.
  EXPECT_NE(r.out.find("Celsius"), std::string::npos) << r.out;
  EXPECT_EQ(SavedPathIn(r.out), "");
}

}  // namespace
}  // namespace datrel::test
