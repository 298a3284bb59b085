/*
 * Converts dates and times between text and packed decimal numbers (YYYYMMDD and hhmmss) and finds
 * the rows of a log between two such moments. RunTimeQuery checks the dates first, then has
 * FindQueryRows scan the log, and reports either a row range or a status with its message. Packed
 * numbers compare in time order but cannot be added to, so QuerySpanOf goes through calendar
 * seconds.
 */
#include "views/time_query.h"

#include <cstdio>

#include "base/calendar.h"

namespace datrel {
namespace {

// Stops at the end of the text, so a short text yields a smaller number, not one padded with
// zeros.
std::uint32_t DigitsValue(std::string_view text, std::size_t pos, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = pos; i < pos + count && i < text.size(); ++i) {
    const char c = text[i];
    value = value * 10 + ((c >= '0' && c <= '9') ? static_cast<std::uint32_t>(c - '0') : 0);
  }
  return value;
}

// The time decides only on the same date; on a later date any time of day counts as after.
bool AtOrAfter(std::string_view sampleTime, std::uint32_t date, std::uint32_t time) {
  const std::uint32_t rowDate = DigitsValue(sampleTime, 0, 8);
  return rowDate > date || (rowDate == date && DigitsValue(sampleTime, 8, 6) >= time);
}

}  // namespace

// Returns 0 for text that is not exactly eight digits, a value QueryDatesValid rejects. Month and
// day ranges are not checked.
std::uint32_t QueryDateFromText(std::string_view text) {
  if (text.size() != 8) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  return DigitsValue(text, 0, 8);
}

std::string QueryDateText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::uint32_t QueryTimeValue(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(hour * 10000 + minute * 100 + second);
}

std::string QueryDateShown(std::uint32_t date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", date / 10000 % 10000, date / 100 % 100, date % 100);
  return text;
}

// Takes the dashed form that QueryDateShown writes as well as the plain eight digits.
std::uint32_t QueryDateFromBox(std::string_view text) {
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    std::string digits(text.substr(0, 4));
    digits.append(text.substr(5, 2)).append(text.substr(8, 2));
    return QueryDateFromText(digits);
  }
  return QueryDateFromText(text);
}

std::optional<QuerySpan> QuerySpanOf(const LogView& log) {
  const std::size_t n = log.SampleCount();
  if (n == 0) return std::nullopt;
  const std::string_view first = log.SampleTime(0);
  const std::string_view last = log.SampleTime(n - 1);
  // A query leaves out the row stamped with its to time, so the whole log ends a second after
  // its last row.
  const std::uint32_t lastDate = DigitsValue(last, 0, 8);
  const std::uint32_t lastTime = DigitsValue(last, 8, 6);
  // The calendar carries the extra second over: a last row at 2026-12-31 23:59:59 gives 20270101
  // and time 0.
  const CivilTime after = CivilFromSeconds(
      SecondsFromCivil({{static_cast<std::int64_t>(lastDate / 10000), lastDate / 100 % 100,
                         lastDate % 100},
                        static_cast<int>(lastTime / 10000), static_cast<int>(lastTime / 100 % 100),
                        static_cast<int>(lastTime % 100)}) +
      1);
  return QuerySpan{DigitsValue(first, 0, 8), DigitsValue(first, 8, 6),
                   static_cast<std::uint32_t>(after.date.year * 10000 + after.date.month * 100 +
                                              after.date.day),
                   static_cast<std::uint32_t>(after.hour * 10000 + after.minute * 100 +
                                              after.second)};
}

// The times are not compared: on equal dates a to time before the from time passes here and ends
// as NoMatch.
bool QueryDatesValid(const TimeQuery& q) {
  return q.fromDate >= 10000001 && q.toDate >= 10000001 && q.toDate >= q.fromDate;
}

// The range is half-open. No value means that no row is at or after the from time; an empty range
// means that the first such row is already at or after the to time.
std::optional<RowRange> FindQueryRows(const LogDataSet& log, const TimeQuery& q) {
  const std::size_t n = log.SampleCount();
  std::size_t start = 0;
  while (start < n && !AtOrAfter(log.SampleTime(start), q.fromDate, q.fromTime)) ++start;
  if (start == n) return std::nullopt;
  std::size_t end = start;
  while (end < n && !AtOrAfter(log.SampleTime(end), q.toDate, q.toTime)) ++end;
  return RowRange{start, end};
}

QueryOutcome RunTimeQuery(const LogDataSet& log, const TimeQuery& query) {
  QueryOutcome out;
  if (!QueryDatesValid(query)) {
    out.status = QueryStatus::BadDates;
    out.message = kSelectDateText;
    return out;
  }
  const std::optional<RowRange> range = FindQueryRows(log, query);
  // Both kinds of empty result are reported alike, so a Restricted outcome has at least one row.
  if (!range || range->end == range->start) {
    out.status = QueryStatus::NoMatch;
    out.message = kNoMatchedLogsText;
    return out;
  }
  out.status = QueryStatus::Restricted;
  out.rows = {range->start, range->end};
  return out;
}

}  // namespace datrel
