// PV9000: type 4.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{4};

std::vector<ConfigForm> ConfigForms(const LoggerCodes&) {
  ConfigForm f{79, "PV9000", 6, false, {}};
  // The spots run without a gap from 47 to 73, so a changed width shifts all that follow.
  f.spots = {Text(47, Item::FirmwareText, 5), Byte(52, Item::SamplingInterval),
             Long(53, Item::LogInterval),     Long(57, Item::LogCount),
             Long(61, Item::Capacity),        Word(65, Item::Offset, 0, 10),
             Byte(67, Item::FireRate),        Byte(68, Item::TemperatureUnit),
             Byte(69, Item::StartMode),       Long(70, Item::StartParam)};
  return {f};
}

}  // namespace

// No record layout is set, because this family hands out its log as memory blocks of 2 bytes per
// sample and not as records.
const LoggerFamily kPv9000Family{
    .name = "pv9000",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    .writeForm = [](const LoggerCodes&, std::size_t) -> std::optional<WriteForm> {
      // The offset has the scale of 10 used in the configuration form, so a written value reads
      // back unchanged. Bytes 49 and 50, between the unit and the start mode, have no spot.
      return WriteForm{kNameOnlyHead, false, false,
                       {Byte(40, Item::SamplingInterval), Long(41, Item::LogInterval),
                        Word(45, Item::Offset, 0, 10), Byte(47, Item::FireRate),
                        Byte(48, Item::TemperatureUnit), Byte(51, Item::StartMode),
                        Long(52, Item::StartParam)}};
    },
    .download = Always<Dialect::Blocks2>,
    .deleteReplies = {0x5A, 0x5A},
};

}  // namespace datrel::sim
