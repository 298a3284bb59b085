// The engine's handler for each kind of reply that a family routes (families/logger_family.h).
#pragma once

#include "families/logger_family.h"

namespace datrel {

class LoggerEngine;

// Called with the reply in the engine's RxBuffer (length already stored, check code valid).
using ReplyHandler = void (*)(LoggerEngine& engine);

ReplyHandler HandlerOf(ReplyKind kind);

}  // namespace datrel
