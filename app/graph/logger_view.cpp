/*
 * Draws the log's rows into an image and lets the mouse and keyboard change which rows are shown.
 * Handlers change document_, mark picture_ stale and call update(); paintEvent then renders the
 * picture if needed and lays the cursor line or rubber band on top. plot_ comes out of each
 * drawing and is what the handlers test the pointer against. Changes to the rows or channels made
 * here are announced by logChanged, and realtime_ turns zooming, panning, the readout and Back
 * off.
 */
#include "app/graph/logger_view.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "views/graph_drawing.h"

namespace datrel {
namespace {

// Boxes beyond channelCount are unchecked and disabled, so their flags come back false after Ok.
// On Cancel flags is not touched.
bool ChannelsDialog(QWidget* parent, std::array<bool, 8>& flags, int channelCount) {
  static const char* const kNames[8] = {"Channel 1st", "Channel 2nd", "Channel 3rd",
                                        "Channel 4th", "Channel 5th", "Channel 6th",
                                        "Channel 7th", "Channel 8th"};
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Show Channels"));
  auto* layout = new QVBoxLayout(&dialog);
  std::array<QCheckBox*, 8> boxes{};
  for (int k = 0; k < 8; ++k) {
    boxes[k] = new QCheckBox(QString::fromLatin1(kNames[k]), &dialog);
    const bool used = k < channelCount;
    boxes[k]->setChecked(used && flags[k]);
    boxes[k]->setEnabled(used);
    layout->addWidget(boxes[k]);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (int k = 0; k < 8; ++k) flags[k] = boxes[k]->isChecked();
  return true;
}

}  // namespace

CLoggerView::CLoggerView(GraphDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  // Without tracking, move events arrive only while a button is held, and the cursor readout needs
  // them without one.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
  setFocusPolicy(Qt::ClickFocus);  // Backspace goes back once the graph was clicked
  showMessage = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
  chooseChannels = [this](std::array<bool, 8>& flags, int channelCount) {
    return ChannelsDialog(this, flags, channelCount);
  };
}

void CLoggerView::SetRealtimeActive(bool active) {
  realtime_ = active;
  dragging_ = false;
  cursorX_ = 0;
}

// Only marks the picture; the drawing happens in the next paintEvent, so several calls in a row
// cost one drawing.
void CLoggerView::Redraw() {
  document_.RecomputeIfStale();
  pictureStale_ = true;
  update();
}

void CLoggerView::Render() {
  document_.RecomputeIfStale();
  // A widget without area still gets a one pixel image, since QPainter cannot paint on a null
  // image.
  const QSize size = this->size().isEmpty() ? QSize(1, 1) : this->size();
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
  QPainter painter(&picture_);
  labels_.clear();
  GraphDrawOptions options = DrawChoices();
  options.labels = &labels_;
  options.pyramid = &document_.Pyramid();
  plot_ = DrawGraph(painter, picture_.rect(), document_.View(), document_.Stats(), options);
  pictureStale_ = false;
}

// Draws anew even if the picture is current. The cursor line and rubber band are not in it,
// because paintEvent puts them on the widget only.
QImage CLoggerView::RenderImage() {
  Render();
  return picture_;
}

void CLoggerView::paintEvent(QPaintEvent*) {
  if (pictureStale_ || picture_.size() != size()) Render();
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
  // Cursor line and rubber band are drawn over the picture; the graph itself is not redrawn.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // XOR with white inverts the pixels beneath: white turns black. picture_ stays untouched, so
  // moving the line needs no new drawing.
  painter.setPen(QPen(Qt::white, 1));
  if (dragging_ && dragNow_ != dragStart_) {
    painter.drawRect(QRect(dragStart_, dragNow_).normalized());
  } else if (cursorX_ > 0 && !plot_.Empty()) {
    painter.drawLine(cursorX_, plot_.top, cursorX_, plot_.bottom);
  }
}

void CLoggerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  pictureStale_ = true;
  resized_ = true;
  cursorX_ = 0;
}

void CLoggerView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The middle button, or the left one with Shift, drags a zoomed log sideways.
  const bool pan = event->button() == Qt::MiddleButton ||
                   (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  if (pan) {
    if (!plot_.Contains(at.x(), at.y()) || !document_.Narrowed() || realtime_) return;
    panning_ = true;
    panFromX_ = at.x();
    panRemainder_ = 0;
    document_.BeginPan();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (!plot_.Contains(at.x(), at.y()) || document_.View().SampleCount() <= 1 || realtime_) return;
  dragging_ = true;
  dragStart_ = dragNow_ = at;
  cursorX_ = 0;
  update();
}

void CLoggerView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::size_t n = document_.View().SampleCount();
  const bool inside = plot_.Contains(at.x(), at.y()) && n > 0;
  setCursor(inside ? Qt::CrossCursor : Qt::ArrowCursor);
  if (dragging_) {
    dragNow_ = at;
    update();
    return;
  }
  if (panning_) {
    // The rows follow the pointer: moving right shows earlier rows.
    const double rowsPerPixel = static_cast<double>(n) / std::max(1, plot_.right - plot_.left);
    // With 1000 rows over 500 pixels there are 2 rows per pixel, so 3 pixels to the right give -6.
    // The cast below cuts toward zero and the rest is carried: at 0.3 rows per pixel, four moves
    // of one pixel reach -1.2, which pans by -1 and keeps -0.2. Without the carry such a slow drag
    // would never move the rows.
    panRemainder_ -= (at.x() - panFromX_) * rowsPerPixel;
    panFromX_ = at.x();
    const auto rows = static_cast<std::ptrdiff_t>(panRemainder_);
    panRemainder_ -= static_cast<double>(rows);
    if (rows != 0 && document_.Pan(rows)) RowsChanged();
    return;
  }
  if (!inside || realtime_) return;
  // After a resize the first move only places the line.
  cursorX_ = at.x();
  resized_ = false;
  update();
  const std::size_t row = ReadoutRow(at.x(), plot_, n);
  const ReadoutTexts texts = ReadoutFor(document_.View(), row);
  QStringList values;
  // All eight panes are sent: two channels give two values and six blanks, which wipe older texts.
  for (int pane = 0; pane < 8; ++pane) values << QStringLiteral(" ");
  for (std::size_t k = 0; k < texts.values.size() && k < 8; ++k) {
    values[static_cast<int>(k)] = QString::fromStdString(texts.values[k]);
  }
  emit readoutChanged(QString::fromLatin1(texts.time), values);
}

void CLoggerView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (panning_) {
    panning_ = false;
    return;
  }
  if (event->button() == Qt::LeftButton) {
    if (!dragging_) return;
    dragging_ = false;
    // Only the horizontal distance counts, so a click or a purely vertical drag zooms nothing.
    if (at.x() != dragStart_.x()) {
      const ZoomRows rows = ZoomRowsForDrag(dragStart_.x(), at.x(), plot_, document_.View().SampleCount());
      if (document_.Zoom(rows.a, rows.b)) {
        pictureStale_ = true;
        emit logChanged();
      }
    }
    update();
    return;
  }
  if (event->button() != Qt::RightButton) return;
  cursorX_ = 0;
  if (realtime_) return;
  if (plot_.Contains(at.x(), at.y())) {
    if (document_.View().SampleCount() == 0 || !document_.RestoreFull()) return;
    pictureStale_ = true;
    update();
    emit logChanged();
  } else if (document_.View().ChannelCount >= 4) {
    ShowChannels();
  }
}

