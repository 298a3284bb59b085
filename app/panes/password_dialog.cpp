/*
 * Prompts for a password in a modal dialog and returns what was typed without judging it, so
 * checking it is left to the caller.
 */
#include "app/panes/password_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace datrel {

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent), validate_(QStringLiteral("Validate")) {
  setWindowTitle(QStringLiteral("Password"));
  setModal(true);
  edit_.setEchoMode(QLineEdit::Password);
  auto* label = new QLabel(QStringLiteral("Password"), this);
  label->setBuddy(&edit_);
  // Enter in the edit presses the default button, so it accepts as well.
  validate_.setDefault(true);
  connect(&validate_, &QPushButton::clicked, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(&edit_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(&validate_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
}

std::optional<std::string> CPasswordDlg::Ask(QWidget* parent) {
  CPasswordDlg dialog(parent);
  // An accepted empty password comes back as an empty string, which stays distinct from nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

}  // namespace datrel
