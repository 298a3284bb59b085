#include "config/validation.h"

namespace datrel {}  // namespace datrel
