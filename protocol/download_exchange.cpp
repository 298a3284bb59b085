// The download exchange: requests by logger type, packet and availability replies, manual
// logs, the quiet end of a captured stream, and the finishing steps.
#include <algorithm>
#include <cstdio>

#include "logdata/log_file.h"
#include "logdata/log_layout.h"
#include "logdata/log_naming.h"
#include "protocol/engine.h"
#include "protocol/exchanges.h"
#include "families/configuration.h"
#include "families/download.h"
#include "families/registry.h"
#include "protocol/reply_table.h"

namespace datrel {

namespace {

constexpr int kReplyTimerMs = 2600;

DownloadRequest RequestOf(const ReplyContext& r) {
  return DownloadRequestOf(r.state.LoggerType, r.engine.Data().identity.ModelCode);
}

void ShowUpdates(const ReplyContext& r, const DecodeResult& result, bool finals) {
  ConnectionState& state = r.state;
  for (const ProgressUpdate& update : result.updates) {
    if (update.final != finals) continue;
    if (!update.keepText) state.ProgressText = update.text;
    r.op.ProgressUpdate(state.ProgressText, update.final);
  }
}

// The final words of a download that brought its rows; they claim the log was saved too.
bool IsSuccessText(std::string_view text) {
  return text == kTextSuccess || text == kTextSuccessLine || text == kTextSucceededAll;
}

}  // namespace

std::span<const std::uint8_t> DownloadExchange::Captured() const {
  const std::size_t counted = static_cast<std::size_t>(std::max(DownloadedBytes, 0));
  return {buffer_.data(), std::min({counted, written_, buffer_.size()})};
}

void DownloadExchange::Capture(std::span<const std::uint8_t> bytes) {
  const std::size_t used = static_cast<std::size_t>(std::max(DownloadedBytes, 0));
  const std::size_t room = kDownloadBufferSize - std::min(used, kDownloadBufferSize);
  const std::size_t take = std::min(bytes.size(), room);
  if (take < bytes.size()) DownloadCut = true;
  if (take == 0) return;
  const std::size_t end = used + take;
  if (end > buffer_.size()) {
    if (end > buffer_.capacity()) {
      // Doubling from 16 KiB: a download moves its bytes a few times at most. reserve()
      // allocates exactly, so the buffer never passes its limit.
      constexpr std::size_t kFirstBytes = 16384;
      buffer_.reserve(std::min(kDownloadBufferSize, std::max({end, kFirstBytes, 2 * buffer_.capacity()})));
    }
    buffer_.resize(end);
  }
  std::copy_n(bytes.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(used));
  written_ = std::max(written_, end);
  DownloadedBytes += static_cast<std::int32_t>(take);
}

std::span<const std::uint8_t> DownloadExchange::CountReply(std::span<const std::uint8_t> reply) {
  const std::size_t take = std::min(reply.size(), kDownloadBufferSize);
  if (take < reply.size()) DownloadCut = true;
  DownloadedBytes = static_cast<std::int32_t>(take);
  written_ = 0;  // the buffer holds no bytes of this reply
  return reply.first(take);
}

void DownloadExchange::AddPiece(std::span<const std::uint8_t> bytes) {
  pieces_.insert(pieces_.end(), bytes.begin(), bytes.end());
}

void DownloadExchange::DropPieces(std::size_t n) {
  pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(std::min(n, pieces_.size())));
}

std::vector<std::uint8_t> DownloadExchange::TakePieces() {
  std::vector<std::uint8_t> joined;
  joined.swap(pieces_);
  return joined;
}

void LoggerEngine::DownloadCommand() {
  if (!state_.Connected || state_.RealtimeActive) return;
  download_.ClearPieces();
  const LoggerTypeRow& row = TypeRowOf(state_.LoggerType);
  if (!(row.capabilities & kAsksDownloadKind)) {
    StartDownload();
    return;
  }
  // Nothing is under way while the operator chooses: a Cancel meanwhile has nothing to stop,
  // and the rows of the last download stay as they are.
  op_.AskDownloadKind(WhenKindChosen(std::nullopt, Exchange::Download, [this] { StartDownload(); },
                                     [this] { DownloadManuCommand(); }));
}

