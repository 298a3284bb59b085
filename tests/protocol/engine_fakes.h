// Test doubles for the engine's host: a scripted link, a virtual clock and a recording operator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/engine.h"

namespace datrel::test {

// The engine runs here without a serial port or real time, and nothing in these doubles moves on
// its own. EngineHarness ties them together: the engine opens ports and sends frames through the
// link and starts timers on the clock, while a test hands it received bytes with Deliver and lets
// time pass with Advance. Timer ticks come back to the engine inside Advance, and the operator's
// answers come inside its own calls unless they are held. What the engine did is then read from
// the recorded lists, which keep the order of the calls.
class ScriptedLink : public ILink {
 public:
  // An empty list means that no port was found; no value at all means that the list could not be
  // read, and the engine then keeps the ports it knew.
  std::optional<std::vector<int>> ports = std::vector<int>{3};
  std::set<int> unopenable;              // port numbers that fail to open
  std::set<std::pair<int, int>> failAt;  // (port, baud) pairs that fail to open
  FailureKind failure = FailureKind::Io;  // of an open that fails

  std::vector<std::pair<int, int>> opens;  // every open tried
  std::vector<std::vector<std::uint8_t>> sent;  // frames that reached a running worker
  int droppedSends = 0;                         // frames sent while no worker ran
  int stops = 0;
  int closes = 0;
  bool workerRunning = false;
  std::vector<std::string> events;

  std::optional<std::vector<int>> ScanPorts() override { return ports; }
  std::string listedFile;  // where the user lists devices
  std::string devicePrefix = "/dev/ttyTEST";  // a port's device is this and its number
  std::string ListedDevicesFile() const override { return listedFile; }

  // Every attempt is noted in `opens`, failed ones too, and ends the running worker whatever the
  // result. A successful open does not start a worker, so StartWorker must follow before Send is
  // heard. With the default prefix, port 4 gives the device "/dev/ttyTEST4", which a failure
  // carries as well as a success.
  Result<std::string> Open(int port, int baud) override {
    opens.emplace_back(port, baud);
    workerRunning = false;
    const std::string device = devicePrefix + std::to_string(port);
    if (unopenable.count(port) || failAt.count({port, baud})) {
      events.push_back("open-fail " + std::to_string(port) + " " + std::to_string(baud));
      return Failure{failure, device + ": cannot be opened", device};
    }
    events.push_back("open " + std::to_string(port) + " " + std::to_string(baud));
    return device;
  }
  void StartWorker() override {
    workerRunning = true;
    events.push_back("start");
  }
  void StopWorker() override {
    workerRunning = false;
    // Counts calls, so a stop with no worker running adds one too.
    ++stops;
    events.push_back("stop");
  }
  void Close() override {
    workerRunning = false;
    ++closes;
    events.push_back("close");
  }
  void Send(std::span<const std::uint8_t> frame) override {
    // A frame sent now is counted but kept out of `sent`, so a test can tell a request that went
    // out from one that nobody carried.
    if (!workerRunning) {
      ++droppedSends;
      events.push_back("send-dropped");
      return;
    }
    sent.emplace_back(frame.begin(), frame.end());
    // The byte at offset 14 is noted in decimal: 0x51 there reads "send 81". A frame of 14 bytes
    // or fewer is noted as 0 instead of being read past its end.
    events.push_back("send " + std::to_string(frame.size() > 14 ? frame[14] : 0));
  }
};

// Timers on a virtual clock: Advance() fires ticks at their due times, in order.
class VirtualTimers : public ITimers {
 public:
  std::function<void(TimerId)> onTick;
  std::int64_t now = 0;

  struct Running {
    int period;
    std::int64_t due;
  };
  // Ordered by id, which settles which of two timers due at the same moment fires first.
  std::map<TimerId, Running> running;
  std::vector<std::pair<TimerId, int>> starts;

  // Starting a timer that already runs replaces its period and counts again from `now`; `starts`
  // keeps both starts.
  void Start(TimerId id, int periodMs) override {
    running[id] = {periodMs, now + periodMs};
    starts.emplace_back(id, periodMs);
  }
  void Stop(TimerId id) override { running.erase(id); }
  bool IsRunning(TimerId id) const { return running.count(id) != 0; }
  // 0 stands for a timer that is not running.
  int Period(TimerId id) const { return running.count(id) ? running.at(id).period : 0; }

