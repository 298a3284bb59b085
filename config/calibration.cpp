#include "config/calibration.h"

namespace datrel {}  // namespace datrel
