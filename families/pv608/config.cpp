// PV608 configuration: replies of 99, 101 and 121 bytes, the write of limits and offsets, and
// a pane whose offsets only the management password unlocks.
#include "families/pv608/config.h"

#include "families/families.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

// The 99-byte reply of a type, if it sends one. Its wide form holds the first two limits in 4
// bytes each, of which only the low 16 bits are taken, and the capacity in 14ths.
enum class ShortReply { None, NarrowLimits, WideLimits };

// Says which reply lengths a type may send besides 101 bytes, and whether its pane shows the
// manual log count.
struct Pv608Type {
  int code = 0;  // the logger type
  ShortReply shortReply = ShortReply::None;
  bool longReply121 = false;  // besides the 101-byte reply
  bool showsManualLogs = false;
};

// Types 10 and 12 have rows with nothing but defaults for a reason: without them they would get
// kOtherType, which shows the manual logs.
constexpr Pv608Type kTypes[] = {
    {.code = 1,
     .shortReply = ShortReply::WideLimits,
     .longReply121 = true,
     .showsManualLogs = true},
    {.code = 9, .shortReply = ShortReply::NarrowLimits},
    {.code = 10},
    {.code = 12},
};
// Types no family lists show this pane too.
constexpr Pv608Type kOtherType{.showsManualLogs = true};

// The defaults are what kOtherModel gives to a model without a row. The capacity and offset
// position apply to the long reply alone; DecodeShort does not consult this table.
struct Pv608Model {
  int code = 0;
  std::int32_t capacityDivisor = 14;  // of the long reply's capacity
  // Four 2-byte offsets start here, so they fill bytes 88 to 95, or 84 to 91 for model 0x32.
  std::size_t offsetsAt = 88;         // in the long reply
  bool centiOffsets = false;          // offsets in hundredths: read, written and shown so
  bool showsAlarms = true;
  std::size_t freeOffsets = 0;   // offsets editable without the management password
  bool firstOffsetOnly = false;  // the pane shows CH1's offset alone
};

constexpr Pv608Model kModels[] = {
    {.code = 1, .freeOffsets = 1, .firstOffsetOnly = true},
    {.code = 4, .freeOffsets = 4},
    {.code = 0x32, .capacityDivisor = 1, .offsetsAt = 84},
    {.code = 0x33, .capacityDivisor = 16},
    {.code = 0x35, .capacityDivisor = 16},
    {.code = 0x36, .capacityDivisor = 1, .centiOffsets = true, .showsAlarms = false},
};
constexpr Pv608Model kOtherModel{};

// A code without a row yields kOtherModel, so callers can use the result without a check.
const Pv608Model& ModelOf(int code) { return RowOf(kModels, code, kOtherModel); }

// ---- replies ----

void DecodeShort(const ReplyReader& r, ShortReply form, LoggerConfig& c) {
  // The width of the first limit pair shifts everything after it. Wide: the pair sits at 66 and
  // 70, channels 2 to 4 start at 74 and the offsets at 86. Narrow: the pair sits at 66 and 68,
  // channels 2 to 4 start at 70 and the offsets at 82.
  const bool wide = form == ShortReply::WideLimits;
  const std::size_t firstWidth = wide ? 4 : 2;
  DecodeHead(r, 6, c);
  r.Bytes(47, c.identity.FirmwareText);
  r.U8(52, c.SamplingInterval);
  r.U32(53, c.LogInterval);
  r.U32(57, c.LogCount);
  // A raw 14000 is a capacity of 1000 in the wide form and stays 14000 in the narrow one.
  r.S32Div(61, wide ? 14 : 1, c.Capacity);
  r.U8(65, c.ManuCount);
  r.S16(66, c.HighLimit[0]);
  r.S16(66 + firstWidth, c.LowLimit[0]);
  std::size_t at = 66 + 2 * firstWidth;
  for (std::size_t ch = 1; ch < 4; ++ch, at += 4) {
    r.S16(at, c.HighLimit[ch]);
    r.S16(at + 2, c.LowLimit[ch]);
  }
  for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(at + 2 * i, 10.0f, c.Offset[i]);
}

// Serves both 101 and 121 bytes with the same positions, so the 20 extra bytes are not read. The
// fields up to ManuCount sit two bytes later than in DecodeShort. No limits are read here; those
// in the configuration stay as they were.
void DecodeLong(const ReplyReader& r, LoggerConfig& c) {
  DecodeHead(r, 8, c);
  // Looked up after DecodeHead, since the model code in the configuration decides the capacity
  // divisor and the place and scale of the offsets.
  const Pv608Model& model = ModelOf(c.identity.ModelCode);
  r.Bytes(49, c.identity.FirmwareText);
  r.U8(54, c.SamplingInterval);
  r.U32(55, c.LogInterval);
  r.U32(59, c.LogCount);
  r.S32Div(63, model.capacityDivisor, c.Capacity);
  r.U8(67, c.ManuCount);
  // A raw -125 is -1.25 for model 0x36 and -12.5 for the others.
  const float divisor = model.centiOffsets ? 100.0f : 10.0f;
  for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(model.offsetsAt + 2 * i, divisor, c.Offset[i]);
}

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput& input, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult&) {
  // The type comes from the caller, not from the reply. Lengths are settled before a decoder runs,
  // so a mismatch stores nothing: 99 bytes from type 10, or 121 from type 9, fall through to
  // WrongLength.
  const Pv608Type& type = RowOf(kTypes, input.loggerType, kOtherType);
  const std::size_t n = r.size();
  if (n == 99 && type.shortReply != ShortReply::None) {
    DecodeShort(r, type.shortReply, c);
    return ConfigReplyStatus::Decoded;
  }
  if (n == 101 || (n == 121 && type.longReply121)) {
    DecodeLong(r, c);
    return ConfigReplyStatus::Decoded;
  }
  return ConfigReplyStatus::WrongLength;
}

