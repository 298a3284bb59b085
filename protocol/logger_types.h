// What each logger type selects: its receive handling and its property pane.
#pragma once

#include <string_view>

namespace datrel {

enum class ReceiveKind {
  Handler,  // deliveries go through the type's row of the reply table
  Ignore,   // deliveries are dropped
  Unknown,  // every delivery shows "Unknown logger type!"
};

struct LoggerTypeInfo {
  int loggerType;
  ReceiveKind receive;
  std::string_view paneClass;
  std::string_view paneCaption;
  bool hasChannelsSetup;
};

// Types outside the table get the Unknown row (PV608 pane, "Setup").
const LoggerTypeInfo& LoggerTypeInfoFor(int loggerType);

}  // namespace datrel
