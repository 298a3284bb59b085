// The logger's log memory and the ways of handing it out; which way and which record layout
// each family uses is in sim/families/. Records are generated from a start time, an interval
// and fixed value patterns, so a test can predict every byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace datrel::sim {

struct DateTime {
  int year = 2026;
  int month = 12;
  int day = 1;
  int hour = 8;
  int minute = 0;
  int second = 0;
  bool operator==(const DateTime&) const = default;
};

// "YYYY-MM-DD hh:mm:ss" in the years the packed time can carry (2000..2063).
std::optional<DateTime> ParseDateTime(std::string_view text);
DateTime AddSeconds(const DateTime& t, long long seconds);
// Second, minute, hour, day, month, year within the century, bit-packed, low byte first.
std::array<std::uint8_t, 4> PackTime(const DateTime& t);

struct LogMemory {
  std::size_t count = 10;
  std::size_t manualCount = 3;
  DateTime start;
  std::uint32_t intervalS = 60;
  // Faults, package numbers 1-based; 0: off.
  std::size_t dropPackage = 0;
  std::size_t repeatPackage = 0;
  std::size_t cutStreamAfter = 0;  // bytes; 0: off
  bool badBlockTime = false;
  bool deleteOn59 = false;  // 0x59 answered as a delete where it also asks for logs
  bool operator==(const LogMemory&) const = default;
};

// Channel c of record k in tenths: 20.0 + 0.1k, 50 + (k mod 10), then 10c + 0.1k; k counts
// modulo 400.
int TenthsOf(std::size_t channel, std::size_t record);

enum class Kind : std::uint8_t { I16, U16, I32 };
// A channel on the wire: integer = tenths × mul / div.
struct Field {
  std::uint8_t offset;
  Kind kind;
  std::uint8_t channel;
  int mul;
  int div;
};
struct RecordLayout {
  std::size_t size = 4;  // the packed time comes first
  std::vector<Field> fields;
};

enum class Dialect {
  None,
  Packets,        // 0x57 → 0x58 frames
  KdPackets,      // 0x57 or 0x5B 01 01 00 → 0x5C frames
  StreamFrames,   // 0x57 → frames captured as one stream
  Blocks2,        // 0x57 → memory blocks, 2 bytes per sample
  Blocks4,        // 4 bytes per sample
  SingleFrame,    // 0x57 → one frame with every record
  Availability,   // 0x59 → 0x5A, then 0x5D 01 → frames
};

// Channels 0, 1, ... at `offsets`, all of one kind and scale.
std::vector<Field> ChannelFields(Kind kind, std::initializer_list<std::uint8_t> offsets, int mul);

std::vector<std::uint8_t> EncodeRecord(const RecordLayout& layout, const DateTime& time,
                                       std::size_t record);

inline constexpr std::size_t kRecordsPerFrame = 20;

// The data area of a download frame: unused byte, total, number, count, records.
std::vector<std::uint8_t> FrameData(std::size_t total, std::size_t number,
                                    std::span<const std::vector<std::uint8_t>> records);

// Memory blocks of `bytesPerSample` samples, without frame head and trailer.
std::vector<std::uint8_t> Blocks(const LogMemory& memory, std::size_t bytesPerSample,
                                 std::size_t channels);

}  // namespace datrel::sim