// ---- the Write ----

constexpr WriteField kTenthOffsets[] = {
    kSamplingByte, kLogInterval32, kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2), H16(3), L16(3),
    Off10(0), Off10(1), Off10(2), Off10(3)};
// Must keep the same fields in the same order as kTenthOffsets; the two differ in the offset
// encoding alone.
constexpr WriteField kCentiOffsets[] = {
    kSamplingByte, kLogInterval32, kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2), H16(3), L16(3),
    OffCenti(0), OffCenti(1), OffCenti(2),
    OffCenti(3)};

WriteLayout Write(const LoggerConfig& config, const WriteContext&) {
  // The same flag scales the offsets in DecodeLong, so for model 0x36 a raw 125 read as 1.25 goes
  // back in hundredths. Changing one side alone would shift offsets by a factor of ten.
  const bool centi = ModelOf(config.identity.ModelCode).centiOffsets;
  return {WriteHead::TimeNameModel,
          {centi ? WriteFields(kCentiOffsets) : WriteFields(kTenthOffsets)}};
}

CheckPlan Checks(const LoggerConfig&) { return {Style::First, {kIntervalsFrom1Checks}}; }

// ---- the pane ----

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  const std::uint32_t cc = ctx.channelCount;
  const Pv608Model& model = ModelOf(ctx.modelCode);
  // The reply and the write carry four offsets, so the items of channels 5 to 8 have nothing to
  // edit.
  for (std::size_t ch = 4; ch < 8; ++ch) SetHidden(pane, kOffsetIds[ch], true);
  SetHidden(pane, kManu, !RowOf(kTypes, ctx.loggerType, kOtherType).showsManualLogs);

  // A count outside 1 to 4 shows no alarms. The model's own switch comes second because it has to
  // override the count: model 0x36 shows none even with four channels.
  ShowAlarms(pane, (cc >= 1 && cc <= 4) ? cc : 0);
  if (!model.showsAlarms) ShowAlarms(pane, 0);

  for (std::size_t ch = 0; ch < 8; ++ch) {
    const bool editable = ctx.managementUnlocked || ch < model.freeOffsets;
    SetReadOnly(pane, kOffsetIds[ch], !editable);
  }
  // Nothing further down shows a hidden offset again, so model 1 keeps CH1's offset alone whatever
  // the channel count.
  if (model.firstOffsetOnly) {
    for (std::size_t ch = 1; ch < 8; ++ch) SetHidden(pane, kOffsetIds[ch], true);
  }
  if (cc >= 1 && cc <= 4) {
    for (std::size_t ch = 0; ch < 8; ++ch) {
      if (ch < cc) {
        SetReadOnly(pane, kOffsetIds[ch], false);
      } else {
        SetHidden(pane, kOffsetIds[ch], true);
      }
    }
  }
}

// Two decimals match the hundredths of model 0x36, so 1.25 is not cut to one decimal; other models
// show tenths.
std::optional<FixedFormat> OffsetsFor(std::size_t channel, const PaneContext& ctx) {
  return FixedFormat{3, (channel < 4 && ModelOf(ctx.modelCode).centiOffsets) ? 2 : 1};
}

const PaneTraits kPane{
    .paneId = 4001,
    .typeText = "data logger",
    .sn = SnRule::Exactly10,
    .layout = {{"A.System",
                Join({Ids({kName}), Ids({kSerial, kType, kModel, kFirmware}, kReadOnly)})},
               {"B.Sampling", Ids({kSampling, kLogging})},
               {"C.Storage", Ids({kLogs, kManu, kTotal}, kReadOnly)},
               {"Alarm Threashold", AlarmSlots()},
               {"D.Offset", Ids({151, 152, 153, 154, 169, 170, 171, 172})}},
    .offsetsFor = OffsetsFor,
    .applyRules = ApplyRules,
};

}  // namespace

// Declared extern in config.h, which gives this const external linkage. The KD40 shares it, so a
// change to Write, Checks or kModels reaches that family's writes too.
const WriteRules kPv608WriteRules{
    .layout = Write,
    .lowestLogInterval = 1,
    .checks = Checks,
    .sync = kSynchronizePlan,
};

const FamilyConfig kPv608Config{
    .decode = Decode,
    .write = &kPv608WriteRules,
    .pane = &kPane,
};

}  // namespace datrel
