/*
 * Carries the engine's calls to the user interface: some become dialogs, the rest are passed on as
 * Qt signals. Questions never block. Each is queued as a function that makes its dialog and one
 * that takes its result; ShowNext opens them one by one, and closing one delivers its answer and
 * opens the next. A download's window goes through the same queue but does not hold it, and is
 * tracked separately so that progress updates find it. The COMM window is a single reused dialog
 * outside the queue.
 */
#include "app/gui_operator.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace datrel {

// Reads the bytes in the system's local 8-bit encoding. The pair "\r\n" has to be replaced before
// the lone '\r': the other way round "a\r\nb" would become "a\n\nb", with an empty line in
// between.
QString DisplayText(const std::string& text) {
  QString out = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

// ---- CMsgDlg --------------------------------------------------------------------------------

CMsgDlg::CMsgDlg(const QString& text, bool buttonsEnabled, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Message"));
  setObjectName(QStringLiteral("CMsgDlg"));
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setPlainText(text);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Ends in the reject() below, so while a download runs a click asks for cancellation instead of
  // closing the window.
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  transferBar_ = new QProgressBar(this);
  transferBar_->setObjectName(QStringLiteral("TransferBar"));
  transferBar_->setRange(0, kTransferSteps);
  transferBar_->hide();
  transferFigures_ = new QLabel(this);
  transferFigures_->setObjectName(QStringLiteral("TransferFigures"));
  transferFigures_->setWordWrap(true);
  transferFigures_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(transferBar_);
  layout->addWidget(transferFigures_);
  layout->addLayout(buttons);
  // A disabled OK is what marks the dialog as running, so this also decides whether reject() may
  // close it.
  ok_->setEnabled(buttonsEnabled);
  cancel_->setEnabled(buttonsEnabled);
  resize(380, 200);
}

// A final update ends the running state by enabling OK, after which both buttons close the dialog.
// An update that is not final leaves the buttons as they are.
void CMsgDlg::SetProgressText(const QString& text, bool final) {
  text_->setPlainText(text);
  if (final) {
    ok_->setEnabled(true);
    cancel_->setEnabled(true);
    ok_->setFocus();
  }
}

void CMsgDlg::MakeCancelDefault() {
  // Auto-default has to go as well as default, since an auto-default button becomes the default
  // again when it gets the focus.
  ok_->setAutoDefault(false);
  ok_->setDefault(false);
  cancel_->setDefault(true);
  cancel_->setFocus();
}

QString CMsgDlg::Text() const { return text_->toPlainText(); }

void CMsgDlg::SetTransfer(std::optional<double> fraction, const QString& figures) {
  if (fraction) {
    // The range is set each time because an earlier call without a fraction may have left the bar
    // in its busy state.
    transferBar_->setRange(0, kTransferSteps);
    // Fractions outside 0 to 1 are clamped. For example 0.256 gives step 256 of 1000, and 1.2
    // gives 1000.
    transferBar_->setValue(static_cast<int>(std::clamp(*fraction, 0.0, 1.0) * kTransferSteps));
  } else {
    transferBar_->setRange(0, 0);  // busy: no total to measure against
  }
  transferFigures_->setText(figures);
  transferBar_->show();
  transferFigures_->show();
}

QString CMsgDlg::TransferFigures() const { return transferFigures_->text(); }

bool CMsgDlg::ButtonsEnabled() const { return ok_->isEnabled() && cancel_->isEnabled(); }

// Looks at OK alone, because Cancel may be enabled during a download. ButtonsEnabled() needs both,
// so it stays false in that state.
bool CMsgDlg::Running() const { return !ok_->isEnabled(); }

void CMsgDlg::SetCancelWhileRunning(std::function<void()> cancel) {
  cancelWhileRunning_ = std::move(cancel);
  // During a download Cancel is usable only if there is something to call; an empty function
  // disables it. Once the final update has come, the buttons are left alone.
  if (Running()) cancel_->setEnabled(static_cast<bool>(cancelWhileRunning_));
}

void CMsgDlg::reject() {
  // While a download runs the dialog stays until its final update; Cancel asks for that update.
  if (!Running()) {
    QDialog::reject();
  } else if (cancelWhileRunning_) {
    // The final update enables the button again through SetProgressText.
    cancel_->setEnabled(false);  // once is enough
    cancelWhileRunning_();
  }
}

// ---- CCommProgressDlg -----------------------------------------------------------------------

CCommProgressDlg::CCommProgressDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("COMM"));
  setObjectName(QStringLiteral("CCommProgressDlg"));
  setModal(false);
  prompt_ = new QLabel(this);
  prompt_->setAlignment(Qt::AlignCenter);
  prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 32);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  // Keeps Enter from cancelling just because the button is there.
  cancel_->setAutoDefault(false);
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, this, &CCommProgressDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  resize(320, 90);
  // The timer is only set up here; showEvent and hideEvent start and stop it, so a hidden window
  // does no work.
  step_.setInterval(kStepMs);
  connect(&step_, &QTimer::timeout, this, &CCommProgressDlg::Advance);
}

