#include "sim/log_memory.h"

#include <algorithm>
#include <charconv>

namespace datrel::sim {

namespace {
constexpr std::array<std::uint8_t, 4> kBlockStart{0x24, 0x10, 0xA5, 0xA5};
constexpr std::array<std::uint8_t, 4> kBlockEnd{0x08, 0x12, 0x5A, 0x5A};
constexpr std::size_t kBlockEndPad = 8;  // bytes before the end marker that are no samples
constexpr int kBadMonth = 13;
constexpr std::size_t kPatternWrap = 400;

// Days since 1970-01-01 of a civil date, and back.
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 +
                       static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return std::nullopt;
  int value = 0;
  const char* first = text.data() + at;
  const auto [end, ec] = std::from_chars(first, first + n, value);
  if (ec != std::errc{} || end != first + n) return std::nullopt;
  return value;
}

void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<Field> Slots(Kind kind, std::initializer_list<std::uint8_t> offsets, int mul) {
  std::vector<Field> out;
  std::uint8_t channel = 0;
  for (const std::uint8_t o : offsets) out.push_back({o, kind, channel++, mul, 1});
  return out;
}

// Default 14-byte record: i32 then three i16, all tenths.
RecordLayout WideFirstLayout() {
  return {14, {{4, Kind::I32, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}, {10, Kind::I16, 2, 1, 1},
               {12, Kind::I16, 3, 1, 1}}};
}

RecordLayout PacketLayout(std::uint8_t model) {
  switch (model) {
    case 40: case 41: return {20, Slots(Kind::I32, {4, 8, 12, 16}, 10)};
    case 51: case 53: case 54: case 57: return {20, Slots(Kind::I32, {4, 8, 12, 16}, 1000)};
    case 50: case 80: case 81:
      return {20, Slots(Kind::I16, {4, 6, 8, 10, 12, 14, 16, 18}, 1)};
    case 2: return {14, {{4, Kind::I16, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}}};
    case 4: return {14, Slots(Kind::I16, {4, 8, 10, 12}, 1)};
    default: return WideFirstLayout();
  }
}

RecordLayout ClampedLayout(std::uint8_t model) {
  switch (model) {
    case 57: case 98: return {20, Slots(Kind::I32, {4, 8, 12, 16}, 1000)};
    case 64: case 65: case 66: case 128: return {16, Slots(Kind::I32, {4, 8, 12}, 1000)};
    default: return {4, {}};
  }
}

RecordLayout Type7Layout(std::uint8_t model, std::size_t channels) {
  switch (model) {
    case 77: return {20, {{4, Kind::I32, 0, 1000, 1}}};
    case 97: return {32, Slots(Kind::U16, {4, 6, 16, 18, 20, 22, 24, 26}, 1)};
    case 70:
      return {14, {{8, Kind::U16, 0, 100, 1}, {10, Kind::U16, 1, 100, 1},
                   {12, Kind::U16, 2, 1, 10}}};
    case 71:
      return {14, {{4, Kind::U16, 1, 1, 1}, {6, Kind::U16, 2, 1, 1}, {8, Kind::U16, 0, 100, 1}}};
    case 72:
      return {14, {{4, Kind::U16, 1, 1, 1}, {6, Kind::U16, 2, 1, 1}, {10, Kind::U16, 0, 100, 1}}};
    case 129: case 57: return {20, Slots(Kind::I32, {4, 8, 12, 16}, 1000)};
    case 69:
      return {14, {{4, Kind::I32, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}, {10, Kind::I16, 2, 1, 1},
                   {12, Kind::U16, 3, 1, 1}}};
    default: {
      RecordLayout l{12, {{4, Kind::I32, 0, 1, 1}}};
      if (channels > 1) l.fields.push_back({8, Kind::I16, 1, 1, 1});
      if (channels > 2) l.fields.push_back({10, Kind::I16, 2, 1, 1});
      return l;
    }
  }
}

struct ChannelRow {
  std::uint8_t model;
  std::size_t replyLength;  // 0: any
  std::size_t channels;
};
constexpr ChannelRow kChannelRows[]{
    {1, 23, 3},  {1, 47, 3},  {1, 0, 1},   {2, 22, 2},  {2, 0, 1},   {3, 0, 2},   {4, 0, 4},
    {67, 0, 4},  {5, 0, 3},   {6, 0, 4},   {8, 0, 3},   {10, 0, 1},  {13, 0, 3},  {21, 0, 3},
    {22, 0, 1},  {23, 0, 1},  {25, 0, 1},  {32, 0, 3},  {37, 0, 3},  {38, 0, 1},  {39, 0, 2},
    {40, 0, 4},  {41, 0, 4},  {50, 0, 8},  {80, 0, 8},  {81, 0, 8},  {51, 0, 4},  {53, 0, 4},
    {54, 0, 4},  {57, 0, 4},  {64, 0, 3},  {65, 0, 3},  {66, 0, 3},  {69, 0, 4},  {70, 0, 3},
    {71, 0, 3},  {72, 0, 3},  {73, 0, 1},  {77, 0, 1},  {99, 0, 1},  {74, 0, 2},  {75, 0, 2},
    {76, 0, 2},  {100, 0, 2}, {97, 0, 8},  {129, 0, 4},
};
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
  long long total = (DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 3600LL +
                    t.minute * 60LL + t.second + seconds;
  long long days = total / 86400;
  long long rest = total % 86400;
  if (rest < 0) rest += 86400, --days;
  DateTime out;
  CivilFromDays(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

std::array<std::uint8_t, 4> PackTime(const DateTime& t) {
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

bool ServesManualLogs(int loggerType) {
  return loggerType == 1 || loggerType == 19 || loggerType == 21;
}

Dialect DialectOf(int loggerType, std::uint8_t model, std::uint32_t downloadVariant) {
  switch (loggerType) {
    case 1: case 9: case 12: case 17: return Dialect::Packets;
    case 13: return Dialect::KdPackets;
    case 19: return model >= 70 && model <= 72 ? Dialect::Availability : Dialect::Packets;
    case 2: case 5: case 18: return Dialect::StreamFrames;
    case 6: return downloadVariant == 10 ? Dialect::StreamFrames : Dialect::Blocks4;
    case 3: return Dialect::Blocks4;
    case 4: return Dialect::Blocks2;
    case 16: return Dialect::SingleFrame;
    case 7: case 21: return Dialect::Availability;
    default: return Dialect::None;
  }
}

std::size_t ChannelCount(std::uint8_t model, std::size_t replyLength) {
  for (const ChannelRow& row : kChannelRows) {
    if (row.model == model && (row.replyLength == 0 || row.replyLength == replyLength)) {
      return row.channels;
    }
  }
  return 1;
}

RecordLayout AutoLayout(int loggerType, std::uint8_t model, std::size_t replyLength) {
  const std::size_t channels = ChannelCount(model, replyLength);
  switch (loggerType) {
    case 1: case 9: case 12: case 13: case 17: return PacketLayout(model);
    case 19:
      return model >= 70 && model <= 72 ? Type7Layout(model, channels) : ClampedLayout(model);
    case 2: {
      RecordLayout l{channels > 1 ? 8u : 6u, {{4, Kind::I16, 0, 1, 1}}};
      if (channels > 1) l.fields.push_back({6, Kind::I16, 1, 1, 1});
      return l;
    }
    case 5: case 6: return {10, {{4, Kind::I16, 0, 1, 1}, {6, Kind::I16, 1, 1, 1}}};
    case 16: return {8, {{4, Kind::I16, 0, 1, 1}, {6, Kind::I16, 1, 1, 1}}};
    case 18: return {10, {{4, Kind::I32, 0, 1, 1}}};
    case 21:
      return {12, {{4, Kind::I16, 0, 1, 1}, {7, Kind::I16, 1, 1, 1}, {10, Kind::I16, 2, 1, 1}}};
    case 7: return Type7Layout(model, channels);
    default: return {};
  }
}

RecordLayout ManualLayout(std::uint8_t model) {
  switch (model) {
    case 2: return {14, {{4, Kind::I16, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}}};
    case 4: return {14, Slots(Kind::I16, {4, 8, 10, 12}, 1)};
    default: return WideFirstLayout();
  }
}

std::vector<std::uint8_t> EncodeRecord(const RecordLayout& layout, const DateTime& time,
                                       std::size_t record) {
  std::vector<std::uint8_t> out(std::max<std::size_t>(layout.size, 4), 0);
  const auto packed = PackTime(time);
  std::copy(packed.begin(), packed.end(), out.begin());
  for (const Field& f : layout.fields) {
    const std::size_t width = f.kind == Kind::I32 ? 4 : 2;
    if (f.offset + width > out.size()) continue;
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
  out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(records.size(), 255)));
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Blocks of up to kRecordsPerFrame samples; all but the last are closed by the end marker, the
// last by the frame trailer that follows.
std::vector<std::uint8_t> Blocks(const LogMemory& memory, std::size_t bytesPerSample,
                                 std::size_t channels) {
  std::vector<std::uint8_t> out;
  for (std::size_t first = 0; first < memory.count; first += kRecordsPerFrame) {
    const std::size_t n = std::min(kRecordsPerFrame, memory.count - first);
    out.insert(out.end(), kBlockStart.begin(), kBlockStart.end());
    PutLe(out, 0, 2);
    DateTime start = AddSeconds(memory.start, static_cast<long long>(first) * memory.intervalS);
    if (first == 0 && memory.badBlockTime) start.month = kBadMonth;
    const auto packed = PackTime(start);
    out.insert(out.end(), packed.begin(), packed.end());
    PutLe(out, memory.intervalS, 4);
    for (std::size_t k = first; k < first + n; ++k) {
      PutLe(out, static_cast<std::uint32_t>(TenthsOf(0, k)), 2);
      if (bytesPerSample == 4) {
        PutLe(out, channels > 1 ? static_cast<std::uint32_t>(TenthsOf(1, k)) : 0u, 2);
      }
    }
    if (first + n < memory.count) {
      out.insert(out.end(), kBlockEndPad, 0);
      out.insert(out.end(), kBlockEnd.begin(), kBlockEnd.end());
    }
  }
  return out;
}

}  // namespace datrel::sim
