/*
 * Generates a logger's log and encodes it as bytes in one of two ways. For frames, `EncodeRecord`
 * builds one record from a layout and `FrameData` puts a head before a batch of them; for memory
 * downloads, `Blocks` writes the whole log as marked blocks. Both ways pack times with `PackTime`
 * and take values from `TenthsOf`, so they agree on the value of a given record. Nothing is kept
 * between calls.
 */
#include "sim/log_memory.h"

#include <algorithm>
#include <charconv>

#include "base/calendar.h"

namespace datrel::sim {

namespace {
constexpr std::array<std::uint8_t, 4> kBlockStart{0x24, 0x10, 0xA5, 0xA5};
constexpr std::array<std::uint8_t, 4> kBlockEnd{0x08, 0x12, 0x5A, 0x5A};
constexpr std::size_t kBlockEndPad = 8;  // bytes before the end marker that are no samples
// 13 still fits the four month bits, so `PackTime` passes it on unchanged.
constexpr int kBadMonth = 13;
// Channel 0 peaks at 200 + 399 = 599 tenths, and 59900 after ×100 is below the u16 limit of 65535.
constexpr std::size_t kPatternWrap = 400;

std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return std::nullopt;
  int value = 0;
  const char* first = text.data() + at;
  const auto [end, ec] = std::from_chars(first, first + n, value);
  // from_chars stops at the first character that is no digit, so "1x" would pass as 1 without the
  // check on `end`.
  if (ec != std::errc{} || end != first + n) return std::nullopt;
  return value;
}

// Overwrites bytes that must already exist, whereas `PutLe` appends.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<DateTime> ParseDateTime(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2),
             h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  if (*y < 2000 || *y > 2063 || *mo < 1 || *mo > 12 || *d < 1 || *h > 23 || *mi > 59 ||
      *s > 59) {
    return std::nullopt;
  }
  const DateTime t{*y, *mo, *d, *h, *mi, *s};
  // Rejects 31 April and the like: the date must survive a round trip.
  if (AddSeconds(t, 0) != t) return std::nullopt;
  return t;
}

DateTime AddSeconds(const DateTime& t, long long seconds) {
  const CivilDate date{t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)};
  // Going through a count of seconds carries into every field: 2026-12-31 23:59:30 plus 60 is
  // 2027-01-01 00:00:30.
  const std::int64_t total = SecondsFromCivil({date, t.hour, t.minute, t.second}) + seconds;
  const CivilTime c = CivilFromSeconds(total);
  return {static_cast<int>(c.date.year), static_cast<int>(c.date.month),
          static_cast<int>(c.date.day), c.hour, c.minute, c.second};
}

std::array<std::uint8_t, 4> PackTime(const DateTime& t) {
  // The mask keeps a value that is too wide out of its neighbour's bits. The widths add up to 32.
  // 2026-12-01 08:00:00 packs to 0x6B028000, sent as 00 80 02 6B.
  const auto field = [](int v, unsigned bits) { return static_cast<std::uint32_t>(v) & ((1u << bits) - 1); };
  const std::uint32_t w = field(t.second, 6) | field(t.minute, 6) << 6 | field(t.hour, 5) << 12 |
                          field(t.day, 5) << 17 | field(t.month, 4) << 22 |
                          field(t.year % 100, 6) << 26;
  return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
}

int TenthsOf(std::size_t channel, std::size_t record) {
  // The wrap keeps the widest scale, ×100 in a u16, from overflowing.
  const int k = static_cast<int>(record % kPatternWrap);
  switch (channel) {
    case 0: return 200 + k;
    case 1: return 500 + 10 * (k % 10);
    default: return 100 * static_cast<int>(channel) + k;
  }
}

std::vector<Field> ChannelFields(Kind kind, std::initializer_list<std::uint8_t> offsets, int mul) {
  std::vector<Field> out;
  std::uint8_t channel = 0;
  // Channel numbers follow the order of the offsets, so reordering the list reassigns the
  // channels.
  for (const std::uint8_t o : offsets) out.push_back({o, kind, channel++, mul, 1});
  return out;
}

std::vector<std::uint8_t> EncodeRecord(const RecordLayout& layout, const DateTime& time,
                                       std::size_t record) {
  // At least four bytes, because the time is copied in whatever size the layout names.
  std::vector<std::uint8_t> out(std::max<std::size_t>(layout.size, 4), 0);
  const auto packed = PackTime(time);
  std::copy(packed.begin(), packed.end(), out.begin());
  for (const Field& f : layout.fields) {
    const std::size_t width = f.kind == Kind::I32 ? 4 : 2;
    // A field that would reach past the end is left out; the record keeps its size.
    if (f.offset + width > out.size()) continue;
    // Multiplying first matters: with 1/10, 215 tenths give 21, while `mul / div` on its own would
    // be 0.
    const int value = TenthsOf(f.channel, record) * f.mul / f.div;
    Put(out, f.offset, static_cast<std::uint32_t>(value), width);
  }
  return out;
}

std::vector<std::uint8_t> FrameData(std::size_t total, std::size_t number,
                                    std::span<const std::vector<std::uint8_t>> records) {
  std::vector<std::uint8_t> out{0};
  PutLe(out, static_cast<std::uint32_t>(total), 2);
  PutLe(out, static_cast<std::uint32_t>(number), 2);
  // The head takes six bytes. Its count stops at 255, though all the records are appended.
  out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(records.size(), 255)));
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Blocks of up to kRecordsPerFrame samples; all but the last are closed by the end marker, the
// last by the frame trailer that follows.
std::vector<std::uint8_t> Blocks(const LogMemory& memory, std::size_t bytesPerSample,
                                 std::size_t channels) {
  std::vector<std::uint8_t> out;
  // 45 samples make blocks of 20, 20 and 5; an empty log gives no bytes at all.
  for (std::size_t first = 0; first < memory.count; first += kRecordsPerFrame) {
    const std::size_t n = std::min(kRecordsPerFrame, memory.count - first);
    out.insert(out.end(), kBlockStart.begin(), kBlockStart.end());
    PutLe(out, 0, 2);
    DateTime start = AddSeconds(memory.start, static_cast<long long>(first) * memory.intervalS);
    // Set after `AddSeconds`, which would otherwise carry month 13 into the next year.
    if (first == 0 && memory.badBlockTime) start.month = kBadMonth;
    const auto packed = PackTime(start);
    out.insert(out.end(), packed.begin(), packed.end());
    PutLe(out, memory.intervalS, 4);
    for (std::size_t k = first; k < first + n; ++k) {
      PutLe(out, static_cast<std::uint32_t>(TenthsOf(0, k)), 2);
      // The second word is written even for one channel, as 0, so that a sample keeps its four
      // bytes.
      if (bytesPerSample == 4) {
        PutLe(out, channels > 1 ? static_cast<std::uint32_t>(TenthsOf(1, k)) : 0u, 2);
      }
    }
    // With two-byte samples a closed block is 14 + 40 + 12 = 66 bytes long.
    if (first + n < memory.count) {
      out.insert(out.end(), kBlockEndPad, 0);
      out.insert(out.end(), kBlockEnd.begin(), kBlockEnd.end());
    }
  }
  return out;
}

}  // namespace datrel::sim