void CCommProgressDlg::SetPrompt(const QString& prompt) { prompt_->setText(prompt); }
QString CCommProgressDlg::Prompt() const { return prompt_->text(); }

void CCommProgressDlg::Advance() {
  // From the initial 0 the sum is 2, which is even, so the bar goes to 1. From then on it stays
  // odd: 29 gives 31, and 31 gives 33, which is past the end and starts again at 1.
  int next = bar_->value() + 2;
  if (next > 31 || next % 2 == 0) next = 1;
  bar_->setValue(next);
}

int CCommProgressDlg::Position() const { return bar_->value(); }

// An empty function hides the button and makes Escape close the window again. The size is adjusted
// because the button takes up room only while it is visible.
void CCommProgressDlg::SetCancel(std::function<void()> cancel) {
  onCancel_ = std::move(cancel);
  cancel_->setVisible(static_cast<bool>(onCancel_));
  adjustSize();
}

void CCommProgressDlg::reject() {
  // Without a cancel function this is an ordinary close. With one, the window stays open and the
  // function decides what happens next.
  if (!onCancel_) {
    QDialog::reject();
    return;
  }
  // The function is taken out and the button hidden before the call. It can therefore run only
  // once, and it may itself set a new cancel function, which clearing afterwards would wipe out.
  std::function<void()> cancel = std::move(onCancel_);
  SetCancel(nullptr);
  cancel();
}

void CCommProgressDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  step_.start();
}

void CCommProgressDlg::hideEvent(QHideEvent* event) {
  step_.stop();
  QDialog::hideEvent(event);
}

// ---- CLogKindDlg ----------------------------------------------------------------------------

