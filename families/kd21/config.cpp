// KD21 configuration: the 98-byte reply (the 100-byte one is the KD40's, shown in the GAS
// pane), writes whose tail the model picks, and a pane with alarms and the delay.
#include "families/kd21/config.h"

#include "families/families.h"
#include "families/kd40/config.h"

namespace datrel {

using namespace item;
using namespace write_field;

const WriteField kKdSettings[9] = {
    kSamplingByte, kLogInterval32, N(NumberField::DownMode), N(NumberField::LogStartMode),
    N(NumberField::StopMode), N(NumberField::StartDelay), N(NumberField::AlarmSwitch),
    N(NumberField::LcdSwitch), N(NumberField::PowerMode)};
const WriteField kKdModel45Tail[12] = {
    kHigh32, kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1), H16(2), L16(2), H16(3), L16(3),
    OffRaw(2), OffRaw(3)};
const WriteField kKdModel42Tail[9] = {
    kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2), OffRaw(0), OffRaw(1), OffRaw(2)};
const WriteField kKdModel30Tail[10] = {
    H16(0), L16(0), H16(1), L16(1), H16(2), L16(2), OffByte(0),
    OffByte(1), OffByte(2), F(FieldKind::Byte, 0, 0)};
// Same order as the 98-byte reply from offset 77 on: two limits of 4 bytes, two of 2 bytes, then
// two raw offsets.
const WriteField kKdOtherTail[6] = {kHigh32, kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1)};

namespace {

struct Kd21Model {
  int code = 0;
  WriteFields writeTail = kKdOtherTail;
  std::uint32_t channels = 0;  // with a log of this many channels the pane shows them all
};

// Three of the codes are hexadecimal: 0x45 is 69, not 45. A code without a row, such as 21, gets
// kOtherModel: the two-channel tail and no channel count of its own.
const Kd21Model kModels[] = {
    {.code = 8, .channels = 3},
    {.code = 0x30, .writeTail = kKdModel30Tail},
    {.code = 0x42, .writeTail = kKdModel42Tail, .channels = 3},
    {.code = 0x45, .writeTail = kKdModel45Tail, .channels = 4},
};
const Kd21Model kOtherModel{};

const Kd21Model& ModelOf(int code) { return RowOf(kModels, code, kOtherModel); }

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult& result) {
  if (r.size() == 98) {
    DecodeHead(r, 6, c);
    DecodeKdSettings(r, c, c.KD21ModeByte);
    DecodeKdFirstLimits(r, c);
    // Scale 1 keeps the raw number, which OffRaw sends back and the pane takes as tenths through
    // offsetsInTenths. Scaling by 10 here, as KD10 does, would bring that factor in twice.
    r.S16Scaled(89, 1.0f, c.Offset[0]);
    r.S16Scaled(91, 1.0f, c.Offset[1]);
    return ConfigReplyStatus::Decoded;
  }
  if (r.size() == 100) {
    DecodeKd40Reply(r, Kd40ReplyOffsets::ByModel, c);
    result.otherPane = ConfigFamily::GAS;
    return ConfigReplyStatus::Decoded;
  }
  return ConfigReplyStatus::WrongLength;
}

WriteLayout Write(const LoggerConfig& config, const WriteContext&) {
  return {WriteHead::TimeNameModel, {kKdSettings, ModelOf(config.identity.ModelCode).writeTail}};
}

const WriteRules kWriteRules{
    .layout = Write,
    .checks = IntervalAndDelayChecks,
    .sync = kSureSynchronizePlan,
};

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  const std::size_t channels = KdPaneChannels(ctx, ModelOf(ctx.modelCode).channels);
  ShowAlarms(pane, channels);
  ShowOffsets(pane, channels, 4);
}

const PaneTraits kPane{
    .paneId = 244,
    .typeText = "Data Logger",
    .newTooltips = true,
    .start = StartBinding::LogStart,
    .startOptions = {"No delay", "Delay"},
    .offsetsInTenths = true,
    .layout = KdPaneLayout(false),
    .offsets = FixedFormat{2, 1},
    .applyRules = ApplyRules,
};

}  // namespace

// The caller chooses the field that receives byte 52; Decode passes c.KD21ModeByte. Offsets count
// from the start of the reply, and Decode settles its length before calling.
void DecodeKdSettings(const ReplyReader& r, LoggerConfig& c, std::uint8_t& modeByte) {
  r.Bytes(47, c.identity.FirmwareText);
  r.U8(52, modeByte);
  r.U8(53, c.BatteryLow);
  r.U8(54, c.SamplingInterval);
  r.U32(55, c.LogInterval);
  r.U8(59, c.DownMode);
  r.U8(60, c.LogStartMode);
  r.U8(61, c.StopMode);
  r.S32(62, c.StartDelay);
  r.U32(66, c.LogCount);
  // The divisor is 12, where KD10 uses 10: a raw 1200 gives a capacity of 100.
  r.S32Div(70, 12, c.Capacity);
  r.U8(74, c.AlarmSwitch);
  r.U8(75, c.LcdSwitch);
  r.U8(76, c.PowerMode);
}

void DecodeKdFirstLimits(const ReplyReader& r, LoggerConfig& c) {
  r.S32(77, c.HighLimit[0]);
  r.S32(81, c.LowLimit[0]);
  r.S16(85, c.HighLimit[1]);
  r.S16(87, c.LowLimit[1]);
}

std::vector<CategoryLayout> KdPaneLayout(bool kd50) {
  std::vector<Slot> storage = {{kStartMode}, {kStopMode}, {kDelay}};
  // Added at this point so that the slot stands between the delay and the log count; the vector's
  // order is the order of the category.
  if (kd50) storage.push_back({kAux});
  storage.push_back({kLogs, kReadOnly});
  storage.push_back({kTotal, kReadOnly});
  return {
      {"A.System", Join({Ids({kName}), Ids({kType, kModel, kSerial, kFirmware}, kReadOnly)})},
      {"B.Sampling",
       Join({Ids({kMode, kBattery}, kReadOnly), Ids({kSampling, kLogging, kDownMode})})},
      {"C.Storage", storage},
      {"D.Alarm", Join({Ids({kAlarm, kLcd, kPower}), AlarmSlots()})},
      {"E.Offset",
       kd50 ? Ids({151, 152, 153, 154, 169, 170, 171, 172}) : Ids({151, 152, 153, 154})},
  };
}

std::size_t KdPaneChannels(const PaneContext& ctx, std::uint32_t modelChannels) {
  if (ctx.channelCount == 1) return 1;
  // A 3-channel log with modelChannels 3 gives 3, a 4-channel log with modelChannels 3 gives 2,
  // and a channel count of 0 also ends at 2.
  if (modelChannels != 0 && ctx.channelCount == modelChannels) return modelChannels;
  return 2;
}

const FamilyConfig kKd21Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
