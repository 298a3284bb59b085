// Writes the 140,000-row, 4-channel benchmark log as a workbook, for timing the whole process
// against another writer of the same cells (workbook_same_cells.py):
//   workbook_timing OUT.xlsx
#include <cstdio>

#include "export/xlsx_export.h"
#include "tests/export/export_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: workbook_timing OUT.xlsx\n");
    return 2;
  }
  const auto log = datrel::test::MakeLog(4, 140000, "BENCH00001");
  datrel::XlsxExporter exporter;
  if (const datrel::Status written = exporter.write(*log, argv[1]); !written) {
    std::fprintf(stderr, "%s\n", written.text().c_str());
    return 1;
  }
  return 0;
}
