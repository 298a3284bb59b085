// What datrel-cli prints of a log's summary: the --limit option, the JSON object of
// "show --json" and the lines the plain "show" adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"
#include "views/log_summary.h"

namespace datrel::cli {

// "CH=LOW:HIGH": channel CH (from 0) gets these limits, either side may be empty (unset).
// Empty on success, otherwise what is wrong with the text.
std::string ParseLimitOption(std::string_view text, std::uint32_t channelCount, std::size_t& channel,
                             AlarmLimits& limits);

// Takes the "--limit CH=LOW:HIGH" pairs out of `args` into the log's limits; the other
// arguments stay in order. Empty on success, otherwise the usage problem.
std::string TakeLimitOptions(std::vector<std::string>& args, LogDataSet& log);

// A JSON string literal of UTF-8 text; each byte that starts no well-formed character (RFC
// 3629) becomes U+FFFD, control characters (C0, DEL, C1) are escaped.
std::string JsonString(std::string_view utf8);
// The shortest text that reads back as the same number, without an exponent unless it is a
// fraction below 1e-6; "null" for one that is not finite.
std::string JsonNumber(double value);
std::string JsonNumber(float value);

// One JSON object on one line: the file, the logger, the rows, whether the download was
// complete ("complete", and for an incomplete one "rows_expected", null when the logger's count
// is unknown, "rows_received" and "ended"), "imported" and "workbook" for an import, the
// interval and per channel the summary figures, with null for what does not apply.
std::string SummaryJson(std::string_view file, const LogView& log, const LogSummary& summary);

// A value as "show" prints it: as every view shows it (FigureText).
std::string ShownValueText(double value, int decimals);

// The lines that the plain "show" prints after "Rows:" for an incomplete download or an
// import; none for a full download.
std::vector<std::string> MarkTextLines(const LogView& log);

// The lines that the plain "show" prints after a channel's line.
std::vector<std::string> SummaryTextLines(const LogView& log, const LogSummary& summary);

}  // namespace datrel::cli
