// The logger conversation: commands, serial deliveries and timer ticks come in; frames,
// timer changes and texts for the operator go out through the host's interfaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/aux_setups.h"
#include "config/calibration.h"
#include "config/local_time.h"
#include "config/logger_config.h"
#include "config/settings.h"
#include "logdata/log_data_set.h"
#include "logdata/log_naming.h"
#include "families/download_decode.h"
#include "protocol/aux_setup_exchange.h"
#include "protocol/download_exchange.h"
#include "protocol/engine_interfaces.h"
#include "protocol/reply_context.h"
#include "wire/frame.h"

namespace datrel {

struct LoggerTypeRow;

// Connect, and the port choice, when the machine has no serial port at all.
inline constexpr const char* kNoDeviceText =
    "Did not find any devices connected to a USB port. \r\nPlease check all the connections and "
    "cables, and try again. \r\nIf a logger is connected, you may have to restart Datrel "
    "software or your computer for the device to be recognized.";

inline constexpr int kConnectReplyMs = 1300;
inline constexpr int kConfigReadReplyMs = 2600;
inline constexpr int kModeReplyMs = 1300;

// Baud rates the handshake knows, in the order of the BaudTried flags.
inline constexpr std::array<int, 5> kHandshakeBauds{9600, 19200, 38400, 57600, 115200};

struct ConnectionState {
  std::vector<int> PortList;
  std::size_t PortIndex = 0;
  bool SkipRememberedPort = true;  // the first Connect of a run scans from the list's start
  std::array<bool, 5> BaudTried{};  // by kHandshakeBauds
  int RetryCount = 0;
  bool Connected = false;
  int LoggerType = 0;
  int ReplyLength = 0;
  std::uint8_t RequestedMode = 0;
  std::uint8_t PendingCommand = 0;
  bool FirstReadPending = false;
  // A configuration reply of this connection was read, in the pane of this family: its alarm
  // limits go with the logs downloaded.
  bool ConfigKnown = false;
  // Of the automatic logs the configuration reply counted, how many this connection has
  // downloaded or deleted.
  std::uint32_t LogsTaken = 0;
  ConfigFamily ConfigPane = ConfigFamily::PV608;
  bool WriteEndsWithClock = false;  // a PV9000 write is answered, then its clock frame
  int RealtimeDay = 0;  // day of the month of the last realtime row; 0 before the first
  int SyncStage = 0;
  bool RealtimeActive = false;
  bool TraceOn = false;
  std::string StatusPrompt;
  std::string ProgressText;
};

class LoggerEngine : private ExchangeSteps {
 public:
  LoggerEngine(LogDataSet& data, LoggerConfig& config, Settings& settings, ILink& link,
               ITimers& timers, IOperator& op);

  // Commands.
  void Connect();
  // Ends a Connect that waits for the rest of a cancelled download: the port is closed, so
  // the next Connect starts clean. Nothing otherwise.
  void CancelConnect();
  void Disconnect();
  void PropertyCommand();
  void ConfigRead();
  void SendModeRequest(std::uint8_t mode);
  void SetTrace(bool on) { state_.TraceOn = on; }

  // Download of the automatic logs, and of the manual (MANU) logs.
  void DownloadCommand();
  void DownloadManuCommand();
  // Stops a running download: what arrived is kept and saved as an incomplete download (which
  // never replaces an earlier file, and whose file says why it ended), and the download ends
  // as cancelled. `why` is Cancelled for the operator, Stopped for a program told to stop.
  // Nothing otherwise.
  void CancelDownload(DownloadEnd why = DownloadEnd::Cancelled);

  // Realtime sampling: start, and stop (saves what was collected).
  void RealtimeCommand();
  void StopRealtimeCommand();

  // The pane's Write: question, checks, the family's frame, then wait for the reply.
  void WriteConfig();
  // "Sync Time": the clock frame, without question or checks.
  void SyncTime();
  void DeleteCommand();
  // "\r\nThe logger holds 10 logs that were not downloaded." when the configuration reply
  // counted logs this connection has not downloaded or deleted; empty otherwise. Added to
  // every question that leads to a delete.
  std::string LogsNotDownloadedNote() const;
  void DeleteManuCommand();
  // Log (1), Standby (2) or Stop (3).
  void ModeCommand(std::uint8_t mode);
  // The calibration dialog's Read and Sync, each behind its password.
  void CalibrationReadCommand();
  void CalibrationSyncCommand();
  // The KD10 adjustment: twelve values, stored ×10, sent when the password matches.
  void AdjustmentWrite(std::span<const float> values, const std::string& password);

