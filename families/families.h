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

// The stream records of the families that stream frames.
const RecordLayout& Pv270StreamRecord(const LogDataSet& log);
const RecordLayout& Kd10StreamRecord();
const RecordLayout& Pv260StreamRecord();
const RecordLayout& Kd21StreamRecord();

}  // namespace datrel
