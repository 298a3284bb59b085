// KD50: type 7; the PC side drops what a type-8 logger sends.
#include <algorithm>

#include "sim/families/form_spots.h"
#include "sim/families/model_channels.h"
#include "sim/families/shared.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{7, 8};
// Type 8 has to stand in both lists: kTypes makes it a member of this family, this one marks it as
// ignored.
constexpr int kIgnoredTypes[]{8};

// A common part, then a tail by length and model.
ConfigForm Form(std::size_t length, std::uint8_t model) {
  ConfigForm f{length, "KD50", 6, false, {}};
  Spots& s = f.spots;
  s = {Text(47, Item::FirmwareText, 5),  Byte(52, Item::OperationMode), Byte(53, Item::BatteryLow),
       Byte(54, Item::SamplingInterval), Long(55, Item::LogInterval),   Byte(59, Item::DownMode),
       Byte(60, Item::LogStartMode),     Byte(61, Item::StopMode),      Long(62, Item::StartDelay),
       Long(66, Item::LogCount),         Long(70, Item::Capacity, 12),  Byte(74, Item::AlarmSwitch),
       Byte(75, Item::LcdSwitch),        Byte(76, Item::PowerMode)};
  // The model-specific tails belong to the 100- and 104-byte replies only.
  const bool byModel = length == 100 || length == 104;
  // The early return keeps the 4-byte limit pair out of this layout. Three 2-byte pairs fill
  // 77..88 and one-byte offsets follow from 89. At other lengths the same model gets the general
  // layout below.
  if (byModel && model == 0x30) {
    LimitPairs(s, 77, 0, 3);
    Run(s, 89, Item::Offset, 0, 3, 1, 1);
    return f;
  }
  s.insert(s.end(), {Long(77, Item::HighLimit), Long(81, Item::LowLimit),
                     Word(85, Item::HighLimit, 1), Word(87, Item::LowLimit, 1)});
  // Length alone decides here, whatever the model: eight 2-byte offsets fill 89..104.
  if (length == 110) {
    Offsets(s, 89, 8, 1);
  } else if (byModel && model == 0x45) {
    Offsets(s, 89, 2, 1);
    LimitPairs(s, 93, 2, 4);
    Run(s, 101, Item::Offset, 2, 2, 2, 1);
  } else if (byModel && (model == 0x42 || model == 8)) {
    // Both models have a third limit pair at 89..92, but only 0x42 has offsets after it.
    // KdSettingsWrite makes the same distinction, so change the two together.
    LimitPairs(s, 89, 2, 3);
    if (model == 0x42) Offsets(s, 93, 3, 1);
  } else {
    Offsets(s, 89, 2, 1);
    if (byModel && model == 0x4C) s.push_back(Word(93, Item::AuxValue));
  }
  f.utf16Name = length == 98 && (model == 0x4A || model == 0x4B || model == 0x4D);
  return f;
}

std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  const std::uint8_t model = codes.model;
  const bool shortForm = model == 0x49 || model == 0x4A || model == 0x4D;
  std::vector<ConfigForm> forms{Form(100, model), Form(104, model), Form(110, model),
                                Form(98, model)};
  // The rotation brings the last form to the front and keeps the order of the rest: 100, 104, 110,
  // 98 becomes 98, 100, 104, 110. It relies on the 98-byte form being listed last.
  if (shortForm) std::rotate(forms.begin(), forms.end() - 1, forms.end());
  return forms;
}

// Models 69 and 96 answer in a longer frame, which holds the second humidity too.
std::optional<RealtimeReply> Realtime(const LoggerCodes& codes) {
  // These codes are decimal, those in the forms hexadecimal: 69 here is 0x45 there.
  const bool secondPair = codes.model == 69 || codes.model == 96;
  return RealtimeReply{secondPair ? 33u : 29u, Pv608Readings()};
}

}  // namespace

RecordLayout Kd50Records(const LoggerCodes& codes) {
  switch (codes.model) {
    // The factor applies to tenths: 20.0 is 200 and goes out as 200000, too large for 16 bits.
    case 77: return {20, {{4, Kind::I32, 0, 1000, 1}}};
    case 97: return {32, ChannelFields(Kind::U16, {4, 6, 16, 18, 20, 22, 24, 26}, 1)};
    // With the factor 100 the highest generated value of channel 0, 59.9, becomes 59900. That fits
    // U16 but would overflow I16. Channel 2 is divided instead: 200 tenths go out as 20.
    case 70:
      return {14, {{8, Kind::U16, 0, 100, 1}, {10, Kind::U16, 1, 100, 1},
                   {12, Kind::U16, 2, 1, 10}}};
    case 71:
      return {14, {{4, Kind::U16, 1, 1, 1}, {6, Kind::U16, 2, 1, 1}, {8, Kind::U16, 0, 100, 1}}};
    case 72:
      return {14, {{4, Kind::U16, 1, 1, 1}, {6, Kind::U16, 2, 1, 1}, {10, Kind::U16, 0, 100, 1}}};
    case 129: case 57: return {20, ChannelFields(Kind::I32, {4, 8, 12, 16}, 1000)};
    case 69:
      return {14, {{4, Kind::I32, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}, {10, Kind::I16, 2, 1, 1},
                   {12, Kind::U16, 3, 1, 1}}};
    default: {
      // The record stays 12 bytes long whatever the channel count; a logger with one channel
      // simply has no field for bytes 8..11.
      const std::size_t channels = ChannelCount(codes);
      RecordLayout l{12, {{4, Kind::I32, 0, 1, 1}}};
      if (channels > 1) l.fields.push_back({8, Kind::I16, 1, 1, 1});
      if (channels > 2) l.fields.push_back({10, Kind::I16, 2, 1, 1});
      return l;
    }
  }
}

const LoggerFamily kKd50Family{
    .name = "kd50",
    .loggerTypes = kTypes,
    .ignoredTypes = kIgnoredTypes,
    .configForms = ConfigForms,
    .writeForm = [](const LoggerCodes& codes, std::size_t) -> std::optional<WriteForm> {
      // The true opens the branches of KdSettingsWrite that are for KD50 models only, such as 0x61
      // and 0x4C.
      return KdSettingsWrite(codes.model, true);
    },
    .download = Always<Dialect::Availability>,
    .records = Kd50Records,
    .deleteReplies = {0x73, 0x73},
    .realtime = Realtime,
    .rawOffsets = true,
};

}  // namespace datrel::sim
