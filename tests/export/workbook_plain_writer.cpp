// The yardstick of the workbook export's speed: the same cells as workbook_timing writes (texts,
// numbers, formats, column widths, row height), written straight with libxlsxwriter in its
// constant-memory mode, with nothing of the project in between. Time the two side by side:
//   farm-bench 'workbook_timing A.xlsx' 'workbook_plain_writer B.xlsx'
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Exit codes are 2 for a wrong argument count, 1 when the workbook cannot be created or closed,
// and 0 on success, so a timing run can tell a finished book from a failed one.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: workbook_plain_writer OUT.xlsx\n");
    return 2;
  }
  constexpr int kRows = 140000;
  constexpr int kChannels = 4;
  const char* units[kChannels] = {"\toC", "\t%RH", "\tDP", "\toC"};
  lxw_workbook_options options{};
  // In this mode libxlsxwriter keeps only the current row in memory and flushes it when a later
  // one begins. Cells must therefore be written in rising row order: rows 0 to 3 first, then the
  // samples.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(argv[1], &options);
  if (!book) return 1;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  // The workbook owns the formats made here and frees them in workbook_close, so none is released
  // by hand. A null number keeps the default number format, which the text cells use.
  const auto format = [&](const char* number) {
    lxw_format* f = workbook_add_format(book);
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_font_name(f, "\xE5\xAE\x8B\xE4\xBD\x93");
    format_set_font_size(f, 11);
    if (number) format_set_num_format(f, number);
    return f;
  };
  lxw_format* text = format(nullptr);
  lxw_format* count = format("0");
  lxw_format* value = format("0.0");
  // The value as its one-decimal text shows it.
  const auto valueOf = [](int k, int ch) {
    // The sum is taken in double and narrowed to float before printing. For k = 1 and ch = 0 it
    // gives 5.37, shown as "5.4", so the cell holds 5.4.
    const float raw = static_cast<float>((ch + 1) * 10.0 + k * 0.37 - 5.0);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(raw));
    return std::strtod(shown, nullptr);
  };
  worksheet_set_default_row(sheet, 21, LXW_FALSE);
  const double widths[3 + kChannels] = {16, 13, 10, 9, 9, 9, 9};
  for (int col = 0; col < 3 + kChannels; ++col) {
    worksheet_set_column(sheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), widths[col], text);
  }
  worksheet_write_string(sheet, 0, 0, "Logger Name:", text);
  worksheet_write_string(sheet, 0, 1, "Cold Room 2", text);
  worksheet_write_string(sheet, 1, 0, "Serial Number:", text);
  worksheet_write_string(sheet, 1, 1, "BENCH00001", text);
  worksheet_write_string(sheet, 2, 0, "Logs Amount:", text);
  worksheet_write_number(sheet, 2, 1, kRows, count);
  const char* headers[3] = {"SN", "DATE", "TIME"};
  for (int col = 0; col < 3; ++col) worksheet_write_string(sheet, 3, static_cast<lxw_col_t>(col), headers[col], text);
  for (int ch = 0; ch < kChannels; ++ch) {
    worksheet_write_string(sheet, 3, static_cast<lxw_col_t>(3 + ch), units[ch], text);
  }
  char date[16], clock[16];
  for (int k = 0; k < kRows; ++k) {
    // Samples lie 61 seconds apart, so minutes and seconds both change from row to row: k = 0
    // gives 00:00:00 and k = 1 gives 00:01:01.
    const std::time_t when = 1514764800 + static_cast<std::time_t>(k) * 61;
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    std::strftime(date, sizeof date, "%Y-%m-%d", &parts);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
    // Row numbers count from zero here, so sample 0 goes to row 4, which the sheet shows as row 5,
    // right below the headers.
    const auto row = static_cast<lxw_row_t>(4 + k);
    worksheet_write_number(sheet, row, 0, k + 1, count);
    worksheet_write_string(sheet, row, 1, date, text);
    worksheet_write_string(sheet, row, 2, clock, text);
    for (int ch = 0; ch < kChannels; ++ch) {
      worksheet_write_number(sheet, row, static_cast<lxw_col_t>(3 + ch), valueOf(k, ch), value);
    }
  }
  // Closing assembles the file on disk and frees the book with its sheet and formats, so a failure
  // to write the file shows up in this result.
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
