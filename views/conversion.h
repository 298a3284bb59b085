// Celsius to Fahrenheit conversion of the log in memory and the save of the converted log.
#pragma once

#include <string>
#include <string_view>

#include "logdata/log_data_set.h"
#include "logdata/log_naming.h"
#include "views/statistics.h"

namespace datrel {

inline constexpr std::string_view kConversionFailedText = "\r\n Failed.";

// The command is offered when the log has rows, may be converted and every channel in use is
// Celsius.
bool CanConvertToFahrenheit(const LogDataSet& log);

struct ConversionOutcome {
  bool converted = false;     // values and units are Fahrenheit now
  // Done when the converted log file was written; otherwise what failed and why.
  Status status = Status::Failed(FailureKind::Refused);
  bool saved() const { return status.ok(); }
  std::string statusPrompt;   // "Save the logs to <name>..." when it was written
  std::string dialogText;     // for the message dialog; empty on success
  bool showFileList = false;  // show the file list pane and refresh it
};

// v * 1.8 + 32 on every value of the rows in use and on the alarm limits, unit code 5 for every
// channel, the statistics
// pass, then the save as layout B under the log's standard name ending in "_C.dtrl" in the log
// folder. On success CurrentFileName, CurrentFilePath and FullCount follow the new file. When the
// file cannot be written the converted values stay in memory and the old path is kept.
// Convertible is cleared once the values are converted. Nothing happens when
// CanConvertToFahrenheit is false.
ConversionOutcome ConvertToFahrenheit(LogDataSet& log, std::string_view logRoot,
                                      CurrentLogFile& current, const StatisticsOptions& options,
                                      LogStatistics& stats);

}  // namespace datrel
