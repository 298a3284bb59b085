// Auxiliary setups: one request and one reply each, the records kept by the r.engine.
#include "protocol/aux_setup_exchange.h"

#include <array>
#include <string>
#include <vector>

#include "families/registry.h"
#include "protocol/engine.h"
#include "protocol/exchanges.h"

namespace datrel {

namespace {

constexpr int kAuxReplyMs = 1300;
// Like every other single-reply request, two re-sends before the timeout gives up.
constexpr int kAuxRetries = 2;
// Data byte of the GSM read request; the other reads are sent without data.
constexpr std::array<std::uint8_t, 1> kMarker{0x01};

constexpr const char* kGprsReadFailed = "\r\nFailed to get GPRS setup information. Please try again!";
constexpr const char* kCode13 = "Communication errorr, code 13.";

// The connected logger's channels take their unit texts again, so the next download carries
// the new user unit symbols. A log already shown keeps the units it was recorded with.
void RefreshUnitTexts(LogDataSet& data) {
  for (std::size_t ch = 0; ch < data.ChannelCount && ch < kMaxChannels; ++ch) {
    data.SetChannelUnit(data.channels[ch].UnitCode, ch);
  }
}

// What one setup sends, waits for and tells; the replies are the requests' commands + 1.
struct AuxSetupRow {
  std::uint8_t readCommand;
  std::uint8_t writeCommand;
  bool readCarriesMarker;
  // The KD21 channel exchange leaves PendingCommand as it was; the others wait for the reply's.
  bool waitsForReplyCommand;
  int writeReplyMs;            // 0: the write's answer is awaited without a timer
  const char* readPrompt;      // the communication window's prompt while the read runs
  const char* readFailed;      // nullptr: a reply that cannot be read is dropped, the timer asks again
  const char* writeSucceeded;  // nullptr: any answer is success, noted "Sync OK."
  const char* writeFailed;
  // The reply's fields into the records.
  AuxReply (*takeReply)(std::span<const std::uint8_t> reply, AuxSetups& aux, LogDataSet& data);
  // The form into the records: why the write is refused, or empty.
  std::string (*takeForm)(const AuxForm& form, AuxSetups& aux, LogDataSet& data);
  std::vector<std::uint8_t> (*writeData)(const AuxSetups& aux, const LogDataSet& data);
};

// By AuxSetupKind.
constexpr AuxSetupRow kAuxSetups[] = {
    {0x8A, 0x80, true, true, kAuxReplyMs, nullptr,
     "\r\nFailed to get GSM setup information. Please try again!",
     "Succeeded to setup mobile number.", "Communication errorr, code 12.",
     [](std::span<const std::uint8_t> reply, AuxSetups& aux, LogDataSet&) {
       return ParseGsmReply(reply, aux.Gsm);
     },
     [](const AuxForm& form, AuxSetups& aux, LogDataSet&) {
       return TakeGsmForm(std::get<GsmForm>(form), aux.Gsm);
     },
     [](const AuxSetups& aux, const LogDataSet&) { return GsmWriteData(aux.Gsm); }},
    {0x8E, 0x8C, false, true, kAuxReplyMs, nullptr, kGprsReadFailed, "Succeeded to setup GPRS.",
     kCode13,
     [](std::span<const std::uint8_t> reply, AuxSetups& aux, LogDataSet&) {
       return ParseGprsReply(reply, aux.Gprs);
     },
     [](const AuxForm& form, AuxSetups& aux, LogDataSet&) {
       TakeGprsForm(std::get<GprsForm>(form), aux.Gprs);
       return std::string();
     },
     [](const AuxSetups& aux, const LogDataSet&) { return GprsWriteData(aux.Gprs); }},
    {0x84, 0x82, false, true, kAuxReplyMs, nullptr, kGprsReadFailed, "Succeeded to setup GPRS.",
     kCode13,
     [](std::span<const std::uint8_t> reply, AuxSetups& aux, LogDataSet&) {
       return ParseGprsTextReply(reply, aux.Gprs);
     },
     [](const AuxForm& form, AuxSetups& aux, LogDataSet&) {
       TakeGprsTextForm(std::get<GprsTextForm>(form), aux.Gprs);
       return std::string();
     },
     [](const AuxSetups& aux, const LogDataSet&) { return GprsTextWriteData(aux.Gprs); }},
    {0x69, 0x6D, false, false, 2600, nullptr,
     "\r\nFailed to get kd21 setup information. Please try again!",
     "Succeeded to setup kd21 channels setup.", kCode13,
     [](std::span<const std::uint8_t> reply, AuxSetups& aux, LogDataSet& data) {
       const AuxReply result = ParseChannelsReply(reply, aux.CurrentInput, data.userUnits);
       if (result == AuxReply::Ok) RefreshUnitTexts(data);
       return result;
     },
     [](const AuxForm& form, AuxSetups& aux, LogDataSet& data) {
       std::string refusal = TakeChannelsForm(std::get<ChannelsForm>(form), aux.CurrentInput, data.userUnits);
       RefreshUnitTexts(data);  // the symbols are taken even when the write is refused
       return refusal;
     },
     [](const AuxSetups& aux, const LogDataSet& data) {
       return ChannelsWriteData(aux.CurrentInput, data.userUnits);
     }},
    {0xA6, 0xA4, false, true, 0, "Read KD22-VA configuration...", nullptr, nullptr, nullptr,
     [](std::span<const std::uint8_t> reply, AuxSetups& aux, LogDataSet& data) {
       // The status byte says nothing here.
       return ParseUniversalReply(reply, aux.Universal, data);
     },
     [](const AuxForm& form, AuxSetups& aux, LogDataSet& data) {
       TakeUniversalForm(std::get<UniversalForm>(form), aux.Universal, data);
       return std::string();
     },
     [](const AuxSetups& aux, const LogDataSet& data) { return UniversalWriteData(aux.Universal, data); }},
};
static_assert(std::size(kAuxSetups) == std::variant_size_v<AuxForm>);

const AuxSetupRow& RowOf(AuxSetupKind setup) { return kAuxSetups[static_cast<std::size_t>(setup)]; }

bool StatusOk(const ReplyContext& r) {
  const auto reply = r.reply;
  return reply.size() > kDataOffset && reply[kDataOffset] == 1;
}

// Stages `command` with `data`, sends it and waits `replyMs` for the answer as the setup does.
void Request(const ReplyContext& r, const AuxSetupRow& row, std::uint8_t command,
             std::span<const std::uint8_t> data, int replyMs, Exchange exchange) {
  r.steps.BeginExchange(exchange);
  r.steps.StageRequest(command, data);
  if (replyMs == 0) {
    r.steps.SendStaged();
    r.state.PendingCommand = command + 1;
  } else if (row.waitsForReplyCommand) {
    r.steps.SendAndWait(command + 1, replyMs, kAuxRetries);
  } else {
    r.steps.SendStaged();
    r.state.RetryCount = kAuxRetries;
    r.timers.Start(TimerId::Command, replyMs);
  }
}

}  // namespace

void LoggerEngine::AuxReadCommand(AuxSetupKind setup) {
  if (!state_.Connected) return;
  const AuxSetupRow& row = RowOf(setup);
  Request(Context(), row, row.readCommand,
          row.readCarriesMarker ? std::span<const std::uint8_t>(kMarker) : std::span<const std::uint8_t>(),
          kAuxReplyMs, Exchange::AuxRead);
  aux_.ReadOutstanding = true;
  if (row.readPrompt != nullptr) {
    state_.StatusPrompt = row.readPrompt;
    op_.ShowCommProgress(state_.StatusPrompt);
  }
}

void LoggerEngine::AuxWriteCommand(const AuxForm& form) {
  if (!state_.Connected) return;
  const AuxSetupRow& row = RowOf(KindOf(form));
  if (const std::string refusal = row.takeForm(form, aux_, data_); !refusal.empty()) {
    op_.MessageBox(refusal);
    FinishExchange(Exchange::AuxWrite, Status::Failed(FailureKind::Refused, refusal));
    return;
  }
  Request(Context(), row, row.writeCommand, row.writeData(aux_, data_), row.writeReplyMs,
          Exchange::AuxWrite);
}

void OnAuxRead(const ReplyContext& r, AuxSetupKind setup) {
  const AuxSetupRow& row = RowOf(setup);
  const AuxReply result = row.takeReply(r.reply, r.engine.Aux(), r.log);
  if (row.readFailed == nullptr) {
    // A reply too short for the fields is dropped like a damaged one.
    if (result != AuxReply::Ok) return;
    r.steps.StopWaiting();
    r.engine.Aux().ReadOutstanding = false;
    r.op.AuxSetupUpdated(setup, "Read OK.");
    r.steps.FinishExchange(Exchange::AuxRead, Status::Done());
    return;
  }
  r.steps.StopWaiting();
  r.engine.Aux().ReadOutstanding = false;
  r.state.PendingCommand = 0;
  // The record is filled, or the failure text shown in the message dialog.
  if (result == AuxReply::Ok) {
    r.op.AuxSetupUpdated(setup, "");
  } else {
    r.op.MessageDialog(row.readFailed);
  }
  r.steps.FinishExchange(Exchange::AuxRead, result == AuxReply::Ok        ? Status::Done()
                                       : result == AuxReply::Refused ? AnswerStatus(false, row.readFailed)
                                                                     : UnusableReply(row.readFailed));
}

void OnAuxWritten(const ReplyContext& r, AuxSetupKind setup) {
  const AuxSetupRow& row = RowOf(setup);
  r.steps.StopWaiting();
  if (row.writeSucceeded == nullptr) {
    r.op.AuxSetupUpdated(setup, "Sync OK.");
    r.steps.FinishExchange(Exchange::AuxWrite, Status::Done());
    return;
  }
  // Status 1 is success; the result goes into a message box.
  const bool ok = StatusOk(r);
  r.op.MessageBox(ok ? row.writeSucceeded : row.writeFailed);
  r.state.PendingCommand = 0;
  r.steps.FinishExchange(Exchange::AuxWrite, AnswerStatus(ok, row.writeFailed));
}

void StartAutomaticAuxRead(const ReplyContext& r, std::size_t replyLength) {
  ConnectionState& state = r.state;
  const AutoAuxRead read = TypeRowOf(state.LoggerType).autoAuxRead;
  if (read == AutoAuxRead::ChannelsAfterLongReply && replyLength == 98) {
    r.engine.AuxReadCommand(AuxSetupKind::Channels);
  } else if (read == AutoAuxRead::UniversalOnFirstRead && state.FirstReadPending) {
    state.FirstReadPending = false;
    r.engine.AuxReadCommand(AuxSetupKind::Universal);
  }
}

}  // namespace datrel
