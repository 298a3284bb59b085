#include "views/log_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "logdata/time_zone.h"
#include "views/axis_ticks.h"
#include "views/statistics.h"

namespace datrel {
namespace {

constexpr double kZeroCelsius = 273.15;  // kelvin
constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

double ToKelvin(double value, bool fahrenheit) {
  return fahrenheit ? (value - 32.0) * 5.0 / 9.0 + kZeroCelsius : value + kZeroCelsius;
}

double FromKelvin(double kelvin, bool fahrenheit) {
  return fahrenheit ? (kelvin - kZeroCelsius) * 9.0 / 5.0 + 32.0 : kelvin - kZeroCelsius;
}

// The samples beyond one limit. An unset limit is an infinite one: no value is beyond it.
struct Run {
  float limit = 0;
  std::size_t samples = 0;
  std::size_t events = 0;
  std::size_t firstRow = kNoRow;
  bool inRun = false;

  void Add(bool outside, std::size_t row) {
    if (outside) {
      if (!inRun) {
        ++events;
        if (firstRow == kNoRow) firstRow = row;
      }
      ++samples;
    }
    inRun = outside;
  }
};

struct ChannelPass {
  float min = 0;
  float max = 0;
  std::size_t minRow = 0;
  std::size_t maxRow = 0;
  double sum = 0;
  std::size_t count = 0;  // values that are numbers
  Run below;
  Run above;
};

// Seconds of the rows' times in order. Consecutive rows mostly share their date, so the date is
// converted once per day and each row reads only its time of day, as SampleSeconds reads it.
class RowSeconds {
 public:
  std::int64_t operator()(std::string_view time) {
    if (time.size() < kSampleTimeSize) return SampleSeconds(time);
    const std::int64_t clock = ClockSeconds(time);
    if (!haveDate_ || time.substr(0, 8) != std::string_view(date_.data(), date_.size())) {
      dayStart_ = SampleSeconds(time) - clock;
      std::copy_n(time.begin(), date_.size(), date_.begin());
      haveDate_ = true;
    }
    return dayStart_ + clock;
  }

 private:
  static int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }
  static std::int64_t ClockSeconds(std::string_view t) {
    return (Digit(t[8]) * 10 + Digit(t[9])) * 3600LL + (Digit(t[10]) * 10 + Digit(t[11])) * 60LL +
           Digit(t[12]) * 10 + Digit(t[13]);
  }

  std::array<char, 8> date_{};  // YYYYMMDD of dayStart_
  std::int64_t dayStart_ = 0;
  bool haveDate_ = false;
};

// Median of the steps; reorders them.
double MedianStep(std::vector<std::int64_t>& steps) {
  if (steps.empty()) return 0;
  const auto upper = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), upper, steps.end());
  if (steps.size() % 2 == 1) return static_cast<double>(*upper);
  // nth_element leaves the lower half before `upper`: its largest is the other middle step.
  const std::int64_t lower = *std::max_element(steps.begin(), upper);
  return (static_cast<double>(lower) + static_cast<double>(*upper)) / 2.0;
}

std::optional<LimitExcursions> Excursions(const std::optional<float>& limit, const Run& run,
                                          double intervalSeconds, const LogView& log) {
  if (!limit) return std::nullopt;
  LimitExcursions e;
  e.events = run.events;
  e.seconds = static_cast<double>(run.samples) * intervalSeconds;
  if (run.firstRow != kNoRow) e.first = FormatSampleTime(log.SampleTime(run.firstRow));
  return e;
}

}  // namespace

double LogIntervalOf(std::span<const std::int64_t> rowSeconds) {
  std::vector<std::int64_t> steps;
  for (std::size_t i = 1; i < rowSeconds.size(); ++i) steps.push_back(rowSeconds[i] - rowSeconds[i - 1]);
  return MedianStep(steps);
}

