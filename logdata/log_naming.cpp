#include "logdata/log_naming.h"
