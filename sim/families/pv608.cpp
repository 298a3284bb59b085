// PV608: types 1, 9 and 12; the PC side drops what a type-10 logger sends.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{1, 9, 10, 12};
constexpr int kIgnoredTypes[]{10};

bool IsType1(const LoggerCodes& codes) { return codes.loggerType == 1; }

ConfigForm ShortForm(const LoggerCodes& codes) {
  const bool type1 = IsType1(codes);
  ConfigForm f{99, type1 ? "type 1" : "type 9", 6, false, {}};
  Spots& s = f.spots;
  s = {Text(47, Item::FirmwareText, 5),
       Byte(52, Item::SamplingInterval),
       Long(53, Item::LogInterval),
       Long(57, Item::LogCount),
       Long(61, Item::Capacity, type1 ? 14 : 1),
       Byte(65, Item::ManuCount)};
  if (type1) {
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

int LongFormCapacityScale(std::uint8_t model) {
  if (model == 0x33 || model == 0x35) return 16;
  if (model == 0x32 || model == 0x36) return 1;
  return 14;
}

ConfigForm LongForm(std::size_t length, std::uint8_t model) {
  ConfigForm f{length, "8 model characters", 8, false, {}};
  f.spots = {Text(49, Item::FirmwareText, 5),
             Byte(54, Item::SamplingInterval),
             Long(55, Item::LogInterval),
             Long(59, Item::LogCount),
             Long(63, Item::Capacity, LongFormCapacityScale(model)),
             Byte(67, Item::ManuCount)};
  Offsets(f.spots, model == 0x32 ? 84 : 88, 4, model == 0x36 ? 100 : 10);
  return f;
}

std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  if (codes.loggerType == 12) return {LongForm(101, codes.model)};
  if (codes.loggerType == 9) return {ShortForm(codes), LongForm(101, codes.model)};
  return {ShortForm(codes), LongForm(101, codes.model), LongForm(121, codes.model)};
}

}  // namespace

const LoggerFamily kPv608Family{
    .name = "pv608",
    .loggerTypes = kTypes,
    .ignoredTypes = kIgnoredTypes,
    .configForms = ConfigForms,
};

}  // namespace datrel::sim
