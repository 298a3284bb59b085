/*
 * Builds views that refer to a log without copying its rows, so the log must outlive them.
 * Constructors settle the row range, channel count and layout; CopyShown then turns those choices
 * into a separate log.
 */
#include "logdata/log_view.h"

#include <algorithm>

namespace datrel {

LogView::LogView(const LogDataSet& log)
    : identity(log.identity),
      channels(log.channels),
      userUnits(log.userUnits),
      limits(log.limits),
      completeness(log.completeness),
      origin(log.origin),
      rules(log.rules),
      timeZone(log.timeZone),
      Convertible(log.Convertible),
      ChannelCount(log.ChannelCount),
      LayoutMode(log.LayoutMode),
      log_(&log),
      rows_{0, log.SampleCount()} {
  for (std::size_t k = 0; k < kMaxChannels; ++k) Visible[k] = log.channels[k].Visible;
}

LogView::LogView(const LogDataSet& log, LogRows rows, const LayoutOptions& options) : LogView(log) {
  // The end is cut first so that begin can be capped by it: asking for 12 to 20 of 10 rows gives
  // an empty range at 10, never a negative size.
  rows_.end = std::min<std::size_t>(rows.end, log.SampleCount());
  rows_.begin = std::min(rows.begin, rows_.end);
  if (DropsDewPoint(log, options)) ChannelCount = 2;
  // A log without rows or channels keeps the layout it was stored with: nothing is drawn.
  if (log.SampleCount() > 0 && log.ChannelCount > 0) LayoutMode = ChooseLayout(log, options);
}

LogView LogView::Stored(const LogDataSet& log, const LayoutOptions& options) {
  LogView view(log, {0, log.SampleCount()}, options);
  view.ChannelCount = log.ChannelCount;
  return view;
}

void CopyShown(const LogView& view, LogDataSet& out) {
  const LogRows rows = view.Rows();
  if (!out.CopyRowsFrom(view.Log(), rows.begin, rows.end)) {
    out.CopyFrom(view.Log());
    out.ClearRows();
  }
  // Set after the copy, so the view's choices replace the log's own.
  out.ChannelCount = view.ChannelCount;
  out.LayoutMode = view.LayoutMode;
  for (std::size_t k = 0; k < kMaxChannels; ++k) out.channels[k].Visible = view.Visible[k];
}

}  // namespace datrel
