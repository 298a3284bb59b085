// Auxiliary setups: one request and one reply each, the records kept by the engine.
#include "protocol/aux_setup_exchange.h"

#include <array>

#include "families/registry.h"
#include "protocol/engine.h"
#include "protocol/exchanges.h"

namespace datrel {

namespace {

constexpr int kAuxReplyMs = 1300;
// Twice kAuxReplyMs, and used for the channel write alone; the channel read waits the shorter
// time.
constexpr int kChannelsWriteReplyMs = 2600;
// Like every other single-reply request, two re-sends before the timeout gives up.
constexpr int kAuxRetries = 2;
// Data byte of the GSM read request; the other reads are sent without data.
constexpr std::array<std::uint8_t, 1> kMarker{0x01};

// Where a pending command is set, the awaited reply is the request code plus one: 0x8A waits for
// 0x8B, 0x80 for 0x81. A new code must keep that relation.
constexpr std::uint8_t kGsmRead = 0x8A;
constexpr std::uint8_t kGsmWrite = 0x80;
constexpr std::uint8_t kGprsRead = 0x8E;
constexpr std::uint8_t kGprsWrite = 0x8C;
constexpr std::uint8_t kGprsTextRead = 0x84;
constexpr std::uint8_t kGprsTextWrite = 0x82;
constexpr std::uint8_t kChannelsRead = 0x69;
constexpr std::uint8_t kChannelsWrite = 0x6D;
constexpr std::uint8_t kUniversalRead = 0xA6;
constexpr std::uint8_t kUniversalWrite = 0xA4;

constexpr const char* kGsmReadFailed = "\r\nFailed to get GSM setup information. Please try again!";
constexpr const char* kGprsReadFailed = "\r\nFailed to get GPRS setup information. Please try again!";
constexpr const char* kChannelsReadFailed =
    "\r\nFailed to get kd21 setup information. Please try again!";

// A span borrows the receive buffer without copying it, so a reply has to be parsed before the
// buffer is filled again.
std::span<const std::uint8_t> Reply(LoggerEngine& engine) { return Inside(engine).RxBuffer().view(); }

// A reply too short to hold the status byte counts as a failure, as does a status other than 1;
// the size test must come before the index.
bool StatusOk(LoggerEngine& engine) {
  const auto reply = Reply(engine);
  return reply.size() > kDataOffset && reply[kDataOffset] == 1;
}

// Stages `command` with `data` and waits for `pending`; a read is noted as outstanding.
void Request(LoggerEngine& engine, std::uint8_t command, std::span<const std::uint8_t> data,
             std::uint8_t pending, bool read) {
  // The exchange kind chosen here must match the one given to FinishExchange in ReadDone or
  // WriteDone.
  Inside(engine).BeginExchange(read ? Exchange::AuxRead : Exchange::AuxWrite);
  Inside(engine).StageRequest(command, data);
  Inside(engine).SendAndWait(pending, kAuxReplyMs, kAuxRetries);
  if (read) engine.Aux().ReadOutstanding = true;
}

// A read reply: the record is filled, or the failure text shown in the message dialog.
void ReadDone(LoggerEngine& engine, AuxReply result, AuxSetupKind setup, const char* failure) {
  // The caller has already stopped the wait and parsed the reply. The outstanding flag and
  // PendingCommand are cleared before the operator is told and the exchange finished, so code
  // reached from those calls sees this read as over.
  engine.Aux().ReadOutstanding = false;
  Inside(engine).State().PendingCommand = 0;
  if (result == AuxReply::Ok) {
    Inside(engine).Operator().AuxSetupUpdated(setup, "");
  } else {
    Inside(engine).Operator().MessageDialog(failure);
  }
  // Both failures show the same dialog, but the status keeps them apart: a refusal by the logger
  // becomes an AnswerStatus, while other results are reported as an unusable reply.
  Inside(engine).FinishExchange(Exchange::AuxRead, result == AuxReply::Ok      ? Status::Done()
                                           : result == AuxReply::Refused ? AnswerStatus(false, failure)
                                                                         : UnusableReply(failure));
}

// A write reply: status 1 is success; the result goes into a message box.
void WriteDone(LoggerEngine& engine, const char* success, const char* failure) {
  // Write handlers rely on this call to end the wait, whereas read handlers stop it themselves
  // before ReadDone.
  Inside(engine).StopWaiting();
  // The status is read once, before the message box, so the text shown and the reported result
  // agree.
  const bool ok = StatusOk(engine);
  Inside(engine).Operator().MessageBox(ok ? success : failure);
  Inside(engine).State().PendingCommand = 0;
  Inside(engine).FinishExchange(Exchange::AuxWrite, AnswerStatus(ok, failure));
}

// Ends a write whose form was rejected, before BeginExchange was called or a request staged; the
// logger receives nothing, yet FinishExchange still reports a result.
void RefuseWrite(LoggerEngine& engine, const std::string& text) {
  Inside(engine).Operator().MessageBox(text);
  Inside(engine).FinishExchange(Exchange::AuxWrite, Status::Failed(FailureKind::Refused, text));
}

// The connected logger's channels take their unit texts again, so the next download carries
// the new user unit symbols. A log already shown keeps the units it was recorded with.
void RefreshUnitTexts(LoggerEngine& engine) {
  LogDataSet& data = engine.Data();
  // Bounded by kMaxChannels as well, so a larger ChannelCount does not carry the index past that
  // limit. Setting the same UnitCode again is what renews the text.
  for (std::size_t ch = 0; ch < data.ChannelCount && ch < kMaxChannels; ++ch) {
    data.SetChannelUnit(data.channels[ch].UnitCode, ch);
  }
}

}  // namespace

// ---- GSM -------------------------------------------------------------------------------------

void LoggerEngine::GsmReadCommand() {
  // Without a connection the command returns silently: no message is shown and FinishExchange is
  // not called. The other commands here do the same.
  if (!state_.Connected) return;
  Request(*this, kGsmRead, kMarker, kGsmRead + 1, true);
}

void LoggerEngine::GsmWriteCommand(const GsmForm& form) {
  if (!state_.Connected) return;
  // The form goes into the stored record first and the request data is built from that record, so
  // this order matters. An empty text means the form was accepted.
  if (const std::string refusal = TakeGsmForm(form, aux_.Gsm); !refusal.empty()) {
    RefuseWrite(*this, refusal);
    return;
  }
  Request(*this, kGsmWrite, GsmWriteData(aux_.Gsm), kGsmWrite + 1, false);
}

void OnGsmRead(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  // The parser runs as an argument, so the record is filled before ReadDone announces the update.
  // The wait is already stopped, so an unusable reply ends the read instead of being asked for
  // again.
  ReadDone(engine, ParseGsmReply(Reply(engine), engine.Aux().Gsm), AuxSetupKind::Gsm,
           kGsmReadFailed);
}

void OnGsmWritten(LoggerEngine& engine) {
  WriteDone(engine, "Succeeded to setup mobile number.", "Communication errorr, code 12.");
}

// ---- GPRS ------------------------------------------------------------------------------------

void LoggerEngine::GprsReadCommand() {
  if (!state_.Connected) return;
  Request(*this, kGprsRead, {}, kGprsRead + 1, true);
}

void LoggerEngine::GprsWriteCommand(const GprsForm& form) {
  if (!state_.Connected) return;
  // Taking this form gives no refusal text to check, so the request follows directly.
  TakeGprsForm(form, aux_.Gprs);
  Request(*this, kGprsWrite, GprsWriteData(aux_.Gprs), kGprsWrite + 1, false);
}

void LoggerEngine::GprsTextReadCommand() {
  if (!state_.Connected) return;
  Request(*this, kGprsTextRead, {}, kGprsTextRead + 1, true);
}

void LoggerEngine::GprsTextWriteCommand(const GprsTextForm& form) {
  if (!state_.Connected) return;
  // The text fields share the aux_.Gprs record with the GPRS setup but travel under their own
  // codes, here 0x82 with 0x83 as the reply.
  TakeGprsTextForm(form, aux_.Gprs);
  Request(*this, kGprsTextWrite, GprsTextWriteData(aux_.Gprs), kGprsTextWrite + 1, false);
}

void OnGprsRead(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  ReadDone(engine, ParseGprsReply(Reply(engine), engine.Aux().Gprs), AuxSetupKind::Gprs,
           kGprsReadFailed);
}

void OnGprsTextRead(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  ReadDone(engine, ParseGprsTextReply(Reply(engine), engine.Aux().Gprs), AuxSetupKind::GprsText,
           kGprsReadFailed);
}

void OnGprsWritten(LoggerEngine& engine) {
  WriteDone(engine, "Succeeded to setup GPRS.", "Communication errorr, code 13.");
}

// ---- KD21 channels ---------------------------------------------------------------------------

void LoggerEngine::ChannelsReadCommand() {
  if (!state_.Connected) return;
  // The channel read leaves PendingCommand as it was.
  BeginExchange(Exchange::AuxRead);
  // These steps do what Request does, except that no pending command is set; retries and timer are
  // therefore set directly, the timer after sending.
  StageRequest(kChannelsRead);
  SendStaged();
  state_.RetryCount = kAuxRetries;
  timers_.Start(TimerId::Command, kAuxReplyMs);
  aux_.ReadOutstanding = true;
}

void LoggerEngine::ChannelsWriteCommand(const ChannelsForm& form) {
  if (!state_.Connected) return;
  // The user units are passed along with the input record because the form changes both, and the
  // write data below is built from both.
  const std::string refusal = TakeChannelsForm(form, aux_.CurrentInput, data_.userUnits);
  RefreshUnitTexts(*this);  // the symbols are taken even when the write is refused
  if (!refusal.empty()) {
    RefuseWrite(*this, refusal);
    return;
  }
  BeginExchange(Exchange::AuxWrite);
  StageRequest(kChannelsWrite, ChannelsWriteData(aux_.CurrentInput, data_.userUnits));
  SendStaged();
  state_.RetryCount = kAuxRetries;
  timers_.Start(TimerId::Command, kChannelsWriteReplyMs);
}

void OnChannelsRead(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  const AuxReply result =
      ParseChannelsReply(Reply(engine), engine.Aux().CurrentInput, engine.Data().userUnits);
  // Done before ReadDone so that the channels already carry the new unit texts when the operator
  // side is told. After a failed parse the texts are not renewed.
  if (result == AuxReply::Ok) RefreshUnitTexts(engine);
  ReadDone(engine, result, AuxSetupKind::Channels, kChannelsReadFailed);
}

void OnChannelsWritten(LoggerEngine& engine) {
  WriteDone(engine, "Succeeded to setup kd21 channels setup.", "Communication errorr, code 13.");
}

// ---- KD22 universal inputs -------------------------------------------------------------------

void LoggerEngine::UniversalReadCommand() {
  if (!state_.Connected) return;
  // The wait is set up first; the progress text is shown only once the request has gone out.
  Request(*this, kUniversalRead, {}, kUniversalRead + 1, true);
  state_.StatusPrompt = "Read KD22-VA configuration...";
  op_.ShowCommProgress(state_.StatusPrompt);
}

void LoggerEngine::UniversalWriteCommand(const UniversalForm& form) {
  if (!state_.Connected) return;
  BeginExchange(Exchange::AuxWrite);
  // The form is taken before the data is built, since UniversalWriteData reads the record and the
  // log data rather than the form.
  TakeUniversalForm(form, aux_.Universal, data_);
  StageRequest(kUniversalWrite, UniversalWriteData(aux_.Universal, data_));
  SendStaged();
  // The logger's answer is awaited without a timer.
  state_.PendingCommand = kUniversalWrite + 1;
}

void OnUniversalRead(LoggerEngine& engine) {
  // The status byte says nothing here; a reply too short for the fields is dropped like a
  // damaged one, and the timer asks again.
  UniversalSetup& setup = engine.Aux().Universal;
  if (ParseUniversalReply(Reply(engine), setup, engine.Data()) != AuxReply::Ok) return;
  // Reached only with a usable reply, so the timer stays active through the early return above and
  // is stopped here.
  Inside(engine).StopWaiting();
  engine.Aux().ReadOutstanding = false;
  Inside(engine).Operator().AuxSetupUpdated(AuxSetupKind::Universal, "Read OK.");
  Inside(engine).FinishExchange(Exchange::AuxRead, Status::Done());
}

void OnUniversalWritten(LoggerEngine& engine) {
  Inside(engine).StopWaiting();
  // The result is passed as text with the setup update, not in a message box as WriteDone does.
  Inside(engine).Operator().AuxSetupUpdated(AuxSetupKind::Universal, "Sync OK.");
  Inside(engine).FinishExchange(Exchange::AuxWrite, Status::Done());
}

// ---- automatic reads -------------------------------------------------------------------------

void StartAutomaticAuxRead(LoggerEngine& engine, std::size_t replyLength) {
  ConnectionState& state = Inside(engine).State();
  const AutoAuxRead read = TypeRowOf(state.LoggerType).autoAuxRead;
  // The logger type's row selects at most one automatic read. The channel read needs a reply
  // length of exactly 98; with another length, such a type starts nothing.
  if (read == AutoAuxRead::ChannelsAfterLongReply && replyLength == 98) {
    engine.ChannelsReadCommand();
  } else if (read == AutoAuxRead::UniversalOnFirstRead && state.FirstReadPending) {
    // Cleared before the read starts, so a later call does not start it again unless the flag is
    // set anew.
    state.FirstReadPending = false;
    engine.UniversalReadCommand();
  }
}

}  // namespace datrel
