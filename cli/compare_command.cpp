// datrel-cli compare: one channel of several logs over one period, as JSON, CSV or a report.
#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/shown_text.h"
#include "cli/cli_commands.h"
#include "cli/console_operator.h"
#include "cli/summary_output.h"
#include "export/comparison_export.h"
#include "logdata/log_data_set.h"
#include "logdata/log_file.h"
#include "views/compared_log.h"
#include "views/log_comparison.h"

namespace datrel::cli {
namespace {

// None stands for "no output asked for yet": ReadRequest uses it to refuse a second output option
// and to refuse a request that ends without one.
enum class Output { None, Json, Pdf, Csv };

// What ReadRequest makes of the arguments. A bound of `period` that was not given stays empty and
// leaves that side open; `out` stays empty for Json, which goes to standard output.
struct CompareRequest {
  std::vector<std::string> files;
  std::size_t channel = 0;
  ComparisonPeriod period;
  AlarmLimits limits;
  Output output = Output::None;
  std::string out;
};

// Empty when the arguments make a request, otherwise what is wrong with them.
std::string ReadRequest(const std::vector<std::string>& args, CompareRequest& r) {
  // Kept as text until the loop ends, because the limits belong to the compared channel and
  // --channel may follow --limit on the command line.
  std::optional<std::string> limitText;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A single dash does not make an option: "-x" is taken as a file name, while a bare "--" goes
    // on and is refused below.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      r.files.push_back(arg);
      continue;
    }
    if (arg == "--json") {
      if (r.output != Output::None) return "compare writes one of --json, --pdf and --csv";
      r.output = Output::Json;
      continue;
    }
    // The name is checked before the value, so an unknown option at the end is reported as unknown
    // and not as lacking a value.
    if (arg != "--channel" && arg != "--from" && arg != "--to" && arg != "--limit" && arg != "--pdf" &&
        arg != "--csv") {
      return "compare does not take " + arg;
    }
    if (i + 1 == args.size()) return arg + " needs a value";
    // Stepping `i` here consumes the value, which the next round would otherwise take for a log
    // file.
    const std::string& value = args[++i];
    if (arg == "--channel") {
      // No log is loaded yet, so only the program's own maximum can be checked here; RunCompare
      // checks the number against each log's channels.
      int k = -1;
      if (!ParseInt(value, k) || k < 0 || k >= static_cast<int>(kMaxChannels)) {
        return "--channel takes a channel number from 0 to " + std::to_string(kMaxChannels - 1) + ", not \"" +
               value + "\"";
      }
      r.channel = static_cast<std::size_t>(k);
    } else if (arg == "--from" || arg == "--to") {
      const std::optional<std::int64_t> t = MomentSeconds(value);
      if (!t) return arg + " takes \"YYYY-MM-DD hh:mm:ss\", not \"" + value + "\"";
      (arg == "--from" ? r.period.from : r.period.to) = t;
    } else if (arg == "--limit") {
      limitText = value;
    } else {
      if (r.output != Output::None) return "compare writes one of --json, --pdf and --csv";
      if (value.empty()) return arg + " needs a file name";
      r.output = arg == "--pdf" ? Output::Pdf : Output::Csv;
      r.out = value;
    }
  }
  if (r.files.size() < 2) return "compare needs two log files or more";
  if (r.output == Output::None) return "compare needs --json, --pdf OUT or --csv OUT";
  // Equal bounds pass and ask for a single second. With one bound missing there is nothing to
  // check.
  if (r.period.from && r.period.to && *r.period.from > *r.period.to) return "compare: --from lies after --to";
  if (limitText) {
    // The limits of show's "--limit CH=LOW:HIGH", for the one channel compared.
    if (limitText->find(':') == std::string::npos || limitText->find('=') != std::string::npos) {
      return "--limit takes LOW:HIGH, not \"" + *limitText + "\"";
    }
    std::size_t channel = 0;
    // ParseLimitOption wants the channel in front, so with --channel 3 the text "2:8" is passed as
    // "3=2:8". The test for '=' above keeps a user's own "1=2:8" from becoming "3=1=2:8".
    const std::string problem =
        ParseLimitOption(std::to_string(r.channel) + "=" + *limitText, kMaxChannels, channel, r.limits);
    if (!problem.empty()) return problem;
  }
  return {};
}

