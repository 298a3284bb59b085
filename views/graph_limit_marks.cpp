// The alarm limits on the graph: tinted bands beyond them under the curves, dashed lines over
// them, or, with the lines off, a note saying which they are and whether they were crossed.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "views/channel_name.h"
#include "views/graph_parts.h"
#include "views/graph_pixels.h"
#include "views/limits_note.h"

namespace datrel::drawing {

// A thin band beyond each alarm limit of the curves, tinted in the channel's colour: under the
// curves, so that a sample just outside stands on a coloured ground while the plot stays clear.
void DrawLimitTints(Frame& f, const std::vector<CurveAxis>& curves, double top, double bottom) {
  if (!f.options.limitLines) return;
  const double band = 6 * f.sy;
  for (const CurveAxis& c : curves) {
    if (!f.log.Visible[c.channel] || c.pixelsPerUnit <= 0) continue;
    const ChannelRgba rgb = ChannelColorOf(c.channel);
    const QColor tint(rgb.red, rgb.green, rgb.blue, 36);
    const AlarmLimits& limits = f.log.limits[c.channel];
    if (limits.high) {
      const double y = std::clamp(YOf(c, *limits.high), top, bottom);
      const double from = std::max(top, y - band);
      if (y > from) Fill(f, QRectF(f.plotLeft, from, f.plotRight - f.plotLeft, y - from), tint);
    }
    if (limits.low) {
      const double y = std::clamp(YOf(c, *limits.low), top, bottom);
      const double to = std::min(bottom, y + band);
      if (to > y) Fill(f, QRectF(f.plotLeft, y, f.plotRight - f.plotLeft, to - y), tint);
    }
  }
}

// Each alarm limit as a dashed line across the plot in the channel's colour, over the curves.
void DrawLimitLines(Frame& f, const std::vector<CurveAxis>& curves, double top, double bottom) {
  if (!f.options.limitLines) return;
  for (const CurveAxis& c : curves) {
    if (!f.log.Visible[c.channel] || c.pixelsPerUnit <= 0) continue;
    const ChannelRgba rgb = ChannelColorOf(c.channel);
    QPen pen(QColor(rgb.red, rgb.green, rgb.blue), 2 * f.sy, Qt::CustomDashLine);
    pen.setDashPattern({4, 3});
    pen.setCapStyle(Qt::FlatCap);
    f.p.setPen(pen);
    for (const std::optional<float>& limit : {f.log.limits[c.channel].low, f.log.limits[c.channel].high}) {
      if (!limit) continue;
      const double y = YOf(c, *limit);
      if (y < top - 0.5 || y > bottom + 0.5) continue;
      f.p.drawLine(QPointF(f.plotLeft, y), QPointF(f.plotRight, y));
    }
  }
}

// With the limit lines off, a log's limits still show: a note right-aligned in `room` (the
// plot's top or a band's title row) says which they are and whether the values shown crossed
// them.
void DrawLimitsNote(Frame& f, const std::vector<std::size_t>& channels, const QRectF& room, const QFont& font) {
  if (f.options.limitLines) return;
  const std::string note = LimitsNote(f.log, channels);
  if (note.empty()) return;
  const QFontMetricsF metrics = MetricsOf(f, font);
  const double pad = 4 * f.sx;
  if (room.width() <= 2 * pad || room.height() < LineHeight(f, font)) return;
  // Too long for the room: the verdict alone, shortened only when even that does not fit.
  QString text = QString::fromStdString(note);
  if (metrics.horizontalAdvance(text) > room.width() - 2 * pad) text = QString::fromStdString(LimitsNote(f.log, channels, true));
  text = metrics.elidedText(text, Qt::ElideRight, room.width() - 2 * pad);
  if (text.isEmpty()) return;
  const double width = metrics.horizontalAdvance(text) + 2 * pad;
  const QRectF box(room.right() - width, room.top(), width, LineHeight(f, font));
  Fill(f, box, QColor(255, 255, 255, 220));
  Text(f, box, Qt::AlignCenter, text, font, GraphLabel::Kind::Note);
}

// The note's room inside a plot's top, when the plot is tall enough to keep its curves seen.
QRectF NoteRoomInPlot(const Frame& f, double top, double bottom, const QFont& font) {
  const double lh = LineHeight(f, font);
  if (bottom - top < 4 * lh) return {};
  return QRectF(f.plotLeft + 4 * f.sx, top + 3 * f.sy, f.plotRight - f.plotLeft - 8 * f.sx, lh);
}

}  // namespace datrel::drawing
