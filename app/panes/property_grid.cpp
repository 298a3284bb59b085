/*
 * Shows a PaneModel as a two-column tree, with categories as top-level rows and their items as
 * child rows, and reports edits by item id. Build creates the rows and leaves the values to Show,
 * which can also run alone to refresh existing rows. What an editor needs (kind, options, id)
 * travels in data roles on the value cell, where the delegate reads it back. Edits go from the
 * delegate into the model and on through OnItemChanged to ValueChanged. The flag showing_
 * separates them from the grid's own writes.
 */
#include "app/panes/property_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace datrel {

namespace {

constexpr int kCaptionColumn = 0;
constexpr int kValueColumn = 1;

// Reads the text as UTF-8. Show turns captions back with toStdString, also UTF-8, so they still
// match the pane's categories.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QStringList Options(const PaneItem& item) {
  QStringList options;
  for (const std::string& option : item.options) options << Q(option);
  return options;
}

}  // namespace

QWidget* PropertyItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
  const auto kind = static_cast<ItemKind>(index.data(kItemKindRole).toInt());
  if (kind == ItemKind::List) {
    auto* combo = new QComboBox(parent);
    combo->addItems(index.data(kItemOptionsRole).toStringList());
    // A pick is the whole edit: take it at once, as a drop-down list does.
    connect(combo, &QComboBox::activated, this, [this, combo] {
      // createEditor is const but the signals are not, hence the cast. The commit must come before
      // the close, because closing ends the editor and its pick would be lost. The activated
      // signal comes from the user's choice, so the preselection in setEditorData does not trigger
      // it.
      auto* self = const_cast<PropertyItemDelegate*>(this);
      emit self->commitData(combo);
      emit self->closeEditor(combo);
    });
    return combo;
  }
  auto* edit = new QLineEdit(parent);
  // An empty text and a lone sign pass as well, and ten digits can exceed a 32-bit int (9999999999
  // against 2147483647), so this limits the characters and not the value.
  if (kind == ItemKind::Number) {
    // The integer edit: a sign and digits, nothing else.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]{0,10}")), edit));
  }
  return edit;
}

void PropertyItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString value = index.data(Qt::EditRole).toString();
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // findText gives -1 for a value that is not among the options; the first option is then
    // preselected.
    const int at = combo->findText(value);
    combo->setCurrentIndex(at >= 0 ? at : 0);
    return;
  }
  // Padding is removed in the editor only; the model keeps its text until a commit.
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->setText(value.trimmed());
}

void PropertyItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
  QString value;
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    value = combo->currentText();
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    value = edit->text();
  }
  // Every commit is a change notification, even when the text stays the same.
  model->setData(index, value, Qt::EditRole);
}

PropertyGrid::PropertyGrid(QWidget* parent) : QWidget(parent), delegate_(this) {
  model_.setColumnCount(2);
  view_.setModel(&model_);
  view_.setItemDelegateForColumn(kValueColumn, &delegate_);
  view_.setHeaderHidden(true);
  view_.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  view_.setSelectionBehavior(QAbstractItemView::SelectRows);
  view_.setAlternatingRowColors(true);
  view_.header()->setSectionResizeMode(kCaptionColumn, QHeaderView::ResizeToContents);
  view_.header()->setStretchLastSection(true);
  description_.setWordWrap(true);
  description_.setFrameShape(QFrame::StyledPanel);
  // Room for about three lines: caption, description and note, as OnCurrentChanged joins them.
  description_.setMinimumHeight(description_.fontMetrics().height() * 3);
  description_.setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&view_, 1);
  layout->addWidget(&description_);

  connect(&model_, &QStandardItemModel::itemChanged, this, &PropertyGrid::OnItemChanged);
  // The selection model exists only once setModel has run. Another setModel would replace it and
  // leave this connection on the old one.
  connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { OnCurrentChanged(current); });
}

// Replaces all rows, so indexes obtained earlier become invalid.
void PropertyGrid::Build(const PaneModel& pane) {
  showing_ = true;
  model_.removeRows(0, model_.rowCount());
  for (const PaneCategory& category : pane.categories) {
    auto* header = new QStandardItem(Q(category.caption));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setEditable(false);
    auto* filler = new QStandardItem();
    filler->setEditable(false);
    for (const PaneItem& item : pane.items) {
      // Items are matched to categories by caption and keep the pane's order within each. An item
      // whose category is not listed gets no row; a category without items still gets its header.
      if (item.category != category.caption) continue;
      auto* caption = new QStandardItem(Q(item.caption));
      caption->setEditable(false);
      caption->setData(item.id, kItemIdRole);
      caption->setData(Q(item.description), Qt::ToolTipRole);
      auto* value = new QStandardItem();
      value->setData(item.id, kItemIdRole);
      value->setData(static_cast<int>(item.kind), kItemKindRole);
      value->setData(Options(item), kItemOptionsRole);
      header->appendRow({caption, value});
    }
    model_.appendRow({header, filler});
    // The view can span only a row already in the model; the new one is the last, at rowCount() -
    // 1.
    view_.setFirstColumnSpanned(model_.rowCount() - 1, QModelIndex(), true);
  }
  view_.expandAll();
  showing_ = false;
  Show(pane);
}

