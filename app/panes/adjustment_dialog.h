// The KD10 adjustment: twelve values written to the logger as its adjustment words, behind
// the adjustment password.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <array>

#include "protocol/engine.h"

namespace datrel {

inline constexpr std::size_t kAdjustValues = 12;

class CKD10adjustDlg : public QDialog {
  Q_OBJECT
 public:
  CKD10adjustDlg(LoggerEngine& engine, QWidget* parent = nullptr);

  // Value 0..11: the four of the first group, then the eight of the second.
  QLineEdit& ValueEdit(std::size_t index) { return values_.at(index); }
  QLineEdit& PasswordEdit() { return password_; }
  QPushButton& WriteButton() { return write_; }

 private:
  void OnWrite();

  LoggerEngine& engine_;
  std::array<QLineEdit, kAdjustValues> values_;
  QLineEdit password_;
  QPushButton write_;
  QPushButton close_;
};

// Command 32891: the modal adjustment dialog.
void RunAdjustmentDialog(LoggerEngine& engine, QWidget* parent);

}  // namespace datrel
