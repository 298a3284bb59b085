// Configuration read and write, delete, operation modes, clock, calibration and adjustment.
#include "protocol/exchanges.h"

#include <algorithm>

#include "config/config_decode.h"
#include "protocol/aux_setup_exchange.h"
#include "config/config_write.h"
#include "config/logger_types.h"
#include "config/validation.h"
#include "protocol/engine.h"

namespace datrel {

namespace {

constexpr std::uint8_t kStatusReplyLength = 21;

enum class Display { Dialog, Box };

struct Text {
  Display display;
  const char* text;
};

void Show(LoggerEngine& engine, const Text& text) {
  if (text.display == Display::Dialog) {
    engine.Operator().MessageDialog(text.text);
  } else {
    engine.Operator().MessageBox(text.text);
  }
}

int TypeOf(LoggerEngine& engine) { return engine.State().LoggerType; }

std::span<const std::uint8_t> Reply(LoggerEngine& engine) { return engine.RxBuffer().view(); }
std::uint8_t StatusOf(LoggerEngine& engine) {
  const auto reply = Reply(engine);
  return reply.size() > kDataOffset ? reply[kDataOffset] : 0;
}
bool StatusReplyOk(LoggerEngine& engine) {
  return Reply(engine).size() == kStatusReplyLength && StatusOf(engine) == 1;
}
// The command of the request now staged: two exchanges share some reply commands.
std::uint8_t StagedCommand(LoggerEngine& engine) {
  const FrameBuffer& tx = engine.TxBuffer();
  return tx.length > kCommandOffset ? tx.bytes[kCommandOffset] : 0;
}

ConfigFamily FamilyOf(int loggerType) { return LoggerTypeInfoFor(loggerType).family; }

void Finish(LoggerEngine& engine, Exchange exchange, bool success) {
  engine.Operator().ExchangeFinished(exchange, success);
}

void SendTimeFrame(LoggerEngine& engine) {
  BuildTimeWrite(engine.Data().identity.LoggerId, engine.Now(), engine.TxBuffer());
  engine.SendAndWait(0, 1300, 2);
}

// ---- configuration read --------------------------------------------------------------------

Text WrongLengthText(int type) {
  if (OneOf(type, {13, 17})) return {Display::Dialog, "Failed, please try again."};
  if (type == 3) return {Display::Box, "Communication error, code 01."};
  if (type == 4) {
    return {Display::Box,
            "An error occured when reading configuration from the logger. Please try again."};
  }
  if (OneOf(type, {5, 6, 18})) return {Display::Box, "Communication errorr, code 05."};
  if (type == 7) return {Display::Box, "Communication errorr, code 08."};
  return {Display::Dialog, "ERROR003: Failed, please try again."};
}

}  // namespace

void OnConfigReply(LoggerEngine& engine) {
  // A logger answering another request with this command byte must not end that request
  // with a configuration error; its timer re-sends and then gives up.
  if (StagedCommand(engine) != 0x53) return;
  engine.StopWaiting();
  ConnectionState& state = engine.State();
  ConfigDecodeInput input;
  input.loggerType = state.LoggerType;
  input.replyLength = state.ReplyLength;
  const ConfigDecodeResult result =
      ParseConfigReply(Reply(engine), input, engine.Config(), engine.Data());
  if (result.status == ConfigReplyStatus::WrongLength) {
    Show(engine, WrongLengthText(state.LoggerType));
    Finish(engine, Exchange::ConfigRead, false);
    return;
  }
  if (result.status == ConfigReplyStatus::Ignored) return;
  state.LoggerType = result.loggerType;
  ConfigFamily family = FamilyOf(state.LoggerType);
  if (result.showPv260Pane) family = ConfigFamily::PV260;
  if (result.showGasPane) family = ConfigFamily::GAS;
  engine.Operator().RefreshPane(family);
  if (state.LoggerType == 2) {
    // The PV270 reply carries no sampling interval: ask for it.
    engine.StageRequest(0x5F);
    engine.SendAndWait(0x60, 1300, 2);
    return;
  }
  StartAutomaticAuxRead(engine, Reply(engine).size());
  Finish(engine, Exchange::ConfigRead, true);
}

void OnRefreshIntervalReply(LoggerEngine& engine) {
  engine.StopWaiting();
  const bool ok = ParseRefreshIntervalReply(Reply(engine), engine.Config());
  if (ok) engine.Operator().RefreshPane(FamilyOf(TypeOf(engine)));
  Finish(engine, Exchange::ConfigRead, ok);
}

// ---- configuration write -------------------------------------------------------------------

void LoggerEngine::WriteConfig() {
  if (!state_.Connected || state_.RealtimeActive) return;
  const ConfigFamily family = FamilyOf(state_.LoggerType);
  const SyncPlan plan = SyncPlanFor(family, config_);
  if (!op_.MessageDialog(plan.question)) {
    op_.ExchangeFinished(Exchange::ConfigWrite, false);
    return;
  }
  const LocalTime now = Now();
  ValidationContext context;
  context.loggerType = state_.LoggerType;
  context.channelCount = data_.ChannelCount;
  context.currentHour = now.hour;
  context.currentMinute = now.minute;
  if (auto problems = ValidateConfig(family, config_, context)) {
    op_.MessageDialog(*problems);
    op_.ExchangeFinished(Exchange::ConfigWrite, false);
    return;
  }
  WriteContext write;
  write.loggerType = state_.LoggerType;
  write.channelCount = data_.ChannelCount;
  if (!BuildConfigWrite(family, config_, write, now, tx_)) {
    op_.ExchangeFinished(Exchange::ConfigWrite, false);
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
  engine.StopWaiting();
  const int type = TypeOf(engine);
  const bool ok = StatusReplyOk(engine);
  IOperator& op = engine.Operator();
  auto done = [&](bool success) { Finish(engine, Exchange::ConfigWrite, success); };

  if (OneOf(type, {1, 9, 17, 19, 12, 13, 21})) {
    if (!ok) {
      op.MessageDialog("ERROR004: Failed, please try again.");
      done(false);
      return;
    }
    op.MessageDialog(type == 12 ? "Succeed to synchronize the configuration to the logger."
                                : "Success!");
    done(true);  // the delete offer that may follow is an exchange of its own
    if (!OneOf(type, {13, 21}) && engine.SettingsRef().ShowDeleteAfterSync) engine.DeleteCommand();
    return;
  }
  switch (type) {
    case 2:
      // Step one of the chain: the sampling interval goes next, then the clock.
      if (engine.State().SyncStage == 2 && ok) {
        op.ShowCommProgress("Success to synchronize. Now start to synchronize the time interval.");
        BuildRefreshIntervalWrite(engine.Config(), engine.TxBuffer());
        engine.SendAndWait(0x5E, 1300, 2);
        engine.State().StatusPrompt = "Begin to set new configuration to the logger...";
        op.ShowCommProgress(engine.State().StatusPrompt);
      } else {
        op.MessageBox("COMM error!");
        done(false);
      }
      return;
    case 3:
    case 5:
    case 6:
    case 18: {
      if (!ok) {
        op.MessageBox(type == 3 ? "Communication errorr, code 02." : "Communication errorr, code 06.");
        done(false);
        return;
      }
      const char* question =
          type == 3 ? "Successfully to set new configuration to the logger.\r\nWould you like to "
                      "delete all the logs from the logger?"
                    : "Succeeded to setup the logger. Would you like to delete all the old logs?";
      done(true);  // the delete offer is an exchange of its own
      if (op.MessageDialog(question)) engine.DeleteCommand();
      return;
    }
    case 4:
      if (ok) {
        engine.State().WriteEndsWithClock = true;
        SendTimeFrame(engine);
      } else {
        op.MessageBox("Failed to set new configuration to the logger. Please try it again.");
        done(false);
      }
      return;
    case 7:
      op.MessageBox(ok ? "Successfully setup the logger." : "Communication errorr, code 09.");
      done(ok);
      return;
    case 16:
      op.MessageBox(ok ? "Success to setup the logger.." : "COMM error!");
      done(ok);
      return;
    default:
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
  engine.StopWaiting();
  ConnectionState& state = engine.State();
  if (Reply(engine).size() != kStatusReplyLength) {
    engine.Operator().MessageBox("Communication errorr, code 10.");
    Finish(engine, Exchange::Mode, false);
    return;
  }
  // The logger confirms by answering; its status byte is not examined.
  engine.Config().OperationMode = state.RequestedMode;
  const std::uint8_t mode = state.RequestedMode;
  engine.Operator().StatusPane(4, mode == 1 ? "LOG" : mode == 3 ? "STOP" : "STANDBY");
  engine.Operator().ConnectionChanged(true);
  if (state.FirstReadPending) {
    state.FirstReadPending = false;
    engine.Operator().ShowPropertyPane(state.LoggerType);
    engine.ConfigRead();
  }
  Finish(engine, Exchange::Mode, true);
}

// ---- delete --------------------------------------------------------------------------------

void LoggerEngine::DeleteCommand() {
  if (!state_.Connected) return;
  const int type = state_.LoggerType;
  const std::uint16_t model = data_.identity.ModelCode;
  const std::uint8_t withCode[3] = {0x01, settings_.DeleteCode[0], settings_.DeleteCode[1]};
  auto ask = [&](const char* question) {
    if (op_.Question(question, "Delete")) return true;
    op_.ExchangeFinished(Exchange::Delete, false);
    return false;
  };
  constexpr const char* kAskLower = "Do you want to delete all logs from memory?";
  constexpr const char* kAskUpper = "Do you want to Delete all logs from memory?";

  if (OneOf(type, {12, 17, 7, 8})) {
    if (!ask(kAskLower)) return;
    if (OneOf(type, {7, 8})) {
      StageRequest(0x72, withCode);
    } else {
      StageRequest(0x72);
    }
    rx_.length = 0;
    SendAndWait(0x73, 1300, 0);
    return;
  }
  if (OneOf(type, {21, 19, 2, 3, 4, 5, 6, 16, 18})) {
    if (!ask(kAskUpper)) return;
    if (type == 21) {
      StageRequest(0x72, withCode);
    } else if (type == 19) {
      StageRequest(0x72);
    } else {
      StageRequest(0x59);
    }
    SendAndWait(0x5A, 2600, 2);
    return;
  }
  // Every other type: the Auto delete, repeated until the logger answers.
  if (OneOf(model, {32, 40, 41, 50, 51, 53})) {
    if (!ask(kAskUpper)) return;
  } else {
    switch (op_.AskDeleteKind()) {
      case LogKindChoice::Auto:
        break;
      case LogKindChoice::Manu:
        DeleteManuCommand();
        return;
      case LogKindChoice::Cancel:
        op_.ExchangeFinished(Exchange::Delete, false);
        return;
    }
  }
  StageRequest(OneOf(model, {50, 51, 53}) ? 0x72 : 0x59);
  rx_.length = 0;
  SendStaged();
  state_.RetryCount = -1;
  timers_.Start(TimerId::Command, 1300);
  state_.StatusPrompt = "Delete Auto-logs, please wait...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void LoggerEngine::DeleteManuCommand() {
  if (!state_.Connected) return;
  StageRequest(0x5D);
  rx_.length = 0;
  SendStaged();
  timers_.Start(TimerId::Command, 1300);
  state_.RetryCount = 2;
  state_.StatusPrompt = "Delete Manu-logs...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void OnDeleteReply5A(LoggerEngine& engine) {
  const int type = TypeOf(engine);
  const std::uint8_t staged = StagedCommand(engine);
  // The KD50, KD21 and some GAS loggers answer their download request 0x59 with 0x5A too.
  const bool announcing = type == 7 || type == 21 ||
                          (type == 19 && OneOf(engine.Data().identity.ModelCode, {70, 71, 72}));
  if (staged == 0x59 && announcing) {
    OnAvailabilityReply(engine);
    return;
  }
  if (staged != 0x59 && staged != 0x72) return;
  engine.StopWaiting();
  const bool ok = StatusOf(engine) == 1;
  IOperator& op = engine.Operator();
  struct BoxTexts {
    std::initializer_list<int> types;
    const char* success;
    const char* failure;
  };
  static const BoxTexts kBoxes[] = {
      {{2, 16}, "Success!", "COMM error!"},
      {{3}, "Successfully to delete all the logs from the logger.", "Communication errorr, code 03."},
      {{4}, "Successfully to delete all the logs from the logger.",
       "Failed to delete the logs from the logger. Please try again."},
      {{5, 6, 18}, "Succeeded to delete old logs.", "Communication errorr, code 07."},
  };
  for (const BoxTexts& row : kBoxes) {
    if (!OneOf(type, row.types)) continue;
    op.MessageBox(ok ? row.success : row.failure);
    engine.State().PendingCommand = 0;
    Finish(engine, Exchange::Delete, ok);
    return;
  }
  // The PV608 family and the rest: a status reply of any other length says nothing.
  if (Reply(engine).size() != kStatusReplyLength) {
    Finish(engine, Exchange::Delete, false);
    return;
  }
  op.MessageDialog(ok ? "\r\nSuccess." : "\r\n004 Failed, please try again.");
  Finish(engine, Exchange::Delete, ok);
}

void OnDeleteReply73(LoggerEngine& engine) {
  // Always stopped: a timer left running would repeat the delete and then give up on the
  // connection although the logger answered.
  engine.StopWaiting();
  const int type = TypeOf(engine);
  const bool ok = StatusOf(engine) == 1;
  IOperator& op = engine.Operator();
  if (type == 13) {
    if (Reply(engine).size() != kStatusReplyLength) return;
    op.MessageDialog(ok ? "\r\nSuccess." : "\r\n004 Failed, please try again.");
  } else if (type == 7) {
    op.MessageBox(ok ? "Succeeded to delete old logs." : "Communication errorr, code 11.");
  } else {
    op.MessageDialog(ok ? "Success." : "Failed, please try again.");
  }
  engine.State().PendingCommand = 0;
  Finish(engine, Exchange::Delete, ok);
}

// ---- 0x5E: Delete MANU, or the PV270 chain ---------------------------------------------------

void OnReply5E(LoggerEngine& engine) {
  const int type = TypeOf(engine);
  ConnectionState& state = engine.State();
  if (type == 2) {
    if (state.SyncStage == 2 && StatusReplyOk(engine)) {
      engine.StopWaiting();
      engine.Operator().ShowCommProgress("Success to setup refresh interval! Begin to setup time ......");
      SendTimeFrame(engine);
    }
    return;
  }
  engine.StopWaiting();
  const auto reply = Reply(engine);
  if (reply.size() != kStatusReplyLength) {
    engine.Operator().MessageDialog("\r\n007: Failed, please try again.");
    Finish(engine, Exchange::Delete, false);
    return;
  }
  const bool ok = StatusOf(engine) == 1;
  engine.Operator().MessageDialog(ok ? "\r\nSuccess." : "\r\n006: Failed, please try again.");
  Finish(engine, Exchange::Delete, ok);
}

// ---- clock ---------------------------------------------------------------------------------

void LoggerEngine::SyncTime() {
  if (!state_.Connected) return;
  SendTimeFrame(*this);
}

void OnTimeReply(LoggerEngine& engine) {
  const int type = TypeOf(engine);
  // Types whose 0x5C is a manual download answer the clock the same way only after 0x5B.
  if (OneOf(type, {1, 19, 21}) && StagedCommand(engine) != 0x5B) return;
  engine.StopWaiting();
  engine.State().PendingCommand = 0;
  const bool ok = StatusOf(engine) == 1;
  IOperator& op = engine.Operator();
  if (type == 2) {
    if (engine.State().SyncStage == 2 && ok) {
      op.MessageBox(
          "Success to synchronize all the configuration (including time),logger is ready to "
          "start,Open the logger begin log!");
      Finish(engine, Exchange::ConfigWrite, true);
    } else {
      op.MessageBox("COMM error!");
      Finish(engine, Exchange::ConfigWrite, false);
    }
    return;
  }
  struct TimeTexts {
    std::initializer_list<int> types;
    const char* success;
    const char* failure;
  };
  static const TimeTexts kTexts[] = {
      {{3}, "Successfully set the logger time.", "Communication errorr, code 04."},
      {{4}, "Successfully set the logger time.", "Failed to synchronize time to the logger."},
      {{16}, "Success to setup time!", "COMM error!"},
  };
  const char* success = "Succeeded to setup logger time.";
  const char* failure = "Failed to synchronize time to the logger.";
  for (const TimeTexts& row : kTexts) {
    if (OneOf(type, row.types)) {
      success = row.success;
      failure = row.failure;
    }
  }
  op.MessageBox(ok ? success : failure);
  // After a PV9000 write the clock frame finishes the write.
  const bool endsWrite = engine.State().WriteEndsWithClock;
  engine.State().WriteEndsWithClock = false;
  Finish(engine, endsWrite ? Exchange::ConfigWrite : Exchange::Time, ok);
}

// ---- calibration and adjustment ------------------------------------------------------------

namespace {
// The password dialog guards a service function; closing it without "Validate" is a refusal.
bool Unlock(LoggerEngine& engine, bool& unlocked, const PasswordSetting& expected) {
  if (unlocked) return true;
  const std::optional<std::string> entered = engine.Operator().AskPassword();
  if (!entered) return false;
  if (!expected.Matches(*entered)) {
    engine.Operator().MessageBox("Invalid management password");
    return false;
  }
  unlocked = true;
  return true;
}
}  // namespace

void LoggerEngine::CalibrationReadCommand() {
  if (!state_.Connected) return;
  if (!Unlock(*this, calibrationReadUnlocked_, settings_.ExpectedManagementPassword)) {
    op_.ExchangeFinished(Exchange::Calibration, false);
    return;
  }
  rx_.length = 0;
  BuildCalibrationRead(data_.identity.LoggerId, tx_);
  SendStaged();
  state_.PendingCommand = 0x11;
}

void LoggerEngine::CalibrationSyncCommand() {
  if (!state_.Connected) return;
  if (!Unlock(*this, calibrationSyncUnlocked_, settings_.CalibrationSyncPassword)) {
    op_.ExchangeFinished(Exchange::Calibration, false);
    return;
  }
  BuildCalibrationWrite(data_.identity.LoggerId, calibration_, tx_);
  SendStaged();
  state_.PendingCommand = 0x13;
}

void LoggerEngine::AdjustmentWrite(std::span<const float> values, const std::string& password) {
  if (!state_.Connected) return;
  if (!settings_.AdjustPassword.Matches(password)) {
    op_.MessageBox("password error.");
    op_.ExchangeFinished(Exchange::Adjustment, false);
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
  if (engine.State().PendingCommand != 0x11) return;
  engine.State().PendingCommand = 0;
  const bool ok = ParseCalibrationReply(Reply(engine), engine.Calibration());
  engine.Operator().CalibrationUpdated(ok ? "" : "Failed!");
  Finish(engine, Exchange::Calibration, ok);
}

void OnCalibrationWritten(LoggerEngine& engine) {
  const bool ok = StatusOf(engine) == 1;
  if (OneOf(TypeOf(engine), {5, 6})) {
    engine.StopWaiting();
    if (ok) {
      engine.State().PendingCommand = 0;
      engine.Operator().MessageBox("Succeeded adjust kd10");
    } else {
      engine.Operator().MessageBox("Communication errorr, code 07.");
    }
    Finish(engine, Exchange::Adjustment, ok);
    return;
  }
  engine.State().PendingCommand = 0;
  engine.Operator().CalibrationUpdated(ok ? "Success!" : "Failed!");
  Finish(engine, Exchange::Calibration, ok);
}

}  // namespace datrel
