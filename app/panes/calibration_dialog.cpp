/*
 * Edits the engine's calibration table in place: ShowTable copies it into the edits, and
 * StoreTable copies the edits back. Read and Sync start an exchange with the logger, and its
 * result arrives through CalibrationUpdated, which the main window reaches by the pointer that
 * RunCalibrationDialog sets while the dialog is shown. Typed values stay in the edits alone until
 * Sync stores them, and a read reply overwrites them.
 */
#include "app/panes/calibration_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "config/panes.h"

namespace datrel {

namespace {

// Control ids of the STD and Meter edits, by channel and point.
constexpr std::array<std::array<std::array<int, 2>, kCalPoints>, kCalChannels> kValueIds{{
    {{{1021, 1022}, {1023, 1024}, {1025, 1026}, {1027, 1028}, {1029, 1030}}},
    {{{1048, 1032}, {1033, 1034}, {1035, 1036}, {1037, 1038}, {1039, 1040}}},
    {{{1041, 1042}, {1043, 1044}, {1045, 1046}, {1049, 1050}, {1051, 1052}}},
    {{{1054, 1055}, {1056, 1057}, {1058, 1059}, {1060, 1061}, {1062, 1063}}},
}};

// The first "Points:" choice stands for two points; the last, "Undefined", for six.
constexpr int kFirstPointCount = 2;

float EditValue(const QLineEdit& edit) {
  // Text that is not a number counts as 0; the range keeps the float conversion defined.
  return static_cast<float>(std::clamp(ReadDecimal(edit.text().toStdString()), -1.0e6, 1.0e6));
}

}  // namespace

CCaliDlg::CCaliDlg(LoggerEngine& engine, QWidget* parent)
    : QDialog(parent),
      engine_(engine),
      read_(QStringLiteral("Read")),
      sync_(QStringLiteral("Sync")),
      exit_(QStringLiteral("Exit")) {
  setWindowTitle(QStringLiteral("Calibration"));
  channels_.setReadOnly(true);
  channels_.setObjectName(QStringLiteral("1019"));
  points_.addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                    QStringLiteral("Undefined")});
  points_.setObjectName(QStringLiteral("1047"));

  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("Channels:"), this));
  head->addWidget(&channels_);
  head->addSpacing(16);
  head->addWidget(new QLabel(QStringLiteral("Points:"), this));
  head->addWidget(&points_);
  head->addStretch(1);

  auto* groups = new QGridLayout;
  for (std::size_t ch = 0; ch < kCalChannels; ++ch) {
    auto* group = new QGroupBox(QStringLiteral("Channel %1").arg(ch + 1, 2, 10, QLatin1Char('0')), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("STD"), group), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Meter"), group), 0, 2);
    for (std::size_t p = 0; p < kCalPoints; ++p) {
      const int row = static_cast<int>(p) + 1;
      grid->addWidget(new QLabel(QStringLiteral("Point %1").arg(p + 1), group), row, 0);
      for (int m = 0; m < 2; ++m) {
        // The edits are members, although the layout makes the group box their parent. Members are
        // destroyed before the QDialog base deletes its children, and each leaves its parent's
        // child list on the way, so none is deleted twice.
        QLineEdit& edit = values_[ch][p][static_cast<std::size_t>(m)];
        edit.setObjectName(QString::number(kValueIds[ch][p][static_cast<std::size_t>(m)]));
        grid->addWidget(&edit, row, m + 1);
      }
    }
    groups->addWidget(group, static_cast<int>(ch / 2), static_cast<int>(ch % 2));
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(&outcome_, 1);
  buttons->addWidget(&read_);
  buttons->addWidget(&sync_);
  buttons->addWidget(&exit_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addLayout(groups);
  layout->addLayout(buttons);

  // The old outcome is cleared first, so a text seen afterwards belongs to this exchange.
  connect(&read_, &QPushButton::clicked, this, [this] {
    outcome_.clear();
    engine_.CalibrationReadCommand();
  });
  connect(&sync_, &QPushButton::clicked, this, &CCaliDlg::OnSync);
  connect(&exit_, &QPushButton::clicked, this, &QDialog::reject);
  // The table the engine already holds is shown at once, before any read from the logger.
  ShowTable();
}

QLineEdit& CCaliDlg::ValueEdit(std::size_t channel, std::size_t point, bool meter) {
  return values_.at(channel).at(point)[meter ? 1 : 0];
}

void CCaliDlg::ShowTable() {
  CalibrationTable& table = engine_.Calibration();
  channels_.setText(QString::number(table.CalChannelCount));
  // The count is corrected in the engine's own table, not just on screen. Only 2 to 5 have an
  // entry of their own: 3 selects index 1, while 0 or 9 becomes the undefined count, which must be
  // 6 to select the last entry, index 4.
  if (table.CalPointCount < kFirstPointCount || table.CalPointCount > 5) table.CalPointCount = kCalUndefinedPoints;
  points_.setCurrentIndex(table.CalPointCount - kFirstPointCount);
  for (std::size_t ch = 0; ch < kCalChannels; ++ch) {
    for (std::size_t p = 0; p < kCalPoints; ++p) {
      const CalibrationPoint& point = table.CalPoint[ch][p];
      values_[ch][p][0].setText(QString::fromStdString(FormatFixed(point.standard, 3, 1)));
      values_[ch][p][1].setText(QString::fromStdString(FormatFixed(point.meter, 3, 1)));
    }
  }
}

void CCaliDlg::StoreTable() {
  CalibrationTable& table = engine_.Calibration();
  // Reverses the mapping of ShowTable: index 1 is stored as 3, and "Undefined", index 4, as 6. The
  // channel count is read-only here and is not stored.
  table.CalPointCount = static_cast<std::uint8_t>(points_.currentIndex() + kFirstPointCount);
  for (std::size_t ch = 0; ch < kCalChannels; ++ch) {
    for (std::size_t p = 0; p < kCalPoints; ++p) {
      table.CalPoint[ch][p].standard = EditValue(values_[ch][p][0]);
      table.CalPoint[ch][p].meter = EditValue(values_[ch][p][1]);
    }
  }
}

void CCaliDlg::OnSync() {
  outcome_.clear();
  // The command takes no values, so the edits have to be in the engine's table before it starts.
  StoreTable();
  engine_.CalibrationSyncCommand();
}

void CCaliDlg::CalibrationUpdated(const std::string& outcome) {
  // The edits keep what the operator typed until a read brings the logger's table.
  if (outcome.empty()) {
    ShowTable();
    outcome_.setText(QStringLiteral("Success!"));
    return;
  }
  outcome_.setText(QString::fromStdString(outcome));
}

void RunCalibrationDialog(LoggerEngine& engine, QWidget* parent, QPointer<CCaliDlg>& open) {
  CCaliDlg dialog(engine, parent);
  // exec() runs its own event loop, so the engine's effects can reach the dialog through this
  // pointer while this call is still blocked. It is reset before the dialog goes out of scope.
  open = &dialog;
  dialog.exec();
  open = nullptr;
}

}  // namespace datrel