  // Auxiliary setups: the read of a setup, and the write of its form as typed.
  void AuxReadCommand(AuxSetupKind setup);
  void AuxWriteCommand(const AuxForm& form);
  // The same by setup, for the command line's table of setups and the tests.
  void GsmReadCommand() { AuxReadCommand(AuxSetupKind::Gsm); }
  void GsmWriteCommand(const GsmForm& form) { AuxWriteCommand(form); }
  void GprsReadCommand() { AuxReadCommand(AuxSetupKind::Gprs); }
  void GprsWriteCommand(const GprsForm& form) { AuxWriteCommand(form); }
  void GprsTextReadCommand() { AuxReadCommand(AuxSetupKind::GprsText); }
  void GprsTextWriteCommand(const GprsTextForm& form) { AuxWriteCommand(form); }
  void ChannelsReadCommand() { AuxReadCommand(AuxSetupKind::Channels); }
  void ChannelsWriteCommand(const ChannelsForm& form) { AuxWriteCommand(form); }
  void UniversalReadCommand() { AuxReadCommand(AuxSetupKind::Universal); }
  void UniversalWriteCommand(const UniversalForm& form) { AuxWriteCommand(form); }
  AuxSetups& Aux() { return aux_; }

  // The PC clock; tests set a fixed one.
  void SetClock(std::function<LocalTime()> clock) { clock_ = std::move(clock); }
  LocalTime Now() const { return clock_(); }
  CalibrationTable& Calibration() { return calibration_; }
  CurrentLogFile& CurrentFile() { return currentFile_; }

  // Events from the host.
  void OnDelivery(LinkEvent event, std::span<const std::uint8_t> bytes);
  void OnTimer(TimerId id);
  const ConnectionState& State() const { return state_; }
  // The running (or last) download: its counters, figures and captured bytes.
  const DownloadExchange& Download() const { return download_; }
  std::span<const std::uint8_t> DownloadBuffer() const { return download_.Captured(); }
  std::size_t DownloadBufferCapacity() const { return download_.Capacity(); }
  LogDataSet& Data() { return data_; }
  LoggerConfig& Config() { return config_; }
  const Settings& SettingsRef() const { return settings_; }
  // Where the engine's texts go; a pane that belongs to the engine shows its own there too.
  IOperator& Operator() { return op_; }
  // The next Connect tries the remembered port and rate before it scans (a rate given by
  // the user).
  void TryRememberedPortFirst() { state_.SkipRememberedPort = false; }
  // The exchange that has begun and not yet ended, if any.
  std::optional<Exchange> RunningExchange() const { return running_; }

 private:
  // What came on a port that was no answer, for the text when no port answers.
  // What a port sent that was no answer; the worst is told when no port answers.
  enum class Heard { Nothing, OtherData, WrongLength, BadCheckCode };
  struct PortOpened {
    int port = 0;
    Status opened;       // a failure's text says why, for the operator
    std::string device;  // the device tried; empty when the number names none
    Heard heard = Heard::Nothing;
    bool drainSpent = false;  // a drain here ran past what a rest can last: no other one
  };
  // The engine's own tests set up their cases through EngineInternals.
  friend class EngineInternals;

