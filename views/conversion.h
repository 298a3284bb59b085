// Celsius to Fahrenheit conversion: a new log from a view of the log in use, and its save.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "logdata/log_data_set.h"
#include "logdata/log_naming.h"
#include "logdata/log_view.h"

namespace datrel {

inline constexpr std::string_view kConversionFailedText = "\r\n Failed.";

// The command is offered when the log has rows, may be converted and every channel in use is
// Celsius.
bool CanConvertToFahrenheit(const LogView& log);

struct ConversionOutcome {
  // The converted log: the rows and channels of the view in Fahrenheit. Empty when nothing
  // was converted.
  std::optional<LogDataSet> log;
  bool converted() const { return log.has_value(); }
  // Done when the converted log file was written; otherwise what failed and why.
  Status status = Status::Failed(FailureKind::Refused);
  bool saved() const { return status.ok(); }
  std::string statusPrompt;   // "Save the logs to <name>..." when it was written
  std::string dialogText;     // for the message dialog; empty on success
  bool showFileList = false;  // show the file list pane and refresh it
};

// A copy of the view's rows and channels with v * 1.8 + 32 on every value and on the alarm
// limits, unit code 5 for every channel and Convertible cleared, saved as layout B under its
// standard name ending in "_C.dtrl" in the log folder, in the view's layout. On success
// CurrentFileName, CurrentFilePath and the new log's FullCount follow the new file. When the file
// cannot be written the converted log is still given and the old path is kept. Nothing happens
// when CanConvertToFahrenheit is false. The log viewed is not changed.
ConversionOutcome ConvertToFahrenheit(const LogView& view, std::string_view logRoot,
                                      CurrentLogFile& current);

}  // namespace datrel