void LoggerEngine::StartDownload() {
  if (state_.RealtimeActive) return;
  const LoggerTypeRow& row = TypeRowOf(state_.LoggerType);
  BeginExchange(Exchange::Download);
  StartTransfer(true);
  download_.DownloadedBytes = 0;
  download_.DownloadCut = false;
  data_.ClearRows();
  data_.completeness.reset();
  TakeConfiguredLimits();
  for (std::size_t ch = 0; ch < data_.ChannelCount && ch < kMaxChannels; ++ch) {
    data_.channels[ch].Visible = true;
  }
  download_.Packages = {};
  download_.DataArrived = false;
  state_.RetryCount = 2;  // types 5, 6 and 18 too: every download request gets two re-sends

  std::uint8_t pending = 0;
  switch (RequestOf(Context())) {
    case DownloadRequest::Announced:
      StageRequest(0x59);
      pending = 0x5A;
      break;
    case DownloadRequest::Logs:
      StageRequest(0x57);
      pending = 0x58;
      break;
    case DownloadRequest::Kd40: {
      const std::uint8_t data[3] = {0x01, 0x01, 0x00};
      if (ModelTraitsOf(data_.identity.ModelCode) & kDownloadsBy57) {
        StageRequest(0x57);
      } else {
        StageRequest(0x5B, data);
      }
      pending = 0x5C;
      break;
    }
    case DownloadRequest::Generic:
      StageRequest(0x57);
      rx_.length = 0;
      pending = state_.PendingCommand;  // the generic request leaves it as it was
      break;
  }
  SendStaged();
  state_.PendingCommand = pending;
  timers_.Start(TimerId::Reply, kReplyTimerMs);
  state_.ProgressText = std::string(row.downloadText);
  op_.OpenProgressDialog(state_.ProgressText);
}

void LoggerEngine::DownloadManuCommand() {
  if (!state_.Connected || state_.RealtimeActive) return;
  BeginExchange(Exchange::Download);
  StartTransfer(false);
  StageRequest(0x5B);
  download_.Packages = {};
  download_.DownloadedBytes = 0;
  download_.DownloadCut = false;
  data_.ClearRows();
  data_.completeness.reset();
  TakeConfiguredLimits();
  rx_.length = 0;
  SendStaged();
  timers_.Start(TimerId::Command, 1300);
  state_.RetryCount = 2;
  op_.OpenProgressDialog("\r\nDownload Manu-logs...");
}

void LoggerEngine::TakeConfiguredLimits() {
  data_.limits = {};
  if (!state_.ConfigKnown) return;  // zeros are no limits
  data_.limits = ConfiguredAlarmLimits(
      state_.ConfigPane, config_,
      MakePaneContext(state_.LoggerType, config_, data_.ChannelCount, settings_));
}

void LoggerEngine::StartTransfer(bool automaticLogs) {
  download_.Transfer = {};
  download_.DownloadingAutoLogs = automaticLogs;
  if (!automaticLogs) return;  // the log count is of the automatic logs
  download_.Transfer.expectedRows = config_.LogCount;
  download_.Transfer.expectedBytes =
      std::uint64_t{config_.LogCount} * StreamRowBytes(StreamContextOf(), data_);
}

void LoggerEngine::ReportTransfer() {
  TransferProgress& transfer = download_.Transfer;
  transfer.rows = data_.SampleCount();
  transfer.packages = download_.Packages.LastPackage;
  transfer.totalPackages = download_.Packages.TotalPackages;
  op_.DownloadProgressed(transfer);
}

// Packet replies: each frame is decoded as it comes; the last package ends the download.
void OnPacketReply(const ReplyContext& r) { OnPacketBytes(r, r.reply); }

void OnPacketBytes(const ReplyContext& r, std::span<const std::uint8_t> reply) {
  // Packages after a cancelled or finished download are stray: they start nothing.
  if (reply.size() < 21 || !r.steps.Running(Exchange::Download)) return;
  r.timers.Stop(TimerId::Reply);
  DownloadExchange& download = r.download;
  // Decoded where it was delivered.
  const std::span<const std::uint8_t> frames = download.CountReply(reply);
  const DecodeResult result =
      TypeRowOf(r.state.LoggerType).clampedPackets
          ? DecodeClampedPackets(frames, r.engine.Data(), download.Packages)
          : DecodePackets(frames, r.engine.Data(), download.Packages, r.settings.ShowDewPoint);
  ShowUpdates(r, result, false);
  if (result.finish) {
    r.steps.FinishDownload(result);
  } else {
    ShowUpdates(r, result, true);  // "No logs."
    if (result.rowsAdded == 0 && !result.updates.empty() && result.updates.back().final) {
      r.steps.FinishExchange(Exchange::Download, Status::Done());
    } else {
      // The next package must come within the reply time; a logger that stops early must not
      // leave the download waiting for ever.
      r.timers.Start(TimerId::Reply, kReplyTimerMs);
    }
  }
}

