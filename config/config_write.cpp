#include "config/config_write.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "config/codepage.h"

namespace datrel {

namespace {

constexpr std::uint8_t kWriteCommand = 0x55;
constexpr std::uint8_t kTimeCommand = 0x5B;
constexpr std::uint8_t kRefreshIntervalCommand = 0x5D;
constexpr std::uint8_t kWriteMarker = 0x01;
constexpr std::size_t kBodyStart = kDataOffset + 1;  // after the 0x01 marker

std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }

// One field of a write body; the fields of a layout follow each other without gaps.
enum class Kind : std::uint8_t {
  Sampling,       // SamplingInterval, 1 byte
  LogInterval,    // 4 bytes
  DownMode,       // 1 byte
  LogStartMode,   // 1 byte
  StopMode,       // 1 byte
  StartDelay,     // 4 bytes
  AlarmSwitch,    // 1 byte
  LcdSwitch,      // 1 byte
  PowerMode,      // 1 byte
  TempUnit,       // 1 byte
  FireRate,       // 1 byte
  StartMode,      // 1 byte
  StartParam,     // 4 bytes
  High32,         // HighLimit[index], 4 bytes
  Low32,          // LowLimit[index], 4 bytes
  High16,         // HighLimit[index] × arg, lowest 16 bits
  Low16,          // LowLimit[index] × arg, lowest 16 bits
  HighByte,       // HighLimit[index], lowest 8 bits
  LowByte,        // LowLimit[index], lowest 8 bits
  Offset16,       // Offset[index] × arg, 16 bits
  OffsetCenti36,  // (Offset[index] + 0.001) × 100, 16 bits
  OffsetByte,     // Offset[index] truncated, 1 byte
  OffsetSplit,    // Offset[index] × 10: low byte, then the value / 256 (toward zero)
  Aux16,          // AuxValue, 16 bits
  ChannelName,    // ConfigChannelName[index], 16 bytes NUL-padded
  Word,           // the constant arg, 16 bits
  Byte,           // the constant arg, 1 byte
};

struct Field {
  Kind kind;
  std::uint8_t index = 0;
  std::int16_t arg = 0;
};

enum class Head { T, M, N };

using Fields = std::span<const Field>;

struct Layout {
  Head head;
  std::array<Fields, 3> parts{};
  bool gbkName = false;  // KD50 models that keep their name as UTF-16LE
};

constexpr Field F(Kind k, std::uint8_t i = 0, std::int16_t a = 0) { return {k, i, a}; }
constexpr Field Off10(std::uint8_t i) { return F(Kind::Offset16, i, 10); }
constexpr Field OffRaw(std::uint8_t i) { return F(Kind::Offset16, i, 1); }
constexpr Field H16(std::uint8_t i, std::int16_t scale = 1) { return F(Kind::High16, i, scale); }
constexpr Field L16(std::uint8_t i, std::int16_t scale = 1) { return F(Kind::Low16, i, scale); }

constexpr Field kSampling = F(Kind::Sampling);
constexpr Field kLogInterval = F(Kind::LogInterval);
constexpr Field kTempUnit = F(Kind::TempUnit);
constexpr Field kStartMode = F(Kind::StartMode);
constexpr Field kStartParam = F(Kind::StartParam);
constexpr Field kHigh32 = F(Kind::High32);
constexpr Field kLow32 = F(Kind::Low32);

// PV608 family and KD40, head T.
constexpr Field kPv608[] = {kSampling, kLogInterval, kHigh32, kLow32, H16(1), L16(1), H16(2),
                            L16(2),    H16(3),       L16(3),  Off10(0), Off10(1), Off10(2),
                            Off10(3)};
constexpr Field kPv608Model36[] = {
    kSampling, kLogInterval, kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2), H16(3), L16(3),
    F(Kind::OffsetCenti36, 0), F(Kind::OffsetCenti36, 1), F(Kind::OffsetCenti36, 2),
    F(Kind::OffsetCenti36, 3)};

// PV270, head N.
constexpr Field kPv270[] = {kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit,
                            F(Kind::HighByte, 0), F(Kind::LowByte, 0), F(Kind::HighByte, 1),
                            F(Kind::LowByte, 1), kStartMode, kStartParam};