CLogKindDlg::CLogKindDlg(const QString& caption, const QString& text, const QString& thirdButton,
                         bool thirdIsDefault, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  // Builds one button and ties it to its choice. LogKindChoice::Cancel stands for the third button
  // whatever its caption, for instance "Exit".
  auto add = [&](const QString& name, LogKindChoice choice) {
    auto* button = new QPushButton(name, this);
    if (thirdIsDefault) {
      // A focused button would take Enter for itself.
      button->setAutoDefault(false);
      if (choice == LogKindChoice::Cancel) {
        button->setDefault(true);
        button->setFocus();
      }
    }
    connect(button, &QPushButton::clicked, this, [this, choice] {
      // Stored before the dialog closes, because closing emits finished and the answer reads
      // Choice() from there. Escape sets nothing and leaves the initial Cancel.
      choice_ = choice;
      choice == LogKindChoice::Cancel ? reject() : accept();
    });
    buttons->addWidget(button);
  };
  add(QStringLiteral("Auto"), LogKindChoice::Auto);
  add(QStringLiteral("Manu"), LogKindChoice::Manu);
  add(thirdButton, LogKindChoice::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(buttons);
}

// ---- GuiOperator ----------------------------------------------------------------------------

GuiOperator::GuiOperator(QWidget* window)
    : QObject(window), window_(window), comm_(new CCommProgressDlg(window)) {
  comm_->hide();
  // Started once and never reset, so its times can be compared across downloads.
  clock_.start();
}

CMsgDlg* GuiOperator::ProgressWindow() const {
  // Goes from the newest to the oldest and skips windows that have been destroyed, whose QPointer
  // is null.
  for (auto it = progressWindows_.rbegin(); it != progressWindows_.rend(); ++it) {
    if (*it) return *it;
  }
  return nullptr;
}

// With no dialog holding the queue this one opens before the call returns; otherwise it waits for
// the finished handler in ShowNext.
void GuiOperator::Enqueue(WaitingDialog dialog) {
  waiting_.push_back(std::move(dialog));
  ShowNext();
}

void GuiOperator::ShowNext() {
  // Goes on past dialogs that do not hold the queue and stops at the first that does. With a
  // download's window and two messages waiting, the window and the first message open, and the
  // second message waits.
  while (!showing_ && !waiting_.empty()) {
    WaitingDialog next = std::move(waiting_.front());
    waiting_.pop_front();
    QDialog* dialog = next.make();
    if (!dialog) continue;  // a download's window that was closed before its turn
    const bool holdsQueue = next.holdsQueue;
    // The answer function is moved into the connection, since the queue entry it came from is gone
    // by the time the dialog closes.
    connect(dialog, &QDialog::finished, this,
            [this, dialog, holdsQueue, answered = std::move(next.answered)](int result) {
              // Released before the answer runs, so that a question asked from within it can move
              // the queue on. The download's window never set showing_ and must not clear another
              // dialog's place.
              if (holdsQueue && showing_ == dialog) showing_ = nullptr;
              // Deletion waits for the event loop, so the answer below can still read the dialog's
              // input.
              dialog->deleteLater();
              // The answer may ask again: that question waits behind the ones already queued.
              if (answered) answered(dialog, result);
              ShowNext();
              // Checked last, because the answer or ShowNext may have opened another dialog; then
              // the signal is left to the closing of that one.
              if (!DialogsPending()) emit dialogsDone();
            });
    if (holdsQueue) {
      showing_ = dialog;
      // Opens window-modal and returns at once; the result arrives through finished.
      dialog->open();
      // The window that the last dialog hands the keyboard back to must not cover this one.
      dialog->raise();
      dialog->activateWindow();
    } else {
      // The download's window leaves the main window free: its log can be read meanwhile
      // and its close box asks whether to stop the download.
      dialog->show();
    }
  }
}

// Takes text already converted by DisplayText. An empty answer function is allowed, as
// MessageDialog passes one. The signal is emitted when the dialog's turn comes, not when it is
// queued.
void GuiOperator::EnqueueMessageDialog(const QString& text, Answer<bool> answered) {
  Enqueue({[this, text] {
             emit messageShown(text);
             return new CMsgDlg(text, true, window_);
           },
           [answered = std::move(answered)](QDialog*, int result) {
             if (answered) answered(result == QDialog::Accepted);
           }});
}

void GuiOperator::MessageDialog(const std::string& text) { EnqueueMessageDialog(DisplayText(text), {}); }

void GuiOperator::Ask(const std::string& text, Answer<bool> answered) {
  EnqueueMessageDialog(DisplayText(text), std::move(answered));
}

void GuiOperator::MessageBox(const std::string& text) {
  const QString shown = DisplayText(text);
  Enqueue({[this, shown] {
             emit messageShown(shown);
             return new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Datrel"), shown,
                                    QMessageBox::Ok, window_);
           },
           {}});
}

void GuiOperator::Question(const std::string& text, const std::string& caption, Answer<bool> answered) {
  const QString shown = DisplayText(text);
  const QString title = DisplayText(caption);
  Enqueue({[this, shown, title] {
             emit messageShown(shown);
             auto* box = new QMessageBox(QMessageBox::Question, title, shown,
                                         QMessageBox::Yes | QMessageBox::No, window_);
             // Both Enter and Escape give No, so Yes takes a deliberate choice.
             box->setDefaultButton(QMessageBox::No);
             box->setEscapeButton(QMessageBox::No);
             return box;
           },
           [answered = std::move(answered)](QDialog*, int result) {
             // A message box reports the button pressed as its result, not Accepted or Rejected.
             answered(result == QMessageBox::Yes);
           }});
}

namespace {
void AnswerLogKind(QDialog* dialog, const Answer<LogKindChoice>& answered) {
  // The cast relies on being used only for dialogs made as CLogKindDlg. The result code would not
  // do here: "Auto" and "Manu" both accept, and only Choice() tells them apart.
  answered(static_cast<CLogKindDlg*>(dialog)->Choice());
}
}  // namespace

void GuiOperator::OfferDelete(const std::string& text, Answer<bool> answered) {
  const QString shown = DisplayText(text);
  Enqueue({[this, shown] {
             emit messageShown(shown);
             auto* dialog = new CMsgDlg(shown, true, window_);
             dialog->MakeCancelDefault();
             return dialog;
           },
           [answered = std::move(answered)](QDialog*, int result) {
             // True only for OK; Cancel, Escape and the close box all give false.
             answered(result == QDialog::Accepted);
           }});
}

