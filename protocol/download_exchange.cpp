// The download exchange: requests by logger type, packet and availability replies, manual
// logs, the quiet end of a captured stream, and the finishing steps.
#include <algorithm>
#include <cstdio>

#include "logdata/log_file.h"
#include "logdata/log_layout.h"
#include "logdata/log_view.h"
#include "logdata/log_naming.h"
#include "logdata/time_zone.h"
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
  return DownloadRequestOf(r.state.LoggerType, r.log.identity.ModelCode);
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

void DownloadExchange::CaptureStream(const ReplyContext& r, std::span<const std::uint8_t> bytes) {
  DataArrived = true;
  Capture(bytes);
  char text[64];
  std::snprintf(text, sizeof text, "Downloading data: %d bytes ...", DownloadedBytes);
  r.state.ProgressText = text;
  r.op.ProgressUpdate(r.state.ProgressText, false);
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
    download_.Start(Context());
    return;
  }
  // Nothing is under way while the operator chooses: a Cancel meanwhile has nothing to stop,
  // and the rows of the last download stay as they are.
  op_.AskDownloadKind(WhenKindChosen(std::nullopt, Exchange::Download, [this] { download_.Start(Context()); },
                                     [this] { DownloadManuCommand(); }));
}

void DownloadExchange::Start(const ReplyContext& r) {
  if (r.state.RealtimeActive) return;
  const LoggerTypeRow& row = TypeRowOf(r.state.LoggerType);
  r.steps.BeginExchange(Exchange::Download);
  StartTransfer(r, true);
  DownloadedBytes = 0;
  DownloadCut = false;
  r.log.ClearRows();
  r.log.completeness.reset();
  TakeConfiguredLimits(r);
  for (std::size_t ch = 0; ch < r.log.ChannelCount && ch < kMaxChannels; ++ch) {
    r.log.channels[ch].Visible = true;
  }
  Packages = {};
  DataArrived = false;
  r.state.RetryCount = 2;  // types 5, 6 and 18 too: every download request gets two re-sends

  std::uint8_t pending = 0;
  switch (RequestOf(r)) {
    case DownloadRequest::Announced:
      r.steps.StageRequest(0x59);
      pending = 0x5A;
      break;
    case DownloadRequest::Logs:
      r.steps.StageRequest(0x57);
      pending = 0x58;
      break;
    case DownloadRequest::Kd40: {
      const std::uint8_t data[3] = {0x01, 0x01, 0x00};
      if (ModelTraitsOf(r.log.identity.ModelCode) & kDownloadsBy57) {
        r.steps.StageRequest(0x57);
      } else {
        r.steps.StageRequest(0x5B, data);
      }
      pending = 0x5C;
      break;
    }
    case DownloadRequest::Generic:
      r.steps.StageRequest(0x57);
      pending = r.state.PendingCommand;  // the generic request leaves it as it was
      break;
  }
  r.steps.SendStaged();
  r.state.PendingCommand = pending;
  r.timers.Start(TimerId::Reply, kReplyTimerMs);
  r.state.ProgressText = std::string(row.downloadText);
  r.op.OpenProgressDialog(r.state.ProgressText);
}

void LoggerEngine::DownloadManuCommand() {
  if (!state_.Connected || state_.RealtimeActive) return;
  download_.StartManual(Context());
}

void DownloadExchange::StartManual(const ReplyContext& r) {
  r.steps.BeginExchange(Exchange::Download);
  StartTransfer(r, false);
  r.steps.StageRequest(0x5B);
  Packages = {};
  DownloadedBytes = 0;
  DownloadCut = false;
  r.log.ClearRows();
  r.log.completeness.reset();
  TakeConfiguredLimits(r);
  r.steps.SendStaged();
  r.timers.Start(TimerId::Command, 1300);
  r.state.RetryCount = 2;
  r.op.OpenProgressDialog("\r\nDownload Manu-logs...");
}