// PV9000, head N.
constexpr Field kPv9000[] = {kSampling, kLogInterval, Off10(0), F(Kind::FireRate), kTempUnit,
                             F(Kind::OffsetSplit, 0), kStartMode, kStartParam};

// PV260, head N; the unit byte is forced to 1 in the record before writing.
constexpr Field kPv260[] = {kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit};

// KD22-T2, head M.
constexpr Field kKd22T2[] = {kSampling, kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit,
                             kStartMode, kStartParam, F(Kind::HighByte, 0), F(Kind::LowByte, 0),
                             F(Kind::HighByte, 1), F(Kind::LowByte, 1), F(Kind::ChannelName, 0),
                             F(Kind::ChannelName, 1)};

// KD22-T8, head T.
constexpr Field kEightOffsets[] = {Off10(0), Off10(1), Off10(2), Off10(3),
                                   Off10(4), Off10(5), Off10(6), Off10(7)};
constexpr Field kEightNames[] = {
    F(Kind::ChannelName, 0), F(Kind::ChannelName, 1), F(Kind::ChannelName, 2),
    F(Kind::ChannelName, 3), F(Kind::ChannelName, 4), F(Kind::ChannelName, 5),
    F(Kind::ChannelName, 6), F(Kind::ChannelName, 7)};
constexpr Field kIntervals[] = {kSampling, kLogInterval};
constexpr Field kUnitIntervals[] = {kTempUnit, kSampling, kLogInterval};
// Fixed words the older KD22-T8 models expect before their offsets.
constexpr Field kKd22T8Words[] = {
    F(Kind::Word, 0, 100), F(Kind::Word, 0, 0), F(Kind::Word, 0, 0),   F(Kind::Word, 0, 0),
    F(Kind::Word, 0, 100), F(Kind::Word, 0, 0), F(Kind::Word, 0, 100), F(Kind::Word, 0, 0),
    F(Kind::Word, 0, 100), F(Kind::Word, 0, 0), F(Kind::Word, 0, 100), F(Kind::Word, 0, 0),
    F(Kind::Word, 0, 100), F(Kind::Word, 0, 0), F(Kind::Word, 0, 100), F(Kind::Word, 0, 0)};

// GAS, head T: intervals, limits from 53, offsets from 73.
constexpr Field kGasLimits46[] = {H16(0, 10),   L16(0, 10),   H16(1, 10),   L16(1, 10),
                                  H16(2, 1000), L16(2, 1000), H16(3, 1000), L16(3, 1000),
                                  H16(4, 1000), L16(4, 1000)};
constexpr Field kGasLimits[] = {kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2), H16(3), L16(3)};
constexpr Field kGasOffsets10[] = {Off10(0), Off10(1), Off10(2), Off10(3)};
constexpr Field kGasOffsets100[] = {F(Kind::Offset16, 0, 100), Off10(1), Off10(2), Off10(3)};
constexpr Field kGasOffsets1000[] = {F(Kind::Offset16, 0, 1000), Off10(1), Off10(2), Off10(3)};
constexpr Field kGasOffsets46[] = {Off10(0), Off10(1), F(Kind::Offset16, 2, 1000),
                                   F(Kind::Offset16, 3, 1000), F(Kind::Offset16, 4, 1000)};

// KD10 family, head N, by DownloadVariant.
constexpr Field kKd10B[] = {kSampling, kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit};
constexpr Field kKd10DA[] = {kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit, kStartMode,
                             kStartParam};
constexpr Field kKd10E[] = {kSampling, kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit,
                            kStartMode, kStartParam};

// KD21 and KD50, head T: the settings at 48-62, then limits and raw offsets by model.
constexpr Field kKdSettings[] = {kSampling,         kLogInterval,         F(Kind::DownMode),
                                 F(Kind::LogStartMode), F(Kind::StopMode), F(Kind::StartDelay),
                                 F(Kind::AlarmSwitch),  F(Kind::LcdSwitch), F(Kind::PowerMode)};
constexpr Field kKdModel61[] = {kHigh32,   kLow32,    H16(1),    L16(1),    OffRaw(0), OffRaw(1),
                                OffRaw(2), OffRaw(3), OffRaw(4), OffRaw(5), OffRaw(6), OffRaw(7)};
