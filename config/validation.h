// What a configuration Write does before it sends: the question, the checks and their text.
// Each family's plan and checks live in its folder; families/configuration.h picks them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/logger_config.h"

namespace datrel {

struct SyncPlan {
  std::string_view question;            // shown with OK and Cancel; anything but OK ends it
  std::optional<std::uint8_t> pending;  // PendingCommand after sending; nullopt: unchanged
  bool setsSyncStage = false;           // the PV270 write sets SyncStage to 2
  int commandTimerMs = 2600;
  std::string_view prompt;              // communication progress text while waiting
};

inline constexpr std::string_view kAskSynchronize = "Synchronize the configuration to the logger?";
inline constexpr std::string_view kAskSetNew =
    "Are you sure to set new configuration to the logger?";
inline constexpr std::string_view kAskSureSynchronize =
    "\r\nAre you sure to synchronize the configuration to the logger?";
inline constexpr std::string_view kPromptSynchronizing =
    "Synchronizing the configuration to the logger...";
inline constexpr std::string_view kPromptSetNew = "Begin to set new configuration to the logger...";

inline constexpr std::uint8_t kWriteReply = 0x56;

// The plans several families share.
inline constexpr SyncPlan kSynchronizePlan{kAskSynchronize, std::nullopt, false, 2600,
                                           kPromptSynchronizing};
inline constexpr SyncPlan kSureSynchronizePlan{kAskSureSynchronize, std::uint8_t{0}, false, 2600,
                                               kPromptSynchronizing};

struct ValidationContext {
  std::uint32_t channelCount = 0;
  int currentHour = 0;  // the PC clock, for the timed start check
  int currentMinute = 0;
  int loggerType = 0;  // picks the write frame whose numbers are range-checked
};

// ---- the checks ---------------------------------------------------------------------------------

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

enum class Style {
  List,   // every failure, numbered, under "Configuration is invalid."
  First,  // the first failure alone
};

struct CheckPlan {
  Style style = Style::First;
  std::array<std::span<const Rule>, 3> parts{};
};

// The intervals as the checks compare them (config/config_fields.cpp reads them).
std::uint32_t SamplingOf(const LoggerConfig& c);
std::uint32_t LogIntervalOf(const LoggerConfig& c);

inline constexpr std::string_view kRefreshText =
    "%d. The refresh interval is invalid, and it must be in [1,240].";
inline constexpr std::string_view kLogOverSamplingText =
    "%d. Invalid configuration. The Log interval must be more than that of Sampling interval.";
inline constexpr std::string_view kSamplingListText =
    "\r\n%d. Sampling interval is invalid, and it must be between 1 and 240.";
inline constexpr std::string_view kLogOverSamplingListText =
    "\r\n%d. Log interval must be more than Sampling interval.";
inline constexpr std::string_view kLogRangeListText =
    "\r\n%d. Log interval must be between 2 and 86400.";

// The channel names of the first `channels` channels hold 1 to 16 bytes.
bool NameInvalid(const LoggerConfig& c, const ValidationContext&, std::size_t channel);
inline constexpr std::string_view kNameText =
    "channel-%d. Invalid configuration.The channel name  is invalid, and it must be in [1,16] Byte";

// The checks several families share: the intervals with logging from 1 or from 2 seconds, shown
// first; the intervals of the listed style.
extern const Rule kIntervalsFrom1Checks[3];
extern const Rule kIntervalsFrom2Checks[3];
extern const Rule kListedIntervalChecks[3];

// The listed intervals and the delay.
CheckPlan IntervalAndDelayChecks(const LoggerConfig& config);

// Runs the plan's checks in order. Refused with the text for the message dialog; done when
// every check passed.
Status RunChecks(const CheckPlan& plan, const LoggerConfig& config,
                                     const ValidationContext& context);

}  // namespace datrel
