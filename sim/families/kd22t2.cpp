// KD22-T2: type 16.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"

namespace datrel::sim {

namespace {

// Describes the type 16 logger with one configuration form, a single-frame download and two-value
// records. Manual logs and realtime are left at the family defaults, so a realtime request gets no
// reply.
constexpr int kTypes[]{16};

std::vector<ConfigForm> ConfigForms(const LoggerCodes&) {
  // The PC side reads up to the second name and takes any length.
  ConfigForm f{115, "KD22-T2", 8, false, {}};
  f.spots = {Byte(49, Item::SamplingInterval), Long(50, Item::LogInterval),
             Long(54, Item::LogCount), Long(58, Item::Capacity, 10)};
  // Appends to the list, so it has to follow the assignment above, which replaces it. Three words
  // from 62 end at 67, right before the temperature unit.
  Offsets(f.spots, 62, 3, 10);
  // Bytes 74 to 77, between the start parameter and the first name, have no spot.
  f.spots.insert(f.spots.end(), {Byte(68, Item::TemperatureUnit), Byte(69, Item::StartMode),
                                 Long(70, Item::StartParam), Text(78, Item::ChannelName, 16, 0),
                                 Text(94, Item::ChannelName, 16, 1)});
  return {f};
}

}  // namespace

const LoggerFamily kKd22t2Family{
    .name = "kd22t2",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    // The model text, then the name; the one-byte limits are not read back.
    .writeForm = [](const LoggerCodes&, std::size_t) -> std::optional<WriteForm> {
      WriteForm w{kModelTextHead, true, false,
                  {Byte(48, Item::SamplingInterval), Long(49, Item::LogInterval),
                   Byte(59, Item::TemperatureUnit), Byte(60, Item::StartMode), Long(61, Item::StartParam),
                   Text(69, Item::ChannelName, kChannelNameSize, 0),
                   Text(85, Item::ChannelName, kChannelNameSize, 1)}};
      Offsets(w.spots, 53, 3, 10);
      return w;
    },
    .download = Always<Dialect::SingleFrame>,
    .records = [](const LoggerCodes&) {
      return RecordLayout{8, {{4, Kind::I16, 0, 1, 1}, {6, Kind::I16, 1, 1, 1}}};
    },
    .deleteReplies = {0x5A, 0x5A},
};

}  // namespace datrel::sim
