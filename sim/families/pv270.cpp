// PV270: types 2 and 3.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"
#include "sim/families/model_channels.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{2, 3};

std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  ConfigForm f{76, "PV270", 6, false, {}};
  f.spots = {Long(47, Item::LogInterval), Long(51, Item::LogCount),
             Long(55, Item::Capacity, codes.model == 0x0D ? 8 : 6)};
  // Three two-byte offsets fill 59 to 64, which puts the temperature unit at 65.
  Offsets(f.spots, 59, 3, 10);
  f.spots.insert(f.spots.end(), {Byte(65, Item::TemperatureUnit), Byte(66, Item::StartMode),
                                 Long(67, Item::StartParam)});
  return {f};
}

// Type 2 sends its records in frames, type 3 its samples in memory blocks.
Dialect Download(const LoggerCodes& codes, int) {
  // `kTypes` lists just 2 and 3, so the second choice means type 3.
  return codes.loggerType == 2 ? Dialect::StreamFrames : Dialect::Blocks4;
}

RecordLayout Records(const LoggerCodes& codes) {
  // Four time bytes and one i16 make 6, a second i16 makes 8. A model with more channels, such as
  // 13 with three, still sends the first two here.
  const bool twoChannels = ChannelCount(codes) > 1;
  RecordLayout l{twoChannels ? 8u : 6u, {{4, Kind::I16, 0, 1, 1}}};
  if (twoChannels) l.fields.push_back({6, Kind::I16, 1, 1, 1});
  return l;
}

}  // namespace

const LoggerFamily kPv270Family{
    .name = "pv270",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    // Name only; the one-byte limits are not read back, the sampling interval has a write of its own.
    .writeForm = [](const LoggerCodes&, std::size_t) -> std::optional<WriteForm> {
      WriteForm w{kNameOnlyHead, false, false,
                  {Long(40, Item::LogInterval), Byte(50, Item::TemperatureUnit), Byte(55, Item::StartMode),
                   Long(56, Item::StartParam)}};
      Offsets(w.spots, 44, 3, 10);
      return w;
    },
    .download = Download,
    .records = Records,
    .deleteReplies = {0x5A, 0x5A},
};

}  // namespace datrel::sim