void CLoggerView::wheelEvent(QWheelEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::size_t n = document_.View().SampleCount();
  // A notch is 120; touchpads send parts of one.
  const double notches = event->angleDelta().y() / 120.0;
  // An ignored event goes on to the parent widget. Otherwise 120 is one notch and a factor of 0.8,
  // half a notch gives about 0.894, and one notch back gives 1.25.
  if (notches == 0 || realtime_ || n < 2 || !plot_.Contains(at.x(), at.y())) {
    event->ignore();
    return;
  }
  // Each notch away from the operator shows a fifth fewer rows about the pointer.
  if (document_.ZoomAbout(ReadoutRow(at.x(), plot_, n), std::pow(0.8, notches))) RowsChanged();
  event->accept();
}

void CLoggerView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace) {
    GoBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The realtime test sits here because both the key and the menu item come this way.
void CLoggerView::GoBack() {
  if (!realtime_ && document_.Back()) RowsChanged();
}

// The cursor line is dropped because other rows now lie under its column.
void CLoggerView::RowsChanged() {
  cursorX_ = 0;
  pictureStale_ = true;
  update();
  emit logChanged();
}

// Works on a copy of the flags, so Cancel leaves the document alone. An empty choice is refused
// with a message and the document keeps its former one; the statistics pass and the signal follow
// in both cases.
void CLoggerView::ShowChannels() {
  std::array<bool, 8> flags = document_.ShownChannels();
  const int count = static_cast<int>(document_.View().ChannelCount);
  if (!chooseChannels(flags, count)) return;
  bool any = false;
  for (int k = 0; k < count && k < 8; ++k) any = any || flags[static_cast<std::size_t>(k)];
  if (!any) {
    showMessage(QStringLiteral("The channels cannot be null."));
  } else {
    for (std::size_t k = 0; k < 8; ++k) flags[k] = static_cast<int>(k) < count && flags[k];
    document_.ShowChannels(flags);
  }
  document_.Recompute();
  pictureStale_ = true;
  update();
  emit logChanged();
}

}  // namespace datrel
