/*
 * Keeps a half-open range of log rows, [begin, end), and the statistics that belong to it.
 * Whatever changes the rows or channels shown calls Follow beforehand, which starts over when the
 * log's generation number has moved; View makes the same comparison but changes nothing. Zooms,
 * pans and Back go through Show, which checks the range against bounds_ and reruns the statistics,
 * while queries and restoring go through Restrict, which sets bounds_ itself.
 */
#include "views/graph_document.h"

#include <algorithm>
#include <cmath>

namespace datrel {
namespace {

std::array<bool, kMaxChannels> VisibleFlags(const LogDataSet& log) {
  std::array<bool, kMaxChannels> flags{};
  for (std::size_t k = 0; k < kMaxChannels; ++k) flags[k] = log.channels[k].Visible;
  return flags;
}

}  // namespace

LogView GraphDocument::View() const {
  const bool current = followed_ && following_ == log_.Generation();
  LogView view(log_, current ? shown_ : LogRows{0, log_.SampleCount()}, options_);
  view.Visible = current ? channels_ : VisibleFlags(log_);
  return view;
}

GraphDocument::Seen GraphDocument::Now() const {
  const LogView view = View();
  // The leading true sets this apart from a default Seen, so the first RecomputeIfStale runs the
  // pass whatever the log holds.
  return {true, log_.Generation(), view.Rows(), options_, view.Visible};
}

void GraphDocument::Recompute() {
  Follow();
  RecomputeStatistics(View(), stats_);
  statsFrom_ = Now();
}

void GraphDocument::RecomputeIfStale() {
  if (statsFrom_ != Now()) Recompute();
}

const MinMaxPyramid& GraphDocument::Pyramid() {
  const LogView view = View();
  if (!pyramid_.Matches(view)) pyramid_.Build(view);
  return pyramid_;
}

void GraphDocument::Follow() {
  if (followed_ && following_ == log_.Generation()) return;
  followed_ = true;
  following_ = log_.Generation();
  bounds_ = shown_ = {0, log_.SampleCount()};
  history_.clear();
  channels_ = VisibleFlags(log_);
}

bool GraphDocument::Show(LogRows rows) {
  if (rows.begin >= rows.end || rows.begin < bounds_.begin || rows.end > bounds_.end) return false;
  shown_ = rows;
  Recompute();
  return true;
}

const std::array<bool, kMaxChannels>& GraphDocument::ShownChannels() {
  Follow();
  return channels_;
}

void GraphDocument::ShowChannels(const std::array<bool, kMaxChannels>& shown) {
  Follow();
  // Follow has to run first, or a later call would overwrite this choice with the log's flags. The
  // pass is not rerun here; RecomputeIfStale notices the new channels.
  channels_ = shown;
}

bool GraphDocument::Zoom(std::size_t a, std::size_t b) {
  Follow();
  if (a >= b || b > shown_.size()) return false;
  const LogRows before = shown_;
  if (!Show({shown_.begin + a, shown_.begin + b})) return false;
  history_.push_back(before);
  return true;
}

bool GraphDocument::ZoomAbout(std::size_t row, double factor) {
  Follow();
  const std::size_t width = shown_.size();
  if (width < 2 || !(factor > 0)) return false;
  const std::size_t all = bounds_.size();
  const auto wanted = static_cast<std::size_t>(std::llround(static_cast<double>(width) * factor));
  const std::size_t next = std::clamp<std::size_t>(wanted, 2, all);
  if (next == width) return false;
  // The row under the pointer stays at the same share of the width.
  row = std::min(row, width - 1);
  // With rows [100, 201) shown, row 50 and factor 0.5: next is 51, share 0.5 and offset 25, so the
  // new range is [125, 176) and log row 150 stays in the middle.
  const double share = static_cast<double>(row) / static_cast<double>(width - 1);
  const auto offset = static_cast<std::ptrdiff_t>(std::llround(share * static_cast<double>(next - 1)));
  const auto start = static_cast<std::ptrdiff_t>(shown_.begin + row) - offset;
  // Near an end of bounds_ the range is pushed back inside, and the row then gives up its place.
  // Signed arithmetic is needed because start can be negative.
  const auto a = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
      start, static_cast<std::ptrdiff_t>(bounds_.begin), static_cast<std::ptrdiff_t>(bounds_.end - next)));
  const LogRows before = shown_;
  if (!Show({a, a + next})) return false;
  history_.push_back(before);
  return true;
}

void GraphDocument::BeginPan() {
  Follow();
  // Pan itself records nothing, so a drag of many small moves is undone by one Back.
  history_.push_back(shown_);
}

bool GraphDocument::Pan(std::ptrdiff_t rows) {
  Follow();
  const std::size_t width = shown_.size();
  const auto first = static_cast<std::ptrdiff_t>(bounds_.begin);
  const auto last = static_cast<std::ptrdiff_t>(bounds_.end - width);
  const auto a = static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(shown_.begin) + rows, first, last));
  if (a == shown_.begin) return false;
  return Show({a, a + width});
}

bool GraphDocument::CanGoBack() {
  Follow();
  return !history_.empty();
}

bool GraphDocument::Back() {
  Follow();
  while (!history_.empty()) {
    const LogRows previous = history_.back();
    history_.pop_back();
    // A pan that moved nothing left the same range behind.
    if (previous == shown_) continue;
    return Show(previous);
  }
  return false;
}

void GraphDocument::Restrict(LogRows rows) {
  Follow();
  const LogRows all{0, log_.SampleCount()};
  const bool inside = rows.begin < rows.end && rows.end <= all.end;
  // Set directly, not through Show, which refuses an empty range and so could not take an empty
  // log.
  bounds_ = shown_ = inside ? rows : all;
  // Older ranges may lie outside the new bounds_, where Show would refuse them.
  history_.clear();
  Recompute();
}

QueryOutcome GraphDocument::Query(const TimeQuery& query) {
  QueryOutcome outcome = RunTimeQuery(log_, query);
  if (outcome.status != QueryStatus::BadDates) Restrict(outcome.rows);
  return outcome;
}

bool GraphDocument::Narrowed() {
  Follow();
  return shown_.size() < log_.SampleCount();
}

bool GraphDocument::RestoreFull() {
  if (!Narrowed()) return false;
  Restrict({});
  return true;
}

}  // namespace datrel
