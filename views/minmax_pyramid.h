// The highest and lowest value of every channel over blocks of 8, 16, 32, ... rows, built once per
// view of a log: the extremes of any run of rows come from a few blocks instead of every row, so drawing
// the largest log costs in proportion to the pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

class MinMaxPyramid {
 public:
  // From the rows and channels of the view.
  void Build(const LogView& view);
  // Whether it was built from this generation of the same log, the same rows and channels.
  bool Matches(const LogView& view) const;
  std::size_t Rows() const { return rows_; }

  struct Extremes {
    std::size_t highest = 0;  // first row of the highest value
    std::size_t lowest = 0;   // first row of the lowest value
    bool any = false;         // false when every value of the run is not a number
  };
  // Over rows [a, b) of `log`, which must be the view it was built from.
  Extremes Find(const LogView& log, std::size_t channel, std::size_t a, std::size_t b) const;
  // The same for every channel at once (out[k] for channel k), reading each block once.
  void FindAll(const LogView& log, std::size_t a, std::size_t b,
               std::array<Extremes, kMaxChannels>& out) const;

 private:
  static constexpr int kFirstLevel = 3;  // blocks of 8 rows; shorter stretches are read row by row
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Calls row(i) for each row and block(lanes) for each block that together make [a, b).
  template <typename Row, typename Block>
  void Walk(std::size_t a, std::size_t b, Row row, Block block) const;

  std::size_t rows_ = 0;
  std::size_t channels_ = 0;
  const LogDataSet* log_ = nullptr;
  std::uint64_t generation_ = 0;
  LogRows logRows_;
  // A block's extremes channel by channel, each channel in its lane so that the lanes of all
  // channels are compared at once. Row kNone: no value of the block in that lane is a number
  // (its high is then minus infinity and its low infinity).
  struct Lanes {
    std::array<float, kMaxChannels> high, low;
    std::array<std::uint32_t, kMaxChannels> highRow, lowRow;
  };
  static Lanes NoneYet();
  // levels_[k - kFirstLevel][block] for blocks of 2^k rows
  std::vector<std::vector<Lanes>> levels_;
};

}  // namespace datrel
