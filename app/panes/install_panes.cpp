// Puts the property panes, the password prompt and the two service dialogs into the main window.
#include <QAction>
#include <QDockWidget>

#include "app/extensions.h"
#include "app/gui_operator.h"
#include "app/main_frame.h"
#include "app/panes/adjustment_dialog.h"
#include "app/panes/calibration_dialog.h"
#include "app/panes/password_dialog.h"
#include "app/panes/property_pane.h"

namespace datrel {

namespace {

// The panes and the open calibration dialog, kept as long as the main window.
class PanesInstallation : public QObject {
 public:
  explicit PanesInstallation(CMainFrame& frame)
      : QObject(&frame), frame_(frame), panes_(frame.Engine(), &frame) {
    GuiOperator& op = frame.Operator();
    op.passwordDialog = [](QWidget* parent) -> QDialog* { return new CPasswordDlg(parent); };
    connect(&op, &GuiOperator::propertyPaneRequested, this,
            [this](int loggerType) { Place(panes_.PaneFor(loggerType)); });
    connect(&op, &GuiOperator::paneRefreshRequested, this,
            [this](int family) { OnRefresh(static_cast<ConfigFamily>(family)); });
    connect(&op, &GuiOperator::calibrationUpdated, this, [this](const QString& outcome) {
      if (calibration_) calibration_->CalibrationUpdated(outcome.toStdString());
    });
    connect(frame.Action(CommandId::Calibration), &QAction::triggered, this,
            [this] { RunCalibrationDialog(frame_.Engine(), &frame_, calibration_); });
    connect(frame.Action(CommandId::Adjustment), &QAction::triggered, this,
            [this] { RunAdjustmentDialog(frame_.Engine(), &frame_); });
  }

 private:
  QDockWidget* Place(PropertyPane& pane) {
    QDockWidget* dock = frame_.PropertyDock(pane.Family());
    if (dock->widget() != &pane) dock->setWidget(&pane);
    return dock;
  }

  void OnRefresh(ConfigFamily family) {
    QDockWidget* dock = Place(panes_.Refresh(family));
    // A reply can name another pane than the logger type's (a KD10 logger in the PV260
    // pane); the property pane on show follows it.
    QDockWidget* shown = frame_.Dock(PaneId::Property);
    if (shown != dock && shown->isVisible()) frame_.ShowPaneSet(dock);
  }

  CMainFrame& frame_;
  PropertyPanes panes_;
  QPointer<CCaliDlg> calibration_;
};

}  // namespace

void InstallAppPanes(CMainFrame& frame) { new PanesInstallation(frame); }

}  // namespace datrel
