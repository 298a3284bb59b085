// Several logs compared over one period, written out: a CSV with one row per moment and one
// column per log, and the comparison report (PDF) with the figures ranked, the hottest and
// coldest logs, the largest spread and the curves over each other.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "logdata/log_data_set.h"
#include "views/log_comparison.h"

namespace datrel {

inline constexpr std::string_view kComparisonReportTitle = "Comparison Report";

// How one compared log is named and shown (UTF-8), in the order of its ComparedChannel.
struct ComparedLogLabel {
  std::string file;    // as the operator named it
  std::string name;    // the logger's name
  std::string serial;  // the logger's serial number
  int decimals = 1;    // of its channel
};

// "Cold Room 2 (1234567890)"; the serial alone for a logger without a name.
std::string ComparedLogTitle(const ComparedLogLabel& label);

// The CSV: "Time" and each log's title, then per moment of any log (ForEachComparedMoment) its
// time as "YYYY-MM-DD hh:mm:ss" and each log's value "at" it with its channel's decimals, empty
// where it has none. Written to `path` (used as given), replacing a file only once complete.
Status WriteComparisonCsv(std::string_view path, std::span<const ComparedChannel> channels,
                          std::span<const ComparedLogLabel> labels, const ComparisonPeriod& period);

struct ComparisonReportInput {
  std::span<const ComparedChannel> channels;
  std::span<const ComparedLogLabel> labels;
  const Comparison* comparison = nullptr;  // CompareChannels of the channels; every log has figures
  ComparisonPeriod period;                 // both ends set: the period the figures cover
  AlarmLimits limits;
  std::string unit;  // UTF-8, "°C"
};

// Writes the report to PdfPathFor(chosenPath) through a staged file; `saved` gets that path.
// Nothing is left when it fails, and a file of that name keeps its bytes.
Status WriteComparisonReport(const ComparisonReportInput& input, std::string_view chosenPath,
                             std::string& saved);

}  // namespace datrel
