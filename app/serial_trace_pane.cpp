/*
 * Shows serial traffic as a table: the model answers the view's questions about text, alignment
 * and colour straight from the trace log, and the widget lays out the view. New entries first work
 * out how many rows they will take, then pass through one function that wraps the log's change in
 * the notifications Qt needs. The announced count and the log's real growth therefore have to
 * agree.
 */
#include "app/serial_trace_pane.h"

#include <QBrush>
#include <QFontMetrics>

#include <algorithm>
#include <QColor>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace datrel {

// A valid parent asks for the children of a cell; a flat table has none, so only the root reports
// rows.
int TraceModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(log_.Rows().size());
}

int TraceModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(serial::kTraceColumnCount);
}

QVariant TraceModel::data(const QModelIndex& index, int role) const {
  // The row indexes the log directly, so an index kept from before a clear must be stopped here.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const serial::TraceRow& row = log_.Rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(row.Cell(static_cast<std::size_t>(index.column())));
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
      // Requests in blue, replies in the default colour, port errors in red.
      if (row.portError) return QBrush(QColor(200, 0, 0));
      // The port error test comes first, so such a row is red whatever its kind.
      if (row.kind == serial::TraceKind::Write) return QBrush(QColor(0, 0, 180));
      return {};
    default:
      return {};
  }
}

QVariant TraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The section is signed and tested at both ends before the cast, since -1 would turn into a huge
  // index.
  if (orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(serial::kTraceColumnCount)) {
    return {};
  }
  const serial::TraceColumn& column = serial::TraceColumns()[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) {
    return QString::fromLatin1(column.header.data(), static_cast<qsizetype>(column.header.size()));
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

template <typename AddFn>
void TraceModel::Append(std::size_t newRows, AddFn add) {
  // The list is either cut back to empty before the entry, or the entry's rows are appended.
  if (log_.Rows().size() > serial::kTraceRowLimit) {
    // A reset announces no row numbers, so it also covers a log that shrinks and grows within one
    // call to add.
    beginResetModel();
    add(log_);
    endResetModel();
    return;
  }
  // An empty entry would announce a last row before the first, which beginInsertRows does not
  // accept.
  if (newRows == 0) return;
  const int first = static_cast<int>(log_.Rows().size());
  beginInsertRows({}, first, first + static_cast<int>(newRows) - 1);
  add(log_);
  endInsertRows();
}

void TraceModel::Add(serial::TraceKind kind, std::span<const std::uint8_t> bytes,
                     const serial::TraceTime& time) {
  // Rounds up, so a part-filled last row counts: one byte more than a full row gives two rows, and
  // no bytes give none.
  const std::size_t rows = (bytes.size() + serial::kTraceBytesPerRow - 1) / serial::kTraceBytesPerRow;
  Append(rows, [&](serial::TraceLog& log) { log.Add(kind, bytes, time); });
}

void TraceModel::AddPortError(const serial::TraceTime& time) {
  Append(1, [&](serial::TraceLog& log) { log.AddPortError(time); });
}

void TraceModel::Clear() {
  beginResetModel();
  log_.Clear();
  endResetModel();
}

CSerialTracePane::CSerialTracePane(QWidget* parent) : QWidget(parent), model_(this) {
  setObjectName(QStringLiteral("CSerialTracePane"));
  view_ = new QTableView(this);
  view_->setModel(&model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setShowGrid(true);
  view_->setSortingEnabled(false);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->horizontalHeader()->setSectionsClickable(false);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The listed widths, widened where this desktop's font needs more room for a whole cell.
  const QFontMetrics metrics = view_->fontMetrics();
  const int padding = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  // Samples for the first three columns, in column order; later columns are measured with two hex
  // digits. A listed width of 20 whose sample needs 18 plus 6 of padding becomes 24.
  const char* const widest[] = {"00:00:00 000", "Write", "1536"};
  for (std::size_t c = 0; c < serial::kTraceColumnCount; ++c) {
    int width = serial::TraceColumns()[c].width;
    const char* sample = c < 3 ? widest[c] : "ff";
    width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(sample)) + padding);
    view_->setColumnWidth(static_cast<int>(c), width);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

}  // namespace datrel
