/*
 * Translates between a configuration record and its bytes in a frame, in both directions: a
 * received write frame is decoded into the record, and the data of a read reply is built from it.
 * Both directions walk the form's list of spots, which place an item at a frame offset with a
 * width and a scale, and reach the record's numbers through a pair of matching switches. Numbers
 * are little-endian integers on the wire and pass through double on the way. The logger name and
 * the model text lie outside the spots and are handled separately.
 */
#include "sim/config_forms.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/codepage.h"
#include "wire/frame.h"

namespace datrel::sim {

namespace {

// Offsets in this code count from the start of the frame, not of its data. In a write that carries
// a model text, that text stands here and the name stands at the form's own nameOffset.
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kModelOffset = 40;
constexpr std::size_t kModelTextOffset = 41;
constexpr std::size_t kStatusOffset = kDataOffset;
constexpr std::size_t kTrailerSize = 5;  // check code and tail
constexpr double kMaxWireValue = 1e18;   // far beyond 4 bytes, well inside long long

// A new numeric Item needs a case here and in SetValue, or it is sent as 0 and ignored when
// written. The two text items give 0 because they go through TextOf. An index beyond the array
// throws from at().
double ValueOf(const LoggerConfig& c, Item item, std::size_t i) {
  switch (item) {
    case Item::KD21ModeByte: return c.KD21ModeByte;
    case Item::OperationMode: return c.OperationMode;
    case Item::BatteryLow: return c.BatteryLow;
    case Item::SamplingInterval: return c.SamplingInterval;
    case Item::LogInterval: return c.LogInterval;
    case Item::DownMode: return c.DownMode;
    case Item::LogStartMode: return c.LogStartMode;
    case Item::StopMode: return c.StopMode;
    case Item::StartDelay: return c.StartDelay;
    case Item::LogCount: return c.LogCount;
    case Item::Capacity: return c.Capacity;
    case Item::ManuCount: return c.ManuCount;
    case Item::AlarmSwitch: return c.AlarmSwitch;
    case Item::LcdSwitch: return c.LcdSwitch;
    case Item::PowerMode: return c.PowerMode;
    case Item::TemperatureUnit: return c.TemperatureUnit;
    case Item::FireRate: return c.FireRate;
    case Item::StartMode: return c.StartMode;
    case Item::StartParam: return c.StartParam;
    case Item::Offset: return c.Offset.at(i);
    case Item::HighLimit: return c.HighLimit.at(i);
    case Item::LowLimit: return c.LowLimit.at(i);
    case Item::AuxValue: return c.AuxValue;
    case Item::AdjustWord: return c.AdjustTable.at(i);
    case Item::FirmwareText:
    case Item::ChannelName: break;
  }
  return 0;
}

// Asked only when decoding. Encoding needs no such list, as the low bytes of a negative number
// already carry its sign.
bool IsSigned(Item item) {
  switch (item) {
    case Item::Offset:
    case Item::HighLimit:
    case Item::LowLimit:
    case Item::StartDelay:
    case Item::StartParam:
    case Item::AuxValue: return true;
    default: return false;
  }
}

// Takes the target type from the member, so SetValue need not name it. An integer member loses the
// fraction, and the value must fit the member's type.
template <typename T>
void Store(T& member, double value) {
  member = static_cast<T>(value);
}

// The reverse of ValueOf, with the value already divided by the spot's scale. The text items do
// nothing here; DecodeConfigWrite deals with them before it calls this.
void SetValue(LoggerConfig& c, Item item, std::size_t i, double v) {
  switch (item) {
    case Item::KD21ModeByte: return Store(c.KD21ModeByte, v);
    case Item::OperationMode: return Store(c.OperationMode, v);
    case Item::BatteryLow: return Store(c.BatteryLow, v);
    case Item::SamplingInterval: return Store(c.SamplingInterval, v);
    case Item::LogInterval: return Store(c.LogInterval, v);
    case Item::DownMode: return Store(c.DownMode, v);
    case Item::LogStartMode: return Store(c.LogStartMode, v);
    case Item::StopMode: return Store(c.StopMode, v);
    case Item::StartDelay: return Store(c.StartDelay, v);
    case Item::LogCount: return Store(c.LogCount, v);
    case Item::Capacity: return Store(c.Capacity, v);
    case Item::ManuCount: return Store(c.ManuCount, v);
    case Item::AlarmSwitch: return Store(c.AlarmSwitch, v);
    case Item::LcdSwitch: return Store(c.LcdSwitch, v);
    case Item::PowerMode: return Store(c.PowerMode, v);
    case Item::TemperatureUnit: return Store(c.TemperatureUnit, v);
    case Item::FireRate: return Store(c.FireRate, v);
    case Item::StartMode: return Store(c.StartMode, v);
    case Item::StartParam: return Store(c.StartParam, v);
    case Item::Offset: return Store(c.Offset.at(i), v);
    case Item::HighLimit: return Store(c.HighLimit.at(i), v);
    case Item::LowLimit: return Store(c.LowLimit.at(i), v);
    case Item::AuxValue: return Store(c.AuxValue, v);
    case Item::AdjustWord: return Store(c.AdjustTable.at(i), v);
    case Item::FirmwareText:
    case Item::ChannelName: return;
  }
}

// Converts as much of `in` as fits into `out`: a full output or a byte that does not convert
// ends the text where it got to.
void ConvertInto(const char* to, const char* from, std::string in, std::array<std::uint8_t, kNameSize>& out) {
  const IconvConverter converter(to, from);
  // Leaves out as the caller filled it. Both callers pass zeros, which is also where the padding
  // behind a short text comes from.
  if (!converter.valid()) return;
  // iconv wants a writable pointer and moves it along, which is why in is taken by value.
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  ::iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft);
}

// The 24 name bytes from UTF-16LE into code page 936, NUL-padded.
std::array<std::uint8_t, kNameSize> NameFromUtf16(std::span<const std::uint8_t> wire) {
  std::array<std::uint8_t, kNameSize> out{};
  std::string in;
  // The text ends at a zero pair and not at a zero byte, since plain letters have a zero high
  // byte: "A" is 41 00. An odd byte at the end is ignored.
  for (std::size_t i = 0; i + 1 < wire.size() && (wire[i] != 0 || wire[i + 1] != 0); i += 2) {
    in.push_back(static_cast<char>(wire[i]));
    in.push_back(static_cast<char>(wire[i + 1]));
  }
  ConvertInto("CP936", "UTF-16LE", in, out);
  return out;
}

// Meant for the two text items only: anything but FirmwareText is looked up as a channel name. The
// firmware text comes with its whole array, and the index matters only for channel names.
std::string TextOf(const ConfigRecord& r, Item item, std::size_t i) {
  const LoggerIdentity& id = r.Identity();
  if (item == Item::FirmwareText) return {id.FirmwareText.begin(), id.FirmwareText.end()};
  return id.ConfigChannelName.at(i);
}

}  // namespace