// A figure that does not exist is written as null, so that a reader can tell it from a real 0.
std::string Optional(const std::optional<double>& v) { return v ? JsonNumber(*v) : "null"; }

// `period` must have both bounds and every entry of `c.logs` a value, since they are dereferenced
// unchecked. `labels` and `c.logs` must also run in the same order. RunCompare sees to this by
// dropping logs without samples, comparing again and filling in the open bounds.
std::string Json(const CompareRequest& r, const std::vector<ComparedLogLabel>& labels, const Comparison& c,
                 const ComparisonPeriod& period, const std::string& unit) {
  std::string out = "{\"from\": " + JsonString(MomentText(*period.from)) +
                    ", \"to\": " + JsonString(MomentText(*period.to)) + ", \"unit\": " + JsonString(unit) +
                    ", \"loggers\": [";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const ComparedFigures& f = *c.logs[i];
    if (i > 0) out += ", ";
    out += "{\"file\": " + JsonString(labels[i].file) + ", \"logger_id\": " + JsonString(labels[i].serial) +
           ", \"name\": " + JsonString(labels[i].name) + ", \"channel\": " + std::to_string(r.channel) +
           ", \"samples\": " + std::to_string(f.samples) + ", \"min\": " + JsonNumber(f.min) +
           ", \"min_time\": " + JsonString(MomentText(f.minTime)) + ", \"max\": " + JsonNumber(f.max) +
           ", \"max_time\": " + JsonString(MomentText(f.maxTime)) + ", \"average\": " + JsonNumber(f.average) +
           ", \"mkt\": " + Optional(f.mkt) + ", \"below_low_seconds\": " + Optional(f.belowLowSeconds) +
           ", \"above_high_seconds\": " + Optional(f.aboveHighSeconds) + "}";
  }
  out += "]";
  const auto extreme = [&](const char* key, const std::optional<ComparedValue>& v) {
    out += std::string(", \"") + key + "\": ";
    if (!v) {
      out += "null";
      return;
    }
    out += "{\"logger_id\": " + JsonString(labels[v->log].serial) + ", \"value\": " + JsonNumber(v->value) +
           ", \"time\": " + JsonString(MomentText(v->time)) + "}";
  };
  extreme("hottest", c.hottest);
  extreme("coldest", c.coldest);
  out += ", \"largest_spread\": ";
  if (const std::optional<ComparedSpread>& s = c.largestSpread) {
    out += "{\"value\": " + JsonNumber(s->value) + ", \"time\": " + JsonString(MomentText(s->time)) +
           ", \"highest_id\": " + JsonString(labels[s->highest].serial) +
           ", \"lowest_id\": " + JsonString(labels[s->lowest].serial) + "}";
  } else {
    out += "null";
  }
  return out + "}";
}

// Problems go to standard error, so standard output holds nothing but the JSON or the "Saved:"
// line.
void Problem(const std::string& text) { std::fprintf(stderr, "datrel-cli: %s\n", ConsoleText(text).c_str()); }

}  // namespace

