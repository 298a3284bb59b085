// A helper that includes a folder the layers do not know: refused too.
#pragma once
#include "gadgets/thing.h"
