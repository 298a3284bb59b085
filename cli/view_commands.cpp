/*
 * Carries out the export, query and convert commands on one log file. Each command checks its
 * arguments before it loads the log into a LogDataSet, then puts a GraphDocument over it, sets the
 * display options and has the document compute or query. What is written or printed comes from the
 * document's view, not from the loaded data directly. The log and the current-file record are
 * local to the command and declared before the document that is built on them. The return value is
 * the exit code, and messages are printed here.
 */
#include "cli/view_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/shown_text.h"
#include "cli/console_operator.h"
#include "config/settings.h"
#include "export/csv_export.h"
#include "export/pdf_export.h"
#include "export/xlsx_export.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "views/conversion.h"
#include "views/graph_document.h"
#include "views/graph_image.h"
#include "views/time_query.h"

namespace datrel::cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
// Returned through Usage; a command that has already printed its complete explanation returns
// kExitUsageSaid instead.
constexpr int kExitUsage = 2;

// Operator texts carry "\r\n" line breaks.
void PrintText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a line feed is dropped: "a\r\nb" prints as two lines,
    // and a lone "\r" stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  std::printf("%s\n", out.c_str());
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "datrel-cli: %s\n", problem.c_str());
  return kExitUsage;
}

// The values come from a default-constructed Settings. They are given by position, so they must
// keep the order of the fields in StatisticsOptions.
StatisticsOptions DisplayOptions() {
  const Settings defaults;
  return {defaults.ShowDewPoint, defaults.ShowTHCombined};
}

// What one export writes: the log with its statistics and the options of the command.
struct ExportRequest {
  // The view and the statistics are held by reference, so a request is good only for the duration
  // of the write call and must not be stored.
  const LogView& log;
  const LogStatistics& stats;
  std::string out;
  int width = 0;
  int height = 0;
};

int ExportBmp(const ExportRequest& request) {
  // The path may differ from the one typed, so both saving and the success message use the
  // adjusted one.
  const std::string path = BmpPathWithEnding(request.out);
  const QImage image =
      RenderGraphImage(request.log, request.stats, QSize(request.width, request.height));
  const BmpWriteResult written = SaveImageAsBmp(path, image);
  if (!written.ok()) {
    std::printf("%s\n", written.text().c_str());
    return kExitFailed;
  }
  std::printf("Save logs to %s successfully!\n", path.c_str());
  return kExitDone;
}

// The table exports of export/: each has write(log, path) and successText(). Ctrl+C stops
// one at its next progress step, and it leaves no file behind.
template <typename Exporter>
int ExportTable(const ExportRequest& request) {
  Exporter exporter;
  // The guard lives as long as the exporter is writing, and the progress callback asks it at each
  // step; returning false tells the exporter to stop.
  const StopOnInterrupt interrupt;
  exporter.onProgress = [&](std::size_t, std::size_t) { return !interrupt.Requested(); };
  if (const Status written = exporter.write(request.log, request.out); !written) {
    std::printf("%s\n", ConsoleText(written.text()).c_str());
    return kExitFailed;
  }
  std::printf("%s\n", exporter.successText().c_str());
  return kExitDone;
}

// RunExport finds the option in the table and calls its function through the pointer, so a new
// format needs one more row and no change to the argument loop.
struct ExportFormat {
  const char* option;
  int (*write)(const ExportRequest&);
  bool takesSize;
};

// One row per format of `export`.
const ExportFormat kExportFormats[] = {
    {"--bmp", ExportBmp, true},
    {"--xlsx", ExportTable<XlsxExporter>, false},
    {"--pdf", ExportTable<PdfExporter>, false},
    {"--csv", ExportTable<CsvExporter>, false},
};

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

// "1024x768" gives 1024 and 768. The outputs are set only when the whole text is accepted, so a
// refused size leaves the defaults as they were.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  char* end = nullptr;
  const long w = std::strtol(text.c_str(), &end, 10);
  // The width's digits must reach exactly to the "x". An empty width, as in "x768", passes here as
  // 0 and is refused by the range test.
  if (end != text.c_str() + x) return false;
  const long h = std::strtol(text.c_str() + x + 1, &end, 10);
  // The first test refuses trailing text such as "800x600x2", the second a missing height as in
  // "1024x".
  if (*end != '\0' || x + 1 >= text.size()) return false;
  // The range is tested on the long values, before the casts to int could lose anything.
  if (w < 16 || h < 16 || w > 16384 || h > 16384) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Reads a log file as the file list opens it; prints why when it cannot.
