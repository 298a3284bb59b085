// Settings held in memory for the whole run; the settings file stores most of them.
#pragma once

#include <cstdint>
#include <string>

#include "config/secrets.h"

namespace datrel {

struct Settings {
  int PortNumber = 3;
  int BaudRate = 19200;
  std::uint8_t ReservedByte = 10;
  bool ShowDewPoint = true;
  bool ShowTHCombined = true;
  bool ShowHighLowLines = false;
  bool ShowDeleteAfterSync = true;
  bool ShowExcelComma = false;
  std::string LogRoot;  // always ends with '/'
  std::string ManagementPassword;  // entered in the options dialog; lives for the run only

  // Passwords the program compares with (kept as salted hashes) and codes it sends;
  // settings of the per-user secrets file whose defaults are the loggers' factory values.
  PasswordSetting ExpectedManagementPassword = FactoryPasswordSetting(FactoryPassword::Management);
  PasswordSetting CalibrationSyncPassword = FactoryPasswordSetting(FactoryPassword::CalibrationSync);
  PasswordSetting AdjustPassword = FactoryPasswordSetting(FactoryPassword::Adjust);
  std::string DatabasePassword = "58403967";
  // Sent with the delete request of the KD50 and KD21 loggers.
  std::uint8_t DeleteCode[2] = {0x00, 0x00};
};

}  // namespace datrel
