#include "app/extensions.h"

namespace datrel {

void InstallAppExtensions([[maybe_unused]] CMainFrame& frame) {
#ifdef DATREL_APP_HAS_GRAPH
  InstallAppGraph(frame);
#endif
#ifdef DATREL_APP_HAS_AUX
  InstallAppAux(frame);
#endif
#ifdef DATREL_APP_HAS_PANES
  InstallAppPanes(frame);
#endif
#ifdef DATREL_APP_HAS_EXPORTS
  InstallAppExports(frame);
#endif
}

}  // namespace datrel