  // Fires one tick per turn, the earliest one due, until none is left up to and including `end`. A
  // 1300 ms timer started at 0 stays quiet in Advance(1299) and fires in the Advance(1) after it.
  void Advance(std::int64_t ms) {
    const std::int64_t end = now + ms;
    for (;;) {
      TimerId next{};
      // One past the end, so a timer due exactly at `end` is still chosen and a later one is not.
      // If none is chosen, the loop ends before `next` is used.
      std::int64_t due = end + 1;
      for (const auto& [id, t] : running) {
        if (t.due < due) {
          due = t.due;
          next = id;
        }
      }
      if (due > end) break;
      // The clock stands at the tick's own time during the callback, so a timer started there
      // counts from that moment and may fire again within the same Advance.
      now = due;
      // The next due time is set before the callback, which may stop or restart this very timer;
      // setting it afterwards would undo that. A period must be above 0, or the timer stays due at
      // this moment and the loop goes on until a callback stops it.
      running[next].due = due + running[next].period;
      if (onTick) onTick(next);
    }
    now = end;
  }
};

struct OperatorEvent {
  std::string kind;  // dialog, box, progress, progress-final, comm-show, comm-hide, pane, ...
  std::string text;
};

class RecordingOperator : public IOperator {
 public:
  std::vector<OperatorEvent> events;
  std::vector<ConnectOutcome> outcomes;
  std::vector<std::pair<TraceDirection, std::vector<std::uint8_t>>> traces;
  bool dialogAnswer = true;
  bool questionAnswer = true;
  LogKindChoice deleteChoice = LogKindChoice::Auto;
  std::vector<std::pair<Exchange, bool>> finished;
  // While null, `lastMessageAt` stays as it is. The harness sets this once, so assigning a fresh
  // operator over this one clears it.
  std::int64_t* clock = nullptr;  // to note when a message appeared
  std::int64_t lastMessageAt = -1;

  // Answers are given inside the call, as a script gives them, unless they are held: then
  // they wait in `held` until the test gives them, as a window's dialog would.
  bool holdAnswers = false;
  std::vector<std::function<void()>> held;
  template <class T>
  void Give(const Answer<T>& answered, T value) {
    if (holdAnswers) {
      // The answer is copied now, so changing `dialogAnswer` or another preset later does not
      // alter one already held.
      held.push_back([answered, value] { answered(value); });
    } else {
      answered(std::move(value));
    }
  }

