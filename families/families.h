// The family units; registry.cpp lists them. Each family's configuration is in its config.cpp.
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

extern const FamilyConfig kPv608Config;
extern const FamilyConfig kKd40Config;
extern const FamilyConfig kPv270Config;
extern const FamilyConfig kGasConfig;
extern const FamilyConfig kKd21Config;
extern const FamilyConfig kKd50Config;
extern const FamilyConfig kKd10Config;
extern const FamilyConfig kPv9000Config;
extern const FamilyConfig kKd22T2Config;
extern const FamilyConfig kKd22T8Config;
extern const FamilyConfig kPv260Config;

}  // namespace datrel
