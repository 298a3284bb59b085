// Every field of LoggerConfig by name, as text: for printing the record and for edits
// such as "LogInterval=60" or "Offset[2]=-0.5".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "config/field_ranges.h"
#include "config/logger_config.h"
#include "config/panes.h"

namespace datrel {

struct EditTarget;

// "Field: value" lines, arrays as "Field[i]: value", in the record's order; texts in UTF-8.
// With a target, offsets in the unit its pane shows them (see EditTarget::offsetUnit).
std::vector<std::pair<std::string, std::string>> ConfigFieldTexts(const LoggerConfig& config,
                                                                  const EditTarget* target = nullptr);

enum class EditSource {
  Operator,  // typed UTF-8: texts go in as GBK, cut at their field widths between characters
  Emulator,  // the record's own bytes: a text that does not fit is an error
};

// The logger that the edited record is written to: the ranges of its family's Write name what
// a number may be (families/configuration.h makes one for a logger).
struct EditTarget {
  std::function<FieldRange(const LoggerConfig&, NumberField, std::size_t index)> rangeOf;
  std::function<TextLimit(const LoggerConfig&)> nameLimit{};  // null: the record's 24 bytes
  // Record units per offset unit the pane shows and the operator types: 10 where the record
  // keeps tenths (KD21, KD50), so "Offset[0]: 0.1" is the 1 the logger holds.
  double offsetUnit = 1;
};

// An edit the record took; `notice` is what the operator should know of it (a text cut), or
// empty.
struct TakenEdit {
  std::string notice;
};

// Applies one "Field=Value" or "Field[i]=Value" edit; a refused edit leaves the record
// unchanged. A number that the record's field cannot hold is refused (FailureKind::Refused);
// with a target its text is the range check's ("Logging Interval: -5 is outside 2 to
// 86400."). A number the field holds is taken: the Write checks it against the family's range
// before anything is sent. Texts are cut at a character boundary to what the logger holds (the
// target's name limit for Name), with a notice. An edit that is no Field=Value, names no field
// or holds no value of its kind is wrong usage (FailureKind::Usage); an unknown field's text
// lists the field names.
Result<TakenEdit> ApplyConfigEdit(LoggerConfig& config, std::string_view edit, const EditTarget* target,
                                  EditSource source = EditSource::Operator);

// The same without a target.
Status ApplyConfigEdit(LoggerConfig& config, std::string_view edit, EditSource source = EditSource::Operator);

// The field names, arrays with their index range ("Offset[0-7]").
std::vector<std::string> ConfigFieldNames();

}  // namespace datrel