bool IsTemperatureChannel(const LogView& log, std::size_t channel) {
  if (channel >= std::min<std::size_t>(log.ChannelCount, kMaxChannels)) return false;
  const ChannelInfo& info = log.channels[channel];
  if (info.UnitCode == kUnitDewPoint) return false;
  const std::string shown = DisplayUnit(info.UnitText);
  return shown == "\xC2\xB0" "C" || shown == "\xC2\xB0" "F";
}

LogSummary SummarizeLog(const LogView& log, const SummaryOptions& options) {
  LogSummary summary;
  const std::size_t rows = log.SampleCount();
  const std::size_t channelCount = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  summary.samples = rows;

  std::array<ChannelPass, kMaxChannels> pass{};
  for (std::size_t k = 0; k < channelCount; ++k) {
    const AlarmLimits& limits = log.limits[k];
    pass[k].below.limit = limits.low.value_or(-std::numeric_limits<float>::infinity());
    pass[k].above.limit = limits.high.value_or(std::numeric_limits<float>::infinity());
  }

  // The first pass: extremes, sums, runs outside the limits and the time steps.
  std::vector<std::int64_t> steps;
  steps.reserve(rows > 0 ? rows - 1 : 0);
  std::int64_t previousSeconds = 0;
  RowSeconds rowSeconds;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::int64_t seconds = rowSeconds(log.SampleTime(row));
    if (row > 0) steps.push_back(seconds - previousSeconds);
    previousSeconds = seconds;

    const std::span<const float> values = log.SampleValues(row);
    for (std::size_t k = 0; k < channelCount; ++k) {
      const float v = values[k];
      ChannelPass& p = pass[k];
      // Comparisons with NaN are false: it is neither outside nor an extreme, and ends a run.
      p.below.Add(v < p.below.limit, row);
      p.above.Add(v > p.above.limit, row);
      if (std::isnan(v)) continue;
      if (p.count == 0 || v < p.min) p.min = v, p.minRow = row;
      if (p.count == 0 || v > p.max) p.max = v, p.maxRow = row;
      p.sum += v;
      ++p.count;
    }
  }

  if (rows > 0) {
    summary.begin = FormatSampleTime(log.SampleTime(0));
    summary.end = FormatSampleTime(log.SampleTime(rows - 1));
  }
  // The gaps are found in the steps as they come; the median reorders them.
  const std::vector<std::int64_t> inOrder = steps;
  summary.intervalSeconds = MedianStep(steps);
  for (std::size_t i = 0; i < inOrder.size(); ++i) {
    if (!(static_cast<double>(inOrder[i]) > 1.5 * summary.intervalSeconds)) continue;
    summary.gaps.push_back({FormatSampleTime(log.SampleTime(i)), FormatSampleTime(log.SampleTime(i + 1)), inOrder[i]});
  }
  if (log.timeZone) {
    summary.timeZone = *log.timeZone;
    if (rows > 0) {
      const std::int64_t first = SampleSeconds(log.SampleTime(0));
      if (const std::optional<std::int32_t> offset = UtcOffsetAt(*log.timeZone, first)) {
        summary.utcOffset = UtcOffsetText(*offset);
      }
      summary.spansOffsetChange =
          OffsetChangesBetween(*log.timeZone, first, SampleSeconds(log.SampleTime(rows - 1))).value_or(false);
    }
  }

  summary.channels.resize(channelCount);
  for (std::size_t k = 0; k < channelCount; ++k) {
    const ChannelPass& p = pass[k];
    ChannelSummary& c = summary.channels[k];
    c.index = k;
    c.unit = log.channels[k].UnitText;
    c.hasValues = p.count > 0;
    if (c.hasValues) {
      c.min = p.min;
      c.max = p.max;
      c.minTime = FormatSampleTime(log.SampleTime(p.minRow));
      c.maxTime = FormatSampleTime(log.SampleTime(p.maxRow));
      c.average = p.sum / static_cast<double>(p.count);
    }
    c.lowLimit = log.limits[k].low;
    c.highLimit = log.limits[k].high;
    c.belowLow = Excursions(c.lowLimit, p.below, summary.intervalSeconds, log);
    c.aboveHigh = Excursions(c.highLimit, p.above, summary.intervalSeconds, log);
  }

  // The second pass, for the mean kinetic temperatures. Each term is taken relative to the
  // largest, exp(−E/Tᵢ) / exp(−E/Tmax) = exp(E/Tmax − E/Tᵢ) in (0, 1], so the sum neither
  // underflows near absolute zero nor overflows; the largest comes back in as E/Tmax.
  const double energy = options.activationEnergyOverR;
  if (!(energy > 0) || !std::isfinite(energy)) return summary;
  struct Mkt {
    std::size_t channel = 0;
    bool fahrenheit = false;
    double top = 0;  // E / Tmax
    double sum = 0;
    // Loggers repeat a value for many rows: its term is reused.
    float lastValue = std::numeric_limits<float>::quiet_NaN();
    double lastTerm = 0;
  };
  std::array<Mkt, kMaxChannels> mkt{};
  std::size_t mktCount = 0;
  for (std::size_t k = 0; k < channelCount; ++k) {
    if (pass[k].count == 0 || !IsTemperatureChannel(log, k)) continue;
    const bool fahrenheit = DisplayUnit(log.channels[k].UnitText) == "\xC2\xB0" "F";
    // Below absolute zero there is no kelvin temperature to average.
    if (!(ToKelvin(pass[k].min, fahrenheit) > 0)) continue;
    Mkt& m = mkt[mktCount++];
    m.channel = k;
    m.fahrenheit = fahrenheit;
    m.top = energy / ToKelvin(pass[k].max, fahrenheit);
  }
  if (mktCount == 0) return summary;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::span<const float> values = log.SampleValues(row);
    for (std::size_t j = 0; j < mktCount; ++j) {
      Mkt& m = mkt[j];
      const float v = values[m.channel];
      if (std::isnan(v)) continue;
      if (v != m.lastValue) {
        m.lastValue = v;
        m.lastTerm = std::exp(m.top - energy / ToKelvin(v, m.fahrenheit));
      }
      m.sum += m.lastTerm;
    }
  }
  for (std::size_t j = 0; j < mktCount; ++j) {
    const Mkt& m = mkt[j];
    // −ln(mean of the terms) = E/Tmax − ln(sum / n); the sum is at least 1 (the largest term).
    const double n = static_cast<double>(pass[m.channel].count);
    const double kelvin = energy / (m.top - std::log(m.sum / n));
    summary.channels[m.channel].mkt = FromKelvin(kelvin, m.fahrenheit);
  }
  return summary;
}

std::string DurationText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const long long tenths = std::llround(std::min(seconds, 1e15) * 10);
  long long whole = tenths / 10;
  const long long fraction = tenths % 10;
  const long long days = whole / 86400;
  whole %= 86400;
  const long long hours = whole / 3600;
  whole %= 3600;
  const long long minutes = whole / 60;
  const long long rest = whole % 60;
  std::string out;
  const auto part = [&](long long value, const char* unit) {
    if (value == 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(value) + ' ' + unit;
  };
  part(days, "d");
  part(hours, "h");
  part(minutes, "min");
  if (rest != 0 || fraction != 0) {
    if (!out.empty()) out += ' ';
    out += std::to_string(rest);
    if (fraction != 0) out += '.' + std::to_string(fraction);
    out += " s";
  }
  return out.empty() ? "0 s" : out;
}

std::string ExcursionText(const LimitExcursions& excursions) {
  if (excursions.events == 0) return "never";
  return std::to_string(excursions.events) + (excursions.events == 1 ? " time, " : " times, ") +
         DurationText(excursions.seconds) + ", first " + excursions.first;
}

}  // namespace datrel
