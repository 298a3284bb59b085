/*
 * Runs the four installers in a fixed order, then refreshes the command states once.
 */
#include "app/extensions.h"

#include "app/main_frame.h"

namespace datrel {

void InstallAppExtensions(CMainFrame& frame) {
  InstallAppGraph(frame);
  InstallAppAux(frame);
  InstallAppPanes(frame);
  InstallAppExports(frame);
  frame.RefreshCommandStates();
}

}  // namespace datrel
