// Commands of the main frame that work on the graph: BMP, print, print preview, C/F conversion
// and the display options. The main frame calls them and shows their results.
#pragma once

#include <QPrinter>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "config/settings.h"
#include "views/conversion.h"
#include "views/graph_document.h"
#include "views/graph_drawing.h"

namespace datrel {

class CLoggerView;

// The main frame closes its docking panes and switches the serial trace off while the graph is
// drawn for the printer, and brings them back afterwards.
struct PrintHooks {
  std::function<void()> beforePrinting;
  std::function<void()> afterPrinting;
};

// Draws the graph on one landscape page of `printer`, scaled from the view's client size, with
// what the view shows (`shown`: value axes spanning the rows of a zoom, the limit lines).
void PrintGraphPage(QPrinter& printer, GraphDocument& document, QSize clientSize,
                    const PrintHooks& hooks, const GraphDrawOptions& shown = {});
// "Print(&P)...": the print dialog, then the page. False when cancelled.
bool PrintGraph(QWidget* parent, QPrinter& printer, CLoggerView& view, GraphDocument& document,
                const PrintHooks& hooks);
// "Print Preview(&V)".
void PrintPreviewGraph(QWidget* parent, QPrinter& printer, CLoggerView& view,
                       GraphDocument& document, const PrintHooks& hooks);

// Writes the view's picture at its client size to `path` after the ".bmp" ending rule; returns
// the path written, or empty with `error` set.
std::string SaveViewAsBmp(CLoggerView& view, const std::string& path, std::string& error);
// "Save To &BMP...": the save dialog, the file and the message "Save logs to %s successfully!".
void SaveBmpCommand(QWidget* parent, CLoggerView& view);

// The display options after the options dialog's OK: the statistics pass runs again.
void ApplyDisplayOptions(GraphDocument& document, const Settings& settings);

// "C/F Conversion(&F)": converts the rows shown, saves the "_C" log and makes it `log`, the log
// in use; the caller shows `dialogText` when set,
// puts `statusPrompt` into the status prompt, refreshes the file list and redraws.
ConversionOutcome ConvertCommand(GraphDocument& document, LogDataSet& log, const Settings& settings);

}  // namespace datrel
