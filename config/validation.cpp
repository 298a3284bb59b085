#include "config/validation.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "config/field_ranges.h"

namespace datrel {

namespace {

constexpr std::string_view kInvalidHeading = "Configuration is invalid.";

constexpr std::string_view kAskSynchronize = "Synchronize the configuration to the logger?";
constexpr std::string_view kAskSetNew = "Are you sure to set new configuration to the logger?";
constexpr std::string_view kAskSureSynchronize =
    "\r\nAre you sure to synchronize the configuration to the logger?";
constexpr std::string_view kPromptSynchronizing =
    "Synchronizing the configuration to the logger...";
constexpr std::string_view kPromptSetNew = "Begin to set new configuration to the logger...";

constexpr std::uint8_t kWriteReply = 0x56;

constexpr std::uint16_t kKD22T8Model50 = 0x50;
constexpr std::uint16_t kKD22T8Model51 = 0x51;

// Limits are inclusive. Written as "not inside" so that a NaN offset is refused too.
template <typename T, typename Bound>
constexpr bool Outside(T value, Bound low, Bound high) {
  return !(value >= low && value <= high);
}

using Predicate = bool (*)(const LoggerConfig&, const ValidationContext&, std::size_t channel);

struct Rule {
  Predicate fails;
  std::string_view text;       // holds one "%d"
  std::size_t channels = 1;    // per-channel rules run for channels 0..channels-1
  int channelBase = -1;        // >= 0: "%d" is channel + base instead of the failure number
  bool underHeading = false;   // First style: shown after "Configuration is invalid."
};

enum class Style { List, First };

struct CheckPlan {
  Style style = Style::First;
  std::array<std::span<const Rule>, 3> parts{};
};

std::uint32_t S(const LoggerConfig& c) { return c.SamplingInterval; }
std::uint32_t L(const LoggerConfig& c) { return c.LogInterval; }

constexpr std::string_view kRefreshText =
    "%d. The refresh interval is invalid, and it must be in [1,240].";
constexpr std::string_view kLogOverSamplingText =
    "%d. Invalid configuration. The Log interval must be more than that of Sampling interval.";

const Rule kSetA[] = {
    {[](auto& c, auto&, auto) { return Outside(S(c), 1u, 240u); }, kRefreshText},
    {[](auto& c, auto&, auto) { return Outside(L(c), 1u, 86400u); },
     "%d. The Record interval is invalid, and it must be in [1,86400]."},
    {[](auto& c, auto&, auto) { return S(c) > L(c); }, kLogOverSamplingText},
};

const Rule kSetB[] = {
    {[](auto& c, auto&, auto) { return Outside(S(c), 1u, 240u); }, kRefreshText},
    {[](auto& c, auto&, auto) { return Outside(L(c), 2u, 86400u); },
     "%d. The Record interval is invalid, and it must be in [2,86400]."},
    {[](auto& c, auto&, auto) { return S(c) > L(c); }, kLogOverSamplingText},
};

bool NameInvalid(const LoggerConfig& c, const ValidationContext&, std::size_t channel) {
  return Outside(c.identity.ConfigChannelName[channel].size(), std::size_t{1}, kChannelNameSize);
}

constexpr std::string_view kNameText =
    "channel-%d. Invalid configuration.The channel name  is invalid, and it must be in [1,16] Byte";

const Rule kNamesT2[] = {{NameInvalid, kNameText, 2, 0}};
const Rule kNamesT8[] = {{NameInvalid, kNameText, kMaxChannels, 1}};

const Rule kOffsetsT8[] = {
    {[](auto& c, auto&, std::size_t ch) { return Outside(c.Offset[ch], -100.0f, 100.0f); },
     "channel-%d. Invalid configuration.The channel offset  is invalid, and it must be in [-100,100]",
     kMaxChannels, 1},
};

const Rule kFireRate[] = {
    {[](auto& c, auto&, auto) { return Outside(c.FireRate, 1, 100); },
     "%d. Invalid configuration. Firerate must be in [1,100]."},
};

const Rule kSetC[] = {
    {[](auto& c, auto&, auto) { return Outside(S(c), 1u, 240u); }, kRefreshText},
    {[](auto& c, auto&, auto) { return L(c) < S(c) || Outside(L(c), 2u, 86400u); },
     kLogOverSamplingText},
};

constexpr std::string_view kSamplingListText =
    "\r\n%d. Sampling interval is invalid, and it must be between 1 and 240.";
constexpr std::string_view kLogOverSamplingListText =
    "\r\n%d. Log interval must be more than Sampling interval.";
constexpr std::string_view kLogRangeListText = "\r\n%d. Log interval must be between 2 and 86400.";

const Rule kSetD[] = {
    {[](auto& c, auto&, auto) { return Outside(S(c), 1u, 240u); }, kSamplingListText},
    {[](auto& c, auto&, auto) { return L(c) <= S(c); }, kLogOverSamplingListText},
    {[](auto& c, auto&, auto) { return Outside(L(c), 2u, 86400u); }, kLogRangeListText},
    {[](auto& c, auto&, auto) { return Outside(c.StartDelay, 0, 43200); },
     "\r\n%d. Delay time must be between 0 and 43200."},
};

const Rule kSetE[] = {
    {[](auto& c, auto&, auto) { return Outside(S(c), 1u, 240u); }, kSamplingListText},
    {[](auto& c, auto&, auto) { return Outside(L(c), 2u, 86400u); },
     "\r\n%d. The Record interval is invalid, and it must be in [2,86400]."},
    {[](auto& c, auto&, auto) { return L(c) < S(c); },
     "\r\n%d. Invalid configuration. The Log interval must be more than that of Sampling interval."},
};

bool RecordUnder10(const LoggerConfig& c, const ValidationContext&, std::size_t) {
  return Outside(L(c), 10u, 86400u);
}
bool SampledLogUnderSampling(const LoggerConfig& c, const ValidationContext&, std::size_t) {
  return c.HasSamplingField && L(c) < S(c);
}

// Variants 20 and 30 show the interval failure under the heading; check 2 stays alone.
const Rule kSetFHeaded[] = {
    {RecordUnder10, "\r\n%d. The Record interval is invalid, and it must be in [10,86400].", 1, -1,
     true},
    {SampledLogUnderSampling, kLogOverSamplingText},
};
const Rule kSetF[] = {
    {RecordUnder10, "%d. The Record interval is invalid, and it must be in [10,86400]."},
    {SampledLogUnderSampling, kLogOverSamplingText},
};

bool StartTimeAlreadyPassed(const LoggerConfig& c, const ValidationContext& ctx, std::size_t) {
  if (c.StartMode != 2 || c.StartParam < 0) return false;
  const int hh = c.StartParam / 10000;
  const int mm = (c.StartParam % 10000) / 100;
  // Seconds are not compared: a start within the current minute is accepted.
  return ctx.currentHour > hh || (ctx.currentHour == hh && ctx.currentMinute > mm);
}

const Rule kSetP[] = {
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
       return ctx.channelCount > 1 && c.LowLimit[1] >= c.HighLimit[1];
     },
     "\r\n%d. Humidity Low Limit need Less than Humidity High Limit."},
    {[](auto& c, auto&, auto) { return Outside(S(c), 1u, 240u); }, kSamplingListText},
    {[](auto& c, auto&, auto) { return L(c) <= S(c); }, kLogOverSamplingListText},
    {[](auto& c, auto&, auto) { return Outside(L(c), 2u, 86400u); }, kLogRangeListText},
    // The logger accepts a delay of 0 although the text names 1 as the lower end.
    {[](auto& c, auto&, auto) { return c.StartMode == 1 && Outside(c.StartParam, 0, 43200); },
     "\r\n%d. Delay time is invalid, and it must be between 1 and 43200."},
    {[](auto& c, auto&, auto) { return c.StartMode == 2 && c.StartParam < 0; },
     "\r\n%d. Set Start Time is invalid.it can't be negative"},
    {StartTimeAlreadyPassed, "\r\n%d. Set Start Time need exceed current time."},
};

