// The log reaching up into the views: the layer check must refuse it.
#pragma once
#include "base/little_endian.h"
#include "views/statistics.h"
