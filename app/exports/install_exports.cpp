// Save To Excel, Save To PDF, the database export and the workbook import in the main window.
// The formats live in export/; this only asks for the paths, shows progress and the outcome.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/extensions.h"
#include "app/file_list_pane.h"
#include "app/gui_operator.h"
#include "app/main_frame.h"
#include "export/database_export.h"
#include "export/pdf_export.h"
#include "export/report_export.h"
#include "export/workbook_import.h"
#include "export/xlsx_export.h"

namespace datrel {
namespace {

// A 140,000-row workbook or PDF takes seconds. It is written on a thread of its own so that
// the window keeps drawing and answering; the operator sees the rows go by and can cancel, and
// a cancelled export leaves nothing behind. The thread works on a copy of the rows and channels
// shown: a download or a realtime row must not change them underneath.
class BackgroundExport : public QObject {
 public:
  using Work = std::function<Status(const LogDataSet& log, const ExportProgress& progress)>;
  using Finished = std::function<void(const Status& status)>;

  static constexpr int kSteps = 1000;
  static constexpr int kRedrawMs = 100;
  static constexpr int kShowAfterMs = 300;  // a short export does not flash a window

  BackgroundExport(QWidget* window, const QString& label, const LogView& shown, Work work,
                   Finished finished)
      : QObject(window), finished_(std::move(finished)) {
    CopyShown(shown, log_);
    dialog_ = new QProgressDialog(label, QStringLiteral("Cancel"), 0, kSteps, window);
    dialog_->setObjectName(QStringLiteral("ExportProgress"));
    dialog_->setWindowTitle(QStringLiteral("Datrel"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(kShowAfterMs);
    dialog_->setValue(0);
    connect(dialog_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    connect(&redraw_, &QTimer::timeout, this, [this] { dialog_->setValue(permille_.load()); });
    redraw_.start(kRedrawMs);
    thread_ = std::thread([this, work = std::move(work)] {
      const Status status = work(log_, [this](std::size_t done, std::size_t total) {
        permille_ = total == 0 ? kSteps : static_cast<int>(done * kSteps / total);
        return !cancel_.load();
      });
      QMetaObject::invokeMethod(this, [this, status] { Finish(status); }, Qt::QueuedConnection);
    });
  }

  // The window closing while an export runs: it is stopped, and nothing is left of it.
  ~BackgroundExport() override {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
    delete dialog_;
  }

 private:
  void Finish(const Status& status) {
    thread_.join();
    redraw_.stop();
    if (dialog_) dialog_->hide();
    deleteLater();
    finished_(status);
  }

  LogDataSet log_;
  Finished finished_;
  QPointer<QProgressDialog> dialog_;
  QTimer redraw_;
  std::atomic<bool> cancel_{false};
  std::atomic<int> permille_{0};
  std::thread thread_;
};

class ExportCommands : public QObject {
 public:
  explicit ExportCommands(CMainFrame& frame) : QObject(&frame), frame_(frame) {
    using C = CommandId;
    On(C::ExcelExport, [this] { SaveWorkbook(); });
    On(C::PdfExport, [this] { SavePdf(); });
    On(C::DatabaseExport, [this] { ExportToDatabase(); });
    On(C::ExcelImport, [this] { ImportWorkbook(); });
    AddReportItem();
  }

 private:
  void On(CommandId id, std::function<void()> slot) { frame_.OnCommand(id, this, std::move(slot)); }

  QString ChooseSavePath(const QString& filter) {
    return QFileDialog::getSaveFileName(&frame_, QString(), QString(), filter);
  }

  template <typename Exporter>
  void RunExport(const QString& filter, const QString& progressLabel) {
    const QString chosen = ChooseSavePath(filter);
    if (chosen.isEmpty()) return;
    auto exporter = std::make_shared<Exporter>();
    new BackgroundExport(
        &frame_, progressLabel, frame_.ShownLog(),
        [exporter, path = chosen.toStdString()](const LogDataSet& log, const ExportProgress& progress) {
          exporter->onProgress = progress;
          return exporter->write(log, path);
        },
        [this, exporter](const Status& status) {
          frame_.Operator().MessageBox(status ? exporter->successText() : status.text());
        });
  }

  void SaveWorkbook() {
    RunExport<XlsxExporter>(QStringLiteral("Excel File(*.xlsx)"), QStringLiteral("Writing the workbook..."));
  }

  void SavePdf() {
    RunExport<PdfExporter>(QStringLiteral("pdf(*.pdf)"), QStringLiteral("Writing the PDF document..."));
  }

  // File > Save Report...: under Save To PDF, enabled when it is.
  void AddReportItem() {
    QAction* pdf = frame_.Action(CommandId::PdfExport);
    QMenu* file = nullptr;
    for (QAction* item : frame_.menuBar()->actions()) {
      if (item->menu() && item->menu()->actions().contains(pdf)) file = item->menu();
    }
    if (!file) return;
    const QList<QAction*> items = file->actions();
    const qsizetype at = items.indexOf(pdf);
    auto* report = new QAction(QStringLiteral("Save Report(&C)..."), this);
    report->setObjectName(QStringLiteral("SaveReport"));
    file->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, report);
    report->setEnabled(pdf->isEnabled());
    connect(pdf, &QAction::changed, report, [report, pdf] { report->setEnabled(pdf->isEnabled()); });
    connect(report, &QAction::triggered, this, [this] { SaveReport(); });
  }

  // The cold-chain report of the log shown: its figures, verdicts and graph, then its rows.
  void SaveReport() {
    const QString chosen = ChooseSavePath(QStringLiteral("pdf(*.pdf)"));
    if (chosen.isEmpty()) return;
    auto exporter = std::make_shared<ReportExporter>();
    std::string name = frame_.DocumentFile().CurrentFileName;
    if (name.empty()) name = "(not saved)";
    new BackgroundExport(
        &frame_, QStringLiteral("Writing the report..."), frame_.ShownLog(),
        [exporter, name, path = chosen.toStdString()](const LogDataSet& log, const ExportProgress& progress) {
          exporter->onProgress = progress;
          return exporter->write(log, name, path);
        },
        [this, exporter](const Status& status) {
          frame_.Operator().MessageBox(status ? "Saved the report to " + exporter->path() + "." : status.text());
        });
  }

  void ExportToDatabase() {
    auto exporter = std::make_shared<DatabaseExporter>();
    auto message = std::make_shared<std::string>();
    const Settings& settings = frame_.SettingsRef();
    new BackgroundExport(
        &frame_, QStringLiteral("Writing the rows into the database..."), frame_.ShownLog(),
        [exporter, message, connectionFile = frame_.ConfigDir() + "/" + std::string(kOdbcFileName),
         root = settings.LogRoot, password = settings.DatabasePassword](
            const LogDataSet& log, const ExportProgress& progress) {
          exporter->onProgress = progress;
          const Result<DatabaseExport> written = exporter->write(log, connectionFile, root, password);
          *message = written ? written->messageText : written.failure().text;
          return written.status();
        },
        [this, message](const Status&) { frame_.Operator().MessageBox(*message); });
  }

  void ImportWorkbook() {
    const QString chosen = QFileDialog::getOpenFileName(&frame_, QString(), QString(),
                                                        QStringLiteral("Excel File(*.xlsx)"));
    if (chosen.isEmpty()) return;
    Result<ImportedLog> imported =
        datrel::ImportWorkbook(chosen.toStdString(), frame_.Data(), frame_.SettingsRef().LogRoot);
    if (!imported) {
      frame_.Operator().MessageBox(imported.failure().text);
      return;
    }
    // The imported log is now the log in use: graph, title and file list follow it.
    frame_.Data() = std::move(imported->log);
    frame_.DocumentFile() = imported->file;
    frame_.DocumentChanged();
    if (frame_.FileListPane()) frame_.FileListPane()->Refresh();
    frame_.Operator().MessageBox(imported->messageText);
  }

  CMainFrame& frame_;
};

}  // namespace

void InstallAppExports(CMainFrame& frame) { new ExportCommands(frame); }

}  // namespace datrel
