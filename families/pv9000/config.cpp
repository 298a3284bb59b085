// PV9000 configuration: the 79-byte reply of the infrared logger, its write with the fire rate
// and the start mode, and a pane of one category.
#include "families/families.h"
#include "families/family_config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult&) {
  if (r.size() != 79) return ConfigReplyStatus::WrongLength;
  DecodeHead(r, 6, c);
  r.Bytes(47, c.identity.FirmwareText);
  r.U8(52, c.SamplingInterval);
  r.U32(53, c.LogInterval);
  r.U32(57, c.LogCount);
  r.S32(61, c.Capacity);
  r.S16Scaled(65, 10.0f, c.Offset[0]);
  r.U8(67, c.FireRate);
  r.U8(68, c.TemperatureUnit);
  r.U8(69, c.StartMode);
  r.S32(70, c.StartParam);
  return ConfigReplyStatus::Decoded;
}

constexpr WriteField kWrite[] = {
    kSamplingByte, kLogInterval32, Off10(0), N(NumberField::FireRate), kUnitByte,
    OffSplit(0), kStartModeByte, kStartParam32};

WriteLayout Write(const LoggerConfig&, const WriteContext&) { return {WriteHead::Name, {kWrite}}; }

const Rule kFireRateCheck[] = {
    {[](auto& c, auto&, auto) { return Outside(c.FireRate, 1, 100); },
     "%d. Invalid configuration. Firerate must be in [1,100]."},
};

CheckPlan Checks(const LoggerConfig&) {
  return {Style::First, {kIntervalsFrom2Checks, kFireRateCheck}};
}

const WriteRules kWriteRules{
    .layout = Write,
    .checks = Checks,
    .sync = {kAskSetNew, kWriteReply, false, 2600, kPromptSetNew},
};

// The reply and the write carry StartMode and StartParam, so the start items edit those;
// LogStartMode and StartDelay would never reach this logger.
const PaneTraits kPane{
    .paneId = 173,
    .typeText = "IR Logger",
    .start = StartBinding::StartParam,
    .startOptions = {"No delay", "Delay"},
    .layout = {{"A.System",
                Join({Ids({kName}), Ids({kType, kModel, kSerial, kFirmware}, kReadOnly),
                      Ids({kSampling, kLogging}), Ids({kStartMode, kDelay}),
                      Ids({kLogs, kTotal}, kReadOnly), Ids({kTempUnit, kFireRate, 151})})}},
    .offsets = FixedFormat{2, 1},
};

}  // namespace

const FamilyConfig kPv9000Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
