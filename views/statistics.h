// The statistics pass: per-channel statistics, the graph layout and the axes of a view of a log.
// It runs again when the log or the view changed; the drawing only reads the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logdata/log_data_set.h"
#include "logdata/log_layout.h"
#include "logdata/log_view.h"

namespace datrel {

inline constexpr std::size_t kTimeTicks = 7;  // labelled ticks of the time axis

// The display options the pass depends on: those that choose the layout.
using StatisticsOptions = LayoutOptions;

// One labelled tick of the time axis: "hh:mm:ss" above "YYYY-MM-DD".
struct TimeTickLabel {
  std::string Time;
  std::string Date;
};

struct LogStatistics {
  // False when the log has no rows or no channels: nothing is drawn and the other fields
  // keep their defaults.
  bool Valid = false;
  std::uint32_t LayoutMode = kLayoutCommonAxis;
  std::uint32_t ChannelCount = 0;
  std::uint32_t SampleCount = 0;

  // Indexed by channel number. A hidden channel's statistics cover all its rows as well, so
  // that its header row shows its own values; only visible channels shape the common axis.
  std::array<float, kMaxChannels> StatMax{};
  std::array<float, kMaxChannels> StatMin{};
  std::array<float, kMaxChannels> StatAverage{};
  std::array<bool, kMaxChannels> Visible{};

  // Layouts 3 and 5 (in 5 the temperature and dew-point axis); 10 divisions in 3, 5 in 5.
  std::int32_t AxisTop = 0;
  std::int32_t AxisBottom = 0;
  std::int32_t AxisStep = 0;
  // Right-hand humidity axis of layout 5, 5 divisions.
  std::int32_t HumidityTop = 0;
  std::int32_t HumidityBottom = 0;
  std::int32_t HumidityStep = 0;
  // Layout 4, one axis of 5 divisions per channel in use.
  std::array<std::int32_t, kMaxChannels> ChannelTop{};
  std::array<std::int32_t, kMaxChannels> ChannelBottom{};
  std::array<std::int32_t, kMaxChannels> ChannelStep{};

  // Header times of the first and last row, "YYYY-MM-DD hh:mm:ss".
  std::string BeginTime;
  std::string EndTime;

  // Time axis. Layouts 3 and 5 label the rows TimeTickRow[k]; layout 4 labels clock times
  // BeginSeconds + k * TimeSpan / 6 and places row i at (SampleSeconds(row i) - BeginSeconds)
  // / TimeSpan of the plot width.
  std::array<std::uint32_t, kTimeTicks> TimeTickRow{};
  std::int64_t BeginSeconds = 0;
  std::int64_t TimeSpan = 0;  // seconds, a positive multiple of 6
  std::array<TimeTickLabel, kTimeTicks> TimeTicks;
};

// Runs the pass over the rows and channels of the view, in its layout. Reads every row once,
// allocates nothing per row and changes nothing in the log.
LogStatistics RecomputeStatistics(const LogView& view);

// Same, reusing `out` (its texts keep their buffers between passes).
void RecomputeStatistics(const LogView& view, LogStatistics& out);

// The pass over every row of the log with the channels and layout that `options` choose.
LogStatistics RecomputeStatistics(const LogDataSet& log, const StatisticsOptions& options);
void RecomputeStatistics(const LogDataSet& log, const StatisticsOptions& options, LogStatistics& out);

// Axis ends for values in [bottom, top]: ceiling and floor, one apart at least, widened to
// multiples of `multiple`. Step = range / divisions.
struct AxisScale {
  std::int32_t Top = 0;
  std::int32_t Bottom = 0;
  std::int32_t Step = 0;
};
AxisScale ScaleAxis(float top, float bottom, std::int32_t multiple, std::int32_t divisions);

// Seconds of a 14-digit sample time (YYYYMMDDhhmmss) on a plain calendar without time zones;
// only differences between two such values are meaningful.
std::int64_t SampleSeconds(std::string_view sampleTime);

// "YYYY-MM-DD hh:mm:ss" of a sample time, as the graph header and the readout show it.
std::string FormatSampleTime(std::string_view sampleTime);

}  // namespace datrel
