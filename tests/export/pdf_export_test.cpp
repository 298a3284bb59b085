/*
 * Exports logs from MakeLog into temporary folders and reads the documents back with pdfinfo and
 * pdftotext, which must be installed. Expected rows are built from the same log with the
 * exporter's own formatting helpers, so the page comparison checks paging, order and headings
 * rather than number formatting. The remaining tests cover the path rule, the column widths,
 * failed writes, stale temporary files and replacing an earlier document.
 */
#include "export/pdf_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <sstream>

#include "base/atomic_file.h"
#include "export/table_text.h"
#include "tests/export/export_fixtures.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;
using test::CommandOutput;
using test::MakeLog;
using test::PageLines;
using test::TempFolder;

// pdfinfo's "Field: value" lines.
std::map<std::string, std::string> PdfInfo(const std::string& path) {
  int status = -1;
  // Error output is merged in so that a failing pdfinfo explains itself in the test message. The
  // path is single-quoted for the shell and must not contain a single quote.
  const std::string out = CommandOutput("pdfinfo '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << "pdfinfo (poppler-utils) failed: " << out;
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first colon only, so a value with colons of its own, such as a time, stays
    // whole. The padding after the colon is then removed.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// The text expected for row k, counted from 0 while the printed serial starts at 1. Fields are
// joined by single spaces, the form PageLines reduces each line to.
std::string RowLine(const LogDataSet& log, std::size_t k) {
  std::string line = std::to_string(k + 1) + " " + DateTimeText(log.SampleTime(k));
  char value[64];
  for (std::size_t ch = 0; ch < log.ChannelCount; ++ch) {
    std::string text(value, FormatPdfValue(log.SampleValues(k)[ch], log.channels[ch].Decimals, value));
    text.erase(0, text.find_first_not_of(' '));  // "%3.0f" pads to three characters
    line += " " + text;
  }
  return line;
}

// The ending is matched in any letter case and needs its dot, so "pdf" becomes "pdf.pdf". Another
// extension is kept and added to, not replaced.
TEST(PdfPath, AppendsPdfUnlessThePathEndsInPdf) {
  const std::pair<const char*, const char*> cases[] = {
      {"report", "report.pdf"}, {"report.PDF", "report.PDF"}, {"a.Pdf", "a.Pdf"},
      {"report.old", "report.old.pdf"}, {"pdf", "pdf.pdf"}, {"/t/x.pdf", "/t/x.pdf"},
  };
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(PdfPathFor(chosen), expected) << chosen;
}

TEST(PdfColumns, WidthsByChannelCountFillTheTable) {
  struct Case {
    std::size_t channels;
    int serial, time, channel;
  };
  // For 1 to 8 channels, serial + time + channels * channel is 100: with 7 channels, 10 + 20 + 7 *
  // 10. Counts outside that range, 0 and 9 here, get the two-channel widths.
  const Case cases[] = {{1, 30, 40, 30}, {2, 20, 30, 25}, {3, 15, 25, 20}, {4, 15, 25, 15},
                        {5, 15, 25, 12}, {6, 15, 25, 10}, {7, 10, 20, 10}, {8, 8, 28, 8},
                        {0, 20, 30, 25}, {9, 20, 30, 25}};
  for (const Case& c : cases) {
    const PdfColumnPercents p = PdfColumnWidths(c.channels);
    EXPECT_EQ(p.serial, c.serial) << c.channels;
    EXPECT_EQ(p.time, c.time) << c.channels;
    EXPECT_EQ(p.channel, c.channel) << c.channels;
  }
}

TEST(PdfExport, ThousandRowsSpanA4PagesEachStartingWithTheTwoHeaderRows) {
  TempFolder folder;
  auto log = MakeLog(3, 1000);
  // Different decimals per channel show that each column uses its own setting.
  log->channels[1].Decimals = 2;
  log->channels[2].Decimals = 0;
  PdfExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*log, (folder / "report").string())));
  EXPECT_EQ(exporter.path(), (folder / "report.pdf").string());
  EXPECT_EQ(exporter.successText(), "Success!");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"report.pdf"});

  const std::size_t perPage = PdfLayout{}.RowsPerPage();
  // Rounds up, so a partly filled last page counts: at 300 rows a page, 1299 / 300 gives 4. A
  // single page would not show the header being repeated, hence the assertion below.
  const std::size_t pages = (1000 + perPage - 1) / perPage;
  ASSERT_GT(pages, 1u);
  auto info = PdfInfo(exporter.path());
  EXPECT_EQ(info["Pages"], std::to_string(pages));
  EXPECT_EQ(exporter.pageCount(), pages);
  EXPECT_EQ(info["Title"], "Data Logs");
  EXPECT_EQ(info["Creator"], "MERON");
  EXPECT_EQ(info["PDF version"], "1.4");
  EXPECT_NE(info["Page size"].find("(A4)"), std::string::npos) << info["Page size"];

  // k runs on across the pages, so a row lost, repeated or moved at a page break shifts every
  // later comparison. The check after the loop catches rows missing from the end.
  std::size_t k = 0;
  for (std::size_t page = 1; page <= pages; ++page) {
    const auto lines = PageLines(exporter.path(), page);
    ASSERT_GE(lines.size(), 3u) << page;
    EXPECT_EQ(lines[0], "ColdRoom2") << page;
    EXPECT_EQ(lines[1], "SN Time Temp(oC) Humi(%RH) Dew Point") << page;
    for (std::size_t i = 2; i < lines.size(); ++i, ++k) {
      // Stops before RowLine would read past the end of the log.
      ASSERT_LT(k, 1000u);
      EXPECT_EQ(lines[i], RowLine(*log, k)) << "page " << page;
    }
  }
  EXPECT_EQ(k, 1000u);
}

