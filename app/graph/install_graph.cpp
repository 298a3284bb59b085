// Puts the graph view, the data list and query panes and the graph's commands into the main
// window.
#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>

#include <functional>
#include <vector>

#include "app/extensions.h"
#include "app/file_list_pane.h"
#include "app/graph/data_list_pane.h"
#include "app/graph/graph_commands.h"
#include "app/graph/limits_dialog.h"
#include "app/graph/logger_view.h"
#include "app/graph/query_pane.h"
#include "app/graph/summary_pane.h"
#include "app/gui_operator.h"
#include "app/main_frame.h"
#include "logdata/log_file.h"

namespace datrel {
namespace {

// Ties the graph view, the data list, the query pane and the summary to one document_. Changes
// travel two ways: the frame's logChanged runs Refresh, which recomputes and redraws, while a
// change made in the view or the query pane runs LogChangedHere, which passes it to the frame.
// Commands reach the same members through On and the Data menu.
class GraphPanes : public QObject {
 public:
  explicit GraphPanes(CMainFrame& frame)
      : QObject(&frame), frame_(frame), document_(frame.Data(), frame.DocumentFile()) {
    document_.Options() = {frame.SettingsRef().ShowDewPoint, frame.SettingsRef().ShowTHCombined};
    view_ = new CLoggerView(document_);
    view_->setObjectName(QStringLiteral("CLoggerView"));
    frame.SetGraphView(view_);
    dataList_ = new CDataListPane([this] { return document_.View(); });
    frame.SetShownLog([this] { return document_.View(); });
    frame.Dock(PaneId::DataList)->setWidget(dataList_);
    query_ = new CQueryPane(document_);
    frame.Dock(PaneId::Query)->setWidget(query_);
    summary_ = new CSummaryPane;
    summaryDock_ = new QDockWidget(QStringLiteral("Summary"), &frame);
    summaryDock_->setObjectName(QStringLiteral("SummaryDock"));
    summaryDock_->setWidget(summary_);
    frame.addDockWidget(Qt::BottomDockWidgetArea, summaryDock_);
    summaryDock_->hide();

    connect(&frame, &CMainFrame::logChanged, this, [this] { Refresh(); });
    connect(view_, &CLoggerView::logChanged, this, [this] { LogChangedHere(); });
    connect(query_, &CQueryPane::logChanged, this, [this] { LogChangedHere(); });
    connect(view_, &CLoggerView::readoutChanged, this,
            [this](const QString& time, const QStringList& values) {
              frame_.SetStatusPane(kStatusTimePane, time);
              for (int i = 0; i < values.size(); ++i) {
                frame_.SetStatusPane(kStatusFirstChannelPane + i, values[i]);
              }
            });

    using C = CommandId;
    On(C::DataList, [this] { dataList_->Fill(frame_.SettingsRef().ShowExcelComma); });
    On(C::FullLog, [this] { FullLog(); });
    On(C::BmpExport, [this] { SaveBmpCommand(&frame_, *view_); });
    On(C::Print, [this] { PrintGraph(&frame_, frame_.Printer(), *view_, document_, Hooks()); });
    On(C::PrintPreview,
       [this] { PrintPreviewGraph(&frame_, frame_.Printer(), *view_, document_, Hooks()); });
    On(C::CfConversion, [this] { Convert(); });
    // The items come before Refresh, which sets the enabled state of fitToZoom_, and after
    // summaryDock_ exists, since its toggle action goes into the menu.
    AddNavigationItems();
    Refresh();
  }

 private:
  void On(CommandId id, std::function<void()> slot) { frame_.OnCommand(id, this, std::move(slot)); }

