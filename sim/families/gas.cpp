// GAS: type 19.
#include "sim/families/form_spots.h"
#include "sim/families/shared.h"

namespace datrel::sim {

namespace {

// Describes one logger type to the emulator through the table at the end, whose functions pick
// byte layouts from the model code alone. Models 0x46 to 0x48 (70 to 72) form a group of their own
// in the configuration forms, the download dialect and the records.
constexpr int kTypes[]{19};

// The frame length is ignored, so a write of any length gets a form and never nullopt.
std::optional<WriteForm> Write(const LoggerCodes& codes, std::size_t) {
  const std::uint8_t m = codes.model;
  WriteForm w{kTimeStampedHead, false, false, TimeStampedIntervals()};
  Spots& s = w.spots;
  // Five channels, all limits in 2-byte words: pairs fill 53 to 72, offsets 73 to 82.
  if (m >= 0x46 && m <= 0x48) {
    LimitPairs(s, 53, 0, 2, 10);
    LimitPairs(s, 61, 2, 5, 1000);
    Offsets(s, 73, 2, 10);
    Run(s, 77, Item::Offset, 2, 3, 2, 1000);
    return w;
  }
  // Channel 0 takes 4 bytes per limit here, so the word pairs of channels 1 to 3 start at 61.
  s.insert(s.end(), {Long(53, Item::HighLimit), Long(57, Item::LowLimit)});
  LimitPairs(s, 61, 1, 4);
  const int first = m == 0x41 || m == 0x80 ? 100 : m == 0x42 ? 1000 : 10;
  // The last test lets in 0x41, 0x42 and 0x80 through their scale; remaining models get no offset
  // spots.
  if (m == 0x39 || m == 0x62 || m == 0x40 || m == 0x81 || first != 10) {
    s.push_back(Word(73, Item::Offset, 0, first));
    Run(s, 75, Item::Offset, 1, 3, 2, 10);
  }
  return w;
}

ConfigForm Form101(std::uint8_t model) {
  const bool sixChars = model >= 0x46 && model <= 0x48;
  ConfigForm f{101, "GAS", sixChars ? 6u : 8u, false, {}};
  Spots& s = f.spots;
  // The fields from here on are placed relative to p, so both model text sizes share one list.
  const std::size_t p = sixChars ? 53 : 54;
  s = {Text(sixChars ? 47 : 49, Item::FirmwareText, 5),
       Byte(p, Item::SamplingInterval),
       Long(p + 1, Item::LogInterval),
       Long(p + 5, Item::LogCount),
       Long(p + 9, Item::Capacity),
       Byte(p + 13, Item::ManuCount),
       Long(p + 14, Item::HighLimit, 10),
       Long(p + 18, Item::LowLimit, 10)};
  // The further channels' limits in the order and scale the write sends them.
  if (sixChars) {
    LimitPairs(s, p + 22, 1, 2, 10);
    LimitPairs(s, p + 26, 2, 5, 1000);
  } else {
    LimitPairs(s, p + 22, 1, 4);
  }
  // Offsets follow the last limit pair: four pairs after p + 22 give 53 + 38 = 91, three give 54 +
  // 34 = 88.
  const std::size_t q = sixChars ? p + 38 : p + 34;
  if (model == 0x40 || model == 0x81) {
    Offsets(s, q, 4, 10);
  } else if (model == 0x41 || model == 0x42) {
    s.push_back(Word(q, Item::Offset, 0, model == 0x41 ? 100 : 1000));
    Run(s, q + 2, Item::Offset, 1, 3, 2, 10);
  } else if (sixChars) {
    Offsets(s, q, 2, 10);
    Run(s, q + 4, Item::Offset, 2, 2, 2, 1000);
    s.push_back(Word(q + 8, Item::Offset, 4, 10000));
  }
  return f;
}

std::vector<ConfigForm> ConfigForms(const LoggerCodes& codes) {
  return {Form101(codes.model), Kd40ConfigForm(codes.model)};
}

// Models 70 to 72 announce their logs with 0x5A, which then no longer confirms a delete, and
// send them as the KD50 does.
bool AnnouncesLogs(const LoggerCodes& codes) { return codes.model >= 70 && codes.model <= 72; }

Dialect Download(const LoggerCodes& codes, int) {
  return AnnouncesLogs(codes) ? Dialect::Availability : Dialect::Packets;
}

// Values in thousandths; models without a layout send the time alone.
RecordLayout Records(const LoggerCodes& codes) {
  // Must branch on the same test as Download, so that dialect and record layout change together.
  if (AnnouncesLogs(codes)) return Kd50Records(codes);
  switch (codes.model) {
    // Four bytes of time and four 4-byte values make 20.
    case 57: case 98: return {20, ChannelFields(Kind::I32, {4, 8, 12, 16}, 1000)};
    case 64: case 65: case 66: case 128: return {16, ChannelFields(Kind::I32, {4, 8, 12}, 1000)};
    default: return {4, {}};
  }
}

}  // namespace

const LoggerFamily kGasFamily{
    .name = "gas",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    .writeForm = Write,
    .download = Download,
    .records = Records,
    .manualRecords = Pv608ManualRecords,
    .deleteReplies = {0x5A, 0x5A},
    .realtime = [](const LoggerCodes&) -> std::optional<RealtimeReply> {
      return RealtimeReply{37, Pv608FineReadings()};
    },
};

}  // namespace datrel::sim
