// The small dialogs of the main window: "System" options, the About box and the port choice.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace datrel {

// "System": the five display flags, the download path with "catalog" and the management
// password. "catalog" takes effect at once, also when the dialog is then cancelled.
class COptionsDlg : public QDialog {
  Q_OBJECT
 public:
  // `chooseFolder` shows the folder browser and returns the chosen folder or "".
  // `folderChanged` runs after LogRoot changed (creates Logfiles, runs the File List command).
  COptionsDlg(Settings& settings, bool connected, std::function<QString()> chooseFolder,
              std::function<void()> folderChanged, QWidget* parent);

  QCheckBox* ExcelComma() const { return excelComma_; }
  QCheckBox* DewPoint() const { return dewPoint_; }
  QCheckBox* THCombined() const { return thCombined_; }
  QCheckBox* HighLowLines() const { return highLow_; }
  QCheckBox* DeleteAfterSync() const { return deleteAfterSync_; }
  // "Fit value axes to the data": kept with the window's state, not in the settings record;
  // the caller sets it before and reads it after the dialog.
  QCheckBox* FitValueAxes() const { return fitAxes_; }
  QLineEdit* PathField() const { return path_; }
  QLineEdit* PasswordField() const { return password_; }
  QPushButton* CatalogButton() const { return catalog_; }
  void Catalog();

  void accept() override;

 private:
  Settings& settings_;
  std::function<QString()> chooseFolder_;
  std::function<void()> folderChanged_;
  QCheckBox* excelComma_;
  QCheckBox* dewPoint_;
  QCheckBox* thCombined_;
  QCheckBox* highLow_;
  QCheckBox* deleteAfterSync_;
  QCheckBox* fitAxes_;
  QLineEdit* path_;
  QPushButton* catalog_;
  QLineEdit* password_;
};

// The version this program was built as ("0.1.0").
QString ProgramVersion();

// The product, this program's version and licence, and links to the manual and the project's
// address. `manualPath` may be empty (no manual found).
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  CAboutDlg(const QString& manualPath, QWidget* parent);
};

// The manual in a window of the program's own, so Help works on a machine without a web
// browser. Pages of the manual open inside; other links go to the desktop's handler.
// Screenshots are drawn no wider than the page, and fitted again on resize.
class CHelpViewer : public QDialog {
  Q_OBJECT
 public:
  CHelpViewer(const QString& manualPath, QWidget* parent);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

// The Help window's first size on a screen of `available` size.
QSize HelpViewerSize(QSize available);

// "USB COMM Port": the ports found, the one picked becomes the remembered port.
struct PortChoice {
  int number;
  QString text;  // "COM<n>" and the device
};

class CDSLCom : public QDialog {
  Q_OBJECT
 public:
  CDSLCom(const std::vector<PortChoice>& ports, int& portNumber, QWidget* parent);
  QComboBox* List() const { return list_; }

 private:
  QComboBox* list_;
};

}  // namespace datrel
