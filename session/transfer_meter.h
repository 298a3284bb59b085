// How fast a download goes and how long it has left, from the engine's progress reports; the
// window and datrel-cli show the same figures in the same words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/engine_interfaces.h"

namespace datrel {

struct TransferEstimate {
  std::optional<double> fraction;  // of the expected total, 0 to 1; unknown without a total
  std::optional<double> bytesPerSecond;
  std::optional<double> secondsLeft;
};

class TransferMeter {
 public:
  // One report, `seconds` after any fixed point (the same for every report of a download).
  TransferEstimate Update(double seconds, const TransferProgress& progress);

 private:
  // The first report: the rate and the time left count from it, so the wait for the logger's
  // first answer does not slow the figures down.
  bool started_ = false;
  double startSeconds_ = 0;
  std::uint64_t startBytes_ = 0;
  double startFraction_ = 0;
};

// How far the download has come: "package 12 of 48, 3,840 of 15,000 rows, 0:37 left, 4.1 kB/s".
std::string DescribeTransfer(const TransferProgress& progress, const TransferEstimate& estimate);

// "12 rows, next at 14:05:30".
std::string DescribeRealtime(std::uint32_t rows, const LocalTime& nextSample);

// 1234567 as "1,234,567".
std::string GroupedNumber(std::uint64_t value);

}  // namespace datrel
