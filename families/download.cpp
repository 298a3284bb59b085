/*
 * Picks the record layout that fits a log and hands it, together with the bytes, to the shared
 * decoders. Packet, clamped, manual and KD50 stream downloads each search their own table across
 * the families by model and channel count, and each has its own fallback when no row fits.
 * Captured streams and realtime readings go through the row of the logger type instead, whose
 * function pointers may be null for types that do not support the operation.
 */
#include "families/download.h"

#include "base/little_endian.h"

#include "families/families.h"
#include "families/registry.h"

namespace datrel {

namespace {

// The first row for the model in any family's table; rows that need another channel count
// do not hold.
template <typename Table>
const RecordLayout* FindRecord(int model, std::uint32_t channelCount, Table table) {
  // The first match wins, so the order of families and rows matters. A row with channel count 0
  // fits any log of its model and must stand after the rows for a particular count: placed before
  // a row for 3 channels, it would hide that row.
  for (const LoggerFamily* family : Families()) {
    for (const ModelRecord& row : table(*family)) {
      if (row.model != model) continue;
      if (row.channelCount != 0 && row.channelCount != channelCount) continue;
      return row.layout;
    }
  }
  return nullptr;
}

const RecordLayout& DefaultPacketRecord(bool showDewPoint) {
  return showDewPoint ? kPacketDefaultDew : kPacketDefault;
}

// The KD50 format's records for logs without a row of their own.
constexpr RecordLayout kThreeChannelsPressureFirst =
    Record(12, {Div(0, 4, Enc::I32, 10), Div(1, 8, Enc::I16, 10), Div(2, 10, Enc::I16, 10)});
// The same 12 bytes as the layout above, dealt out differently: the 32-bit value in bytes 4 to 7
// belongs to channel index 2, the 16-bit values at 8 and 10 to indexes 0 and 1. With the divisor
// 10, a raw 10132 becomes 1013.2.
constexpr RecordLayout kThreeChannelsPressureLast =
    Record(12, {Div(2, 4, Enc::I32, 10), Div(0, 8, Enc::I16, 10), Div(1, 10, Enc::I16, 10)});
// Only bytes 4 to 9 are read as values, but the record length stays 12, which keeps the step to
// the next record right.
constexpr RecordLayout kTemperatureHumidity =
    Record(12, {Div(0, 4, Enc::I32, 10), Div(1, 8, Enc::I16, 10)}, Dew::MultiChannelCh2Dew);

}  // namespace

const RecordLayout& Kd50StreamRecord(const LogDataSet& log) {
  // A row for the model takes precedence; the units are looked at only when no table has one.
  if (const RecordLayout* row = FindRecord(log.identity.ModelCode, log.ChannelCount,
                                           [](const LoggerFamily& f) { return f.streamRecords; })) {
    return *row;
  }
  const auto unit = [&](std::size_t ch) { return log.channels[ch].UnitCode; };
  if (log.ChannelCount == 3) {
    if (unit(0) == kUnitPressure) return kThreeChannelsPressureFirst;
    if (unit(2) == kUnitPressure) return kThreeChannelsPressureLast;
    // Three Celsius channels are stored in channel order with the wide value first, so they share
    // the layout of pressure in the first channel.
    if (unit(0) == kUnitCelsius && unit(1) == kUnitCelsius && unit(2) == kUnitCelsius) {
      return kThreeChannelsPressureFirst;
    }
  }
  // Also reached by three-channel logs with any other mix of units, such as pressure in the middle
  // channel.
  return kTemperatureHumidity;
}

namespace {

const RecordLayout& PacketRecord(const LogDataSet& log, bool showDewPoint) {
  const RecordLayout* row = FindRecord(log.identity.ModelCode, log.ChannelCount,
                                       [](const LoggerFamily& f) { return f.packetRecords; });
  return row ? *row : DefaultPacketRecord(showDewPoint);
}

const RecordLayout& ClampedPacketRecord(const LogDataSet& log) {
  const RecordLayout* row = FindRecord(log.identity.ModelCode, log.ChannelCount,
                                       [](const LoggerFamily& f) { return f.clampedRecords; });
  // Unlike plain packets, a model without a clamped row does not get the default packet record.
  return row ? *row : kTimeOnly;
}

}  // namespace

DecodeResult DecodePackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                           PackageCounters& counters, bool showDewPoint) {
  return DecodePacketReply(reply, PacketRecord(log, showDewPoint), PacketTimes::AsSent, log,
                           counters);
}

