/*
 * Turns the engine's calls to its operator into console lines and answers questions inside the
 * same call, without reading input. Messages go through Show and PrintLines, which escape them
 * with ConsoleText before writing; DownloadProgressed feeds the meter and redraws the bar at a
 * limited rate. Both streams may end on one terminal, so the bar has to be cleared before other
 * output, and barShown_ tells whether there is one to clear. The interrupt flag stands apart from
 * the operator: it belongs to the process and is set by a signal handler.
 */
#include "cli/console_operator.h"

#include "base/shown_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace datrel {

namespace {

constexpr std::size_t kBarCells = 20;
// A few redraws a second are enough to read, and cost the transfer nothing.
constexpr double kRedrawSeconds = 0.2;

// A volatile sig_atomic_t is a type that a signal handler may write while the main code reads it.
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void NoteInterrupt(int) { interruptRequested = 1; }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string ProgressBarLine(const TransferEstimate& estimate, const std::string& description,
                            std::size_t columns) {
  std::string line;
  if (estimate.fraction) {
    const double f = std::clamp(*estimate.fraction, 0.0, 1.0);
    // Rounding down keeps the bar from looking full early: 0.25 fills 5 of the 20 cells and shows
    // 25%, 0.999 fills 19 and shows 99%.
    const auto filled = static_cast<std::size_t>(std::floor(f * kBarCells));
    line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(std::floor(f * 100)));
    line += percent;
  } else {
    line = "Downloading: ";
  }
  line += description;
  // With 80 columns at most 79 bytes stay; 0 columns means no cut.
  if (columns > 0 && line.size() > columns - 1) line.resize(columns - 1);
  return line;
}

StopOnInterrupt::StopOnInterrupt() {
  // Cleared before the handlers are set, so an old interrupt does not stop new work and a signal
  // that comes right after is kept.
  interruptRequested = 0;
  struct sigaction note {};
  note.sa_handler = NoteInterrupt;
  sigemptyset(&note.sa_mask);
  sigaction(SIGINT, &note, &previousInt_);
  sigaction(SIGTERM, &note, &previousTerm_);
}

StopOnInterrupt::~StopOnInterrupt() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

bool StopOnInterrupt::Requested() const { return interruptRequested != 0; }

ProgressStyle ProgressStyleOfStandardError() {
  ProgressStyle style;
  style.bar = isatty(STDERR_FILENO) == 1;
  winsize size{};
  // The call can succeed and still report 0 columns; the default of 80 then stays.
  if (style.bar && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    style.columns = size.ws_col;
  }
  return style;
}

ConsoleOperator::ConsoleOperator(std::FILE* out, std::FILE* err, bool answerYes, ProgressStyle style)
    : out_(out), err_(err), answerYes_(answerYes), style_(std::move(style)) {
  if (!style_.seconds) style_.seconds = SteadySeconds;
}

void ConsoleOperator::OpenProgressDialog(const std::string& text) {
  // A new download starts with a fresh meter, and -1 lets its first progress draw at once.
  meter_ = {};
  lastDrawn_ = -1;
  Show(text);
}

void ConsoleOperator::DownloadProgressed(const TransferProgress& progress) {
  const double now = style_.seconds();
  lastProgress_ = progress;
  // The meter takes in the progress even when no bar is drawn, so the estimate does not depend on
  // the redraw rate. After a draw at 10.0 s, a call at 10.1 s only updates it and one at 10.3 s
  // draws again.
  lastEstimate_ = meter_.Update(now, progress);
  if (!style_.bar) return;
  if (lastDrawn_ >= 0 && now - lastDrawn_ < kRedrawSeconds) return;
  lastDrawn_ = now;
  DrawBar();
}

void ConsoleOperator::RealtimeProgressed(std::uint32_t rows, const LocalTime& nextSample) {
  ClearBar();
  PrintLines(err_, "Realtime: " + DescribeRealtime(rows, nextSample));
  std::fflush(err_);
}

void ConsoleOperator::DrawBar() {
  const std::string line =
      ProgressBarLine(lastEstimate_, DescribeTransfer(lastProgress_, lastEstimate_), style_.columns);
  // The carriage return goes back to the line's start and the escape sequence erases what a longer
  // earlier bar left behind.
  std::fprintf(err_, "\r%s\033[K", line.c_str());
  std::fflush(err_);
  barShown_ = true;
}

