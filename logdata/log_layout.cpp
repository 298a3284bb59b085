/*
 * Chooses the graph layout from the channel count, the unit codes and the options alone; both
 * public functions share one test for the three-channel dew-point log.
 */
#include "logdata/log_layout.h"

#include <algorithm>

namespace datrel {
namespace {

bool TempHumidityDewPoint(const LogDataSet& log) {
  return log.ChannelCount == 3 && log.channels[2].UnitCode == kUnitDewPoint;
}

}  // namespace

bool DropsDewPoint(const LogDataSet& log, const LayoutOptions& options) {
  return TempHumidityDewPoint(log) && !options.ShowDewPoint;
}

std::uint32_t ChooseLayout(const LogDataSet& log, const LayoutOptions& options) {
  if (TempHumidityDewPoint(log) && options.ShowDewPoint && options.ShowTHCombined) {
    return kLayoutTempHumidity;
  }
  // Without the dew point only channels 0 and 1 are compared; with fewer than two channels the
  // loop never runs and the common axis results.
  const std::size_t shown =
      std::min<std::size_t>(DropsDewPoint(log, options) ? 2 : log.ChannelCount, kMaxChannels);
  for (std::size_t k = 1; k < shown; ++k) {
    if (log.channels[k].UnitCode != log.channels[0].UnitCode) return kLayoutBands;
  }
  return kLayoutCommonAxis;
}

}  // namespace datrel
