// What a configuration Write does before it sends: the question, the checks and their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/logger_config.h"
#include "config/logger_types.h"

namespace datrel {

struct SyncPlan {
  std::string question;                  // shown with OK and Cancel; anything but OK ends it
  std::optional<std::uint8_t> pending;   // PendingCommand after sending; nullopt: unchanged
  bool setsSyncStage = false;            // the PV270 write sets SyncStage to 2
  int commandTimerMs = 2600;
  std::string prompt;                    // communication progress text while waiting
};

// The plan of a family's Write; the KD10, KD22-T8 and KD50 families choose by the record.
SyncPlan SyncPlanFor(ConfigFamily family, const LoggerConfig& config);

struct ValidationContext {
  std::uint32_t channelCount = 0;
  int currentHour = 0;  // the PC clock, for the timed start check
  int currentMinute = 0;
  int loggerType = 0;  // picks the write frame whose numbers are range-checked
};

// Runs the family's checks in order, then checks every number the write frame carries
// against its range (config/field_ranges.h). Returns the text for the message dialog, or
// nullopt when every check passed and the frame may be sent.
std::optional<std::string> ValidateConfig(ConfigFamily family, const LoggerConfig& config,
                                          const ValidationContext& context);

}  // namespace datrel
