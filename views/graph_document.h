// The log in use as the views see it: the data set, its file, its statistics and the display
// options, with the operations that change which rows are shown.
#pragma once

#include <cstddef>

#include "logdata/log_data_set.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "views/statistics.h"

namespace datrel {

class GraphDocument {
 public:
  GraphDocument(LogDataSet& log, CurrentLogFile& current) : log_(log), current_(current) {}

  LogDataSet& Log() { return log_; }
  const LogDataSet& Log() const { return log_; }
  CurrentLogFile& Current() { return current_; }
  const CurrentLogFile& Current() const { return current_; }
  LogStatistics& Stats() { return stats_; }
  const LogStatistics& Stats() const { return stats_; }
  StatisticsOptions& Options() { return options_; }

  // The statistics pass; also clears StatsStale.
  void Recompute();
  // Runs the pass first when a load left the statistics stale.
  void RecomputeIfStale();

  // Keeps rows [a, b) and reruns the pass; false when nothing changed.
  bool Zoom(std::size_t a, std::size_t b);
  // The right click in the plot: reloads the file while keeping the channel choice. Does
  // nothing (and succeeds) when the log is not narrowed.
  LogFileResult RestoreFull();
  // "Original(100%)": reloads the file in use.
  LogFileResult Reload();
  bool Narrowed() const { return log_.SampleCount() + 1 < log_.FullCount; }

 private:
  LogDataSet& log_;
  CurrentLogFile& current_;
  LogStatistics stats_;
  StatisticsOptions options_{true, true};
};

}  // namespace datrel