bool Load(const std::string& path, LogDataSet& log) {
  if (const LogFileResult result = LoadLogFile(path, log); !result.ok()) {
    std::printf("%s\n", ConsoleText(result.text()).c_str());
    return false;
  }
  return true;
}

// "YYYY-MM-DD hh:mm:ss" as a date number and a time number.
bool ParseMoment(const std::string& text, std::uint32_t& date, std::uint32_t& time) {
  int y, mo, d, h, mi, s;
  char tail;
  // The final %c detects trailing text: a complete moment fills six fields, one more character
  // makes it seven, and "2024-05-01 08:00" stops at five.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
    return false;
  }
  // %2d also accepts a sign, so "-1" can arrive as an hour, minute or second and the lower bounds
  // are needed. The year bound refuses years written with fewer than four digits.
  if (y < 1000 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0) {
    return false;
  }
  date = QueryDateFromText(QueryDateText(y, mo, d));
  time = QueryTimeValue(h, mi, s);
  return true;
}

void PrintRows(const LogView& log) {
  for (std::uint32_t row = 0; row < log.SampleCount(); ++row) {
    const std::string_view t = log.SampleTime(row);
    std::printf("%s", SampleTimeText(t).c_str());
    const auto values = log.SampleValues(row);
    // Both bounds apply, so a channel count above kMaxChannels does not lead past the channels or
    // values.
    for (std::uint32_t k = 0; k < log.ChannelCount && k < kMaxChannels; ++k) {
      const int decimals = log.channels[k].Decimals;
      // Only 2 and 3 decimals are taken from the channel; any other setting, 0 included, prints
      // one decimal.
      std::printf("\t%.*f", decimals == 3 || decimals == 2 ? decimals : 1,
                  static_cast<double>(values[k]));
    }
    std::printf("\n");
  }
}

}  // namespace

int RunExport(const FileCommandContext& context) {
  const auto& args = context.args;
  if (args.empty()) return Usage("export needs a log file");
  const ExportFormat* format = nullptr;
  std::string out;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  bool sizeGiven = false;
  // The log file is argument 0, so options start at 1. They may come in any order, and a repeated
  // --size overrides the earlier one.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--size") {
      if (i + 1 >= args.size() || !ParseSize(args[i + 1], width, height)) {
        return Usage("--size takes WIDTHxHEIGHT, each 16 to 16384");
      }
      sizeGiven = true;
      ++i;
      continue;
    }
    const ExportFormat* found = nullptr;
    for (const ExportFormat& f : kExportFormats) {
      if (args[i] == f.option) found = &f;
    }
    if (!found) return Usage("export does not take " + args[i]);
    // This also refuses the same format given twice, so there is only ever one output path.
    if (format) return Usage("export writes one format at a time");
    if (i + 1 >= args.size()) return Usage(std::string(found->option) + " needs an output file");
    format = found;
    out = args[++i];
  }
  if (!format) return Usage("export needs a format and an output file, e.g. --bmp OUT");
  // Tested after the loop because --size may stand before the format it belongs to.
  if (sizeGiven && !format->takesSize) return Usage(std::string(format->option) + " takes no --size");

  LogDataSet log;
  if (!Load(args[0], log)) return kExitFailed;
  CurrentLogFile current{"", args[0]};
  GraphDocument document(log, current);
  // The options must be in place before Recompute, which works out the statistics the exporter
  // receives.
  document.Options() = DisplayOptions();
  document.Recompute();
  return format->write({document.View(), document.Stats(), out, width, height});
}

