/*
 * Picks the round ticks of a value axis and of a time axis and words their labels. Both searches
 * try steps from small to large and stop at the first whose ticks fit the caller's maximum. Value
 * ticks may reach past the range at both ends, while time ticks stay inside it. DisplayUnit stands
 * apart from the ticks: it turns a unit's stored bytes into UTF-8.
 */
#include "views/axis_ticks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/calendar.h"
#include "base/shown_text.h"

namespace datrel {

namespace {

// A relative tolerance, and a fraction of a step when the ends are snapped: 0.3 / 0.1 comes out
// just below 3, and floor alone would start the ticks at 0.2.
constexpr double kEpsilon = 1e-9;

// Tries 0, 1, 2 decimals and so on until the scaled step is whole: 0.25 gives 2.5, then 25, so 2.
// Nine is the ceiling.
int DecimalsOf(double step) {
  for (int d = 0; d < 9; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
  }
  return 9;
}

}  // namespace

ValueTicks RoundValueTicks(double low, double high, int maxTicks) {
  if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
  if (high < low) std::swap(low, high);
  if (high - low < kEpsilon * std::max(1.0, std::abs(high))) {
    // One value: a unit either side, or a tenth of it for large values.
    const double half = std::max(1.0, std::abs(high) / 10);
    low -= half;
    high += half;
  }
  // Three ticks always do: a range across zero needs -step, 0 and step.
  maxTicks = std::max(maxTicks, 3);
  const double span = high - low;
  // Starts a decade below the smallest step that could fit, so that none is missed. For 0 to 10
  // with 6 ticks it begins at 0.1 and climbs to 2.
  int exponent = static_cast<int>(std::floor(std::log10(span / (maxTicks - 1)))) - 1;
  for (;; ++exponent) {
    const double power = std::pow(10.0, exponent);
    for (double mantissa : {1.0, 2.0, 2.5, 5.0}) {
      const double step = mantissa * power;
      const double first = std::floor(low / step + kEpsilon) * step;
      const double last = std::ceil(high / step - kEpsilon) * step;
      const int count = static_cast<int>(std::llround((last - first) / step)) + 1;
      if (count <= maxTicks) return {first, step, std::max(count, 2), DecimalsOf(step)};
    }
  }
}

std::string ValueTickLabel(const ValueTicks& ticks, int index) {
  double value = ticks.At(index);
  // A tick that is zero but for rounding reads "0".
  if (std::abs(value) < ticks.step * 1e-6) value = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", ticks.decimals, value);
  std::string out = text;
  // A negative that rounds to zero leaves only a minus, zeros and a point: "-0.00" becomes "0.00".
  if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') out.erase(0, 1);
  return out;
}

namespace {

struct ClockStep {
  std::int64_t seconds;
  int months;  // 0: a fixed number of seconds
};

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Keep the steps in ascending order, since RoundTimeTicks takes the first that fits. The month
// counts divide 12, so ticks fall on the same months every year.
constexpr ClockStep kClockSteps[] = {
    {1, 0},          {2, 0},           {5, 0},           {10, 0},         {15, 0},
    {30, 0},         {kMinute, 0},     {2 * kMinute, 0}, {5 * kMinute, 0}, {10 * kMinute, 0},
    {15 * kMinute, 0}, {30 * kMinute, 0}, {kHour, 0},    {2 * kHour, 0},  {3 * kHour, 0},
    {6 * kHour, 0},  {12 * kHour, 0},  {kDay, 0},        {2 * kDay, 0},   {7 * kDay, 0},
    {14 * kDay, 0},  {30 * kDay, 1},   {60 * kDay, 2},   {91 * kDay, 3},  {182 * kDay, 6},
    {365 * kDay, 12},
};

// Rounds towards minus infinity, not towards zero, so that times before 1970 align too: -1 by 60
// gives -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The tick times of one step within [begin, end], stopping past `limit` ticks.
std::vector<std::int64_t> TickTimes(const ClockStep& step, std::int64_t begin, std::int64_t end,
                                    std::size_t limit) {
  std::vector<std::int64_t> times;
  if (step.months == 0) {
    // Weeks start on a Monday; 1970-01-05 was one.
    const std::int64_t origin = step.seconds == 7 * kDay || step.seconds == 14 * kDay ? 4 * kDay : 0;
    // The first round time at or after begin. The -1 keeps a begin that is itself round: with a 60
    // s step, 60 stays and 61 gives 120.
    std::int64_t t = origin + (FloorDiv(begin - origin - 1, step.seconds) + 1) * step.seconds;
    // Collects up to limit + 1 ticks: the extra one tells the caller the step is too fine, without
    // listing a long span in full.
    for (; t <= end && times.size() <= limit; t += step.seconds) times.push_back(t);
    return times;
  }
  // The first of a month, every `months` months counted from January.
  const CivilDate from = CivilFromSeconds(begin).date;
  std::int64_t monthIndex = from.year * 12 + (from.month - 1);
  // Rounds up to a multiple of the step: May 2024 is 24292, and with 3 months it becomes 24294,
  // July.
  monthIndex = (monthIndex + step.months - 1) / step.months * step.months;
  for (;; monthIndex += step.months) {
    const std::int64_t t =
        DaysFromCivil(monthIndex / 12, static_cast<unsigned>(monthIndex % 12) + 1, 1) * kDay;
    if (t < begin) continue;
    if (t > end || times.size() > limit) break;
    times.push_back(t);
  }
  return times;
}

}  // namespace

std::string ClockTimeText(const CivilTime& t, bool seconds) {
  char text[40];
  if (seconds) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  }
  return text;
}

