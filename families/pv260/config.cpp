// PV260 configuration: the 71-byte reply, a write that always sets Celsius, and a pane that
// KD10 loggers of model 22 are shown in as well.
#include "families/families.h"
#include "families/family_config.h"
#include "families/kd10/config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult&) {
  if (r.size() != 71) return ConfigReplyStatus::WrongLength;
  DecodeHead(r, 6, c);
  r.U32(47, c.LogInterval);
  r.U32(51, c.LogCount);
  r.S32Div(55, 10, c.Capacity);
  r.U16Scaled(59, 10.0f, c.Offset[0]);
  return ConfigReplyStatus::Decoded;
}

constexpr WriteField kWrite[] = {kLogInterval32, Off10(0), Off10(1), Off10(2), kUnitByte};

WriteLayout Write(const LoggerConfig&, const WriteContext&) {
  return {.head = WriteHead::Name, .parts = {kWrite}, .preset = WriteLayout::Preset{NumberField::TemperatureUnit, 1}};
}

// No checks of its own; the ranges of what the write carries still hold.
CheckPlan Checks(const LoggerConfig&) { return {}; }

const WriteRules kWriteRules{
    .layout = Write,
    .checks = Checks,
    .sync = kSureSynchronizePlan,
};

std::size_t ModelCharsFor(const PaneContext& ctx) {
  return ctx.loggerType == kKd10SampledType ? 8 : 6;
}

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  SetReadOnly(pane, kSampling, ctx.loggerType != kKd10SampledType);
}

const PaneTraits kPane{
    .paneId = 4002,
    .typeText = "Data Logger",
    .newTooltips = true,
    .syncTime = true,
    .sn = SnRule::Exactly10,
    .layout = {{"A.System", Join({Ids({kName, kSerial}), Ids({kType, kModel}, kReadOnly)})},
               {"B.Sampling", Ids({kSampling, kLogging})},
               {"C.Storage", Ids({kLogs, kTotal}, kReadOnly)},
               {"D.Offset", Ids({151}, kAsNumber)}},
    .offsets = FixedFormat{3, 0},
    .modelCharsFor = ModelCharsFor,
    .applyRules = ApplyRules,
};

}  // namespace

const FamilyConfig kPv260Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
