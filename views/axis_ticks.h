// Round ticks for the graph's axes: values on steps of 1, 2, 2.5 or 5 times a power of ten,
// times on round clock steps. Plain arithmetic, so that the window, the printer, the BMP export
// and the tests place the same ticks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"

namespace datrel {

struct ValueTicks {
  double first = 0;  // the lowest tick: a multiple of step at or below the range's low end
  double step = 1;   // 1, 2, 2.5 or 5 times a power of ten
  int count = 0;     // ticks from first; the last is at or above the range's high end
  int decimals = 0;  // the decimals a label needs to show the step exactly
  double At(int index) const { return first + index * step; }
  double Last() const { return At(count - 1); }
};

// The ticks that cover [low, high] with the smallest round step that needs no more than
// maxTicks ticks (3 when fewer are asked). An empty range is widened around its value.
ValueTicks RoundValueTicks(double low, double high, int maxTicks);

// "12.5", "-5", "0": the tick's value with the ticks' decimals, never "-0".
std::string ValueTickLabel(const ValueTicks& ticks, int index);

// One tick of the time axis, at a round clock time. `time` is empty for steps of whole days,
// `date` is empty where the tick before it has the same date.
struct TimeTick {
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00, local wall-clock time
  std::string time;          // "hh:mm", or "hh:mm:ss" for steps under a minute
  std::string date;          // "YYYY-MM-DD"
};

struct TimeTicks {
  std::int64_t step = 0;  // seconds; months count as 30 days here, years as 365
  bool months = false;    // the ticks fall on the first of every `step / 30 days` months
  std::vector<TimeTick> ticks;
};

// "hh:mm:ss" (or "hh:mm") and "YYYY-MM-DD" of a clock time: the labels of the time axes.
std::string ClockTimeText(const CivilTime& time, bool seconds);
std::string ClockDateText(const CivilDate& date);

// Ticks at round clock times within [begin, end] (seconds as above), the smallest round step
// that gives no more than maxTicks ticks. One tick at `begin` when the span is empty.
TimeTicks RoundTimeTicks(std::int64_t begin, std::int64_t end, int maxTicks);

// The unit as the plot shows it: "oC" is "°C", "F" "°F", "uw/cm2" "µW/cm²"; other units as
// stored, control bytes below 0x20 and DEL escaped (ShownText). UTF-8. Files, exports and the
// operator's texts keep the stored bytes.
std::string DisplayUnit(std::string_view stored);

}  // namespace datrel
