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

constexpr std::uint8_t kStatusReplyLength = 21;
// The Auto delete is sent again every 1.3 s until the logger answers that it has erased its
// memory; after about a minute it is given up like any other unanswered request.
constexpr int kAutoDeleteResends = 45;

void Show(LoggerEngine& engine, Shown shown, std::string_view text) {
  if (shown == Shown::Dialog) {
    Inside(engine).Operator().MessageDialog(std::string(text));
  } else {
    Inside(engine).Operator().MessageBox(std::string(text));
  }
}

// Shows the reply's text and gives the exchange's status.
Status ShowResult(LoggerEngine& engine, const ResultTexts& texts, bool ok) {
  Show(engine, texts.shown, ok ? texts.success : texts.failure);
  return AnswerStatus(ok, texts.failure);
}

const LoggerTypeRow& RowOf(LoggerEngine& engine) { return TypeRowOf(Inside(engine).State().LoggerType); }

std::span<const std::uint8_t> Reply(LoggerEngine& engine) { return Inside(engine).RxBuffer().view(); }
std::uint8_t StatusOf(LoggerEngine& engine) {
  const auto reply = Reply(engine);
  return reply.size() > kDataOffset ? reply[kDataOffset] : 0;
}
bool StatusReplyOk(LoggerEngine& engine) {
  return Reply(engine).size() == kStatusReplyLength && StatusOf(engine) == 1;
}
// The command of the request now staged: two exchanges share some reply commands.
std::uint8_t StagedCommand(LoggerEngine& engine) {
  const FrameBuffer& tx = Inside(engine).TxBuffer();
  return tx.length > kCommandOffset ? tx.bytes[kCommandOffset] : 0;
}

ConfigFamily FamilyOf(int loggerType) { return FamilyOfType(loggerType).id; }

void Finish(LoggerEngine& engine, Exchange exchange, const Status& status) {
  Inside(engine).FinishExchange(exchange, status);
}

void SendTimeFrame(LoggerEngine& engine) {
  BuildTimeWrite(engine.Data().identity.LoggerId, engine.Now(), Inside(engine).TxBuffer());
  Inside(engine).SendAndWait(0, 1300, 2);
}

}  // namespace

void OnConfigReply(LoggerEngine& engine) {
  // A logger answering another request with this command byte must not end that request
  // with a configuration error; its timer re-sends and then gives up.
  if (StagedCommand(engine) != 0x53) return;
  Inside(engine).StopWaiting();
  ConnectionState& state = Inside(engine).State();
  ConfigDecodeInput input;
  input.loggerType = state.LoggerType;
  input.replyLength = state.ReplyLength;
  const ConfigDecodeResult result =
      ParseConfigReply(Reply(engine), input, engine.Config(), engine.Data());
  if (result.status == ConfigReplyStatus::WrongLength) {
    const OperatorText& refused = RowOf(engine).configRefused;
    Show(engine, refused.shown, refused.text);
    Finish(engine, Exchange::ConfigRead, UnusableReply(refused.text));
    return;
  }
  if (result.status == ConfigReplyStatus::Ignored) return;
  state.LoggerType = result.loggerType;
  state.ConfigKnown = true;
  state.ConfigPane = result.otherPane.value_or(FamilyOf(state.LoggerType));
  Inside(engine).Operator().RefreshPane(state.ConfigPane);
  if (RowOf(engine).SamplingIntervalChain()) {
    // The reply carries no sampling interval: ask for it.
    Inside(engine).StageRequest(0x5F);
    Inside(engine).SendAndWait(0x60, 1300, 2);
    return;
  }
  StartAutomaticAuxRead(engine, Reply(engine).size());
  Finish(engine, Exchange::ConfigRead, Status::Done());
}

void OnSamplingIntervalReply(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  const bool ok = ParseRefreshIntervalReply(Reply(engine), engine.Config());
  if (ok) Inside(engine).Operator().RefreshPane(FamilyOf(Inside(engine).State().LoggerType));
  Finish(engine, Exchange::ConfigRead, ok ? Status::Done() : UnusableReply());
}

// ---- configuration write -------------------------------------------------------------------

