// The operator of datrel-cli: texts for the operator go to standard output, passing progress
// to standard error; questions are answered by --yes.
#pragma once

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/engine_interfaces.h"
#include "session/transfer_meter.h"

namespace datrel {

// "\r\n" (and a lone "\r") become plain line breaks.
std::string ConsoleText(const std::string& text);

// A row's 14-digit sample time as "YYYY-MM-DD hh:mm:ss", escaped as every text from a file is.
std::string SampleTimeText(std::string_view time);

// The download's bar on a terminal: "[#####---------------]  25% package 12 of 48, ...", cut
// to `columns` less one so that it never wraps.
std::string ProgressBarLine(const TransferEstimate& estimate, const std::string& description,
                            std::size_t columns);

// How a download's progress reaches standard error: a bar redrawn in place on a terminal, the
// progress texts line by line otherwise (a log file or a pipe keeps every line).
struct ProgressStyle {
  bool bar = false;
  std::size_t columns = 80;
  // Seconds on a steady clock; tests pass their own.
  std::function<double()> seconds;
};

// The style for the process's standard error.
ProgressStyle ProgressStyleOfStandardError();

// While it lives, SIGINT and SIGTERM only note that the user wants the running work stopped, so
// that work without an event loop (an export) can stop at its next step and clean up; the
// previous handlers come back afterwards. One at a time.
class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
  bool Requested() const;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

class ConsoleOperator : public IOperator {
 public:
  ConsoleOperator(std::FILE* out, std::FILE* err, bool answerYes, ProgressStyle style = {});

  // Once a command has what it came for, later questions (a delete offered after a write)
  // are answered No.
  void StopAnsweringYes() { answerYes_ = false; }
  bool traceOn = false;
  // Put before every line, so that the lines of loggers handled at the same time can be told apart.
  std::string linePrefix;

  // A script answers at once: the answers are given inside the calls.
  void MessageDialog(const std::string& text) override;
  void Ask(const std::string& text, Answer<bool> answered) override;
  void MessageBox(const std::string& text) override;
  void Question(const std::string& text, const std::string& caption, Answer<bool> answered) override;
  void OfferDelete(const std::string& text, Answer<bool> answered) override;
  void AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) override;
  void AskDownloadKind(Answer<LogKindChoice> answered) override;
  void OpenProgressDialog(const std::string& text) override;
  void LogSaved(const std::string& path) override;
  void SaveFailed(const std::string& reason) override;
  void LogChanged() override {}
  void AskPassword(Answer<std::optional<std::string>> answered) override { answered(std::nullopt); }
  void RefreshPane(ConfigFamily) override {}
  void CalibrationUpdated(const std::string&) override {}
  // The session waits for the ends; nothing is printed for them.
  void ExchangeFinished(Exchange, const Status&) override {}
  // The dialogs' notes ("Read OK.") are printed while a command stands in for the dialog.
  void AuxSetupUpdated(AuxSetupKind, const std::string& note) override {
    if (auxDialogOpen && !note.empty()) Show(note);
  }
  bool auxDialogOpen = false;
  void ProgressUpdate(const std::string& text, bool final) override;
  void DownloadProgressed(const TransferProgress& progress) override;
  void RealtimeProgressed(std::uint32_t rows, const LocalTime& nextSample) override;
  void ShowCommProgress(const std::string& prompt) override;
  void HideCommProgress() override {}
  void ShowPropertyPane(int) override {}
  void Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) override;
  void StatusPane(int, const std::string&) override {}
  void ConnectionChanged(bool) override {}
  void ConnectFinished(ConnectOutcome) override {}

  int MessagesShown() const { return messages_; }
  // The answer of the "Download Logs" dialog: Auto, or Manu for the manual logs.
  LogKindChoice logKind = LogKindChoice::Auto;
  // The answer of the "Delete" dialog with --yes; only a command that deletes sets it.
  LogKindChoice deleteKind = LogKindChoice::Cancel;
  std::string savedPath;

 private:
  void Show(const std::string& text);
  // Each line of `text` (after ConsoleText) with the prefix.
  void PrintLines(std::FILE* to, const std::string& text);
  // The bar's line is cleared before anything else is written.
  void ClearBar();
  void DrawBar();

  std::FILE* out_;
  std::FILE* err_;
  bool answerYes_;
  int messages_ = 0;
  ProgressStyle style_;
  TransferMeter meter_;
  TransferProgress lastProgress_;
  TransferEstimate lastEstimate_;
  double lastDrawn_ = -1;
  bool barShown_ = false;
};

}  // namespace datrel
