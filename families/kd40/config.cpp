// KD40 configuration: the 100-byte reply, the PV608's write and checks, and a pane whose
// offsets only the management password unlocks.
#include "families/kd40/config.h"

#include "families/families.h"
#include "families/pv608/config.h"

namespace datrel {
namespace {

// The models whose 100-byte replies from GAS and KD21 loggers hold their offsets in tenths;
// the others send hundredths.
struct OffsetModel {
  int code = 0;
  float divisor = 100.0f;
};
constexpr OffsetModel kOffsetModels[] = {{.code = 0x39, .divisor = 10.0f}};
constexpr OffsetModel kOtherOffsetModel{};

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput&, LoggerConfig& c, LogDataSet&,
                         ConfigDecodeResult&) {
  if (r.size() != 100) return ConfigReplyStatus::WrongLength;
  DecodeKd40Reply(r, Kd40ReplyOffsets::Tenths, c);
  return ConfigReplyStatus::Decoded;
}

void ApplyRules(PaneModel& pane, const LoggerConfig&, const PaneContext& ctx) {
  for (std::size_t ch = 0; ch < 4; ++ch) SetReadOnly(pane, item::kOffsetIds[ch], !ctx.managementUnlocked);
}

const PaneTraits& Pane() {
  static const PaneTraits traits{
      .paneId = 175,
      .typeText = "data logger",
      .layout = {{"A.System", Join({Ids({item::kName}), Ids({item::kSerial, item::kType, item::kModel, item::kFirmware}, item::kReadOnly)})},
                 {"B.Sampling", Ids({item::kSampling, item::kLogging})},
                 {"C.Storage", Ids({item::kLogs, item::kTotal}, item::kReadOnly)},
                 {"D.Offset", Ids({151, 152, 153, 154}, item::kReadOnly)}},
      .modelChars = 8,
      .applyRules = ApplyRules,
  };
  return traits;
}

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
    .writeLayout = Pv608WriteLayout,
    .lowestLogInterval = 1,
    .checks = Pv608Checks,
    .sync = kSynchronizePlan,
    .pane = Pane,
};

}  // namespace datrel
