// KD22-T2 configuration: the reply with two channel names, the write that starts with the
// model text, and a pane whose SN only the management password unlocks.
#include "families/families.h"
#include "families/family_config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

// Every length decodes; fields a short reply does not reach keep their values.
ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult&) {
  // With eight model characters where KD10 passes six, the fields after the head start at 49
  // instead of 47.
  DecodeHead(r, 8, c);
  r.U8(49, c.SamplingInterval);
  r.U32(50, c.LogInterval);
  r.U32(54, c.LogCount);
  r.S32Div(58, 10, c.Capacity);
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(62 + 2 * i, 10.0f, c.Offset[i]);
  r.U8(68, c.TemperatureUnit);
  r.U8(69, c.StartMode);
  r.S32(70, c.StartParam);
  // The two names start 16 bytes apart, at 78 and 94. Bytes 74 to 77 before them are not decoded.
  r.ChannelName(78, c.identity.ConfigChannelName[0]);
  r.ChannelName(94, c.identity.ConfigChannelName[1]);
  return ConfigReplyStatus::Decoded;
}

constexpr WriteField kWrite[] = {
    kSamplingByte, kLogInterval32, Off10(0), Off10(1), Off10(2), kUnitByte, kStartModeByte,
    kStartParam32, HByte(0), LByte(0), HByte(1),
    LByte(1), F(FieldKind::ChannelName, 0), F(FieldKind::ChannelName, 1)};

// Neither argument is used: one field list serves all models, unlike KD21, where the model picks
// the tail.
WriteLayout Write(const LoggerConfig&, const WriteContext&) {
  return {WriteHead::ModelTextName, {kWrite}};
}

const Rule kNameChecks[] = {{NameInvalid, kNameText, 2, 0}};

CheckPlan Checks(const LoggerConfig&) {
  // Order matters under Style::First: the interval rules stand ahead of the name rule, so a bad
  // interval is reported before a bad name.
  return {Style::First, {kIntervalsFrom2Checks, kNameChecks}};
}

const WriteRules kWriteRules{
    .layout = Write,
    .checks = Checks,
    .sync = {kAskSetNew, kWriteReply, false, 3900, kPromptSetNew},
};

// modelChars has to agree with the 8 that Decode passes to DecodeHead, or the pane and the reply
// would differ on the length of the model text.
const PaneTraits kPane{
    .paneId = 197,
    .typeText = "2 channel temp.",
    .syncTime = true,
    .sn = SnRule::AtLeast10,
    .start = StartBinding::StartParam,
    .startOptions = {"Start Now", "Delay Start", "Timing Start"},
    .layout = {{"Basic", Join({Ids({kName}), Ids({kType}, kReadOnly), Ids({kModel}),
                               Ids({kSerial}, kSnLock), Ids({kSampling, kLogging}),
                               Ids({kLogs, kTotal}, kReadOnly), Ids({kTempUnit})})},
               {"Log Mode", Join({Ids({kStartMode}), Ids({kDelay}, kAsText)})},
               {"Offset", Ids({151, 152})},
               {"Channel Name", Ids({176, 177})}},
    .modelChars = 8,
};

}  // namespace

const FamilyConfig kKd22T2Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
