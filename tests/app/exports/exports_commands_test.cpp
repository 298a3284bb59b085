// The export commands of the main window on an opened log: the path asked in a file dialog, the
// file written, the outcome shown; the database export into the built-in SQLite database and the
// workbook import back into a new log file.
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/gui_operator.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "export/database_export.h"
#include "logdata/log_file.h"
#include "modal_responder.h"

namespace datrel {

namespace {

// Two channels (temperature, humidity) of `rows` one-minute samples from 2018-01-01 00:00.
std::unique_ptr<LogDataSet> TwoChannelLog(int rows) {
  auto log = std::make_unique<LogDataSet>();
  log->identity.Name.fill(0);
  const std::string name = "Cold Room";
  std::copy(name.begin(), name.end(), log->identity.Name.begin());
  const std::string id = "1234567890";
  std::copy(id.begin(), id.end(), log->identity.LoggerId.begin());
  log->ChannelCount = 2;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    log->SetChannelUnit(ch == 0 ? 0 : 1, ch);
    log->channels[ch].Decimals = 1;
    log->channels[ch].Visible = true;
  }
  for (int k = 0; k < rows; ++k) {
    char time[16];
    std::snprintf(time, sizeof time, "20180101%02d%02d00", k / 60, k % 60);
    const float values[2] = {20.0f + 0.5f * static_cast<float>(k), 50.0f + static_cast<float>(k % 7)};
    if (!log->AppendRow(std::span<const char>(time, kSampleTimeSize), values)) return nullptr;
  }
  return log;
}

}  // namespace

class ExportsCommandsTest : public QObject {
  Q_OBJECT

 private:
  // Answers the next file dialog with `path` and every message box with OK.
  static test::ModalResponder::Handler Answer(QString path) {
    return [path](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // The dialog may still be loading its folder and drop the choice: answer again on
        // every poll until it closes.
        dialog->selectFile(path);
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
          edit->setText(path);
        }
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return false;
      }
      if (qobject_cast<QMessageBox*>(modal)) return test::PressButton(modal, "OK");
      return false;
    };
  }

  struct Window {
    QTemporaryDir dir;
    std::string root;
    std::unique_ptr<CLoggerApp> app;
    CMainFrame* frame = nullptr;
  };

  // A window with a two-channel log of 30 rows opened from the command line.
  static void OpenWindow(Window& w) {
    w.root = w.dir.path().toStdString() + "/root/";
    std::filesystem::create_directories(w.root + "Logfiles/1234567890");
    const std::string file = w.root + "Logfiles/1234567890/1234567890_20180101_0029.dtrl";
    const auto log = TwoChannelLog(30);
    QVERIFY(log);
    QVERIFY(SaveLayoutB(file, *log).ok());
    AppOptions options;
    options.configDir = w.dir.path().toStdString() + "/config";
    options.logRoot = w.root;
    options.file = file;
    w.app = std::make_unique<CLoggerApp>(options);
    QVERIFY(w.app->InitInstance());
    w.frame = w.app->MainFrame();
    w.app->ShowMainWindow(false);
    QTRY_COMPARE(w.frame->Data().SampleCount(), 30u);
  }

 private slots:
  // Saves through `command` into the dialog's answer `typed`; the file written is `written`.
  void SaveThrough(CommandId command, const char* typed, const char* written, const QString& success) {
    Window w;
    OpenWindow(w);
    const QString typedPath = w.dir.path() + "/" + typed;
    const QString writtenPath = w.dir.path() + "/" + written;
    test::ModalResponder responder(Answer(typedPath));
    QVERIFY(w.frame->Action(command)->isEnabled());
    w.frame->Action(command)->trigger();
    QTRY_VERIFY(!responder.seen.isEmpty());
    QVERIFY2(std::filesystem::exists(writtenPath.toStdString()), written);
    QVERIFY(std::filesystem::file_size(writtenPath.toStdString()) > 0);
    QCOMPARE(responder.seen.last(), success.isEmpty()
                                        ? QStringLiteral("Save logs to %1 successfully!").arg(writtenPath)
                                        : success);
  }

  void workbookIsWrittenWhereTheOperatorSaid() {
    SaveThrough(CommandId::ExcelExport, "report", "report.xlsx", QString());
  }

  void pdfIsWrittenWhereTheOperatorSaid() {
    SaveThrough(CommandId::PdfExport, "table", "table.pdf", QStringLiteral("Success!"));
  }

  void aFailedExportSaysWhyAndLeavesNoFile() {
    Window w;
    OpenWindow(w);
    const QString target = w.dir.path() + "/missing-folder/report.xlsx";
    test::ModalResponder responder(Answer(target));
    w.frame->Action(CommandId::ExcelExport)->trigger();
    QTRY_VERIFY(!responder.seen.isEmpty());
    QVERIFY(!responder.seen.last().contains(QStringLiteral("successfully")));
    QVERIFY(!responder.seen.last().isEmpty());
    QVERIFY(!std::filesystem::exists(target.toStdString()));
  }

  void databaseExportFillsTheBuiltInDatabase() {
    Window w;
    OpenWindow(w);
    // Type 0: the built-in database in the log folder, with its table made on first use.
    std::filesystem::create_directories(w.frame->ConfigDir());
    std::ofstream(w.frame->ConfigDir() + "/" + std::string(kOdbcFileName), std::ios::binary)
        << std::string(128, '\0');
    test::ModalResponder responder(Answer(QString()));
    w.frame->Action(CommandId::DatabaseExport)->trigger();
    QTRY_VERIFY(!responder.seen.isEmpty());
    QCOMPARE(responder.seen.last(), QStringLiteral("write database ok."));
    // Exporting the same rows again skips every one of them and says so.
    responder.seen.clear();
    w.frame->Action(CommandId::DatabaseExport)->trigger();
    QTRY_VERIFY(!responder.seen.isEmpty());
    QVERIFY2(responder.seen.last().contains(QStringLiteral("30")), qPrintable(responder.seen.last()));
    QVERIFY(responder.seen.last() != QStringLiteral("write database ok."));
  }

  void importedWorkbookBecomesTheLogInUse() {
    Window w;
    OpenWindow(w);
    const QString book = w.dir.path() + "/book.xlsx";
    {
      test::ModalResponder responder(Answer(book));
      w.frame->Action(CommandId::ExcelExport)->trigger();
      QTRY_VERIFY(!responder.seen.isEmpty());
    }
    // Narrow the log in memory, so the import visibly brings all 30 rows back from the book.
    QVERIFY(w.frame->Data().RestrictRows(0, 5));
    const std::string before = w.frame->DocumentFile().CurrentFilePath;
    test::ModalResponder responder(Answer(book));
    w.frame->Action(CommandId::ExcelImport)->trigger();
    QTRY_VERIFY(!responder.seen.isEmpty());
    QCOMPARE(w.frame->Data().SampleCount(), 30u);
    const std::string after = w.frame->DocumentFile().CurrentFilePath;
    QVERIFY(after != before);
    QVERIFY(std::filesystem::exists(after));
  }
};

}  // namespace datrel

QTEST_MAIN(datrel::ExportsCommandsTest)
#include "exports_commands_test.moc"
