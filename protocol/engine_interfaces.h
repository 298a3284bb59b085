// What the logger engine needs from its host: a link to the serial port, timers and an
// operator to show texts to. The desktop, the CLI and the tests each implement them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/local_time.h"
#include "config/logger_types.h"

namespace datrel {

// DrainLimit bounds how long Connect lets the rest of a download run out on one port.
enum class TimerId { Reply = 1, Command = 2, Realtime = 3, DrainLimit = 4 };

enum class LinkEvent {
  Data,       // bytes received
  PortError,  // the port failed (cable pulled, device gone)
};

class ILink {
 public:
  virtual ~ILink() = default;
  // Port numbers to try, in order; nullopt when the device list cannot be read.
  virtual std::optional<std::vector<int>> ScanPorts() = 0;
  // Ends a running worker and (re)opens the port at the baud rate: the device path opened. A
  // failure's text is a sentence for the operator, its detail the device tried (empty when the
  // number names none); refused where the user may not open the device, I/O otherwise.
  virtual Result<std::string> Open(int portNumber, int baud) = 0;
  virtual void StartWorker() = 0;
  virtual void StopWorker() = 0;
  virtual void Close() = 0;
  virtual void Send(std::span<const std::uint8_t> frame) = 0;
  // The file in which the user lists extra devices, for the message that says where to list
  // one; empty when the link has none.
  virtual std::string ListedDevicesFile() const { return {}; }
};

class ITimers {
 public:
  virtual ~ITimers() = default;
  // Starting a running timer restarts it with the new period.
  virtual void Start(TimerId id, int periodMs) = 0;
  virtual void Stop(TimerId id) = 0;
};

enum class TraceDirection { Read, Write, PortError };

// The operator's answer in the "Delete" and "Download Logs" dialogs: the automatic logs, the
// manual (MANU) logs, or nothing.
enum class LogKindChoice { Auto, Manu, Cancel };

// Exchanges that end with ExchangeFinished, so a script knows when and how they ended.
enum class Exchange {
  ConfigRead,
  ConfigWrite,
  Delete,
  Mode,
  Time,
  Calibration,
  Adjustment,
  Download,
  Realtime,        // sampling stopped
  RealtimeSample,  // one more row was appended
  AuxRead,         // an auxiliary setup read (GSM, GPRS, KD21 channels, KD22 inputs)
  AuxWrite,        // an auxiliary setup write
};

// The auxiliary setups, each with its own dialog (the KD21 one lives in the Channels Setup pane).
enum class AuxSetupKind { Gsm, Gprs, GprsText, Channels, Universal };

enum class ConnectOutcome {
  Identified,  // a logger answered and was identified
  Failed,      // the attempt ended; the operator was told why
  Refused,     // the logger refused the connection (status byte not 1); nothing was shown
  Cancelled,   // the operator ended the wait; the port was closed
};

// How far a download has come; sent after every delivery while it runs.
struct TransferProgress {
  std::uint64_t bytes = 0;          // received since the request
  std::uint64_t expectedBytes = 0;  // a stream's size by the logger's log count; 0: unknown
  std::uint32_t packages = 0;       // the last package decoded (packet downloads)
  std::uint32_t totalPackages = 0;  // announced by the packages; 0: unknown
  std::uint32_t rows = 0;           // decoded so far (a stream's rows come at its end)
  std::uint32_t expectedRows = 0;   // the logger's log count; 0: unknown
};

// An answer the operator gives later (a window's dialog) or at once (a script).
template <class T>
using Answer = std::function<void(T)>;

// The engine never waits inside a call to the operator: a question returns at once and its
// answer comes through the callback, when the operator has one.
class IOperator {
 public:
  virtual ~IOperator() = default;
  // The message dialog with OK and Cancel, shown for reading; nothing waits for it.
  virtual void MessageDialog(const std::string& text) = 0;
  // The same dialog as a question: true for OK.
  virtual void Ask(const std::string& text, Answer<bool> answered) = 0;
  // A plain message box with an OK button.
  virtual void MessageBox(const std::string& text) = 0;
  // A question with Yes and No; true for Yes. Each one leads to a delete, so No is what Enter
  // and Escape answer.
  virtual void Question(const std::string& text, const std::string& caption, Answer<bool> answered) = 0;
  // The message dialog as a question whose OK deletes: the offer to delete the logs that
  // follows a configuration write. True for OK; Cancel is what Enter and Escape answer.
  virtual void OfferDelete(const std::string& text, Answer<bool> answered) = 0;
  // The "Delete" dialog with Auto, Manu and Cancel, showing `text`; Cancel is what Enter and
  // Escape answer.
  virtual void AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) = 0;
  // The "Download Logs" dialog with Auto, Manu and Exit.
  virtual void AskDownloadKind(Answer<LogKindChoice> answered) = 0;
  // The download's message dialog, opened with its buttons disabled; the final progress
  // update enables them. Called last by the command that sends the request.
  virtual void OpenProgressDialog(const std::string& text) = 0;
  // The password dialog; nullopt when it was closed without "Validate".
  virtual void AskPassword(Answer<std::optional<std::string>> answered) = 0;
  // Replaces the progress window's text; a final update enables its buttons.
  virtual void ProgressUpdate(const std::string& text, bool final) = 0;
  // The running download got more bytes. Called for every delivery: operators that draw it
  // choose how often.
  virtual void DownloadProgressed(const TransferProgress& progress) { (void)progress; }
  // Realtime sampling took `rows` rows so far; the next is due at `nextSample` (PC clock).
  virtual void RealtimeProgressed(std::uint32_t rows, const LocalTime& nextSample) {
    (void)rows;
    (void)nextSample;
  }
  // The small communication progress window with its status prompt.
  virtual void ShowCommProgress(const std::string& prompt) = 0;
  virtual void HideCommProgress() = 0;
  // The same window while Connect waits for a logger to finish sending a cancelled download;
  // the operator may end that wait (LoggerEngine::CancelConnect).
  virtual void ShowCancellableCommProgress(const std::string& prompt) { ShowCommProgress(prompt); }
  // Show the property pane of the logger type (Property command).
  virtual void ShowPropertyPane(int loggerType) = 0;
  // The pane of this family shows the configuration record again.
  virtual void RefreshPane(ConfigFamily family) = 0;
  // The calibration table changed (a read reply) or a calibration write was answered.
  virtual void CalibrationUpdated(const std::string& outcome) = 0;
  // A downloaded log was written to this file; the file list shows it.
  virtual void LogSaved(const std::string& path) = 0;
  // Why a log could not be written (file and reason), after the failed save's message.
  // Operators that show it override this; the default keeps it on standard error.
  virtual void SaveFailed(const std::string& reason) { std::fprintf(stderr, "%s\n", reason.c_str()); }
  // The engine's log got new rows (a download ended, a realtime row came): the window shows
  // that log from now on.
  virtual void LogChanged() = 0;
  // Only called while the trace is switched on.
  virtual void Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) = 0;
  // A status bar pane (counted from 0) gets a text.
  virtual void StatusPane(int index, const std::string& text) = 0;
  // The connection state changed; enabling rules need refreshing.
  virtual void ConnectionChanged(bool connected) = 0;
  // A Connect command came to its end.
  virtual void ConnectFinished(ConnectOutcome outcome) = 0;
  // An exchange with the connected logger came to its end: done, or why not (the operator has
  // already been shown the text of a failure).
  virtual void ExchangeFinished(Exchange exchange, const Status& status) = 0;
  // The record of an auxiliary setup got new values; its dialog, when open, shows them and
  // the note ("Read OK.", "Sync OK.") when there is one. Nothing happens when it is closed.
  virtual void AuxSetupUpdated(AuxSetupKind setup, const std::string& note) {
    (void)setup;
    (void)note;
  }
};

}  // namespace datrel