constexpr Field kKdModel45[] = {kHigh32,   kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1),
                                H16(2),    L16(2), H16(3), L16(3), OffRaw(2), OffRaw(3)};
constexpr Field kKdModel42[] = {kHigh32, kLow32,    H16(1),    L16(1),   H16(2),
                                L16(2),  OffRaw(0), OffRaw(1), OffRaw(2)};
constexpr Field kKdModel30[] = {H16(0), L16(0), H16(1), L16(1), H16(2), L16(2),
                                F(Kind::OffsetByte, 0), F(Kind::OffsetByte, 1),
                                F(Kind::OffsetByte, 2), F(Kind::Byte, 0, 0)};
constexpr Field kKdThreeLimits[] = {kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2)};
constexpr Field kKdModel4C[] = {kHigh32, kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1),
                                F(Kind::Aux16)};
constexpr Field kKdOther[] = {kHigh32, kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1)};

std::optional<Layout> GasLayout(std::uint16_t model) {
  const bool wide = model >= 0x46 && model <= 0x48;
  Fields offsets;
  switch (model) {
    case 0x39: case 0x62: case 0x40: case 0x81: offsets = kGasOffsets10; break;
    case 0x41: case 0x80: offsets = kGasOffsets100; break;
    case 0x42: offsets = kGasOffsets1000; break;
    case 0x46: case 0x47: case 0x48: offsets = kGasOffsets46; break;
    default: break;  // these models take no offsets
  }
  return Layout{Head::T, {kIntervals, wide ? Fields(kGasLimits46) : Fields(kGasLimits), offsets}};
}

Layout Kd10Layout(const LoggerConfig& config, const WriteContext& context) {
  switch (config.DownloadVariant) {
    case kVariantB: return {Head::N, {kKd10B}};
    case kVariantD:
    case kVariantA: return {Head::N, {kKd10DA}};
    case kVariantE: return {Head::N, {kKd10E}};
    default: break;
  }
  // kKd10E less the sampling byte when the reply had none, and less the start fields on type 6.
  Fields fields = kKd10E;
  if (!config.HasSamplingField) fields = fields.subspan(1);
  if (context.loggerType == 6) fields = fields.first(fields.size() - 2);
  return {Head::N, {fields}};
}

Layout KdLayout(bool kd50, const LoggerConfig& config, const WriteContext& context) {
  const std::uint16_t model = config.identity.ModelCode;
  Fields tail = kKdOther;
  if (kd50 && model == 0x61) {
    tail = kKdModel61;
  } else if (model == 0x45) {
    tail = kKdModel45;
  } else if (model == 0x42) {
    tail = kKdModel42;
  } else if (model == 0x30) {
    tail = kKdModel30;
  } else if (kd50 && model == 8 && context.channelCount == 3) {
    tail = kKdThreeLimits;
  } else if (kd50 && model == 0x4C) {
    tail = kKdModel4C;
  }
  const bool gbk = kd50 && (model == 0x4A || model == 0x4B || model == 0x4D);
  return {Head::T, {kKdSettings, tail}, gbk};
}

std::optional<Layout> LayoutFor(ConfigFamily family, const LoggerConfig& config,
                                const WriteContext& context) {
  const std::uint16_t model = config.identity.ModelCode;
  switch (family) {
    case ConfigFamily::PV608:
    case ConfigFamily::KD40:
      return Layout{Head::T, {model == 0x36 ? Fields(kPv608Model36) : Fields(kPv608)}};
    case ConfigFamily::PV270: return Layout{Head::N, {kPv270}};
    case ConfigFamily::PV9000: return Layout{Head::N, {kPv9000}};
    case ConfigFamily::PV260: return Layout{Head::N, {kPv260}};
    case ConfigFamily::KD22T2: return Layout{Head::M, {kKd22T2}};
    case ConfigFamily::KD22T8:
      if (model == 0x50) return Layout{Head::T, {kIntervals, kEightOffsets, kEightNames}};
      if (model == 0x51) return Layout{Head::T, {kUnitIntervals, kEightOffsets, kEightNames}};
      return Layout{Head::T, {kIntervals, kKd22T8Words, kEightOffsets}};
    case ConfigFamily::GAS: return GasLayout(model);
    case ConfigFamily::KD10: return Kd10Layout(config, context);
    case ConfigFamily::KD21: return KdLayout(false, config, context);
    case ConfigFamily::KD50: return KdLayout(true, config, context);
  }
  return std::nullopt;
}

