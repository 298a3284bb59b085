// Realtime sampling: the logger's current readings at its sampling interval, one row each,
// stamped with the PC's clock; saved when sampling stops or the date changes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "families/registry.h"
#include "protocol/engine.h"
#include "protocol/exchanges.h"

namespace datrel {

namespace {

constexpr std::uint8_t kRealtimeCommand = 0x67;

// Readers that return 0 for bytes the reply does not hold.
std::int32_t I32(std::span<const std::uint8_t> r, std::size_t at) {
  if (at + 4 > r.size()) return 0;
  return static_cast<std::int32_t>(std::uint32_t(r[at]) | std::uint32_t(r[at + 1]) << 8 |
                                   std::uint32_t(r[at + 2]) << 16 | std::uint32_t(r[at + 3]) << 24);
}
std::int16_t I16(std::span<const std::uint8_t> r, std::size_t at) {
  if (at + 2 > r.size()) return 0;
  return static_cast<std::int16_t>(r[at] | r[at + 1] << 8);
}
std::uint16_t U16(std::span<const std::uint8_t> r, std::size_t at) {
  return static_cast<std::uint16_t>(I16(r, at));
}

// The readings of a realtime reply by logger type and length; false for a length that the
// type does not send (the reply is then ignored).
bool DecodeReadings(std::span<const std::uint8_t> r, int type, const LogDataSet& log,
                    std::array<float, kMaxChannels>& ch) {
  const std::size_t n = r.size();
  const int model = log.identity.ModelCode;
  const ChannelUnit firstUnit = log.channels[0].UnitCode;
  auto dew = [&](float rh, float t) { return DewPoint(rh, t, firstUnit); };
  ch.fill(0.0f);
  if (OneOf(type, {1, 9, 13}) && n == 31) {
    ch[0] = I32(r, 16) / 10.0f;
    ch[1] = I16(r, 20) / 10.0f;
    if (model == 6) {
      ch[2] = dew(ch[1], ch[0]);
      if (log.ChannelCount != 3) {
        ch[3] = I16(r, 22) / 10.0f;
        ch[4] = I16(r, 24) / 10.0f;
        ch[5] = dew(ch[4], ch[3]);
      }
    } else {
      ch[2] = I16(r, 22) / 10.0f;
      ch[3] = I16(r, 24) / 10.0f;
    }
    return true;
  }
  if (type == 12 && n == 31) {
    ch[0] = I32(r, 16) / 10.0f;
    ch[1] = I16(r, 20) / 10.0f;
    ch[2] = dew(ch[1], ch[0]);
    ch[3] = I16(r, 22) / 10.0f;
    ch[4] = I16(r, 24) / 10.0f;
    ch[5] = dew(ch[4], ch[3]);
    return true;
  }
  if (type == 12 && n == 37) {
    for (int k = 0; k < 4; ++k) ch[k] = static_cast<float>(I32(r, 16 + 4 * k) / 10000.0);
    return true;
  }
  if (type == 17 && n == 37) {
    for (std::size_t k = 0; k < log.ChannelCount && k < kMaxChannels; ++k) {
      ch[k] = I16(r, 16 + 2 * k) / 10.0f;
    }
    return true;
  }
  if (type == 19 && n == 37) {
    if (model == 64 || model == 129) {
      for (int k = 0; k < 3; ++k) ch[k] = static_cast<float>(I32(r, 16 + 4 * k) / 10000.0);
    } else if (model == 70) {
      ch[0] = U16(r, 20) / 1000.0f;
      ch[1] = U16(r, 22) / 1000.0f;
      ch[2] = U16(r, 24);
    } else if (model == 71 || model == 72) {
      ch[1] = U16(r, 16) / 10.0f;
      ch[2] = U16(r, 18) / 10.0f;
      ch[0] = U16(r, model == 71 ? 20 : 22) / 1000.0f;
    }
    return true;
  }
  if (type == 21 && n == 29) {
    ch[0] = I16(r, 17) / 10.0f;
    ch[1] = I16(r, 21) / 10.0f;
    ch[2] = I16(r, 23) / 10.0f;
    return true;
  }
  if (type == 7 && n == 29) {
    ch[0] = I32(r, 16) / 10.0f;
    ch[1] = I16(r, 20) / 10.0f;
    ch[2] = I16(r, 22) / 10.0f;
    if (log.ChannelCount >= 2 && log.channels[2].UnitCode == kUnitDewPoint) ch[2] = dew(ch[1], ch[0]);
    return true;
  }
  if (type == 7 && n == 33) {
    ch[0] = I32(r, 16) / 10.0f;
    ch[1] = I16(r, 20) / 10.0f;
    ch[2] = I16(r, 24) / 10.0f;
    ch[3] = I16(r, 26) / 10.0f;
    return true;
  }
  if (type == 7 && n == 37) {
    // The channel of each value is not settled; channel 2 is left empty.
    ch[0] = I32(r, 16) / 10.0f;
    ch[1] = I16(r, 20) / 10.0f;
    ch[3] = I32(r, 24) / 10.0f;
    ch[4] = I32(r, 28) / 10.0f;
    return true;
  }
  return false;
}

}  // namespace

void LoggerEngine::StageRealtimeRequest() {
  StageRequest(kRealtimeCommand);
  // Some loggers take a fixed byte where the check code would be.
  if (const std::uint8_t fixed = TypeRowOf(state_.LoggerType).realtimeRequestByte) {
    tx_.bytes[kDataOffset] = fixed;
  }
}

void LoggerEngine::RealtimeCommand() {
  if (!state_.Connected || state_.RealtimeActive) return;
  data_.ClearRows();
  state_.RealtimeDay = 0;
  StageRealtimeRequest();
  SendStaged();
  timers_.Start(TimerId::Realtime, std::max(1, int(config_.SamplingInterval)) * 1000);
  state_.StatusPrompt = "Samping in realtime...";
  op_.ShowCommProgress(state_.StatusPrompt);
  op_.LogChanged();
  state_.RealtimeActive = true;
  config_.OperationMode = 4;
  op_.ConnectionChanged(true);
}

void LoggerEngine::RealtimeTick() {
  StageRealtimeRequest();
  SendStaged();
}

void LoggerEngine::StopRealtimeCommand() {
  timers_.Stop(TimerId::Realtime);
  const bool wasSampling = state_.RealtimeActive || config_.OperationMode == 4;
  state_.RealtimeActive = false;
  config_.OperationMode = 2;
  if (wasSampling) SaveCollectedLog();
  op_.ConnectionChanged(state_.Connected);
  op_.ExchangeFinished(Exchange::Realtime, true);
}

void OnRealtimeReply(LoggerEngine& engine) {
  ConnectionState& state = engine.State();
  LogDataSet& log = engine.Data();
  std::array<float, kMaxChannels> values{};
  if (!DecodeReadings(engine.RxBuffer().view(), state.LoggerType, log, values)) return;
  if (TypeRowOf(state.LoggerType).realtimeStartsItself && engine.RxBuffer().length == 37 &&
      !state.RealtimeActive) {
    // This logger starts sampling by itself; no timer is needed.
    log.ClearRows();
    state.RealtimeActive = true;
    engine.Config().OperationMode = 4;
    state.RealtimeDay = 0;
  }
  if (log.SampleCount() == 0) engine.Operator().HideCommProgress();
  const LocalTime now = engine.Now();
  if (log.SampleCount() > 0 && state.RealtimeDay != 0 && now.day != state.RealtimeDay) {
    // One log file per calendar day.
    state.RealtimeDay = 0;
    engine.SaveCollectedLog();
    log.ClearRows();
  } else {
    state.RealtimeDay = now.day;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%04u%02u%02u%02u%02u%02u", unsigned(now.year) % 10000u,
                unsigned(now.month) % 100u, unsigned(now.day) % 100u, unsigned(now.hour) % 100u,
                unsigned(now.minute) % 100u, unsigned(now.second) % 100u);
  if (!log.AppendRow(std::string_view(time, kSampleTimeSize), values)) {
    // A full log stops sampling; what was collected is saved.
    engine.Operator().MessageBox(
        "The log is full (140,000 rows): realtime sampling stopped and the log was saved.");
    engine.StopRealtimeCommand();
    return;
  }
  engine.RecomputeLogStatistics();
  engine.Operator().LogChanged();
  engine.Operator().ExchangeFinished(Exchange::RealtimeSample, true);
}

}  // namespace datrel
