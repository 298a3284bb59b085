// GAS configuration: the 101-byte reply and the KD40's 100-byte one, writes whose limits and
// offsets the model scales, and a pane whose offset decimals the model sets.
#include <array>
#include <optional>

#include "families/families.h"
#include "families/family_config.h"
#include "families/kd40/config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

constexpr WriteField kIntervals[] = {kSamplingByte, kLogInterval32};
constexpr WriteField kLimits[] = {kHigh32, kLow32, H16(1), L16(1), H16(2), L16(2), H16(3), L16(3)};
constexpr WriteField kFiveChannelLimits[] = {
    H16(0, 10), L16(0, 10), H16(1, 10), L16(1, 10), H16(2, 1000), L16(2, 1000), H16(3, 1000),
    L16(3, 1000), H16(4, 1000), L16(4, 1000)};
constexpr WriteField kOffsets10[] = {Off10(0), Off10(1), Off10(2), Off10(3)};
constexpr WriteField kOffsets100[] = {Off(0, 100), Off10(1), Off10(2), Off10(3)};
constexpr WriteField kOffsets1000[] = {
    Off(0, 1000), Off10(1), Off10(2), Off10(3)};
constexpr WriteField kFiveChannelOffsets[] = {
    Off10(0), Off10(1), Off(2, 1000), Off(3, 1000),
    Off(4, 1000)};

using Decimals = std::array<std::int8_t, kMaxChannels>;

struct GasModel {
  int code = 0;
  // 6 model characters, the limits of five channels in ten 16-bit words, five offsets.
  bool fiveChannels = false;
  std::array<float, 5> replyOffsets{};  // what the 101-byte reply's offsets are divided by; 0: none
  WriteFields writeOffsets{};           // empty: the write carries no offsets
  std::optional<Decimals> shownDecimals{};  // of the offset items; nullopt: they keep their text
};

constexpr std::array<float, 5> kTenths{10, 10, 10, 10};
constexpr std::array<float, 5> kFiveChannelDivisors{10, 10, 1000, 1000, 10000};

constexpr GasModel kModels[] = {
    {.code = 0x39, .writeOffsets = kOffsets10, .shownDecimals = Decimals{1, 1, 1, 1, 1, 1, 1, 1}},
    {.code = 0x62, .writeOffsets = kOffsets10, .shownDecimals = Decimals{1, 1, 1, 1, 1, 1, 1, 1}},
    {.code = 0x40,
     .replyOffsets = kTenths,
     .writeOffsets = kOffsets10,
     .shownDecimals = Decimals{0, 1, 1, 1, 1, 1, 1, 1}},
    {.code = 0x81,
     .replyOffsets = kTenths,
     .writeOffsets = kOffsets10,
     .shownDecimals = Decimals{0, 0, 1, 1, 1, 1, 1, 1}},
    {.code = 0x41,
     .replyOffsets = {100, 10, 10, 10},
     .writeOffsets = kOffsets100,
     .shownDecimals = Decimals{2, 1, 1, 1, 1, 1, 1, 1}},
    {.code = 0x80, .writeOffsets = kOffsets100, .shownDecimals = Decimals{2, 2, 2, 2, 2, 2, 2, 2}},
    {.code = 0x42,
     .replyOffsets = {1000, 10, 10, 10},
     .writeOffsets = kOffsets1000,
     .shownDecimals = Decimals{3, 1, 1, 1, 1, 1, 1, 1}},
    {.code = 0x46,
     .fiveChannels = true,
     .replyOffsets = kFiveChannelDivisors,
     .writeOffsets = kFiveChannelOffsets},
    {.code = 0x47,
     .fiveChannels = true,
     .replyOffsets = kFiveChannelDivisors,
     .writeOffsets = kFiveChannelOffsets},
    {.code = 0x48,
     .fiveChannels = true,
     .replyOffsets = kFiveChannelDivisors,
     .writeOffsets = kFiveChannelOffsets},
};
constexpr GasModel kOtherModel{};

const GasModel& ModelOf(int code) { return RowOf(kModels, code, kOtherModel); }

// ---- replies ----

