// PV260: type 18.
#include "sim/families/family.h"
#include "sim/families/form_spots.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{18};

std::vector<ConfigForm> ConfigForms(const LoggerCodes&) {
  ConfigForm f{71, "PV260", 6, false, {}};
  // Only channel 0's offset is read back, at 59..60 and in the same scale of 10 that the write
  // uses.
  f.spots = {Long(47, Item::LogInterval), Long(51, Item::LogCount), Long(55, Item::Capacity, 10),
             Word(59, Item::Offset, 0, 10)};
  return {f};
}

}  // namespace

const LoggerFamily kPv260Family{
    .name = "pv260",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    // Name only; the unit byte is always 1.
    .writeForm = [](const LoggerCodes&, std::size_t) -> std::optional<WriteForm> {
      WriteForm w{kNameOnlyHead, false, false,
                  {Long(40, Item::LogInterval), Byte(50, Item::TemperatureUnit)}};
      // Three offsets fill 44..49, exactly the room between the interval at 40..43 and the unit at
      // 50, though the configuration form has a spot for the first alone.
      Offsets(w.spots, 44, 3, 10);
      return w;
    },
    .download = Always<Dialect::StreamFrames>,
    .records = [](const LoggerCodes&) { return RecordLayout{10, {{4, Kind::I32, 0, 1, 1}}}; },
    .deleteReplies = {0x5A, 0x5A},
};

}  // namespace datrel::sim
