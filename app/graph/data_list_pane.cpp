/*
 * Feeds a table view from the log without keeping cell texts: the model stores the row count, the
 * column count and the comma option, and calls shown_ each time a text is wanted.
 * CDataListPane::Fill is the step that brings the table up to date, first resetting the model and
 * then sizing the columns. Until the next Fill the counts stay as they were, even if the log
 * behind shown_ changes.
 */
#include "app/graph/data_list_pane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "export/table_text.h"
#include "views/data_list.h"

namespace datrel {

DataListModel::DataListModel(std::function<LogView()> shown, QObject* parent)
    : QAbstractTableModel(parent), shown_(std::move(shown)) {}

// Captures the log by reference, so it must outlive the model.
DataListModel::DataListModel(const LogDataSet& log, QObject* parent)
    : DataListModel([&log] { return LogView(log); }, parent) {}

void DataListModel::Refill(bool excelComma) {
  // The counts change only between begin and end of the reset, which makes the view drop its old
  // indexes and selection.
  beginResetModel();
  const LogView log = Log();
  rows_ = static_cast<int>(log.SampleCount());
  columns_ = static_cast<int>(DataListColumnCount(log));
  excelComma_ = excelComma;
  endResetModel();
}

// A table has no child rows, so a valid parent has none.
int DataListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DataListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant DataListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  // A zoom or query since the last fill may have shortened the log: those rows show empty.
  return QString::fromLatin1(DataListCellText(Log(), static_cast<std::size_t>(index.row()),
                                              static_cast<std::size_t>(index.column()),
                                              excelComma_));
}

QVariant DataListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
  if (role == Qt::DisplayRole) {
    return QString::fromStdString(DataListColumnAt(Log(), static_cast<std::size_t>(section)).title);
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
  return {};
}

CDataListPane::CDataListPane(const LogDataSet& log, QWidget* parent)
    : CDataListPane([&log] { return LogView(log); }, parent) {}

// copy_ takes view_ as its parent, so view_ must stay declared before it in the class.
CDataListPane::CDataListPane(std::function<LogView()> shown, QWidget* parent)
    : QWidget(parent),
      model_(std::move(shown)),
      view_(new QTableView(this)),
      copy_(new QAction(QStringLiteral("Copy"), view_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setModel(&model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setShowGrid(true);
  view_->verticalHeader()->hide();
  // One fixed height for all rows spares the view from measuring each row of a long log.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  copy_->setShortcut(QKeySequence::Copy);
  // Ctrl+C acts only while the table or a child of it has the focus, leaving the key free for
  // other widgets.
  copy_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copy_, &QAction::triggered, this, &CDataListPane::CopySelectedRows);
  view_->addAction(copy_);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CDataListPane::Fill(bool excelComma) {
  view_->setUpdatesEnabled(false);
  model_.Refill(excelComma);
  for (int c = 0; c < model_.columnCount(); ++c) {
    // The wider of the column's own width and its header's need: 60 against a hint of 74 gives 74.
    const int least = DataListColumnAt(model_.Log(), static_cast<std::size_t>(c)).width;
    view_->setColumnWidth(c, std::max(least, view_->horizontalHeader()->sectionSizeHint(c)));
  }
  view_->setUpdatesEnabled(true);
}

void CDataListPane::CopySelectedRows() {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
    rows.push_back(static_cast<std::size_t>(index.row()));
  }
  if (rows.empty()) return;
  // selectedRows need not follow the table's order; rows picked as 7, 2, 5 are copied as 2, 5, 7.
  // With no selection the clipboard keeps its content.
  std::sort(rows.begin(), rows.end());
  const std::string text = DataListCopyText(model_.Log(), rows, model_.ExcelComma());
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
}

}  // namespace datrel
