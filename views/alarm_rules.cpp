/*
 * Judges recorded values against limits and rates heat exposure by mean kinetic temperature. Rules
 * and excursions walk the rows once in order, count samples beyond a limit and turn the counts
 * into seconds with the series' interval, not with the row times. The window search does slide
 * over the row times, and hands the rows it picks to MeanKineticTemperature for the final figure.
 * NaN readings end a run beyond a limit and are left out of kinetic means.
 */
#include "views/alarm_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "views/figure_text.h"
#include "views/log_summary.h"

namespace datrel {
namespace {

constexpr double kZeroCelsius = 273.15;  // kelvin

// Both comparisons are strict: a value exactly on the threshold is not beyond it.
bool Beyond(float value, AlarmDirection direction, float threshold) {
  // Comparisons with NaN are false: not beyond, and the run ends.
  return direction == AlarmDirection::Above ? value > threshold : value < threshold;
}

// Samples that trip a rule with this delay; none when the delay cannot be measured in rows.
std::optional<std::size_t> SamplesToTrip(double delaySeconds, double intervalSeconds) {
  if (!(delaySeconds > 0)) return 1;
  if (!(intervalSeconds > 0)) return std::nullopt;
  // Rounded up, so the samples cover at least the delay: 900 s at an interval of 600 s is 1.5,
  // hence 2 samples.
  const double rows = std::ceil(delaySeconds / intervalSeconds);
  // The negated form also catches NaN, and the bound comes before the cast because converting a
  // double too large for size_t is undefined.
  if (!(rows < static_cast<double>(std::numeric_limits<std::size_t>::max()))) return std::nullopt;
  return std::max<std::size_t>(1, static_cast<std::size_t>(rows));
}

double ToKelvin(double value, bool fahrenheit) {
  return fahrenheit ? (value - 32.0) * 5.0 / 9.0 + kZeroCelsius : value + kZeroCelsius;
}

double FromKelvin(double kelvin, bool fahrenheit) {
  return fahrenheit ? (kelvin - kZeroCelsius) * 9.0 / 5.0 + 32.0 : kelvin - kZeroCelsius;
}

}  // namespace

// Each term is taken relative to the largest, so that the sum neither underflows nor overflows.
std::optional<double> MeanKineticTemperature(std::span<const float> values, const KineticScale& scale) {
  float hottest = -std::numeric_limits<float>::infinity();
  float coldest = std::numeric_limits<float>::infinity();
  std::size_t count = 0;
  for (float v : values) {
    if (std::isnan(v)) continue;
    hottest = std::max(hottest, v);
    coldest = std::min(coldest, v);
    ++count;
  }
  const double energy = scale.energyOverR;
  if (count == 0 || !(ToKelvin(coldest, scale.fahrenheit) > 0) || !(energy > 0) || !std::isfinite(energy)) {
    return std::nullopt;
  }
  // The hottest value's term becomes exp(0) = 1 and colder ones fall below it. Dividing by the
  // count gives the mean term, and taking its logarithm from top undoes the shift; with equal
  // readings the logarithm is 0 and the result is the reading itself.
  const double top = energy / ToKelvin(hottest, scale.fahrenheit);
  double sum = 0;
  for (float v : values) {
    if (!std::isnan(v)) sum += std::exp(top - energy / ToKelvin(v, scale.fahrenheit));
  }
  return FromKelvin(energy / (top - std::log(sum / static_cast<double>(count))), scale.fahrenheit);
}

RuleVerdict EvaluateRule(const ChannelSeries& series, const AlarmRule& rule) {
  RuleVerdict verdict;
  const std::size_t rows = std::min(series.seconds.size(), series.values.size());
  const std::optional<std::size_t> trip = SamplesToTrip(rule.delaySeconds, series.intervalSeconds);
  std::size_t run = 0;
  std::size_t longest = 0;
  std::size_t beyond = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    if (!Beyond(series.values[row], rule.direction, rule.threshold)) {
      run = 0;
      continue;
    }
    if (run == 0) ++verdict.events;
    ++run;
    ++beyond;
    longest = std::max(longest, run);
    // With three samples to trip and rows beyond, beyond, inside, beyond, a cumulative rule trips
    // on the fourth row, while a single rule has to start again there at 1.
    const std::size_t counted = rule.kind == AlarmKind::Single ? run : beyond;
    if (trip && !verdict.trippedRow && counted == *trip) verdict.trippedRow = row;
  }
  // Each sample stands for a whole interval, so three samples at 300 s count as 900 s although
  // their times are 600 s apart.
  verdict.seconds = static_cast<double>(beyond) * series.intervalSeconds;
  verdict.longestSeconds = static_cast<double>(longest) * series.intervalSeconds;
  return verdict;
}