void DownloadExchange::TakeConfiguredLimits(const ReplyContext& r) {
  r.log.limits = {};
  if (!r.state.ConfigKnown) return;  // zeros are no limits
  r.log.limits = ConfiguredAlarmLimits(
      r.state.ConfigPane, r.config,
      MakePaneContext(r.state.LoggerType, r.config, r.log.ChannelCount, r.settings));
}

void DownloadExchange::StartTransfer(const ReplyContext& r, bool automaticLogs) {
  Transfer = {};
  DownloadingAutoLogs = automaticLogs;
  if (!automaticLogs) return;  // the log count is of the automatic logs
  Transfer.expectedRows = r.config.LogCount;
  Transfer.expectedBytes =
      std::uint64_t{r.config.LogCount} * StreamRowBytes(StreamContextOf(r), r.log);
}

void DownloadExchange::ReportTransfer(const ReplyContext& r) {
  TransferProgress& transfer = Transfer;
  transfer.rows = r.log.SampleCount();
  transfer.packages = Packages.LastPackage;
  transfer.totalPackages = Packages.TotalPackages;
  r.op.DownloadProgressed(transfer);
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
          ? DecodeClampedPackets(frames, r.log, download.Packages)
          : DecodePackets(frames, r.log, download.Packages, r.settings.ShowDewPoint);
  ShowUpdates(r, result, false);
  if (result.finish) {
    r.download.Finish(r, result);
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
  const DecodeResult result = DecodeManualLogs(r.download.CountReply(reply), r.log,
                                               r.download.Packages,
                                               r.settings.ShowDewPoint);
  ShowUpdates(r, result, false);
  if (result.finish) {
    r.download.Finish(r, result);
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
    r.log.ClearRows();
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

bool DownloadExchange::JoinPieces(const ReplyContext& r, std::span<const std::uint8_t> bytes) {
  const bool fullBlock = bytes.size() == kFrameBufferSize;
  if (!Joining()) {
    // Only a packet reply that filled its read block starts a run of pieces.
    if (!fullBlock) return false;
    const ReplyRoute* route = RouteFor(TypeRowOf(r.state.LoggerType), bytes[kCommandOffset]);
    if (route == nullptr || route->kind != ReplyKind::Packet) return false;
  }
  AddPiece(bytes);
  if (fullBlock && Pieces().size() < kDownloadBufferSize) {
    // Whole frames are decoded as they complete, so that rows and the package count move on
    // during a long download; the frame cut by the block's end waits for the next block.
    const std::size_t whole = WholePacketFramesLength(Pieces(), r.log, r.settings.ShowDewPoint,
                                                      TypeRowOf(r.state.LoggerType).clampedPackets);
    if (whole > 0) {
      OnPacketBytes(r, Pieces().first(whole));
      if (!r.steps.Running(Exchange::Download)) {
        ClearPieces();  // the last package came: what follows is stray
        return true;
      }
      DropPieces(whole);
    }
    r.timers.Start(TimerId::Reply, kReplyTimerMs);
    return true;
  }
  OnPacketBytes(r, TakePieces());
  return true;
}

void DownloadExchange::ReplyTimeout(const ReplyContext& r) {
  if (Joining()) {
    // The last piece happened to fill its block exactly: nothing more is coming.
    OnPacketBytes(r, TakePieces());
    return;
  }
  if (DataArrived) {
    DataArrived = false;  // data is still coming in: wait another period
    return;
  }
  if (DownloadedBytes < 1 && r.state.RetryCount != 0) {
    --r.state.RetryCount;
    r.steps.SendStaged();
    return;
  }
  r.timers.Stop(TimerId::Reply);
  r.state.PendingCommand = 0;
  if (DownloadedBytes == 0) {
    // Nothing at all came, not even the empty frame of a logger without logs: "No logs" would
    // tell the operator the logger is empty when it never answered. The final update also
    // enables the dialog's buttons.
    r.state.ProgressText += kTextNoDownloadReply;
    r.op.ProgressUpdate(r.state.ProgressText, true);
    r.steps.FinishExchange(Exchange::Download, Status::Failed(FailureKind::Timeout, kTextNoDownloadReply));
    return;
  }
  if (Packages.LastPackage > 0) {
    // Only packet replies count packages before the end: the last one never came.
    DecodeResult result;
    result.finish = true;
    result.save = r.log.SampleCount() > 0;
    result.incomplete = true;
    result.end = DownloadEnd::LoggerStopped;
    char text[200];
    std::snprintf(text, sizeof text, kTextPackagesMissing, unsigned(Packages.LastPackage),
                  unsigned(Packages.TotalPackages));
    result.updates.push_back({text, true, false});
    Finish(r, result);
    return;
  }
  const DecodeResult result = DecodeCapture(r);
  ShowUpdates(r, result, false);
  if (result.finish) {
    Finish(r, result);
  } else if (!result.updates.empty()) {
    ShowUpdates(r, result, true);
    r.steps.FinishExchange(Exchange::Download, Status::Done());
  } else {
    // The decoder had nothing to say; the final update enables the dialog's buttons.
    r.op.ProgressUpdate(r.state.ProgressText, true);
    r.steps.FinishExchange(Exchange::Download, UnusableReply("The logger's data could not be read."));
  }
}

Status LoggerEngine::SaveCollectedLog(bool incomplete, std::string* failureText) {
  // No last row to name a file after.
  if (data_.SampleCount() == 0) return Status::Failed(FailureKind::Refused, "no rows to save");
  // The rows carry the wall-clock times of this machine's zone; the file says which zone.
  data_.timeZone = MachineTimeZone();
  // The file keeps the layout the graph shows the log in, and so does the log.
  const LogView shown = LogView::Stored(data_, {settings_.ShowDewPoint, settings_.ShowTHCombined});
  data_.LayoutMode = shown.LayoutMode;
  const SaveResult saved = SaveDownloadedLog(
      data_, settings_.LogRoot, currentFile_,
      [&shown](const std::string& path) { return SaveLayoutB(path, shown); }, !incomplete);
  if (saved) {
    state_.StatusPrompt = saved->statusPrompt;
    op_.ShowCommProgress(state_.StatusPrompt);
    op_.HideCommProgress();
    if (!saved->dialogText.empty()) op_.MessageDialog(saved->dialogText);
    op_.LogSaved(currentFile_.CurrentFilePath);
    return Status::Done();
  }
  const Failure& failure = saved.failure();
  if (failureText) {
    *failureText = failure.text;
  } else if (!failure.text.empty()) {
    op_.MessageDialog(failure.text);
  }
  op_.SaveFailed(failure.detail);
  return Status::Failed(failure.kind, failure.detail);
}

DecodeResult DownloadExchange::DecodeCapture(const ReplyContext& r) {
  return DecodeCapturedStream(Captured(), StreamContextOf(r), r.log, Packages);
}

StreamContext DownloadExchange::StreamContextOf(const ReplyContext& r) {
  StreamContext context;
  context.loggerType = r.state.LoggerType;
  context.downloadVariant = r.config.DownloadVariant;
  return context;
}

void LoggerEngine::CancelDownload(DownloadEnd why) {
  if (running_ != Exchange::Download) return;
  download_.EndEarly(Context(), why);
}

void DownloadExchange::EndEarly(const ReplyContext& r, DownloadEnd why) {
  if (Joining()) {
    // Whole packages that came in full read blocks are rows too; one cut in the middle is not.
    OnPacketBytes(r, TakePieces());
    if (!r.steps.Running(Exchange::Download)) return;  // they held the last package: it is complete
  }
  r.timers.Stop(TimerId::Reply);
  r.timers.Stop(TimerId::Command);
  // The logger goes on sending; the next Connect waits for the rest and says how much it is.
  const TransferProgress& transfer = Transfer;
  CancelledRest = transfer.expectedBytes > transfer.bytes ? transfer.expectedBytes - transfer.bytes : 0;
  CancelledPort = r.settings.PortNumber;
  CancelledBaud = r.settings.BaudRate;
  const bool streamCaptured =
      r.state.PendingCommand != 0 && r.state.PendingCommand == TypeRowOf(r.state.LoggerType).captureCommand;
  r.state.PendingCommand = 0;
  if (streamCaptured && DownloadedBytes > 0) {
    // Rows come out of a stream only when it is decoded; the part that arrived is.
    DecodeCapture(r);
  }
  DecodeResult result;
  result.finish = true;
  result.save = r.log.SampleCount() > 0;
  result.incomplete = true;
  result.cancelled = why != DownloadEnd::LinkLost;
  result.end = why;
  char text[200];
  std::snprintf(text, sizeof text,
                why == DownloadEnd::LinkLost ? kTextDownloadLinkLost : kTextDownloadCancelled,
                unsigned(r.log.SampleCount()));
  result.updates.push_back({text, true, false});
  Finish(r, result);
}

void DownloadExchange::MarkIncomplete(const ReplyContext& r, DownloadEnd why) {
  DownloadCompleteness mark;
  mark.rowsReceived = r.log.SampleCount();
  // The log count read before the download; without it the number is unknown, never guessed.
  if (r.state.ConfigKnown && Transfer.expectedRows > 0) mark.rowsAnnounced = Transfer.expectedRows;
  mark.end = why;
  r.log.completeness = mark;
}

void DownloadExchange::Finish(const ReplyContext& r, const DecodeResult& result) {
  ReportTransfer(r);  // the figures the download ends with
  const bool cut = result.cut || DownloadCut;
  if (result.incomplete) {
    MarkIncomplete(r, result.end);
  } else if (cut) {
    MarkIncomplete(r, DownloadEnd::MemoryFull);
  }
  for (std::uint32_t i = 0; i < result.invalidStartTimes; ++i) r.op.MessageBox(kTextInvalidLogTime);
  std::string saveFailure;
  const Status saved =
      r.log.SampleCount() == 0 ? Status::Done() : r.steps.SaveCollectedLog(result.incomplete, &saveFailure);
  if (saved && DownloadingAutoLogs && r.log.SampleCount() > 0) {
    // A complete download took every log the logger counted; a cut one what came.
    const std::uint32_t taken = result.incomplete || cut ? r.log.SampleCount() : r.config.LogCount;
    r.state.LogsTaken = std::max(r.state.LogsTaken, taken);
  }
  if (cut) {
    // What was decoded is kept and saved; the operator learns that the rest is missing.
    r.op.MessageBox(
        "The logger sent more than one log can hold (140,000 rows, 2 MiB of data): the log was "
        "cut, and what came before the cut has been kept.");
  }
  if (saveFailure.empty()) {
    ShowUpdates(r, result, true);
  } else {
    // A log that was not saved is no success: the dialog ends with why it was not.
    DecodeResult shown = result;
    bool replaced = false;
    for (ProgressUpdate& update : shown.updates) {
      if (!update.final || !IsSuccessText(update.text)) continue;
      update = {saveFailure, true, false};
      replaced = true;
    }
    if (!replaced) r.op.MessageDialog(saveFailure);
    ShowUpdates(r, shown, true);
  }
  r.state.PendingCommand = 0;
  if (result.standbyAfter) r.config.OperationMode = 2;
  r.op.LogChanged();
  if (result.end == DownloadEnd::LinkLost) {
    r.steps.FinishExchange(Exchange::Download, Status::Failed(FailureKind::Io, saved ? kUnpluggedText : saved.text()));
  } else if (result.cancelled) {
    r.steps.FinishExchange(Exchange::Download,
                   Status::Failed(FailureKind::Cancelled, saved ? "" : saved.text()));
  } else if (!saved) {
    r.steps.FinishExchange(Exchange::Download, saved);
  } else if (result.incomplete) {
    r.steps.FinishExchange(Exchange::Download, UnusableReply("The download is incomplete."));
  } else {
    r.steps.FinishExchange(Exchange::Download, Status::Done());
  }
}

}  // namespace datrel
