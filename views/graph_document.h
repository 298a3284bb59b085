// The log in use as the graph sees it: a view of the log (the rows and channels shown, the
// display options), its statistics and pyramid, and the zooms, pans and queries that change
// which rows are shown. The log itself is only read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_naming.h"
#include "logdata/log_view.h"
#include "views/minmax_pyramid.h"
#include "views/statistics.h"
#include "views/time_query.h"

namespace datrel {

class GraphDocument {
 public:
  GraphDocument(const LogDataSet& log, CurrentLogFile& current) : log_(log), current_(current) {}

  const LogDataSet& Log() const { return log_; }
  // The rows and channels shown, as everything that shows or saves the log reads them.
  LogView View() const;
  CurrentLogFile& Current() { return current_; }
  const CurrentLogFile& Current() const { return current_; }
  LogStatistics& Stats() { return stats_; }
  const LogStatistics& Stats() const { return stats_; }
  StatisticsOptions& Options() { return options_; }

  // The pyramid of the rows shown, built again only when the log or the rows shown changed.
  const MinMaxPyramid& Pyramid();

  // The statistics pass over the view.
  void Recompute();
  // Runs the pass first when the log, the rows shown or the options changed since the last one.
  void RecomputeIfStale();

  // Keeps rows [a, b) of those shown (a drag) and reruns the pass; false when nothing
  // changed. Back returns to the rows shown before.
  bool Zoom(std::size_t a, std::size_t b);
  // The wheel: `factor` below 1 narrows the rows shown, above 1 widens them (never past the
  // rows the graph may show), about row `row` of those shown, which keeps its place. Back returns.
  bool ZoomAbout(std::size_t row, double factor);
  // A pan begins: Back returns to the rows shown now.
  void BeginPan();
  // Moves the rows shown by `rows` (negative: earlier) within the rows the graph may show.
  bool Pan(std::ptrdiff_t rows);
  // The rows shown before the last zoom or pan; false when there is nothing to go back to.
  bool Back();
  bool CanGoBack();
  // The time query over the whole log: the rows it finds become all the graph shows (zooms,
  // pans and Back stay inside them); no match shows the whole log; bad dates change nothing.
  QueryOutcome Query(const TimeQuery& query);
  // The right click in the plot: every row of the log again, with the channel choice. False
  // when the log was not narrowed.
  bool RestoreFull();
  bool Narrowed();

  // The channels shown ("Show Channels"); a log loaded or changed elsewhere brings its own.
  const std::array<bool, kMaxChannels>& ShownChannels();
  void ShowChannels(const std::array<bool, kMaxChannels>& shown);

 private:
  // Starts over with every row and the log's channel choice when the log changed since.
  void Follow();
  bool Show(LogRows rows);
  // Shows `rows` as all the graph may show; the whole log when `rows` is empty.
  void Restrict(LogRows rows);

  // What a statistics pass was made from.
  struct Seen {
    bool made = false;
    std::uint64_t generation = 0;
    LogRows rows;
    StatisticsOptions options;
    std::array<bool, kMaxChannels> shown{};
    bool operator==(const Seen&) const = default;
  };
  Seen Now() const;

  const LogDataSet& log_;
  CurrentLogFile& current_;
  std::uint64_t following_ = 0;  // generation of the log the rows below belong to
  bool followed_ = false;
  LogRows bounds_;               // the rows a query kept, or all
  LogRows shown_;
  std::vector<LogRows> history_;
  std::array<bool, kMaxChannels> channels_{};
  LogStatistics stats_;
  Seen statsFrom_;
  MinMaxPyramid pyramid_;
  StatisticsOptions options_{true, true};
};

}  // namespace datrel