DecodeResult DecodeClampedPackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                                  PackageCounters& counters) {
  return DecodePacketReply(reply, ClampedPacketRecord(log), PacketTimes::Clamped, log, counters);
}

std::size_t WholePacketFramesLength(std::span<const std::uint8_t> pieces, const LogDataSet& log,
                                    bool showDewPoint, bool clamped) {
  // The frame length depends on the record, so pass the same showDewPoint and clamped choice as
  // for the decode that follows. With clamped set, showDewPoint has no effect.
  return WholeFramesLength(pieces, clamped ? ClampedPacketRecord(log) : PacketRecord(log, showDewPoint));
}

DecodeResult DecodeManualLogs(std::span<const std::uint8_t> reply, LogDataSet& log,
                              PackageCounters& counters, bool showDewPoint) {
  const RecordLayout* row = FindRecord(log.identity.ModelCode, log.ChannelCount,
                                       [](const LoggerFamily& f) { return f.manualRecords; });
  // Manual logs have their own table but share the packet defaults.
  return DecodeManualReply(reply, row ? *row : DefaultPacketRecord(showDewPoint), log, counters);
}

DecodeResult DecodeStreamFrames(std::span<const std::uint8_t> stream, StreamRecords records,
                                LogDataSet& log, PackageCounters& counters) {
  const RecordLayout* record = nullptr;
  // A new enumerator needs a case here, since the pointer is followed right after the switch.
  switch (records) {
    case StreamRecords::Type2: record = &Pv270StreamRecord(log); break;
    case StreamRecords::Type56: record = &Kd10StreamRecord(); break;
    case StreamRecords::Type18: record = &Pv260StreamRecord(); break;
    case StreamRecords::Type21: record = &Kd21StreamRecord(); break;
    case StreamRecords::Type7: record = &Kd50StreamRecord(log); break;
  }
  return DecodeFrames(stream, *record, log, counters);
}

DecodeResult DecodeCapturedStream(std::span<const std::uint8_t> stream, const StreamContext& ctx,
                                  LogDataSet& log, PackageCounters& counters) {
  const LoggerTypeRow& row = TypeRowOf(ctx.loggerType);
  // A packet download that got no reply: the dialog keeps its text.
  if (row.decodeStream == nullptr) return {};
  return row.decodeStream(stream, ctx, log, counters);
}

std::size_t StreamRowBytes(const StreamContext& ctx, const LogDataSet& log) {
  const LoggerTypeRow& row = TypeRowOf(ctx.loggerType);
  return row.streamRowBytes == nullptr ? 0 : row.streamRowBytes(ctx, log);
}

bool DecodeRealtimeReadings(std::span<const std::uint8_t> reply, int loggerType,
                            const LogDataSet& log, std::array<float, kMaxChannels>& values) {
  // Cleared first, so that a refused reply, or a channel the decoder does not set, shows 0 and not
  // the reading from before.
  values.fill(0.0f);
  const LoggerTypeRow& row = TypeRowOf(loggerType);
  return row.decodeReadings != nullptr && row.decodeReadings(reply, log, values);
}

bool DecodeThirtyOneByteReadings(std::span<const std::uint8_t> r, const LogDataSet& log,
                                 std::array<float, kMaxChannels>& ch) {
  // The exact length also keeps the reads below in bounds: the last one ends at byte 25.
  if (r.size() != 31) return false;
  const ChannelUnit firstUnit = log.channels[0].UnitCode;
  // Readings arrive in tenths: a raw 235 is 23.5. The first channel takes four bytes, the others
  // two.
  ch[0] = ReadI32At(r, 16) / 10.0f;
  ch[1] = ReadI16At(r, 20) / 10.0f;
  if (ModelTraitsOf(log.identity.ModelCode) & kTwoHumidityPairs) {
    // The dew point is computed, not sent, so it shifts the later channels: bytes 22 and 24 fill
    // indexes 3 and 4 here, but 2 and 3 in the other branch. A three-channel log ends after the
    // first pair.
    ch[2] = DewPoint(ch[1], ch[0], firstUnit);
    if (log.ChannelCount != 3) {
      ch[3] = ReadI16At(r, 22) / 10.0f;
      ch[4] = ReadI16At(r, 24) / 10.0f;
      // The second pair is computed with the unit of the first channel too.
      ch[5] = DewPoint(ch[4], ch[3], firstUnit);
    }
  } else {
    ch[2] = ReadI16At(r, 22) / 10.0f;
    ch[3] = ReadI16At(r, 24) / 10.0f;
  }
  return true;
}

}  // namespace datrel
