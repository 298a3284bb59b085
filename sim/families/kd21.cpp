// KD21: type 21.
#include "sim/families/form_spots.h"
#include "sim/families/shared.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{21};

// Two layouts are on offer: the 98-byte form built here and the KD40's 100-byte form, whose offset
// scale hangs on the model (10 for 0x39, otherwise 100).
std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  ConfigForm f{98, "KD21", 6, false, {}};
  // The spots follow one another without a gap, so a width change moves everything behind it: the
  // text fills 47..51, the log interval 55..58. The first limit pair is 4 bytes a value, the
  // second, for channel 1, only 2.
  f.spots = {
      Text(47, Item::FirmwareText, 5),  Byte(52, Item::KD21ModeByte), Byte(53, Item::BatteryLow),
      Byte(54, Item::SamplingInterval), Long(55, Item::LogInterval),  Byte(59, Item::DownMode),
      Byte(60, Item::LogStartMode),     Byte(61, Item::StopMode),     Long(62, Item::StartDelay),
      Long(66, Item::LogCount),         Long(70, Item::Capacity, 12), Byte(74, Item::AlarmSwitch),
      Byte(75, Item::LcdSwitch),        Byte(76, Item::PowerMode),    Long(77, Item::HighLimit),
      Long(81, Item::LowLimit),         Word(85, Item::HighLimit, 1), Word(87, Item::LowLimit, 1),
      Word(89, Item::Offset, 0),        Word(91, Item::Offset, 1)};
  return {f, Kd40ConfigForm(codes.model)};
}

}  // namespace

WriteForm KdSettingsWrite(std::uint8_t model, bool kd50) {
  // The last flag needs both the KD50 caller and one of three models. They are the models whose
  // 98-byte KD50 form sets utf16Name.
  WriteForm w{kTimeStampedHead, false, kd50 && (model == 0x4A || model == 0x4B || model == 0x4D),
              TimeStampedIntervals()};
  Spots& s = w.spots;
  s.insert(s.end(), {Byte(53, Item::DownMode), Byte(54, Item::LogStartMode), Byte(55, Item::StopMode),
                     Long(56, Item::StartDelay), Byte(60, Item::AlarmSwitch), Byte(61, Item::LcdSwitch),
                     Byte(62, Item::PowerMode)});
  // This model has no 4-byte limit pair, so it leaves before one is added: three 2-byte pairs fill
  // 63..74, then one-byte offsets start at 75.
  if (model == 0x30) {
    LimitPairs(s, 63, 0, 3);
    Run(s, 75, Item::Offset, 0, 3, 1, 1);
    return w;
  }
  s.insert(s.end(), {Long(63, Item::HighLimit), Long(67, Item::LowLimit)});
  // The end channel is exclusive: 1 to 2 adds one pair at 71..74, which is why every tail below
  // starts at 75.
  LimitPairs(s, 71, 1, 2);
  if (kd50 && model == 0x61) {
    Offsets(s, 75, 8, 1);
  } else if (model == 0x45) {
    // Channels 0 and 1 come first, the later two after them: offsets at 75..78, limit pairs at
    // 79..86, offsets again from 87.
    Offsets(s, 75, 2, 1);
    LimitPairs(s, 79, 2, 4);
    Run(s, 87, Item::Offset, 2, 2, 2, 1);
  } else if (model == 0x42) {
    LimitPairs(s, 75, 2, 3);
    Offsets(s, 79, 3, 1);
  } else if (kd50 && model == 8) {
    LimitPairs(s, 75, 2, 3);  // three channels: no offsets
  } else {
    Offsets(s, 75, 2, 1);
    if (kd50 && model == 0x4C) s.push_back(Word(79, Item::AuxValue));
  }
  return w;
}

const LoggerFamily kKd21Family{
    .name = "kd21",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    .writeForm = [](const LoggerCodes& codes, std::size_t) -> std::optional<WriteForm> {
      return KdSettingsWrite(codes.model, false);
    },
    .download = Always<Dialect::Availability>,
    .records = [](const LoggerCodes&) {
      // Each i16 but the last is followed by a byte no field covers, hence the steps of three: 4,
      // 7, 10.
      return RecordLayout{
          12, {{4, Kind::I16, 0, 1, 1}, {7, Kind::I16, 1, 1, 1}, {10, Kind::I16, 2, 1, 1}}};
    },
    .manualRecords = Pv608ManualRecords,
    .deleteReplies = {0x73, 0x73},
    .realtime = [](const LoggerCodes&) -> std::optional<RealtimeReply> {
      return RealtimeReply{29, {{17, 2, Reading::Temperature, 1}, {21, 2, Reading::Humidity, 1}}};
    },
    .rawOffsets = true,
};

}  // namespace datrel::sim
