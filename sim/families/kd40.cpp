// KD40: type 13. No identification leads the PC side to it, so no profile poses as one and
// it answers no configuration read; its form serves the GAS and KD21 loggers.
#include "sim/families/form_spots.h"
#include "sim/families/shared.h"

namespace datrel::sim {

namespace {
constexpr int kTypes[]{13};
}  // namespace

ConfigForm Kd40ConfigForm(std::uint8_t model) {
  ConfigForm f{100, "KD40 layout", 8, false, {}};
  f.spots = {Text(49, Item::FirmwareText, 5), Byte(54, Item::SamplingInterval),
             Long(55, Item::LogInterval), Long(59, Item::LogCount), Long(63, Item::Capacity)};
  Offsets(f.spots, 87, 4, model == 0x39 ? 10 : 100);
  return f;
}

const LoggerFamily kKd40Family{
    .name = "kd40",
    .loggerTypes = kTypes,
    .download = Always<Dialect::KdPackets>,
    .records = Pv608PacketRecords,
    .deleteReplies = {0x73, 0x73},
    .realtime = [](const LoggerCodes&) -> std::optional<RealtimeReply> {
      return RealtimeReply{31, Pv608Readings()};
    },
};

}  // namespace datrel::sim