// 0x5C: the manual logs, or the type-13 download; the clock reply when the clock was set.
void OnManualLogsOrClockReply(const ReplyContext& r) {
  const FrameBuffer& tx = r.tx;
  const bool clockSent = tx.length == 28 && tx.bytes[kCommandOffset] == 0x5B;
  if (clockSent) {
    OnTimeReply(r);
    return;
  }
  if (TypeRowOf(r.state.LoggerType).downloadRequest == DownloadRequest::Kd40) {
    OnPacketReply(r);
    return;
  }
  const auto reply = r.reply;
  if (reply.size() < 26) return;
  r.steps.StopWaiting();
  const DecodeResult result = DecodeManualLogs(r.download.CountReply(reply), r.engine.Data(),
                                               r.download.Packages,
                                               r.settings.ShowDewPoint);
  ShowUpdates(r, result, false);
  if (result.finish) {
    r.steps.FinishDownload(result);
    return;
  }
  ShowUpdates(r, result, true);
  r.steps.FinishExchange(Exchange::Download, Status::Done());
}

// 0x5A after the availability request: stream the logs, or there are none.
void OnAvailabilityReply(const ReplyContext& r) {
  if (RequestOf(r) != DownloadRequest::Announced) return;
  ConnectionState& state = r.state;
  IOperator& op = r.op;
  r.timers.Stop(TimerId::Reply);
  const auto reply = r.reply;
  const std::uint8_t status = reply.size() > kDataOffset ? reply[kDataOffset] : 0xFF;
  if (reply.size() == 21 && status == 0) {
    state.PendingCommand = 0;
    state.ProgressText = kTextNoLogs;
    op.ProgressUpdate(state.ProgressText, true);
    r.steps.FinishExchange(Exchange::Download, Status::Done());
    return;
  }
  if (reply.size() == 21 && status == 1) {
    const std::uint8_t data[1] = {0x01};
    r.steps.StageRequest(0x5D, data);
    r.steps.SendStaged();
    state.ProgressText = "\r\nDownloading......";
    op.ProgressUpdate(state.ProgressText, false);
    r.engine.Data().ClearRows();
    state.PendingCommand = 0x5E;  // capture on
    r.download.DownloadedBytes = 0;
    r.download.DataArrived = false;
        r.timers.Start(TimerId::Reply, kReplyTimerMs);
    return;
  }
  state.PendingCommand = 0;
  state.ProgressText = "\r\nFailed.";
  op.ProgressUpdate(state.ProgressText, true);
  r.steps.FinishExchange(Exchange::Download, UnusableReply("Failed."));
}

bool LoggerEngine::JoinPacketPieces(std::span<const std::uint8_t> bytes) {
  const bool fullBlock = bytes.size() == kFrameBufferSize;
  if (!download_.Joining()) {
    // Only a packet reply that filled its read block starts a run of pieces.
    if (!fullBlock) return false;
    const ReplyRoute* route = RouteFor(TypeRowOf(state_.LoggerType), bytes[kCommandOffset]);
    if (route == nullptr || route->kind != ReplyKind::Packet) return false;
  }
  download_.AddPiece(bytes);
  if (fullBlock && download_.Pieces().size() < kDownloadBufferSize) {
    // Whole frames are decoded as they complete, so that rows and the package count move on
    // during a long download; the frame cut by the block's end waits for the next block.
    const std::size_t whole = WholePacketFramesLength(download_.Pieces(), data_, settings_.ShowDewPoint,
                                                      TypeRowOf(state_.LoggerType).clampedPackets);
    if (whole > 0) {
      OnPacketBytes(Context(), download_.Pieces().first(whole));
      if (running_ != Exchange::Download) {
        download_.ClearPieces();  // the last package came: what follows is stray
        return true;
      }
      download_.DropPieces(whole);
    }
    timers_.Start(TimerId::Reply, kReplyTimerMs);
    return true;
  }
  OnPacketBytes(Context(), download_.TakePieces());
  return true;
}