void GuiOperator::AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) {
  const QString shown = DisplayText(text);
  Enqueue({[this, shown] {
             return new CLogKindDlg(QStringLiteral("Delete"), shown, QStringLiteral("Cancel"), true,
                                    window_);
           },
           [answered = std::move(answered)](QDialog* dialog, int) { AnswerLogKind(dialog, answered); }});
}

void GuiOperator::AskDownloadKind(Answer<LogKindChoice> answered) {
  Enqueue({[this] {
             return new CLogKindDlg(QStringLiteral("Download Logs"), QString(),
                                    QStringLiteral("Exit"), false, window_);
           },
           [answered = std::move(answered)](QDialog* dialog, int) { AnswerLogKind(dialog, answered); }});
}

void GuiOperator::OpenProgressDialog(const std::string& text) {
  meter_ = {};
  // The value -1 means that nothing has been drawn for this download. It lets the first progress
  // report through at once and tells ExchangeFinished whether there are figures to complete.
  lastDrawnMs_ = -1;
  const QString shown = DisplayText(text);
  // Made now, so that the updates that come before its turn find it.
  QPointer<CMsgDlg> window = new CMsgDlg(shown, false, window_);
  // cancelDownload is looked up when Cancel is pressed, so it may be set or replaced after the
  // window was made.
  window->SetCancelWhileRunning([this] {
    if (cancelDownload) cancelDownload();
  });
  // Listed before it is queued, so ProgressWindow() finds it and DialogsPending() counts it even
  // if it opens later.
  progressWindows_.push_back(window);
  Enqueue({[this, window, shown]() -> QDialog* {
             if (!window) return nullptr;
             emit messageShown(shown);
             return window.data();
           },
           [this](QDialog* dialog, int) {
             // The closed window is taken out by pointer because it still exists here, its
             // deletion being deferred. Otherwise ProgressWindow() would go on returning it and
             // dialogsDone would not be emitted.
             std::erase_if(progressWindows_,
                           [&](const QPointer<CMsgDlg>& d) { return d.isNull() || d == dialog; });
           },
           false});
}

void GuiOperator::AskPassword(Answer<std::optional<std::string>> answered) {
  Enqueue({[this]() -> QDialog* {
             if (passwordDialog) return passwordDialog(window_);
             auto* input = new QInputDialog(window_);
             input->setWindowTitle(QStringLiteral("Password"));
             input->setLabelText(QStringLiteral("Password"));
             input->setTextEchoMode(QLineEdit::Password);
             return input;
           },
           [answered = std::move(answered)](QDialog* dialog, int result) {
             if (result != QDialog::Accepted) {
               // No value means the operator cancelled; accepting an empty input gives an empty
               // string instead.
               answered(std::nullopt);
             } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
               answered(input->textValue().toStdString());
             } else {
               // Any dialog other than the plain input comes from passwordDialog and hands over
               // its text through the property.
               answered(dialog->property("password").toString().toStdString());
             }
           }});
}

void GuiOperator::ProgressUpdate(const std::string& text, bool final) {
  // Without an open download window the update is dropped.
  if (CMsgDlg* window = ProgressWindow()) window->SetProgressText(DisplayText(text), final);
}

void GuiOperator::DownloadProgressed(const TransferProgress& progress) {
  // With drawing off the meter is not fed either, and lastDrawnMs_ stays at -1, so
  // ExchangeFinished draws nothing.
  if (!drawTransfer) return;
  const qint64 now = clock_.elapsed();
  lastProgress_ = progress;
  // The meter gets every report, also those not drawn, with the time in seconds: 1500 ms becomes
  // 1.5.
  lastEstimate_ = meter_.Update(static_cast<double>(now) / 1000.0, progress);
  // A few redraws a second are enough to read and leave the event loop to the transfer.
  if (lastDrawnMs_ >= 0 && now - lastDrawnMs_ < kTransferRedrawMs) return;
  // After a redraw at 1000 ms a report at 1150 is skipped, and one at 1200 is drawn again.
  lastDrawnMs_ = now;
  if (CMsgDlg* window = ProgressWindow()) {
    window->SetTransfer(lastEstimate_.fraction,
                        QString::fromStdString(DescribeTransfer(lastProgress_, lastEstimate_)));
  }
}

