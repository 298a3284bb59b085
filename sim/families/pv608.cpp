// PV608: types 1, 9 and 12; the PC side drops what a type-10 logger sends.
#include "sim/families/form_spots.h"
#include "sim/families/shared.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{1, 9, 10, 12};
// Type 10 is in kTypes as well, so the family still claims it.
constexpr int kIgnoredTypes[]{10};

bool IsType1(const LoggerCodes& codes) { return codes.loggerType == 1; }

// Type 1 and the other types share the spots up to byte 65 but for the capacity scale; behind that
// the width of the first limit pair shifts everything.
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
    // The wide pair fills 66..73, so the three 2-byte pairs for channels 1 to 3 take 74..85 and
    // the offsets start at 86. In the other branch four narrow pairs end at 81 and the offsets
    // start at 82.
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
  // The offset scale for 0x36 is 100 here and in Write. Change both together, or a written offset
  // reads back ten times off.
  Offsets(f.spots, model == 0x32 ? 84 : 88, 4, model == 0x36 ? 100 : 10);
  return f;
}

// Time-stamped: the intervals, four limit pairs (the first 4 bytes wide) and four offsets.
std::optional<WriteForm> Write(const LoggerCodes& codes, std::size_t) {
  WriteForm w{kTimeStampedHead, false, false, TimeStampedIntervals()};
  w.spots.insert(w.spots.end(), {Long(53, Item::HighLimit), Long(57, Item::LowLimit)});
  // The 4-byte pair ends at 60, three 2-byte pairs fill 61..72, and the offsets follow from 73.
  LimitPairs(w.spots, 61, 1, 4);
  Offsets(w.spots, 73, 4, codes.model == 0x36 ? 100 : 10);
  return w;
}

// The logger type decides which forms are on offer: type 12 has the long one only, type 9 adds the
// short one, and the remaining types also get the 121-byte length.
std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  if (codes.loggerType == 12) return {LongForm(101, codes.model)};
  if (codes.loggerType == 9) return {ShortForm(codes), LongForm(101, codes.model)};
  return {ShortForm(codes), LongForm(101, codes.model), LongForm(121, codes.model)};
}

// An i32 then three i16, all tenths.
RecordLayout WideFirstRecords() {
  return {14, {{4, Kind::I32, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}, {10, Kind::I16, 2, 1, 1},
               {12, Kind::I16, 3, 1, 1}}};
}

// Only the type-1 loggers keep MANU records.
std::optional<RecordLayout> ManualRecords(const LoggerCodes& codes) {
  // The type check belongs here and not in Pv608ManualRecords, because the KD21 family uses that
  // function directly and Pv608PacketRecords needs a layout from it for any type.
  if (!IsType1(codes)) return std::nullopt;
  return Pv608ManualRecords(codes);
}

// Type-12 loggers other than model 6 send the fine readings.
std::optional<RealtimeReply> Realtime(const LoggerCodes& codes) {
  // The frame lengths follow the values: four 4-byte readings take 16 bytes, the ordinary ones 4 +
  // 2 + 2 + 2 = 10, and 37 - 31 is that difference of 6.
  if (codes.loggerType == 12 && codes.model != 6) return RealtimeReply{37, Pv608FineReadings()};
  return RealtimeReply{31, Pv608Readings()};
}

}  // namespace

std::vector<RealtimeValue> Pv608Readings() {
  return {{16, 4, Reading::Temperature, 1},
          {20, 2, Reading::Humidity, 1},
          {22, 2, Reading::Temperature, 1},
          {24, 2, Reading::Humidity, 1}};
}

// The factor applies to tenths: 20.0 is 200 tenths and goes out as 200000.
std::vector<RealtimeValue> Pv608FineReadings() {
  return {{16, 4, Reading::Temperature, 1000},
          {20, 4, Reading::Humidity, 1000},
          {24, 4, Reading::Temperature, 1000},
          {28, 4, Reading::Humidity, 1000}};
}

// A few models log in 20-byte records, the others in the layout of their MANU records.
RecordLayout Pv608PacketRecords(const LoggerCodes& codes) {
  // The codes are decimal here, so 50 is the 0x32 of the forms above. The scales differ by model:
  // 200 tenths become 2000 for model 40 and 200000 for model 51.
  switch (codes.model) {
    case 40: case 41: return {20, ChannelFields(Kind::I32, {4, 8, 12, 16}, 10)};
    case 51: case 53: case 54: case 57: return {20, ChannelFields(Kind::I32, {4, 8, 12, 16}, 1000)};
    case 50: case 80: case 81:
      return {20, ChannelFields(Kind::I16, {4, 6, 8, 10, 12, 14, 16, 18}, 1)};
    // The dereference relies on Pv608ManualRecords returning a layout in each of its branches; an
    // empty result there would be undefined behaviour here.
    default: return *Pv608ManualRecords(codes);
  }
}

std::optional<RecordLayout> Pv608ManualRecords(const LoggerCodes& codes) {
  switch (codes.model) {
    case 2: return RecordLayout{14, {{4, Kind::I16, 0, 1, 1}, {8, Kind::I16, 1, 1, 1}}};
    // The offsets are those of the wide-first layout, but channel 0 is only an i16, so bytes 6 and
    // 7 have no field.
    case 4: return RecordLayout{14, ChannelFields(Kind::I16, {4, 8, 10, 12}, 1)};
    default: return WideFirstRecords();
  }
}

const LoggerFamily kPv608Family{
    .name = "pv608",
    .loggerTypes = kTypes,
    .ignoredTypes = kIgnoredTypes,
    .configForms = ConfigForms,
    .writeForm = Write,
    .download = Always<Dialect::Packets>,
    .records = Pv608PacketRecords,
    .manualRecords = ManualRecords,
    .deleteReplies = {0x5A, 0x73},
    .realtime = Realtime,
};

}  // namespace datrel::sim
