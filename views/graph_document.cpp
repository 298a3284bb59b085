/*
 * Narrows the log to a range of rows and moves that range, cutting it from the full copy in all_.
 * Zooming, panning and going back first call Follow, which starts over with a fresh copy when the
 * log's fingerprint shows that something else changed it. Show then cuts the range, takes a new
 * fingerprint and reruns the statistics. Ranges in shown_ and history_ are half-open and count
 * rows of all_, while callers count from the first row shown.
 */
#include "views/graph_document.h"

#include <algorithm>
#include <cmath>

namespace datrel {

void GraphDocument::Recompute() {
  log_.StatsStale = false;
  RecomputeStatistics(log_, options_, stats_);
}

const MinMaxPyramid& GraphDocument::Pyramid() {
  if (!pyramid_.Matches(log_)) pyramid_.Build(log_);
  return pyramid_;
}

void GraphDocument::RecomputeIfStale() {
  if (log_.StatsStale || stats_.SampleCount != log_.SampleCount()) Recompute();
}

GraphDocument::Fingerprint GraphDocument::FingerprintOf(const LogDataSet& log) {
  Fingerprint print;
  print.rows = log.SampleCount();
  print.channels = log.ChannelCount;
  for (std::size_t k = 0; k < kMaxChannels; ++k) print.units[k] = log.channels[k].UnitCode;
  if (print.rows == 0) return print;
  print.first = std::string(log.SampleTime(0));
  print.last = std::string(log.SampleTime(print.rows - 1));
  const auto first = log.SampleValues(0);
  const auto last = log.SampleValues(print.rows - 1);
  std::copy(first.begin(), first.end(), print.firstValues.begin());
  std::copy(last.begin(), last.end(), print.lastValues.begin());
  return print;
}

void GraphDocument::Follow() {
  if (following_ && FingerprintOf(log_) == shownPrint_) return;
  all_.CopyFrom(log_);
  following_ = true;
  shown_ = {0, log_.SampleCount()};
  // The old ranges count rows of the previous copy and mean nothing in the new one.
  history_.clear();
  shownPrint_ = FingerprintOf(log_);
}

bool GraphDocument::Show(RowRange range) {
  if (range.a >= range.b || range.b > all_.SampleCount()) return false;
  // The channels chosen meanwhile stay chosen.
  std::array<bool, kMaxChannels> visible{};
  for (std::size_t k = 0; k < kMaxChannels; ++k) visible[k] = log_.channels[k].Visible;
  log_.CopyRowsFrom(all_, range.a, range.b);
  for (std::size_t k = 0; k < kMaxChannels; ++k) log_.channels[k].Visible = visible[k];
  shown_ = range;
  // Taken after the cut; with the old fingerprint the next Follow would see a foreign log and drop
  // the history.
  shownPrint_ = FingerprintOf(log_);
  Recompute();
  return true;
}

void GraphDocument::SetLimits(const std::array<AlarmLimits, kMaxChannels>& limits) {
  const bool following = following_ && FingerprintOf(log_) == shownPrint_;
  log_.limits = limits;
  // The fingerprint does not cover limits, and Show fills log_ from all_, so both get them.
  if (following) all_.limits = limits;
}

bool GraphDocument::Zoom(std::size_t a, std::size_t b) {
  if (a >= b || b > log_.SampleCount()) return false;
  Follow();
  const RowRange before = shown_;
  // With rows [100, 200) shown, Zoom(10, 30) shows [110, 130).
  if (!Show({shown_.a + a, shown_.a + b})) return false;
  history_.push_back(before);
  return true;
}

bool GraphDocument::ZoomAbout(std::size_t row, double factor) {
  if (log_.SampleCount() < 2 || !(factor > 0)) return false;
  Follow();
  const std::size_t all = all_.SampleCount();
  const std::size_t width = shown_.b - shown_.a;
  const auto wanted = static_cast<std::size_t>(std::llround(static_cast<double>(width) * factor));
  // At least 2 rows remain, which keeps the later division by width - 1 away from zero.
  const std::size_t next = std::clamp<std::size_t>(wanted, 2, all);
  if (next == width) return false;
  // The row under the pointer stays at the same share of the width.
  row = std::min(row, width - 1);
  // With [100, 201) shown, row 50 and factor 0.5: next is 51, share 0.5, offset 25 and start 125,
  // so [125, 176) keeps row 150 in the middle.
  const double share = static_cast<double>(row) / static_cast<double>(width - 1);
  const auto offset = static_cast<std::ptrdiff_t>(std::llround(share * static_cast<double>(next - 1)));
  const auto start = static_cast<std::ptrdiff_t>(shown_.a + row) - offset;
  const auto a = static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(start, 0, static_cast<std::ptrdiff_t>(all - next)));
  const RowRange before = shown_;
  if (!Show({a, a + next})) return false;
  history_.push_back(before);
  return true;
}

void GraphDocument::BeginPan() {
  Follow();
  // Pan itself records nothing, so one Back undoes a whole drag of many Pan calls.
  history_.push_back(shown_);
}

bool GraphDocument::Pan(std::ptrdiff_t rows) {
  Follow();
  const std::size_t width = shown_.b - shown_.a;
  const auto last = static_cast<std::ptrdiff_t>(all_.SampleCount() - width);
  const auto a = static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(shown_.a) + rows, 0, last));
  if (a == shown_.a) return false;
  return Show({a, a + width});
}

bool GraphDocument::CanGoBack() {
  Follow();
  return !history_.empty();
}

bool GraphDocument::Back() {
  Follow();
  while (!history_.empty()) {
    const RowRange previous = history_.back();
    history_.pop_back();
    // A pan that moved nothing left the same range behind.
    if (previous.a == shown_.a && previous.b == shown_.b) continue;
    return Show(previous);
  }
  return false;
}

LogFileResult GraphDocument::RestoreFull() {
  if (!Narrowed()) return {};
  log_.KeepVisibility = true;
  LogFileResult result = LoadLogFile(current_.CurrentFilePath, log_);
  // Cleared after a failed load too, so that the flag covers this one load.
  log_.KeepVisibility = false;
  if (result.ok()) {
    // Makes the next Follow copy the reloaded rows and clear the history, whatever the fingerprint
    // says.
    following_ = false;
    Recompute();
  }
  return result;
}

LogFileResult GraphDocument::Reload() {
  LogFileResult result = LoadLogFile(current_.CurrentFilePath, log_);
  if (result.ok()) Recompute();
  return result;
}

}  // namespace datrel
