// A property grid on QTreeView: collapsible categories of named items, each showing a value
// and, where editable, taking text, an integer or a choice from a list. It renders a
// PaneModel and reports every accepted edit; it keeps no configuration of its own.
#pragma once

#include <QLabel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include "config/panes.h"

namespace datrel {

// Roles of the value column.
inline constexpr int kItemIdRole = Qt::UserRole + 1;
inline constexpr int kItemKindRole = Qt::UserRole + 2;
inline constexpr int kItemOptionsRole = Qt::UserRole + 3;
inline constexpr int kItemNoteRole = Qt::UserRole + 4;  // also the value's tooltip

// Editors by item kind: a line edit, a line edit that takes only an integer, a drop-down list.
class PropertyItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

class PropertyGrid : public QWidget {
  Q_OBJECT
 public:
  explicit PropertyGrid(QWidget* parent = nullptr);

  // Creates the categories and items of the pane, all categories expanded, no values.
  void Build(const PaneModel& pane);
  // Shows the pane's values and applies its read-only and hidden flags.
  void Show(const PaneModel& pane);

  QTreeView& View() { return view_; }
  // The value cell of an item; invalid when the grid has no such item.
  QModelIndex ValueIndex(int itemId) const;
  QModelIndex CategoryIndex(const QString& caption) const;
  bool IsHidden(int itemId) const;
  bool IsCategoryHidden(const QString& caption) const;
  // The line under the grid: the current item's caption, description and note.
  QString DescriptionText() const { return description_.text(); }

 signals:
  // The operator changed an item's value (the grid's "value changed" notification).
  void ValueChanged(int itemId, const QString& text);

 private:
  void OnItemChanged(QStandardItem* item);
  void OnCurrentChanged(const QModelIndex& current);

  QTreeView view_;
  QStandardItemModel model_;
  PropertyItemDelegate delegate_;
  QLabel description_;
  bool showing_ = false;  // values set by Show are not the operator's edits
};

}  // namespace datrel
