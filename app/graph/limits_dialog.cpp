/*
 * Builds a grid with a low and a high box per channel and turns the typed texts back into limits.
 * The constructor fills the boxes from the log and copies its limits into limits_; accept parses
 * the boxes into a working copy and replaces limits_ only when every row has passed. The caller
 * reads the result through Limits() after acceptance; nothing here writes to the log.
 */
#include "app/graph/limits_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>

#include <cmath>

#include "base/codepage.h"
#include "base/shown_text.h"
#include "views/channel_name.h"
#include "views/figure_text.h"

namespace datrel {

namespace {

// The C locale writes a point as decimal sign whatever the system uses, and accept reads it back
// the same way. Seven digits hide the float's rounding: 0.1f shows as 0.1, not 0.10000000149.
QString LimitText(const std::optional<float>& limit) {
  return limit ? QLocale::c().toString(static_cast<double>(*limit), 'g', 7) : QString();
}

}  // namespace

CLimitsDialog::CLimitsDialog(const LogView& log, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CLimitsDialog"));
  setWindowTitle(QStringLiteral("Limits"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Channel")), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Low limit")), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("High limit")), 0, 2);
  const std::size_t channels = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  // The whole array is copied, so limits of channels without a row come out of accept unchanged.
  limits_ = log.limits;
  for (std::size_t k = 0; k < channels; ++k) {
    const int row = static_cast<int>(k) + 1;
    const QString unit = QString::fromStdString(ChannelDisplayOf(log, k).caption);
    grid->addWidget(new QLabel(QString::fromStdString(ShownGbkText(ChannelName(log, k))) +
                               QStringLiteral(" (") + unit + QLatin1Char(')')),
                    row, 0);
    auto* low = new QLineEdit(LimitText(log.limits[k].low));
    auto* high = new QLineEdit(LimitText(log.limits[k].high));
    low->setObjectName(QStringLiteral("Low%1").arg(k));
    high->setObjectName(QStringLiteral("High%1").arg(k));
    grid->addWidget(low, row, 1);
    grid->addWidget(high, row, 2);
    low_.push_back(low);
    high_.push_back(high);
  }
  auto* note = new QLabel(QStringLiteral("Leave a box empty for no limit. The limits are saved with the log."));
  note->setWordWrap(true);
  grid->addWidget(note, static_cast<int>(channels) + 1, 0, 1, 3);
  drawLines_ = new QCheckBox(QStringLiteral("Draw the limits on the graph (Show high&&low lines)"));
  drawLines_->setObjectName(QStringLiteral("DrawLimitLines"));
  grid->addWidget(drawLines_, static_cast<int>(channels) + 2, 0, 1, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(buttons, static_cast<int>(channels) + 3, 0, 1, 3);
  // Ok goes to the override, which can refuse to close; Cancel bypasses it and leaves limits_ as
  // it was.
  connect(buttons, &QDialogButtonBox::accepted, this, &CLimitsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

void CLimitsDialog::accept() {
  std::array<AlarmLimits, kMaxChannels> typed = limits_;
  for (std::size_t k = 0; k < low_.size(); ++k) {
    const auto read = [&](QLineEdit* box, std::optional<float>& out) {
      const QString text = box->text().trimmed();
      if (text.isEmpty()) {
        out.reset();
        return true;
      }
      bool ok = false;
      const double value = QLocale::c().toDouble(text, &ok);
      if (!ok || !std::isfinite(value) || std::fabs(value) > 1e9) {
        showMessage(QStringLiteral("\"%1\" is not a number.").arg(text));
        box->setFocus();
        box->selectAll();
        return false;
      }
      out = static_cast<float>(value);
      return true;
    };
    // Reading stops at the first bad box, so one message appears and the dialog stays open with
    // that box selected.
    if (!read(low_[k], typed[k].low) || !read(high_[k], typed[k].high)) return;
    // Compared only when both are given; equal limits pass, a low of 6 with a high of 5 does not.
    if (typed[k].low && typed[k].high && *typed[k].low > *typed[k].high) {
      showMessage(QStringLiteral("The low limit lies above the high limit."));
      low_[k]->setFocus();
      return;
    }
  }
  limits_ = typed;
  QDialog::accept();
}

}  // namespace datrel
