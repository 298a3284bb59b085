/*
 * Connects a family's write rules and pane description to the rest of the program. WriteOf fetches
 * the rules, their layout function describes the frame for the current record, and the numbers in
 * that layout give the ranges. ValidateConfig, ApplyEdit and the Logging Interval hint take their
 * ranges from here, so they agree with each other. Pane work can involve two families: pane.family
 * selects the items, while WriteFamily selects the ranges. No state is kept between calls; layouts
 * and ranges are worked out again from the record passed in.
 */
#include "families/configuration.h"

#include "config/pane_traits.h"
#include "families/family_config.h"
#include "families/registry.h"

namespace datrel {

namespace {

// ConfigOf and WriteOf dereference without a test, so a family passed to them must have both its
// config and its write rules set in the registry.
const FamilyConfig& ConfigOf(ConfigFamily family) { return *FamilyById(family).config; }
const WriteRules& WriteOf(ConfigFamily family) { return *ConfigOf(family).write; }

WriteRanges WriteRangesOf(ConfigFamily family, const LoggerConfig& config,
                          const WriteContext& context) {
  const WriteRules& write = WriteOf(family);
  // A lower bound that depends on the record comes from the function; the fixed number counts only
  // where a family sets no function.
  const double lowest =
      write.lowestLogIntervalOf != nullptr ? write.lowestLogIntervalOf(config) : write.lowestLogInterval;
  return {CarriedNumbers(write.layout(config, context)), lowest};
}

// The family whose frame the Write of this logger builds; some loggers show another family's
// pane (a KD10 in the PV260 pane, a KD21 in the GAS pane).
ConfigFamily WriteFamily(ConfigFamily paneFamily, const PaneContext& context) {
  const LoggerFamily* listing = FamilyListing(context.loggerType);
  // A logger type that no family lists falls back to the family of the pane it is shown in.
  return listing != nullptr ? listing->id : paneFamily;
}

// ValidateConfig fills the same two fields from its own context type. A layout that comes to need
// another field needs it set in both places.
WriteContext WriteContextOf(const PaneContext& context) {
  WriteContext write;
  write.loggerType = context.loggerType;
  write.channelCount = context.channelCount;
  return write;
}

// The Logging Interval hint names the range the Write checks (" 2-86400."), so the pane
// never promises a value the Write refuses or refuses one it would take.
void ShowLoggingHint(PaneModel& pane, const LoggerConfig& config, const PaneContext& context) {
  PaneItem* item = pane.Find(item::kLogging);
  if (item == nullptr) return;
  const FieldRange range = RangeOf(WriteFamily(pane.family, context), config, WriteContextOf(context),
                                   NumberField::LogInterval);
  item->description = " " + NumberText(range.low) + "-" + NumberText(range.high) + ".";
}

}  // namespace

ConfigDecodeResult ParseConfigReply(std::span<const std::uint8_t> reply,
                                    const ConfigDecodeInput& input, LoggerConfig& config,
                                    LogDataSet& data) {
  ConfigDecodeResult result;
  result.loggerType = input.loggerType;
  const LoggerFamily* family = FamilyListing(input.loggerType);
  // With either condition unmet the record and `data` stay untouched, and the result carries just
  // the logger type.
  if (family != nullptr && TypeRowOf(input.loggerType).receive == ReceiveKind::Handler) {
    result.status = family->config->decode(ReplyReader(reply), input, config, data, result);
  }
  return result;
}

std::vector<CarriedNumber> CarriedNumbers(ConfigFamily family, const LoggerConfig& config,
                                          const WriteContext& context) {
  return CarriedNumbers(WriteOf(family).layout(config, context));
}

bool BuildConfigWrite(ConfigFamily family, LoggerConfig& config, const WriteContext& context,
                      const LocalTime& now, FrameBuffer& tx) {
  // The layout is chosen from the record as it stands before the build, which may then change the
  // record.
  return BuildConfigWrite(WriteOf(family).layout(config, context), config, now, tx);
}

FieldRange RangeOf(ConfigFamily family, const LoggerConfig& config, const WriteContext& context,
                   NumberField field, std::size_t index) {
  return RangeOf(WriteRangesOf(family, config, context), config, field, index);
}

TextLimit NameLimitOf(ConfigFamily family, const LoggerConfig& config, const WriteContext& context) {
  return {kNameSize, WriteOf(family).layout(config, context).gbkName};
}

EditTarget EditTargetFor(ConfigFamily family, const WriteContext& context) {
  // Family and context are captured by value, so the target may outlive the caller's context. The
  // record is passed at each call, so the ranges follow earlier edits.
  return {[family, context](const LoggerConfig& config, NumberField field, std::size_t index) {
            return RangeOf(family, config, context, field, index);
          },
          [family, context](const LoggerConfig& config) { return NameLimitOf(family, config, context); },
          ConfigOf(family).pane->offsetsInTenths ? 10.0 : 1.0};
}

SyncPlan SyncPlanFor(ConfigFamily family, const LoggerConfig& /*config*/) {
  return WriteOf(family).sync;
}

Status ValidateConfig(ConfigFamily family, const LoggerConfig& config, const ValidationContext& context) {
  // The family's checks run first and the first failure returns at once, so their specific text
  // wins over the general range text.
  if (Status checked = RunChecks(WriteOf(family).checks(config), config, context); !checked) return checked;
  // On top of the family's own checks, which keep their texts: a value they let through must
  // still fit where the frame carries it.
  WriteContext write;
  write.loggerType = context.loggerType;
  write.channelCount = context.channelCount;
  return CheckCarriedRanges(WriteRangesOf(family, config, write), config);
}

PaneModel BuildPane(ConfigFamily family, const PaneContext& context) {
  const LoggerFamily& of = FamilyById(family);
  PaneModel pane = BuildPaneModel(family, *of.config->pane, of.paneClass, of.paneCaption, context);
  // Before the first reply: what the Write takes of a record not read yet.
  LoggerIdentity identity;
  // A record that knows nothing but its model code is enough for a first hint; RefreshPane
  // replaces it with the range of the real record.
  identity.ModelCode = context.modelCode;
  ShowLoggingHint(pane, LoggerConfig(identity), context);
  return pane;
}

std::array<AlarmLimits, kMaxChannels> ConfiguredAlarmLimits(ConfigFamily family, const LoggerConfig& config,
                                                            const PaneContext& context) {
  // The visibility rules are applied by the pane refresh, so a temporary pane is built and
  // refreshed just to ask which limit items are shown.
  PaneModel pane = BuildPane(family, context);
  RefreshPane(pane, config, context);
  std::array<AlarmLimits, kMaxChannels> limits{};
  const auto shown = [&](int id) {
    const PaneItem* item = pane.Find(id);
    return item != nullptr && !item->hidden;
  };
  using item::kAlarmIds;
  for (std::size_t ch = 0; ch < kAlarmIds.size() && ch < context.channelCount; ++ch) {
    // High and low are judged separately: a channel whose low item is hidden still gets its high
    // limit, and the low one keeps its default.
    if (shown(kAlarmIds[ch].first)) limits[ch].high = static_cast<float>(config.HighLimit[ch]);
    if (shown(kAlarmIds[ch].second)) limits[ch].low = static_cast<float>(config.LowLimit[ch]);
  }
  return limits;
}

void RefreshPane(PaneModel& pane, const LoggerConfig& config, const PaneContext& context) {
  RefreshPaneModel(*ConfigOf(pane.family).pane, pane, config, context);
  // The range can depend on the record, so the hint is worked out again at each refresh.
  ShowLoggingHint(pane, config, context);
}

Result<PaneEdit> ApplyEdit(PaneModel& pane, int itemId, const std::string& text, LoggerConfig& config,
                     const PaneContext& context) {
  const ConfigFamily writeFamily = WriteFamily(pane.family, context);
  const WriteContext write = WriteContextOf(context);
  // Captures the record by reference, so a range asked for during the edit reflects the record at
  // that moment. The name limit below is fixed before the edit starts.
  const auto rangeOf = [&](NumberField field, std::size_t index) {
    return RangeOf(writeFamily, config, write, field, index);
  };
  return ApplyPaneEdit(*ConfigOf(pane.family).pane, pane, itemId, text, config, context, rangeOf,
                       NameLimitOf(writeFamily, config, write));
}

}  // namespace datrel