// The data bytes of a write frame, kept at their frame offsets so the tables read like the
// frame. Writes that would run past the end are refused and remembered.
class Body {
 public:
  Body() { bytes_[kDataOffset] = kWriteMarker; }

  void put(std::uint8_t b) {
    if (pos_ >= bytes_.size()) {
      overflow_ = true;
      return;
    }
    bytes_[pos_++] = b;
  }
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

std::uint32_t LimitTimes(std::int32_t limit, std::int16_t scale) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(limit) * scale);
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void PutField(Body& body, const Field& f, const LoggerConfig& c) {
  const auto i = f.index;
  switch (f.kind) {
    case Kind::Sampling: body.put(c.SamplingInterval); break;
    case Kind::LogInterval: body.put32(c.LogInterval); break;
    case Kind::DownMode: body.put(c.DownMode); break;
    case Kind::LogStartMode: body.put(c.LogStartMode); break;
    case Kind::StopMode: body.put(c.StopMode); break;
    case Kind::StartDelay: body.put32(static_cast<std::uint32_t>(c.StartDelay)); break;
    case Kind::AlarmSwitch: body.put(c.AlarmSwitch); break;
    case Kind::LcdSwitch: body.put(c.LcdSwitch); break;
    case Kind::PowerMode: body.put(c.PowerMode); break;
    case Kind::TempUnit: body.put(c.TemperatureUnit); break;
    case Kind::FireRate: body.put(c.FireRate); break;
    case Kind::StartMode: body.put(c.StartMode); break;
    case Kind::StartParam: body.put32(static_cast<std::uint32_t>(c.StartParam)); break;
    case Kind::High32: body.put32(static_cast<std::uint32_t>(c.HighLimit[i])); break;
    case Kind::Low32: body.put32(static_cast<std::uint32_t>(c.LowLimit[i])); break;
    case Kind::High16: body.put16(LimitTimes(c.HighLimit[i], f.arg)); break;
    case Kind::Low16: body.put16(LimitTimes(c.LowLimit[i], f.arg)); break;
    case Kind::HighByte: body.put(static_cast<std::uint8_t>(c.HighLimit[i])); break;
    case Kind::LowByte: body.put(static_cast<std::uint8_t>(c.LowLimit[i])); break;
    case Kind::Offset16:
      body.put16(static_cast<std::uint16_t>(ScaledWord(c.Offset[i], static_cast<float>(f.arg))));
      break;
    case Kind::OffsetCenti36:
      // 0.001 keeps values such as 2.91 from landing just below their hundredths.
      body.put16(static_cast<std::uint16_t>(ScaledWord(c.Offset[i] + 0.001f, 100.0f)));
      break;
    case Kind::OffsetByte:
      body.put(static_cast<std::uint8_t>(ScaledWord(c.Offset[i], 1.0f)));
      break;
    case Kind::OffsetSplit: {
      const int v = ScaledWord(c.Offset[i], 10.0f);
      body.put(static_cast<std::uint8_t>(v));
      body.put(static_cast<std::uint8_t>(v / 256));
      break;
    }
    case Kind::Aux16: body.put16(static_cast<std::uint32_t>(c.AuxValue)); break;
    case Kind::ChannelName:
      body.putPadded(Bytes(c.identity.ConfigChannelName[i]), kChannelNameSize);
      break;
    case Kind::Word: body.put16(static_cast<std::uint16_t>(f.arg)); break;
    case Kind::Byte: body.put(static_cast<std::uint8_t>(f.arg)); break;
  }
}

