// DrawGraph: the picture of the log for the screen, the printer and the BMP export. QtGui only.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QString>

#include <vector>

#include "logdata/log_data_set.h"
#include "views/graph_geometry.h"
#include "views/minmax_pyramid.h"
#include "views/statistics.h"

namespace datrel {

// A text the drawing wrote, where and how large: for tests and for laying out around it.
struct GraphLabel {
  enum class Kind { Header, ValueTick, TimeTick, Title, Legend, Other };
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
  // The value axes span the rows drawn (a zoomed log) instead of the log's rounded range.
  bool fitValues = false;
  // "Show high&low lines": each alarm limit of a channel shown is a dashed line in its colour,
  // the spans beyond it are tinted, and the value axes reach far enough to show them.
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
PlotRect DrawGraph(QPainter& painter, const QRect& surface, const LogDataSet& log,
                   const LogStatistics& stats, const GraphDrawOptions& options = {});

}  // namespace datrel
