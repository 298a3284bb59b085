// The commands on log files: show, report, import, db-export, and export, query and convert,
// which the views' code runs.
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "base/shown_text.h"
#include "cli/cli_commands.h"
#include "cli/console_operator.h"
#include "cli/summary_output.h"
#include "cli/view_commands.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "export/csv_export.h"
#include "export/database_export.h"
#include "export/pdf_export.h"
#include "export/report_export.h"
#include "export/workbook_import.h"
#include "export/xlsx_export.h"
#include "logdata/log_data_set.h"
#include "logdata/log_file.h"
#include "views/statistics.h"

namespace datrel::cli {
namespace {

// The display options of a first start: the CLI reads no settings file.
StatisticsOptions DefaultDisplayOptions() {
  const Settings settings;
  // The two values are matched to the fields of StatisticsOptions by position, so their order
  // matters.
  return {settings.ShowDewPoint, settings.ShowTHCombined};
}

}  // namespace

// Prints a log's summary as text or JSON. The path has to come first; the options after it are
// checked only once the file is open, because the limits are read against the log.
int RunShow(const CliOptions& options, QCoreApplication&) {
  if (options.args.empty()) return Usage("show needs a log file");
  const std::string path = options.args[0];
  LogDataSet log;
  if (const LogFileResult result = OpenDocumentFile(path, log); !result.ok()) {
    std::printf("%s\n", ConsoleText(result.text()).c_str());
    return kExitFailed;
  }
  std::vector<std::string> args(options.args.begin() + 1, options.args.end());
  // Has to run before the loop below, which refuses whatever is left in args other than --rows and
  // --json.
  if (const std::string problem = cli::TakeLimitOptions(args, log); !problem.empty()) {
    return Usage(problem.c_str());
  }
  bool rows = false, json = false;
  for (const std::string& arg : args) {
    if (arg == "--rows") {
      rows = true;
    } else if (arg == "--json") {
      json = true;
    } else {
      return Usage(("show takes --rows, --json and --limit, not " + arg).c_str());
    }
  }
  if (json && rows) return Usage("show prints --rows or --json, not both");
  const LogSummary summary = SummarizeLog(log);
  // JSON is complete at this point: it returns before the view and its statistics are built, so no
  // text line mixes with it.
  if (json) {
    std::printf("%s\n", cli::SummaryJson(path, log, summary).c_str());
    return kExitDone;
  }
  // The range runs from 0 to the sample count, so the statistics cover the whole log.
  const LogView shown(log, {0, log.SampleCount()}, DefaultDisplayOptions());
  const LogStatistics stats = RecomputeStatistics(shown);
  // What the file holds is shown escaped: a name cannot forge lines or drive the terminal.
  std::printf("File: %s\n", ShownText(path).c_str());
  std::printf("LoggerId: %s\n", ShownGbkText(log.identity.LoggerIdText()).c_str());
  std::printf("Name: %s\n", ShownGbkText(log.identity.NameText()).c_str());
  std::printf("ModelCode: %d\n", log.identity.ModelCode);
  std::printf("ChannelCount: %u\n", shown.ChannelCount);
  std::printf("Rows: %u\n", log.SampleCount());
  for (const std::string& line : cli::MarkTextLines(log)) std::printf("%s\n", ShownText(line).c_str());
  std::printf("LayoutMode: %u\n", shown.LayoutMode);
  // Without valid statistics the begin and end lines are left out, and the channels below print
  // their label alone.
  if (stats.Valid) {
    std::printf("Begin: %s\n", ShownText(stats.BeginTime).c_str());
    std::printf("End: %s\n", ShownText(stats.EndTime).c_str());
  }
  // The second bound holds the index under kMaxChannels whatever channel count the log states; the
  // row loop below keeps the same limit.
  for (std::uint32_t ch = 0; ch < shown.ChannelCount && ch < kMaxChannels; ++ch) {
    const ChannelInfo& info = log.channels[ch];
    std::printf("Channel[%u]: %s", ch, ShownGbkText(info.AxisLabel).c_str());
    if (stats.Valid) {
      std::printf(" min %s max %s average %s", cli::ShownValueText(stats.StatMin[ch], info.Decimals).c_str(),
                  cli::ShownValueText(stats.StatMax[ch], info.Decimals).c_str(),
                  cli::ShownValueText(stats.StatAverage[ch], info.Decimals).c_str());
    }
    std::printf("\n");
  }
  for (const std::string& line : cli::SummaryTextLines(log, summary)) std::printf("%s\n", ShownText(line).c_str());
  if (rows) {
    // One line for a sample: its time, then a tab and a value for each channel, written with that
    // channel's own decimals.
    for (std::uint32_t k = 0; k < log.SampleCount(); ++k) {
      const std::string_view t = log.SampleTime(k);
      std::printf("%s", SampleTimeText(t).c_str());
      const auto values = log.SampleValues(k);
      for (std::uint32_t ch = 0; ch < shown.ChannelCount && ch < kMaxChannels; ++ch) {
        std::printf("\t%s", cli::ShownValueText(values[ch], log.channels[ch].Decimals).c_str());
      }
      std::printf("\n");
    }
  }
  return kExitDone;
}

// Writes the PDF report in two passes over the arguments: the first checks their shape and finds
// the output name, the second, after loading, applies the limits to the log.
int RunReport(const CliOptions& options, QCoreApplication&) {
  if (options.args.empty()) return Usage("report needs a log file");
  const std::string path = options.args[0];
  std::vector<std::string> args(options.args.begin() + 1, options.args.end());
  // Wrong usage is told before the file is read; the channels of --limit need the log.
  std::string out;
  // Walks option and value in pairs. In "--limit X --pdf out.pdf" it checks index 0, skips X, and
  // takes out.pdf at index 2; a value that looks like an option is still taken as a value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--pdf" && args[i] != "--limit") {
      return Usage(("report takes --pdf and --limit, not " + args[i]).c_str());
    }
    if (i + 1 == args.size()) return Usage((args[i] + " needs a value").c_str());
    if (args[i] == "--pdf") {
      if (!out.empty()) return Usage("report writes one PDF");
      out = args[i + 1];
      // An empty name is refused here, so an empty `out` can stand for "--pdf not given yet" in
      // the checks before and after.
      if (out.empty()) return Usage("--pdf needs a file name");
    }
    ++i;
  }
  if (out.empty()) return Usage("report needs --pdf OUT");
  LogDataSet log;
  if (const LogFileResult result = OpenDocumentFile(path, log); !result.ok()) {
    std::printf("%s\n", ConsoleText(result.text()).c_str());
    return kExitFailed;
  }
  // Gets the full list, --pdf included; what it leaves in args is not looked at again.
  if (const std::string problem = cli::TakeLimitOptions(args, log); !problem.empty()) {
    return Usage(problem.c_str());
  }
  ReportExporter exporter;
  const StopOnInterrupt interrupt;
  // Returning false asks the exporter to stop. The callback refers to `interrupt`, so the export
  // has to run while that object lives.
  exporter.onProgress = [&](std::size_t, std::size_t) { return !interrupt.Requested(); };
  // The report is given the bare file name, without the folders of the path.
  const std::string fileName = std::filesystem::path(path).filename().string();
  if (const Status written = exporter.write(log, fileName, out); !written) {
    std::printf("%s\n", ConsoleText(written.text()).c_str());
    return kExitFailed;
  }
  std::printf("Saved: %s\n", ShownText(exporter.path()).c_str());
  return kExitDone;
}

