// CLoggerView: the graph of the log in use, with the cursor readout, drag zoom, restore by
// right click and the "Show Channels" choice.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "views/graph_document.h"
#include "views/graph_drawing.h"
#include "views/graph_geometry.h"

namespace datrel {

class CLoggerView : public QWidget {
  Q_OBJECT

 public:
  explicit CLoggerView(GraphDocument& document, QWidget* parent = nullptr);

  // While realtime sampling runs the mouse neither reads out, zooms nor restores.
  void SetRealtimeActive(bool active);
  // Runs the statistics pass when a load left it stale and repaints.
  void Redraw();
  const PlotRect& Plot() const { return plot_; }
  // The texts of the last picture and where they went.
  const std::vector<GraphLabel>& Labels() const { return labels_; }
  // The graph as drawn on screen, at the client size (the BMP export).
  QImage RenderImage();

  // "Fit value axes to the data" (on by default): each value axis spans the values shown and
  // the limits near them. Off: the log's fixed ranges.
  bool fitValueAxesToData = true;
  // With fixed ranges, after a zoom the value axes span the rows shown (on by default).
  bool fitValuesWhenZoomed = true;
  // Data > Back and Backspace: the rows shown before the last zoom or pan.
  void GoBack();
  // Whether the picture's value axes span the rows shown now.
  bool FitsValues() const { return fitValuesWhenZoomed && document_.Narrowed(); }
  // "Show high&low lines": the alarm limits as dashed lines over tinted spans.
  bool showLimitLines = false;
  // What the picture shows as the operator chose it; print draws the same.
  GraphDrawOptions DrawChoices() const {
    GraphDrawOptions choices;
    choices.valueAxes = fitValueAxesToData ? GraphDrawOptions::ValueAxes::Fitted : GraphDrawOptions::ValueAxes::Fixed;
    choices.fitValues = FitsValues();
    choices.limitLines = showLimitLines;
    return choices;
  }

  // Shown by the view: the plain message box. Replaceable so that tests see the text.
  std::function<void(const QString&)> showMessage;
  // "Show Channels": gets the current flags and the channel count, returns the chosen flags, or
  // nothing when cancelled. Replaceable for tests; the default is the dialog.
  std::function<bool(std::array<bool, 8>& flags, int channelCount)> chooseChannels;

 signals:
  // Status bar: pane 2 gets the time, panes 3 ... 10 the channel values (" " when unused).
  void readoutChanged(const QString& time, const QStringList& values);
  // The rows or the channel choice changed: other views refresh, the title is set again.
  void logChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Render();
  void ShowChannels();
  // The rows shown changed by a zoom, pan or Back: draw them and tell the other views.
  void RowsChanged();

  GraphDocument& document_;
  QImage picture_;
  bool pictureStale_ = true;
  PlotRect plot_;
  std::vector<GraphLabel> labels_;
  bool realtime_ = false;
  bool dragging_ = false;
  QPoint dragStart_;
  QPoint dragNow_;
  int cursorX_ = 0;  // 0: no cursor line
  bool panning_ = false;
  int panFromX_ = 0;       // where the pan last moved the rows to
  double panRemainder_ = 0;  // rows of the movement not yet applied
  bool resized_ = false;
};

}  // namespace datrel
