/*
 * Keeps the extremes of every eight-row block and of ever larger blocks made from pairs, so a
 * query over a run of rows merges a few blocks instead of scanning. Build fills the levels from
 * the bottom up. FindAll lets Walk split the run into single rows and whole blocks and merges them
 * into one running best, and Find picks one channel out of that. All merging goes through Absorb,
 * which must be fed in row order, since a tie keeps the entry already held. The levels hold no
 * sample values outside full blocks, so a query needs the same view again; Matches tests for that.
 */
#include "views/minmax_pyramid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace datrel {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Must equal MinMaxPyramid::kNone, which is private and so out of reach of these free templates:
// Absorb tests for this value in lanes that NoneYet filled with the other.
constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

// The later candidate replaces the earlier only when strictly better, so that ties keep the
// first row. No branches (| and &, not || and &&): a noisy log makes each comparison a coin toss,
// and the eight lanes run side by side.
template <typename Lanes>
void Absorb(Lanes& best, const Lanes& later) {
#if defined(__SSE2__)
  // All bits set is kNoRow in each 32-bit lane, so an integer compare finds the lanes without a
  // row.
  const __m128i none = _mm_set1_epi32(-1);
  for (std::size_t k = 0; k < kMaxChannels; k += 4) {
    const auto floats = [&](const auto& lane) { return _mm_loadu_ps(&lane[k]); };
    const auto rows = [&](const auto& lane) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lane[k])); };
    // SSE2 has no blend instruction, so the choice is made with masks; `take` must be all ones or
    // all zeros in each lane, as the compares deliver it.
    const auto pick = [](__m128i take, __m128i yes, __m128i no) {
      return _mm_or_si128(_mm_and_si128(take, yes), _mm_andnot_si128(take, no));
    };
    // Lanes where best has no row yet and later has one.
    const __m128i highFirst = _mm_andnot_si128(_mm_cmpeq_epi32(rows(later.highRow), none),
                                               _mm_cmpeq_epi32(rows(best.highRow), none));
    // Covers a sample that is itself infinite: plus infinity is not below the plus infinity of an
    // empty lane, so the comparison alone would leave its row unset.
    const __m128i lowFirst = _mm_andnot_si128(_mm_cmpeq_epi32(rows(later.lowRow), none),
                                              _mm_cmpeq_epi32(rows(best.lowRow), none));
    const __m128i higher =
        _mm_or_si128(_mm_castps_si128(_mm_cmpgt_ps(floats(later.high), floats(best.high))), highFirst);
    const __m128i lower =
        _mm_or_si128(_mm_castps_si128(_mm_cmplt_ps(floats(later.low), floats(best.low))), lowFirst);
    const __m128i high = pick(higher, _mm_castps_si128(floats(later.high)), _mm_castps_si128(floats(best.high)));
    const __m128i highRow = pick(higher, rows(later.highRow), rows(best.highRow));
    const __m128i low = pick(lower, _mm_castps_si128(floats(later.low)), _mm_castps_si128(floats(best.low)));
    const __m128i lowRow = pick(lower, rows(later.lowRow), rows(best.lowRow));
    _mm_storeu_ps(&best.high[k], _mm_castsi128_ps(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&best.highRow[k]), highRow);
    _mm_storeu_ps(&best.low[k], _mm_castsi128_ps(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&best.lowRow[k]), lowRow);
  }
#else
  for (std::size_t k = 0; k < kMaxChannels; ++k) {
    const bool higher = (later.high[k] > best.high[k]) | ((best.highRow[k] == kNoRow) & (later.highRow[k] != kNoRow));
    const bool lower = (later.low[k] < best.low[k]) | ((best.lowRow[k] == kNoRow) & (later.lowRow[k] != kNoRow));
    best.high[k] = higher ? later.high[k] : best.high[k];
    best.highRow[k] = higher ? later.highRow[k] : best.highRow[k];
    best.low[k] = lower ? later.low[k] : best.low[k];
    best.lowRow[k] = lower ? later.lowRow[k] : best.lowRow[k];
  }
#endif
}

// One row's values (kMaxChannels of them) as a block of one row: not a number compares false
// and is never taken.
template <typename Lanes>
void AbsorbRow(Lanes& best, const float* row, std::uint32_t index) {
  Lanes one;
  for (std::size_t k = 0; k < kMaxChannels; ++k) {
    // Only NaN differs from itself. It becomes the empty entry, so it can neither win a comparison
    // nor count as a first row.
    const bool number = row[k] == row[k];
    one.high[k] = number ? row[k] : -kInfinity;
    one.low[k] = number ? row[k] : kInfinity;
    one.highRow[k] = one.lowRow[k] = number ? index : kNoRow;
  }
  Absorb(best, one);
}

}  // namespace

// The neutral start for Absorb: merging it into a block changes nothing, and the first number
// merged into it is taken.
MinMaxPyramid::Lanes MinMaxPyramid::NoneYet() {
  Lanes lanes;
  lanes.high.fill(-kInfinity);
  lanes.low.fill(kInfinity);
  lanes.highRow.fill(kNone);
  lanes.lowRow.fill(kNone);
  return lanes;
}