int RunCompare(const CliOptions& options, QCoreApplication&) {
  CompareRequest r;
  if (const std::string problem = ReadRequest(options.args, r); !problem.empty()) return Usage(problem.c_str());

  // One log in memory at a time: twenty full logs are kept only as their compared channel.
  std::vector<ComparedLog> logs;
  // `logs`, `labels` and `r.files` share one index: entry i of each belongs to the same file.
  std::vector<ComparedLogLabel> labels;
  {
    LogDataSet log;
    for (const std::string& file : r.files) {
      if (const LogFileResult loaded = LoadLogFile(file, log); !loaded.ok()) {
        Problem(loaded.text());
        return kExitFailed;
      }
      if (r.channel >= log.ChannelCount) {
        const std::string problem = "--channel " + std::to_string(r.channel) + ": " + file + " has channels 0 to " +
                                    std::to_string(log.ChannelCount == 0 ? 0 : log.ChannelCount - 1);
        return Usage(problem.c_str());
      }
      logs.push_back(ComparedLogOf(log, r.channel));
      labels.push_back({file, GbkToUtf8(log.identity.NameText()), GbkToUtf8(log.identity.LoggerIdText()),
                        log.channels[r.channel].Decimals});
    }
  }

  // Logs without a number in the period are named and left out.
  std::vector<ComparedChannel> channels;
  for (const ComparedLog& log : logs) channels.push_back(log.Channel());
  Comparison comparison = CompareChannels(channels, r.period, r.limits);
  std::vector<ComparedChannel> kept;
  std::vector<ComparedLogLabel> keptLabels;
  std::vector<std::size_t> keptLogs;
  // `keptLogs` leads from a place among the kept logs back to the index in `logs` and `r.files`.
  // When the second of three files has no sample it holds 0 and 2, so kept[1] is the third file.
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (comparison.logs[i]) {
      kept.push_back(channels[i]);
      keptLabels.push_back(labels[i]);
      keptLogs.push_back(i);
    } else {
      Problem("compare: " + r.files[i] + " has no sample in the period; left out");
    }
  }
  // Two files must be given, but one with samples in the period is enough to go on.
  if (kept.empty()) {
    Problem("compare: no log has a sample in the period");
    return kExitFailed;
  }
  // °F against °C (or humidity against temperature) is refused rather than converted: the
  // figures would not be the ones each logger recorded.
  for (std::size_t k = 1; k < keptLogs.size(); ++k) {
    const ComparedLog& first = logs[keptLogs[0]];
    const ComparedLog& other = logs[keptLogs[k]];
    // Matching the first kept log is enough for all of them to match each other. A log left out
    // above is not tested, so its unit cannot stop the comparison.
    if (other.unit == first.unit && other.kind == first.kind) continue;
    const auto shown = [&](std::size_t i) {
      return r.files[i] + " in " + (logs[i].kind.empty() ? "" : logs[i].kind + " ") + logs[i].unit;
    };
    Problem("compare: the channels are not in one unit: " + shown(keptLogs[0]) + ", " + shown(keptLogs[k]) +
            "; compare logs of one unit");
    return kExitFailed;
  }
  // The hottest, coldest and spread entries hold indexes into the compared list. If the second of
  // three logs was dropped, an index of 2 would lie past the end of `keptLabels`; comparing again
  // makes it 1.
  if (kept.size() < channels.size()) comparison = CompareChannels(kept, r.period, r.limits);

  // The period the figures cover: as given, or from the first to the last sample in it.
  ComparisonPeriod covered = r.period;
  // A given bound stays as given, even where no sample lies near it. With --from 10:00, no --to
  // and a last sample at 12:10, the result is 10:00 to 12:10. Every kept log has a sample in the
  // period, so both bounds are set afterwards. The `break` relies on the seconds of a series being
  // in ascending order.
  for (const ComparedChannel& c : kept) {
    for (const std::int64_t t : c.series.seconds) {
      if (r.period.from && t < *r.period.from) continue;
      if (r.period.to && t > *r.period.to) break;
      // The test asks `r.period`, not `covered`, whose bound is filled by the first sample and
      // must still move to an earlier one from another log.
      if (!r.period.from && (!covered.from || t < *covered.from)) covered.from = t;
      if (!r.period.to && (!covered.to || t > *covered.to)) covered.to = t;
    }
  }
  switch (r.output) {
    case Output::Json:
      // The first kept log's unit can speak for all, since differing units were refused above.
      std::printf("%s\n", Json(r, keptLabels, comparison, covered, logs[keptLogs[0]].unit).c_str());
      return kExitDone;
    case Output::Csv:
      // The CSV writer gets the period as asked, with open bounds left open; JSON and the report
      // get the covered one.
      if (const Status written = WriteComparisonCsv(r.out, kept, keptLabels, r.period); !written) {
        Problem(written.text());
        return kExitFailed;
      }
      std::printf("Saved: %s\n", ShownText(r.out).c_str());
      return kExitDone;
    case Output::Pdf: {
      const ComparisonReportInput input{kept, keptLabels, &comparison, covered, r.limits, logs[keptLogs[0]].unit};
      std::string saved;
      // The writer reports through `saved` which path it used, and that one is shown instead of
      // `r.out`.
      if (const Status written = WriteComparisonReport(input, r.out, saved); !written) {
        Problem(written.text());
        return kExitFailed;
      }
      std::printf("Saved: %s\n", ShownText(saved).c_str());
      return kExitDone;
    }
    // ReadRequest lets no request through without an output, so this case only completes the
    // switch.
    case Output::None: break;
  }
  return kExitUsage;
}

}  // namespace datrel::cli
