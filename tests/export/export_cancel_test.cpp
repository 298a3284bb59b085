// A long export stopped in the middle, or one the disk cannot take: it ends as cancelled or
// names the cause, leaves no file or temporary file behind, and an earlier file of the same name
// keeps its bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "export/csv_export.h"
#include "export/pdf_export.h"
#include "export/report_export.h"
#include "export/xlsx_export.h"
#include "tests/export/export_fixtures.h"
#include "tests/file_size_limit.h"

namespace datrel {
namespace {

using test::MakeLog;
using test::TempFolder;

// Writes `log` to `path` with `progress`, by one of the file exports.
using FileExport = std::function<Status(const LogDataSet& log, const std::string& path,
                                        const ExportProgress& progress)>;

template <typename Exporter>
FileExport By() {
  return [](const LogDataSet& log, const std::string& path, const ExportProgress& progress) {
    Exporter exporter;
    exporter.onProgress = progress;
    return exporter.write(log, path);
  };
}

FileExport ByReport() {
  return [](const LogDataSet& log, const std::string& path, const ExportProgress& progress) {
    ReportExporter exporter;
    exporter.onProgress = progress;
    return exporter.write(log, "long.dtrl", path);
  };
}

TEST(ExportCancel, StoppedInTheMiddleLeavesNothingAndKeepsTheEarlierFile) {
  struct Case {
    const char* name;
    FileExport write;
    const char* file;
  };
  const Case cases[] = {
      {"workbook, row by row in constant memory", By<XlsxExporter>(), "long.xlsx"},
      {"PDF", By<PdfExporter>(), "long.pdf"},
      {"report, page by page", ByReport(), "report.pdf"},
      {"CSV", By<CsvExporter>(), "long.csv"},
  };
  // Long enough for the workbook's constant-memory writer and several progress steps.
  const auto log = MakeLog(4, XlsxExporter::kConstantMemoryRows + 3 * kProgressStep);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = (folder / c.file).string();
    {
      std::ofstream earlier(path, std::ios::binary);
      earlier << "an earlier export";
    }
    std::size_t calls = 0;
    std::size_t stoppedAt = 0;
    const Status status = c.write(*log, path, [&](std::size_t done, std::size_t total) {
      EXPECT_EQ(total, log->SampleCount());
      ++calls;
      if (done < total / 2) return true;
      stoppedAt = done;
      return false;
    });
    EXPECT_TRUE(status.Is(FailureKind::Cancelled)) << status.text();
    EXPECT_EQ(status.text(), kExportCancelledText);
    EXPECT_GT(calls, 2u);
    EXPECT_GE(stoppedAt, log->SampleCount() / 2);
    EXPECT_LT(stoppedAt, log->SampleCount());
    EXPECT_EQ(test::ReadText(path), "an earlier export");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{c.file});  // no temporary file left

    // Not stopped, the same export replaces the earlier file.
    ASSERT_TRUE(c.write(*log, path, {}));
    EXPECT_NE(test::ReadText(path), "an earlier export");
  }
}

// A disk that cannot take the document (a file size limit fails the write as a full disk does):
// the text names the file and the system's cause.
TEST(ExportOnAFullDisk, TheFileAndTheCauseAreNamed) {
  struct Case {
    const char* name;
    FileExport write;
    const char* file;
    const char* cause;
  };
  const Case cases[] = {
      {"workbook", By<XlsxExporter>(), "full.xlsx", ": writing failed: File too large."},
      {"PDF", By<PdfExporter>(), "full.pdf", ": writing failed: File too large."},
      {"CSV", By<CsvExporter>(), "full.csv", ": File too large."},
  };
  const auto log = MakeLog(2, 5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = (folder / c.file).string();
    Status status;
    {
      const test::FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.set());
      status = c.write(*log, path, {});
    }
    EXPECT_TRUE(status.Is(FailureKind::Io));
    EXPECT_EQ(status.text(), "Cannot write " + path + c.cause);
    EXPECT_TRUE(folder.Names().empty());
  }
}

}  // namespace
}  // namespace datrel
