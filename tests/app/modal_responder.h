// Answers the dialogs that the application opens while a test drives it: every few
// milliseconds the active modal widget (or else the download's window) is handed to a callback
// that may press its buttons.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/gui_operator.h"

namespace datrel::test {

class ModalResponder : public QObject {
 public:
  // Returns true when it dealt with the widget (it is then not offered again until it closes).
  using Handler = std::function<bool(QWidget*)>;

  explicit ModalResponder(Handler handler) : handler_(std::move(handler)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(20);
  }

  // Texts of every message dialog and message box seen, in order.
  QStringList seen;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = ProgressWindow();
    if (!modal || modal == handled_) return;
    if (auto* dialog = qobject_cast<CMsgDlg*>(modal)) {
      if (lastText_ != dialog->Text() || lastDialog_ != dialog) {
        seen << dialog->Text();
        lastText_ = dialog->Text();
        lastDialog_ = dialog;
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (lastDialog_ != box) {
        seen << box->text();
        lastDialog_ = box;
      }
    }
    if (handler_(modal)) handled_ = modal;
  }

  // The download's window is not modal: it is offered when no modal dialog is up.
  static QWidget* ProgressWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<CMsgDlg*>(widget) && widget->isVisible()) return widget;
    }
    return nullptr;
  }

  Handler handler_;
  QTimer timer_;
  QPointer<QWidget> handled_;
  QPointer<QWidget> lastDialog_;
  QString lastText_;
};

// Presses the button with this text, if the widget has an enabled one.
inline bool PressButton(QWidget* widget, const QString& text) {
  for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
    QString shown = button->text();
    shown.remove(QLatin1Char('&'));
    if (shown == text && button->isEnabled() && button->isVisible()) {
      button->click();
      return true;
    }
  }
  return false;
}

// Presses what an operator would: Auto in the download choice, OK once a message dialog's
// buttons are on, OK in a message box.
inline bool PressAsAnOperator(QWidget* modal) {
  if (qobject_cast<CLogKindDlg*>(modal)) return PressButton(modal, "Auto");
  if (auto* dialog = qobject_cast<CMsgDlg*>(modal)) {
    return dialog->ButtonsEnabled() && PressButton(modal, "OK");
  }
  if (qobject_cast<QMessageBox*>(modal)) return PressButton(modal, "OK");
  return false;
}

}  // namespace datrel::test
