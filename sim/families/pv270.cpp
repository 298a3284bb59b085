// PV270: types 2 and 3.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{2, 3};

std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  ConfigForm f{76, "PV270", 6, false, {}};
  f.spots = {Long(47, Item::LogInterval), Long(51, Item::LogCount),
             Long(55, Item::Capacity, codes.model == 0x0D ? 8 : 6)};
  Offsets(f.spots, 59, 3, 10);
  f.spots.insert(f.spots.end(), {Byte(65, Item::TemperatureUnit), Byte(66, Item::StartMode),
                                 Long(67, Item::StartParam)});
  return {f};
}

}  // namespace

const LoggerFamily kPv270Family{
    .name = "pv270",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
};

}  // namespace datrel::sim
