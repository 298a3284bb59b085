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
 public:
  explicit CPasswordDlg(QWidget* parent = nullptr);

  QLineEdit& PasswordEdit() { return edit_; }
  QPushButton& ValidateButton() { return validate_; }
  std::string Password() const { return edit_.text().toStdString(); }

  // Shows the dialog; nullopt when it was closed without "Validate".
  static std::optional<std::string> Ask(QWidget* parent);

 private:
  QLineEdit edit_;
  QPushButton validate_;
};

}  // namespace datrel