void LoggerEngine::WriteConfig() {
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
  const SyncPlan plan = SyncPlanFor(family, config_);
  const LocalTime now = Now();
  ValidationContext context;
  context.loggerType = state_.LoggerType;
  context.channelCount = data_.ChannelCount;
  context.currentHour = now.hour;
  context.currentMinute = now.minute;
  if (auto problems = ValidateConfig(family, config_, context)) {
    op_.MessageDialog(*problems);
    FinishExchange(Exchange::ConfigWrite, Status::Failed(FailureKind::Refused, *problems));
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
  if (plan.pending) state_.PendingCommand = *plan.pending;
  if (plan.setsSyncStage) state_.SyncStage = 2;
  state_.RetryCount = 2;
  timers_.Start(TimerId::Command, plan.commandTimerMs);
  state_.StatusPrompt = plan.prompt;
  op_.ShowCommProgress(state_.StatusPrompt);
}

void OnConfigWritten(LoggerEngine& engine) {
  if (StagedCommand(engine) != 0x55) return;
  Inside(engine).StopWaiting();
  const WriteReplyTexts& texts = RowOf(engine).written;
  const bool ok = StatusReplyOk(engine);
  const bool fullLength = Reply(engine).size() == kStatusReplyLength;
  IOperator& op = Inside(engine).Operator();
  auto done = [&](bool success) {
    Finish(engine, Exchange::ConfigWrite,
           fullLength ? AnswerStatus(success, texts.failure) : UnusableReply(texts.failure));
  };
  const auto box = [&](std::string_view text) { Show(engine, Shown::Box, text); };

  switch (texts.style) {
    case WriteReply::Dialog:
    case WriteReply::DialogWithoutDelete:
      Show(engine, Shown::Dialog, ok ? texts.success : texts.failure);
      done(ok);  // the delete offer that may follow is an exchange of its own
      if (ok && texts.style == WriteReply::Dialog && Inside(engine).SettingsRef().ShowDeleteAfterSync) {
        engine.DeleteCommand();
      }
      return;
    case WriteReply::SamplingIntervalChain:
      // Step one of the chain: the sampling interval goes next, then the clock.
      if (Inside(engine).State().SyncStage == 2 && ok) {
        op.ShowCommProgress("Success to synchronize. Now start to synchronize the time interval.");
        BuildRefreshIntervalWrite(engine.Config(), Inside(engine).TxBuffer());
        Inside(engine).SendAndWait(0x5E, 1300, 2);
        Inside(engine).State().StatusPrompt = "Begin to set new configuration to the logger...";
        op.ShowCommProgress(Inside(engine).State().StatusPrompt);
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
      op.OfferDelete(std::string(texts.success) + engine.LogsNotDownloadedNote(),
                     Inside(engine).WhenAnswered<bool>(std::nullopt, [&engine](bool ok) {
                       if (ok) engine.DeleteCommand();
                     }));
      return;
    }
    case WriteReply::ClockFollows:
      if (ok) {
        Inside(engine).State().WriteEndsWithClock = true;
        SendTimeFrame(engine);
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
    timers_.Stop(TimerId::Realtime);
    // The rows sampled so far are kept in a log file before the logger leaves realtime.
    if (config_.OperationMode == 4) SaveCollectedLog();
  }
  SendModeRequest(mode);
  if (mode == 2 && sampling) state_.RealtimeActive = false;
}

void OnModeReply(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  ConnectionState& state = Inside(engine).State();
  if (Reply(engine).size() != kStatusReplyLength) {
    Inside(engine).Operator().MessageBox("Communication errorr, code 10.");
    Finish(engine, Exchange::Mode, UnusableReply("Communication errorr, code 10."));
    return;
  }
  // The logger confirms by answering; its status byte is not examined.
  engine.Config().OperationMode = state.RequestedMode;
  const std::uint8_t mode = state.RequestedMode;
  Inside(engine).Operator().StatusPane(4, mode == 1 ? "LOG" : mode == 3 ? "STOP" : "STANDBY");
  Inside(engine).Operator().ConnectionChanged(true);
  if (state.FirstReadPending) {
    state.FirstReadPending = false;
    Inside(engine).Operator().ShowPropertyPane(state.LoggerType);
    engine.ConfigRead();
  }
  Finish(engine, Exchange::Mode, Status::Done());
}

// ---- delete --------------------------------------------------------------------------------

void LoggerEngine::DeleteCommand() {
  if (!state_.Connected) return;
  const LoggerTypeRow& row = TypeRowOf(state_.LoggerType);
  BeginExchange(Exchange::Delete);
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
  if (!state_.ConfigKnown || config_.LogCount <= state_.LogsTaken) return {};
  const std::uint32_t n = config_.LogCount - state_.LogsTaken;
  char text[80];
  if (n == 1) {
    std::snprintf(text, sizeof text, "\r\nThe logger holds 1 log that was not downloaded.");
  } else {
    std::snprintf(text, sizeof text, "\r\nThe logger holds %u logs that were not downloaded.",
                  unsigned(n));
  }
  return text;
}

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
  state_.RetryCount = kAutoDeleteResends;
  timers_.Start(TimerId::Command, 1300);
  state_.StatusPrompt = "Delete Auto-logs, please wait...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void LoggerEngine::DeleteManuCommand() {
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
void LogsDeleted(LoggerEngine& engine) {
  std::uint32_t& taken = Inside(engine).State().LogsTaken;
  taken = std::max(taken, engine.Config().LogCount);
}
}  // namespace

void OnDeleteStatusReply(LoggerEngine& engine) {
  const std::uint8_t staged = StagedCommand(engine);
  // Loggers that announce their logs answer their download request 0x59 with 0x5A too.
  if (staged == 0x59 && DownloadRequestOf(Inside(engine).State().LoggerType, engine.Data().identity.ModelCode) ==
                            DownloadRequest::Announced) {
    OnAvailabilityReply(engine);
    return;
  }
  if (staged != 0x59 && staged != 0x72) return;
  Inside(engine).StopWaiting();
  const bool ok = StatusOf(engine) == 1;
  const ResultTexts& texts = RowOf(engine).deleteStatus;
  if (ok) LogsDeleted(engine);
  if (texts.shown == Shown::Box) {
    const Status status = ShowResult(engine, texts, ok);
    Inside(engine).State().PendingCommand = 0;
    Finish(engine, Exchange::Delete, status);
    return;
  }
  // A status reply of any other length says nothing.
  if (Reply(engine).size() != kStatusReplyLength) {
    Finish(engine, Exchange::Delete, UnusableReply());
    return;
  }
  Finish(engine, Exchange::Delete, ShowResult(engine, texts, ok));
}

void OnDeleteDoneReply(LoggerEngine& engine) {
  // Always stopped: a timer left running would repeat the delete and then give up on the
  // connection although the logger answered.
  Inside(engine).StopWaiting();
  const LoggerTypeRow& row = RowOf(engine);
  const bool ok = StatusOf(engine) == 1;
  if (row.deleteDoneChecksLength && Reply(engine).size() != kStatusReplyLength) return;
  if (ok) LogsDeleted(engine);
  const Status status = ShowResult(engine, row.deleteDone, ok);
  Inside(engine).State().PendingCommand = 0;
  Finish(engine, Exchange::Delete, status);
}

// ---- 0x5E: Delete MANU, or the PV270 chain ---------------------------------------------------

void OnManualDeleteOrChainReply(LoggerEngine& engine) {
  ConnectionState& state = Inside(engine).State();
  if (RowOf(engine).SamplingIntervalChain()) {
    if (state.SyncStage == 2 && StatusReplyOk(engine)) {
      Inside(engine).StopWaiting();
      Inside(engine).Operator().ShowCommProgress("Success to setup refresh interval! Begin to setup time ......");
      SendTimeFrame(engine);
    }
    return;
  }
  Inside(engine).StopWaiting();
  const auto reply = Reply(engine);
  if (reply.size() != kStatusReplyLength) {
    Inside(engine).Operator().MessageDialog("\r\n007: Failed, please try again.");
    Finish(engine, Exchange::Delete, UnusableReply("007: Failed, please try again."));
    return;
  }
  const bool ok = StatusOf(engine) == 1;
  Inside(engine).Operator().MessageDialog(ok ? "\r\nSuccess." : "\r\n006: Failed, please try again.");
  Finish(engine, Exchange::Delete, AnswerStatus(ok, "006: Failed, please try again."));
}

// ---- clock ---------------------------------------------------------------------------------

void LoggerEngine::SyncTime() {
  if (!state_.Connected) return;
  BeginExchange(Exchange::Time);
  SendTimeFrame(*this);
}

void OnTimeReply(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  Inside(engine).State().PendingCommand = 0;
  const bool ok = StatusOf(engine) == 1;
  const LoggerTypeRow& row = RowOf(engine);
  if (row.SamplingIntervalChain()) {
    if (Inside(engine).State().SyncStage == 2 && ok) {
      Inside(engine).Operator().MessageBox(
          "Success to synchronize all the configuration (including time),logger is ready to "
          "start,Open the logger begin log!");
      Finish(engine, Exchange::ConfigWrite, Status::Done());
    } else {
      Inside(engine).Operator().MessageBox("COMM error!");
      Finish(engine, Exchange::ConfigWrite, AnswerStatus(false, "COMM error!"));
    }
    return;
  }
  const Status status = ShowResult(engine, row.clock, ok);
  // After a PV9000 write the clock frame finishes the write.
  const bool endsWrite = Inside(engine).State().WriteEndsWithClock;
  Inside(engine).State().WriteEndsWithClock = false;
  Finish(engine, endsWrite ? Exchange::ConfigWrite : Exchange::Time, status);
}

// ---- calibration and adjustment ------------------------------------------------------------

// The password dialog guards a service function; closing it without "Validate" cancels.
// `unlocked` is a member of the engine, so it outlives the question.
void LoggerEngine::Unlock(bool& unlocked, const PasswordSetting& expected, std::function<void()> then) {
  if (unlocked) {
    then();
    return;
  }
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
  Unlock(calibrationReadUnlocked_, settings_.ExpectedManagementPassword, [this] {
    rx_.length = 0;
    BuildCalibrationRead(data_.identity.LoggerId, tx_);
    SendStaged();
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
  if (!settings_.AdjustPassword.Matches(password)) {
    op_.MessageBox("password error.");
    FinishExchange(Exchange::Adjustment, Status::Failed(FailureKind::Refused, "password error."));
    return;
  }
  // The logger keeps 16-bit words, as its configuration reply shows them.
  for (std::size_t i = 0; i < config_.AdjustTable.size() && i < values.size(); ++i) {
    config_.AdjustTable[i] = static_cast<std::uint16_t>(ScaledWord(values[i], 10.0f));
  }
  BuildAdjustmentWrite(config_, tx_);
  SendStaged();
  state_.RetryCount = 2;
  timers_.Start(TimerId::Command, 2600);
  state_.StatusPrompt = "Synchronizing the configuration to the logger...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void OnCalibrationRead(LoggerEngine& engine) {
  if (Inside(engine).State().PendingCommand != 0x11) return;
  Inside(engine).State().PendingCommand = 0;
  const bool ok = ParseCalibrationReply(Reply(engine), engine.Calibration());
  Inside(engine).Operator().CalibrationUpdated(ok ? "" : "Failed!");
  Finish(engine, Exchange::Calibration, ok ? Status::Done() : UnusableReply("Failed!"));
}

void OnCalibrationWritten(LoggerEngine& engine) {
  const bool ok = StatusOf(engine) == 1;
  if (RowOf(engine).capabilities & kCanAdjust) {
    Inside(engine).StopWaiting();
    if (ok) {
      Inside(engine).State().PendingCommand = 0;
      Inside(engine).Operator().MessageBox("Succeeded adjust kd10");
    } else {
      Inside(engine).Operator().MessageBox("Communication errorr, code 07.");
    }
    Finish(engine, Exchange::Adjustment, AnswerStatus(ok, "Communication errorr, code 07."));
    return;
  }
  Inside(engine).State().PendingCommand = 0;
  Inside(engine).Operator().CalibrationUpdated(ok ? "Success!" : "Failed!");
  Finish(engine, Exchange::Calibration, AnswerStatus(ok, "Failed!"));
}

}  // namespace datrel
