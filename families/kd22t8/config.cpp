// KD22-T8 configuration: replies of 121, 217 and 218 bytes, writes whose form the model picks,
// and a pane of eight offsets and channel names.
#include "families/families.h"
#include "families/family_config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

// ---- replies ----

struct ReplyForm {
  // Decode compares this for equality, so each form needs a length of its own.
  std::size_t length;
  bool unitByte;          // the temperature unit at 54 moves the fields after it by one
  // This is the final position, with the unit byte already counted: 69 is 68 plus 1. DecodeForm
  // must not add its shift to it again.
  std::size_t offsetsAt;  // eight offsets
  bool channelNames;      // eight names from 84 on, moved as the fields before them
};

// The offsets take 16 bytes and end right where the names begin: 68 to 83 and then 84 in the
// 217-byte reply, 69 to 84 and then 85 in the 218-byte one.
constexpr ReplyForm kForms[] = {
    {.length = 121, .unitByte = false, .offsetsAt = 100, .channelNames = false},
    {.length = 217, .unitByte = false, .offsetsAt = 68, .channelNames = true},
    {.length = 218, .unitByte = true, .offsetsAt = 69, .channelNames = true},
};

// Settings go into c, while the temperature unit also changes the channels of data, so a reply
// with the unit byte affects how logs are labelled as well as the configuration.
void DecodeForm(const ReplyReader& r, const ReplyForm& form, LoggerConfig& c, LogDataSet& data) {
  DecodeHead(r, 8, c);
  r.Bytes(49, c.identity.FirmwareText);
  const std::size_t shift = form.unitByte ? 1 : 0;
  // The form is tested first, because in the shorter replies byte 54 is the sampling interval and
  // would be mistaken for a unit. Zero means Fahrenheit, and any other value is taken as Celsius.
  if (form.unitByte && r.U8(54, c.TemperatureUnit)) {
    const ChannelUnit unit = c.TemperatureUnit == 0 ? kUnitFahrenheit : kUnitCelsius;
    // The count comes from the log data and not from this reply, so it is capped before it bounds
    // the loop.
    const std::size_t inUse = std::min<std::size_t>(data.ChannelCount, kMaxChannels);
    for (std::size_t ch = 0; ch < inUse; ++ch) data.SetChannelUnit(unit, ch);
    // Channel 0 turns Fahrenheit with the byte even when no channel is counted yet.
    if (c.TemperatureUnit == 0) data.SetChannelUnit(kUnitFahrenheit, 0);
  }
  // With the unit byte present, the sampling interval is read at 55, the log interval at 56, the
  // log count at 60 and the capacity at 64.
  r.U8(54 + shift, c.SamplingInterval);
  r.U32(55 + shift, c.LogInterval);
  r.U32(59 + shift, c.LogCount);
  r.S32(63 + shift, c.Capacity);
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    // Offsets travel as signed tenths, two bytes each: a raw -25 in the third slot of the 217-byte
    // form, at 72, becomes -2.5 in Offset[2].
    r.S16Scaled(form.offsetsAt + 2 * i, 10.0f, c.Offset[i]);
  }
  if (form.channelNames) {
    for (std::size_t i = 0; i < kMaxChannels; ++i) {
      r.ChannelName(84 + shift + kChannelNameSize * i, c.identity.ConfigChannelName[i]);
    }
  }
}

// Only an exact length is decoded. With any other length the function returns before touching c or
// data, so the earlier configuration survives.
ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet& data, ConfigDecodeResult&) {
  for (const ReplyForm& form : kForms) {
    if (form.length != r.size()) continue;
    DecodeForm(r, form, c, data);
    return ConfigReplyStatus::Decoded;
  }
  return ConfigReplyStatus::WrongLength;
}

// ---- the Write and its checks ----

constexpr WriteField kEightOffsets[] = {
    Off10(0), Off10(1), Off10(2), Off10(3), Off10(4), Off10(5), Off10(6), Off10(7)};
constexpr WriteField kEightNames[] = {
    F(FieldKind::ChannelName, 0), F(FieldKind::ChannelName, 1), F(FieldKind::ChannelName, 2),
    F(FieldKind::ChannelName, 3), F(FieldKind::ChannelName, 4), F(FieldKind::ChannelName, 5),
    F(FieldKind::ChannelName, 6), F(FieldKind::ChannelName, 7)};
constexpr WriteField kIntervals[] = {kSamplingByte, kLogInterval32};
// The unit byte leads, in the same order as the 218-byte reply has these fields from 54 on.
constexpr WriteField kUnitIntervals[] = {kUnitByte, kSamplingByte, kLogInterval32};
// Fixed words the older models expect before their offsets.
constexpr WriteField Word(std::int16_t value) { return F(FieldKind::Word, 0, value); }
// Sixteen 16-bit words fill 32 bytes, which is also how much further on the 121-byte reply keeps
// its offsets: at 100 instead of 68. Adding or dropping a word would move every offset written
// after them.
constexpr WriteField kFixedWords[] = {Word(100), Word(0), Word(0),   Word(0), Word(100), Word(0),
                                      Word(100), Word(0), Word(100), Word(0), Word(100), Word(0),
                                      Word(100), Word(0), Word(100), Word(0)};

