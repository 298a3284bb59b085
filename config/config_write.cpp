/*
 * Serializes the logger record and the PC clock into command frames, and parses one reply. A
 * layout is read in two ways: BuildConfigWrite runs its head and fields through PutField into a
 * Body and stages the result, while CarriedNumbers runs the same fields through NumberOf to learn
 * which values fit. The two switches must stay in step, since PutField clips or wraps without
 * reporting it and the range check relies on NumberOf's bounds.
 */
#include "config/config_write.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "base/codepage.h"
#include "config/field_description.h"

namespace datrel {

namespace {

constexpr std::uint8_t kWriteCommand = 0x55;
constexpr std::uint8_t kTimeCommand = 0x5B;
constexpr std::uint8_t kRefreshIntervalCommand = 0x5D;
constexpr std::uint8_t kWriteMarker = 0x01;
constexpr std::size_t kBodyStart = kDataOffset + 1;  // after the 0x01 marker

// Takes 0 to 99: 59 gives 5 * 16 + 9 = 0x59. From 100 up the tens no longer fit one digit, so
// TimeStamp7 splits the year.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

// The data bytes of a write frame, kept at their frame offsets so the tables read like the
// frame. Writes that would run past the end are refused and remembered.
class Body {
 public:
  Body() { bytes_[kDataOffset] = kWriteMarker; }

  // Once the 256 bytes are full, further bytes are dropped and overflow_ stays set, so callers
  // need not test each put; BuildConfigWrite asks ok() once at the end.
  void put(std::uint8_t b) {
    if (pos_ >= bytes_.size()) {
      overflow_ = true;
      return;
    }
    bytes_[pos_++] = b;
  }
  // Low byte first: 0x1234 goes out as 34 12. Higher bits fall away in the casts, so put32 can
  // pass its value unmasked.
  void put16(std::uint32_t v) {
    put(static_cast<std::uint8_t>(v));
    put(static_cast<std::uint8_t>(v >> 8));
  }
  void put32(std::uint32_t v) {
    put16(v);
    put16(v >> 16);
  }
  void put(std::span<const std::uint8_t> s) {
    for (auto b : s) put(b);
  }
  // `s` cut or NUL-padded to `size` bytes.
  void putPadded(std::span<const std::uint8_t> s, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) put(i < s.size() ? s[i] : std::uint8_t{0});
  }

  bool ok() const { return !overflow_; }
  std::span<const std::uint8_t> data() const {
    return std::span(bytes_).subspan(kDataOffset, pos_ - kDataOffset);
  }

 private:
  std::array<std::uint8_t, 256> bytes_{};
  std::size_t pos_ = kBodyStart;
  bool overflow_ = false;
};

// Multiplied in 64 bits, where the product cannot overflow; the cast keeps the low bits in two's
// complement. -5 × 10 is -50, which put16 sends as CE FF.
std::uint32_t LimitTimes(std::int32_t limit, std::int16_t scale) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(limit) * scale);
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void PutField(Body& body, const WriteField& f, const LoggerConfig& c) {
  const auto i = f.index;
  const auto value = [&] { return NumberValue(c, f.field, i); };
  // The step through int64 matters for negatives: casting -1.0 straight to an unsigned type is
  // undefined, while this way it becomes 0xFFFFFFFF.
  const auto whole = [&] { return static_cast<std::uint32_t>(static_cast<std::int64_t>(value())); };
  const auto single = [&] { return static_cast<float>(value()); };
  switch (f.kind) {
    case FieldKind::Number:
      if (Describe(f.field).wireBytes == 1) body.put(static_cast<std::uint8_t>(whole()));
      if (Describe(f.field).wireBytes == 4) body.put32(whole());
      break;
    case FieldKind::Low8: body.put(static_cast<std::uint8_t>(whole())); break;
    case FieldKind::Times16:
      body.put16(LimitTimes(static_cast<std::int32_t>(whole()), f.arg));
      break;
    case FieldKind::Scaled16:
      body.put16(static_cast<std::uint16_t>(ScaledWord(single(), static_cast<float>(f.arg))));
      break;
    case FieldKind::Centi16:
      // 0.001 keeps values such as 2.91 from landing just below their hundredths.
      body.put16(static_cast<std::uint16_t>(ScaledWord(single() + 0.001f, 100.0f)));
      break;
    case FieldKind::Whole8: body.put(static_cast<std::uint8_t>(ScaledWord(single(), 1.0f))); break;
    // 30.0 gives 300 and the bytes 2C 01. The division rounds toward zero where a shift would not:
    // -0.5 gives -5 and the bytes FB 00.
    case FieldKind::Split16: {
      const int v = ScaledWord(single(), 10.0f);
      body.put(static_cast<std::uint8_t>(v));
      body.put(static_cast<std::uint8_t>(v / 256));
      break;
    }
    case FieldKind::ChannelName:
      body.putPadded(Bytes(c.identity.ConfigChannelName[i]), kChannelNameSize);
      break;
    case FieldKind::Word: body.put16(static_cast<std::uint16_t>(f.arg)); break;
    case FieldKind::Byte: body.put(static_cast<std::uint8_t>(f.arg)); break;
  }
}

