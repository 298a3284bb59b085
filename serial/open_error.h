// How an errno from opening or claiming a device is reported to the operator.
#pragma once

#include "serial/serial_port.h"

namespace datrel::serial {

OpenError OpenErrorFromErrno(int osError);

}  // namespace datrel::serial
