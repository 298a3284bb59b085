// PV270 configuration: the reply, the write with byte-wide limits and the start mode, the
// listed checks, and a pane that remembers the delay and start time typed last.
#include "families/families.h"
#include "families/family_config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

// A logger type's row in kTypes. A type without a row gets kOtherType, whose onlyLength of 0
// switches the length check off; type 3 insists on 76 bytes.
struct Pv270Type {
  int code = 0;                // the logger type
  std::size_t onlyLength = 0;  // the one reply length the type decodes; 0: every length
};
constexpr Pv270Type kTypes[] = {{.code = 2}, {.code = 3, .onlyLength = 76}};
constexpr Pv270Type kOtherType{};

// The raw capacity in the reply is divided by this row's number: 48000 becomes 6000 for model 0x0D
// and 8000 for a model without a row.
struct Pv270Model {
  int code = 0;
  std::int32_t capacityDivisor = 6;
};
constexpr Pv270Model kModels[] = {{.code = 0x0D, .capacityDivisor = 8}};
constexpr Pv270Model kOtherModel{};

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput& input, LoggerConfig& c,
                         LogDataSet& data, ConfigDecodeResult&) {
  // Checked before anything is stored, so a refused reply leaves the configuration as it was. A
  // 75-byte reply is WrongLength for type 3 but is decoded for type 2.
  const std::size_t only = RowOf(kTypes, input.loggerType, kOtherType).onlyLength;
  if (only != 0 && r.size() != only) return ConfigReplyStatus::WrongLength;
  DecodeHead(r, 6, c);
  r.U32(47, c.LogInterval);
  r.U32(51, c.LogCount);
  // This must follow DecodeHead, because the divisor is chosen by the model code held in the
  // configuration.
  r.S32Div(55, RowOf(kModels, c.identity.ModelCode, kOtherModel).capacityDivisor, c.Capacity);
  // Three signed offsets in tenths, at bytes 59, 61 and 63: a raw -25 becomes -2.5.
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(59 + 2 * i, 10.0f, c.Offset[i]);
  if (r.U8(65, c.TemperatureUnit)) FahrenheitChannelZero(c, data);
  r.U8(66, c.StartMode);
  r.S32(67, c.StartParam);
  return ConfigReplyStatus::Decoded;
}

// Decode itself takes no limits from the reply, so the four limit bytes sent here carry whatever
// the configuration already holds.
constexpr WriteField kWrite[] = {
    kLogInterval32, Off10(0), Off10(1), Off10(2), kUnitByte, HByte(0),
    LByte(0), HByte(1), LByte(1), kStartModeByte,
    kStartParam32};

WriteLayout Write(const LoggerConfig&, const WriteContext&) { return {WriteHead::Name, {kWrite}}; }

// For a timed start StartParam is a clock time packed as decimal hhmmss: 143005 gives hh 14 and mm
// 30, which is accepted at 14:30 and refused from 14:31 on. There is no roll-over to the next day,
// so at 23:50 a start of 001000 counts as passed. Negative values return false because
// kStartChecks has a rule of its own for them.
bool StartTimeAlreadyPassed(const LoggerConfig& c, const ValidationContext& ctx, std::size_t) {
  if (c.StartMode != 2 || c.StartParam < 0) return false;
  const int hh = c.StartParam / 10000;
  const int mm = (c.StartParam % 10000) / 100;
  // Seconds are not compared: a start within the current minute is accepted.
  return ctx.currentHour > hh || (ctx.currentHour == hh && ctx.currentMinute > mm);
}