// The reverse of NameFromUtf16. Each character takes two bytes, so the 24 bytes hold at most 12
// and a longer name is cut there. Naming the byte order keeps iconv from putting a byte order mark
// in front.
std::array<std::uint8_t, kNameSize> Utf16Name(std::span<const std::uint8_t> name) {
  std::array<std::uint8_t, kNameSize> out{};
  const auto used = name.first(std::min(name.size(), kNameSize));
  std::string in(used.begin(), std::find(used.begin(), used.end(), 0));
  ConvertInto("UTF-16LE", "CP936", in, out);
  return out;
}

void DecodeConfigWrite(const WriteForm& form, std::span<const std::uint8_t> frame, ConfigRecord& record) {
  // A frame that cannot hold the name and the trailer is ignored as a whole, and the record stays
  // as it was.
  if (frame.size() < form.nameOffset + kNameSize + kTrailerSize) return;
  const std::size_t end = frame.size() - kTrailerSize;  // the check code
  const auto name = frame.subspan(form.nameOffset, kNameSize);
  auto& kept = record.Identity().Name;
  // Cleared over its full length first, so nothing of a longer earlier name remains behind the new
  // one.
  std::fill(kept.begin(), kept.end(), 0);
  if (form.utf16Name) {
    const auto converted = NameFromUtf16(name);
    std::copy(converted.begin(), converted.end(), kept.begin());
  } else {
    std::copy(name.begin(), name.end(), kept.begin());
  }
  if (form.modelText) {
    const auto text = frame.subspan(kNameOffset, kModelTextSize);
    std::copy(text.begin(), text.end(), record.Config().ModelText.begin());
  }
  for (const Spot& spot : form.spots) {
    // A spot that would reach into the check code is skipped, so its field keeps the old value
    // when the frame is shorter than the form.
    if (spot.offset + spot.width > end) continue;
    const auto bytes = frame.subspan(spot.offset, spot.width);
    if (spot.item == Item::ChannelName) {
      record.Identity().ConfigChannelName.at(spot.index) =
          std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
      continue;
    }
    // A write does not change the firmware text; it is only sent in replies.
    if (spot.item == Item::FirmwareText) continue;
    std::uint64_t bits = 0;
    // The lowest byte comes first: 2C 01 gives 0x012C = 300. Each byte is widened before the
    // shift, which would otherwise overflow an int.
    for (std::size_t i = 0; i < spot.width; ++i) bits |= std::uint64_t{bytes[i]} << (8 * i);
    auto value = static_cast<double>(bits);
    // Wider numbers of signed fields come back with their sign; a byte is taken as it is.
    const unsigned width = static_cast<unsigned>(8 * spot.width);
    if (IsSigned(spot.item) && spot.width > 1 && (bits >> (width - 1)) != 0) {
      // With two bytes and a scale of 10, F1 FF reads as 65521; less 65536 that is -15, and the
      // division below makes it -1.5.
      value -= std::ldexp(1.0, static_cast<int>(width));
    }
    SetValue(record.Config(), spot.item, spot.index, value / spot.scale);
  }
}