  // Data > Back and Data > Fit Value Axes to Zoom, under the Data menu's own items.
  void AddNavigationItems() {
    QMenu* data = nullptr;
    for (QAction* item : frame_.menuBar()->actions()) {
      // The title is compared without its mnemonic mark: "&Data" matches, "Data(&D)" gives
      // "Data(D)" and does not. text() returns a copy, so the menu itself keeps its mark.
      if (item->menu() && item->text().remove(QLatin1Char('&')) == QStringLiteral("Data")) data = item->menu();
    }
    // Without that menu fitToZoom_ stays null, which Refresh checks for, and fitValuesWhenZoomed
    // keeps the view's default.
    if (!data) return;
    data->addSeparator();
    // The part after the tab is only displayed in the shortcut column; the key is handled in
    // CLoggerView::keyPressEvent and needs the focus there.
    QAction* back = data->addAction(QStringLiteral("Back(&B)\tBackspace"));
    back->setObjectName(QStringLiteral("GraphBack"));
    connect(back, &QAction::triggered, this, [this] { view_->GoBack(); });
    QAction* limits = data->addAction(QStringLiteral("Limits(&L)..."));
    limits->setObjectName(QStringLiteral("GraphLimits"));
    connect(limits, &QAction::triggered, this, [this] { LimitsCommand(); });
    QAction* summary = summaryDock_->toggleViewAction();
    summary->setText(QStringLiteral("Summary(&U)"));
    summary->setObjectName(QStringLiteral("GraphSummary"));
    data->addAction(summary);
    // RefreshSummary skips a hidden dock, so the figures are brought up to date at the moment the
    // dock appears.
    connect(summaryDock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
      if (!shown) return;
      summary_->Show(document_.View());
      frame_.resizeDocks({summaryDock_}, {summary_->sizeHint().height()}, Qt::Vertical);
    });
    QAction* fit = fitToZoom_ = data->addAction(QStringLiteral("Fit Value Axes to Zoom(&Z)"));
    fit->setObjectName(QStringLiteral("FitValueAxes"));
    fit->setCheckable(true);
    // Set before toggled is connected, so loading the stored choice neither writes it back nor
    // redraws; the view therefore gets the value directly below.
    fit->setChecked(frame_.WindowState().value(QStringLiteral("FitValuesWhenZoomed"), true).toBool());
    view_->fitValuesWhenZoomed = fit->isChecked();
    connect(fit, &QAction::toggled, this, [this](bool on) {
      view_->fitValuesWhenZoomed = on;
      frame_.WindowState().setValue(QStringLiteral("FitValuesWhenZoomed"), on);
      view_->Redraw();
    });
  }

  // The log in memory changed elsewhere (download, open, realtime row, options).
  void Refresh() {
    document_.Options() = {frame_.SettingsRef().ShowDewPoint, frame_.SettingsRef().ShowTHCombined};
    document_.Recompute();
    view_->showLimitLines = frame_.SettingsRef().ShowHighLowLines;
    view_->fitValueAxesToData =
        frame_.WindowState().value(QString::fromLatin1(kFitValueAxesKey), true).toBool();
    // Fitted axes always span the rows shown; the item serves the fixed ranges.
    if (fitToZoom_) fitToZoom_->setEnabled(!view_->fitValueAxesToData);
    // SetRealtimeActive also drops a zoom drag and the cursor line, so each Refresh ends them,
    // even when the realtime state is the same as before.
    const CommandState state = frame_.CurrentCommandState();
    view_->SetRealtimeActive(state.RealtimeActive || state.OperationMode == 4);
    view_->Redraw();
    query_->FollowLog();
    RefreshSummary();
  }

  void RefreshSummary() {
    if (summaryDock_->isVisible()) summary_->Show(document_.View());
  }

  // A change made by the views: the frame updates its title, commands and other views.
  void LogChangedHere() {
    frame_.DocumentChanged();
    RefreshSummary();
  }

