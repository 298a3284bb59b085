/*
 * Copies one channel of a log into a ComparedLog that owns its data, and converts moments between
 * text and seconds. The interval is worked out from the copied times, so these must be filled
 * first.
 */
#include "views/compared_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/calendar.h"
#include "views/figure_text.h"
#include "views/statistics.h"

namespace datrel {

ComparedLog ComparedLogOf(const LogDataSet& log, std::size_t channel, const SummaryOptions& options) {
  ComparedLog out;
  const std::size_t rows = log.SampleCount();
  out.seconds.reserve(rows);
  out.values.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    out.seconds.push_back(SampleSeconds(log.SampleTime(row)));
    // A channel number out of range gives NaN, which the rules read as no value, so both vectors
    // keep one entry per row.
    out.values.push_back(channel < kMaxChannels ? log.SampleValues(row)[channel]
                                                : std::numeric_limits<float>::quiet_NaN());
  }
  // The interval as the cold-chain figures take it, so the seconds beyond a limit agree with show.
  out.intervalSeconds = LogIntervalOf(out.seconds);
  const ChannelDisplay shown = ChannelDisplayOf(log, channel);
  out.unit = shown.unit;
  out.kind = shown.kind;
  if (IsTemperatureChannel(log, channel)) {
    // The scale follows the shown unit, so this comparison must match the text ChannelDisplayOf
    // gives for Fahrenheit.
    out.kinetic = KineticScale{options.activationEnergyOverR, shown.unit == "\u00B0F"};
  }
  return out;
}

std::optional<std::int64_t> MomentSeconds(std::string_view text) {
  if (text.size() != 19) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Builds the pattern "0000-00-00 00:00:00" by position, where '0' stands for any digit. The
    // parsing below relies on this check and does none itself.
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0' ? (c < '0' || c > '9') : c != expected) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t digits) {
    int v = 0;
    for (std::size_t i = at; i < at + digits; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const CivilTime t{{number(0, 4), static_cast<unsigned>(number(5, 2)), static_cast<unsigned>(number(8, 2))},
                    number(11, 2), number(14, 2), number(17, 2)};
  const std::int64_t seconds = SecondsFromCivil(t);
  // 31 April would count on into May: a date read back differently does not exist.
  const CivilTime back = CivilFromSeconds(seconds);
  // The clock fields need their own bounds: 10:59:60 would count on to 11:00:00 and still read
  // back with the same date.
  if (back.date.year != t.date.year || back.date.month != t.date.month || back.date.day != t.date.day ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return seconds;
}

std::string MomentText(std::int64_t seconds) {
  const CivilTime t = CivilFromSeconds(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(t.date.year),
                t.date.month, t.date.day, t.hour, t.minute, t.second);
  return text;
}

}  // namespace datrel
