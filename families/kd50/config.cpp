// KD50 configuration: replies of 110, 104, 100 and 98 bytes whose tail the model picks, writes
// likewise, and a pane of up to eight channels with the model 0x4C's AuxValue.
#include <optional>

#include "families/families.h"
#include "families/kd21/config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

// How a reply goes on after the settings.
enum class ReplyTail {
  TwoOffsets,
  EightOffsets,
  ShortLimits,
  ThreeChannels,
  FourChannels,
  ThirdLimit
};

struct Kd50Model {
  int code = 0;
  WriteFields writeTail = kKdOtherTail;
  ReplyTail replyTail = ReplyTail::TwoOffsets;
  std::uint32_t channels = 0;      // with a log of this many channels the pane shows them all
  bool tailsNeedChannels = false;  // the tails hold only with that many channels
  std::size_t offsetsShown = 2;    // of eight, with that many channels
  bool gbkName = false;            // the logger keeps its name as UTF-16LE
  bool auxValue = false;           // AuxValue in the reply, the write and the pane
};

constexpr WriteField kEightOffsetsTail[] = {
    kHigh32, kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1), OffRaw(2), OffRaw(3), OffRaw(4),
    OffRaw(5), OffRaw(6), OffRaw(7)};
constexpr WriteField kThreeLimitsTail[] = {kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2)};
constexpr WriteField kAuxValueTail[] = {
    kHigh32, kLow32, H16(1), L16(1), OffRaw(0), OffRaw(1), kAux16};

const Kd50Model kModels[] = {
    {.code = 8,
     .writeTail = kThreeLimitsTail,
     .replyTail = ReplyTail::ThirdLimit,
     .channels = 3,
     .tailsNeedChannels = true,
     .offsetsShown = 0},
    {.code = 0x30, .writeTail = kKdModel30Tail, .replyTail = ReplyTail::ShortLimits},
    {.code = 0x42,
     .writeTail = kKdModel42Tail,
     .replyTail = ReplyTail::ThreeChannels,
     .channels = 3,
     .offsetsShown = 3},
    {.code = 0x45,
     .writeTail = kKdModel45Tail,
     .replyTail = ReplyTail::FourChannels,
     .channels = 4,
     .offsetsShown = 4},
    {.code = 0x4A, .gbkName = true},
    {.code = 0x4B, .gbkName = true},
    {.code = 0x4C, .writeTail = kAuxValueTail, .auxValue = true},
    {.code = 0x4D, .gbkName = true},
    {.code = 0x61, .writeTail = kEightOffsetsTail},
};
const Kd50Model kOtherModel{};

const Kd50Model& ModelOf(int code) { return RowOf(kModels, code, kOtherModel); }

// The model's row for its tails: a row whose tails need a channel count holds only with it.
const Kd50Model& TailsOf(int code, std::uint32_t channelCount) {
  const Kd50Model& model = ModelOf(code);
  return model.tailsNeedChannels && channelCount != model.channels ? kOtherModel : model;
}

// ---- replies ----

struct ReplyForm {
  std::size_t length;
  std::optional<ReplyTail> tail;  // nullopt: the model's
};
const ReplyForm kForms[] = {{110, ReplyTail::EightOffsets},
                            {104, std::nullopt},
                            {100, std::nullopt},
                            {98, ReplyTail::TwoOffsets}};