TEST(PdfExport, EightChannelsShowNameAndAxisLabelAndEmptyLogsKeepTheHeader) {
  TempFolder folder;
  auto log = MakeLog(8, 0);
  PdfExporter exporter;
  ASSERT_TRUE(test::Done(exporter.write(*log, (folder / "empty.PDF").string())));
  EXPECT_EQ(exporter.path(), (folder / "empty.PDF").string());
  EXPECT_EQ(PdfInfo(exporter.path())["Pages"], "1");
  const auto lines = PageLines(exporter.path(), 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ColdRoom2");
  // Narrow columns shrink their text and pdftotext may join or split words; the letters stay.
  std::string header;
  for (char c : lines[1]) {
    if (c != ' ') header.push_back(c);
  }
  // Here each heading joins channel name and unit label, while the three-channel table above shows
  // the label alone. MakeLog gives channels 1 and 4 the same unit, so both read Temp(oC).
  EXPECT_EQ(header,
            "SNTimeCH1-Temp(oC)CH2-Humi(%RH)CH3-DewPointCH4-Temp(oC)CH5-Humi(%RH)CH6-PPMCH7-mBar"
            "CH8-Lux");
}

TEST(PdfExport, FailureLeavesNoFile) {
  TempFolder folder;
  auto log = MakeLog(1, 10);
  PdfExporter missing;
  const Status written = missing.write(*log, (folder / "no" / "r.pdf").string());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.kind(), FailureKind::Io);
  EXPECT_NE(written.text().find((folder / "no" / "r.pdf").string()), std::string::npos) << written.text();
  // The second way to fail: the folder exists, but a directory already holds the target name. It
  // must survive, with no temporary file beside it.
  fs::create_directory(folder / "taken.pdf");
  PdfExporter taken;
  EXPECT_FALSE(taken.write(*log, (folder / "taken.pdf").string()));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken.pdf"});
}

// An export killed part way left its hidden temporary file; the next export into the folder
// removes it.
TEST(PdfExport, AnExportRemovesTheTemporaryFileOfAKilledOne) {
  TempFolder folder;
  // Yields the process id of a child that has already ended and been reaped, to stand for the
  // killed export. _exit keeps the child from running the test program's exit handlers.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const fs::path left = folder / (".r.pdf.part" + std::to_string(child) + "-0");
  { std::ofstream(left) << "%PDF-1.4 cut"; }
  // Backdated to a minute beyond the stale age. The stream above is closed by then, since a later
  // write would renew the file's time.
  const std::time_t old = std::time(nullptr) - kStaleTemporaryAgeSeconds - 60;
  const struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), times, 0), 0);
  PdfExporter exporter;
  ASSERT_TRUE(exporter.write(*MakeLog(1, 3), (folder / "r.pdf").string()));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"r.pdf"});
}

TEST(PdfExport, ReplacesAnExistingFileOnlyWhenComplete) {
  TempFolder folder;
  { std::ofstream(folder / "old.pdf") << "old"; }
  auto log = MakeLog(2, 5);
  PdfExporter exporter;
  ASSERT_TRUE(exporter.write(*log, (folder / "old.pdf").string()));
  // The earlier content was not a PDF, so a page count from pdfinfo shows that the new document
  // took its place.
  EXPECT_EQ(PdfInfo(exporter.path())["Pages"], "1");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.pdf"});
}

}  // namespace
}  // namespace datrel
