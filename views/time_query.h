// The time query: the rows of a log between two moments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

inline constexpr std::string_view kSelectDateText = "Please select date and time first.";
inline constexpr std::string_view kNoMatchedLogsText = "No matched logs.";
inline constexpr std::string_view kPleaseSelectDateText = "Please select date";

// Dates are YYYYMMDD numbers (0 when not chosen), times hhmmss.
struct TimeQuery {
  std::uint32_t fromDate = 0;
  std::uint32_t fromTime = 0;
  std::uint32_t toDate = 0;
  std::uint32_t toTime = 0;
};

// A date box's text as a number: exactly 8 digits, otherwise 0.
std::uint32_t QueryDateFromText(std::string_view text);
// "%04d%02d%02d" of a chosen day.
std::string QueryDateText(int year, int month, int day);
std::uint32_t QueryTimeValue(int hour, int minute, int second);

// How a date box shows a YYYYMMDD number to the operator: "YYYY-MM-DD".
std::string QueryDateShown(std::uint32_t date);
// A date box's text as a YYYYMMDD number: "YYYY-MM-DD" as the box shows it, or the box's own
// eight digits; anything else (such as kPleaseSelectDateText) is 0.
std::uint32_t QueryDateFromBox(std::string_view text);

// The moments a query of the whole log starts from: its first row, and a second after its last
// row (the to moment itself is left out), as YYYYMMDD and hhmmss numbers. Nothing for a log
// without rows.
struct QuerySpan {
  std::uint32_t firstDate = 0;
  std::uint32_t firstTime = 0;
  std::uint32_t lastDate = 0;
  std::uint32_t lastTime = 0;
  bool operator==(const QuerySpan&) const = default;
};
std::optional<QuerySpan> QuerySpanOf(const LogView& log);

// False when a date is missing or the to date lies before the from date.
bool QueryDatesValid(const TimeQuery& query);

// Rows [start, end) of the log that the query keeps: start is the first row at or after the
// from moment, end the first row from start on at or after the to moment (or the row count).
// Nothing when no row is at or after the from moment.
struct RowRange {
  std::size_t start = 0;
  std::size_t end = 0;
};
std::optional<RowRange> FindQueryRows(const LogDataSet& log, const TimeQuery& query);

enum class QueryStatus {
  Restricted,  // `rows` are the rows of the range
  BadDates,    // kSelectDateText
  NoMatch,     // kNoMatchedLogsText; the whole log stays shown
};

struct QueryOutcome {
  QueryStatus status = QueryStatus::BadDates;
  std::string message;  // for the operator; empty when the query found rows
  LogRows rows;         // of the whole log, when Restricted
};

// The query over every row of the log, whatever a view of it shows now: the log is never
// changed, the caller shows the rows found.
QueryOutcome RunTimeQuery(const LogDataSet& log, const TimeQuery& query);

}  // namespace datrel
