// The export commands of the main window on an opened log: the path asked in a file dialog, the
// file written, the outcome shown; the database export into the built-in SQLite database and the
// workbook import back into a new log file.
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/graph/logger_view.h"
#include "app/gui_operator.h"
#include "base/calendar.h"
#include "app/logger_app.h"
#include "app/main_frame.h"
#include "export/database_export.h"
#include "logdata/log_file.h"
#include "modal_responder.h"

namespace datrel {

namespace {

// The time of row k of a log of one-minute samples from 2018-01-01 00:00.
std::string MinuteTime(int k) {
  const CivilTime t = CivilFromSeconds(SecondsFromCivil({{2018, 1, 1}, 0, 0, 0}) + 60LL * k);
  char time[32];
  std::snprintf(time, sizeof time, "%04d%02u%02u%02d%02d%02d", static_cast<int>(t.date.year),
                t.date.month, t.date.day, t.hour, t.minute, t.second);
  return time;
}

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
    const std::string time = MinuteTime(k);
    const float values[2] = {20.0f + 0.5f * static_cast<float>(k), 50.0f + static_cast<float>(k % 7)};
    if (!log->AppendRow(std::span<const char>(time.data(), kSampleTimeSize), values)) return nullptr;
  }
  return log;
}

// A connection file of type 0: the built-in database in the log folder.
void UseTheBuiltInDatabase(const std::string& configDir) {
  std::filesystem::create_directories(configDir);
  std::ofstream(configDir + "/" + std::string(kOdbcFileName), std::ios::binary) << std::string(128, '\0');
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

  // A window with a two-channel log of `rows` rows opened from the command line.
  static void OpenWindow(Window& w, int rows = 30) {
    w.root = w.dir.path().toStdString() + "/root/";
    std::filesystem::create_directories(w.root + "Logfiles/1234567890");
    const std::string file = w.root + "Logfiles/1234567890/1234567890_20180101_0029.dtrl";
    const auto log = TwoChannelLog(rows);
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
    QTRY_COMPARE(w.frame->Data().SampleCount(), static_cast<std::uint32_t>(rows));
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

  // A long export runs while the window goes on; Cancel in its progress window stops it in the
  // middle, nothing is written, and the file the chosen name had keeps its bytes.
  void aLongExportCancelledInTheMiddleLeavesTheEarlierFile() {
    Window w;
    OpenWindow(w, 1440);
    // The most rows a log holds, in memory: their PDF takes a while.
    for (int k = 1440; k < 140000; ++k) {
      const std::string time = MinuteTime(k);
      const float values[2] = {20.0f, 50.0f};
      QVERIFY(w.frame->Data().AppendRow(std::span<const char>(time.data(), kSampleTimeSize), values));
    }
    const QString target = w.dir.path() + "/long.pdf";
    { std::ofstream(target.toStdString(), std::ios::binary) << "an earlier document"; }
    // The export is quick on a fast machine: its progress window may not have shown yet when a
    // quarter is done, so its Cancel button is pressed wherever the window is.
    QList<int> valuesSeen;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* progress = w.frame->findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
      if (!progress) return;
      if (valuesSeen.isEmpty() || valuesSeen.last() != progress->value()) valuesSeen << progress->value();
      if (progress->value() < progress->maximum() / 4) return;
      watch.stop();
      for (QPushButton* button : progress->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Cancel")) button->click();
      }
    });
    const test::ModalResponder::Handler answer = Answer(target);
    test::ModalResponder responder([&](QWidget* modal) {
      if (qobject_cast<QProgressDialog*>(modal)) return false;
      // The file dialog asks whether to replace the earlier file.
      if (qobject_cast<QMessageBox*>(modal) && test::PressButton(modal, "Yes")) return true;
      return answer(modal);
    });
    watch.start();
    w.frame->Action(CommandId::PdfExport)->trigger();
    const QString cancelled = QStringLiteral("The export was cancelled; nothing was written.");
    QTRY_VERIFY2_WITH_TIMEOUT(responder.seen.contains(cancelled), qPrintable(responder.seen.join(" | ")), 60000);
    QCOMPARE(responder.seen.last(), cancelled);
    // The bar moved while the window went on answering.
    QVERIFY2(valuesSeen.size() >= 2, qPrintable(QString::number(valuesSeen.size())));
    QVERIFY(valuesSeen.last() < 1000);
    std::ifstream in(target.toStdString(), std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), std::string("an earlier document"));
    QDir folder(w.dir.path());
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("long.pdf")});
  }

  void databaseExportFillsTheBuiltInDatabase() {
    Window w;
    OpenWindow(w);
    // Type 0: the built-in database in the log folder, with its table made on first use.
    UseTheBuiltInDatabase(w.frame->ConfigDir());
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

  // After a zoom an export writes the rows the graph shows, and no others.
  void aZoomedLogExportsTheRowsShown() {
    Window w;
    OpenWindow(w, 40);
    auto* view = qobject_cast<CLoggerView*>(w.frame->GraphView());
    QVERIFY(view);
    view->RenderImage();
    const PlotRect plot = view->Plot();
    const int y = (plot.top + plot.bottom) / 2;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(plot.left + (plot.right - plot.left) / 4, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(plot.left + (plot.right - plot.left) * 3 / 4, y));
    const LogView shown = w.frame->ShownLog();
    QVERIFY2(shown.SampleCount() > 10 && shown.SampleCount() < 30, qPrintable(QString::number(shown.SampleCount())));

    UseTheBuiltInDatabase(w.frame->ConfigDir());
    test::ModalResponder responder(Answer(QString()));
    w.frame->Action(CommandId::DatabaseExport)->trigger();
    QTRY_VERIFY(!responder.seen.isEmpty());
    QCOMPARE(responder.seen.last(), QStringLiteral("write database ok."));

    const Result<std::string> table = LogTableName(w.frame->Data());
    QVERIFY(table);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QString::fromStdString(w.root + std::string(kBuiltInDatabaseName)),
                  QString::fromStdString("SELECT count(*) FROM \"" + *table + "\";")});
    QVERIFY(sqlite.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QString::number(shown.SampleCount()));
    QCOMPARE(w.frame->Data().SampleCount(), 40u);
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
