/*
 * Derives a fraction, a rate and a time left from successive progress reports and words them for
 * display. Update turns one report into an estimate, and DescribeTransfer joins the same report
 * and estimate into a line, leaving out the rate and the time left while they are unknown. The
 * first report only sets the baseline and nothing resets it, so each download needs its own meter.
 */
#include "session/transfer_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace datrel {
namespace {

// A stream's size comes from the log count and the bytes of a record; frame and block headers
// make it a little larger than that, so the estimate stays below the end until the end.
constexpr double kLastEstimatedFraction = 0.99;
// Rates over a shorter time jump about too much to read.
constexpr double kMinimumRateSeconds = 0.5;

// The totals are tried in a fixed order: packages, expected bytes, expected rows. Only a package
// count can reach 1.0; the two estimates stop at 0.99. Without a usable total the fraction is
// unknown, not 0.
std::optional<double> FractionOf(const TransferProgress& p) {
  if (p.totalPackages > 0) {
    return std::min(1.0, static_cast<double>(p.packages) / p.totalPackages);
  }
  if (p.expectedBytes > 0) {
    return std::min(kLastEstimatedFraction, static_cast<double>(p.bytes) / p.expectedBytes);
  }
  if (p.expectedRows > 0 && p.rows > 0) {
    return std::min(kLastEstimatedFraction, static_cast<double>(p.rows) / p.expectedRows);
  }
  return std::nullopt;
}

std::string Rate(double bytesPerSecond) {
  char text[32];
  // The steps are decimal, not powers of 1024: 4100 gives "4.1 kB/s".
  if (bytesPerSecond < 1000) {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  } else if (bytesPerSecond < 1e6) {
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
  }
  return text;
}

std::string Duration(double seconds) {
  // A negative time counts as 0. 37 gives "0:37" and 3725 gives "1:02:05".
  const long long total = std::llround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

TransferEstimate TransferMeter::Update(double seconds, const TransferProgress& progress) {
  TransferEstimate estimate;
  estimate.fraction = FractionOf(progress);
  if (!started_) {
    started_ = true;
    startSeconds_ = seconds;
    startBytes_ = progress.bytes;
    startFraction_ = estimate.fraction.value_or(0.0);
    return estimate;
  }
  const double elapsed = seconds - startSeconds_;
  if (elapsed < kMinimumRateSeconds) return estimate;
  // startBytes_ is unsigned, so a count below it would wrap in the subtraction; the rate then
  // stays unknown.
  if (progress.bytes >= startBytes_) {
    estimate.bytesPerSecond = static_cast<double>(progress.bytes - startBytes_) / elapsed;
  }
  // Needs an advance since the first report, which also keeps perSecond above zero. From 0.10 to
  // 0.30 in 10 s is 0.02 per second, so the remaining 0.70 takes 35 s.
  if (estimate.fraction && *estimate.fraction > startFraction_) {
    const double perSecond = (*estimate.fraction - startFraction_) / elapsed;
    estimate.secondsLeft = (1.0 - *estimate.fraction) / perSecond;
  }
  return estimate;
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so the positions still to come do not shift: 1234567 becomes "1234,567"
  // at 4 and "1,234,567" at 1. Stopping at 0 keeps a comma from leading "123".
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

std::string DescribeRealtime(std::uint32_t rows, const LocalTime& nextSample) {
  char time[16];
  // The remainders keep each field short, so the text fits the buffer whatever the time holds.
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", nextSample.hour % 100, nextSample.minute % 100,
                nextSample.second % 100);
  return GroupedNumber(rows) + (rows == 1 ? " row" : " rows") + ", next at " + time;
}

std::string DescribeTransfer(const TransferProgress& progress, const TransferEstimate& estimate) {
  std::string text;
  const auto add = [&](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  if (progress.totalPackages > 0) {
    add("package " + GroupedNumber(progress.packages) + " of " + GroupedNumber(progress.totalPackages));
  } else if (progress.expectedBytes > 0) {
    add(GroupedNumber(progress.bytes) + " of about " + GroupedNumber(progress.expectedBytes) + " bytes");
  } else {
    add(GroupedNumber(progress.bytes) + " bytes");
  }
  // With a package count the rows are shown even at 0, otherwise only once one has arrived.
  if (progress.rows > 0 || progress.totalPackages > 0) {
    add(GroupedNumber(progress.rows) +
        (progress.expectedRows > 0 ? " of " + GroupedNumber(progress.expectedRows) : std::string()) +
        " rows");
  }
  // The time left before the rate: a narrow terminal cuts the end of the line.
  if (estimate.secondsLeft) add(Duration(*estimate.secondsLeft) + " left");
  if (estimate.bytesPerSecond) add(Rate(*estimate.bytesPerSecond));
  return text;
}

}  // namespace datrel
