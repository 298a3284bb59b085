#include "logdata/log_file.h"
