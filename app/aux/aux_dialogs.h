// The auxiliary setup dialogs: GSM alarm numbers, GPRS server, the second GPRS setup, the KD21
// channel form of the "Channels Setup" pane and the KD22 universal setup. Thin widgets over the
// forms of config/aux_setups.h; the engine does the exchanges and fills the records.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "config/aux_setups.h"
#include "protocol/engine.h"
#include "protocol/engine_interfaces.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace datrel {

// Carries the engine's AuxSetupUpdated to the open dialogs: the application's operator emits
// `updated`, each dialog listens while it exists.
class AuxSetupNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void Notify(AuxSetupKind setup, const std::string& note) {
    emit updated(setup, QString::fromStdString(note));
  }

 signals:
  void updated(datrel::AuxSetupKind setup, const QString& note);
};

// GSM: caption "Dialog", three phone numbers and the alarm interval.
class CGsmSetupDlg : public QDialog {
  Q_OBJECT
 public:
  CGsmSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent = nullptr);
  GsmForm Form() const;
  void ShowForm(const GsmForm& form);
  QLineEdit* PhoneEdit(int k) const { return phone_[static_cast<std::size_t>(k)]; }
  QLineEdit* IntervalEdit() const { return interval_; }
  QPushButton* ReadButton() const { return read_; }
  QPushButton* SyncButton() const { return sync_; }

 private:
  std::array<QLineEdit*, 3> phone_{};
  QLineEdit* interval_ = nullptr;
  QPushButton* read_ = nullptr;
  QPushButton* sync_ = nullptr;
};

// GPRS: caption "GPRS Setup"; the field widths follow the form of the last read.
class CGprsSetupDlg : public QDialog {
  Q_OBJECT
 public:
  CGprsSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent = nullptr);
  GprsForm Form() const;
  void ShowRecord(const GprsSetup& gprs);
  QLineEdit* IpEdit() const { return ip_; }
  QLineEdit* PortEdit() const { return port_; }
  QLineEdit* ApnEdit() const { return apn_; }
  QPushButton* ReadButton() const { return read_; }
  QPushButton* WriteButton() const { return write_; }

 private:
  QLineEdit* ip_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* apn_ = nullptr;
  QPushButton* read_ = nullptr;
  QPushButton* write_ = nullptr;
};

// The second GPRS setup: two texts, "Get" and "Sys".
class CGprsTextSetupDlg : public QDialog {
  Q_OBJECT
 public:
  CGprsTextSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent = nullptr);
  GprsTextForm Form() const;
  void ShowForm(const GprsTextForm& form);
  QLineEdit* TextEdit(int k) const { return text_[static_cast<std::size_t>(k)]; }
  QPushButton* GetButton() const { return get_; }
  QPushButton* SysButton() const { return sys_; }

 private:
  std::array<QLineEdit*, 2> text_{};
  QPushButton* get_ = nullptr;
  QPushButton* sys_ = nullptr;
};

// The KD21 channel form, the content of the "Channels Setup" pane.
class CKD21_CSDlg : public QWidget {
  Q_OBJECT
 public:
  CKD21_CSDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent = nullptr);
  ChannelsForm Form() const;
  void ShowForm(const ChannelsForm& form);

  struct ChannelEdits {
    QLineEdit* currentLow = nullptr;
    QLineEdit* currentHigh = nullptr;
    QLineEdit* displayLow = nullptr;
    QLineEdit* displayHigh = nullptr;
    QLineEdit* unit = nullptr;
  };
  const ChannelEdits& Channel(int ch) const { return channel_[static_cast<std::size_t>(ch)]; }
  QComboBox* WorkModeBox() const { return workMode_; }
  QLineEdit* ThirdUnitEdit() const { return thirdUnit_; }
  QLineEdit* MultiplierEdit() const { return multiplier_; }
  QPushButton* GetButton() const { return get_; }
  QPushButton* SysButton() const { return sys_; }

 private:
  std::array<ChannelEdits, 2> channel_{};
  QComboBox* workMode_ = nullptr;
  QLineEdit* thirdUnit_ = nullptr;
  QLineEdit* multiplier_ = nullptr;
  QPushButton* get_ = nullptr;
  QPushButton* sys_ = nullptr;
};

// KD22: caption "KD22 Universal Setup", four inputs.
class CUniversalSetupDlg : public QDialog {
  Q_OBJECT
 public:
  CUniversalSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent = nullptr);
  UniversalForm Form() const;
  void ShowForm(const UniversalForm& form);

  struct InputEdits {
    QComboBox* inputType = nullptr;
    QComboBox* tcType = nullptr;
    QLineEdit* measureLow = nullptr;
    QLineEdit* measureHigh = nullptr;
    QLineEdit* displayLow = nullptr;
    QLineEdit* displayHigh = nullptr;
    QLineEdit* unit = nullptr;
  };
  const InputEdits& Input(int k) const { return input_[static_cast<std::size_t>(k)]; }
  QPushButton* ReadButton() const { return read_; }
  QPushButton* SyncButton() const { return sync_; }
  // "Read OK." and "Sync OK." as an information box; tests replace it.
  std::function<void(const QString&)> showNote;

 private:
  std::array<InputEdits, kUniversalInputs> input_{};
  QPushButton* read_ = nullptr;
  QPushButton* sync_ = nullptr;
};

// What the main window calls for the commands 32883, 32884, 32897 and 32880: each runs its
// dialog modally. Closing a dialog does not cancel a request; its reply still fills the record.
template <class Dialog>
void RunSetupDialog(QWidget* parent, LoggerEngine& engine, AuxSetupNotifier& notifier) {
  Dialog dialog(engine, notifier, parent);
  dialog.exec();
}

}  // namespace datrel