void DecodeTail(const ReplyReader& r, ReplyTail tail, LoggerConfig& c) {
  if (tail != ReplyTail::ShortLimits) DecodeKdFirstLimits(r, c);
  switch (tail) {
    case ReplyTail::ShortLimits:
      // Limits of 2 bytes each; a word above 0x7FFF stands for the word minus 0x10000.
      for (std::size_t ch = 0; ch < 3; ++ch) {
        r.S16(77 + 4 * ch, c.HighLimit[ch]);
        r.S16(79 + 4 * ch, c.LowLimit[ch]);
      }
      for (std::size_t i = 0; i < 3; ++i) r.ByteRaw(89 + i, c.Offset[i]);
      break;
    case ReplyTail::EightOffsets:
      for (std::size_t i = 0; i < kMaxChannels; ++i) r.S16Scaled(89 + 2 * i, 1.0f, c.Offset[i]);
      break;
    case ReplyTail::FourChannels:
      // Reaches offset 104, past the check code; what lies beyond the reply keeps its value.
      r.S16Scaled(89, 1.0f, c.Offset[0]);
      r.S16Scaled(91, 1.0f, c.Offset[1]);
      r.S16(93, c.HighLimit[2]);
      r.S16(95, c.LowLimit[2]);
      r.S16(97, c.HighLimit[3]);
      r.S16(99, c.LowLimit[3]);
      r.S16Scaled(101, 1.0f, c.Offset[2]);
      r.S16Scaled(103, 1.0f, c.Offset[3]);
      break;
    case ReplyTail::ThreeChannels:
      r.S16(89, c.HighLimit[2]);
      r.S16(91, c.LowLimit[2]);
      for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(93 + 2 * i, 1.0f, c.Offset[i]);
      break;
    case ReplyTail::ThirdLimit:
      r.S16(89, c.HighLimit[2]);
      r.S16(91, c.LowLimit[2]);
      break;
    case ReplyTail::TwoOffsets:
      r.S16Scaled(89, 1.0f, c.Offset[0]);
      r.S16Scaled(91, 1.0f, c.Offset[1]);
      c.HighLimit[2] = 0;
      c.LowLimit[2] = 0;
      c.Offset[2] = 0.0f;
      break;
  }
}

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet& data, ConfigDecodeResult&) {
  const ReplyForm* form = nullptr;
  for (const ReplyForm& f : kForms) {
    if (f.length == r.size()) form = &f;
  }
  if (form == nullptr) return ConfigReplyStatus::WrongLength;
  // The 98-byte reply keeps the name as the model last known keeps it.
  const bool gbkName = r.size() == 98 && ModelOf(c.identity.ModelCode).gbkName;
  DecodeHead(r, 6, c, gbkName ? NameCoding::Utf16ToGbk : NameCoding::Raw);
  DecodeKdSettings(r, c, c.OperationMode);
  const Kd50Model& model = TailsOf(c.identity.ModelCode, data.ChannelCount);
  DecodeTail(r, form->tail.value_or(model.replyTail), c);
  if (!form->tail && model.auxValue) r.S16(93, c.AuxValue);
  return ConfigReplyStatus::Decoded;
}

// ---- the Write ----

WriteLayout Write(const LoggerConfig& config, const WriteContext& context) {
  const int code = config.identity.ModelCode;
  return {.head = WriteHead::TimeNameModel,
          .parts = {kKdSettings, TailsOf(code, context.channelCount).writeTail},
          .gbkName = ModelOf(code).gbkName};
}

const WriteRules kWriteRules{
    .layout = Write,
    .checks = IntervalAndDelayChecks,
    .sync = kSureSynchronizePlan,
};

// ---- the pane ----

bool KeepsItem(int id, const LoggerConfig&, const PaneContext& ctx) {
  return id == kAux && !ModelOf(ctx.modelCode).auxValue;
}

void ShowOffsetsOf(PaneModel& pane, const PaneContext& ctx, const Kd50Model& model) {
  const std::uint32_t cc = ctx.channelCount;
  if (cc == 8) return;  // all eight as they are
  if (cc == 1) return ShowOffsets(pane, 1, 8);
  if (cc == 2) return ShowOffsets(pane, 2, 8);
  if (model.channels != 0 && cc == model.channels) return ShowOffsets(pane, model.offsetsShown, 8);
  // Other models carry two offsets, whatever their channels; none beyond is ever sent.
  ShowOffsets(pane, 2, 8);
}

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  const Kd50Model& model = ModelOf(ctx.modelCode);
  ShowAlarms(pane, KdPaneChannels(ctx, model.channels));
  ShowOffsetsOf(pane, ctx, model);
  SetHidden(pane, kAux, !model.auxValue);
}

const PaneTraits kPane{
    .paneId = 166,
    .typeText = "Data Logger",
    .start = StartBinding::LogStart,
    .startOptions = {"No delay", "Delay"},
    .offsetsInTenths = true,
    .layout = KdPaneLayout(true),
    .offsets = FixedFormat{2, 1},
    .keepsItem = KeepsItem,
    .applyRules = ApplyRules,
};

}  // namespace

const FamilyConfig kKd50Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
