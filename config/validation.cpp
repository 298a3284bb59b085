/*
 * Checks a logger configuration and turns what fails into the text of the message dialog. A
 * CheckPlan strings together shared and family rule tables; RunChecks walks them in order, calls
 * the predicate of a rule per channel, and Numbered puts the number into the rule's text. The
 * tables hold only captureless lambdas and views of constant text, so a plan can point at them
 * without owning anything.
 */
#include "config/validation.h"

namespace datrel {

namespace {

constexpr std::string_view kInvalidHeading = "Configuration is invalid.";

// Fills in the first "%d" only; a text without one comes back unchanged.
std::string Numbered(std::string_view text, int number) {
  std::string out(text);
  if (const auto at = out.find("%d"); at != std::string::npos) {
    out.replace(at, 2, std::to_string(number));
  }
  return out;
}

}  // namespace

bool NameInvalid(const LoggerConfig& c, const ValidationContext&, std::size_t channel) {
  return Outside(c.identity.ConfigChannelName[channel].size(), std::size_t{1}, kChannelNameSize);
}

const Rule kIntervalsFrom1Checks[3] = {
    {[](auto& c, auto&, auto) { return Outside(SamplingOf(c), 1u, 240u); }, kRefreshText},
    {[](auto& c, auto&, auto) { return Outside(LogIntervalOf(c), 1u, 86400u); },
     "%d. The Record interval is invalid, and it must be in [1,86400]."},
    {[](auto& c, auto&, auto) { return SamplingOf(c) > LogIntervalOf(c); }, kLogOverSamplingText},
};

// Differs from the table above only in the lowest log interval: 1 second passes there and is
// refused here.
const Rule kIntervalsFrom2Checks[3] = {
    {[](auto& c, auto&, auto) { return Outside(SamplingOf(c), 1u, 240u); }, kRefreshText},
    {[](auto& c, auto&, auto) { return Outside(LogIntervalOf(c), 2u, 86400u); },
     "%d. The Record interval is invalid, and it must be in [2,86400]."},
    {[](auto& c, auto&, auto) { return SamplingOf(c) > LogIntervalOf(c); }, kLogOverSamplingText},
};

// A log interval equal to the sampling interval is refused here, while the two tables above let it
// pass.
const Rule kListedIntervalChecks[3] = {
    {[](auto& c, auto&, auto) { return Outside(SamplingOf(c), 1u, 240u); }, kSamplingListText},
    {[](auto& c, auto&, auto) { return LogIntervalOf(c) <= SamplingOf(c); }, kLogOverSamplingListText},
    {[](auto& c, auto&, auto) { return Outside(LogIntervalOf(c), 2u, 86400u); }, kLogRangeListText},
};

CheckPlan IntervalAndDelayChecks(const LoggerConfig&) {
  // Static because the returned plan holds only a span of this array, which must outlive the call.
  static const Rule kDelayCheck[] = {
      {[](auto& c, auto&, auto) { return Outside(c.StartDelay, 0, 43200); },
       "\r\n%d. Delay time must be between 0 and 43200."},
  };
  return {Style::List, {kListedIntervalChecks, kDelayCheck}};
}

Status RunChecks(const CheckPlan& plan, const LoggerConfig& config,
                                     const ValidationContext& context) {
  std::string lines;
  int failures = 0;
  for (const auto& part : plan.parts) {
    for (const Rule& rule : part) {
      for (std::size_t ch = 0; ch < rule.channels; ++ch) {
        if (!rule.fails(config, context, ch)) continue;
        ++failures;
        // With channelBase 1, channel 0 is shown as 1 whatever failed before it; with -1 the
        // second failure is shown as 2.
        const int number = rule.channelBase >= 0 ? static_cast<int>(ch) + rule.channelBase
                                                 : failures;
        // Stopping here makes the order of the rules decide which failure the operator sees.
        if (plan.style == Style::First) {
          std::string text = rule.underHeading ? std::string(kInvalidHeading) : std::string();
          return Status::Failed(FailureKind::Refused, text + Numbered(rule.text, number));
        }
        lines += Numbered(rule.text, number);
      }
    }
  }
  if (failures != 0) return Status::Failed(FailureKind::Refused, std::string(kInvalidHeading) + lines);
  return Status::Done();
}

}  // namespace datrel
