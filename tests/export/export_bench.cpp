// Timings of the exports for a 140,000-row, 4-channel log (not a test):
//   build/tests/export/export_bench
// The PostgreSQL export runs when DATREL_TEST_PG_HOST and its siblings name a server
// (scripts/with-postgres build/tests/export/export_bench).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "export/database_export.h"
#include "export/pdf_export.h"
#include "export/report_export.h"
#include "export/xlsx_export.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/odbc_query.h"

namespace datrel {
namespace {

// Also the row count both database benchmarks expect back. MakeLog spaces rows 61 seconds apart,
// so all 140,000 times differ and none can collide in a table keyed by time.
constexpr std::size_t kRows = 140000;
constexpr std::size_t kChannels = 4;

// Built on the first call and kept until the process ends, so the benchmarks share one log and
// must not change it. The serial fills the ten characters MakeLog copies, and the PostgreSQL table
// name below carries the same serial.
const LogDataSet& BigLog() {
  static const std::unique_ptr<LogDataSet> log = test::MakeLog(kChannels, kRows, "BENCH00001");
  return *log;
}

void BM_Workbook(benchmark::State& state) {
  test::TempFolder folder;
  for (auto _ : state) {
    XlsxExporter exporter;
    if (const Status written = exporter.write(BigLog(), (folder / "bench.xlsx").string()); !written) state.SkipWithError(written.text().c_str());
  }
}
// Real time is reported because CPU time would leave out waiting for the disk.
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdf(benchmark::State& state) {
  test::TempFolder folder;
  for (auto _ : state) {
    PdfExporter exporter;
    if (const Status written = exporter.write(BigLog(), (folder / "bench.pdf").string()); !written) state.SkipWithError(written.text().c_str());
  }
}
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Report(benchmark::State& state) {
  test::TempFolder folder;
  for (auto _ : state) {
    ReportExporter exporter;
    if (const Status written = exporter.write(BigLog(), "bench.dtrl", (folder / "report.pdf").string()); !written) {
      state.SkipWithError(written.text().c_str());
    }
  }
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite(benchmark::State& state) {
  test::TempFolder folder;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts without the previous database file. The clock is stopped here so that
    // removing the file and working out the target are not counted.
    std::filesystem::remove(folder / "stratum8.db");
    const Result<DatabaseTarget> target = DatabaseTargetFor({0, "", "", ""}, folder.path().string(), "");
    state.ResumeTiming();
    const Result<DatabaseExport> written = DatabaseExporter().write(BigLog(), *target);
    // An export that succeeds but stores fewer than kRows rows is reported as an error too, with
    // its own message. The failure text is read only when there is no result.
    if (!written || written->counts.written != kRows) {
      state.SkipWithError((written ? written->messageText : written.failure().text).c_str());
    }
  }
}
BENCHMARK(BM_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Postgres(benchmark::State& state) {
  const char* host = std::getenv("DATREL_TEST_PG_HOST");
  if (!host) {
    state.SkipWithError("no PostgreSQL server (run under scripts/with-postgres)");
    for (auto _ : state) {
    }
    return;
  }
  // Only the host is tested above, so the other four variables must be set along with it. The
  // braces let the password contain a semicolon, which would otherwise end the field.
  const std::string connection = std::string("DRIVER={PostgreSQL Unicode};Servername=") + host +
                                 ";Port=" + std::getenv("DATREL_TEST_PG_PORT") + ";Database=" +
                                 std::getenv("DATREL_TEST_PG_DATABASE") + ";UID=" +
                                 std::getenv("DATREL_TEST_PG_USER") + ";PWD={" +
                                 std::getenv("DATREL_TEST_PG_PASSWORD") + "}";
  test::OdbcSession admin(connection);
  DatabaseTarget target{false, connection, ""};
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh, empty table for each iteration, made outside the timing. Rows left by the previous
    // iteration would hold the same primary keys.
    admin.Run("DROP TABLE IF EXISTS logs_BENCH00001");
    admin.Run("CREATE TABLE logs_BENCH00001 (LOGS_TIME varchar(19) PRIMARY KEY, LOGS_CHONE real, LOGS_CHTWO real)");
    state.ResumeTiming();
    const Result<DatabaseExport> written = DatabaseExporter().write(BigLog(), target);
    if (!written || written->counts.written != kRows) {
      state.SkipWithError((written ? written->messageText : written.failure().text).c_str());
    }
  }
}
BENCHMARK(BM_Postgres)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace datrel

BENCHMARK_MAIN();