int RunQuery(const FileCommandContext& context) {
  const auto& args = context.args;
  if (args.empty()) return Usage("query needs a log file");
  TimeQuery query;
  bool from = false, to = false;
  std::string out, fromText, toText;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Every option of query takes a value, so one test covers them all and the increments below
    // stay inside the list.
    if (i + 1 >= args.size()) return Usage(args[i] + " needs a value");
    if (args[i] == "--from") {
      fromText = args[++i];
      from = ParseMoment(fromText, query.fromDate, query.fromTime);
      if (!from) return Usage("--from takes \"YYYY-MM-DD hh:mm:ss\"");
    } else if (args[i] == "--to") {
      toText = args[++i];
      to = ParseMoment(toText, query.toDate, query.toTime);
      if (!to) return Usage("--to takes \"YYYY-MM-DD hh:mm:ss\"");
    } else if (args[i] == "--out") {
      out = args[++i];
    } else {
      return Usage("query does not take " + args[i]);
    }
  }
  if (!from || !to) return Usage("query needs --from and --to");
  // Dates the wrong way round have the query's own message; a day's times the wrong way round
  // would only find nothing, as if the log had no rows there.
  if (query.toDate == query.fromDate && query.toTime < query.fromTime) {
    // Usage is called for its message alone; its return value is dropped in favour of
    // kExitUsageSaid.
    Usage("query: --from " + fromText + " lies after --to " + toText);
    return kExitUsageSaid;
  }

  // The range is checked before loading, so a bad one is reported even when the log file cannot be
  // read.
  if (!QueryDatesValid(query)) {
    PrintText(std::string(kSelectDateText));
    return kExitUsageSaid;
  }
  LogDataSet log;
  if (!Load(args[0], log)) return kExitFailed;
  CurrentLogFile current{"", args[0]};
  GraphDocument document(log, current);
  document.Options() = DisplayOptions();
  const QueryOutcome outcome = document.Query(query);
  // Any outcome other than Restricted leaves no selection to print, only a message. Apart from bad
  // dates it still counts as done, so a script does not see a failure.
  if (outcome.status != QueryStatus::Restricted) {
    PrintText(outcome.message);
    return outcome.status == QueryStatus::BadDates ? kExitUsageSaid : kExitDone;
  }
  // The view is taken after the query, so its row count and the rows printed or saved are those of
  // the selected period.
  const LogView shown = document.View();
  const LogStatistics& stats = document.Stats();
  std::printf("Rows: %u\n", shown.SampleCount());
  std::printf("Begin: %s\n", ShownText(stats.BeginTime).c_str());
  std::printf("End: %s\n", ShownText(stats.EndTime).c_str());
  // Without --out the rows follow the header on standard output; with it they go to the file and
  // only the path is printed.
  if (out.empty()) {
    PrintRows(shown);
    return kExitDone;
  }
  if (const LogFileResult saved = SaveLayoutB(out, shown); !saved.ok()) {
    std::printf("%s\n", saved.text().c_str());
    return kExitFailed;
  }
  std::printf("Saved: %s\n", ShownText(out).c_str());
  return kExitDone;
}

int RunConvert(const FileCommandContext& context) {
  const auto& args = context.args;
  if (args.size() != 1) return Usage("convert takes one log file");
  LogDataSet log;
  if (!Load(args[0], log)) return kExitFailed;
  CurrentLogFile current{"", args[0]};
  GraphDocument document(log, current);
  document.Options() = DisplayOptions();
  document.Recompute();
  if (!CanConvertToFahrenheit(document.View())) {
    // The refusal has two causes, told apart by the log's Convertible flag: channels that are not
    // all in Celsius, or a log that has been converted before.
    std::printf(log.Convertible ? "Only logs whose channels are all in Celsius can be converted.\n"
                                : "This log is already converted.\n");
    return kExitFailed;
  }
  // `current` goes in naming the source file and is read below for the path of the saved one, so
  // the conversion has to update it.
  const ConversionOutcome outcome = ConvertToFahrenheit(document.View(), context.logRoot, current);
  if (!outcome.saved()) {
    PrintText(outcome.dialogText);
    // The dialog text goes to standard output; the status text, if there is one, goes to standard
    // error.
    if (!outcome.status.text().empty()) {
      std::fprintf(stderr, "datrel-cli: %s\n", outcome.status.text().c_str());
    }
    return kExitFailed;
  }
  // The prompt goes to standard error, so standard output holds just the "Saved:" line for a
  // script to read.
  std::fprintf(stderr, "%s\n", outcome.statusPrompt.c_str());
  std::printf("Saved: %s\n", ShownText(current.CurrentFilePath).c_str());
  return kExitDone;
}

}  // namespace datrel::cli