// A log file as the file list opens it. Empty when loaded, otherwise why not. It touches nothing
// shared: the watch runs it on its export thread.
std::string LoadForExport(const std::string& path, LogDataSet& log) {
  // The caller owns `log` and tests the returned text: only an empty one means that the log may be
  // used.
  if (const LogFileResult result = LoadLogFile(path, log); !result.ok()) return result.text();
  return {};
}

int RunImport(const CliOptions& options, QCoreApplication&) {
  if (options.args.size() != 1) return Usage("import takes one workbook");
  // An import starts from no open log, so an empty one is passed in its place.
  const LogDataSet none;
  const Result<ImportedLog> imported = ImportWorkbook(options.args[0], none, LogRootOf(options));
  if (!imported) {
    std::printf("%s\n", ConsoleText(imported.failure().text).c_str());
    return kExitFailed;
  }
  std::printf("%s\n", ConsoleText(imported->messageText).c_str());
  std::printf("Saved: %s\n", ShownText(imported->file.CurrentFilePath).c_str());
  return kExitDone;
}

// Sends one log to the database. The first argument is the log; the rest may only be --odbc-ini
// with its path.
int RunDbExport(const CliOptions& options, QCoreApplication&) {
  if (options.args.empty()) return Usage("db-export needs a log file");
  // The file in the configuration folder is the default. If --odbc-ini is given more than once,
  // the last path wins.
  std::string connectionFile = options.configDir + "/" + std::string(kOdbcFileName);
  for (std::size_t i = 1; i < options.args.size(); ++i) {
    if (options.args[i] != "--odbc-ini" || i + 1 >= options.args.size()) {
      return Usage(("db-export takes --odbc-ini PATH, not " + options.args[i]).c_str());
    }
    connectionFile = options.args[++i];
  }
  LogDataSet log;
  if (const std::string problem = LoadForExport(options.args[0], log); !problem.empty()) {
    std::printf("%s\n", ConsoleText(problem).c_str());
    return kExitFailed;
  }
  Settings settings;
  // A failure here is only a warning on standard error: the export is still tried with the
  // password that `settings` then holds.
  if (const Status loaded = LoadSecrets(options.configDir, settings); !loaded) {
    std::fprintf(stderr, "datrel-cli: %s\n", loaded.text().c_str());
  }
  DatabaseExporter exporter;
  const StopOnInterrupt interrupt;
  exporter.onProgress = [&](std::size_t, std::size_t) { return !interrupt.Requested(); };
  const Result<DatabaseExport> written =
      exporter.write(log, connectionFile, LogRootOf(options), settings.DatabasePassword);
  std::printf("%s\n", ConsoleText(written ? written->messageText : written.failure().text).c_str());
  // An export that skipped something prints its message like a full one but exits as failed, so a
  // script can notice it.
  return written && written->counts.skipped == 0 ? kExitDone : kExitFailed;
}

namespace {

cli::FileCommandContext FileContext(const CliOptions& options) {
  return {LogRootOf(options), options.args};
}

// Turns a file command's status into the process's exit status. kExitUsageSaid becomes kExitUsage
// without the usage text, kExitUsage prints that text first, and other values pass unchanged.
int FileCommandExit(int status) {
  if (status == cli::kExitUsageSaid) return kExitUsage;
  if (status == kExitUsage) std::fputs(kUsage, stderr);
  return status;
}

}  // namespace

// Like the two commands below, it hands the arguments on unchecked; the function it calls has to
// judge them.
int RunExportCommand(const CliOptions& options, QCoreApplication&) {
  return FileCommandExit(cli::RunExport(FileContext(options)));
}

int RunQueryCommand(const CliOptions& options, QCoreApplication&) {
  return FileCommandExit(cli::RunQuery(FileContext(options)));
}

int RunConvertCommand(const CliOptions& options, QCoreApplication&) {
  return FileCommandExit(cli::RunConvert(FileContext(options)));
}

}  // namespace datrel::cli
