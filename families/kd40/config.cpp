// KD40 configuration: the 100-byte reply, the PV608's Write, and a pane whose
// offsets only the management password unlocks.
#include "families/kd40/config.h"

#include "families/families.h"
#include "families/pv608/config.h"

namespace datrel {
namespace {

using namespace item;

// The models whose 100-byte replies from GAS and KD21 loggers hold their offsets in tenths;
// the others send hundredths.
struct OffsetModel {
  int code = 0;
  float divisor = 100.0f;
};
constexpr OffsetModel kOffsetModels[] = {{.code = 0x39, .divisor = 10.0f}};
constexpr OffsetModel kOtherOffsetModel{};

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c,
                         LogDataSet&, ConfigDecodeResult&) {
  if (r.size() != 100) return ConfigReplyStatus::WrongLength;
  DecodeKd40Reply(r, Kd40ReplyOffsets::Tenths, c);
  return ConfigReplyStatus::Decoded;
}

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  for (std::size_t ch = 0; ch < 4; ++ch) SetReadOnly(pane, kOffsetIds[ch], !ctx.managementUnlocked);
}

const PaneTraits kPane{
    .paneId = 175,
    .typeText = "data logger",
    .layout = {{"A.System",
                Join({Ids({kName}), Ids({kSerial, kType, kModel, kFirmware}, kReadOnly)})},
               {"B.Sampling", Ids({kSampling, kLogging})},
               {"C.Storage", Ids({kLogs, kTotal}, kReadOnly)},
               {"D.Offset", Ids({151, 152, 153, 154}, kReadOnly)}},
    .modelChars = 8,
    .applyRules = ApplyRules,
};

}  // namespace

void DecodeKd40Reply(const ReplyReader& r, Kd40ReplyOffsets offsets, LoggerConfig& c) {
  DecodeHead(r, 8, c);
  r.Bytes(49, c.identity.FirmwareText);
  r.U8(54, c.SamplingInterval);
  r.U32(55, c.LogInterval);
  r.U32(59, c.LogCount);
  r.S32(63, c.Capacity);
  const float divisor = offsets == Kd40ReplyOffsets::Tenths
                            ? 10.0f
                            : RowOf(kOffsetModels, c.identity.ModelCode, kOtherOffsetModel).divisor;
  for (std::size_t i = 0; i < 4; ++i) r.S16Scaled(87 + 2 * i, divisor, c.Offset[i]);
}

const FamilyConfig kKd40Config{
    .decode = Decode,
    .write = &kPv608WriteRules,
    .pane = &kPane,
};

}  // namespace datrel
