// The family units; registry.cpp lists them.
#pragma once

#include "families/logger_family.h"

namespace datrel {

extern const LoggerFamily kPv608Family;
extern const LoggerFamily kKd40Family;
extern const LoggerFamily kPv270Family;
extern const LoggerFamily kGasFamily;
extern const LoggerFamily kKd21Family;
extern const LoggerFamily kKd50Family;
extern const LoggerFamily kKd10Family;
extern const LoggerFamily kPv9000Family;
extern const LoggerFamily kKd22T2Family;
extern const LoggerFamily kKd22T8Family;
extern const LoggerFamily kPv260Family;

}  // namespace datrel
