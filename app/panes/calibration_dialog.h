// The calibration dialog: the logger's calibration table (channels, points, STD and Meter per
// point), read from and written to the logger behind the service passwords.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <string>

#include "config/calibration.h"
#include "protocol/engine.h"

namespace datrel {

class CCaliDlg : public QDialog {
  Q_OBJECT
 public:
  CCaliDlg(LoggerEngine& engine, QWidget* parent = nullptr);

  QLineEdit& ChannelsEdit() { return channels_; }
  QComboBox& PointsList() { return points_; }
  // The STD (meter = false) or Meter edit of a point, channel and point counted from 0.
  QLineEdit& ValueEdit(std::size_t channel, std::size_t point, bool meter);
  QPushButton& ReadButton() { return read_; }
  QPushButton& SyncButton() { return sync_; }
  QString OutcomeText() const { return outcome_.text(); }

 public slots:
  // The engine's CalibrationUpdated effect: an empty outcome is a read reply, whose table is
  // shown; "Success!" or "Failed!" reports how the exchange ended.
  void CalibrationUpdated(const std::string& outcome);

 private:
  void ShowTable();
  void StoreTable();
  void OnSync();

  LoggerEngine& engine_;
  QLineEdit channels_;
  QComboBox points_;
  std::array<std::array<std::array<QLineEdit, 2>, kCalPoints>, kCalChannels> values_;
  QLabel outcome_;
  QPushButton read_;
  QPushButton sync_;
  QPushButton exit_;
};

// Command 32878: the modal calibration dialog. `open` points at it while it is shown, so the
// main frame can pass the engine's CalibrationUpdated effect on.
void RunCalibrationDialog(LoggerEngine& engine, QWidget* parent, QPointer<CCaliDlg>& open);

}  // namespace datrel
