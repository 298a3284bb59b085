// What the engine hands a reply handler: the reply, the request it answers, the connection,
// the host's timers and operator, and the steps an exchange takes next. The handlers work
// with these and with the engine's public commands and records, nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "config/logger_config.h"
#include "config/settings.h"
#include "families/download_decode.h"
#include "logdata/log_data_set.h"
#include "protocol/download_exchange.h"
#include "protocol/engine_interfaces.h"
#include "wire/frame.h"

namespace datrel {

class LoggerEngine;
struct ConnectionState;

// The steps of a request and its reply; the engine takes them.
class ExchangeSteps {
 public:
  // Stages a request to the connected logger (its identity, command, data) in TxBuffer.
  virtual bool StageRequest(std::uint8_t command, std::span<const std::uint8_t> data = {}) = 0;
  // Sends the frame staged in TxBuffer (again, for a re-send).
  virtual void SendStaged() = 0;
  // Sends the staged request and waits for its reply under CommandTimer.
  virtual void SendAndWait(std::uint8_t pending, int timerMs, int retries) = 0;
  // A reply came: stop CommandTimer, hide the progress window.
  virtual void StopWaiting() = 0;
  // An exchange starts: a reply timeout or a pulled cable now ends it with its status.
  virtual void BeginExchange(Exchange exchange) = 0;
  // Tells the operator that the exchange ended; the one running is no longer waited for.
  virtual void FinishExchange(Exchange exchange, const Status& status) = 0;
  virtual bool Running(Exchange exchange) const = 0;
  // The continuation of a yes/no question, run only while the connection and the exchange
  // that asked (or, for none, no exchange) still run.
  virtual Answer<bool> WhenAsked(std::optional<Exchange> asking, std::function<void(bool)> then) = 0;
  // Saves the rows in memory under their standard name (a download, or realtime rows); done
  // only when it was written. An incomplete download never replaces a file. With
  // `failureText` the text of a failed save is handed back instead of shown in a dialog.
  virtual Status SaveCollectedLog(bool incomplete, std::string* failureText) = 0;

 protected:
  ~ExchangeSteps() = default;
};

struct ReplyContext {
  LoggerEngine& engine;  // its commands and the records of its setups and calibration
  LogDataSet& log;       // the log a download or realtime sampling fills
  LoggerConfig& config;  // the connected logger's configuration
  // The reply in RxBuffer, check code valid. The steps a download takes between replies
  // (captures, packet pieces, timeouts) get the last one and do not read it.
  std::span<const std::uint8_t> reply;
  FrameBuffer& tx;  // the request the reply answers; the next one is staged here
  ConnectionState& state;
  ITimers& timers;
  IOperator& op;
  const Settings& settings;
  DownloadExchange& download;
  ExchangeSteps& steps;
};

}  // namespace datrel
