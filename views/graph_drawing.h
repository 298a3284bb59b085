// DrawGraph: the picture of the log for the screen, the printer and the BMP export. QtGui only.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QString>

#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"
#include "views/graph_geometry.h"
#include "views/minmax_pyramid.h"
#include "views/statistics.h"

namespace datrel {

// A text the drawing wrote, where and how large: for tests and for laying out around it.
struct GraphLabel {
  enum class Kind { Header, ValueTick, TimeTick, Title, Legend, Note, Other };
  QRectF box;
  QString text;
  int pixelSize = 0;
  Kind kind = Kind::Other;
};

struct GraphDrawOptions {
  // Size of the window the picture is made for; pen widths and small offsets scale by the
  // surface size over this size (printing). Zero: the surface itself (screen, BMP).
  int clientWidth = 0;
  int clientHeight = 0;
  // Draws every segment of every curve instead of the per-column envelope; the two give the
  // same pixels, this one only serves to check that.
  bool everySegment = false;
  // Fitted: each value axis spans the values drawn on it, and the alarm limits that lie within
  // the values' span of them, with a margin, on round ticks. Fixed: the log's rounded ranges of
  // the statistics pass.
  enum class ValueAxes { Fitted, Fixed };
  ValueAxes valueAxes = ValueAxes::Fitted;
  // With fixed ranges, the value axes span the rows drawn (a zoomed log) instead.
  bool fitValues = false;
  // "Show high&low lines": each alarm limit of a channel shown is a dashed line in its colour
  // with a thin tinted band on its outer side, and the value axes reach far enough to show
  // them. Without it a log with limits gets a note saying whether they were crossed.
  bool limitLines = false;
  // The log's pyramid, when the caller keeps one: curves of many rows per pixel column are
  // then drawn from it. It must have been built from the log drawn.
  const MinMaxPyramid* pyramid = nullptr;
  // When given, receives every text drawn.
  std::vector<GraphLabel>* labels = nullptr;
};

// Channel colours, fixed by channel number (0-based).
QColor ChannelColor(std::size_t channel);

// Draws the header band and the plot of `log` with the statistics of its last pass onto
// `surface` of `painter`, and returns the plot rectangle for the mouse (empty when the log has
// no rows). The statistics must come from the pass over the log as it is now.
PlotRect DrawGraph(QPainter& painter, const QRect& surface, const LogView& log,
                   const LogStatistics& stats, const GraphDrawOptions& options = {});

}  // namespace datrel
