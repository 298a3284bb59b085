// The logs of a comparison as loaded from their files: one channel of each, its rows' times in
// seconds and its values apart from the log, so that many logs are compared at once; and the
// value every log has "at" each moment of the period, for the tables that list them side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_data_set.h"
#include "views/log_comparison.h"
#include "views/log_summary.h"

namespace datrel {

// One channel of one log, owned. `unit` is the unit as the operator reads it ("°C", "%RH") and
// `kind` what the unit alone does not tell ("Dew point"); two logs compare only when both agree.
struct ComparedLog {
  std::vector<std::int64_t> seconds;  // SampleSeconds of every row
  std::vector<float> values;          // the channel's value per row
  double intervalSeconds = 0;         // LogSummary::intervalSeconds
  std::optional<KineticScale> kinetic;
  std::string unit, kind;

  ComparedChannel Channel() const { return {{seconds, values, intervalSeconds}, kinetic}; }
};

// Channel `channel` of `log`; the caller checks that the log has it (channel < ChannelCount).
// A temperature channel (IsTemperatureChannel) gets an MKT in its own scale.
ComparedLog ComparedLogOf(const LogDataSet& log, std::size_t channel, const SummaryOptions& options = {});

// "YYYY-MM-DD hh:mm:ss" as seconds on SampleSeconds' calendar; empty for any other text or a
// date that does not exist.
std::optional<std::int64_t> MomentSeconds(std::string_view text);
// Seconds as "YYYY-MM-DD hh:mm:ss".
std::string MomentText(std::int64_t seconds);

}  // namespace datrel
