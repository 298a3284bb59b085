// The time zone a log's wall-clock times were taken in, by its name in the system's time zone
// database ("Europe/Berlin"), and what follows from it: the UTC offset of a row and whether a
// log spans a daylight-saving change, which a logger's clock does not follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace datrel {

// The machine's zone: TZ when it names a zone the database knows (a leading ':' allowed), else
// the system's setting (/etc/localtime); empty when neither does.
std::optional<std::string> MachineTimeZone();

bool KnownTimeZone(std::string_view name);

// The UTC offset in seconds of a wall-clock time (seconds since 1970-01-01 00:00:00 as read on
// the clock) in the zone. A time the clocks pass twice when they are set back reads as its
// first occurrence; a time they skip when set forward takes the offset before the change.
// Empty for an unknown zone.
std::optional<std::int32_t> UtcOffsetAt(std::string_view zone, std::int64_t localSeconds);

// "+01:00", "-05:00", "+05:45"; seconds of an offset are dropped.
std::string UtcOffsetText(std::int32_t offsetSeconds);

// Whether the zone's UTC offset changes between two wall-clock times (first <= last). Empty
// for an unknown zone.
std::optional<bool> OffsetChangesBetween(std::string_view zone, std::int64_t firstLocalSeconds,
                                         std::int64_t lastLocalSeconds);

}  // namespace datrel