std::string ClockDateText(const CivilDate& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
  return text;
}

TimeTicks RoundTimeTicks(std::int64_t begin, std::int64_t end, int maxTicks) {
  if (end < begin) std::swap(begin, end);
  maxTicks = std::max(maxTicks, 1);
  TimeTicks out;
  std::vector<std::int64_t> times;
  for (const ClockStep& step : kClockSteps) {
    times = TickTimes(step, begin, end, static_cast<std::size_t>(maxTicks));
    out.step = step.seconds;
    out.months = step.months != 0;
    if (times.size() <= static_cast<std::size_t>(maxTicks)) break;
  }
  if (times.size() > static_cast<std::size_t>(maxTicks)) times.resize(static_cast<std::size_t>(maxTicks));
  if (times.empty()) times.push_back(begin);  // a span shorter than any step from a round time
  // A tick put at begin for want of a round one can lie off the minute even with a longer step:
  // 301 to 599 with one tick reads 00:05:01.
  const bool withSeconds = out.step < kMinute || std::any_of(times.begin(), times.end(), [](std::int64_t t) {
                             return FloorDiv(t, kMinute) * kMinute != t;
                           });
  std::string lastDate;
  for (std::int64_t t : times) {
    const CivilTime civil = CivilFromSeconds(t);
    TimeTick tick;
    tick.seconds = t;
    if (out.step < kDay) tick.time = ClockTimeText(civil, withSeconds);
    std::string date = ClockDateText(civil.date);
    if (date != lastDate) tick.date = date;
    lastDate = std::move(date);
    out.ticks.push_back(std::move(tick));
  }
  return out;
}

std::string DisplayUnit(std::string_view stored) {
  struct Replacement {
    std::string_view from;
    std::string_view to;
  };
  static constexpr Replacement kReplacements[] = {
      {"\xA1\xE6", "\xC2\xB0" "C"},               // the degree-Celsius sign of older files
      {"\xA8\x48", "\xC2\xB0" "F"},               // and of Fahrenheit
      {"uw/cm2", "\xC2\xB5W/cm\xC2\xB2"},         // µW/cm²
      {"ug/m3", "\xC2\xB5g/m\xC2\xB3"},           // µg/m³
  };
  if (stored == "F") return "\xC2\xB0" "F";
  std::string out;
  for (std::size_t i = 0; i < stored.size();) {
    bool replaced = false;
    // The table goes first because its two-byte signs would otherwise be taken apart by the
    // single-byte branches below.
    for (const Replacement& r : kReplacements) {
      if (stored.substr(i, r.from.size()) == r.from) {
        out += r.to;
        i += r.from.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    const auto c = static_cast<unsigned char>(stored[i]);
    // The letter checks on both sides keep an "oC" inside a longer word as stored, while "(oC)"
    // becomes "(°C)".
    const bool letterBefore = i > 0 && std::isalpha(static_cast<unsigned char>(stored[i - 1]));
    if (c == 'o' && !letterBefore && i + 1 < stored.size() && (stored[i + 1] == 'C' || stored[i + 1] == 'F') &&
        (i + 2 == stored.size() || !std::isalpha(static_cast<unsigned char>(stored[i + 2])))) {
      out += "\xC2\xB0";  // "oC": the degree sign the loggers could not send
      out += stored[i + 1];
      i += 2;
      continue;
    }
    if (c == '(' && stored.substr(i, 3) == "(F)") {
      out += "(\xC2\xB0" "F)";
      i += 3;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += ShownText(stored.substr(i, 1));  // a file's control byte is shown, not obeyed
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {  // other stored bytes are Latin-1
      // Two UTF-8 bytes for one Latin-1 byte: 0xB5 becomes 0xC2 0xB5.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    ++i;
  }
  return out;
}

}  // namespace datrel
