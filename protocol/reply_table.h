// The engine's handler for each kind of reply that a family routes (families/logger_family.h).
#pragma once

#include "families/logger_family.h"

namespace datrel {

struct ReplyContext;

// Called with the parts of the reply it handles (check code valid).
using ReplyHandler = void (*)(const ReplyContext& r);

ReplyHandler HandlerOf(ReplyKind kind);

}  // namespace datrel
