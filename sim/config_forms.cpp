/*
 * Turns the logger's stored configuration into the data bytes of its configuration reply.
 * EncodeConfigData starts from a zeroed buffer sized by the form, writes the status, name, model
 * code and model text at fixed places, then walks the form's spots. A spot gets its number from
 * ValueOf or its text from TextOf and is laid down byte by byte. Offsets count from the frame
 * start, while the buffer begins at kDataOffset.
 */
#include "sim/config_forms.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/codepage.h"
#include "wire/frame.h"

namespace datrel::sim {

namespace {

constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kModelOffset = 40;
constexpr std::size_t kModelTextOffset = 41;
constexpr std::size_t kStatusOffset = kDataOffset;
constexpr std::size_t kTrailerSize = 5;  // check code and tail
constexpr double kMaxWireValue = 1e18;   // far beyond 4 bytes, well inside long long

// Scalar items ignore `i`. Array items go through at(), so a spot whose index lies past the array
// throws std::out_of_range. The two text items give 0 because EncodeConfigData sends them to
// TextOf before it gets here.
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

std::string TextOf(const ConfigRecord& r, Item item, std::size_t i) {
  const LoggerIdentity& id = r.Identity();
  if (item == Item::FirmwareText) return {id.FirmwareText.begin(), id.FirmwareText.end()};
  return id.ConfigChannelName.at(i);
}

}  // namespace

std::array<std::uint8_t, kNameSize> Utf16Name(std::span<const std::uint8_t> name) {
  std::array<std::uint8_t, kNameSize> out{};
  const auto used = name.first(std::min(name.size(), kNameSize));
  // iconv takes a writable input pointer, hence the copy; bytes after the first NUL stay behind.
  std::string in(used.begin(), std::find(used.begin(), used.end(), 0));
  const IconvConverter converter("UTF-16LE", "CP936");
  if (!converter.valid()) return out;
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  // A full output or a byte that does not convert ends the text where it got to.
  ::iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft);
  // `out` began zeroed, so whatever iconv did not fill is the padding: "AB" gives 41 00 42 00 and
  // twenty NULs.
  return out;
}

std::vector<std::uint8_t> EncodeConfigData(const ConfigForm& form, const ConfigRecord& record,
                                           std::uint8_t model, std::uint8_t status) {
  // A length below the overhead would make the unsigned subtraction wrap; raised to the overhead
  // it gives empty data.
  const std::size_t length = std::max(form.length, kFrameOverhead);
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  const std::size_t end = length - kTrailerSize;  // frame offset of the check code
  auto put = [&](std::size_t offset, std::uint8_t value) {
    // Checked per byte: a two-byte spot starting at end - 1 keeps its low byte and loses the high
    // one.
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
  // first() needs a count within the array, so modelTextSize must not exceed the size of
  // ModelText.
  putBytes(kModelTextOffset, std::span(record.Config().ModelText).first(form.modelTextSize));

  // Spots are written after the fixed fields, so a spot that overlaps the name or the model wins.
  for (const Spot& spot : form.spots) {
    if (spot.item == Item::FirmwareText || spot.item == Item::ChannelName) {
      const std::string text = TextOf(record, spot.item, spot.index);
      for (std::size_t i = 0; i < spot.width; ++i) {
        put(spot.offset + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
      }
      continue;
    }
    // Clamped so that an absurd float from the command line stays a defined integer.
    const double value = std::clamp(ValueOf(record.Config(), spot.item, spot.index) * spot.scale,
                                    -kMaxWireValue, kMaxWireValue);
    // Negative values go out as two's complement cut to the width: an Offset of -0.3 with scale 10
    // rounds to -3, which width 2 sends as FD FF.
    const auto bits = static_cast<std::uint64_t>(std::llround(value));
    for (std::size_t i = 0; i < spot.width; ++i) {
      put(spot.offset + i, static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  return data;
}

}  // namespace datrel::sim
