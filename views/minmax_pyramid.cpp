#include "views/minmax_pyramid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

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
  // One sum per channel, times 31 as a shift and a subtraction: eight short chains side by
  // side that the compiler runs in vector registers, instead of one long one.
  std::array<std::uint32_t, kMaxChannels> sums{};
  std::array<std::uint32_t, kMaxChannels> used{};
  for (std::size_t k = 0; k < channels; ++k) used[k] = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < rows; ++i) {
    std::array<std::uint32_t, kMaxChannels> bits;
    std::memcpy(bits.data(), &values[i * kMaxChannels], sizeof bits);
    for (std::size_t k = 0; k < kMaxChannels; ++k) sums[k] = (sums[k] << 5) - sums[k] + (bits[k] & used[k]);
  }
  std::uint64_t sum = rows * 1000003u + channels;
  for (std::uint64_t s : sums) sum = sum * 1000033u + s;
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
  // The first level from the rows, every channel of a row at once and without branches.
  std::size_t blocks = rows_ >> kFirstLevel;
  if (blocks == 0) return;
  std::vector<BlockExtremes> level(blocks * channels_);
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  for (std::size_t block = 0; block < blocks; ++block) {
    // Not a number compares false, so it is never taken; a block without a number keeps no row.
    std::array<float, kMaxChannels> high, low;
    std::array<std::uint32_t, kMaxChannels> highRow, lowRow;
    high.fill(-kInfinity);
    low.fill(kInfinity);
    highRow.fill(kNone);
    lowRow.fill(kNone);
    for (std::size_t i = block << kFirstLevel; i < (block + 1) << kFirstLevel; ++i) {
      const float* row = &values[i * kMaxChannels];
      const auto index = static_cast<std::uint32_t>(i);
      for (std::size_t k = 0; k < kMaxChannels; ++k) {
        const float v = row[k];
        const bool higher = (v > high[k]) | ((v == -kInfinity) & (highRow[k] == kNone));
        const bool lower = (v < low[k]) | ((v == kInfinity) & (lowRow[k] == kNone));
        high[k] = higher ? v : high[k];
        highRow[k] = higher ? index : highRow[k];
        low[k] = lower ? v : low[k];
        lowRow[k] = lower ? index : lowRow[k];
      }
    }
    for (std::size_t k = 0; k < channels_; ++k) {
      level[block * channels_ + k] = {{highRow[k], high[k]}, {lowRow[k], low[k]}};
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

template <typename Row, typename Block>
void MinMaxPyramid::Walk(std::size_t a, std::size_t b, Row row, Block block) const {
  const int top = static_cast<int>(levels_.size()) - 1 + kFirstLevel;
  for (std::size_t i = a; i < b;) {
    // The largest block that starts here and ends inside the run: aligned to its size, no
    // longer than what is left, and a level that was built.
    const int aligned = i == 0 ? 63 : std::countr_zero(i);
    const int fits = static_cast<int>(std::bit_width(b - i)) - 1;
    const int level = std::min({aligned, fits, top});
    if (level < kFirstLevel) {
      row(i);
      ++i;
      continue;
    }
    block(&levels_[static_cast<std::size_t>(level - kFirstLevel)][(i >> level) * channels_]);
    i += std::size_t{1} << level;
  }
}

MinMaxPyramid::Extremes MinMaxPyramid::Find(const LogDataSet& log, std::size_t channel, std::size_t a,
                                            std::size_t b) const {
  Extremes out;
  b = std::min(b, std::min<std::size_t>(rows_, log.SampleCount()));
  if (a >= b || channel >= channels_) return out;
  const float* values = log.SampleValues(0).data();
  Extreme high, low;
  Walk(
      a, b,
      [&](std::size_t i) {
        const float v = values[i * kMaxChannels + channel];
        if (std::isnan(v)) return;
        const Extreme row{static_cast<std::uint32_t>(i), v};
        Take(high, row, kGreater);
        Take(low, row, kLess);
      },
      [&](const BlockExtremes* channels) {
        Take(high, channels[channel].highest, kGreater);
        Take(low, channels[channel].lowest, kLess);
      });
  if (high.row == kNone) return out;
  out.highest = high.row;
  out.lowest = low.row;
  out.any = true;
  return out;
}

void MinMaxPyramid::FindAll(const LogDataSet& log, std::size_t a, std::size_t b,
                            std::array<Extremes, kMaxChannels>& out) const {
  out.fill({});
  b = std::min(b, std::min<std::size_t>(rows_, log.SampleCount()));
  if (a >= b) return;
  const float* values = log.SampleValues(0).data();
  std::array<BlockExtremes, kMaxChannels> best;
  const std::size_t channels = channels_;
  Walk(
      a, b,
      [&](std::size_t i) {
        for (std::size_t k = 0; k < channels; ++k) {
          const float v = values[i * kMaxChannels + k];
          if (std::isnan(v)) continue;
          const Extreme row{static_cast<std::uint32_t>(i), v};
          Take(best[k].highest, row, kGreater);
          Take(best[k].lowest, row, kLess);
        }
      },
      [&](const BlockExtremes* block) {
        for (std::size_t k = 0; k < channels; ++k) {
          Take(best[k].highest, block[k].highest, kGreater);
          Take(best[k].lowest, block[k].lowest, kLess);
        }
      });
  for (std::size_t k = 0; k < channels; ++k) {
    if (best[k].highest.row == kNone) continue;
    out[k] = {best[k].highest.row, best[k].lowest.row, true};
  }
}

}  // namespace datrel
