/*
 * Answers zone questions through the date library's database, turning failed lookups into empty
 * results. Wall-clock seconds become UTC by subtracting the offset UtcOffsetAt finds, which lets
 * OffsetChangesBetween walk the zone's periods on one continuous time line.
 */
#include "logdata/time_zone.h"

#include <date/tz.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace datrel {
namespace {

const date::time_zone* Zone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    // An unknown name, or a system without the database.
    return nullptr;
  }
}

using Seconds = std::chrono::seconds;

date::local_seconds Local(std::int64_t seconds) { return date::local_seconds(Seconds(seconds)); }

}  // namespace

std::optional<std::string> MachineTimeZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    // An unknown name, or a lone colon, falls through to the system's setting.
    if (Zone(name) != nullptr) return std::string(name);
  }
  try {
    return std::string(date::current_zone()->name());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool KnownTimeZone(std::string_view name) { return Zone(name) != nullptr; }

std::optional<std::int32_t> UtcOffsetAt(std::string_view zone, std::int64_t localSeconds) {
  const date::time_zone* z = Zone(zone);
  if (z == nullptr) return std::nullopt;
  // For both a repeated and a skipped time `first` is the period that was in force before.
  const date::local_info info = z->get_info(Local(localSeconds));
  return static_cast<std::int32_t>(info.first.offset.count());
}

std::string UtcOffsetText(std::int32_t offsetSeconds) {
  const char sign = offsetSeconds < 0 ? '-' : '+';
  // The sign is kept apart because a zero hour would lose it: -1800 gives 30 minutes and "-00:30".
  const std::int32_t minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", sign, static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  return text;
}

std::optional<bool> OffsetChangesBetween(std::string_view zone, std::int64_t firstLocalSeconds,
                                         std::int64_t lastLocalSeconds) {
  const date::time_zone* z = Zone(zone);
  if (z == nullptr) return std::nullopt;
  // The zone was found above, so both offsets hold values.
  const std::optional<std::int32_t> firstOffset = UtcOffsetAt(zone, firstLocalSeconds);
  const std::optional<std::int32_t> lastOffset = UtcOffsetAt(zone, lastLocalSeconds);
  if (*firstOffset != *lastOffset) return true;
  // Equal at both ends: a change and its return within the log still count.
  const date::sys_seconds end(Seconds(lastLocalSeconds - *lastOffset));
  date::sys_info period = z->get_info(date::sys_seconds(Seconds(firstLocalSeconds - *firstOffset)));
  // A period's end is exclusive: when it equals the last time, that time already belongs to the
  // next period, hence <=. From one January to the next in Berlin, both ends are +3600, but the
  // walk meets +7200 in spring and returns true.
  while (period.end <= end) {
    const date::sys_info next = z->get_info(period.end);
    // Periods can differ in name alone, so only the offset is compared.
    if (next.offset != period.offset) return true;
    // A period that does not advance would otherwise loop forever.
    if (next.end <= period.end) break;
    period = next;
  }
  return false;
}

}  // namespace datrel
