// Configuration read and write, delete, operation modes, clock, calibration and adjustment.
#include "protocol/exchanges.h"

#include <algorithm>
#include <cstdio>

#include "config/config_decode.h"
#include "config/config_write.h"
#include "families/configuration.h"
#include "families/registry.h"
#include "protocol/aux_setup_exchange.h"
#include "protocol/engine.h"

namespace datrel {

namespace {

// Runs the exchanges with a connected logger after identification: configuration, delete,
// operation mode, clock, calibration and adjustment. A LoggerEngine command checks the connection,
// begins its exchange, asks the operator where needed, then stages and sends a frame; the matching
// reply handler reads the answer, updates the shared ConnectionState and finishes the exchange.
// Some reply commands serve two exchanges, so handlers consult the staged request, the logger
// type's row or the state flags to learn what was answered. A configuration write can span several
// requests, with SyncStage or WriteEndsWithClock carrying it from one handler to the next.
constexpr std::uint8_t kStatusReplyLength = 21;
// The Auto delete is sent again every 1.3 s until the logger answers that it has erased its
// memory; after about a minute it is given up like any other unanswered request.
constexpr int kAutoDeleteResends = 45;

void Show(const ReplyContext& r, Shown shown, std::string_view text) {
  if (shown == Shown::Dialog) {
    r.op.MessageDialog(std::string(text));
  } else {
    r.op.MessageBox(std::string(text));
  }
}

// Shows the reply's text and gives the exchange's status.
Status ShowResult(const ReplyContext& r, const ResultTexts& texts, bool ok) {
  Show(r, texts.shown, ok ? texts.success : texts.failure);
  return AnswerStatus(ok, texts.failure);
}

const LoggerTypeRow& RowOf(const ReplyContext& r) { return TypeRowOf(r.state.LoggerType); }

// A reply too short to hold the status byte gives 0, which the handlers take as a refusal because
// only 1 means yes. They can therefore call this before, or without, checking the length.
std::uint8_t StatusOf(const ReplyContext& r) {
  const auto reply = r.reply;
  return reply.size() > kDataOffset ? reply[kDataOffset] : 0;
}
// Stricter than StatusOf: the reply must also be exactly 21 bytes long. A longer reply with status
// 1 fails here but would pass a handler that looks at StatusOf alone.
bool StatusReplyOk(const ReplyContext& r) {
  return r.reply.size() == kStatusReplyLength && StatusOf(r) == 1;
}
// The command of the request now staged: two exchanges share some reply commands.
std::uint8_t StagedCommand(const ReplyContext& r) {
  // Read from the send buffer, so the result holds only until another request is staged. A handler
  // must look at it before it builds its next frame. An empty buffer gives 0, which matches none
  // of the request commands compared here.
  const FrameBuffer& tx = r.tx;
  return tx.length > kCommandOffset ? tx.bytes[kCommandOffset] : 0;
}

ConfigFamily FamilyOf(int loggerType) { return FamilyOfType(loggerType).id; }

void Finish(const ReplyContext& r, Exchange exchange, const Status& status) {
  r.steps.FinishExchange(exchange, status);
}

// Begins no exchange of its own: SyncTime, the clock step after a configuration write and the last
// step of the sampling interval chain all send this frame. OnTimeReply works out from the type row
// and WriteEndsWithClock which exchange the answer ends.
void SendTimeFrame(const ReplyContext& r) {
  BuildTimeWrite(r.log.identity.LoggerId, r.engine.Now(), r.tx);
  r.steps.SendAndWait(0, 1300, 2);
}

}  // namespace

// Decodes the reply into the configuration and log records. Where the type's row has the sampling
// interval chain, the exchange stays open after this handler, and OnSamplingIntervalReply finishes
// it.
void OnConfigReply(const ReplyContext& r) {
  // A logger answering another request with this command byte must not end that request
  // with a configuration error; its timer re-sends and then gives up.
  if (StagedCommand(r) != 0x53) return;
  r.steps.StopWaiting();
  ConnectionState& state = r.state;
  ConfigDecodeInput input;
  input.loggerType = state.LoggerType;
  input.replyLength = state.ReplyLength;
  const ConfigDecodeResult result =
      ParseConfigReply(r.reply, input, r.config, r.log);
  if (result.status == ConfigReplyStatus::WrongLength) {
    const OperatorText& refused = RowOf(r).configRefused;
    Show(r, refused.shown, refused.text);
    Finish(r, Exchange::ConfigRead, UnusableReply(refused.text));
    return;
  }
  if (result.status == ConfigReplyStatus::Ignored) return;
  // The type found by the decoder is stored before RowOf and FamilyOf are used again, so the pane
  // and the choice of a follow-up request go by the new type, not by the one held when the reply
  // came.
  state.LoggerType = result.loggerType;
  state.ConfigKnown = true;
  // A pane named by the decoder takes precedence; without one the pane of the type's family is
  // shown.
  state.ConfigPane = result.otherPane.value_or(FamilyOf(state.LoggerType));
  r.op.RefreshPane(state.ConfigPane);
  if (RowOf(r).SamplingIntervalChain()) {
    // The reply carries no sampling interval: ask for it.
    r.steps.StageRequest(0x5F);
    r.steps.SendAndWait(0x60, 1300, 2);
    return;
  }
  StartAutomaticAuxRead(r, r.reply.size());
  Finish(r, Exchange::ConfigRead, Status::Done());
}

// The second half of a configuration read on chain types. The pane was already refreshed by
// OnConfigReply and is refreshed again here to show the interval. A reply that cannot be read
// fails the exchange, but the configuration decoded in the first half stays known.
void OnSamplingIntervalReply(const ReplyContext& r) {
  r.steps.StopWaiting();
  const bool ok = ParseRefreshIntervalReply(r.reply, r.config);
  if (ok) r.op.RefreshPane(FamilyOf(r.state.LoggerType));
  Finish(r, Exchange::ConfigRead, ok ? Status::Done() : UnusableReply());
}

// ---- configuration write -------------------------------------------------------------------

void LoggerEngine::WriteConfig() {
  // Returning before BeginExchange means that a call made while disconnected or sampling shows no
  // question and leaves no exchange to finish.
  if (!state_.Connected || state_.RealtimeActive) return;
  const ConfigFamily family = FamilyOf(state_.LoggerType);
  const SyncPlan plan = SyncPlanFor(family, config_);
  BeginExchange(Exchange::ConfigWrite);
  op_.Ask(std::string(plan.question), WhenAnswered<bool>(Exchange::ConfigWrite, [this](bool ok) {
            if (ok) {
              SendConfigWrite();
            } else {
              FinishExchange(Exchange::ConfigWrite, CancelledByOperator());
            }
          }));
}

void LoggerEngine::SendConfigWrite() {
  const ConfigFamily family = FamilyOf(state_.LoggerType);
  // Worked out again instead of being kept from the question: the operator may answer much later,
  // and the plan must fit the configuration as it is when it is sent.
  const SyncPlan plan = SyncPlanFor(family, config_);
  // One clock reading serves both the validation and the frame, so the hour and minute that were
  // checked are those of the time passed to the frame builder, even when a minute ends in between.
  const LocalTime now = Now();
  ValidationContext context;
  context.loggerType = state_.LoggerType;
  context.channelCount = data_.ChannelCount;
  context.currentHour = now.hour;
  context.currentMinute = now.minute;
  // Validation comes before the send buffer is touched. A configuration that fails is shown to the
  // operator and ends the exchange with nothing sent.
  if (const Status checked = ValidateConfig(family, config_, context); !checked) {
    op_.MessageDialog(checked.text());
    FinishExchange(Exchange::ConfigWrite, checked);
    return;
  }
  WriteContext write;
  write.loggerType = state_.LoggerType;
  write.channelCount = data_.ChannelCount;
  if (!BuildConfigWrite(family, config_, write, now, tx_)) {
    FinishExchange(Exchange::ConfigWrite,
                   Status::Failed(FailureKind::Refused,
                                  "The configuration cannot be written to this logger."));
    return;
  }
  SendStaged();
  // PendingCommand and SyncStage change only when the plan asks for it; otherwise they keep their
  // values. Stage 2 is what lets the replies to the configuration, the interval and the clock
  // carry the chain forward.
  if (plan.pending) state_.PendingCommand = *plan.pending;
  if (plan.setsSyncStage) state_.SyncStage = 2;
  state_.RetryCount = 2;
  timers_.Start(TimerId::Command, plan.commandTimerMs);
  state_.StatusPrompt = plan.prompt;
  op_.ShowCommProgress(state_.StatusPrompt);
}

// The type's row decides what follows the answer. Most styles finish the exchange here, but a
// successful chain or clock style sends another request and leaves the exchange open until
// OnTimeReply ends it.
void OnConfigWritten(const ReplyContext& r) {
  if (StagedCommand(r) != 0x55) return;
  r.steps.StopWaiting();
  const WriteReplyTexts& texts = RowOf(r).written;
  const bool ok = StatusReplyOk(r);
  const bool fullLength = r.reply.size() == kStatusReplyLength;
  IOperator& op = r.op;
  // The length separates two kinds of failure: 21 bytes with a status other than 1 is a refusal by
  // the logger, while a reply of 12 bytes is a protocol failure. Both carry the row's failure
  // text.
  auto done = [&](bool success) {
    Finish(r, Exchange::ConfigWrite,
           fullLength ? AnswerStatus(success, texts.failure) : UnusableReply(texts.failure));
  };
  const auto box = [&](std::string_view text) { Show(r, Shown::Box, text); };

  switch (texts.style) {
    case WriteReply::Dialog:
    case WriteReply::DialogWithoutDelete:
      Show(r, Shown::Dialog, ok ? texts.success : texts.failure);
      done(ok);  // the delete offer that may follow is an exchange of its own
      if (ok && texts.style == WriteReply::Dialog && r.settings.ShowDeleteAfterSync) {
        r.engine.DeleteCommand();
      }
      return;
    case WriteReply::SamplingIntervalChain:
      // Step one of the chain: the sampling interval goes next, then the clock.
      if (r.state.SyncStage == 2 && ok) {
        op.ShowCommProgress("Success to synchronize. Now start to synchronize the time interval.");
        BuildRefreshIntervalWrite(r.config, r.tx);
        // The answer, 0x5E, is also the reply to a delete of the manual logs;
        // OnManualDeleteOrChainReply tells them apart by the type's row. The configuration write
        // is not finished yet, so done is not called on this path.
        r.steps.SendAndWait(0x5E, 1300, 2);
        r.state.StatusPrompt = "Begin to set new configuration to the logger...";
        op.ShowCommProgress(r.state.StatusPrompt);
      } else {
        box(texts.failure);
        done(false);
      }
      return;
    case WriteReply::BoxThenDeleteQuestion: {
      if (!ok) {
        box(texts.failure);
        done(false);
        return;
      }
      done(true);  // the delete offer is an exchange of its own
      // The callback captures the engine and not the reply context, because the answer may come
      // after this handler has returned. OK does not erase at once: DeleteCommand puts its own
      // question first.
      op.OfferDelete(std::string(texts.success) + r.engine.LogsNotDownloadedNote(),
                     r.steps.WhenAsked(std::nullopt, [&engine = r.engine](bool ok) {
                       if (ok) engine.DeleteCommand();
                     }));
      return;
    }
    case WriteReply::ClockFollows:
      if (ok) {
        // Set before the clock frame goes out, so that OnTimeReply reports the end of a
        // configuration write and not of a plain clock exchange.
        r.state.WriteEndsWithClock = true;
        SendTimeFrame(r);
      } else {
        box(texts.failure);
        done(false);
      }
      return;
    case WriteReply::Box:
      box(ok ? texts.success : texts.failure);
      done(ok);
      return;
    case WriteReply::Ignored:
      return;
  }
}

// ---- operation modes -----------------------------------------------------------------------

void LoggerEngine::ModeCommand(std::uint8_t mode) {
  if (!state_.Connected) return;
  const bool sampling = state_.RealtimeActive;
  if (mode == 2) {
    // The sampling timer stops first, so that no further row falls due while the collected log is
    // saved and the mode request goes out. OperationMode still holds the old mode at this point,
    // since OnModeReply replaces it only when the logger answers; the test for 4 depends on that.
    timers_.Stop(TimerId::Realtime);
    // The rows sampled so far are kept in a log file before the logger leaves realtime.
    if (config_.OperationMode == 4) SaveCollectedLog();
  }
  SendModeRequest(mode);
  if (mode == 2 && sampling) state_.RealtimeActive = false;
}

void OnModeReply(const ReplyContext& r) {
  r.steps.StopWaiting();
  ConnectionState& state = r.state;
  // A reply of the wrong length leaves OperationMode and FirstReadPending as they were, so the
  // first configuration read is still due after a later mode request that succeeds.
  if (r.reply.size() != kStatusReplyLength) {
    r.op.MessageBox("Communication errorr, code 10.");
    Finish(r, Exchange::Mode, UnusableReply("Communication errorr, code 10."));
    return;
  }
  // The logger confirms by answering; its status byte is not examined.
  r.config.OperationMode = state.RequestedMode;
  const std::uint8_t mode = state.RequestedMode;
  // Mode 1 shows LOG and 3 shows STOP; every other mode, such as 2, shows STANDBY.
  r.op.StatusPane(4, mode == 1 ? "LOG" : mode == 3 ? "STOP" : "STANDBY");
  r.op.ConnectionChanged(true);
  if (state.FirstReadPending) {
    // Cleared before the read starts, so that later mode changes do not show the property pane and
    // read the configuration again.
    state.FirstReadPending = false;
    r.op.ShowPropertyPane(state.LoggerType);
    r.engine.ConfigRead();
  }
  Finish(r, Exchange::Mode, Status::Done());
}

// ---- delete --------------------------------------------------------------------------------

void LoggerEngine::DeleteCommand() {
  if (!state_.Connected) return;
  const LoggerTypeRow& row = TypeRowOf(state_.LoggerType);
  BeginExchange(Exchange::Delete);
  // The choice between automatic and manual logs is offered only where the type's request is
  // AutoRepeated and the model lacks the kDeleteAsksDirectly trait. All other loggers get a Yes/No
  // question that leads straight to SendDeleteRequest.
  const bool asksKind = row.deleteRequest == DeleteRequest::AutoRepeated &&
                        !(ModelTraitsOf(data_.identity.ModelCode) & kDeleteAsksDirectly);
  if (asksKind) {
    const std::string text =
        "Please make sure to delete the logs from the logger." + LogsNotDownloadedNote();
    op_.AskDeleteKind(text, WhenKindChosen(Exchange::Delete, Exchange::Delete, [this] { SendDeleteRequest(); },
                                           [this] { DeleteManuCommand(); }));
    return;
  }
  op_.Question(std::string(row.deleteQuestion) + LogsNotDownloadedNote(), "Delete",
               WhenAnswered<bool>(Exchange::Delete, [this](bool yes) {
                 if (yes) {
                   SendDeleteRequest();
                 } else {
                   FinishExchange(Exchange::Delete, CancelledByOperator());
                 }
               }));
}

std::string LoggerEngine::LogsNotDownloadedNote() const {
  // With 120 logs in the logger and 100 taken, the note speaks of 20. When the count does not
  // exceed the logs taken there is no note, and this test also keeps the unsigned subtraction
  // below from wrapping to a huge number.
  if (!state_.ConfigKnown || config_.LogCount <= state_.LogsTaken) return {};
  const std::uint32_t n = config_.LogCount - state_.LogsTaken;
  // The longest text, with a ten-digit count, takes 60 characters and the terminator, so 80 bytes
  // are enough. The leading line break lets callers append the note to a question as it is.
  char text[80];
  if (n == 1) {
    std::snprintf(text, sizeof text, "\r\nThe logger holds 1 log that was not downloaded.");
  } else {
    std::snprintf(text, sizeof text, "\r\nThe logger holds %u logs that were not downloaded.",
                  unsigned(n));
  }
  return text;
}

// Sends the delete request that the type's row names. The two erase forms wait for 0x73, which
// OnDeleteDoneReply handles; the announced and plain forms wait for 0x5A, which
// OnDeleteStatusReply handles.
void LoggerEngine::SendDeleteRequest() {
  const LoggerTypeRow& row = TypeRowOf(state_.LoggerType);
  const std::uint8_t traits = ModelTraitsOf(data_.identity.ModelCode);
  const std::uint8_t withCode[3] = {0x01, settings_.DeleteCode[0], settings_.DeleteCode[1]};
  switch (row.deleteRequest) {
    case DeleteRequest::Erase:
    case DeleteRequest::EraseWithCode:
      if (row.deleteRequest == DeleteRequest::EraseWithCode) {
        StageRequest(0x72, withCode);
      } else {
        StageRequest(0x72);
      }
      // Bytes left from an earlier reply would otherwise stand in front of the answer to this
      // request.
      rx_.length = 0;
      SendAndWait(0x73, 1300, 0);
      return;
    case DeleteRequest::AnnouncedWithCode:
    case DeleteRequest::Announced:
    case DeleteRequest::Plain:
      if (row.deleteRequest == DeleteRequest::AnnouncedWithCode) {
        StageRequest(0x72, withCode);
      } else if (row.deleteRequest == DeleteRequest::Announced) {
        StageRequest(0x72);
      } else {
        StageRequest(0x59);
      }
      SendAndWait(0x5A, 2600, 2);
      return;
    case DeleteRequest::AutoRepeated:
      break;
  }
  // The Auto delete, repeated until the logger answers.
  StageRequest((traits & kDeleteBy72) ? 0x72 : 0x59);
  rx_.length = 0;
  SendStaged();
  // Other requests here set 2 retries. With 45 at 1300 ms each, the resends cover 58.5 seconds.
  state_.RetryCount = kAutoDeleteResends;
  timers_.Start(TimerId::Command, 1300);
  state_.StatusPrompt = "Delete Auto-logs, please wait...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void LoggerEngine::DeleteManuCommand() {
  // Checked again although DeleteCommand did so: this also runs as the answer to its dialog, and
  // the connection may have ended while the dialog was open.
  if (!state_.Connected) return;
  BeginExchange(Exchange::Delete);
  StageRequest(0x5D);
  rx_.length = 0;
  SendStaged();
  timers_.Start(TimerId::Command, 1300);
  state_.RetryCount = 2;
  state_.StatusPrompt = "Delete Manu-logs...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

namespace {
// The automatic logs are gone: none is left that was not downloaded.
void LogsDeleted(const ReplyContext& r) {
  std::uint32_t& taken = r.state.LogsTaken;
  // The maximum keeps LogsTaken from going down. With 100 taken and a count of 120 it becomes 120,
  // and LogsNotDownloadedNote then returns nothing; a count below the logs taken changes nothing.
  taken = std::max(taken, r.config.LogCount);
}
}  // namespace

void OnDeleteStatusReply(const ReplyContext& r) {
  const std::uint8_t staged = StagedCommand(r);
  // Loggers that announce their logs answer their download request 0x59 with 0x5A too.
  if (staged == 0x59 && DownloadRequestOf(r.state.LoggerType, r.log.identity.ModelCode) ==
                            DownloadRequest::Announced) {
    OnAvailabilityReply(r);
    return;
  }
  // An answer to some other request is dropped before StopWaiting, so that request keeps its
  // timer.
  if (staged != 0x59 && staged != 0x72) return;
  r.steps.StopWaiting();
  const bool ok = StatusOf(r) == 1;
  const ResultTexts& texts = RowOf(r).deleteStatus;
  if (ok) LogsDeleted(r);
  // Types that answer in a box accept a reply of any length, one too short for a status byte
  // counting as a refusal. Types that answer in a dialog go on to the length check below.
  if (texts.shown == Shown::Box) {
    const Status status = ShowResult(r, texts, ok);
    r.state.PendingCommand = 0;
    Finish(r, Exchange::Delete, status);
    return;
  }
  // A status reply of any other length says nothing.
  if (r.reply.size() != kStatusReplyLength) {
    Finish(r, Exchange::Delete, UnusableReply());
    return;
  }
  Finish(r, Exchange::Delete, ShowResult(r, texts, ok));
}

void OnDeleteDoneReply(const ReplyContext& r) {
  // Always stopped: a timer left running would repeat the delete and then give up on the
  // connection although the logger answered.
  r.steps.StopWaiting();
  const LoggerTypeRow& row = RowOf(r);
  const bool ok = StatusOf(r) == 1;
  if (row.deleteDoneChecksLength && r.reply.size() != kStatusReplyLength) return;
  if (ok) LogsDeleted(r);
  const Status status = ShowResult(r, row.deleteDone, ok);
  r.state.PendingCommand = 0;
  Finish(r, Exchange::Delete, status);
}

// ---- 0x5E: Delete MANU, or the PV270 chain ---------------------------------------------------

void OnManualDeleteOrChainReply(const ReplyContext& r) {
  ConnectionState& state = r.state;
  if (RowOf(r).SamplingIntervalChain()) {
    // The chain moves on to the clock only at stage 2 and with a full status reply that says yes.
    // Any other reply is dropped before StopWaiting, so the wait for the interval's answer goes
    // on.
    if (state.SyncStage == 2 && StatusReplyOk(r)) {
      r.steps.StopWaiting();
      r.op.ShowCommProgress("Success to setup refresh interval! Begin to setup time ......");
      SendTimeFrame(r);
    }
    return;
  }
  r.steps.StopWaiting();
  const auto reply = r.reply;
  if (reply.size() != kStatusReplyLength) {
    r.op.MessageDialog("\r\n007: Failed, please try again.");
    Finish(r, Exchange::Delete, UnusableReply("007: Failed, please try again."));
    return;
  }
  // 006 marks a refusal by the logger, 007 above a reply of the wrong length. LogsTaken is left
  // alone, since it is raised only when the automatic logs are deleted.
  const bool ok = StatusOf(r) == 1;
  r.op.MessageDialog(ok ? "\r\nSuccess." : "\r\n006: Failed, please try again.");
  Finish(r, Exchange::Delete, AnswerStatus(ok, "006: Failed, please try again."));
}

// ---- clock ---------------------------------------------------------------------------------

void LoggerEngine::SyncTime() {
  if (!state_.Connected) return;
  BeginExchange(Exchange::Time);
  SendTimeFrame(Context());
}

// One reply command ends different exchanges. On chain types it is reported as the end of the
// configuration write; on the others WriteEndsWithClock decides between the write and a plain
// clock exchange. Only the status byte counts here, not the reply's length.
void OnTimeReply(const ReplyContext& r) {
  r.steps.StopWaiting();
  r.state.PendingCommand = 0;
  const bool ok = StatusOf(r) == 1;
  const LoggerTypeRow& row = RowOf(r);
  if (row.SamplingIntervalChain()) {
    if (r.state.SyncStage == 2 && ok) {
      r.op.MessageBox(
          "Success to synchronize all the configuration (including time),logger is ready to "
          "start,Open the logger begin log!");
      Finish(r, Exchange::ConfigWrite, Status::Done());
    } else {
      r.op.MessageBox("COMM error!");
      Finish(r, Exchange::ConfigWrite, AnswerStatus(false, "COMM error!"));
    }
    return;
  }
  const Status status = ShowResult(r, row.clock, ok);
  // After a PV9000 write the clock frame finishes the write.
  const bool endsWrite = r.state.WriteEndsWithClock;
  // The flag is good for one reply. Left set, it would make the next SyncTime end as a
  // configuration write.
  r.state.WriteEndsWithClock = false;
  Finish(r, endsWrite ? Exchange::ConfigWrite : Exchange::Time, status);
}

// ---- calibration and adjustment ------------------------------------------------------------

// The password dialog guards a service function; closing it without "Validate" cancels.
// `unlocked` is a member of the engine, so it outlives the question.
void LoggerEngine::Unlock(bool& unlocked, const PasswordSetting& expected, std::function<void()> then) {
  // One correct password is enough: the flag stays set, and later calls run the action at once
  // without a dialog.
  if (unlocked) {
    then();
    return;
  }
  // The answer may come after this call has returned, so the lambda owns its copies of the
  // expected password and of the action. Every failure is reported as a calibration exchange, so
  // only commands that began one may call this.
  op_.AskPassword(WhenAnswered<std::optional<std::string>>(
      Exchange::Calibration,
      [this, &unlocked, expected, then = std::move(then)](std::optional<std::string> entered) {
        if (!entered) {
          FinishExchange(Exchange::Calibration, CancelledByOperator());
          return;
        }
        if (!expected.Matches(*entered)) {
          op_.MessageBox("Invalid management password");
          FinishExchange(Exchange::Calibration,
                         Status::Failed(FailureKind::Refused, "Invalid management password"));
          return;
        }
        unlocked = true;
        then();
      }));
}

void LoggerEngine::CalibrationReadCommand() {
  if (!state_.Connected) return;
  BeginExchange(Exchange::Calibration);
  // Reading and writing have separate flags and separate passwords, so unlocking one does not
  // unlock the other.
  Unlock(calibrationReadUnlocked_, settings_.ExpectedManagementPassword, [this] {
    rx_.length = 0;
    BuildCalibrationRead(data_.identity.LoggerId, tx_);
    SendStaged();
    // OnCalibrationRead accepts a reply only while this value is set.
    state_.PendingCommand = 0x11;
  });
}

void LoggerEngine::CalibrationSyncCommand() {
  if (!state_.Connected) return;
  BeginExchange(Exchange::Calibration);
  Unlock(calibrationSyncUnlocked_, settings_.CalibrationSyncPassword, [this] {
    BuildCalibrationWrite(data_.identity.LoggerId, calibration_, tx_);
    SendStaged();
    state_.PendingCommand = 0x13;
  });
}

void LoggerEngine::AdjustmentWrite(std::span<const float> values, const std::string& password) {
  if (!state_.Connected) return;
  BeginExchange(Exchange::Adjustment);
  // Unlike the calibration commands, the password is checked on every call. The exchange has
  // already begun, so a wrong password is reported as its end, with the table unchanged and
  // nothing sent.
  if (!settings_.AdjustPassword.Matches(password)) {
    op_.MessageBox("password error.");
    FinishExchange(Exchange::Adjustment, Status::Failed(FailureKind::Refused, "password error."));
    return;
  }
  // The logger keeps 16-bit words, as its configuration reply shows them.
  for (std::size_t i = 0; i < config_.AdjustTable.size() && i < values.size(); ++i) {
    // The loop stops at the shorter of the two lists: with three values only entries 0 to 2 change
    // and the rest keep their words. The configuration record holds the new words from here on,
    // before the logger has answered.
    config_.AdjustTable[i] = static_cast<std::uint16_t>(ScaledWord(values[i], 10.0f));
  }
  BuildAdjustmentWrite(config_, tx_);
  SendStaged();
  state_.RetryCount = 2;
  timers_.Start(TimerId::Command, 2600);
  state_.StatusPrompt = "Synchronizing the configuration to the logger...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void OnCalibrationRead(const ReplyContext& r) {
  // Takes only the answer to a calibration read that is still open. As the value is cleared next,
  // a repeated reply is dropped and cannot overwrite the table or finish the exchange twice.
  if (r.state.PendingCommand != 0x11) return;
  r.state.PendingCommand = 0;
  const bool ok = ParseCalibrationReply(r.reply, r.engine.Calibration());
  r.op.CalibrationUpdated(ok ? "" : "Failed!");
  Finish(r, Exchange::Calibration, ok ? Status::Done() : UnusableReply("Failed!"));
}

void OnCalibrationWritten(const ReplyContext& r) {
  const bool ok = StatusOf(r) == 1;
  // The same reply command answers an adjustment and a calibration write. The type's capability
  // decides which one ends: types that can adjust report an adjustment in a message box, the
  // others update the calibration view.
  if (RowOf(r).capabilities & kCanAdjust) {
    r.steps.StopWaiting();
    if (ok) {
      r.state.PendingCommand = 0;
      r.op.MessageBox("Succeeded adjust kd10");
    } else {
      r.op.MessageBox("Communication errorr, code 07.");
    }
    Finish(r, Exchange::Adjustment, AnswerStatus(ok, "Communication errorr, code 07."));
    return;
  }
  r.state.PendingCommand = 0;
  r.op.CalibrationUpdated(ok ? "Success!" : "Failed!");
  Finish(r, Exchange::Calibration, AnswerStatus(ok, "Failed!"));
}

}  // namespace datrel
