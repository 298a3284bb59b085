// datrel-cli's progress on standard error: a bar redrawn in place on a terminal, a few times a
// second at most, and the plain lines anywhere else.
#include "cli/console_operator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace datrel {
namespace {

// Stands in for a terminal stream with a temporary file, which fclose, called by the unique_ptr,
// also removes. Text reads from the start and leaves the position at the end, so call it once the
// operator has written.
struct CapturedFile {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::string Text() const {
    std::fflush(file.get());
    std::rewind(file.get());
    std::string text;
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
    return text;
  }
};

// Bytes and rows grow in step with k, so expected texts can be worked out by hand: k = 3 gives
// 3000 bytes and 30 rows.
TransferProgress Package(std::uint32_t k, std::uint32_t total) {
  TransferProgress p;
  p.packages = k;
  p.totalPackages = total;
  p.bytes = k * 1000u;
  p.rows = k * 10u;
  return p;
}

// The bar has 20 cells, so 0.5 fills 10 of them. An estimate without a fraction gets no bar, just
// the text after "Downloading: ".
TEST(ProgressBarLine, FillsByTheFractionAndNeverWraps) {
  TransferEstimate half;
  half.fraction = 0.5;
  EXPECT_EQ(ProgressBarLine(half, "package 2 of 4", 80), "[##########----------]  50% package 2 of 4");
  TransferEstimate done;
  done.fraction = 1.0;
  EXPECT_EQ(ProgressBarLine(done, "x", 80), "[####################] 100% x");
  EXPECT_EQ(ProgressBarLine({}, "1,536 bytes", 80), "Downloading: 1,536 bytes");
  // A line for 40 columns ends at 39: a character in the last column can make a terminal wrap, and
  // the next carriage return would then redraw the wrong row.
  EXPECT_EQ(ProgressBarLine(half, std::string(200, 'x'), 40).size(), 39u);
}

class ConsoleProgress : public ::testing::Test {
 protected:
  std::unique_ptr<ConsoleOperator> Operator(bool bar) {
    ProgressStyle style;
    style.bar = bar;
    style.columns = 100;
    // The operator takes the time from this call, so a test moves the clock by changing now
    // instead of sleeping.
    style.seconds = [this] { return now; };
    return std::make_unique<ConsoleOperator>(out.file.get(), err.file.get(), true, style);
  }
  CapturedFile out;
  CapturedFile err;
  double now = 50.0;
};

TEST_F(ConsoleProgress, OnATerminalTheBarIsRedrawnInPlaceAndClearedForTheFinalText) {
  auto op = Operator(true);
  op->OpenProgressDialog("Downloading...");
  op->DownloadProgressed(Package(1, 4));
  now += 0.05;
  op->DownloadProgressed(Package(2, 4));  // too soon after the last drawing
  op->ProgressUpdate("\r\nDownloading 2 packages, total 4 packages...", false);
  now += 1.0;
  op->DownloadProgressed(Package(3, 4));
  op->ProgressUpdate("\r\nSuccess.", true);

  const std::string e = err.Text();
  // The code \033[K erases the rest of the row, so a shorter drawing leaves nothing of a longer
  // one. The last pair clears the bar before the final text goes to the other stream.
  EXPECT_EQ(e, "\r[#####---------------]  25% package 1 of 4, 10 rows\033[K"
               "\r[###############-----]  75% package 3 of 4, 30 rows, 0:01 left, 1.9 kB/s\033[K"
               "\r\033[K");
  EXPECT_EQ(out.Text(), "Downloading...\n\nSuccess.\n");
}

TEST_F(ConsoleProgress, ElsewhereTheProgressTextsStayLines) {
  auto op = Operator(false);
  op->OpenProgressDialog("Downloading...");
  op->DownloadProgressed(Package(1, 4));
  op->ProgressUpdate("\r\nDownloading 1 packages, total 4 packages...", false);
  op->ProgressUpdate("\r\nSuccess.", true);
  // Without a bar the package counts draw nothing; the interim text goes to standard error and the
  // final one to standard output.
  EXPECT_EQ(err.Text(), "\nDownloading 1 packages, total 4 packages...\n");
  EXPECT_EQ(out.Text(), "Downloading...\n\nSuccess.\n");
}

// Several loggers write at once: each line says whose it is, and blank lines are left out.
TEST(ConsoleOperator, APrefixStandsBeforeEveryLineOfBothStreams) {
  struct Case {
    const char* prefix;
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"", "one\r\ntwo", "one\ntwo\n"},
      {"/dev/ttyACM0: ", "one", "/dev/ttyACM0: one\n"},
      {"a: ", "\r\n Save Failed.\r\nagain\r", "a:  Save Failed.\na: again\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CapturedFile out, err;
    ConsoleOperator op(out.file.get(), err.file.get(), false);
    op.linePrefix = c.prefix;
    // The same text goes through a call that writes to standard output and one that writes to
    // standard error, so both must split and prefix lines alike.
    op.MessageDialog(c.text);
    op.ShowCommProgress(c.text);
    EXPECT_EQ(out.Text(), c.out);
    EXPECT_EQ(err.Text(), c.out);
  }
}

// A script deletes only by the command that says so: --yes confirms a configuration write,
// never the delete offered after it, nor a "Delete" dialog that no delete command opened.
TEST(ConsoleOperator, OnlyADeleteCommandDeletes) {
  CapturedFile out;
  CapturedFile err;
  ConsoleOperator op(out.file.get(), err.file.get(), true);
  std::vector<std::string> answers;
  // The third constructor argument is true here, and the offer is still answered with cancel.
  op.OfferDelete("Succeeded to setup the logger. Would you like to delete all the old logs?",
                 [&](bool ok) { answers.push_back(ok ? "ok" : "cancel"); });
  const auto kind = [&](LogKindChoice choice) {
    answers.push_back(choice == LogKindChoice::Auto   ? "auto"
                      : choice == LogKindChoice::Manu ? "manu"
                                                      : "cancel");
  };
  op.AskDeleteKind("Please make sure to delete the logs from the logger.", kind);
  op.deleteKind = LogKindChoice::Auto;  // the delete command
  op.AskDeleteKind("Please make sure to delete the logs from the logger.", kind);
  EXPECT_EQ(answers, (std::vector<std::string>{"cancel", "cancel", "auto"}));
  // The question is printed even though it is answered without asking.
  EXPECT_NE(out.Text().find("Would you like to delete all the old logs?"), std::string::npos);
}

}  // namespace
}  // namespace datrel
