#include "config/config_write.h"

namespace datrel {}  // namespace datrel
