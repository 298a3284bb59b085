#include "config/config_decode.h"

namespace datrel {}  // namespace datrel
