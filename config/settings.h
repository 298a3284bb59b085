// Settings held in memory for the whole run; the settings file stores most of them.
#pragma once

#include <cstdint>
#include <string>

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
  std::string ManagementPassword;
};

}  // namespace datrel