// Expects rows built from a pane with the same item ids and category captions. A row whose item is
// missing from this pane keeps its old content, and an item without a row is ignored.
void PropertyGrid::Show(const PaneModel& pane) {
  // Without the flag, values written here would be emitted as ValueChanged, as if the operator had
  // typed them.
  showing_ = true;
  for (int c = 0; c < model_.rowCount(); ++c) {
    QStandardItem* header = model_.item(c, kCaptionColumn);
    const PaneCategory* category = pane.FindCategory(header->text().toStdString());
    view_.setRowHidden(c, QModelIndex(), category != nullptr && category->hidden);
    for (int r = 0; r < header->rowCount(); ++r) {
      QStandardItem* value = header->child(r, kValueColumn);
      const PaneItem* item = pane.Find(value->data(kItemIdRole).toInt());
      if (item == nullptr) continue;
      // A hint may follow the record (the Logging Interval's range).
      header->child(r, kCaptionColumn)->setData(Q(item->description), Qt::ToolTipRole);
      if (value->text() != Q(item->value)) value->setText(Q(item->value));
      // A note (a name cut to what the logger holds) stays beside the value it is about.
      if (value->data(kItemNoteRole).toString() != Q(item->note)) {
        value->setData(Q(item->note), kItemNoteRole);
        value->setData(Q(item->note), Qt::ToolTipRole);
      }
      value->setEditable(!item->readOnly);
      // Read-only values look like captions, so the operator sees what cannot be edited.
      value->setForeground(item->readOnly ? view_.palette().brush(QPalette::Disabled, QPalette::Text)
                                          : view_.palette().brush(QPalette::Active, QPalette::Text));
      view_.setRowHidden(r, header->index(), item->hidden);
    }
  }
  showing_ = false;
  // Changing texts does not move the current cell, so currentChanged stays silent and the
  // description has to be refreshed here.
  OnCurrentChanged(view_.currentIndex());
}

// Finds hidden rows too; an unknown id gives an invalid index.
QModelIndex PropertyGrid::ValueIndex(int itemId) const {
  for (int c = 0; c < model_.rowCount(); ++c) {
    QStandardItem* header = model_.item(c, kCaptionColumn);
    for (int r = 0; r < header->rowCount(); ++r) {
      QStandardItem* value = header->child(r, kValueColumn);
      if (value->data(kItemIdRole).toInt() == itemId) return value->index();
    }
  }
  return {};
}

QModelIndex PropertyGrid::CategoryIndex(const QString& caption) const {
  for (int c = 0; c < model_.rowCount(); ++c) {
    if (model_.item(c, kCaptionColumn)->text() == caption) return model_.index(c, kCaptionColumn);
  }
  return {};
}

// An item counts as hidden when it has no row, when its own row is hidden or when its category is.
// The validity test comes first because the other two need a real row.
bool PropertyGrid::IsHidden(int itemId) const {
  const QModelIndex index = ValueIndex(itemId);
  return !index.isValid() || view_.isRowHidden(index.row(), index.parent()) ||
         view_.isRowHidden(index.parent().row(), QModelIndex());
}

bool PropertyGrid::IsCategoryHidden(const QString& caption) const {
  const QModelIndex index = CategoryIndex(caption);
  return !index.isValid() || view_.isRowHidden(index.row(), QModelIndex());
}

// The model signals changes in any column, but only the value column holds edits. A receiver may
// call Show from within ValueChanged: showing_ stops those writes from coming back here.
void PropertyGrid::OnItemChanged(QStandardItem* item) {
  if (showing_ || item->column() != kValueColumn) return;
  emit ValueChanged(item->data(kItemIdRole).toInt(), item->text());
}

void PropertyGrid::OnCurrentChanged(const QModelIndex& current) {
  // The current cell may be in either column, so both texts are fetched through its row. Category
  // headers have no parent and, like an invalid index, clear the description.
  const QModelIndex caption = current.siblingAtColumn(kCaptionColumn);
  if (!caption.isValid() || !caption.parent().isValid()) {
    description_.clear();
    return;
  }
  QString text = caption.data().toString();
  const QString description = caption.data(Qt::ToolTipRole).toString();
  if (!description.isEmpty()) text += QLatin1Char('\n') + description;
  const QString note = current.siblingAtColumn(kValueColumn).data(kItemNoteRole).toString();
  if (!note.isEmpty()) text += QLatin1Char('\n') + note;
  description_.setText(text);
}

}  // namespace datrel