bool PutHead(Body& body, const Layout& layout, const LoggerConfig& c, const LocalTime& now) {
  const auto name = std::span(c.identity.Name).first(kNameSize);
  switch (layout.head) {
    case Head::T: {
      body.put(TimeStamp7(now));
      if (layout.gbkName) {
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
    case Head::M:
      body.put(c.ModelText);
      body.put(name);
      break;
    case Head::N: body.put(name); break;
  }
  return true;
}

LoggerIdBytes IdOf(const LoggerConfig& config) {
  LoggerIdBytes id{};
  std::copy_n(config.identity.LoggerId.begin(), id.size(), id.begin());
  return id;
}

constexpr double kInt16Low = -32768;
constexpr double kInt16High = 32767;
constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;

// What the bytes of one field hold, in the record's units; nullopt for constants and texts.
std::optional<CarriedNumber> NumberOf(const Field& f) {
  const std::size_t i = f.index;
  const double scale = f.arg == 0 ? 1.0 : f.arg;
  const auto byte = [&](NumberField n) { return CarriedNumber{n, 0, 0, 255}; };
  const auto int32 = [&](NumberField n, std::size_t at) {
    return CarriedNumber{n, at, kInt32Low, kInt32High};
  };
  // A limit × scale in 16 bits: whole units only.
  const auto limit16 = [&](NumberField n) {
    return CarriedNumber{n, i, std::ceil(kInt16Low / scale), std::floor(kInt16High / scale)};
  };
  const auto offset16 = [&](double by) {
    return CarriedNumber{NumberField::Offset, i, kInt16Low / by, kInt16High / by};
  };
  switch (f.kind) {
    case Kind::Sampling: return byte(NumberField::SamplingInterval);
    case Kind::LogInterval: return CarriedNumber{NumberField::LogInterval, 0, 0, 4294967295.0};
    case Kind::DownMode: return byte(NumberField::DownMode);
    case Kind::LogStartMode: return byte(NumberField::LogStartMode);
    case Kind::StopMode: return byte(NumberField::StopMode);
    case Kind::StartDelay: return int32(NumberField::StartDelay, 0);
    case Kind::AlarmSwitch: return byte(NumberField::AlarmSwitch);
    case Kind::LcdSwitch: return byte(NumberField::LcdSwitch);
    case Kind::PowerMode: return byte(NumberField::PowerMode);
    case Kind::TempUnit: return byte(NumberField::TemperatureUnit);
    case Kind::FireRate: return byte(NumberField::FireRate);
    case Kind::StartMode: return byte(NumberField::StartMode);
    case Kind::StartParam: return int32(NumberField::StartParam, 0);
    case Kind::High32: return int32(NumberField::HighLimit, i);
    case Kind::Low32: return int32(NumberField::LowLimit, i);
    case Kind::High16: return limit16(NumberField::HighLimit);
    case Kind::Low16: return limit16(NumberField::LowLimit);
    // Whether the logger reads these bytes as signed is open: either reading is taken.
    case Kind::HighByte: return CarriedNumber{NumberField::HighLimit, i, -128, 255};
    case Kind::LowByte: return CarriedNumber{NumberField::LowLimit, i, -128, 255};
    case Kind::Offset16: return offset16(scale);
    case Kind::OffsetCenti36: return offset16(100);
    case Kind::OffsetSplit: return offset16(10);
    // The logger reports this byte unsigned.
    case Kind::OffsetByte: return CarriedNumber{NumberField::Offset, i, 0, 255};
    case Kind::Aux16: return CarriedNumber{NumberField::AuxValue, 0, kInt16Low, kInt16High};
    case Kind::ChannelName:
    case Kind::Word:
    case Kind::Byte: break;
  }
  return std::nullopt;
}

}  // namespace

std::vector<CarriedNumber> CarriedNumbers(ConfigFamily family, const LoggerConfig& config,
                                          const WriteContext& context) {
  std::vector<CarriedNumber> out;
  const auto layout = LayoutFor(family, config, context);
  if (!layout) return out;
  for (const Fields part : layout->parts) {
    for (const Field& f : part) {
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

bool BuildConfigWrite(ConfigFamily family, LoggerConfig& config, const WriteContext& context,
                      const LocalTime& now, FrameBuffer& tx) {
  tx.bytes.fill(0);
  tx.length = 0;
  const auto layout = LayoutFor(family, config, context);
  if (!layout) return false;
  if (family == ConfigFamily::PV260) config.TemperatureUnit = 1;

  Body body;
  if (!PutHead(body, *layout, config, now)) return false;
  for (const Fields part : layout->parts) {
    for (const Field& f : part) PutField(body, f, config);
  }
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

}  // namespace datrel
