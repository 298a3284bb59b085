// KD10: types 5 and 6. The identification length and the model choose the forms.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{5, 6};
constexpr std::size_t kLongIdentification = 47;

ConfigForm Form(char form) {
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

std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  const bool longIdentification = codes.identLength == kLongIdentification;
  if (longIdentification && codes.model == 13) return {Form('A'), Form('D'), Form('E')};
  if (longIdentification && codes.model == 2) return {Form('B')};
  return {Form('C'), Form('D')};
}

// Name only; the frame's length tells whether it carries the sampling interval and the start.
std::optional<WriteForm> Write(const LoggerCodes&, std::size_t length) {
  const bool sampling = length == 57 || length == 62;
  const bool start = length == 61 || length == 62;
  if (!sampling && !start && length != 56) return std::nullopt;
  WriteForm w{kNameOnlyHead, false, false, {}};
  Spots& s = w.spots;
  std::size_t at = 40;
  if (sampling) s.push_back(Byte(at++, Item::SamplingInterval));
  s.push_back(Long(at, Item::LogInterval));
  Offsets(s, at + 4, 3, 10);
  s.push_back(Byte(at + 10, Item::TemperatureUnit));
  if (start) s.insert(s.end(), {Byte(at + 11, Item::StartMode), Long(at + 12, Item::StartParam)});
  return w;
}

// Type 6 sends memory blocks, unless its configuration came in form B.
Dialect Download(const LoggerCodes& codes, int downloadVariant) {
  if (codes.loggerType == 5 || downloadVariant == kVariantB) return Dialect::StreamFrames;
  return Dialect::Blocks4;
}

}  // namespace

const LoggerFamily kKd10Family{
    .name = "kd10",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    .writeForm = Write,
    .download = Download,
    .records = [](const LoggerCodes&) {
      return RecordLayout{10, {{4, Kind::I16, 0, 1, 1}, {6, Kind::I16, 1, 1, 1}}};
    },
    .deleteReplies = {0x5A, 0x5A},
};

}  // namespace datrel::sim