bool PutHead(Body& body, const WriteLayout& layout, const LoggerConfig& c, const LocalTime& now) {
  const auto name = std::span(c.identity.Name).first(kNameSize);
  switch (layout.head) {
    case WriteHead::TimeNameModel: {
      body.put(TimeStamp7(now));
      if (layout.gbkName) {
        // Stops at the first NUL so that padding is not converted; a name that fills the field has
        // none and is taken whole.
        const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
        const auto wide = ConvertGbkToUtf16le(std::span(name.begin(), end));
        if (!wide) return false;
        body.putPadded(*wide, kNameSize);
      } else {
        body.put(name);
      }
      body.put(static_cast<std::uint8_t>(c.identity.ModelCode));
      break;
    }
    case WriteHead::ModelTextName:
      body.put(c.ModelText);
      body.put(name);
      break;
    case WriteHead::Name: body.put(name); break;
  }
  return true;
}

constexpr double kInt16Low = -32768;
constexpr double kInt16High = 32767;
constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;

// What the bytes of one field hold, in the record's units; nullopt for constants and texts.
std::optional<CarriedNumber> NumberOf(const WriteField& f) {
  // Guards the divisions below, as arg defaults to 0. The bounds assume a positive scale: with 10,
  // Scaled16 spans -3276.8 to 3276.7 and Times16 the whole numbers -3276 to 3276.
  const double scale = f.arg == 0 ? 1.0 : f.arg;
  const auto holds = [&](double low, double high) { return CarriedNumber{f.field, f.index, low, high}; };
  switch (f.kind) {
    case FieldKind::Number: {
      const NumberDescription& d = Describe(f.field);
      if (d.wireBytes == 1) return holds(0, 255);
      if (d.wireBytes == 4) return d.wireSigned ? holds(kInt32Low, kInt32High) : holds(0, 4294967295.0);
      break;
    }
    // Whether the logger reads these bytes as signed is open: either reading is taken.
    case FieldKind::Low8: return holds(-128, 255);
    // × scale in 16 bits: whole units only.
    case FieldKind::Times16: return holds(std::ceil(kInt16Low / scale), std::floor(kInt16High / scale));
    case FieldKind::Scaled16: return holds(kInt16Low / scale, kInt16High / scale);
    case FieldKind::Centi16: return holds(kInt16Low / 100, kInt16High / 100);
    case FieldKind::Split16: return holds(kInt16Low / 10, kInt16High / 10);
    // The logger reports this byte unsigned.
    case FieldKind::Whole8: return holds(0, 255);
    case FieldKind::ChannelName:
    case FieldKind::Word:
    case FieldKind::Byte: break;
  }
  return std::nullopt;
}

}  // namespace

