#include "config/config_decode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "config/codepage.h"

namespace datrel {
namespace {

// Reads little-endian fields of one reply. A field is taken whole or not at all: when any of
// its bytes lies past the end of the reply, the destination keeps its value. Nothing is ever
// read outside `bytes_`.
class ReplyReader {
 public:
  explicit ReplyReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  bool Has(std::size_t offset, std::size_t width) const {
    return offset <= bytes_.size() && width <= bytes_.size() - offset;
  }

  // Unsigned byte.
  bool U8(std::size_t offset, std::uint8_t& out) const {
    if (!Has(offset, 1)) return false;
    out = bytes_[offset];
    return true;
  }

  // Unsigned byte as the float value ("byte raw").
  void ByteRaw(std::size_t offset, float& out) const {
    if (Has(offset, 1)) out = static_cast<float>(bytes_[offset]);
  }

  void U32(std::size_t offset, std::uint32_t& out) const {
    if (Has(offset, 4)) out = Dword(offset);
  }

  void S32(std::size_t offset, std::int32_t& out) const {
    if (Has(offset, 4)) out = static_cast<std::int32_t>(Dword(offset));
  }

  // Signed 32-bit divided by `divisor` (truncating toward zero).
  void S32Div(std::size_t offset, std::int32_t divisor, std::int32_t& out) const {
    if (Has(offset, 4)) out = static_cast<std::int32_t>(Dword(offset)) / divisor;
  }

  // Signed 16-bit into a 32-bit field ("s16").
  void S16(std::size_t offset, std::int32_t& out) const {
    if (Has(offset, 2)) out = static_cast<std::int16_t>(Word(offset));
  }

  // Signed 16-bit divided by `divisor` (truncating toward zero) into a 32-bit field.
  void S16Div(std::size_t offset, std::int32_t divisor, std::int32_t& out) const {
    if (Has(offset, 2)) out = static_cast<std::int16_t>(Word(offset)) / divisor;
  }

  void U16(std::size_t offset, std::uint32_t& out) const {
    if (Has(offset, 2)) out = Word(offset);
  }

  // s16/divisor into a float ("s16/10", "s16/100", ...; divisor 1 is "s16 raw").
  void S16Scaled(std::size_t offset, float divisor, float& out) const {
    if (Has(offset, 2)) out = static_cast<float>(static_cast<std::int16_t>(Word(offset))) / divisor;
  }

  // u16/divisor into a float.
  void U16Scaled(std::size_t offset, float divisor, float& out) const {
    if (Has(offset, 2)) out = static_cast<float>(Word(offset)) / divisor;
  }

  // `count` raw bytes to `out`.
  void Bytes(std::size_t offset, std::uint8_t* out, std::size_t count) const {
    if (Has(offset, count)) std::memcpy(out, bytes_.data() + offset, count);
  }
  template <std::size_t N>
  void Bytes(std::size_t offset, std::array<std::uint8_t, N>& out) const {
    Bytes(offset, out.data(), N);
  }

  // A 16-byte channel name: the bytes up to the first NUL.
  void ChannelName(std::size_t offset, std::string& out) const {
    if (!Has(offset, kChannelNameSize)) return;
    const std::uint8_t* begin = bytes_.data() + offset;
    const std::uint8_t* end = std::find(begin, begin + kChannelNameSize, std::uint8_t{0});
    out.assign(begin, end);
  }

  std::span<const std::uint8_t> Sub(std::size_t offset, std::size_t width) const {
    return bytes_.subspan(offset, width);
  }

