/*
 * Builds the request frames that read and write a logger's calibration, and decodes the reply to a
 * read. Each builder lays out its data bytes and leaves the framing to StageFrame. Table readings
 * travel as tenths in signed 16-bit words, low byte first, in the same layout for writing and for
 * the reply, so the two sides must be changed together. The adjustment words share the write
 * command and marker but go out unscaled.
 */
#include "config/calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/little_endian.h"
#include "config/config_write.h"

namespace datrel {

namespace {

constexpr std::uint8_t kCalReadCommand = 0x10;
constexpr std::uint8_t kCalReplyCommand = 0x11;
constexpr std::uint8_t kCalWriteCommand = 0x12;
constexpr std::uint8_t kWriteMarker = 0x01;
constexpr std::size_t kHeadBytes = 3;  // marker, channel count, point count
constexpr std::size_t kBlockBytes = kCalPoints * 2 * 2;
constexpr std::size_t kReplyBlocksOffset = kDataOffset + kHeadBytes;

// Advances the caller's pointer by two bytes, so successive calls fill the buffer in order; the
// caller must have room for both. For example -5 is 0xFFFB and is stored as FB, then FF.
void Put16(std::uint8_t*& p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  *p++ = static_cast<std::uint8_t>(u);
  *p++ = static_cast<std::uint8_t>(u >> 8);
}

// Like the C library's atof: leading blanks, then the longest number there is; else 0.
double LeadingNumber(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  // std::from_chars accepts a leading minus but no plus, so the plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold counts as 0, too large as the signed extreme.
    const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
    const auto e = number.find_first_of("eE");
    // from_chars leaves value untouched when out of range, so the text has to tell which end was
    // passed. With an exponent its sign decides: "1e-999" gives 0 and "1e999" gives HUGE_VAL.
    // Without one, a number with no digit 1 to 9 before the point is too small.
    const bool tiny = e != std::string_view::npos
                          ? number.substr(e + 1).starts_with('-')
                          : number.substr(0, number.find('.')).find_first_of("123456789") ==
                                std::string_view::npos;
    if (tiny) return 0;
    return text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (ec != std::errc{}) return 0;
  return value;
}

}  // namespace

std::uint8_t CalibrationPointCount(std::string_view choice) {
  if (choice.size() == 1 && choice[0] >= '2' && choice[0] <= '5') {
    return static_cast<std::uint8_t>(choice[0] - '0');
  }
  return kCalUndefinedPoints;
}

std::int16_t CalibrationWord(std::string_view text) {
  const double value = LeadingNumber(text);
  // from_chars also reads "nan", which std::clamp would not bring into range, so it must be caught
  // before the clamp. The limit of a million is far beyond what a 16-bit word of tenths can hold,
  // so clamping does not change the resulting word.
  if (std::isnan(value)) return 0;
  const double clamped = std::clamp(value, -1.0e6, 1.0e6);  // keeps the float cast defined
  return ScaledWord(static_cast<float>(clamped), 10.0f);
}

bool BuildCalibrationRead(const LoggerIdBytes& id, FrameBuffer& tx) {
  return StageFrame(tx, id, kCalReadCommand);
}

bool BuildCalibrationWrite(const LoggerIdBytes& id, const CalibrationTable& table,
                           FrameBuffer& tx) {
  // The frame always carries the first block; the table holds no more than four.
  const std::size_t blocks = std::clamp<std::size_t>(table.CalChannelCount, 1, kCalChannels);
  std::array<std::uint8_t, kHeadBytes + kCalChannels * kBlockBytes> data{};
  data[0] = kWriteMarker;
  // A count of 0 is sent as 0 although one block still follows; a count above four is sent as
  // four, matching the blocks.
  data[1] = std::min<std::uint8_t>(table.CalChannelCount, kCalChannels);
  data[2] = table.CalPointCount;
  std::uint8_t* p = data.data() + kHeadBytes;
  for (std::size_t ch = 0; ch < blocks; ++ch) {
    // All five points are written whatever CalPointCount says, which keeps every block at 20
    // bytes. Two channels thus give 3 + 2 * 20 = 43 data bytes.
    for (const CalibrationPoint& point : table.CalPoint[ch]) {
      Put16(p, ScaledWord(point.standard, 10.0f));
      Put16(p, ScaledWord(point.meter, 10.0f));
    }
  }
  return StageFrame(tx, id, kCalWriteCommand,
                    std::span(data).first(kHeadBytes + blocks * kBlockBytes));
}

bool BuildAdjustmentWrite(const LoggerConfig& config, FrameBuffer& tx) {
  std::array<std::uint8_t, 1 + kAdjustWords * 2> data{kWriteMarker};
  std::uint8_t* p = data.data() + 1;
  for (const std::uint32_t word : config.AdjustTable) {
    // Keeps the low 16 bits of each word: 0xFFFFFFFB goes out as FB FF.
    Put16(p, static_cast<std::int16_t>(static_cast<std::uint16_t>(word)));
  }
  return StageFrame(tx, IdOf(config), kCalWriteCommand, data);
}

// The order of the checks matters: the minimum size comes before the fixed offsets are read, and
// the channel limit before the count is used for the length and as an index. The table is first
// written after the last check. Channels beyond the reply's count keep their earlier points.
bool ParseCalibrationReply(std::span<const std::uint8_t> reply, CalibrationTable& table) {
  if (reply.size() < kReplyBlocksOffset) return false;
  if (reply[kCommandOffset] != kCalReplyCommand || reply[kDataOffset] != kWriteMarker) {
    return false;
  }
  const std::size_t channels = reply[kDataOffset + 1];
  if (channels < 1 || channels > kCalChannels) return false;
  // The exact length guarantees that the loop below, which takes four bytes per point and five
  // points per channel, stays inside the reply.
  if (reply.size() != kFrameOverhead + kHeadBytes + channels * kBlockBytes) return false;
  if (!CheckCodeValid(reply)) return false;

  table.CalChannelCount = static_cast<std::uint8_t>(channels);
  table.CalPointCount = reply[kDataOffset + 2];
  std::size_t at = kReplyBlocksOffset;
  for (std::size_t ch = 0; ch < channels; ++ch) {
    for (CalibrationPoint& point : table.CalPoint[ch]) {
      point.standard = static_cast<float>(LoadI16(reply.data() + at)) / 10.0f;
      point.meter = static_cast<float>(LoadI16(reply.data() + at + 2)) / 10.0f;
      at += 4;
    }
  }
  return true;
}

}  // namespace datrel
