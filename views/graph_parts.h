// Inside the graph drawing: the parts each layout puts together (the header band, the axes and
// their labels, the alarm limits' marks, the legend), drawn by the files named after them.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "views/axis_ticks.h"
#include "views/graph_curves.h"
#include "views/graph_drawing_frame.h"

namespace datrel::drawing {

// The header band (graph_header.cpp): LayOutHeader sets its rows and where the plot begins.
void LayOutHeader(Frame& f);
void DrawHeader(Frame& f);

// The axes and their labels (graph_axes.cpp).
void DrawAxes(Frame& f, double x, double top, double bottom);
std::pair<double, double> AxisRange(const Frame& f, const std::vector<std::size_t>& channels,
                                    std::int32_t bottom, std::int32_t top);
ValueTicks ValueTicksFor(const Frame& f, double low, double high, double top, double bottom,
                         const QFont& font, int most);
void DrawValueTicks(Frame& f, double x, double top, double bottom, const ValueTicks& ticks,
                    const QFont& font, bool left, bool grid);
bool MakeRoomForValueLabels(Frame& f, const ValueTicks& ticks, const QFont& font, bool left);

// Where the time axis puts a clock time (seconds as SampleSeconds gives them).
using TimeToX = std::function<double(std::int64_t)>;

TimeTicks TimeTicksFor(const Frame& f, std::int64_t begin, std::int64_t end, const QFont& font,
                       const TimeToX& xOf, std::vector<double>& xs);
double TimeLabelSpace(const Frame& f, const QFont& font);
void DrawTimeGrid(Frame& f, const std::vector<double>& xs, double top, double bottom);
void DrawTimeTicks(Frame& f, const TimeTicks& ticks, const std::vector<double>& xs, double bottom,
                   const QFont& font, bool labelled);
void DrawTimeTitle(Frame& f, double bottom, const QFont& font);

// The time axis of the layouts that place row i at plotLeft + i * step: a tick's time lies
// between the rows around it.
struct RowIndexTimeAxis {
  double step = 0;
  TimeTicks ticks;
  std::vector<double> xs;
};

RowIndexTimeAxis TimeAxisByRowIndex(const Frame& f, const QFont& font);

// Where row i's point lies on an axis that spaces the rows evenly.
inline auto XByRowIndex(const Frame& f, const RowIndexTimeAxis& axis) {
  return [left = f.plotLeft, step = axis.step](std::size_t i) { return left + static_cast<double>(i) * step; };
}

// The alarm limits' marks (graph_limit_marks.cpp).
void DrawLimitTints(Frame& f, const std::vector<CurveAxis>& curves, double top, double bottom);
void DrawLimitLines(Frame& f, const std::vector<CurveAxis>& curves, double top, double bottom);
void DrawLimitsNote(Frame& f, const std::vector<std::size_t>& channels, const QRectF& room, const QFont& font);
QRectF NoteRoomInPlot(const Frame& f, double top, double bottom, const QFont& font);

// The legend (graph_legend.cpp).

// The name tags of the eight-channel loggers: a swatch and the name, in rows above the plot
// from the end of `after` to the plot's right end; y from the legend's first row.
struct LegendEntry {
  std::size_t channel = 0;
  QRectF swatch, box;
  QString name;
};
struct LegendLayout {
  int rows = 0;
  std::vector<LegendEntry> entries;
};

LegendLayout LayOutLegend(const Frame& f, const std::vector<CurveAxis>& curves, double after, const QFont& font,
                          int maxRows);
void DrawLegend(Frame& f, const LegendLayout& legend, double top, const QFont& font);

}  // namespace datrel::drawing
