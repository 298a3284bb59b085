// Save To Excel, Save To PDF, the database export and the workbook import in the main window.
// The formats live in export/; this only asks for the paths, shows progress and the outcome.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

#include <functional>
#include <memory>
#include <string>

#include "app/extensions.h"
#include "app/file_list_pane.h"
#include "app/gui_operator.h"
#include "app/main_frame.h"
#include "export/database_export.h"
#include "export/pdf_export.h"
#include "export/workbook_import.h"
#include "export/xlsx_export.h"

namespace datrel {
namespace {

// A 140,000-row workbook or PDF takes seconds: the operator sees the rows go by.
class RowProgress {
 public:
  RowProgress(QWidget* parent, const QString& label)
      : dialog_(label, QString(), 0, 100, parent) {
    dialog_.setWindowTitle(QStringLiteral("Datrel"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(500);
    dialog_.setCancelButton(nullptr);
  }
  ExportProgress Callback() {
    return [this](std::size_t done, std::size_t total) {
      dialog_.setValue(total == 0 ? 100 : static_cast<int>(done * 100 / total));
    };
  }

 private:
  QProgressDialog dialog_;
};

class ExportCommands : public QObject {
 public:
  explicit ExportCommands(CMainFrame& frame) : QObject(&frame), frame_(frame) {
    using C = CommandId;
    On(C::ExcelExport, [this] { SaveWorkbook(); });
    On(C::PdfExport, [this] { SavePdf(); });
    On(C::DatabaseExport, [this] { ExportToDatabase(); });
    On(C::ExcelImport, [this] { ImportWorkbook(); });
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
    Exporter exporter;
    bool written = false;
    {
      RowProgress progress(&frame_, progressLabel);
      exporter.onProgress = progress.Callback();
      written = exporter.write(frame_.Data(), chosen.toStdString());
    }
    frame_.Operator().MessageBox(written ? exporter.successText() : exporter.errorString());
  }

  void SaveWorkbook() {
    RunExport<XlsxExporter>(QStringLiteral("Excel File(*.xlsx)"), QStringLiteral("Writing the workbook..."));
  }

  void SavePdf() {
    RunExport<PdfExporter>(QStringLiteral("pdf(*.pdf)"), QStringLiteral("Writing the PDF document..."));
  }

  void ExportToDatabase() {
    DatabaseExporter exporter;
    {
      RowProgress progress(&frame_, QStringLiteral("Writing the rows into the database..."));
      exporter.onProgress = progress.Callback();
      const Settings& settings = frame_.SettingsRef();
      exporter.write(frame_.Data(), frame_.ConfigDir() + "/" + std::string(kOdbcFileName),
                     settings.LogRoot, settings.DatabasePassword);
    }
    frame_.Operator().MessageBox(exporter.messageText());
  }

  void ImportWorkbook() {
    const QString chosen = QFileDialog::getOpenFileName(&frame_, QString(), QString(),
                                                        QStringLiteral("Excel File(*.xlsx)"));
    if (chosen.isEmpty()) return;
    WorkbookImporter importer;
    const ImportOutcome outcome = importer.importFile(
        chosen.toStdString(), frame_.Data(), frame_.SettingsRef().LogRoot, frame_.DocumentFile());
    if (outcome.imported) {
      // The imported log is now the log in use: graph, title and file list follow it.
      frame_.DocumentChanged();
      if (frame_.FileListPane()) frame_.FileListPane()->Refresh();
    }
    frame_.Operator().MessageBox(outcome.messageText);
  }

  CMainFrame& frame_;
};

}  // namespace

void InstallAppExports(CMainFrame& frame) { new ExportCommands(frame); }

}  // namespace datrel