void LoggerEngine::ReplyTimeout() {
  if (download_.Joining()) {
    // The last piece happened to fill its block exactly: nothing more is coming.
    OnPacketBytes(Context(), download_.TakePieces());
    return;
  }
  if (download_.DataArrived) {
    download_.DataArrived = false;  // data is still coming in: wait another period
    return;
  }
  if (download_.DownloadedBytes < 1 && state_.RetryCount != 0) {
    --state_.RetryCount;
    SendStaged();
    return;
  }
  timers_.Stop(TimerId::Reply);
  state_.PendingCommand = 0;
  if (download_.DownloadedBytes == 0) {
    // Nothing at all came, not even the empty frame of a logger without logs: "No logs" would
    // tell the operator the logger is empty when it never answered. The final update also
    // enables the dialog's buttons.
    state_.ProgressText += kTextNoDownloadReply;
    op_.ProgressUpdate(state_.ProgressText, true);
    FinishExchange(Exchange::Download, Status::Failed(FailureKind::Timeout, kTextNoDownloadReply));
    return;
  }
  if (download_.Packages.LastPackage > 0) {
    // Only packet replies count packages before the end: the last one never came.
    DecodeResult result;
    result.finish = true;
    result.save = data_.SampleCount() > 0;
    result.incomplete = true;
    result.end = DownloadEnd::LoggerStopped;
    char text[200];
    std::snprintf(text, sizeof text, kTextPackagesMissing, unsigned(download_.Packages.LastPackage),
                  unsigned(download_.Packages.TotalPackages));
    result.updates.push_back({text, true, false});
    FinishDownload(result);
    return;
  }
  const DecodeResult result = DecodeCapture();
  ShowUpdates(Context(), result, false);
  if (result.finish) {
    FinishDownload(result);
  } else if (!result.updates.empty()) {
    ShowUpdates(Context(), result, true);
    FinishExchange(Exchange::Download, Status::Done());
  } else {
    // The decoder had nothing to say; the final update enables the dialog's buttons.
    op_.ProgressUpdate(state_.ProgressText, true);
    FinishExchange(Exchange::Download, UnusableReply("The logger's data could not be read."));
  }
}

Status LoggerEngine::SaveCollectedLog(bool incomplete, std::string* failureText) {
  // No last row to name a file after.
  if (data_.SampleCount() == 0) return Status::Failed(FailureKind::Refused, "no rows to save");
  // The file keeps the layout the graph will show it in; the log itself stays whole.
  data_.LayoutMode = ChooseLayout(data_, {settings_.ShowDewPoint, settings_.ShowTHCombined});
  const SaveOutcome outcome = SaveDownloadedLog(
      data_, settings_.LogRoot, currentFile_,
      [this](const std::string& path) { return SaveLayoutB(path, data_); }, !incomplete);
  if (!outcome.statusPrompt.empty()) {
    state_.StatusPrompt = outcome.statusPrompt;
    op_.ShowCommProgress(state_.StatusPrompt);
    op_.HideCommProgress();
  }
  if (failureText && !outcome.saved()) {
    *failureText = outcome.dialogText;
  } else if (!outcome.dialogText.empty()) {
    op_.MessageDialog(outcome.dialogText);
  }
  if (!outcome.saved()) op_.SaveFailed(outcome.status.text());
  if (outcome.saved()) op_.LogSaved(currentFile_.CurrentFilePath);
  return outcome.status;
}

DecodeResult LoggerEngine::DecodeCapture() {
  return DecodeCapturedStream(download_.Captured(), StreamContextOf(), data_, download_.Packages);
}

StreamContext LoggerEngine::StreamContextOf() const {
  StreamContext context;
  context.loggerType = state_.LoggerType;
  context.downloadVariant = config_.DownloadVariant;
  return context;
}

void LoggerEngine::CancelDownload(DownloadEnd why) {
  if (running_ != Exchange::Download) return;
  EndDownloadEarly(why);
}

