// What each logger type selects: its receive handling and its property pane.
#pragma once

#include <string_view>

namespace datrel {

// The eleven property panes; each family has one, and its Write builds that family's frame.
enum class ConfigFamily { PV608, KD40, PV270, GAS, KD21, KD50, KD10, PV9000, KD22T2, KD22T8, PV260 };

enum class ReceiveKind {
  Handler,  // deliveries go through the type's row of the reply table
  Ignore,   // deliveries are dropped
  Unknown,  // every delivery shows "Unknown logger type!"
};

struct LoggerTypeInfo {
  int loggerType;
  ReceiveKind receive;
  ConfigFamily family;
  std::string_view paneClass;
  std::string_view paneCaption;
  bool hasChannelsSetup;
};

// Types outside the table get the Unknown row (PV608 pane, "Setup").
const LoggerTypeInfo& LoggerTypeInfoFor(int loggerType);

}  // namespace datrel
