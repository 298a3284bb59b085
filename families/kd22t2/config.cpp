// KD22-T2 configuration: the reply with two channel names, the write that starts with the
// model text, and a pane whose SN only the management password unlocks.
#include "families/families.h"
#include "families/family_config.h"

namespace datrel {
namespace {

using namespace write_field;

// Every length decodes; fields a short reply does not reach keep their values.
ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c, LogDataSet&,
                         ConfigDecodeResult&) {
  DecodeHead(r, 8, c);
  r.U8(49, c.SamplingInterval);
  r.U32(50, c.LogInterval);
  r.U32(54, c.LogCount);
  r.S32Div(58, 10, c.Capacity);
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(62 + 2 * i, 10.0f, c.Offset[i]);
  r.U8(68, c.TemperatureUnit);
  r.U8(69, c.StartMode);
  r.S32(70, c.StartParam);
  r.ChannelName(78, c.identity.ConfigChannelName[0]);
  r.ChannelName(94, c.identity.ConfigChannelName[1]);
  return ConfigReplyStatus::Decoded;
}

constexpr WriteField kWrite[] = {kSampling, kLogInterval, Off10(0), Off10(1), Off10(2), kTempUnit,
                                 kStartMode, kStartParam, F(FieldKind::HighByte, 0), F(FieldKind::LowByte, 0),
                                 F(FieldKind::HighByte, 1), F(FieldKind::LowByte, 1),
                                 F(FieldKind::ChannelName, 0), F(FieldKind::ChannelName, 1)};

WriteLayout Write(const LoggerConfig&, const WriteContext&) { return {WriteHead::ModelTextName, {kWrite}}; }

const Rule kNameChecks[] = {{NameInvalid, kNameText, 2, 0}};

CheckPlan Checks(const LoggerConfig&) { return {Style::First, {kIntervalsFrom2Checks, kNameChecks}}; }

const PaneTraits& Pane() {
  static const PaneTraits traits{
      .paneId = 197,
      .typeText = "2 channel temp.",
      .syncTime = true,
      .sn = SnRule::AtLeast10,
      .start = StartBinding::StartParam,
      .startOptions = {"Start Now", "Delay Start", "Timing Start"},
      .layout = {{"Basic", Join({Ids({item::kName}), Ids({item::kType}, item::kReadOnly), Ids({item::kModel}), Ids({item::kSerial}, item::kSnLock),
                                 Ids({item::kSampling, item::kLogging}), Ids({item::kLogs, item::kTotal}, item::kReadOnly), Ids({item::kTempUnit})})},
                 {"Log Mode", Join({Ids({item::kStartMode}), Ids({item::kDelay}, item::kAsText)})},
                 {"Offset", Ids({151, 152})},
                 {"Channel Name", Ids({176, 177})}},
      .modelChars = 8,
  };
  return traits;
}

}  // namespace

const FamilyConfig kKd22T2Config{
    .decode = Decode,
    .writeLayout = Write,
    .checks = Checks,
    .sync = {kAskSetNew, kWriteReply, false, 3900, kPromptSetNew},
    .pane = Pane,
};

}  // namespace datrel
