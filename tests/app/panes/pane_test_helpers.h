// Driving the property grid the way the operator does: through its editors.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>

#include "app/panes/password_dialog.h"
#include "app/panes/property_grid.h"
#include "config/config_fields.h"

namespace datrel::test {

// Opens the editor of an item's value cell; null when the grid opened none (read-only item).
template <typename Editor>
Editor* OpenEditor(PropertyGrid& grid, int itemId) {
  // Editors closed earlier are deleted later; clear them so only the new one is found.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Keys reach only a shown editor.
  if (!grid.isVisible()) {
    grid.window()->show();
    if (!QTest::qWaitForWindowExposed(grid.window())) return nullptr;
  }
  const QModelIndex index = grid.ValueIndex(itemId);
  if (!index.isValid()) return nullptr;
  grid.View().setCurrentIndex(index);
  grid.View().edit(index);
  const auto editors = grid.View().viewport()->findChildren<Editor*>();
  return editors.isEmpty() ? nullptr : editors.last();
}

// Types into the item's editor and presses Enter, as the operator does. False when no line
// editor opened.
inline bool TypeInto(PropertyGrid& grid, int itemId, const QString& text) {
  QLineEdit* editor = OpenEditor<QLineEdit>(grid, itemId);
  if (editor == nullptr) return false;
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  // The view takes the editor's data in a queued call.
  QCoreApplication::processEvents();
  return true;
}

// Picks an option from the item's drop-down list. False when there is no list or no such option.
inline bool Choose(PropertyGrid& grid, int itemId, const QString& option) {
  QComboBox* combo = OpenEditor<QComboBox>(grid, itemId);
  if (combo == nullptr) return false;
  const int at = combo->findText(option);
  if (at < 0) return false;
  combo->setCurrentIndex(at);
  emit combo->activated(at);
  return true;
}

inline QString Shown(PropertyGrid& grid, int itemId) {
  return grid.ValueIndex(itemId).data().toString();
}

inline bool Editable(PropertyGrid& grid, int itemId) {
  return (grid.ValueIndex(itemId).flags() & Qt::ItemIsEditable) != 0;
}

// A record field as the field list prints it ("Offset[2]" for arrays).
inline std::string FieldText(const LoggerConfig& config, const std::string& field) {
  for (const auto& [name, value] : ConfigFieldTexts(config)) {
    if (name == field) return value;
  }
  return "<no field " + field + ">";
}

// Answers the next password dialog that opens: types the text and clicks "Validate", or
// closes the dialog when `text` is empty.
inline void AnswerPasswordDialog(std::optional<QString> text) {
  QTimer::singleShot(0, [text] {
    auto* dialog = qobject_cast<CPasswordDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (!text) {
      dialog->reject();
      return;
    }
    QTest::keyClicks(&dialog->PasswordEdit(), *text);
    QTest::mouseClick(&dialog->ValidateButton(), Qt::LeftButton);
  });
}

}  // namespace datrel::test