void Decode101(const ReplyReader& r, LoggerConfig& c) {
  std::uint8_t m = 0;
  if (!r.U8(kModelOffset, m)) m = static_cast<std::uint8_t>(c.identity.ModelCode);
  const GasModel& model = ModelOf(m);
  const bool five = model.fiveChannels;
  DecodeHead(r, five ? 6 : 8, c);
  r.Bytes(five ? 47 : 49, c.identity.FirmwareText);
  const std::size_t p = five ? 53 : 54;
  r.U8(p, c.SamplingInterval);
  r.U32(p + 1, c.LogInterval);
  r.U32(p + 5, c.LogCount);
  r.S32(p + 9, c.Capacity);
  r.U8(p + 13, c.ManuCount);
  r.S32Div(p + 14, 10, c.HighLimit[0]);
  r.S32Div(p + 18, 10, c.LowLimit[0]);

  // The limits of the further channels, read as the inverse of what the write sends back,
  // so that a read followed by a write returns the logger its own words: five-channel models
  // ten 16-bit words (channel 1 x10, channels 2-4 x1000), others 16-bit words unscaled.
  if (five) {
    r.S16Div(p + 22, 10, c.HighLimit[1]);
    r.S16Div(p + 24, 10, c.LowLimit[1]);
    for (std::size_t ch = 2; ch <= 4; ++ch) {
      r.S16Div(p + 26 + 4 * (ch - 2), 1000, c.HighLimit[ch]);
      r.S16Div(p + 28 + 4 * (ch - 2), 1000, c.LowLimit[ch]);
    }
  } else {
    for (std::size_t ch = 1; ch <= 3; ++ch) {
      r.S16(p + 22 + 4 * (ch - 1), c.HighLimit[ch]);
      r.S16(p + 24 + 4 * (ch - 1), c.LowLimit[ch]);
    }
  }

  // The five-channel models' offsets reach 100, over the check code and the end bytes.
  const std::size_t q = five ? p + 38 : p + 34;
  for (std::size_t i = 0; i < model.replyOffsets.size() && model.replyOffsets[i] != 0; ++i) {
    r.S16Scaled(q + 2 * i, model.replyOffsets[i], c.Offset[i]);
  }
}

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult&) {
  if (r.size() == 101) {
    Decode101(r, c);
  } else if (r.size() == 100) {
    DecodeKd40Reply(r, Kd40ReplyOffsets::ByModel, c);
  } else {
    return ConfigReplyStatus::WrongLength;
  }
  return ConfigReplyStatus::Decoded;
}

// ---- the Write ----

WriteLayout Write(const LoggerConfig& config, const WriteContext&) {
  const GasModel& model = ModelOf(config.identity.ModelCode);
  return {WriteHead::TimeNameModel,
          {kIntervals, model.fiveChannels ? WriteFields(kFiveChannelLimits) : WriteFields(kLimits),
           model.writeOffsets}};
}

const WriteRules kWriteRules{
    .layout = Write,
    .checks = IntervalAndDelayChecks,
    .sync = kSureSynchronizePlan,
};

// ---- the pane ----

// Five-channel models send 6 characters and leave the last two of the field stale.
std::size_t ModelCharsFor(const PaneContext& ctx) {
  return ModelOf(ctx.modelCode).fiveChannels ? 6 : 8;
}

std::optional<FixedFormat> OffsetsFor(std::size_t channel, const PaneContext& ctx) {
  const auto& decimals = ModelOf(ctx.modelCode).shownDecimals;
  if (!decimals) return std::nullopt;
  return FixedFormat{3, (*decimals)[channel]};
}

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  const std::uint32_t cc = ctx.channelCount;
  ShowOffsets(pane, cc == 1 ? 1 : cc == 3 ? 3 : cc == 4 ? 4 : 2, 4);
}

const PaneTraits kPane{
    .paneId = 243,
    .typeText = "Data Logger",
    .layout = {{"A.System",
                Join({Ids({kName}), Ids({kType, kModel, kSerial, kFirmware}, kReadOnly)})},
               {"B.Sampling", Ids({kSampling, kLogging})},
               {"C.Storage", Ids({kLogs, kTotal}, kReadOnly)},
               {"E.Offset", Ids({151, 152, 153, 154})}},
    .modelCharsFor = ModelCharsFor,
    .offsetsFor = OffsetsFor,
    .applyRules = ApplyRules,
};

}  // namespace

const FamilyConfig kGasConfig{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