const Rule kNameChecks[] = {{NameInvalid, kNameText, kMaxChannels, 1}};
const Rule kOffsetChecks[] = {
    {[](auto& c, auto&, std::size_t ch) { return Outside(c.Offset[ch], -100.0f, 100.0f); },
     "channel-%d. Invalid configuration.The channel offset  is invalid, and it must be in "
     "[-100,100]",
     kMaxChannels, 1},
};
// Both intervals have a range of their own, and the log interval may not be shorter than the
// sampling interval. With sampling at 10, a log interval of 5 is refused although it lies within 2
// to 86400.
const Rule kOlderModelChecks[] = {
    {[](auto& c, auto&, auto) { return Outside(SamplingOf(c), 1u, 240u); }, kRefreshText},
    {[](auto& c, auto&, auto) {
       return LogIntervalOf(c) < SamplingOf(c) || Outside(LogIntervalOf(c), 2u, 86400u);
     },
     kLogOverSamplingText},
};

// ---- the models ----

struct Kd22T8Model {
  int code = 0;
  // The parts are written in array order, so their sequence is part of the frame format.
  std::array<WriteFields, 3> write{};
  CheckPlan checks{};
  bool channelNames = false;  // the pane shows them
  bool showsUnit = false;     // the pane shows the temperature unit
};

// These codes are hexadecimal, while the model rows in family.cpp are decimal: 0x50 is model 80
// and 0x51 is model 81. Model 50 is 0x32, has no row here and uses kOtherModel.
const Kd22T8Model kModels[] = {
    {.code = 0x50,
     .write = {kIntervals, kEightOffsets, kEightNames},
     .checks = {Style::First, {kIntervalsFrom2Checks, kNameChecks}},
     .channelNames = true},
    {.code = 0x51,
     .write = {kUnitIntervals, kEightOffsets, kEightNames},
     .checks = {Style::First, {kIntervalsFrom2Checks, kNameChecks, kOffsetChecks}},
     .channelNames = true,
     .showsUnit = true},
};
const Kd22T8Model kOtherModel{.write = {kIntervals, kFixedWords, kEightOffsets},
                              .checks = {Style::First, {kOlderModelChecks}}};

// An unlisted code gets kOtherModel, so callers need no check for a missing row. The rows live at
// namespace scope, so the reference stays valid.
const Kd22T8Model& ModelOf(int code) { return RowOf(kModels, code, kOtherModel); }

// The layout follows the model code held in the configuration, so that code must be set before a
// write is built.
WriteLayout Write(const LoggerConfig& config, const WriteContext&) {
  return {WriteHead::TimeNameModel, ModelOf(config.identity.ModelCode).write};
}

// Looks up the same code as Write, which keeps the checks in step with the fields that are sent.
CheckPlan Checks(const LoggerConfig& config) { return ModelOf(config.identity.ModelCode).checks; }

const WriteRules kWriteRules{
    .layout = Write,
    .checks = Checks,
    .sync = kSynchronizePlan,
};

// ---- the pane ----

bool KeepsItem(int id, const LoggerConfig&, const PaneContext& ctx) {
  return id == kTempUnit && !ModelOf(ctx.modelCode).showsUnit;
}

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  for (std::size_t ch = 0; ch < 8; ++ch) {
    // Set on every run and in both directions, so the offsets become read-only again once the
    // management password no longer unlocks them.
    SetReadOnly(pane, kOffsetIds[ch], !ctx.managementUnlocked);
    if (ch >= 4) SetHidden(pane, kOffsetIds[ch], false);
  }
  const bool names = ModelOf(ctx.modelCode).channelNames;
  // The title must match the one in kPane's layout letter for letter, or the lookup finds nothing
  // and the category stays as it was. Hidden is assigned either way, so changing to a model with
  // names brings them back.
  if (PaneCategory* category = pane.FindCategory("E.Channel Name")) category->hidden = !names;
  for (int id : kChannelNameIds) SetHidden(pane, id, !names);
}

const PaneTraits kPane{
    .paneId = 205,
    .typeText = "data logger",
    .layout = {{"A.System",
                Join({Ids({kName}),
                      Ids({kSerial, kType, kModel, kFirmware, kTempUnit}, kReadOnly)})},
               {"B.Sampling", Ids({kSampling, kLogging})},
               {"C.Storage", Ids({kLogs, kTotal}, kReadOnly)},
               {"D.Offset", Ids({151, 152, 153, 154, 169, 170, 171, 172})},
               {"E.Channel Name", Ids({176, 177, 178, 179, 180, 181, 182, 183})}},
    .modelChars = 8,
    .keepsItem = KeepsItem,
    .applyRules = ApplyRules,
};

}  // namespace

const FamilyConfig kKd22T8Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
