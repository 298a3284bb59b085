/*
 * Shows the log folder as a tree of groups and files, and turns clicks on it into an open signal,
 * a rename or a delete. Refresh throws the whole tree away and builds it anew, so an item pointer
 * is good only until the next refresh. A file item carries two names: the escaped text shown and,
 * under kFileNameRole, the bytes the file system gave. Rename and delete ask logRoot_ for the
 * folder at each call, show any text that comes back through op_, and then reread the folder.
 */
#include "app/file_list_pane.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui_operator.h"
#include "base/shown_text.h"
#include "logdata/log_naming.h"

namespace datrel {

namespace {
// Passes the length along, so the view need not end in a null character.
QString Q(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
// The way back from Q, for text that the local encoding can hold.
std::string Local8(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
// A name from the file system as the list shows it: escaped, whatever bytes it holds.
QString Shown(std::string_view text) { return QString::fromStdString(ShownText(text)); }

// The file's own name, kept beside the text shown.
constexpr int kFileNameRole = Qt::UserRole;
// Accepts any item of the tree. An item with nothing stored under the role gives a null array, and
// its shown text then stands in for the name.
std::string FileNameOf(const QTreeWidgetItem* item) {
  const QByteArray bytes = item->data(0, kFileNameRole).toByteArray();
  if (bytes.isNull()) return Local8(item->text(0));  // the root and the groups
  return bytes.toStdString();
}
}  // namespace

CRenameDlg::CRenameDlg(const QString& currentName, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(kRenameCaption));
  edit_ = new QLineEdit(currentName, this);
  const qsizetype dot = currentName.lastIndexOf(QLatin1Char('.'));
  // Selects up to the last dot: "probe.log" has it at 5, so "probe" is selected. With no dot (-1)
  // or only a leading one (0), the whole name is selected.
  edit_->setSelection(0, static_cast<int>(dot > 0 ? dot : currentName.size()));
  auto* form = new QFormLayout;
  form->addRow(new QLabel(Q(kRenameFormatLabel), this));
  form->addRow(Q(kRenameNewNameLabel), edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// The text as typed, neither trimmed nor checked here.
QString CRenameDlg::NewName() const { return edit_->text(); }

// The tree stays empty until the first Refresh. `op` is kept by reference and must outlive the
// pane.
CFileListPane::CFileListPane(GuiOperator& op, std::function<std::string()> logRoot, QWidget* parent)
    : QWidget(parent), op_(op), logRoot_(std::move(logRoot)) {
  setObjectName(QStringLiteral("CFileListPane"));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(2);  // the name, and what the file says of itself
  // With the last section stretching, column 1 would fill the pane instead of following the width
  // of its text.
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The root and the groups arrive here too, with their text as the name, so OpensOnDoubleClick
  // has to turn them down.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && OpensOnDoubleClick(FileNameOf(item))) emit openRequested(QByteArray::fromStdString(FileNameOf(item)));
  });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, &CFileListPane::ShowContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
}

void CFileListPane::Refresh() {
  const Result<FileListTree> read = RefreshFileList(logRoot_());
  // After a failed read a default tree stands in: the old entries go, and the root's tooltip gives
  // the reason.
  const FileListTree list = read ? *read : FileListTree{};
  QStyle* style = QApplication::style();
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, QStringList(Q(list.rootText)));
  root->setIcon(0, style->standardIcon(QStyle::SP_ComputerIcon));
  for (const FileListGroup& group : list.groups) {
    auto* groupItem = new QTreeWidgetItem(root, QStringList(Shown(group.text)));
    groupItem->setIcon(0, style->standardIcon(QStyle::SP_DirIcon));
    for (const FileListEntry& file : group.files) {
      auto* fileItem = new QTreeWidgetItem(groupItem, QStringList(Shown(file.text)));
      fileItem->setData(0, kFileNameRole, QByteArray::fromStdString(file.text));
      fileItem->setIcon(0, style->standardIcon(QStyle::SP_FileIcon));
      fileItem->setToolTip(0, Shown(file.path));
      if (!file.marks.empty()) {
        fileItem->setText(1, Q(file.marks));
        fileItem->setToolTip(1, Q(file.marks));
      }
    }
    // Every refresh opens the groups again; what the operator had collapsed is not remembered.
    groupItem->setExpanded(true);
  }
  root->setExpanded(true);
  if (!read) root->setToolTip(0, Q(read.failure().text));
}

// Built from the texts shown, so names are in their escaped form. Before the first Refresh there
// is no root and the list is empty.
QStringList CFileListPane::ListedFiles() const {
  QStringList names;
  if (tree_->topLevelItemCount() == 0) return names;
  const QTreeWidgetItem* root = tree_->topLevelItem(0);
  for (int g = 0; g < root->childCount(); ++g) {
    const QTreeWidgetItem* group = root->child(g);
    for (int f = 0; f < group->childCount(); ++f) {
      names << group->text(0) + QLatin1Char('/') + group->child(f)->text(0);
    }
  }
  return names;
}

// `name` may be the escaped text or the file's own name. If two groups hold the same name, the
// first one shown wins.
QTreeWidgetItem* CFileListPane::FindFile(const QString& name) const {
  if (tree_->topLevelItemCount() == 0) return nullptr;
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  for (int g = 0; g < root->childCount(); ++g) {
    QTreeWidgetItem* group = root->child(g);
    for (int f = 0; f < group->childCount(); ++f) {
      QTreeWidgetItem* file = group->child(f);
      if (file->text(0) == name || Q(FileNameOf(file)) == name) return file;
    }
  }
  return nullptr;
}

void CFileListPane::ShowContextMenu(const QPoint& pos) {
  QTreeWidgetItem* item = tree_->itemAt(pos);
  // A click on empty space falls back on the current item.
  if (!item) item = tree_->currentItem();
  if (!item || !OffersFileMenu(FileNameOf(item))) return;
  // Copied before the menu opens: exec runs an event loop, and a Refresh during it would delete
  // the item.
  const QString contextFile = Q(FileNameOf(item));
  QMenu menu(this);
  QAction* rename = menu.addAction(Q(kRenameCommandText));
  QAction* remove = menu.addAction(Q(kDeleteCommandText));
  QAction* chosen = menu.exec(tree_->viewport()->mapToGlobal(pos));
  // A dismissed menu returns null, which matches neither action.
  if (chosen == rename) RenameFile(contextFile);
  if (chosen == remove) DeleteFile(contextFile);
}

void CFileListPane::RenameFile(const QString& contextFile) {
  CRenameDlg dialog(contextFile, this);
  if (dialog.exec() != QDialog::Accepted) return;
  RenameFileTo(contextFile, dialog.NewName());
}

void CFileListPane::RenameFileTo(const QString& contextFile, const QString& newName) {
  const Status renamed = RenameLogFile(logRoot_(), Local8(contextFile), Local8(newName));
  if (!renamed.text().empty()) op_.MessageDialog(renamed.text());
  // A Usage failure leaves the list as it is; every other outcome, failures included, rereads the
  // folder.
  if (!renamed.Is(FailureKind::Usage)) Refresh();
}

void CFileListPane::DeleteFile(const QString& contextFile) {
  // The answer may arrive after the pane is destroyed. The QPointer is null by then and nothing
  // happens, where a plain `this` would dangle.
  const auto answered = [pane = QPointer(this), contextFile](bool ok) {
    if (!ok || !pane) return;
    const Status deleted = DeleteLogFile(pane->logRoot_(), Local8(contextFile));
    if (!deleted.text().empty()) pane->op_.MessageDialog(deleted.text());
    // Runs after a failed delete as well, so the list again matches what the folder holds.
    pane->Refresh();
  };
  op_.OfferDelete(DeleteConfirmText(Local8(contextFile)), answered);
}

}  // namespace datrel
