// Realtime sampling: the logger's current readings at its sampling interval, one row each,
// stamped with the PC's clock; saved when sampling stops or the date changes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/calendar.h"
#include "families/download.h"
#include "families/registry.h"
#include "protocol/engine.h"
#include "protocol/exchanges.h"

namespace datrel {

namespace {

constexpr std::uint8_t kRealtimeCommand = 0x67;

// The PC clock `seconds` after `t`, across midnight, month and year ends.
LocalTime SecondsLater(const LocalTime& t, int seconds) {
  const std::int64_t at = SecondsFromCivil(
      {{t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)}, t.hour, t.minute, t.second});
  const CivilTime next = CivilFromSeconds(at + seconds);
  return {static_cast<int>(next.date.year), static_cast<int>(next.date.month),
          static_cast<int>(next.date.day), next.hour, next.minute, next.second};
}

void ReportRealtime(const ReplyContext& r) {
  const int interval = std::max(1, int(r.config.SamplingInterval));
  r.op.RealtimeProgressed(r.log.SampleCount(),
                                               SecondsLater(r.engine.Now(), interval));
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
  data_.completeness.reset();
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
  ReportRealtime(Context());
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
  FinishExchange(Exchange::Realtime, Status::Done());
}

void OnRealtimeReply(const ReplyContext& r) {
  ConnectionState& state = r.state;
  LogDataSet& log = r.log;
  std::array<float, kMaxChannels> values{};
  if (!DecodeRealtimeReadings(r.reply, state.LoggerType, log, values)) return;
  if (TypeRowOf(state.LoggerType).realtimeStartsItself && r.reply.size() == 37 &&
      !state.RealtimeActive) {
    // This logger starts sampling by itself; no timer is needed.
    log.ClearRows();
    log.completeness.reset();
    state.RealtimeActive = true;
    r.config.OperationMode = 4;
    state.RealtimeDay = 0;
  }
  if (log.SampleCount() == 0) r.op.HideCommProgress();
  const LocalTime now = r.engine.Now();
  if (log.SampleCount() > 0 && state.RealtimeDay != 0 && now.day != state.RealtimeDay) {
    // One log file per calendar day.
    state.RealtimeDay = 0;
    r.steps.SaveCollectedLog(false, nullptr);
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
    r.op.MessageBox(
        "The log is full (140,000 rows): realtime sampling stopped and the log was saved.");
    r.engine.StopRealtimeCommand();
    return;
  }
  r.op.LogChanged();
  ReportRealtime(r);
  r.steps.FinishExchange(Exchange::RealtimeSample, Status::Done());
}

}  // namespace datrel
