// Builders for the byte spots of a configuration form, shared by the families' form tables.
#pragma once

#include <cstddef>

#include "sim/config_forms.h"

namespace datrel::sim {

using Spots = std::vector<Spot>;

inline Spot Byte(std::size_t offset, Item item, std::size_t index = 0) {
  return {offset, item, 1, 1, index};
}
inline Spot Word(std::size_t offset, Item item, std::size_t index = 0, int scale = 1) {
  return {offset, item, 2, scale, index};
}
inline Spot Long(std::size_t offset, Item item, int scale = 1, std::size_t index = 0) {
  return {offset, item, 4, scale, index};
}
inline Spot Text(std::size_t offset, Item item, std::size_t width, std::size_t index = 0) {
  return {offset, item, width, 1, index};
}

// `count` items of one kind, `width` bytes each, from `first` on.
inline void Run(Spots& s, std::size_t first, Item item, std::size_t fromIndex, std::size_t count,
                std::size_t width, int scale) {
  for (std::size_t i = 0; i < count; ++i) {
    s.push_back({first + i * width, item, width, scale, fromIndex + i});
  }
}
inline void Offsets(Spots& s, std::size_t first, std::size_t count, int scale) {
  Run(s, first, Item::Offset, 0, count, 2, scale);
}
// High and low limit pairs of channels [from, to), 2 bytes each.
inline void LimitPairs(Spots& s, std::size_t first, std::size_t from, std::size_t to,
                       int scale = 1) {
  for (std::size_t ch = from; ch < to; ++ch) {
    s.push_back(Word(first, Item::HighLimit, ch, scale));
    s.push_back(Word(first + 2, Item::LowLimit, ch, scale));
    first += 4;
  }
}

// Where the write's name starts, after the head the family's write uses.
inline constexpr std::size_t kNameOnlyHead = 16;
inline constexpr std::size_t kTimeStampedHead = 23;
inline constexpr std::size_t kModelTextHead = 24;

// The intervals right after a time-stamped head: sampling at 48, logging at 49.
inline Spots TimeStampedIntervals() {
  return {Byte(48, Item::SamplingInterval), Long(49, Item::LogInterval)};
}

}  // namespace datrel::sim