// Returns only the data between the frame's head and its check code. Spots are written after the
// fixed fields, so a spot that overlaps one of them wins.
std::vector<std::uint8_t> EncodeConfigData(const ConfigForm& form, const ConfigRecord& record,
                                           std::uint8_t model, std::uint8_t status) {
  // Keeps the subtraction below from wrapping around when a form's length is smaller than the
  // frame overhead.
  const std::size_t length = std::max(form.length, kFrameOverhead);
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  const std::size_t end = length - kTrailerSize;  // frame offset of the check code
  // Turns a frame offset into a data index and drops whatever falls outside the data. A short form
  // thus simply loses the fields beyond its end, with no checks at the places that write.
  auto put = [&](std::size_t offset, std::uint8_t value) {
    if (offset >= kDataOffset && offset < end) data[offset - kDataOffset] = value;
  };
  auto putBytes = [&](std::size_t offset, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) put(offset + i, bytes[i]);
  };

  put(kStatusOffset, status);
  const auto& name = record.Identity().Name;
  if (form.utf16Name) {
    putBytes(kNameOffset, Utf16Name(name));
  } else {
    putBytes(kNameOffset, std::span(name).first(kNameSize));
  }
  put(kModelOffset, model);
  putBytes(kModelTextOffset, std::span(record.Config().ModelText).first(form.modelTextSize));

  for (const Spot& spot : form.spots) {
    if (spot.item == Item::FirmwareText || spot.item == Item::ChannelName) {
      const std::string text = TextOf(record, spot.item, spot.index);
      for (std::size_t i = 0; i < spot.width; ++i) {
        // A short text is filled up with zeros to the spot's width, and a longer one is cut.
        put(spot.offset + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
      }
      continue;
    }
    // Clamped so that an absurd float from the command line stays a defined integer.
    const double value = std::clamp(ValueOf(record.Config(), spot.item, spot.index) * spot.scale,
                                    -kMaxWireValue, kMaxWireValue);
    // Rounds to nearest, so that a float a hair below a whole number after scaling does not lose
    // one. A negative value turns into its two's complement: -15 sends F1 FF in two bytes, which
    // DecodeConfigWrite reads back as -15.
    const auto bits = static_cast<std::uint64_t>(std::llround(value));
    for (std::size_t i = 0; i < spot.width; ++i) {
      // Bytes above the spot's width are left out, so 70000 in a spot of two bytes goes out as
      // 4464.
      put(spot.offset + i, static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  return data;
}

}  // namespace datrel::sim
