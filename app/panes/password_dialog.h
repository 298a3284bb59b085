// The password prompt of the service functions: caption "Password", a masked edit and the
// button "Validate".
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>

namespace datrel {

class CPasswordDlg : public QDialog {
  Q_OBJECT
  // What the operator reads back once the dialog was accepted.
  Q_PROPERTY(QString password READ PasswordText)
 public:
  explicit CPasswordDlg(QWidget* parent = nullptr);

  QLineEdit& PasswordEdit() { return edit_; }
  QPushButton& ValidateButton() { return validate_; }
  std::string Password() const { return edit_.text().toStdString(); }
  QString PasswordText() const { return edit_.text(); }

  // Shows the dialog; nullopt when it was closed without "Validate".
  static std::optional<std::string> Ask(QWidget* parent);

 private:
  QLineEdit edit_;
  QPushButton validate_;
};

}  // namespace datrel
