// Puts the auxiliary setups into the main window: the commands 32883 (GSM), 32884 (GPRS),
// 32897 (second GPRS) and 32880 (KD22 universal setup) open their dialogs, and the KD21 channel
// form fills the "Channels Setup" pane.
#include <QAction>
#include <QDockWidget>

#include "app/aux/aux_dialogs.h"
#include "app/extensions.h"
#include "app/gui_operator.h"
#include "app/main_frame.h"

namespace datrel {

void InstallAppAux(CMainFrame& frame) {
  auto* notifier = new AuxSetupNotifier(&frame);
  QObject::connect(&frame.Operator(), &GuiOperator::auxSetupUpdated, notifier,
                   [notifier](int setup, const QString& note) {
                     notifier->Notify(static_cast<AuxSetupKind>(setup), note.toStdString());
                   });
  using Run = void (*)(QWidget*, LoggerEngine&, AuxSetupNotifier&);
  const std::pair<CommandId, Run> dialogs[] = {
      {CommandId::GsmSetup, RunSetupDialog<CGsmSetupDlg>},
      {CommandId::GprsSetup, RunSetupDialog<CGprsSetupDlg>},
      {CommandId::SecondGprsSetup, RunSetupDialog<CGprsTextSetupDlg>},
      {CommandId::VaSetup, RunSetupDialog<CUniversalSetupDlg>},
  };
  for (const auto& [id, run] : dialogs) {
    if (QAction* action = frame.Action(id)) {
      QObject::connect(action, &QAction::triggered, &frame,
                       [&frame, notifier, run = run] { run(&frame, frame.Engine(), *notifier); });
    }
  }
  if (QDockWidget* dock = frame.Dock(PaneId::ChannelsSetup)) {
    auto* form = new CKD21_CSDlg(frame.Engine(), *notifier);
    form->setObjectName(QStringLiteral("CKD21_CSDlg"));
    dock->setWidget(form);
  }
}

}  // namespace datrel