  // The parts a reply handler works with, for the reply in RxBuffer.
  ReplyContext Context();
  Answer<bool> WhenAsked(std::optional<Exchange> asking, std::function<void(bool)> then) override {
    return WhenAnswered<bool>(asking, std::move(then));
  }
  bool Running(Exchange exchange) const override { return running_ == exchange; }
  void RealtimeTick();
  void StageRealtimeRequest();
  // Saves the rows in memory under their standard name (a download, or realtime rows);
  // done only when it was written. An incomplete download never replaces a file. With
  // `failureText` the text of a failed save is handed back instead of shown in a dialog.
  Status SaveCollectedLog(bool incomplete = false, std::string* failureText = nullptr) override;
  // The halves of commands that ask the operator first: what is sent once the answer came.
  void SendConfigWrite();
  void SendDeleteRequest();
  // Runs `then` once the password was given (at once when it was given before).
  void Unlock(bool& unlocked, const PasswordSetting& expected, std::function<void()> then);
  // An exchange starts: a reply timeout or a pulled cable now ends it with its status.
  void BeginExchange(Exchange exchange) override { running_ = exchange; }
  // The continuation of a question to the operator. It runs only while this engine lives, on
  // the connection that asked, and while the exchange that asked (or, for none, no exchange)
  // is the one running: an answer that comes after a pulled cable or a timeout is dropped.
  template <class T>
  Answer<T> WhenAnswered(std::optional<Exchange> asking, std::function<void(T)> then) {
    return [this, life = std::weak_ptr<const bool>(life_), connection = connectionSerial_, asking,
            then = std::move(then)](T answer) {
      if (life.expired() || !state_.Connected || connection != connectionSerial_ ||
          running_ != asking) {
        return;
      }
      then(std::move(answer));
    };
  }
  // The answer to "Auto, Manu or Cancel", asked while `asking` runs: a Cancel ends `exchange`.
  Answer<LogKindChoice> WhenKindChosen(std::optional<Exchange> asking, Exchange exchange,
                                       std::function<void()> automaticLogs, std::function<void()> manualLogs);
  // Tells the operator that the exchange ended; the one running is no longer waited for.
  void FinishExchange(Exchange exchange, const Status& status) override;
  // Sends a staged request and waits for its reply under CommandTimer.
  void SendAndWait(std::uint8_t pending, int timerMs, int retries) override;
  void StopWaiting() override;  // a reply came: stop CommandTimer, hide the progress window
  // Sends the frame staged in TxBuffer (again, for a re-send).
  void SendStaged() override;
  // Stages a request to the connected logger (its identity, command, data) in TxBuffer.
  bool StageRequest(std::uint8_t command, std::span<const std::uint8_t> data = {}) override;

  void OpenAndRequest();
  void SendConnectionRequest();
  void PortStep();
  void CommandTimeout();
  void HandshakeDelivery(LinkEvent event, std::size_t n);
  void ConnectedDelivery(LinkEvent event, std::span<const std::uint8_t> bytes);
  // The handler of the reply in RxBuffer by its command byte, if the type has one.
  void RouteReply(const LoggerTypeRow& row);
  void Identify(std::size_t n);
  void CompleteConnection();
  void StopRealtimeSampling();
  void MarkBaudTried(int baud, bool tried);
  // Opens a port and notes the outcome for the failure messages.
  Status OpenPort(int portNumber, int baud);
  // The texts when no port opens (or none is found): which and why, then where to list one.
  std::string CannotOpenText() const;
  // Where a device the scan does not find is named or listed.
  std::string WhereToListText() const;
  // The line under the no-answer text: the ports tried, those that did not open and why, and
  // where a device is listed.
  std::string PortsTriedText() const;
  // Takes the delivery in RxBuffer for the rest of a download still running out, when it is
  // one; true when it was taken.
  bool TakeAsRest(std::size_t n);
  // The drain went on longer than a rest can last: the port sends something else.
  void DrainOverItsBound();
  void StopDrainLimit();
  int DrainLimitMs(bool cancelledHere) const;
  PortOpened* CurrentPort();
  void NoteHeard(Heard heard);
  void ShowDrainPrompt();
  // Notes the package counters of the download frames in a piece of what runs out.
  void NoteDrainedFrames(std::span<const std::uint8_t> piece);

  LogDataSet& data_;
  LoggerConfig& config_;
  Settings& settings_;
  ILink& link_;
  ITimers& timers_;
  IOperator& op_;

  ConnectionState state_;
  FrameBuffer tx_;
  FrameBuffer rx_;
  DownloadExchange download_;
  std::vector<PortOpened> opens_;  // of the current attempt, for the messages
  std::function<LocalTime()> clock_ = NowLocal;
  std::optional<Exchange> running_;
  // Answers given after the engine is gone find this expired.
  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
  std::uint64_t connectionSerial_ = 0;  // counts the connections made
  CalibrationTable calibration_;
  AuxSetups aux_;
  CurrentLogFile currentFile_;
  bool calibrationReadUnlocked_ = false;
  bool calibrationSyncUnlocked_ = false;
};

// The engine's insides, for the engine's own tests: the connection state to set up a case, a
// staged request, the download's counters. The window, datrel-cli and the reply handlers use
// the commands, the read-only state and what the engine hands them.
class EngineInternals {
 public:
  explicit EngineInternals(LoggerEngine& engine) : e_(engine) {}

  ConnectionState& State() { return e_.state_; }
  DownloadExchange& Download() { return e_.download_; }
  bool StageRequest(std::uint8_t command, std::span<const std::uint8_t> data = {}) {
    return e_.StageRequest(command, data);
  }

 private:
  LoggerEngine& e_;
};

inline EngineInternals Inside(LoggerEngine& engine) { return EngineInternals(engine); }

}  // namespace datrel
