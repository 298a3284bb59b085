// CFileListPane: the log files of the log folder, grouped by serial number. A double click
// opens one; the context menu renames or deletes it.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace datrel {

class GuiOperator;

// "Rename": the format hint and one edit box holding the file's name, its stem selected so
// that typing replaces it and keeps the ending.
class CRenameDlg : public QDialog {
  Q_OBJECT
 public:
  CRenameDlg(const QString& currentName, QWidget* parent);
  QString NewName() const;
  QLineEdit* Edit() const { return edit_; }

 private:
  QLineEdit* edit_;
};

class CFileListPane : public QWidget {
  Q_OBJECT
 public:
  CFileListPane(GuiOperator& op, std::function<std::string()> logRoot, QWidget* parent = nullptr);

  // Rebuilds the tree from the log folder.
  void Refresh();
  QTreeWidget* Tree() const { return tree_; }
  // The file names in the order shown, as "group/name".
  QStringList ListedFiles() const;
  QTreeWidgetItem* FindFile(const QString& name) const;

  // The context menu's commands on a file of the list.
  void RenameFile(const QString& contextFile);
  void DeleteFile(const QString& contextFile);
  // The rename without its dialog: the name the operator typed.
  void RenameFileTo(const QString& contextFile, const QString& newName);

 signals:
  // A file item was double-clicked: its name, the file system's bytes (the text shown is
  // escaped).
  void openRequested(const QByteArray& fileName);

 private:
  void ShowContextMenu(const QPoint& pos);

  GuiOperator& op_;
  std::function<std::string()> logRoot_;
  QTreeWidget* tree_;
};

}  // namespace datrel