CheckPlan CheckPlanFor(ConfigFamily family, const LoggerConfig& config) {
  switch (family) {
    case ConfigFamily::PV608:
    case ConfigFamily::KD40:
      return {Style::First, {kSetA}};
    case ConfigFamily::PV270:
      return {Style::List, {kSetP}};
    case ConfigFamily::KD22T2:
      return {Style::First, {kSetB, kNamesT2}};
    case ConfigFamily::PV9000:
      return {Style::First, {kSetB, kFireRate}};
    case ConfigFamily::KD22T8:
      switch (config.identity.ModelCode) {
        case kKD22T8Model51:
          return {Style::First, {kSetB, kNamesT8, kOffsetsT8}};
        case kKD22T8Model50:
          return {Style::First, {kSetB, kNamesT8}};
        default:
          return {Style::First, {kSetC}};
      }
    case ConfigFamily::KD21:
    case ConfigFamily::KD50:
    case ConfigFamily::GAS:
      return {Style::List, {kSetD}};
    case ConfigFamily::KD10:
      switch (config.DownloadVariant) {
        case kVariantB:
        case kVariantE:
          return {Style::List, {kSetE}};
        case kVariantD:
        case kVariantA:
          return {Style::First, {kSetFHeaded}};
        default:
          return {Style::First, {kSetF}};
      }
    case ConfigFamily::PV260:
      return {};
  }
  return {};
}

