// The widget libraries of app/ (graph, auxiliary setups, property panes, exports) put their panes,
// views and command code into the main window through one function each.
#pragma once

namespace datrel {

class CMainFrame;

void InstallAppGraph(CMainFrame& frame);
void InstallAppAux(CMainFrame& frame);
void InstallAppPanes(CMainFrame& frame);
void InstallAppExports(CMainFrame& frame);

// Installs them all into a new window.
void InstallAppExtensions(CMainFrame& frame);

}  // namespace datrel
