#include "config/panes.h"

namespace datrel {}  // namespace datrel