 private:
  std::uint16_t Word(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::uint32_t Dword(std::size_t offset) const {
    return static_cast<std::uint32_t>(bytes_[offset]) |
           (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }

  std::span<const std::uint8_t> bytes_;
};

constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kModelOffset = 40;
constexpr std::size_t kModelTextOffset = 41;

enum class NameCoding { Raw, Utf16ToGbk };

// The head of every reply: LoggerId, Name, ModelCode and 6 or 8 ModelText characters.
void DecodeHead(const ReplyReader& r, std::size_t modelChars, LoggerConfig& c,
                NameCoding coding = NameCoding::Raw) {
  LoggerIdentity& id = c.identity;
  r.Bytes(kIdOffset, id.LoggerId);
  if (r.Has(kNameOffset, kNameSize)) {
    id.Name.fill(0);
    if (coding == NameCoding::Utf16ToGbk) {
      Utf16LeToGbk(r.Sub(kNameOffset, kNameSize), std::span(id.Name.data(), kNameSize));
    } else {
      r.Bytes(kNameOffset, id.Name.data(), kNameSize);
    }
  }
  std::uint8_t model = 0;
  if (r.U8(kModelOffset, model)) id.ModelCode = model;
  r.Bytes(kModelTextOffset, c.ModelText.data(), modelChars);
}

// The temperature-unit side effect of the KD10 and PV270 decoders: Fahrenheit on channel 0.
void FahrenheitChannelZero(const LoggerConfig& c, LogDataSet& data) {
  if (c.TemperatureUnit == 0) data.SetChannelUnit(kUnitFahrenheit, 0);
}

// --- PV608 family (types 1, 9, 12) ---------------------------------------------------------

void DecodePv608Short(const ReplyReader& r, int loggerType, LoggerConfig& c) {
  DecodeHead(r, 6, c);
  r.Bytes(47, c.identity.FirmwareText);
  r.U8(52, c.SamplingInterval);
  r.U32(53, c.LogInterval);
  r.U32(57, c.LogCount);
  r.S32Div(61, loggerType == 1 ? 14 : 1, c.Capacity);
  r.U8(65, c.ManuCount);
  r.S16(66, c.HighLimit[0]);
  if (loggerType == 1) {
    // The first two limits are 4 bytes wide; only their low 16 bits are taken.
    r.S16(70, c.LowLimit[0]);
    r.S16(74, c.HighLimit[1]);
    r.S16(76, c.LowLimit[1]);
    r.S16(78, c.HighLimit[2]);
    r.S16(80, c.LowLimit[2]);
    r.S16(82, c.HighLimit[3]);
    r.S16(84, c.LowLimit[3]);
    for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(86 + 2 * i, 10.0f, c.Offset[i]);
  } else {
    r.S16(68, c.LowLimit[0]);
    r.S16(70, c.HighLimit[1]);
    r.S16(72, c.LowLimit[1]);
    r.S16(74, c.HighLimit[2]);
    r.S16(76, c.LowLimit[2]);
    r.S16(78, c.HighLimit[3]);
    r.S16(80, c.LowLimit[3]);
    for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(82 + 2 * i, 10.0f, c.Offset[i]);
  }
}

void DecodePv608Long(const ReplyReader& r, LoggerConfig& c) {
  DecodeHead(r, 8, c);
  const std::uint16_t model = c.identity.ModelCode;
  r.Bytes(49, c.identity.FirmwareText);
  r.U8(54, c.SamplingInterval);
  r.U32(55, c.LogInterval);
  r.U32(59, c.LogCount);
  std::int32_t capacityDivisor = 14;
  if (model == 0x33 || model == 0x35) capacityDivisor = 16;
  if (model == 0x32 || model == 0x36) capacityDivisor = 1;
  r.S32Div(63, capacityDivisor, c.Capacity);
  r.U8(67, c.ManuCount);
  const std::size_t base = model == 0x32 ? 84 : 88;
  const float divisor = model == 0x36 ? 100.0f : 10.0f;
  for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(base + 2 * i, divisor, c.Offset[i]);
}

// --- KD40 (type 13) and the 100-byte replies of types 19 and 21 ----------------------------

void DecodeKd40(const ReplyReader& r, bool offsetsByModel, LoggerConfig& c) {
  DecodeHead(r, 8, c);
  r.Bytes(49, c.identity.FirmwareText);
  r.U8(54, c.SamplingInterval);
  r.U32(55, c.LogInterval);
  r.U32(59, c.LogCount);
  r.S32(63, c.Capacity);
  const float divisor = (!offsetsByModel || c.identity.ModelCode == 0x39) ? 10.0f : 100.0f;
  for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(87 + 2 * i, divisor, c.Offset[i]);
}

// --- PV270 (types 2, 3) ----------------------------------------------------------------------

void DecodePv270(const ReplyReader& r, LoggerConfig& c, LogDataSet& data) {
  DecodeHead(r, 6, c);
  r.U32(47, c.LogInterval);
  r.U32(51, c.LogCount);
  r.S32Div(55, c.identity.ModelCode == 0x0D ? 8 : 6, c.Capacity);
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(59 + 2 * i, 10.0f, c.Offset[i]);
  if (r.U8(65, c.TemperatureUnit)) FahrenheitChannelZero(c, data);
  r.U8(66, c.StartMode);
  r.S32(67, c.StartParam);
}

// --- PV9000 (type 4) -------------------------------------------------------------------------

void DecodePv9000(const ReplyReader& r, LoggerConfig& c) {
  DecodeHead(r, 6, c);
  r.Bytes(47, c.identity.FirmwareText);
  r.U8(52, c.SamplingInterval);
  r.U32(53, c.LogInterval);
  r.U32(57, c.LogCount);
  r.S32(61, c.Capacity);
  r.S16Scaled(65, 10.0f, c.Offset[0]);
  r.U8(67, c.FireRate);
  r.U8(68, c.TemperatureUnit);
  r.U8(69, c.StartMode);
  r.S32(70, c.StartParam);
}

// --- PV260 (type 18) -------------------------------------------------------------------------

void DecodePv260(const ReplyReader& r, LoggerConfig& c) {
  DecodeHead(r, 6, c);
  r.U32(47, c.LogInterval);
  r.U32(51, c.LogCount);
  r.S32Div(55, 10, c.Capacity);
  r.U16Scaled(59, 10.0f, c.Offset[0]);
}

// --- KD22-T2 (type 16) -----------------------------------------------------------------------

void DecodeKd22T2(const ReplyReader& r, LoggerConfig& c) {
  DecodeHead(r, 8, c);
  r.U8(49, c.SamplingInterval);
  r.U32(50, c.LogInterval);
  r.U32(54, c.LogCount);
  r.S32Div(58, 10, c.Capacity);
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(62 + 2 * i, 10.0f, c.Offset[i]);
  r.U8(68, c.TemperatureUnit);
  r.U8(69, c.StartMode);
  r.S32(70, c.StartParam);
  r.ChannelName(78, c.identity.ConfigChannelName[0]);
  r.ChannelName(94, c.identity.ConfigChannelName[1]);
}

// --- KD22-T8 (type 17): 121, 217 or 218 bytes ------------------------------------------------

void DecodeKd22T8(const ReplyReader& r, LoggerConfig& c, LogDataSet& data) {
  DecodeHead(r, 8, c);
  r.Bytes(49, c.identity.FirmwareText);
  const std::size_t shift = r.size() == 218 ? 1 : 0;
  if (r.size() == 218 && r.U8(54, c.TemperatureUnit)) {
    const ChannelUnit unit = c.TemperatureUnit == 0 ? kUnitFahrenheit : kUnitCelsius;
    const std::size_t inUse = std::min<std::size_t>(data.ChannelCount, kMaxChannels);
    for (std::size_t ch = 0; ch < inUse; ++ch) data.SetChannelUnit(unit, ch);
    // Channel 0 turns Fahrenheit with the byte even when no channel is counted yet.
    if (c.TemperatureUnit == 0) data.SetChannelUnit(kUnitFahrenheit, 0);
  }
  r.U8(54 + shift, c.SamplingInterval);
  r.U32(55 + shift, c.LogInterval);
  r.U32(59 + shift, c.LogCount);
  r.S32(63 + shift, c.Capacity);
  const std::size_t offsets = r.size() == 121 ? 100 : 68 + shift;
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    r.S16Scaled(offsets + 2 * i, 10.0f, c.Offset[i]);
  }
  if (r.size() != 121) {
    for (std::size_t i = 0; i < kMaxChannels; ++i) {
      r.ChannelName(84 + shift + kChannelNameSize * i, c.identity.ConfigChannelName[i]);
    }
  }
}

// --- KD21 (type 21), 98 bytes ----------------------------------------------------------------

// Offsets 47..76, the same on the KD21 and the KD50; byte 52 is the logger's mode.
void DecodeKdCommon(const ReplyReader& r, LoggerConfig& c, std::uint8_t& modeByte) {
  r.Bytes(47, c.identity.FirmwareText);
  r.U8(52, modeByte);
  r.U8(53, c.BatteryLow);
  r.U8(54, c.SamplingInterval);
  r.U32(55, c.LogInterval);
  r.U8(59, c.DownMode);
  r.U8(60, c.LogStartMode);
  r.U8(61, c.StopMode);
  r.S32(62, c.StartDelay);
  r.U32(66, c.LogCount);
  r.S32Div(70, 12, c.Capacity);
  r.U8(74, c.AlarmSwitch);
  r.U8(75, c.LcdSwitch);
  r.U8(76, c.PowerMode);
}

void DecodeKd21(const ReplyReader& r, LoggerConfig& c) {
  DecodeHead(r, 6, c);
  DecodeKdCommon(r, c, c.KD21ModeByte);
  r.S32(77, c.HighLimit[0]);
  r.S32(81, c.LowLimit[0]);
  r.S16(85, c.HighLimit[1]);
  r.S16(87, c.LowLimit[1]);
  r.S16Scaled(89, 1.0f, c.Offset[0]);
  r.S16Scaled(91, 1.0f, c.Offset[1]);
}

// --- KD50 (type 7): 110, 104, 100 or 98 bytes ------------------------------------------------

void DecodeKd50(const ReplyReader& r, LoggerConfig& c, const LogDataSet& data) {
  const std::uint16_t modelBefore = c.identity.ModelCode;
  const bool gbkName = r.size() == 98 &&
                       (modelBefore == 0x4A || modelBefore == 0x4B || modelBefore == 0x4D);
  DecodeHead(r, 6, c, gbkName ? NameCoding::Utf16ToGbk : NameCoding::Raw);
  const std::uint16_t model = c.identity.ModelCode;
  DecodeKdCommon(r, c, c.OperationMode);

  const bool mid = r.size() == 100 || r.size() == 104;
  if (mid && model == 0x30) {
    // Limits are 2 bytes; a word above 0x7FFF stands for the word minus 0x10000.
    r.S16(77, c.HighLimit[0]);
    r.S16(79, c.LowLimit[0]);
    r.S16(81, c.HighLimit[1]);
    r.S16(83, c.LowLimit[1]);
    r.S16(85, c.HighLimit[2]);
    r.S16(87, c.LowLimit[2]);
    for (std::size_t i = 0; i < 3; ++i) r.ByteRaw(89 + i, c.Offset[i]);
    return;
  }

  r.S32(77, c.HighLimit[0]);
  r.S32(81, c.LowLimit[0]);
  r.S16(85, c.HighLimit[1]);
  r.S16(87, c.LowLimit[1]);
  if (r.size() == 110) {
    for (std::size_t i = 0; i < kMaxChannels; ++i) r.S16Scaled(89 + 2 * i, 1.0f, c.Offset[i]);
  } else if (mid && model == 0x45) {
    // Reaches offset 104, past the check code; what lies beyond the reply keeps its value.
    r.S16Scaled(89, 1.0f, c.Offset[0]);
    r.S16Scaled(91, 1.0f, c.Offset[1]);
    r.S16(93, c.HighLimit[2]);
    r.S16(95, c.LowLimit[2]);
    r.S16(97, c.HighLimit[3]);
    r.S16(99, c.LowLimit[3]);
    r.S16Scaled(101, 1.0f, c.Offset[2]);
    r.S16Scaled(103, 1.0f, c.Offset[3]);
  } else if (mid && model == 0x42) {
    r.S16(89, c.HighLimit[2]);
    r.S16(91, c.LowLimit[2]);
    for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(93 + 2 * i, 1.0f, c.Offset[i]);
  } else if (mid && model == 8 && data.ChannelCount == 3) {
    r.S16(89, c.HighLimit[2]);
    r.S16(91, c.LowLimit[2]);
  } else {
    // Other models of 100 or 104 bytes, and every 98-byte reply.
    r.S16Scaled(89, 1.0f, c.Offset[0]);
    r.S16Scaled(91, 1.0f, c.Offset[1]);
    c.HighLimit[2] = 0;
    c.LowLimit[2] = 0;
    c.Offset[2] = 0.0f;
    if (mid && model == 0x4C) r.S16(93, c.AuxValue);
  }
}

// --- GAS (type 19), 101 bytes ----------------------------------------------------------------

void DecodeGas(const ReplyReader& r, LoggerConfig& c) {
  std::uint8_t m = 0;
  if (!r.U8(kModelOffset, m)) m = static_cast<std::uint8_t>(c.identity.ModelCode);
  const bool fiveChannel = m >= 0x46 && m <= 0x48;
  DecodeHead(r, fiveChannel ? 6 : 8, c);
  r.Bytes(fiveChannel ? 47 : 49, c.identity.FirmwareText);
  const std::size_t p = fiveChannel ? 53 : 54;
  r.U8(p, c.SamplingInterval);
  r.U32(p + 1, c.LogInterval);
  r.U32(p + 5, c.LogCount);
  r.S32(p + 9, c.Capacity);
  r.U8(p + 13, c.ManuCount);
  r.S32Div(p + 14, 10, c.HighLimit[0]);
  r.S32Div(p + 18, 10, c.LowLimit[0]);

  // The limits of the further channels, read as the inverse of what the write sends back,
  // so that a read followed by a write returns the logger its own words: models 0x46-0x48
  // ten 16-bit words (channel 1 x10, channels 2-4 x1000), others 16-bit words unscaled.
  if (fiveChannel) {
    r.S16Div(p + 22, 10, c.HighLimit[1]);
    r.S16Div(p + 24, 10, c.LowLimit[1]);
    for (std::size_t ch = 2; ch <= 4; ++ch) {
      r.S16Div(p + 26 + 4 * (ch - 2), 1000, c.HighLimit[ch]);
      r.S16Div(p + 28 + 4 * (ch - 2), 1000, c.LowLimit[ch]);
    }
  } else {
    for (std::size_t ch = 1; ch <= 3; ++ch) {
      r.S16(p + 22 + 4 * (ch - 1), c.HighLimit[ch]);
      r.S16(p + 24 + 4 * (ch - 1), c.LowLimit[ch]);
    }
  }

  const std::size_t q = fiveChannel ? p + 38 : p + 34;
  switch (m) {
    case 0x40:
    case 0x81:
      for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(q + 2 * i, 10.0f, c.Offset[i]);
      break;
    case 0x41:
    case 0x42:
      r.S16Scaled(q, m == 0x41 ? 100.0f : 1000.0f, c.Offset[0]);
      for (std::size_t i = 1; i < 4; ++i) r.S16Scaled(q + 2 * i, 10.0f, c.Offset[i]);
      break;
    case 0x46:
    case 0x47:
    case 0x48:
      // Offsets 91-100 of the 101-byte reply, over the check code and the end bytes.
      r.S16Scaled(q, 10.0f, c.Offset[0]);
      r.S16Scaled(q + 2, 10.0f, c.Offset[1]);
      r.S16Scaled(q + 4, 1000.0f, c.Offset[2]);
      r.S16Scaled(q + 6, 1000.0f, c.Offset[3]);
      r.S16Scaled(q + 8, 10000.0f, c.Offset[4]);
      break;
    default:
      break;
  }
}

// --- KD10 family (types 5, 6) ----------------------------------------------------------------

// The fields that every KD10 form carries, from the log interval at `s` on.
void DecodeKd10Common(const ReplyReader& r, std::size_t s, LoggerConfig& c, LogDataSet& data) {
  r.U32(s, c.LogInterval);
  r.U32(s + 4, c.LogCount);
  r.S32Div(s + 8, 10, c.Capacity);
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(s + 12 + 2 * i, 10.0f, c.Offset[i]);
  if (r.U8(s + 18, c.TemperatureUnit)) FahrenheitChannelZero(c, data);
}

// Forms D (100 bytes) and E (101 bytes): the common fields, start mode and adjustment words.
void DecodeKd10WithAdjust(const ReplyReader& r, std::size_t s, LoggerConfig& c,
                          LogDataSet& data) {
  DecodeKd10Common(r, s, c, data);
  r.U8(s + 19, c.StartMode);
  r.S32(s + 20, c.StartParam);
  for (std::size_t i = 0; i < kAdjustWords; ++i) r.U16(s + 24 + 2 * i, c.AdjustTable[i]);
}

void DecodeKd10FormC(const ReplyReader& r, int loggerType, LoggerConfig& c, LogDataSet& data) {
  DecodeHead(r, 6, c);
  std::size_t s = 47;
  if (loggerType == 6) {
    r.Bytes(47, c.ModelText.data() + 6, 2);  // model characters 7 and 8
    c.HasSamplingField = true;
    r.U8(49, c.SamplingInterval);
    s = 50;
  } else if (c.HasSamplingField) {
    r.U8(47, c.SamplingInterval);
    s = 48;
  }
  DecodeKd10Common(r, s, c, data);
}

ConfigReplyStatus DecodeKd10(const ReplyReader& r, const ConfigDecodeInput& input,
                             LoggerConfig& c, LogDataSet& data, ConfigDecodeResult& result) {
  const std::size_t n = r.size();
  std::uint8_t model = 0;
  if (!r.U8(kModelOffset, model)) return ConfigReplyStatus::WrongLength;
  const bool ident47 = input.replyLength == 47;

  if (n == 71 && ident47 && model == 13) {  // form A
    c.DownloadVariant = kVariantA;
    DecodeHead(r, 6, c);
    DecodeKd10Common(r, 47, c, data);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 72 && ident47 && model == 2) {  // form B
    c.DownloadVariant = kVariantB;
    DecodeHead(r, 6, c);
    r.U8(47, c.SamplingInterval);
    DecodeKd10Common(r, 48, c, data);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 100) {  // form D
    if (ident47 && model == 13) {
      c.DownloadVariant = kVariantD;
    } else {
      result.loggerType = 6;
      c.HasSamplingField = true;
    }
    DecodeHead(r, 6, c);
    DecodeKd10WithAdjust(r, 47, c, data);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 101 && ident47 && model == 13) {  // form E
    c.DownloadVariant = kVariantE;
    DecodeHead(r, 6, c);
    r.U8(47, c.SamplingInterval);
    DecodeKd10WithAdjust(r, 48, c, data);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 74) {  // form C, as type 6
    result.loggerType = 6;
    DecodeKd10FormC(r, result.loggerType, c, data);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 71 || n == 72) {  // form C with the current type
    if (model == 22) result.showPv260Pane = true;
    DecodeKd10FormC(r, result.loggerType, c, data);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 76) return ConfigReplyStatus::Ignored;
  return ConfigReplyStatus::WrongLength;
}

bool OneOf(std::size_t n, std::initializer_list<std::size_t> lengths) {
  return std::find(lengths.begin(), lengths.end(), n) != lengths.end();
}

}  // namespace

ConfigDecodeResult ParseConfigReply(std::span<const std::uint8_t> reply,
                                    const ConfigDecodeInput& input, LoggerConfig& config,
                                    LogDataSet& data) {
  ConfigDecodeResult result;
  result.loggerType = input.loggerType;
  const ReplyReader r(reply);
  const std::size_t n = reply.size();
  ConfigReplyStatus status = ConfigReplyStatus::WrongLength;
  const auto decoded = [&status] { status = ConfigReplyStatus::Decoded; };

  switch (input.loggerType) {
    case 1:
    case 9:
    case 12: {
      const bool shortForm = n == 99 && input.loggerType != 12;
      // Type 1 takes 99, 101 and 121 bytes; type 9 99 and 101; type 12 only 101.
      const bool longForm = n == 101 || (n == 121 && input.loggerType == 1);
      if (shortForm) {
        DecodePv608Short(r, input.loggerType, config);
        decoded();
      } else if (longForm) {
        DecodePv608Long(r, config);
        decoded();
      }
      break;
    }
    case 13:
      if (n == 100) {
        DecodeKd40(r, false, config);
        decoded();
      }
      break;
    case 19:
      if (n == 101) {
        DecodeGas(r, config);
        decoded();
      } else if (n == 100) {
        DecodeKd40(r, true, config);
        decoded();
      }
      break;
    case 21:
      if (n == 98) {
        DecodeKd21(r, config);
        decoded();
      } else if (n == 100) {
        DecodeKd40(r, true, config);
        result.showGasPane = true;
        decoded();
      }
      break;
    case 7:
      if (OneOf(n, {110, 104, 100, 98})) {
        DecodeKd50(r, config, data);
        decoded();
      }
      break;
    case 2:
    case 3:
      if (input.loggerType == 2 || n == 76) {
        DecodePv270(r, config, data);
        decoded();
      }
      break;
    case 4:
      if (n == 79) {
        DecodePv9000(r, config);
        decoded();
      }
      break;
    case 16:
      DecodeKd22T2(r, config);
      decoded();
      break;
    case 17:
      if (OneOf(n, {121, 217, 218})) {
        DecodeKd22T8(r, config, data);
        decoded();
      }
      break;
    case 18:
      if (n == 71) {
        DecodePv260(r, config);
        decoded();
      }
      break;
    case 5:
    case 6:
      status = DecodeKd10(r, input, config, data, result);
      break;
    default:  // 8, 10 and types without a configuration reply
      break;
  }
  result.status = status;
  return result;
}

bool ParseRefreshIntervalReply(std::span<const std::uint8_t> reply, LoggerConfig& config) {
  if (reply.size() != 25 || reply[15] != 1) return false;
  config.SamplingInterval = reply[16];
  return true;
}

}  // namespace datrel