// The channel count is capped as in Build; otherwise a view with more than kMaxChannels channels
// would never match its own pyramid.
bool MinMaxPyramid::Matches(const LogView& view) const {
  return log_ == &view.Log() && generation_ == view.Log().Generation() && logRows_ == view.Rows() &&
         channels_ == std::min<std::size_t>(view.ChannelCount, kMaxChannels);
}

// The identity is stored before the early returns, so an empty view, or one too short for a block,
// matches afterwards too. With no levels, Walk reads such a view row by row.
void MinMaxPyramid::Build(const LogView& log) {
  rows_ = log.SampleCount();
  channels_ = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  log_ = &log.Log();
  generation_ = log.Log().Generation();
  logRows_ = log.Rows();
  levels_.clear();
  if (rows_ == 0 || channels_ == 0) return;
  const float* values = log.SampleValues(0).data();
  // Rows after the last full block are in no level: 21 rows give 2 blocks, and rows 16 to 20 are
  // read singly.
  std::size_t blocks = rows_ >> kFirstLevel;
  if (blocks == 0) return;
  std::vector<Lanes> level(blocks);
  for (std::size_t block = 0; block < blocks; ++block) {
    Lanes e = NoneYet();
    for (std::size_t i = block << kFirstLevel; i < (block + 1) << kFirstLevel; ++i) {
      AbsorbRow(e, &values[i * kMaxChannels], static_cast<std::uint32_t>(i));
    }
    // AbsorbRow takes all kMaxChannels values of a row, so the lanes of channels not in use are
    // emptied again here.
    for (std::size_t k = channels_; k < kMaxChannels; ++k) {
      e.high[k] = -kInfinity;
      e.low[k] = kInfinity;
      e.highRow[k] = e.lowRow[k] = kNone;
    }
    level[block] = e;
  }
  levels_.push_back(std::move(level));
  // Each next level from pairs of the one below, the left (earlier) one first.
  while ((blocks >>= 1) > 0) {
    // This reference dies with the push_back below, which may move the levels; `next` is complete
    // by then. An odd last block gets no parent: 5 blocks give 2, then 1, and the fifth stays
    // reachable on its own level.
    const std::vector<Lanes>& below = levels_.back();
    std::vector<Lanes> next(blocks);
    for (std::size_t block = 0; block < blocks; ++block) {
      next[block] = below[2 * block];
      Absorb(next[block], below[2 * block + 1]);
    }
    levels_.push_back(std::move(next));
  }
}

template <typename Row, typename Block>
void MinMaxPyramid::Walk(std::size_t a, std::size_t b, Row row, Block block) const {
  // Without levels this is 2, below kFirstLevel, so every step takes the single-row path.
  const int top = static_cast<int>(levels_.size()) - 1 + kFirstLevel;
  for (std::size_t i = a; i < b;) {
    // The largest block that starts here and ends inside the run: aligned to its size, no
    // longer than what is left, and a level that was built.
    const int aligned = i == 0 ? 63 : std::countr_zero(i);
    // The exponent of the largest power of two not above the rows left. The loop condition keeps b
    // - i above zero. For [5, 30) the walk takes rows 5 to 7, the blocks at 8 and 16, then rows 24
    // to 29.
    const int fits = static_cast<int>(std::bit_width(b - i)) - 1;
    const int level = std::min({aligned, fits, top});
    if (level < kFirstLevel) {
      row(i);
      ++i;
      continue;
    }
    block(levels_[static_cast<std::size_t>(level - kFirstLevel)][i >> level]);
    i += std::size_t{1} << level;
  }
}

MinMaxPyramid::Extremes MinMaxPyramid::Find(const LogView& log, std::size_t channel, std::size_t a,
                                            std::size_t b) const {
  if (channel >= channels_) return {};
  std::array<Extremes, kMaxChannels> all;
  FindAll(log, a, b, all);
  return all[channel];
}

void MinMaxPyramid::FindAll(const LogView& log, std::size_t a, std::size_t b,
                            std::array<Extremes, kMaxChannels>& out) const {
  out.fill({});
  // Capped by the built rows and by the view's own, so neither a block nor a sample past the end
  // is read.
  b = std::min(b, std::min<std::size_t>(rows_, log.SampleCount()));
  if (a >= b) return;
  const float* values = log.SampleValues(0).data();
  Lanes best = NoneYet();
  Walk(
      a, b, [&](std::size_t i) { AbsorbRow(best, &values[i * kMaxChannels], static_cast<std::uint32_t>(i)); },
      [&](const Lanes& block) { Absorb(best, block); });
  for (std::size_t k = 0; k < channels_; ++k) {
    // One test serves both ends: a number sets the high and low rows together, and Absorb fills
    // both in an empty lane.
    if (best.highRow[k] == kNone) continue;
    out[k] = {best.highRow[k], best.lowRow[k], true};
  }
}

}  // namespace datrel
