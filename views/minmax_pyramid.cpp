#include "views/minmax_pyramid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace datrel {

namespace {

// The later candidate replaces the earlier only when strictly better: ties keep the first row.
template <typename Extreme, typename Better>
void Take(Extreme& best, const Extreme& later, Better better) {
  if (later.row == 0xFFFFFFFFu) return;
  if (best.row == 0xFFFFFFFFu || better(later.value, best.value)) best = later;
}

constexpr auto kGreater = [](float a, float b) { return a > b; };
constexpr auto kLess = [](float a, float b) { return a < b; };

}  // namespace

std::uint64_t MinMaxPyramid::ChecksumOf(const LogDataSet& log) {
  const std::size_t rows = log.SampleCount();
  const std::size_t channels = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  if (rows == 0) return 0;
  const float* values = log.SampleValues(0).data();
  std::uint64_t sum = rows * 1000003u + channels;
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < channels; ++k) {
      std::uint32_t bits;
      std::memcpy(&bits, &values[i * kMaxChannels + k], sizeof bits);
      sum = sum * 31 + bits;
    }
  }
  return sum;
}

bool MinMaxPyramid::Matches(const LogDataSet& log) const {
  return rows_ == log.SampleCount() && channels_ == std::min<std::size_t>(log.ChannelCount, kMaxChannels) &&
         checksum_ == ChecksumOf(log);
}

void MinMaxPyramid::Build(const LogDataSet& log) {
  rows_ = log.SampleCount();
  channels_ = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  checksum_ = ChecksumOf(log);
  levels_.clear();
  if (rows_ == 0 || channels_ == 0) return;
  const float* values = log.SampleValues(0).data();
  // The first level from the rows.
  std::size_t blocks = rows_ >> kFirstLevel;
  if (blocks == 0) return;
  std::vector<BlockExtremes> level(blocks * channels_);
  for (std::size_t block = 0; block < blocks; ++block) {
    for (std::size_t k = 0; k < channels_; ++k) {
      BlockExtremes& e = level[block * channels_ + k];
      for (std::size_t i = block << kFirstLevel; i < (block + 1) << kFirstLevel; ++i) {
        const float v = values[i * kMaxChannels + k];
        if (std::isnan(v)) continue;
        const Extreme row{static_cast<std::uint32_t>(i), v};
        Take(e.highest, row, kGreater);
        Take(e.lowest, row, kLess);
      }
    }
  }
  levels_.push_back(std::move(level));
  // Each next level from pairs of the one below, the left (earlier) one first.
  while ((blocks >>= 1) > 0) {
    const std::vector<BlockExtremes>& below = levels_.back();
    std::vector<BlockExtremes> next(blocks * channels_);
    for (std::size_t block = 0; block < blocks; ++block) {
      for (std::size_t k = 0; k < channels_; ++k) {
        const BlockExtremes& left = below[2 * block * channels_ + k];
        const BlockExtremes& right = below[(2 * block + 1) * channels_ + k];
        BlockExtremes& e = next[block * channels_ + k];
        e = left;
        Take(e.highest, right.highest, kGreater);
        Take(e.lowest, right.lowest, kLess);
      }
    }
    levels_.push_back(std::move(next));
  }
}

MinMaxPyramid::Extremes MinMaxPyramid::Find(const LogDataSet& log, std::size_t channel, std::size_t a,
                                            std::size_t b) const {
  Extremes out;
  b = std::min(b, std::min<std::size_t>(rows_, log.SampleCount()));
  if (a >= b || channel >= channels_) return out;
  const float* values = log.SampleValues(0).data();
  Extreme high, low;
  const int top = static_cast<int>(levels_.size()) - 1 + kFirstLevel;
  for (std::size_t i = a; i < b;) {
    // The largest block that starts here and ends inside the run: aligned to its size, no
    // longer than what is left, and a level that was built.
    const int aligned = i == 0 ? 63 : std::countr_zero(i);
    const int fits = static_cast<int>(std::bit_width(b - i)) - 1;
    const int level = std::min({aligned, fits, top});
    if (level < kFirstLevel) {
      const float v = values[i * kMaxChannels + channel];
      if (!std::isnan(v)) {
        const Extreme row{static_cast<std::uint32_t>(i), v};
        Take(high, row, kGreater);
        Take(low, row, kLess);
      }
      ++i;
      continue;
    }
    const BlockExtremes& e =
        levels_[static_cast<std::size_t>(level - kFirstLevel)][(i >> level) * channels_ + channel];
    Take(high, e.highest, kGreater);
    Take(low, e.lowest, kLess);
    i += std::size_t{1} << level;
  }
  if (high.row == kNone) return out;
  out.highest = high.row;
  out.lowest = low.row;
  out.any = true;
  return out;
}

}  // namespace datrel