  // Data > Limits...: the limits go into the log and its file, the graph and the summary show
  // them.
  void LimitsCommand() {
    const LogView shown = document_.View();
    if (shown.ChannelCount == 0 || shown.SampleCount() == 0) return;
    auto* dialog = new CLimitsDialog(shown, &frame_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->DrawLinesBox().setChecked(frame_.SettingsRef().ShowHighLowLines);
    // open() returns at once, so the work waits for accepted. The dialog can still be read here,
    // because WA_DeleteOnClose deletes it later from the event loop.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
      frame_.SettingsRef().ShowHighLowLines = dialog->DrawLinesBox().isChecked();
      view_->showLimitLines = frame_.SettingsRef().ShowHighLowLines;
      ApplyLimits(dialog->Limits());
    });
    dialog->open();
  }

  // The limits go into memory first and then into the file, if the log has one. A failed save is
  // only reported: the limits stay in memory, and the graph and summary still show them.
  void ApplyLimits(const std::array<AlarmLimits, kMaxChannels>& limits) {
    frame_.Data().limits = limits;
    const std::string& path = document_.Current().CurrentFilePath;
    if (!path.empty()) {
      if (const LogFileResult saved = SaveLimitsInFile(path, limits); !saved.ok()) {
        frame_.Operator().MessageBox(saved.text() + " The limits are kept until the log is closed.");
      }
    }
    summaryDock_->show();
    view_->Redraw();
    RefreshSummary();
    frame_.resizeDocks({summaryDock_}, {summary_->sizeHint().height()}, Qt::Vertical);
  }

  // Reads the log's file again into the frame's data instead of widening the shown rows. A log
  // without a file is left alone, and a failed load is reported without telling the other views.
  void FullLog() {
    if (document_.Current().CurrentFilePath.empty()) return;
    if (const LogFileResult result = LoadLogFile(document_.Current().CurrentFilePath, frame_.Data());
        !result.ok()) {
      frame_.Operator().MessageBox(result.text());
      return;
    }
    LogChangedHere();
  }

  // Ends in one of three ways: nothing converted, and nothing else happens; converted but not
  // saved, and a dialog shows the outcome's text; saved, and the status bar and file list show it.
  // The last two pass the change on.
  void Convert() {
    const ConversionOutcome outcome = ConvertCommand(document_, frame_.Data(), frame_.SettingsRef());
    if (!outcome.converted()) return;
    if (!outcome.saved()) {
      frame_.Operator().MessageDialog(outcome.dialogText);
    } else {
      frame_.SetStatusPane(kStatusMessagePane, QString::fromStdString(outcome.statusPrompt));
      frame_.ShowPaneSet(PaneId::FileList);
      if (frame_.FileListPane()) frame_.FileListPane()->Refresh();
    }
    LogChangedHere();
  }

  // While the page is drawn the docking panes are closed and the trace is off.
  PrintHooks Hooks() {
    return {[this] {
              // The two functions must run in pairs: the first records the visible docks and the
              // trace state, the second restores from that record. Calling the first twice in a
              // row would find the docks hidden already and leave an empty list, so none would
              // come back.
              shownDocks_.clear();
              for (QDockWidget* dock : frame_.findChildren<QDockWidget*>()) {
                if (dock->isVisible()) shownDocks_.push_back(dock);
                dock->hide();
              }
              traceWasOn_ = frame_.TraceOn();
              frame_.SetTrace(false);
            },
            [this] {
              frame_.SetTrace(traceWasOn_);
              for (QDockWidget* dock : shownDocks_) dock->show();
            }};
  }

  CMainFrame& frame_;
  GraphDocument document_;
  CLoggerView* view_ = nullptr;
  // Null until AddNavigationItems finds the Data menu.
  QAction* fitToZoom_ = nullptr;
  CDataListPane* dataList_ = nullptr;
  CQueryPane* query_ = nullptr;
  CSummaryPane* summary_ = nullptr;
  QDockWidget* summaryDock_ = nullptr;
  std::vector<QDockWidget*> shownDocks_;
  bool traceWasOn_ = false;
};

}  // namespace

// The pointer is not kept: the frame is the QObject parent and deletes the object.
void InstallAppGraph(CMainFrame& frame) { new GraphPanes(frame); }

}  // namespace datrel
