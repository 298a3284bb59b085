// "Limits...": the alarm limits of the log in use, a low and a high one per channel, each may
// be left empty.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <array>
#include <functional>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

class CLimitsDialog : public QDialog {
  Q_OBJECT

 public:
  CLimitsDialog(const LogView& log, QWidget* parent = nullptr);

  QLineEdit& LowBox(std::size_t channel) { return *low_.at(channel); }
  QLineEdit& HighBox(std::size_t channel) { return *high_.at(channel); }
  // The offer to draw the limits on the graph ("Show high&low lines").
  QCheckBox& DrawLinesBox() { return *drawLines_; }
  // The limits as typed; valid after the dialog was accepted.
  const std::array<AlarmLimits, kMaxChannels>& Limits() const { return limits_; }

  // Shown when a box holds no number or a low limit lies above its high one; replaceable so
  // that tests see the text.
  std::function<void(const QString&)> showMessage;

  void accept() override;

 private:
  std::vector<QLineEdit*> low_, high_;
  QCheckBox* drawLines_ = nullptr;
  std::array<AlarmLimits, kMaxChannels> limits_{};
};

}  // namespace datrel