void ConsoleOperator::ClearBar() {
  if (!barShown_) return;
  std::fprintf(err_, "\r\033[K");
  std::fflush(err_);
  barShown_ = false;
}

std::string ConsoleText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The texts embed what a logger or a file said: only their own line breaks stay.
  std::size_t from = 0;
  // Runs one step past the last character so that the final piece is added too. In "a\r\nb" the
  // "\r" ends "a", the "\n" after it is skipped, and "b" is added at i == 4.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    out += ShownText(std::string_view(text).substr(from, i - from));
    if (i == text.size()) break;
    out.push_back('\n');
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  return out;
}

std::string SampleTimeText(std::string_view t) {
  const auto part = [t](std::size_t at, std::size_t size) {
    // Capping the start keeps substr from throwing on a short time: "2024" gives "2024-- ::".
    return std::string(t.substr(std::min(at, t.size()), size));
  };
  return ShownText(part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2) + " " + part(8, 2) + ":" + part(10, 2) + ":" +
                   part(12, 2));
}

void ConsoleOperator::Show(const std::string& text) {
  ClearBar();
  ++messages_;
  PrintLines(out_, text);
  std::fflush(out_);
}

void ConsoleOperator::PrintLines(std::FILE* to, const std::string& text) {
  const std::string lines = ConsoleText(text);
  if (linePrefix.empty()) {
    std::fprintf(to, "%s\n", lines.c_str());
    return;
  }
  std::size_t from = 0;
  for (;;) {
    // With a prefix, "A\n\nB" prints two prefixed lines, and an empty text prints nothing; without
    // one, an empty text still prints a line break.
    const std::size_t end = lines.find('\n', from);
    // Blank lines only space out a dialog; between other loggers' lines they say nothing.
    if (end != from && from != lines.size()) {
      std::fprintf(to, "%s%s\n", linePrefix.c_str(), lines.substr(from, end - from).c_str());
    }
    if (end == std::string::npos) break;
    from = end + 1;
  }
}

void ConsoleOperator::MessageDialog(const std::string& text) { Show(text); }

void ConsoleOperator::Ask(const std::string& text, Answer<bool> answered) {
  Show(text);
  answered(answerYes_);
}

void ConsoleOperator::MessageBox(const std::string& text) { Show(text); }

void ConsoleOperator::Question(const std::string& text, const std::string&, Answer<bool> answered) {
  Show(text);
  answered(answerYes_);
}

void ConsoleOperator::OfferDelete(const std::string& text, Answer<bool> answered) {
  // --yes confirms the write; a script that wants the logs gone runs delete itself.
  Show(text);
  answered(false);
}

void ConsoleOperator::AskDeleteKind(const std::string& text, Answer<LogKindChoice> answered) {
  Show(text);
  // deleteKind starts as Cancel, so even --yes deletes nothing here until a command has chosen a
  // kind.
  answered(answerYes_ ? deleteKind : LogKindChoice::Cancel);
}

void ConsoleOperator::AskDownloadKind(Answer<LogKindChoice> answered) {
  // Downloading changes nothing on the logger: no confirmation is needed.
  answered(logKind);
}

void ConsoleOperator::LogSaved(const std::string& path) { savedPath = path; }

// The message dialog already said the save failed; the reason goes with the diagnostics.
void ConsoleOperator::SaveFailed(const std::string& reason) {
  ClearBar();
  PrintLines(err_, reason);
}

void ConsoleOperator::ProgressUpdate(const std::string& text, bool final) {
  if (final) {
    Show(text);
  } else if (!style_.bar) {
    PrintLines(err_, text);
  }  // on a terminal the bar says it
}

void ConsoleOperator::ShowCommProgress(const std::string& prompt) {
  ClearBar();
  PrintLines(err_, prompt);
}

void ConsoleOperator::Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) {
  const char* label = direction == TraceDirection::Write  ? "Write"
                      : direction == TraceDirection::Read ? "Read"
                                                          : "PortError";
  ClearBar();
  std::fprintf(err_, "%s%s %zu:", linePrefix.c_str(), label, bytes.size());
  for (std::uint8_t b : bytes) std::fprintf(err_, " %02x", b);
  std::fprintf(err_, "\n");
}

}  // namespace datrel
