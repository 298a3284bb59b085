// Every field of LoggerConfig by name, as text: for printing the record and for edits
// such as "LogInterval=60" or "Offset[2]=-0.5".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/logger_config.h"

namespace datrel {

// "Field: value" lines, arrays as "Field[i]: value", in the record's order.
std::vector<std::pair<std::string, std::string>> ConfigFieldTexts(const LoggerConfig& config);

enum class LongText {
  Cut,     // an operator's edit: texts are cut at their field widths
  Refuse,  // an emulator's setting: a text that does not fit is an error
};

// Applies one "Field=Value" or "Field[i]=Value" edit. Returns an empty string on success,
// otherwise why the edit was refused (the record is then unchanged).
std::string ApplyConfigEdit(LoggerConfig& config, std::string_view edit,
                            LongText longText = LongText::Cut);

// The field names, arrays with their index range ("Offset[0-7]").
std::vector<std::string> ConfigFieldNames();

}  // namespace datrel
