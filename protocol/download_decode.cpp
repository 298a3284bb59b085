#include "protocol/download_decode.h"