void GuiOperator::RealtimeProgressed(std::uint32_t rows, const LocalTime& nextSample) {
  emit realtimeProgressed(QString::fromStdString(DescribeRealtime(rows, nextSample)));
}

void GuiOperator::ShowCancellableCommProgress(const std::string& prompt) {
  // This has to come first, because ShowCommProgress clears the cancel function.
  ShowCommProgress(prompt);
  comm_->SetCancel([this] {
    if (cancelConnect) cancelConnect();
  });
}

void GuiOperator::ShowCommProgress(const std::string& prompt) {
  // The window is reused, so a cancel function left from an earlier prompt must not stay attached
  // to this one.
  comm_->SetCancel(nullptr);
  comm_->SetPrompt(DisplayText(prompt));
  // Placed only when it appears. A new prompt in a visible window changes the text and leaves the
  // window where the operator moved it.
  if (!comm_->isVisible()) {
    comm_->show();
    if (window_) {
      const QPoint centre = window_->geometry().center();
      comm_->move(centre - QPoint(comm_->width() / 2, comm_->height() / 2));
    }
  }
}

void GuiOperator::HideCommProgress() {
  comm_->SetCancel(nullptr);
  comm_->hide();
}

void GuiOperator::ShowPropertyPane(int loggerType) { emit propertyPaneRequested(loggerType); }

void GuiOperator::RefreshPane(ConfigFamily family) {
  emit paneRefreshRequested(static_cast<int>(family));
}

void GuiOperator::CalibrationUpdated(const std::string& outcome) {
  emit calibrationUpdated(DisplayText(outcome));
}

void GuiOperator::LogSaved(const std::string& path) {
  // The path is read as UTF-8, unlike the engine's texts, which go through DisplayText.
  emit logSaved(QString::fromStdString(path));
}

void GuiOperator::SaveFailed(const std::string& reason) {
  MessageBox("The log was not written: " + reason);
}

void GuiOperator::LogChanged() { emit logChanged(); }

void GuiOperator::Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) {
  // The byte array holds its own copy, so a receiver does not depend on the caller's buffer.
  emit traced(static_cast<int>(direction),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void GuiOperator::StatusPane(int index, const std::string& text) {
  emit statusPaneText(index, DisplayText(text));
}

void GuiOperator::ReleaseProgressWindows() {
  for (const QPointer<CMsgDlg>& dialog : progressWindows_) {
    // Passing the window's own text as a final update enables the buttons without changing what is
    // shown. Windows already finished are skipped, which also keeps OK from taking the focus
    // again.
    if (dialog && !dialog->ButtonsEnabled()) dialog->SetProgressText(dialog->Text(), true);
  }
}

void GuiOperator::ConnectionChanged(bool connected) {
  // Done before the signal, so that its receivers find the download windows already closable.
  if (!connected) ReleaseProgressWindows();
  emit connectionChanged(connected);
}

void GuiOperator::ConnectFinished(ConnectOutcome outcome) {
  emit connectFinished(static_cast<int>(outcome));
}

void GuiOperator::ExchangeFinished(Exchange exchange, const Status& status) {
  // Only the end of a download touches its windows; other exchanges are just reported.
  if (exchange == Exchange::Download) {
    CMsgDlg* window = ProgressWindow();
    // Without a drawn report for this download lastProgress_ and lastEstimate_ could still be
    // those of an earlier one.
    if (window && lastDrawnMs_ >= 0) {
      // The figures as the download ended, without a time left; a full bar when it is done.
      TransferEstimate ended = lastEstimate_;
      // The stored estimate may be newer than the one on screen, since redraws are limited, so
      // this also brings the figures up to date. A failed download keeps the fraction it had
      // reached.
      ended.secondsLeft.reset();
      if (status.ok()) ended.fraction = 1.0;
      window->SetTransfer(ended.fraction,
                          QString::fromStdString(DescribeTransfer(lastProgress_, ended)));
    }
    // Marks the figures as used up, so that they are not drawn again for a later download that
    // ends without any report.
    lastDrawnMs_ = -1;
    ReleaseProgressWindows();
  }
  emit exchangeFinished(static_cast<int>(exchange), status.ok());
}

void GuiOperator::AuxSetupUpdated(AuxSetupKind setup, const std::string& note) {
  emit auxSetupUpdated(static_cast<int>(setup), QString::fromStdString(note));
}

}  // namespace datrel
