// Helpers shared by the fuzz targets: reading choices from the front of the input, and a log
// in memory that is allocated once and brought back to its start state for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "logdata/log_data_set.h"

namespace datrel::fuzz {

// Takes choice bytes from the front of the input; the rest stays for the decoder. Reads past
// the end give 0, so every input is usable.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  // The next `count` bytes (fewer at the end).
  std::span<const std::uint8_t> Take(std::size_t count) {
    const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::span<const std::uint8_t> out{data_ + pos_, n};
    pos_ += n;
    return out;
  }
  // Everything that is left; it ends where the input ends, so a read past it is caught.
  std::span<const std::uint8_t> Rest() { return Take(size_ - pos_); }
  bool Empty() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// One log serves every input and is reset in between; a log that took many rows keeps their
// storage, so the next large input does not grow it again.
inline LogDataSet& FreshLog() {
  static LogDataSet log;
  log.identity = LoggerIdentity{};
  log.ChannelCount = 0;
  log.LayoutMode = 3;
  log.FullCount = 0;
  log.Convertible = false;
  log.channels = {};
  log.userUnits = {};
  log.ClearRows();
  return log;
}

}  // namespace datrel::fuzz
