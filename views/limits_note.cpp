/*
 * Turns the alarm limits of a set of channels into one line of text with a verdict. LimitsNote
 * narrows the channels to the visible ones with limits, asks LimitsCrossed about each, and words
 * the result by whether those channels share limits and unit. Nothing is kept between calls, so
 * every call scans the log's samples again, per channel up to its first crossing.
 */
#include "views/limits_note.h"

#include <cmath>
#include <cstdio>

#include "base/codepage.h"
#include "views/axis_ticks.h"
#include "views/channel_name.h"

namespace datrel {

namespace {

std::string LimitText(float value, int decimals) {
  char text[48];
  // Two or three decimals are kept and any other count prints as one, so 8 with 0 decimals reads
  // 8.0. The longest finite float at three decimals takes 44 characters, which fits the buffer.
  std::snprintf(text, sizeof text, "%.*f", decimals == 3 || decimals == 2 ? decimals : 1,
                static_cast<double>(value));
  return text;
}

}  // namespace

bool LimitsCrossed(const LogView& log, std::size_t k) {
  if (k >= std::min<std::size_t>(log.ChannelCount, kMaxChannels)) return false;
  const AlarmLimits& limits = log.limits[k];
  // An unset limit becomes infinite, so its comparison in the loop can't be true.
  const float low = limits.low ? *limits.low : -INFINITY;
  const float high = limits.high ? *limits.high : INFINITY;
  for (std::uint32_t row = 0; row < log.SampleCount(); ++row) {
    const float v = log.SampleValues(row)[k];
    if (v < low || v > high) return true;  // false for NaN
  }
  return false;
}

std::string LimitsNote(const LogView& log, const std::vector<std::size_t>& channels, bool brief) {
  std::vector<std::size_t> limited;
  for (std::size_t k : channels) {
    if (k < std::min<std::size_t>(log.ChannelCount, kMaxChannels) && log.Visible[k] &&
        log.limits[k].Any()) {
      limited.push_back(k);
    }
  }
  if (limited.empty()) return {};
  bool shared = true;
  std::vector<std::size_t> crossed;
  for (std::size_t k : limited) {
    // Equal numbers in different units count as different limits, since the shared wording carries
    // only one unit.
    shared = shared && log.limits[k] == log.limits[limited[0]] &&
             log.channels[k].UnitText == log.channels[limited[0]].UnitText;
    if (LimitsCrossed(log, k)) crossed.push_back(k);
  }
  const std::string verdict = crossed.empty() ? "within" : "crossed";
  if (brief) return "Limits: " + verdict;
  if (!shared) {
    if (crossed.empty()) return "Limits: within";
    std::string names;
    for (std::size_t k : crossed) names += (names.empty() ? "" : ", ") + GbkToUtf8(ChannelName(log, k));
    return "Limits: crossed (" + names + ")";
  }
  const std::size_t k = limited[0];
  const AlarmLimits& limits = log.limits[k];
  const int decimals = log.channels[k].Decimals;
  const std::string unit = DisplayUnit(log.channels[k].UnitText);
  const std::string space = unit.empty() ? "" : " ";
  if (limits.low && limits.high) {
    return "Limits " + LimitText(*limits.low, decimals) + "\xE2\x80\x93" + LimitText(*limits.high, decimals) +
           space + unit + ": " + verdict;
  }
  if (limits.high) return "High limit " + LimitText(*limits.high, decimals) + space + unit + ": " + verdict;
  return "Low limit " + LimitText(*limits.low, decimals) + space + unit + ": " + verdict;
}

}  // namespace datrel
