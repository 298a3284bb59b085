// The texts that the workbook, the PDF table and the CSV file share: dates, times, values by
// their channel's decimals, channel headers, and the conversion of the loggers' 8-bit texts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/result.h"
#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

// Progress of a long export: rows done of all rows; called every few thousand rows and once
// at the end, on the thread that runs the export. Returning false stops the export: it ends as
// cancelled and leaves nothing behind.
using ExportProgress = std::function<bool(std::size_t rowsDone, std::size_t rowsTotal)>;
inline constexpr std::size_t kProgressStep = 4096;

// Reports progress; false when the export is to stop.
inline bool ExportGoesOn(const ExportProgress& progress, std::size_t done, std::size_t total) {
  return !progress || progress(done, total);
}

inline constexpr std::string_view kExportCancelledText =
    "The export was cancelled; nothing was written.";

// GbkToUtf8 and Utf8ToGbk (base/codepage.h) convert the loggers' texts; GBK as Windows-1252 for the PDF's base-14 font; what it cannot hold becomes '?'.
std::string GbkToWinAnsi(std::string_view gbk);

// "YYYY-MM-DD", "hh:mm:ss" and "YYYY-MM-DD hh:mm:ss" of a 14-digit sample time.
std::string DateText(std::string_view sampleTime);
std::string TimeText(std::string_view sampleTime);
std::string DateTimeText(std::string_view sampleTime);

// Writes `value` as the workbook shows it: "%.0f", "%.2f", "%.3f" or "%.1f" for Decimals 0, 2,
// 3 or any other; returns the length. `out` holds at least 64 bytes.
std::size_t FormatWorkbookValue(float value, int decimals, char* out);
// The PDF table's value: "%3.3f", "%3.2f", "%3.1f", or "%3.0f" for any other Decimals.
std::size_t FormatPdfValue(float value, int decimals, char* out);

// The workbook's channel header: tab + unit text, or, where the log file keeps channel names
// (LayoutBUsesChannelNames), tab + name + "-" + unit text (UTF-8).
std::string WorkbookChannelHeader(const LogView& log, std::size_t channel);

// Channels a table may hold: ChannelCount, at most eight.
std::size_t ExportedChannels(const LogView& log);

}  // namespace datrel
