#include "protocol/engine.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/little_endian.h"
#include "base/shown_text.h"
#include "families/download_decode.h"
#include "families/identification.h"
#include "protocol/exchanges.h"
#include "families/registry.h"
#include "protocol/reply_table.h"

namespace datrel {

namespace {

constexpr const char* kNoAnswerText =
    "Connect failed: not search the logger,please check drive instal or logger connect state.";
constexpr const char* kEmptyPortListText =
    "Connect failed: can not search the logger,please check drive instal or logger connect "
    "states.";
constexpr const char* kCrcInvalidText = "CRC is invalid!";
constexpr const char* kBadLengthText = "Failed to connect to the logger.";
constexpr const char* kUnknownTypeText = "Unknown logger type!";
constexpr const char* kNoReplyText = "The logger did not answer.";

constexpr std::uint8_t kConnectCommand = 0x51;
constexpr std::uint8_t kIdentifyReply = 0x52;
constexpr std::uint8_t kConfigReadCommand = 0x53;
constexpr std::uint8_t kModeCommand = 0x57;

// Order in which the handshake tries baud rates on one port.
constexpr std::array<int, 5> kBaudOrder{19200, 38400, 115200, 9600, 57600};

bool IsIdentificationReply(std::span<const std::uint8_t> reply) {
  return IsIdentificationLength(static_cast<int>(reply.size())) && CheckCodeValid(reply) &&
         reply[kCommandOffset] == kIdentifyReply;
}

std::string Format(const char* format, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::size_t BaudIndex(int baud) {
  for (std::size_t i = 0; i < kHandshakeBauds.size(); ++i) {
    if (kHandshakeBauds[i] == baud) return i;
  }
  return kHandshakeBauds.size();
}

}  // namespace

LoggerEngine::LoggerEngine(LogDataSet& data, LoggerConfig& config, Settings& settings,
                           ILink& link, ITimers& timers, IOperator& op)
    : data_(data),
      config_(config),
      settings_(settings),
      link_(link),
      timers_(timers),
      op_(op) {}

void LoggerEngine::SendStaged() {
  link_.Send(tx_.view());
  if (state_.TraceOn) op_.Trace(TraceDirection::Write, tx_.view());
}

bool LoggerEngine::StageRequest(std::uint8_t command, std::span<const std::uint8_t> data) {
  return StageFrame(tx_, data_.identity.LoggerId, command, data);
}

void LoggerEngine::MarkBaudTried(int baud, bool tried) {
  const std::size_t i = BaudIndex(baud);
  if (i < state_.BaudTried.size()) state_.BaudTried[i] = tried;
}

// ---- Connect --------------------------------------------------------------------------------

void LoggerEngine::Connect() {
  state_.SyncStage = 0;
  StopDrainLimit();
  download_.DrainedBytes = 0;
  download_.DrainPackage = 0;
  download_.DrainTotalPackages = 0;
  opens_.clear();
  if (auto ports = link_.ScanPorts()) {
    state_.PortList = std::move(*ports);
    state_.PortIndex = 0;
  }
  if (state_.PortList.empty()) {
    op_.MessageDialog(std::string(kNoDeviceText) + "\r\n" + WhereToListText());
    op_.ConnectFinished(ConnectOutcome::Failed);
    return;
  }
  OpenAndRequest();
}

void LoggerEngine::CancelConnect() {
  if (state_.Connected || !download_.Draining) return;
  timers_.Stop(TimerId::Command);
  StopDrainLimit();
  download_.Draining = false;
  state_.RetryCount = 0;
  download_.CancelledRest -= std::min(download_.CancelledRest, download_.DrainedBytes);
  link_.Close();
  op_.HideCommProgress();
  op_.ConnectFinished(ConnectOutcome::Cancelled);
}

Status LoggerEngine::OpenPort(int portNumber, int baud) {
  const Result<std::string> r = link_.Open(portNumber, baud);
  const Status opened = r.status();
  const std::string device = r ? *r : r.failure().detail;
  const auto same = std::find_if(opens_.begin(), opens_.end(),
                                 [&](const PortOpened& o) { return o.port == portNumber; });
  // A port that opened once and failed later (unplugged between two rates) is told as failed.
  if (same == opens_.end()) {
    opens_.push_back({portNumber, opened, device});
  } else if (!r) {
    same->opened = opened;
    same->device = device;
  }
  return opened;
}

void LoggerEngine::OpenAndRequest() {
  bool opened = false;
  if (!state_.SkipRememberedPort) {
    if (OpenPort(settings_.PortNumber, settings_.BaudRate).ok()) {
      opened = true;
    } else {
      state_.SkipRememberedPort = true;
    }
  }
  if (!opened) {
    settings_.BaudRate = 19200;
    for (; state_.PortIndex < state_.PortList.size(); ++state_.PortIndex) {
      settings_.PortNumber = state_.PortList[state_.PortIndex];
      if (OpenPort(settings_.PortNumber, settings_.BaudRate).ok()) {
        opened = true;
        break;
      }
    }
  }
  if (!opened) {
    op_.MessageDialog(CannotOpenText());
    op_.ConnectFinished(ConnectOutcome::Failed);
    return;
  }
  SendConnectionRequest();
  state_.BaudTried = {true, false, false, true, false};  // 9600 and 57600 only as a last resort
  MarkBaudTried(settings_.BaudRate, true);
}

std::string LoggerEngine::CannotOpenText() const {
  if (state_.PortList.empty()) return std::string(kEmptyPortListText) + "\r\n" + WhereToListText();
  std::string text = Format("\r\n Connect failed: port COM%d", state_.PortList.front());
  for (std::size_t i = 1; i < state_.PortList.size(); ++i) {
    text += Format(",COM%d", state_.PortList[i]);
  }
  text += " can not be opened.";
  // Say which device failed and why, so a missing group membership can be fixed.
  std::vector<std::string> reasons;
  for (const PortOpened& o : opens_) {
    const std::string& reason = o.opened.text();
    if (o.opened.ok() || reason.empty()) continue;
    if (std::find(reasons.begin(), reasons.end(), reason) != reasons.end()) continue;
    reasons.push_back(reason);
    text += "\r\n" + reason;
  }
  return text + "\r\n" + WhereToListText();
}

std::string LoggerEngine::PortsTriedText() const {
  std::string tried;
  std::string reasons;
  for (const PortOpened& o : opens_) {
    if (!tried.empty()) tried += ", ";
    tried += Format("COM%d", o.port);
    if (!o.device.empty()) tried += " (" + ShownText(o.device) + ")";
    if (!o.opened.ok()) {
      tried += ": not opened";
    } else if (o.heard == Heard::BadCheckCode) {
      tried += std::string(": no answer (") + kCrcInvalidText + ")";
    } else if (o.heard == Heard::WrongLength) {
      tried += std::string(": no answer (") + kBadLengthText + ")";
    } else if (o.heard == Heard::OtherData) {
      tried += ": no answer (data that is no reply)";
    } else {
      tried += ": no answer";
    }
    if (!o.opened.ok() && !o.opened.text().empty() && reasons.find(o.opened.text()) == std::string::npos) {
      reasons += "\r\n" + o.opened.text();
    }
  }
  std::string text = tried.empty() ? "No port was tried." : "Ports tried: " + tried + ".";
  return text + reasons + "\r\n" + WhereToListText();
}

std::string LoggerEngine::WhereToListText() const {
  const std::string file = link_.ListedDevicesFile();
  return "A logger on another device: name it with --port DEVICE, or list it in DATREL_PORTS or in " +
         (file.empty() ? std::string("the file \"ports\" of the configuration folder") : file) + ".";
}

void LoggerEngine::NoteDrainedFrames(std::span<const std::uint8_t> piece) {
  if (const std::optional<DownloadFrameCounters> counters = LastDownloadFrameCounters(piece)) {
    download_.DrainPackage = counters->package;
    download_.DrainTotalPackages = counters->total;
  }
}

LoggerEngine::PortOpened* LoggerEngine::CurrentPort() {
  const auto at = std::find_if(opens_.begin(), opens_.end(),
                               [&](const PortOpened& o) { return o.port == settings_.PortNumber; });
  return at == opens_.end() ? nullptr : &*at;
}

void LoggerEngine::NoteHeard(Heard heard) {
  if (PortOpened* port = CurrentPort()) port->heard = std::max(port->heard, heard);
}

void LoggerEngine::StopDrainLimit() {
  if (!download_.DrainLimitRunning) return;
  timers_.Stop(TimerId::DrainLimit);
  download_.DrainLimitRunning = false;
}

int LoggerEngine::DrainLimitMs(bool cancelledHere) const {
  // A rest lasts as long as what the cancelled download announced takes at the slowest rate;
  // when nothing was announced, as long as a full download buffer takes at this port's rate.
  constexpr std::uint64_t kBitsPerByte = 10;  // 8N1: start and stop bit
  const bool announced = cancelledHere && download_.CancelledRest > 0;
  const std::uint64_t bytes = announced ? download_.CancelledRest : kDownloadBufferSize;
  const std::uint64_t baud = static_cast<std::uint64_t>(
      announced ? *std::min_element(kHandshakeBauds.begin(), kHandshakeBauds.end())
                : std::max(settings_.BaudRate, 1));
  const std::uint64_t ms = bytes * kBitsPerByte * 1000 / baud + kConnectReplyMs;
  return static_cast<int>(std::min<std::uint64_t>(ms, std::numeric_limits<int>::max()));
}

bool LoggerEngine::TakeAsRest(std::size_t n) {
  const std::span<const std::uint8_t> piece = rx_.view();
  if (IsIdentificationReply(piece)) {
    download_.Draining = false;
    StopDrainLimit();
    return false;
  }
  if (!download_.Draining) {
    // More than any identification reply holds may be the rest of an earlier request's
    // answer: a logger goes on sending a download after the program stopped reading. On the
    // port and rate where this engine cancelled one, anything is; elsewhere (another run's
    // download) only what looks like download frames, so another device's data never is.
    if (n <= static_cast<std::size_t>(LongestIdentificationLength())) return false;
    const PortOpened* port = CurrentPort();
    if (port != nullptr && port->drainSpent) return false;
    const bool cancelledHere = download_.CancelledPort != 0 && download_.CancelledPort == settings_.PortNumber &&
                               download_.CancelledBaud == settings_.BaudRate;
    if (!cancelledHere && !LooksLikeDownloadData(piece)) return false;
    if (!download_.DrainLimitRunning) {
      timers_.Start(TimerId::DrainLimit, DrainLimitMs(cancelledHere));
      download_.DrainLimitRunning = true;
    }
  }
  if (download_.DrainedBytes + n > kDownloadBufferSize) {
    // More than a logger's memory holds: no rest of a download.
    DrainOverItsBound();
    return true;
  }
  // The prompt says so at the start and then about every 64 KiB, not at every piece.
  const bool tell = !download_.Draining || (download_.DrainedBytes >> 16) != ((download_.DrainedBytes + n) >> 16);
  NoteDrainedFrames(piece);
  download_.Draining = true;
  download_.DrainedBytes += n;
  timers_.Start(TimerId::Command, kConnectReplyMs);
  if (tell) ShowDrainPrompt();
  return true;
}

void LoggerEngine::DrainOverItsBound() {
  StopDrainLimit();
  if (PortOpened* port = CurrentPort()) port->drainSpent = true;
  download_.CancelledRest = 0;
  download_.CancelledPort = 0;
  if (!download_.Draining) return;  // it fell quiet in time; only no other wait starts here
  NoteHeard(Heard::OtherData);
  // From here on the port is treated as one that does not answer: the request goes again
  // once, then the next baud rate and port follow.
  download_.Draining = false;
  state_.StatusPrompt =
      Format("Connect to the logger. COM:%d, Baud:%d", settings_.PortNumber, settings_.BaudRate);
  op_.ShowCommProgress(state_.StatusPrompt);
}

void LoggerEngine::ShowDrainPrompt() {
  char line[200];
  if (download_.CancelledRest > download_.DrainedBytes) {
    std::snprintf(line, sizeof line,
                  "The logger is still sending the rest of the cancelled download: %llu bytes "
                  "received, about %llu bytes left.",
                  static_cast<unsigned long long>(download_.DrainedBytes),
                  static_cast<unsigned long long>(download_.CancelledRest - download_.DrainedBytes));
  } else if (download_.DrainTotalPackages > 0) {
    std::snprintf(line, sizeof line,
                  "The logger is still sending the rest of a cancelled download: %llu bytes "
                  "received, package %u of %u.",
                  static_cast<unsigned long long>(download_.DrainedBytes), unsigned(download_.DrainPackage),
                  unsigned(download_.DrainTotalPackages));
  } else {
    std::snprintf(line, sizeof line,
                  "The logger is still sending the rest of a cancelled download: %llu bytes "
                  "received so far.",
                  static_cast<unsigned long long>(download_.DrainedBytes));
  }
  state_.StatusPrompt = Format("Connect to the logger. COM:%d, Baud:%d", settings_.PortNumber,
                               settings_.BaudRate) +
                        "\r\n" + line + "\r\nCancelling ends the wait and closes the port.";
  op_.ShowCancellableCommProgress(state_.StatusPrompt);
}

void LoggerEngine::SendConnectionRequest() {
  download_.Draining = false;
  StopDrainLimit();  // each port and rate gets a drain of its own
  StageFrame(tx_, LoggerIdBytes{}, kConnectCommand);
  link_.StartWorker();
  SendStaged();
  state_.RetryCount = 1;
  timers_.Start(TimerId::Command, kConnectReplyMs);
  config_.OperationMode = 2;
  state_.StatusPrompt =
      Format("Connect to the logger. COM:%d, Baud:%d", settings_.PortNumber, settings_.BaudRate);
  op_.ShowCommProgress(state_.StatusPrompt);
  state_.FirstReadPending = true;
}

// ---- Timers ---------------------------------------------------------------------------------

void LoggerEngine::OnTimer(TimerId id) {
  switch (id) {
    case TimerId::Command:
      CommandTimeout();
      break;
    case TimerId::Reply:
      download_.ReplyTimeout(Context());
      break;
    case TimerId::Realtime:
      if (state_.RealtimeActive) RealtimeTick();
      break;
    case TimerId::DrainLimit:
      StopDrainLimit();
      if (!state_.Connected) DrainOverItsBound();
      break;
  }
}

void LoggerEngine::CommandTimeout() {
  if (!state_.Connected && download_.Draining) {
    // The line has been quiet for a reply's time: the logger listens again. DrainLimit goes
    // on, so a port that falls quiet now and then is not waited for without end.
    download_.Draining = false;
    download_.CancelledRest = 0;
    download_.CancelledPort = 0;
    SendStaged();
    timers_.Start(TimerId::Command, kConnectReplyMs);
    return;
  }
  if (state_.RetryCount != 0) {
    --state_.RetryCount;
    SendStaged();
    return;
  }
  timers_.Stop(TimerId::Command);
  op_.HideCommProgress();
  if (state_.Connected) {
    // The exchange is over for whoever waits for it; the connection search that follows has
    // outcomes of its own.
    if (running_) FinishExchange(*running_, Status::Failed(FailureKind::Timeout, kNoReplyText));
    PortStep();
    return;
  }
  link_.StopWorker();
  for (int baud : kBaudOrder) {
    if (state_.BaudTried[BaudIndex(baud)]) continue;
    settings_.BaudRate = baud;
    if (!OpenPort(settings_.PortNumber, baud).ok()) {
      // The port went away between two rates: try the next port rather than stop silently.
      PortStep();
      return;
    }
    SendConnectionRequest();
    MarkBaudTried(baud, true);
    return;
  }
  PortStep();
}

void LoggerEngine::PortStep() {
  if (state_.PortIndex + 1 < state_.PortList.size()) {
    ++state_.PortIndex;
    OpenAndRequest();
    return;
  }
  op_.MessageBox(std::string(kNoAnswerText) + "\r\n" + PortsTriedText());
  op_.ConnectFinished(ConnectOutcome::Failed);
}

// ---- Deliveries -----------------------------------------------------------------------------

void LoggerEngine::OnDelivery(LinkEvent event, std::span<const std::uint8_t> bytes) {
  // A delivery is one read block at the most. It is copied once: into RxBuffer, or, for a
  // download, into the capture or the packet pieces.
  if (event == LinkEvent::Data) {
    bytes = bytes.first(std::min(bytes.size(), kFrameBufferSize));
  } else {
    bytes = {};
  }
  if (state_.TraceOn) {
    op_.Trace(event == LinkEvent::Data ? TraceDirection::Read : TraceDirection::PortError, bytes);
  }
  if (state_.Connected) {
    const bool downloading = running_ == Exchange::Download && event == LinkEvent::Data;
    if (downloading) download_.Transfer.bytes += bytes.size();
    // What a cancelled download still sends while connected is part of its rest.
    if (!downloading && event == LinkEvent::Data) {
      download_.CancelledRest -= std::min<std::uint64_t>(download_.CancelledRest, bytes.size());
    }
    ConnectedDelivery(event, bytes);
    if (downloading && running_ == Exchange::Download) download_.ReportTransfer(Context());
  } else {
    if (event == LinkEvent::Data) rx_.assign(bytes);
    HandshakeDelivery(event, bytes.size());
  }
}

void LoggerEngine::HandshakeDelivery(LinkEvent event, std::size_t n) {
  if (event == LinkEvent::Data && n < 2) return;  // a lone byte is line noise
  if (event == LinkEvent::Data && TakeAsRest(n)) return;
  if (event == LinkEvent::PortError || n < kFrameOverhead) {
    // The timer goes on: re-send, then the next baud rate and port.
    link_.StopWorker();
    return;
  }
  rx_.length = n;
  const bool checked = CheckCodeValid(rx_.view());
  if (!checked || n > static_cast<std::size_t>(LongestIdentificationLength())) {
    // No logger's answer: another device on this port (a GPS receiver, a modem) or a damaged
    // reply. It counts as no answer, so the request goes again and then the next baud rate
    // and port are tried; the text says what came only when no port answers.
    NoteHeard(checked ? Heard::OtherData : Heard::BadCheckCode);
    return;
  }
  if (!IsIdentificationLength(static_cast<int>(n))) {
    // A frame of no identification's length: no answer either, told with the others.
    NoteHeard(Heard::WrongLength);
    return;
  }
  // Another command's reply identifies nothing; taking it would connect with a stale identity.
  if (rx_.bytes[kCommandOffset] != kIdentifyReply) return;
  Identify(n);
}

void LoggerEngine::Identify(std::size_t n) {
  const auto& rx = rx_.bytes;
  state_.ConfigKnown = false;
  state_.LoggerType = LoggerTypeForReplyLength(static_cast<int>(n));
  state_.ReplyLength = static_cast<int>(n);
  timers_.Stop(TimerId::Command);
  op_.HideCommProgress();
  if (rx[15] != 1) {
    link_.StopWorker();
    op_.ConnectFinished(ConnectOutcome::Refused);
    return;
  }
  std::copy_n(rx.begin() + 4, kLoggerIdSize, data_.identity.LoggerId.begin());
  data_.identity.ModelCode = rx[16];

  const ModelIdentification model =
      IdentifyModel(rx[16], static_cast<int>(n), settings_.ShowDewPoint);
  state_.LoggerType = model.loggerType;
  data_.ChannelCount = static_cast<std::uint32_t>(model.channelCount);
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
    if (ch < data_.ChannelCount) data_.channels[ch].UnitCode = model.units[ch];
    if (model.decimals[ch] != kKeepDecimals) data_.channels[ch].Decimals = model.decimals[ch];
  }

