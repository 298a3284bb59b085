// The operator of the desktop application: the message dialog (also the download's progress
// window), the communication progress dialog, message boxes and questions.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/engine_interfaces.h"
#include "session/transfer_meter.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace datrel {

// Texts from the engine carry "\r\n" line breaks; Qt's widgets want "\n".
QString DisplayText(const std::string& text);

// "Message": one read-only text, "OK" and "Cancel". Opened with its buttons disabled it is a
// download's progress window until the final update enables them.
class CMsgDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTransferSteps = 1000;
  CMsgDlg(const QString& text, bool buttonsEnabled, QWidget* parent);
  void SetProgressText(const QString& text, bool final);
  QString Text() const;
  bool ButtonsEnabled() const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // For a question whose OK deletes: Enter answers Cancel.
  void MakeCancelDefault();
  // While the download runs, Cancel (and Escape) call this instead of closing: the final update
  // that follows enables OK.
  void SetCancelWhileRunning(std::function<void()> cancel);
  // How far the download has come: the bar (moving on its own without a known total) and the
  // figures under it. Shown from the first call on.
  void SetTransfer(std::optional<double> fraction, const QString& figures);
  QProgressBar* TransferBar() const { return transferBar_; }
  QString TransferFigures() const;

 protected:
  void reject() override;  // Escape and the close box only cancel while the download runs

 private:
  bool Running() const;

  QPlainTextEdit* text_;
  QProgressBar* transferBar_;
  QLabel* transferFigures_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::function<void()> cancelWhileRunning_;
};

// "COMM": the status prompt and a bar that moves on its own every 500 ms while shown.
class CCommProgressDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kStepMs = 500;
  explicit CCommProgressDlg(QWidget* parent);
  void SetPrompt(const QString& prompt);
  QString Prompt() const;
  // One step of the bar: 1, 3, 5, ..., 31, then 1 again (range 0 to 32).
  void Advance();
  int Position() const;
  // "Cancel" shows while `cancel` is set; pressing it (or Esc) runs it once.
  void SetCancel(std::function<void()> cancel);
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void reject() override;

 private:
  QLabel* prompt_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  std::function<void()> onCancel_;
  QTimer step_;
};

// The "Delete" and "Download Logs" dialogs: a text and the buttons "Auto", "Manu" and a
// third one that does nothing.
class CLogKindDlg : public QDialog {
  Q_OBJECT
 public:
  // With `thirdIsDefault` Enter presses the third button (the dialog deletes on the others).
  CLogKindDlg(const QString& caption, const QString& text, const QString& thirdButton,
              bool thirdIsDefault, QWidget* parent);
  LogKindChoice Choice() const { return choice_; }

 private:
  LogKindChoice choice_ = LogKindChoice::Cancel;
};

class GuiOperator : public QObject, public IOperator {
  Q_OBJECT
 public:
  static constexpr qint64 kTransferRedrawMs = 200;
  explicit GuiOperator(QWidget* window);

  // Makes the password dialog; the panes' dialog replaces the plain masked input. Its text is
  // read from its "password" property once it is accepted.
  std::function<QDialog*(QWidget* parent)> passwordDialog;
  // The progress window's Cancel during a download.
  std::function<void()> cancelDownload;
  // The COMM window's Cancel while Connect waits for a cancelled download's rest.
  std::function<void()> cancelConnect;
  // Whether the download's window draws its bar and figures (on; the benchmark compares).
  bool drawTransfer = true;

  // Every dialog opens window-modal and returns at once. Messages and questions are shown one
  // at a time in the order they came; the download's window stays open beside them.
  void MessageDialog(const std::string& text) override;
  void Ask(const std::string& text, Answer<bool> answered) override;
  void MessageBox(const std::string& text) override;
  void Question(const std::string& text, const std::string& caption, Answer<bool> answered) override;
  // Also asks before the file list deletes a log file.
  void OfferDelete(const std::string& text, Answer<bool> answered) override;
  void AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) override;
  void AskDownloadKind(Answer<LogKindChoice> answered) override;
  void OpenProgressDialog(const std::string& text) override;
  void AskPassword(Answer<std::optional<std::string>> answered) override;
  void ProgressUpdate(const std::string& text, bool final) override;
  void DownloadProgressed(const TransferProgress& progress) override;
  void RealtimeProgressed(std::uint32_t rows, const LocalTime& nextSample) override;
  void ShowCommProgress(const std::string& prompt) override;
  void ShowCancellableCommProgress(const std::string& prompt) override;
  void HideCommProgress() override;
  void ShowPropertyPane(int loggerType) override;
  void RefreshPane(ConfigFamily family) override;
  void CalibrationUpdated(const std::string& outcome) override;
  void LogSaved(const std::string& path) override;
  void SaveFailed(const std::string& reason) override;
  void LogChanged() override;
  void Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) override;
  void StatusPane(int index, const std::string& text) override;
  void ConnectionChanged(bool connected) override;
  void ConnectFinished(ConnectOutcome outcome) override;
  void ExchangeFinished(Exchange exchange, const Status& status) override;
  void AuxSetupUpdated(AuxSetupKind setup, const std::string& note) override;

  CCommProgressDlg* CommProgress() const { return comm_; }
  // The download's window opened last and still open; progress updates go to it.
  CMsgDlg* ProgressWindow() const;
  // A dialog is open or waiting to be: the window is not yet free to close.
  bool DialogsPending() const { return showing_ || !waiting_.empty() || ProgressWindow(); }

 signals:
  void propertyPaneRequested(int loggerType);
  void paneRefreshRequested(int family);  // a ConfigFamily
  void calibrationUpdated(const QString& outcome);
  void logSaved(const QString& path);
  void logChanged();
  void traced(int direction, const QByteArray& bytes);  // a TraceDirection
  void statusPaneText(int index, const QString& text);
  void connectionChanged(bool connected);
  void connectFinished(int outcome);  // a ConnectOutcome
  void exchangeFinished(int exchange, bool success);  // an Exchange
  // An auxiliary setup record changed; its open dialog shows it (and the note, if any).
  void auxSetupUpdated(int setup, const QString& note);  // an AuxSetupKind
  // A message dialog or box is about to open (tests and the trace of what was shown).
  void messageShown(const QString& text);
  // The last open dialog closed and none waits.
  void dialogsDone();
  // Realtime sampling's rows and next sample, for the status bar.
  void realtimeProgressed(const QString& text);

 private:
  struct WaitingDialog {
    std::function<QDialog*()> make;                // parented to the window
    std::function<void(QDialog*, int)> answered;   // its result, once it is closed
    bool holdsQueue = true;  // the download's window does not: messages come on top of it
  };
  void Enqueue(WaitingDialog dialog);
  void ShowNext();
  void EnqueueMessageDialog(const QString& text, Answer<bool> answered);
  // A download that ended without a final update (no reply, port lost) must not leave its
  // dialog without buttons: they are switched on, the text stays.
  void ReleaseProgressWindows();

  QWidget* window_;
  CCommProgressDlg* comm_;
  TransferMeter meter_;
  TransferProgress lastProgress_;
  TransferEstimate lastEstimate_;
  QElapsedTimer clock_;
  qint64 lastDrawnMs_ = -1;
  std::vector<QPointer<CMsgDlg>> progressWindows_;
  std::deque<WaitingDialog> waiting_;
  QPointer<QDialog> showing_;
};

}  // namespace datrel
