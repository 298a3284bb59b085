#include "sim/config_forms.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "protocol/frame.h"

namespace datrel::sim {

namespace {

constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kModelOffset = 40;
constexpr std::size_t kModelTextOffset = 41;
constexpr std::size_t kStatusOffset = kDataOffset;
constexpr std::size_t kTrailerSize = 5;  // check code and tail
constexpr double kMaxWireValue = 1e18;   // far beyond 4 bytes, well inside long long

using Spots = std::vector<Spot>;

Spot Byte(std::size_t offset, Item item, std::size_t index = 0) {
  return {offset, item, 1, 1, index};
}
Spot Word(std::size_t offset, Item item, std::size_t index = 0, int scale = 1) {
  return {offset, item, 2, scale, index};
}
Spot Long(std::size_t offset, Item item, int scale = 1, std::size_t index = 0) {
  return {offset, item, 4, scale, index};
}
Spot Text(std::size_t offset, Item item, std::size_t width, std::size_t index = 0) {
  return {offset, item, width, 1, index};
}

// `count` items of one kind, `width` bytes each, from `first` on.
void Run(Spots& s, std::size_t first, Item item, std::size_t fromIndex, std::size_t count,
         std::size_t width, int scale) {
  for (std::size_t i = 0; i < count; ++i) {
    s.push_back({first + i * width, item, width, scale, fromIndex + i});
  }
}
void Offsets(Spots& s, std::size_t first, std::size_t count, int scale) {
  Run(s, first, Item::Offset, 0, count, 2, scale);
}
// High and low limit pairs of channels [from, to), 2 bytes each.
void LimitPairs(Spots& s, std::size_t first, std::size_t from, std::size_t to, int scale = 1) {
  for (std::size_t ch = from; ch < to; ++ch) {
    s.push_back(Word(first, Item::HighLimit, ch, scale));
    s.push_back(Word(first + 2, Item::LowLimit, ch, scale));
    first += 4;
  }
}

// --- PV608 family (types 1, 9, 12) ---

ConfigForm Pv608Short(int type) {
  ConfigForm f{99, type == 1 ? "type 1" : "type 9", 6, false, {}};
  Spots& s = f.spots;
  s = {Text(47, Item::FirmwareText, 5),
       Byte(52, Item::SamplingInterval),
       Long(53, Item::LogInterval),
       Long(57, Item::LogCount),
       Long(61, Item::Capacity, type == 1 ? 14 : 1),
       Byte(65, Item::ManuCount)};
  if (type == 1) {
    // The first pair is 4 bytes wide here.
    s.push_back(Long(66, Item::HighLimit));
    s.push_back(Long(70, Item::LowLimit));
    LimitPairs(s, 74, 1, 4);
    Offsets(s, 86, 4, 10);
  } else {
    LimitPairs(s, 66, 0, 4);
    Offsets(s, 82, 4, 10);
  }
  return f;
}

int Pv608LongCapacityScale(std::uint8_t model) {
  if (model == 0x33 || model == 0x35) return 16;
  if (model == 0x32 || model == 0x36) return 1;
  return 14;
}

ConfigForm Pv608Long(std::size_t length, std::uint8_t model) {
  ConfigForm f{length, "8 model characters", 8, false, {}};
  f.spots = {Text(49, Item::FirmwareText, 5),
             Byte(54, Item::SamplingInterval),
             Long(55, Item::LogInterval),
             Long(59, Item::LogCount),
             Long(63, Item::Capacity, Pv608LongCapacityScale(model)),
             Byte(67, Item::ManuCount)};
  Offsets(f.spots, model == 0x32 ? 84 : 88, 4, model == 0x36 ? 100 : 10);
  return f;
}

std::vector<ConfigForm> Pv608Forms(int type, std::size_t, std::uint8_t model) {
  if (type == 12) return {Pv608Long(101, model)};
  if (type == 9) return {Pv608Short(9), Pv608Long(101, model)};
  return {Pv608Short(1), Pv608Long(101, model), Pv608Long(121, model)};
}

// The 100-byte form that GAS and KD21 loggers share with the KD40.
ConfigForm Kd40Like(std::uint8_t model) {
  ConfigForm f{100, "KD40 layout", 8, false, {}};
  f.spots = {Text(49, Item::FirmwareText, 5), Byte(54, Item::SamplingInterval),
             Long(55, Item::LogInterval), Long(59, Item::LogCount), Long(63, Item::Capacity)};
  Offsets(f.spots, 87, 4, model == 0x39 ? 10 : 100);
  return f;
}

// --- single-form families ---

std::vector<ConfigForm> Pv270Forms(int, std::size_t, std::uint8_t model) {
  ConfigForm f{76, "PV270", 6, false, {}};
  f.spots = {Long(47, Item::LogInterval), Long(51, Item::LogCount),
             Long(55, Item::Capacity, model == 0x0D ? 8 : 6)};
  Offsets(f.spots, 59, 3, 10);
  f.spots.insert(f.spots.end(), {Byte(65, Item::TemperatureUnit), Byte(66, Item::StartMode),
                                 Long(67, Item::StartParam)});
  return {f};
}

std::vector<ConfigForm> Pv9000Forms(int, std::size_t, std::uint8_t) {
  ConfigForm f{79, "PV9000", 6, false, {}};
  f.spots = {Text(47, Item::FirmwareText, 5), Byte(52, Item::SamplingInterval),
             Long(53, Item::LogInterval),     Long(57, Item::LogCount),
             Long(61, Item::Capacity),        Word(65, Item::Offset, 0, 10),
             Byte(67, Item::FireRate),        Byte(68, Item::TemperatureUnit),
             Byte(69, Item::StartMode),       Long(70, Item::StartParam)};
  return {f};
}

std::vector<ConfigForm> Pv260Forms(int, std::size_t, std::uint8_t) {
  ConfigForm f{71, "PV260", 6, false, {}};
  f.spots = {Long(47, Item::LogInterval), Long(51, Item::LogCount), Long(55, Item::Capacity, 10),
             Word(59, Item::Offset, 0, 10)};
  return {f};
}

std::vector<ConfigForm> Kd22t2Forms(int, std::size_t, std::uint8_t) {
  // The PC side reads up to the second name and takes any length.
  ConfigForm f{115, "KD22-T2", 8, false, {}};
  f.spots = {Byte(49, Item::SamplingInterval), Long(50, Item::LogInterval),
             Long(54, Item::LogCount), Long(58, Item::Capacity, 10)};
  Offsets(f.spots, 62, 3, 10);
  f.spots.insert(f.spots.end(), {Byte(68, Item::TemperatureUnit), Byte(69, Item::StartMode),
                                 Long(70, Item::StartParam), Text(78, Item::ChannelName, 16, 0),
                                 Text(94, Item::ChannelName, 16, 1)});
  return {f};
}

ConfigForm Kd22t8(std::size_t length) {
  ConfigForm f{length, "KD22-T8", 8, false, {Text(49, Item::FirmwareText, 5)}};
  Spots& s = f.spots;
  // The 218-byte form puts the unit first and shifts the rest by one.
  const std::size_t shift = length == 218 ? 1 : 0;
  if (shift != 0) s.push_back(Byte(54, Item::TemperatureUnit));
  s.insert(s.end(), {Byte(54 + shift, Item::SamplingInterval), Long(55 + shift, Item::LogInterval),
                     Long(59 + shift, Item::LogCount), Long(63 + shift, Item::Capacity)});
  if (length == 121) {
    Offsets(s, 100, 8, 10);
  } else {
    Offsets(s, 68 + shift, 8, 10);
    Run(s, 84 + shift, Item::ChannelName, 0, 8, kChannelNameSize, 1);
  }
  return f;
}

std::vector<ConfigForm> Kd22t8Forms(int, std::size_t, std::uint8_t) {
  return {Kd22t8(217), Kd22t8(218), Kd22t8(121)};
}

std::vector<ConfigForm> Kd21Forms(int, std::size_t, std::uint8_t model) {
  ConfigForm f{98, "KD21", 6, false, {}};
  f.spots = {
      Text(47, Item::FirmwareText, 5),  Byte(52, Item::KD21ModeByte), Byte(53, Item::BatteryLow),
      Byte(54, Item::SamplingInterval), Long(55, Item::LogInterval),  Byte(59, Item::DownMode),
      Byte(60, Item::LogStartMode),     Byte(61, Item::StopMode),     Long(62, Item::StartDelay),
      Long(66, Item::LogCount),         Long(70, Item::Capacity, 12), Byte(74, Item::AlarmSwitch),
      Byte(75, Item::LcdSwitch),        Byte(76, Item::PowerMode),    Long(77, Item::HighLimit),
      Long(81, Item::LowLimit),         Word(85, Item::HighLimit, 1), Word(87, Item::LowLimit, 1),
      Word(89, Item::Offset, 0),        Word(91, Item::Offset, 1)};
  return {f, Kd40Like(model)};
}

// --- KD50 (type 7): a common part, then by length and model ---

ConfigForm Kd50(std::size_t length, std::uint8_t model) {
  ConfigForm f{length, "KD50", 6, false, {}};
  Spots& s = f.spots;
  s = {Text(47, Item::FirmwareText, 5),  Byte(52, Item::OperationMode), Byte(53, Item::BatteryLow),
       Byte(54, Item::SamplingInterval), Long(55, Item::LogInterval),   Byte(59, Item::DownMode),
       Byte(60, Item::LogStartMode),     Byte(61, Item::StopMode),      Long(62, Item::StartDelay),
       Long(66, Item::LogCount),         Long(70, Item::Capacity, 12),  Byte(74, Item::AlarmSwitch),
       Byte(75, Item::LcdSwitch),        Byte(76, Item::PowerMode)};
  // The model-specific tails belong to the 100- and 104-byte replies only.
  const bool byModel = length == 100 || length == 104;
  if (byModel && model == 0x30) {
    LimitPairs(s, 77, 0, 3);
    Run(s, 89, Item::Offset, 0, 3, 1, 1);
    return f;
  }
  s.insert(s.end(), {Long(77, Item::HighLimit), Long(81, Item::LowLimit),
                     Word(85, Item::HighLimit, 1), Word(87, Item::LowLimit, 1)});
  if (length == 110) {
    Offsets(s, 89, 8, 1);
  } else if (byModel && model == 0x45) {
    Offsets(s, 89, 2, 1);
    LimitPairs(s, 93, 2, 4);
    Run(s, 101, Item::Offset, 2, 2, 2, 1);
  } else if (byModel && (model == 0x42 || model == 8)) {
    LimitPairs(s, 89, 2, 3);
    if (model == 0x42) Offsets(s, 93, 3, 1);
  } else {
    Offsets(s, 89, 2, 1);
    if (byModel && model == 0x4C) s.push_back(Word(93, Item::AuxValue));
  }
  f.utf16Name = length == 98 && (model == 0x4A || model == 0x4B || model == 0x4D);
  return f;
}

std::vector<ConfigForm> Kd50Forms(int, std::size_t, std::uint8_t model) {
  const bool shortForm = model == 0x49 || model == 0x4A || model == 0x4D;
  std::vector<ConfigForm> forms{Kd50(100, model), Kd50(104, model), Kd50(110, model),
                                Kd50(98, model)};
  if (shortForm) std::rotate(forms.begin(), forms.end() - 1, forms.end());
  return forms;
}

// --- GAS (type 19) ---

ConfigForm Gas101(std::uint8_t model) {
  const bool sixChars = model >= 0x46 && model <= 0x48;
  ConfigForm f{101, "GAS", sixChars ? 6u : 8u, false, {}};
  Spots& s = f.spots;
  const std::size_t p = sixChars ? 53 : 54;
  s = {Text(sixChars ? 47 : 49, Item::FirmwareText, 5),
       Byte(p, Item::SamplingInterval),
       Long(p + 1, Item::LogInterval),
       Long(p + 5, Item::LogCount),
       Long(p + 9, Item::Capacity),
       Byte(p + 13, Item::ManuCount),
       Long(p + 14, Item::HighLimit, 10),
       Long(p + 18, Item::LowLimit, 10)};
  // The further channels' limits in the order and scale the write sends them.
  if (sixChars) {
    LimitPairs(s, p + 22, 1, 2, 10);
    LimitPairs(s, p + 26, 2, 5, 1000);
  } else {
    LimitPairs(s, p + 22, 1, 4);
  }
  const std::size_t q = sixChars ? p + 38 : p + 34;
  if (model == 0x40 || model == 0x81) {
    Offsets(s, q, 4, 10);
  } else if (model == 0x41 || model == 0x42) {
    s.push_back(Word(q, Item::Offset, 0, model == 0x41 ? 100 : 1000));
    Run(s, q + 2, Item::Offset, 1, 3, 2, 10);
  } else if (sixChars) {
    Offsets(s, q, 2, 10);
    Run(s, q + 4, Item::Offset, 2, 2, 2, 1000);
    s.push_back(Word(q + 8, Item::Offset, 4, 10000));
  }
  return f;
}

std::vector<ConfigForm> GasForms(int, std::size_t, std::uint8_t model) {
  return {Gas101(model), Kd40Like(model)};
}

// --- KD10 family (types 5, 6): identification length and model choose the forms ---

ConfigForm Kd10(char form) {
  // Field offsets of forms A to E from the first one after the model text.
  ConfigForm f{0, {}, 6, false, {}};
  Spots& s = f.spots;
  std::size_t at = 47;
  const bool sampling = form == 'B' || form == 'C' || form == 'E';
  switch (form) {
    case 'A': f.length = 71, f.label = "A"; break;
    case 'B': f.length = 72, f.label = "B"; break;
    // Form C comes to a type-6 side: two more model characters before the fields.
    case 'C': f.length = 74, f.label = "C", f.modelTextSize = 8, at = 49; break;
    case 'D': f.length = 100, f.label = "D"; break;
    default: f.length = 101, f.label = "E"; break;
  }
  if (sampling) s.push_back(Byte(at++, Item::SamplingInterval));
  s.insert(s.end(), {Long(at, Item::LogInterval), Long(at + 4, Item::LogCount),
                     Long(at + 8, Item::Capacity, 10)});
  Offsets(s, at + 12, 3, 10);
  s.push_back(Byte(at + 18, Item::TemperatureUnit));
  if (form == 'D' || form == 'E') {
    s.insert(s.end(), {Byte(at + 19, Item::StartMode), Long(at + 20, Item::StartParam)});
    Run(s, at + 24, Item::AdjustWord, 0, kAdjustWords, 2, 1);
  }
  return f;
}

std::vector<ConfigForm> Kd10Forms(int, std::size_t ident, std::uint8_t model) {
  if (ident == 47 && model == 13) return {Kd10('A'), Kd10('D'), Kd10('E')};
  if (ident == 47 && model == 2) return {Kd10('B')};
  return {Kd10('C'), Kd10('D')};
}

using FormsFn = std::vector<ConfigForm> (*)(int, std::size_t, std::uint8_t);
struct FamilyRow {
  int loggerType;
  FormsFn forms;
};
constexpr FamilyRow kFamilies[]{
    {1, Pv608Forms},   {9, Pv608Forms},  {12, Pv608Forms}, {2, Pv270Forms}, {3, Pv270Forms},
    {4, Pv9000Forms},  {5, Kd10Forms},   {6, Kd10Forms},   {7, Kd50Forms},  {16, Kd22t2Forms},
    {17, Kd22t8Forms}, {18, Pv260Forms}, {19, GasForms},   {21, Kd21Forms},
};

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

struct IconvCloser {
  void operator()(void* cd) const { ::iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

std::vector<ConfigForm> ConfigForms(int loggerType, std::size_t identLength, std::uint8_t model) {
  for (const FamilyRow& row : kFamilies) {
    if (row.loggerType == loggerType) return row.forms(loggerType, identLength, model);
  }
  return {};
}

std::array<std::uint8_t, kNameSize> Utf16Name(std::span<const std::uint8_t> name) {
  std::array<std::uint8_t, kNameSize> out{};
  const auto used = name.first(std::min(name.size(), kNameSize));
  std::string in(used.begin(), std::find(used.begin(), used.end(), 0));
  const iconv_t cd = ::iconv_open("UTF-16LE", "CP936");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  const std::unique_ptr<void, IconvCloser> guard(cd);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  // A full output or a byte that does not convert ends the text where it got to.
  ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  return out;
}

std::vector<std::uint8_t> EncodeConfigData(const ConfigForm& form, const ConfigRecord& record,
                                           std::uint8_t model, std::uint8_t status) {
  const std::size_t length = std::max(form.length, kFrameOverhead);
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  const std::size_t end = length - kTrailerSize;  // frame offset of the check code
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
        put(spot.offset + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
      }
      continue;
    }
    // Clamped so that an absurd float from the command line stays a defined integer.
    const double value = std::clamp(ValueOf(record.Config(), spot.item, spot.index) * spot.scale,
                                    -kMaxWireValue, kMaxWireValue);
    const auto bits = static_cast<std::uint64_t>(std::llround(value));
    for (std::size_t i = 0; i < spot.width; ++i) {
      put(spot.offset + i, static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  return data;
}

}  // namespace datrel::sim
