/*
 * Looks up a logger's channel count in a fixed table, taking the first row that fits both its
 * model and its identification length.
 */
#include "sim/families/model_channels.h"

namespace datrel::sim {

namespace {
struct ChannelRow {
  std::uint8_t model;
  std::size_t identLength;  // 0: any
  std::size_t channels;
};
// Rows with a length must stand before the catch-all row of their model: model 1 gives 3 channels
// at length 23 or 47, and 1 at any other.
constexpr ChannelRow kChannelRows[]{
    {1, 23, 3},  {1, 47, 3},  {1, 0, 1},   {2, 22, 2},  {2, 0, 1},   {3, 0, 2},   {4, 0, 4},
    {67, 0, 4},  {5, 0, 3},   {6, 0, 4},   {8, 0, 3},   {10, 0, 1},  {13, 0, 3},  {21, 0, 3},
    {22, 0, 1},  {23, 0, 1},  {25, 0, 1},  {32, 0, 3},  {37, 0, 3},  {38, 0, 1},  {39, 0, 2},
    {40, 0, 4},  {41, 0, 4},  {50, 0, 8},  {80, 0, 8},  {81, 0, 8},  {51, 0, 4},  {53, 0, 4},
    {54, 0, 4},  {57, 0, 4},  {64, 0, 3},  {65, 0, 3},  {66, 0, 3},  {69, 0, 4},  {70, 0, 3},
    {71, 0, 3},  {72, 0, 3},  {73, 0, 1},  {77, 0, 1},  {99, 0, 1},  {74, 0, 2},  {75, 0, 2},
    {76, 0, 2},  {100, 0, 2}, {96, 0, 4},  {97, 0, 8},  {98, 0, 4},  {129, 0, 4},
};
}  // namespace

std::size_t ChannelCount(const LoggerCodes& codes) {
  for (const ChannelRow& row : kChannelRows) {
    const bool lengthFits = row.identLength == 0 || row.identLength == codes.identLength;
    if (row.model == codes.model && lengthFits) return row.channels;
  }
  // A model without a row counts as a single channel.
  return 1;
}

}  // namespace datrel::sim