std::string Numbered(std::string_view text, int number) {
  std::string out(text);
  if (const auto at = out.find("%d"); at != std::string::npos) {
    out.replace(at, 2, std::to_string(number));
  }
  return out;
}

}  // namespace

// The KD10, KD22-T8 and KD50 builders differ by the record; their plans do not.
SyncPlan SyncPlanFor(ConfigFamily family, const LoggerConfig& /*config*/) {
  switch (family) {
    case ConfigFamily::PV608:
    case ConfigFamily::KD40:
      return {std::string(kAskSynchronize), std::nullopt, false, 2600,
              std::string(kPromptSynchronizing)};
    case ConfigFamily::PV270:
      return {std::string(kAskSetNew), kWriteReply, true, 3900, std::string(kPromptSetNew)};
    case ConfigFamily::KD22T2:
      return {std::string(kAskSetNew), kWriteReply, false, 3900, std::string(kPromptSetNew)};
    case ConfigFamily::PV9000:
      return {std::string(kAskSetNew), kWriteReply, false, 2600, std::string(kPromptSetNew)};
    case ConfigFamily::KD22T8:  // every model shares the row; only the checks differ
      return {std::string(kAskSynchronize), std::nullopt, false, 2600,
              std::string(kPromptSynchronizing)};
    case ConfigFamily::KD21:
    case ConfigFamily::KD50:
    case ConfigFamily::GAS:
    case ConfigFamily::KD10:
    case ConfigFamily::PV260:
      break;
  }
  return {std::string(kAskSureSynchronize), std::uint8_t{0}, false, 2600,
          std::string(kPromptSynchronizing)};
}

std::optional<std::string> ValidateConfig(ConfigFamily family, const LoggerConfig& config,
                                          const ValidationContext& context) {
  const CheckPlan plan = CheckPlanFor(family, config);
  std::string lines;
  int failures = 0;
  for (const auto& part : plan.parts) {
    for (const Rule& rule : part) {
      for (std::size_t ch = 0; ch < rule.channels; ++ch) {
        if (!rule.fails(config, context, ch)) continue;
        ++failures;
        const int number = rule.channelBase >= 0 ? static_cast<int>(ch) + rule.channelBase
                                                 : failures;
        if (plan.style == Style::First) {
          std::string text = rule.underHeading ? std::string(kInvalidHeading) : std::string();
          return text + Numbered(rule.text, number);
        }
        lines += Numbered(rule.text, number);
      }
    }
  }
  if (failures != 0) return std::string(kInvalidHeading) + lines;
  // On top of the family's own checks, which keep their texts: a value they let through must
  // still fit where the frame carries it.
  WriteContext write;
  write.loggerType = context.loggerType;
  write.channelCount = context.channelCount;
  return CheckCarriedRanges(family, config, write);
}

}  // namespace datrel