std::vector<Excursion> ExcursionsBeyond(const ChannelSeries& series, AlarmDirection direction,
                                        float limit) {
  std::vector<Excursion> out;
  const std::size_t rows = std::min(series.seconds.size(), series.values.size());
  bool inRun = false;
  for (std::size_t row = 0; row < rows; ++row) {
    const float v = series.values[row];
    if (!Beyond(v, direction, limit)) {
      inRun = false;
      continue;
    }
    if (!inRun) {
      out.push_back({direction, row, row, 0, v, row});
      inRun = true;
    }
    // Fetched anew for each row, because push_back may move the elements and leave an older
    // reference dangling.
    Excursion& e = out.back();
    e.endRow = row;
    e.seconds = static_cast<double>(row - e.startRow + 1) * series.intervalSeconds;
    if (direction == AlarmDirection::Above ? v > e.peak : v < e.peak) e.peak = v, e.peakRow = row;
  }
  return out;
}

std::optional<WindowMkt> HighestWindowMkt(const ChannelSeries& series, double windowSeconds,
                                          const KineticScale& scale) {
  const std::size_t rows = std::min(series.seconds.size(), series.values.size());
  const double energy = scale.energyOverR;
  if (rows == 0 || !(windowSeconds > 0) || !std::isfinite(windowSeconds) || !(energy > 0) ||
      !std::isfinite(energy)) {
    return std::nullopt;
  }
  const auto numbers = series.values.first(rows);
  float hottest = -std::numeric_limits<float>::infinity();
  float coldest = std::numeric_limits<float>::infinity();
  for (float v : numbers) {
    if (std::isnan(v)) continue;
    hottest = std::max(hottest, v);
    coldest = std::min(coldest, v);
  }
  if (!(hottest >= coldest) || !(ToKelvin(coldest, scale.fahrenheit) > 0)) return std::nullopt;

  // The windows are compared by their mean term exp(E/Tmax − E/Tᵢ), which orders them as their
  // kinetic temperatures do; the chosen one's temperature is then worked out on its own rows.
  const double top = energy / ToKelvin(hottest, scale.fahrenheit);
  const auto term = [&](float v) { return std::exp(top - energy / ToKelvin(v, scale.fahrenheit)); };
  const std::int64_t first = series.seconds[0];
  // A window is full once its samples, each standing for one interval, cover it: 3600 s at 600 s
  // needs six samples, whose first and last are 3000 s apart.
  const double reach = windowSeconds - series.intervalSeconds;

  // Terms leave the sum as the window moves on. In long double the rounding this leaves is far
  // below the gap between windows that differ; the chosen window's own rows give its figure.
  long double sum = 0;
  std::size_t count = 0;
  std::size_t start = 0;
  std::optional<WindowMkt> best;
  long double bestMean = 0;
  for (std::size_t end = 0; end < rows; ++end) {
    if (!std::isnan(numbers[end])) sum += term(numbers[end]), ++count;
    const double tEnd = static_cast<double>(series.seconds[end]);
    // A row exactly windowSeconds old leaves: at 3600 s the row at 0 goes and 600 .. 3600 stay,
    // six rows and not seven. start never passes end, so the newest row remains.
    while (start < end && !(static_cast<double>(series.seconds[start]) > tEnd - windowSeconds)) {
      if (!std::isnan(numbers[start])) sum -= term(numbers[start]), --count;
      ++start;
    }
    if (count == 0 || static_cast<double>(series.seconds[end] - first) < reach) continue;
    const long double mean = sum / static_cast<long double>(count);
    // Rounding in the running sum must not make a later equal window the higher one.
    if (!best || mean > bestMean * (1 + 1e-12L)) {
      best = WindowMkt{0, start, end};
      bestMean = mean;
    }
  }
  if (!best) return std::nullopt;
  const std::optional<double> mkt =
      MeanKineticTemperature(numbers.subspan(best->startRow, best->endRow - best->startRow + 1), scale);
  if (!mkt) return std::nullopt;
  best->mkt = *mkt;
  return best;
}

std::vector<RecordGap> GapsIn(std::span<const std::int64_t> seconds, double intervalSeconds) {
  std::vector<RecordGap> gaps;
  if (!(intervalSeconds > 0)) return gaps;
  for (std::size_t row = 1; row < seconds.size(); ++row) {
    const std::int64_t step = seconds[row] - seconds[row - 1];
    // Half an interval of lateness is tolerated: at 600 s a step of 900 s is no gap, 901 s is. The
    // gap is recorded at the row before it.
    if (static_cast<double>(step) > 1.5 * intervalSeconds) gaps.push_back({row - 1, step});
  }
  return gaps;
}

std::string AlarmRuleText(const AlarmRule& rule, int decimals) {
  std::string text = rule.direction == AlarmDirection::Above ? "above " : "below ";
  text += FigureText(rule.threshold, decimals);
  // Without a delay the kind is left out too, since the first sample beyond trips either kind.
  if (rule.delaySeconds > 0) {
    text += " for " + DurationText(rule.delaySeconds);
    text += rule.kind == AlarmKind::Cumulative ? " in total" : " in a row";
  }
  return text;
}

}  // namespace datrel