// The range checks run for any channel count. The two comparisons refuse equal limits as well: a
// low limit of 20 with a high limit of 20 fails.
const Rule kLimitAndOffsetChecks[] = {
    {[](auto& c, auto&, auto) { return Outside(c.HighLimit[0], -50, 200); },
     "\r\n%d. Temperature High Limit from -50 to 200."},
    {[](auto& c, auto&, auto) { return Outside(c.LowLimit[0], -50, 200); },
     "\r\n%d. Temperature Low Limit from -50 to 200."},
    {[](auto& c, auto&, auto) { return Outside(c.Offset[0], -100.0f, 100.0f); },
     "\r\n%d. CH1  offset from -100 to 100."},
    {[](auto& c, auto&, auto) { return Outside(c.Offset[1], -100.0f, 100.0f); },
     "\r\n%d. CH2 offset from -100 to 100."},
    {[](auto& c, auto&, auto) { return Outside(c.HighLimit[1], 0, 100); },
     "\r\n%d. Humidity High Limit from 0 to 100."},
    {[](auto& c, auto&, auto) { return Outside(c.LowLimit[1], 0, 100); },
     "\r\n%d. Humidity Low Limit from 0 to 100."},
    {[](auto& c, auto&, auto) { return c.LowLimit[0] >= c.HighLimit[0]; },
     "\r\n%d. Temperature Low Limit need Less than Temperature High Limit."},
    {[](auto& c, auto& ctx, auto) {
       // Without the channel test, a single-channel logger whose unused second limits are both 0
       // would fail, since 0 >= 0.
       return ctx.channelCount > 1 && c.LowLimit[1] >= c.HighLimit[1];
     },
     "\r\n%d. Humidity Low Limit need Less than Humidity High Limit."},
};

// StartParam is a delay in mode 1 and a clock time in mode 2, so each rule tests the mode first;
// mode 0 passes all three.
const Rule kStartChecks[] = {
    // The logger accepts a delay of 0 although the text names 1 as the lower end.
    {[](auto& c, auto&, auto) { return c.StartMode == 1 && Outside(c.StartParam, 0, 43200); },
     "\r\n%d. Delay time is invalid, and it must be between 1 and 43200."},
    {[](auto& c, auto&, auto) { return c.StartMode == 2 && c.StartParam < 0; },
     "\r\n%d. Set Start Time is invalid.it can't be negative"},
    {StartTimeAlreadyPassed, "\r\n%d. Set Start Time need exceed current time."},
};

CheckPlan Checks(const LoggerConfig&) {
  return {Style::List, {kLimitAndOffsetChecks, kListedIntervalChecks, kStartChecks}};
}

const WriteRules kWriteRules{
    .layout = Write,
    .checks = Checks,
    .sync = {kAskSetNew, kWriteReply, true, 3900, kPromptSetNew},
};

// The delay shows only for a delayed start; the other modes keep what was typed.
bool KeepsItem(int id, const LoggerConfig& cfg, const PaneContext&) {
  return id == kDelay && cfg.StartMode != 1;
}

void ApplyRules(PaneModel& pane, const LoggerConfig& cfg, const PaneContext& ctx) {
  const std::uint32_t cc = ctx.channelCount;
  // Channel counts other than 1, 2 and 3 leave the alarm and offset items as they are.
  if (cc == 1) {
    SetAlarmHidden(pane, 1, true);
    SetHidden(pane, kOffsetIds[1], true);
  } else if (cc == 2 || cc == 3) {
    SetAlarmHidden(pane, 0, false);
    SetAlarmHidden(pane, 1, false);
    ShowOffsets(pane, 2, 2);
  }
  ShowStartItems(pane, cfg);
}

// The position of a start option is its StartMode value: 0 button, 1 delay, 2 clock time. The
// Offset category lists two items, although the reply and the write carry three offsets.
const PaneTraits kPane{
    .paneId = 164,
    .typeText = "Data Logger",
    .sn = SnRule::AtLeast10,
    .start = StartBinding::StartParam,
    .startOptions = {"Button to Start", "Delay to Start", "Timing to Start"},
    .remembersTypedStart = true,
    .layout = {{"Basic", Join({Ids({kName}), Ids({kType, kModel}, kReadOnly),
                               Ids({kSerial}, kSnLock), Ids({kSampling, kLogging}),
                               Ids({kLogs, kTotal}, kReadOnly), Ids({kTempUnit})})},
               {"Log Mode", Join({Ids({kStartMode}), Ids({kDelay}, kAsText), Ids({kStartTime})})},
               {"Alarm Threashold", Ids({126, 127, 129, 130}, kAsText)},
               {"Offset", Ids({151, 152})}},
    .keepsItem = KeepsItem,
    .applyRules = ApplyRules,
};

}  // namespace

const FamilyConfig kPv270Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
