// The log in use as the views see it: the data set, its file, its statistics and the display
// options, with the operations that change which rows are shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "views/minmax_pyramid.h"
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

  // The pyramid of the rows shown, built again when they changed since.
  const MinMaxPyramid& Pyramid();

  // The statistics pass; also clears StatsStale.
  void Recompute();
  // Runs the pass first when a load left the statistics stale.
  void RecomputeIfStale();

  // Keeps rows [a, b) of those shown (a drag) and reruns the pass; false when nothing
  // changed. Back returns to the rows shown before.
  bool Zoom(std::size_t a, std::size_t b);
  // The wheel: `factor` below 1 narrows the rows shown, above 1 widens them (never past the
  // log's rows), about row `row` of those shown, which keeps its place. Back returns.
  bool ZoomAbout(std::size_t row, double factor);
  // A pan begins: Back returns to the rows shown now.
  void BeginPan();
  // Moves the rows shown by `rows` (negative: earlier) within the log's rows.
  bool Pan(std::ptrdiff_t rows);
  // The rows shown before the last zoom or pan; false when there is nothing to go back to.
  bool Back();
  bool CanGoBack();
  // The right click in the plot: reloads the file while keeping the channel choice. Does
  // nothing (and succeeds) when the log is not narrowed.
  LogFileResult RestoreFull();
  // "Original(100%)": reloads the file in use.
  LogFileResult Reload();
  bool Narrowed() const { return log_.SampleCount() + 1 < log_.FullCount; }
  // New alarm limits for the log, kept through the zooms and Back that follow.
  void SetLimits(const std::array<AlarmLimits, kMaxChannels>& limits);

 private:
  // What identifies the rows put into the log, so that a log changed by anything else (a file
  // opened, a download, a conversion) is never replaced by rows kept from before.
  struct Fingerprint {
    std::uint32_t rows = 0;
    std::uint32_t channels = 0;
    std::string first, last;
    std::array<float, kMaxChannels> firstValues{}, lastValues{};
    std::array<ChannelUnit, kMaxChannels> units{};
    bool operator==(const Fingerprint&) const = default;
  };
  struct RowRange {
    std::size_t a = 0;
    std::size_t b = 0;
  };
  static Fingerprint FingerprintOf(const LogDataSet& log);
  // Whether the log still holds rows cut from `all_`; starts over from the log when not.
  void Follow();
  bool Show(RowRange range);

  MinMaxPyramid pyramid_;
  LogDataSet all_;                // the rows before the first zoom
  bool following_ = false;        // the log holds rows [shown_.a, shown_.b) of all_
  RowRange shown_;
  std::vector<RowRange> history_;
  Fingerprint shownPrint_;

  LogDataSet& log_;
  CurrentLogFile& current_;
  LogStatistics stats_;
  StatisticsOptions options_{true, true};
};

}  // namespace datrel