// A repeated field keeps its first position and the overlap of its ranges: sent once as Low8 (-128
// to 255) and once as Whole8 (0 to 255), it may be 0 to 255.
std::vector<CarriedNumber> CarriedNumbers(const WriteLayout& layout) {
  std::vector<CarriedNumber> out;
  for (const WriteFields part : layout.parts) {
    for (const WriteField& f : part) {
      const auto number = NumberOf(f);
      if (!number) continue;
      const auto same = std::find_if(out.begin(), out.end(), [&](const CarriedNumber& n) {
        return n.field == number->field && n.index == number->index;
      });
      if (same == out.end()) {
        out.push_back(*number);
      } else {
        same->low = std::max(same->low, number->low);
        same->high = std::min(same->high, number->high);
      }
    }
  }
  return out;
}

LoggerIdBytes IdOf(const LoggerConfig& config) {
  LoggerIdBytes id{};
  std::copy_n(config.identity.LoggerId.begin(), id.size(), id.begin());
  return id;
}

// NaN is handled first because it fails both comparisons, and casting it to an integer is
// undefined. Values out of range are caught before the cast for the same reason: 5000 × 10 gives
// 32767, while 12.34 × 10 gives 123.
std::int16_t ScaledWord(float value, float scale) {
  const float scaled = value * scale;
  if (std::isnan(scaled)) return 0;
  const float t = std::trunc(scaled);
  if (t <= -32768.0f) return INT16_MIN;
  if (t >= 32767.0f) return INT16_MAX;
  return static_cast<std::int16_t>(t);
}

std::array<std::uint8_t, 7> TimeStamp7(const LocalTime& t) {
  return {Bcd(t.second), Bcd(t.minute), Bcd(t.hour),       Bcd(t.day),
          Bcd(t.month),  Bcd(t.year / 100), Bcd(t.year % 100)};
}

bool BuildConfigWrite(const WriteLayout& layout, LoggerConfig& config, const LocalTime& now,
                      FrameBuffer& tx) {
  tx.bytes.fill(0);
  tx.length = 0;
  // Set before any field is read, since PutField takes its numbers from the record. The change
  // stays in the caller's config, even when the build then fails.
  if (layout.preset) Describe(layout.preset->field).set(config, 0, layout.preset->value);

  Body body;
  if (!PutHead(body, layout, config, now)) return false;
  for (const WriteFields part : layout.parts) {
    for (const WriteField& f : part) PutField(body, f, config);
  }
  // An overflowed body is cut short and must not be staged; tx then stays zeroed with length 0.
  if (!body.ok()) return false;
  return StageFrame(tx, IdOf(config), kWriteCommand, body.data());
}

bool BuildTimeWrite(const LoggerIdBytes& id, const LocalTime& now, FrameBuffer& tx) {
  std::array<std::uint8_t, 8> data{kWriteMarker};
  const auto stamp = TimeStamp7(now);
  std::copy(stamp.begin(), stamp.end(), data.begin() + 1);
  return StageFrame(tx, id, kTimeCommand, data);
}

bool BuildRefreshIntervalWrite(const LoggerConfig& config, FrameBuffer& tx) {
  const std::array<std::uint8_t, 5> data{kWriteMarker, config.SamplingInterval, 0, 0, 0};
  return StageFrame(tx, IdOf(config), kRefreshIntervalCommand, data);
}

// The length is tested first, so bytes 15 and 16 exist. A reply that fails leaves the sampling
// interval as it was.
bool ParseRefreshIntervalReply(std::span<const std::uint8_t> reply, LoggerConfig& config) {
  if (reply.size() != 25 || reply[15] != 1) return false;
  config.SamplingInterval = reply[16];
  return true;
}

}  // namespace datrel
