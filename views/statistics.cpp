#include "views/statistics.h"
