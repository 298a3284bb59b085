/*
 * Shows the twelve KD10 adjustment words as editable values and hands the edited set to the engine
 * together with a password. The constructor fills the edits from the engine's configuration, and
 * OnWrite reads them back when Write is clicked. Writing leaves the dialog open, and since it
 * empties the password edit, another write needs the password typed again.
 */
#include "app/panes/adjustment_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "config/panes.h"

namespace datrel {

namespace {
// Control ids: edits 1019-1022 and 1025-1032, the password 1023, the write button 1089.
constexpr std::array<int, kAdjustValues> kValueIds{1019, 1020, 1021, 1022, 1025, 1026,
                                                   1027, 1028, 1029, 1030, 1031, 1032};
constexpr std::size_t kFirstGroup = 4;
}  // namespace

CKD10adjustDlg::CKD10adjustDlg(LoggerEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine), write_(QStringLiteral("Write")), close_(QStringLiteral("Close")) {
  setWindowTitle(QStringLiteral("KD10 Adjustment"));
  const LoggerConfig& config = engine_.Config();

  auto* first = new QGroupBox(QStringLiteral("Values 1-4"), this);
  auto* second = new QGroupBox(QStringLiteral("Values 5-12"), this);
  auto* firstForm = new QFormLayout(first);
  auto* secondForm = new QGridLayout(second);
  for (std::size_t i = 0; i < kAdjustValues; ++i) {
    QLineEdit& edit = values_[i];
    edit.setObjectName(QString::number(kValueIds[i]));
    // The logger holds tenths; the dialog shows the value.
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(config.AdjustTable[i]));
    // The cast to a signed 16-bit word keeps negative values: a stored 65526 becomes -10 and is
    // formatted from -1.0.
    edit.setText(QString::fromStdString(FormatFixed(word / 10.0, 1, 1)));
    const QString label = QStringLiteral("Value %1").arg(i + 1);
    if (i < kFirstGroup) {
      firstForm->addRow(label, &edit);
    } else {
      // The second group fills downwards in two columns of four. Value 10 has i = 9, so at = 5,
      // which puts its label at row 1, column 2 and its edit at row 1, column 3.
      const int at = static_cast<int>(i - kFirstGroup);
      secondForm->addWidget(new QLabel(label, second), at % 4, (at / 4) * 2);
      secondForm->addWidget(&edit, at % 4, (at / 4) * 2 + 1);
    }
  }

  password_.setObjectName(QStringLiteral("1023"));
  password_.setEchoMode(QLineEdit::Password);
  write_.setObjectName(QStringLiteral("1089"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Password"), this));
  bottom->addWidget(&password_, 1);
  bottom->addWidget(&write_);
  bottom->addWidget(&close_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addLayout(bottom);

  connect(&write_, &QPushButton::clicked, this, &CKD10adjustDlg::OnWrite);
  connect(&close_, &QPushButton::clicked, this, &QDialog::reject);
}

void CKD10adjustDlg::OnWrite() {
  std::array<float, kAdjustValues> values{};
  for (std::size_t i = 0; i < kAdjustValues; ++i) {
    // Text that is not a number counts as 0; the range keeps the float conversion defined.
    values[i] = static_cast<float>(std::clamp(ReadDecimal(values_[i].text().toStdString()), -1.0e6, 1.0e6));
  }
  // Copied before the clear below, which empties the edit.
  const std::string password = password_.text().toStdString();
  // The password is not kept on screen once used.
  password_.clear();
  // The values are passed in the unit the edits show, not in tenths.
  engine_.AdjustmentWrite(values, password);
}

void RunAdjustmentDialog(LoggerEngine& engine, QWidget* parent) {
  CKD10adjustDlg dialog(engine, parent);
  dialog.exec();
}

}  // namespace datrel
