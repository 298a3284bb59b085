// KD22-T8: type 17.
#include "sim/families/form_spots.h"
#include "sim/families/shared.h"

namespace datrel::sim {

namespace {

constexpr int kTypes[]{17};

ConfigForm Form(std::size_t length) {
  ConfigForm f{length, "KD22-T8", 8, false, {Text(49, Item::FirmwareText, 5)}};
  // An alias for `f.spots`, so what is added below lands in the returned form behind the firmware
  // text.
  Spots& s = f.spots;
  // The 218-byte form puts the unit first and shifts the rest by one.
  const std::size_t shift = length == 218 ? 1 : 0;
  if (shift != 0) s.push_back(Byte(54, Item::TemperatureUnit));
  // At length 217 these four sit at 54, 55, 59 and 63. At 218 the unit takes 54 and they move to
  // 55, 56, 60 and 64.
  s.insert(s.end(), {Byte(54 + shift, Item::SamplingInterval), Long(55 + shift, Item::LogInterval),
                     Long(59 + shift, Item::LogCount), Long(63 + shift, Item::Capacity)});
  // The 121-byte form has its offsets at 100 and gets no channel names. In the two longer ones the
  // names follow 16 bytes behind the start of the offsets, at 84 or 85.
  if (length == 121) {
    Offsets(s, 100, 8, 10);
  } else {
    Offsets(s, 68 + shift, 8, 10);
    Run(s, 84 + shift, Item::ChannelName, 0, 8, kChannelNameSize, 1);
  }
  return f;
}

std::vector<ConfigForm> ConfigForms(const LoggerCodes&) {
  return {Form(217), Form(218), Form(121)};
}

// Time-stamped; models 0x50 and 0x51 add the names, 0x51 puts the unit first.
std::optional<WriteForm> Write(const LoggerCodes&, std::size_t length) {
  WriteForm w{kTimeStampedHead, false, false, {}};
  Spots& s = w.spots;
  if (length == 203) {
    s = {Byte(48, Item::TemperatureUnit), Byte(49, Item::SamplingInterval), Long(50, Item::LogInterval)};
    Offsets(s, 54, 8, 10);
    Run(s, 70, Item::ChannelName, 0, 8, kChannelNameSize, 1);
    return w;
  }
  s = TimeStampedIntervals();
  if (length == 202) {
    Offsets(s, 53, 8, 10);
    Run(s, 69, Item::ChannelName, 0, 8, kChannelNameSize, 1);
  } else {
    Offsets(s, 85, 8, 10);  // after sixteen fixed words
  }
  return w;
}

// The temperatures of the eight channels, 1 degree apart.
std::optional<RealtimeReply> Realtime(const LoggerCodes&) {
  RealtimeReply reply{37, {}};
  for (int ch = 0; ch < 8; ++ch) {
    // Channel 7 takes bytes 30 and 31 and carries 70 tenths, 7 degrees above channel 0.
    reply.values.push_back(
        {16 + 2 * static_cast<std::size_t>(ch), 2, Reading::Temperature, 1, 10 * ch});
  }
  return reply;
}

}  // namespace

const LoggerFamily kKd22t8Family{
    .name = "kd22t8",
    .loggerTypes = kTypes,
    .configForms = ConfigForms,
    .writeForm = Write,
    .download = Always<Dialect::Packets>,
    .records = Pv608PacketRecords,
    .deleteReplies = {0x5A, 0x73},
    .realtime = Realtime,
};

}  // namespace datrel::sim