void LoggerEngine::EndDownloadEarly(DownloadEnd why) {
  if (download_.Joining()) {
    // Whole packages that came in full read blocks are rows too; one cut in the middle is not.
    OnPacketBytes(Context(), download_.TakePieces());
    if (running_ != Exchange::Download) return;  // they held the last package: it is complete
  }
  timers_.Stop(TimerId::Reply);
  timers_.Stop(TimerId::Command);
  // The logger goes on sending; the next Connect waits for the rest and says how much it is.
  const TransferProgress& transfer = download_.Transfer;
  download_.CancelledRest = transfer.expectedBytes > transfer.bytes ? transfer.expectedBytes - transfer.bytes : 0;
  download_.CancelledPort = settings_.PortNumber;
  download_.CancelledBaud = settings_.BaudRate;
  const bool streamCaptured =
      state_.PendingCommand != 0 && state_.PendingCommand == TypeRowOf(state_.LoggerType).captureCommand;
  state_.PendingCommand = 0;
  if (streamCaptured && download_.DownloadedBytes > 0) {
    // Rows come out of a stream only when it is decoded; the part that arrived is.
    DecodeCapture();
  }
  DecodeResult result;
  result.finish = true;
  result.save = data_.SampleCount() > 0;
  result.incomplete = true;
  result.cancelled = why != DownloadEnd::LinkLost;
  result.end = why;
  char text[200];
  std::snprintf(text, sizeof text,
                why == DownloadEnd::LinkLost ? kTextDownloadLinkLost : kTextDownloadCancelled,
                unsigned(data_.SampleCount()));
  result.updates.push_back({text, true, false});
  FinishDownload(result);
}

void LoggerEngine::MarkIncomplete(DownloadEnd why) {
  DownloadCompleteness mark;
  mark.rowsReceived = data_.SampleCount();
  // The log count read before the download; without it the number is unknown, never guessed.
  if (state_.ConfigKnown && download_.Transfer.expectedRows > 0) mark.rowsAnnounced = download_.Transfer.expectedRows;
  mark.end = why;
  data_.completeness = mark;
}

void LoggerEngine::FinishDownload(const DecodeResult& result) {
  ReportTransfer();  // the figures the download ends with
  const bool cut = result.cut || download_.DownloadCut;
  if (result.incomplete) {
    MarkIncomplete(result.end);
  } else if (cut) {
    MarkIncomplete(DownloadEnd::MemoryFull);
  }
  for (std::uint32_t i = 0; i < result.invalidStartTimes; ++i) op_.MessageBox(kTextInvalidLogTime);
  std::string saveFailure;
  const Status saved =
      data_.SampleCount() == 0 ? Status::Done() : SaveCollectedLog(result.incomplete, &saveFailure);
  if (saved && download_.DownloadingAutoLogs && data_.SampleCount() > 0) {
    // A complete download took every log the logger counted; a cut one what came.
    const std::uint32_t taken = result.incomplete || cut ? data_.SampleCount() : config_.LogCount;
    state_.LogsTaken = std::max(state_.LogsTaken, taken);
  }
  if (cut) {
    // What was decoded is kept and saved; the operator learns that the rest is missing.
    op_.MessageBox(
        "The logger sent more than one log can hold (140,000 rows, 2 MiB of data): the log was "
        "cut, and what came before the cut has been kept.");
  }
  if (saveFailure.empty()) {
    ShowUpdates(Context(), result, true);
  } else {
    // A log that was not saved is no success: the dialog ends with why it was not.
    DecodeResult shown = result;
    bool replaced = false;
    for (ProgressUpdate& update : shown.updates) {
      if (!update.final || !IsSuccessText(update.text)) continue;
      update = {saveFailure, true, false};
      replaced = true;
    }
    if (!replaced) op_.MessageDialog(saveFailure);
    ShowUpdates(Context(), shown, true);
  }
  state_.PendingCommand = 0;
  if (result.standbyAfter) config_.OperationMode = 2;
  op_.LogChanged();
  if (result.end == DownloadEnd::LinkLost) {
    FinishExchange(Exchange::Download, Status::Failed(FailureKind::Io, saved ? kUnpluggedText : saved.text()));
  } else if (result.cancelled) {
    FinishExchange(Exchange::Download,
                   Status::Failed(FailureKind::Cancelled, saved ? "" : saved.text()));
  } else if (!saved) {
    FinishExchange(Exchange::Download, saved);
  } else if (result.incomplete) {
    FinishExchange(Exchange::Download, UnusableReply("The download is incomplete."));
  } else {
    FinishExchange(Exchange::Download, Status::Done());
  }
}

}  // namespace datrel