  void MessageDialog(const std::string& text) override { Note("dialog", text); }
  // Noted with the same kind as MessageDialog, so Messages() lists it too; Question has a kind of
  // its own and is left out there.
  void Ask(const std::string& text, Answer<bool> answered) override {
    Note("dialog", text);
    Give(answered, dialogAnswer);
  }
  void MessageBox(const std::string& text) override { Note("box", text); }
  void Question(const std::string& text, const std::string& caption, Answer<bool> answered) override {
    events.push_back({"question", caption + ": " + text});
    Give(answered, questionAnswer);
  }
  std::optional<std::string> password;
  void AskPassword(Answer<std::optional<std::string>> answered) override {
    events.push_back({"password", ""});
    Give(answered, password);
  }
  LogKindChoice downloadChoice = LogKindChoice::Auto;
  std::vector<std::string> saved;
  void AskDownloadKind(Answer<LogKindChoice> answered) override {
    events.push_back({"download-dialog", ""});
    Give(answered, downloadChoice);
  }
  void OpenProgressDialog(const std::string& text) override { events.push_back({"progress-open", text}); }
  void LogSaved(const std::string& path) override { saved.push_back(path); }
  void SaveFailed(const std::string& reason) override { events.push_back({"save-failed", reason}); }
  void LogChanged() override { events.push_back({"log-changed", ""}); }
  void OfferDelete(const std::string& text, Answer<bool> answered) override {
    events.push_back({"delete-offer", text});
    Give(answered, dialogAnswer);
  }
  void AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) override {
    events.push_back({"delete-dialog", text});
    Give(answered, deleteChoice);
  }
  void RefreshPane(ConfigFamily family) override {
    events.push_back({"refresh", std::to_string(static_cast<int>(family))});
  }
  void CalibrationUpdated(const std::string& outcome) override {
    events.push_back({"calibration", outcome});
  }
  void ExchangeFinished(Exchange exchange, const Status& status) override {
    finished.emplace_back(exchange, status.ok());
    statuses.emplace_back(exchange, status);
  }
  // Every end with its status, for the checks of how an exchange failed.
  std::vector<std::pair<Exchange, Status>> statuses;
  std::vector<std::pair<AuxSetupKind, std::string>> auxUpdates;
  void AuxSetupUpdated(AuxSetupKind setup, const std::string& note) override {
    auxUpdates.emplace_back(setup, note);
    events.push_back({"aux", note});
  }
  void ProgressUpdate(const std::string& text, bool final) override {
    events.push_back({final ? "progress-final" : "progress", text});
  }
  std::vector<std::pair<std::uint32_t, LocalTime>> realtime;
  void RealtimeProgressed(std::uint32_t rows, const LocalTime& next) override {
    realtime.emplace_back(rows, next);
  }
  std::vector<TransferProgress> transfers;
  void DownloadProgressed(const TransferProgress& progress) override { transfers.push_back(progress); }
  void ShowCommProgress(const std::string& prompt) override { events.push_back({"comm-show", prompt}); }
  void HideCommProgress() override { events.push_back({"comm-hide", ""}); }
  void ShowCancellableCommProgress(const std::string& prompt) override {
    events.push_back({"comm-cancellable", prompt});
  }
  void ShowPropertyPane(int type) override { events.push_back({"pane", std::to_string(type)}); }
  // The bytes are copied because a span does not own them.
  void Trace(TraceDirection d, std::span<const std::uint8_t> bytes) override {
    traces.emplace_back(d, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  // The index becomes part of the kind: index 2 is noted as "status2".
  void StatusPane(int index, const std::string& text) override {
    events.push_back({"status" + std::to_string(index), text});
  }
  void ConnectionChanged(bool connected) override {
    events.push_back({"connected", connected ? "1" : "0"});
  }
  void ConnectFinished(ConnectOutcome outcome) override { outcomes.push_back(outcome); }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.kind == "dialog" || e.kind == "box") out.push_back(e.kind + ": " + e.text);
    }
    return out;
  }
  // Both strings must match in full; where the event stands and how often it came do not matter.
  bool Has(const std::string& kind, const std::string& text) const {
    for (const auto& e : events) {
      if (e.kind == kind && e.text == text) return true;
    }
    return false;
  }

 private:
  void Note(const char* kind, const std::string& text) {
    events.push_back({kind, text});
    if (clock) lastMessageAt = *clock;
  }
};

// An engine with scripted host: link, virtual timers and a recording operator.
inline const LoggerIdBytes kTestLoggerId{'L', 'O', 'G', 'G', 'E', 'R', '0', '0', '0', '1'};

// A status reply of the test logger: command, status byte, padded to `length`.
inline std::vector<std::uint8_t> StatusReply(std::uint8_t command, std::uint8_t status,
                                             std::size_t length = 21) {
  // `length` is that of the whole frame and must not be below kFrameOverhead, or the unsigned
  // subtraction wraps round to a huge size. At exactly kFrameOverhead there is no data and the
  // status is left out.
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  if (!data.empty()) data[0] = status;
  return BuildFrame(kTestLoggerId, command, data);
}

struct EngineHarness {
  // The callback and the clock pointer refer to this very object, so a copy of the harness would
  // still drive the first one.
  EngineHarness() {
    timers.onTick = [this](TimerId id) { engine.OnTimer(id); };
    op.clock = &timers.now;
  }
  // Goes straight to the engine without asking whether the link's worker runs; a test that cares
  // must check `workerRunning` itself.
  void Deliver(const std::vector<std::uint8_t>& bytes) { engine.OnDelivery(LinkEvent::Data, bytes); }
  // A reference to the engine's own state: what a test writes here, the engine works with next.
  ConnectionState& state() { return Inside(engine).State(); }
  DownloadExchange& download() { return Inside(engine).Download(); }

  LogDataSet data;
  LoggerConfig config{data.identity};
  Settings settings;
  ScriptedLink link;
  VirtualTimers timers;
  RecordingOperator op;
  // Declared last because it is built from all the members above, and so it is also destroyed
  // before them.
  LoggerEngine engine{data, config, settings, link, timers, op};
};

}  // namespace datrel::test