  if (n == 51) {
    // The first limit pair reads 0..200 as is and anything above as negative.
    auto firstChannel = [](std::uint8_t b) { return b > 200 ? b - 256 : static_cast<int>(b); };
    auto signedByte = [](std::uint8_t b) { return static_cast<int>(static_cast<std::int8_t>(b)); };
    config_.HighLimit[0] = firstChannel(rx[42]);
    config_.LowLimit[0] = firstChannel(rx[43]);
    config_.HighLimit[1] = signedByte(rx[44]);
    config_.LowLimit[1] = signedByte(rx[45]);
  }
  CompleteConnection();
}

void LoggerEngine::CompleteConnection() {
  for (std::size_t ch = 0; ch < data_.ChannelCount && ch < kMaxChannels; ++ch) {
    data_.SetChannelUnit(data_.channels[ch].UnitCode, ch);
  }
  state_.SkipRememberedPort = false;
  download_.CancelledRest = 0;
  download_.CancelledPort = 0;
  StopDrainLimit();
  state_.Connected = true;
  state_.LogsTaken = 0;
  ++connectionSerial_;
  for (int baud : {19200, 38400, 115200, 9600}) MarkBaudTried(baud, false);
  for (std::size_t ch = 0; ch < data_.ChannelCount && ch < kMaxChannels; ++ch) {
    data_.channels[ch].Visible = true;
  }
  op_.ConnectionChanged(true);
  PropertyCommand();
  op_.ConnectFinished(ConnectOutcome::Identified);
}

void LoggerEngine::ConnectedDelivery(LinkEvent event, std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (event == LinkEvent::PortError) {
    link_.StopWorker();
    state_.Connected = false;
    StopRealtimeSampling();
    // A request still waiting would time out behind the message and start a new connection
    // search with messages of its own; the operator needs only this one.
    timers_.Stop(TimerId::Command);
    state_.RetryCount = 0;
    op_.HideCommProgress();
    op_.MessageBox(kUnpluggedText);
    if (running_ == Exchange::Download) {
      download_.EndEarly(Context(), DownloadEnd::LinkLost);  // what arrived before the cable went is kept
    } else if (running_) {
      FinishExchange(*running_, Status::Failed(FailureKind::Io, kUnpluggedText));
    }
    op_.ConnectionChanged(false);
    return;
  }
  const LoggerTypeRow& row = TypeRowOf(state_.LoggerType);
  // Stream pieces of any size belong to the download, also those under 10 bytes.
  if (row.captureCommand != 0 && state_.PendingCommand == row.captureCommand) {
    download_.CaptureStream(Context(), bytes);
    return;
  }
  if (download_.JoinPieces(Context(), bytes)) return;
  if (n < 10) return;
  if (row.receive == ReceiveKind::Ignore) return;
  if (row.receive == ReceiveKind::Unknown) {
    op_.MessageBox(kUnknownTypeText);
    return;
  }
  rx_.assign(bytes);
  if (n < kFrameOverhead) return;
  if (!CheckCodeValid(rx_.view())) {
    // Two replies close together (a read the operator asked for behind an automatic one) can
    // come in one read: each is handled. Anything else is noise; the request's timer re-sends.
    const FrameBuffer joined = rx_;
    for (const std::span<const std::uint8_t> frame : SplitJoinedFrames(joined.view())) {
      if (!state_.Connected) break;  // the first one ended the connection
      rx_.assign(frame);
      RouteReply(TypeRowOf(state_.LoggerType));
    }
    return;
  }
  RouteReply(row);
}

ReplyContext LoggerEngine::Context() {
  return {*this, data_, config_, rx_.view(), tx_, state_, timers_, op_, settings_, download_, *this};
}

void LoggerEngine::RouteReply(const LoggerTypeRow& row) {
  if (const ReplyRoute* route = RouteFor(row, rx_.bytes[kCommandOffset])) {
    HandlerOf(route->kind)(Context());
  }
}

void LoggerEngine::StopRealtimeSampling() {
  if (!state_.RealtimeActive && config_.OperationMode != 4) return;
  StopRealtimeCommand();  // saves what was collected
}

// ---- Commands after identification ----------------------------------------------------------

void LoggerEngine::PropertyCommand() {
  op_.ShowPropertyPane(state_.LoggerType);
  if (TypeRowOf(state_.LoggerType).capabilities & kCanChangeMode) {
    // These loggers are put in Standby first; the mode reply leads to the first read.
    SendModeRequest(2);
  } else {
    ConfigRead();
  }
}

void LoggerEngine::SendAndWait(std::uint8_t pending, int timerMs, int retries) {
  SendStaged();
  state_.PendingCommand = pending;
  state_.RetryCount = retries;
  timers_.Start(TimerId::Command, timerMs);
}

Answer<LogKindChoice> LoggerEngine::WhenKindChosen(std::optional<Exchange> asking, Exchange exchange,
                                                   std::function<void()> automaticLogs,
                                                   std::function<void()> manualLogs) {
  return WhenAnswered<LogKindChoice>(
      asking, [this, exchange, automaticLogs = std::move(automaticLogs),
               manualLogs = std::move(manualLogs)](LogKindChoice choice) {
        if (choice == LogKindChoice::Auto) {
          automaticLogs();
        } else if (choice == LogKindChoice::Manu) {
          manualLogs();
        } else {
          FinishExchange(exchange, CancelledByOperator());
        }
      });
}

void LoggerEngine::FinishExchange(Exchange exchange, const Status& status) {
  if (running_ == exchange) running_.reset();
  op_.ExchangeFinished(exchange, status);
}

void LoggerEngine::StopWaiting() {
  timers_.Stop(TimerId::Command);
  op_.HideCommProgress();
}

void LoggerEngine::ConfigRead() {
  if (!state_.Connected || state_.RealtimeActive) return;
  BeginExchange(Exchange::ConfigRead);
  StageRequest(kConfigReadCommand);
  SendAndWait(kConfigReadCommand + 1, kConfigReadReplyMs, 2);
  state_.StatusPrompt = "Read properties...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void LoggerEngine::SendModeRequest(std::uint8_t mode) {
  const std::uint8_t data[1] = {mode};
  StageRequest(kModeCommand, data);
  state_.RequestedMode = mode;
  BeginExchange(Exchange::Mode);
  SendAndWait(kModeCommand + 1, kModeReplyMs, 2);
}

void LoggerEngine::Disconnect() {
  state_.SyncStage = 0;
  link_.Close();
  state_.Connected = false;
  op_.ConnectionChanged(false);
}

}  // namespace datrel
