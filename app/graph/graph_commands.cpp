/*
 * Carries out the graph commands: printing, saving as BMP, the conversion and the display options.
 * Print and preview both end in PrintGraphPage, which draws the graph afresh on the printer, while
 * the BMP is written from the view's rendered image. Commands that change the log or the options
 * recompute the document afterwards and leave the redrawing to the caller.
 */
#include "app/graph/graph_commands.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>

#include "app/graph/logger_view.h"
#include "views/bmp_file.h"
#include "views/graph_drawing.h"
#include "views/graph_image.h"

namespace datrel {

void PrintGraphPage(QPrinter& printer, GraphDocument& document, QSize clientSize,
                    const PrintHooks& hooks, const GraphDrawOptions& shown) {
  if (hooks.beforePrinting) hooks.beforePrinting();
  printer.setPageOrientation(QPageLayout::Landscape);
  // Must come before the pyramid, view and statistics are read below, or the page could show
  // outdated figures.
  document.RecomputeIfStale();
  QPainter painter;
  // If the printer cannot be started nothing is drawn, yet afterPrinting still runs, so whatever
  // beforePrinting changed is put back.
  if (painter.begin(&printer)) {
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    GraphDrawOptions options = shown;
    options.clientWidth = clientSize.width();
    options.clientHeight = clientSize.height();
    options.pyramid = &document.Pyramid();
    options.labels = nullptr;
    // Only the size of the paint rectangle is used, since the painter's origin already lies at the
    // corner of the printable area.
    DrawGraph(painter, QRect(QPoint(0, 0), page.size()), document.View(), document.Stats(), options);
    painter.end();
  }
  if (hooks.afterPrinting) hooks.afterPrinting();
}

bool PrintGraph(QWidget* parent, QPrinter& printer, CLoggerView& view, GraphDocument& document,
                const PrintHooks& hooks) {
  // Set ahead of the dialog so that it opens in landscape; PrintGraphPage sets it again in case
  // the operator changed it.
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  PrintGraphPage(printer, document, view.size(), hooks, view.DrawChoices());
  return true;
}

void PrintPreviewGraph(QWidget* parent, QPrinter& printer, CLoggerView& view,
                       GraphDocument& document, const PrintHooks& hooks) {
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintPreviewDialog preview(&printer, parent);
  // Size and choices are taken once, before any hook runs, so a view resized by the hooks does not
  // alter the preview. The signal can fire repeatedly, and the hooks run each time. Capturing
  // locals by reference holds because exec blocks until the preview closes.
  const QSize client = view.size();
  const GraphDrawOptions shown = view.DrawChoices();
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, parent, [&](QPrinter* target) {
    PrintGraphPage(*target, document, client, hooks, shown);
  });
  preview.exec();
}

// An empty return means failure; `error` is written only then.
std::string SaveViewAsBmp(CLoggerView& view, const std::string& typedPath, std::string& error) {
  const std::string path = BmpPathWithEnding(typedPath);
  const BmpWriteResult written = SaveImageAsBmp(path, view.RenderImage());
  if (!written.ok()) {
    error = written.text();
    return {};
  }
  return path;
}

void SaveBmpCommand(QWidget* parent, CLoggerView& view) {
  const QString chosen = QFileDialog::getSaveFileName(parent, QString(), QString(),
                                                      QStringLiteral("Microsoft BMP File(*.bmp)"));
  if (chosen.isEmpty()) return;
  std::string error;
  const std::string path = SaveViewAsBmp(view, chosen.toStdString(), error);
  if (path.empty()) {
    // The file could not be written: no success message; say why instead of nothing.
    QMessageBox::warning(parent, QString(), QString::fromStdString(error));
    return;
  }
  QMessageBox::information(parent, QString(),
                           QStringLiteral("Save logs to %1 successfully!").arg(QString::fromStdString(path)));
}

void ApplyDisplayOptions(GraphDocument& document, const Settings& settings) {
  document.Options() = {settings.ShowDewPoint, settings.ShowTHCombined};
  document.Recompute();
}

ConversionOutcome ConvertCommand(GraphDocument& document, LogDataSet& log, const Settings& settings) {
  ConversionOutcome outcome = ConvertToFahrenheit(document.View(), settings.LogRoot, document.Current());
  // Only a converted outcome replaces `log`, and the recompute has to follow that assignment.
  // Otherwise log and document stay untouched, and the outcome alone tells the caller what
  // happened.
  if (outcome.converted()) {
    log = *outcome.log;
    document.Recompute();
  }
  return outcome;
}

}  // namespace datrel
