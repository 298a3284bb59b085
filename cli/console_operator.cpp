#include "cli/console_operator.h"

namespace datrel {

std::string ConsoleText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void ConsoleOperator::Show(const std::string& text) {
  ++messages_;
  std::fprintf(out_, "%s\n", ConsoleText(text).c_str());
  std::fflush(out_);
}

bool ConsoleOperator::MessageDialog(const std::string& text) {
  Show(text);
  return answerYes_;
}

void ConsoleOperator::MessageBox(const std::string& text) { Show(text); }

bool ConsoleOperator::Question(const std::string& text, const std::string&) {
  Show(text);
  return answerYes_;
}

LogKindChoice ConsoleOperator::AskDeleteKind() {
  Show("Please make sure to delete the logs from the logger.");
  return answerYes_ ? logKind : LogKindChoice::Cancel;
}

LogKindChoice ConsoleOperator::AskDownloadKind() {
  // Downloading changes nothing on the logger: no confirmation is needed.
  return logKind;
}

void ConsoleOperator::LogSaved(const std::string& path) { savedPath = path; }

// The message dialog already said the save failed; the reason goes with the diagnostics.
void ConsoleOperator::SaveFailed(const std::string& reason) {
  std::fprintf(err_, "%s\n", ConsoleText(reason).c_str());
}

void ConsoleOperator::ProgressUpdate(const std::string& text, bool final) {
  if (final) {
    Show(text);
  } else {
    std::fprintf(err_, "%s\n", ConsoleText(text).c_str());
  }
}

void ConsoleOperator::ShowCommProgress(const std::string& prompt) {
  std::fprintf(err_, "%s\n", ConsoleText(prompt).c_str());
}

void ConsoleOperator::Trace(TraceDirection direction, std::span<const std::uint8_t> bytes) {
  const char* label = direction == TraceDirection::Write  ? "Write"
                      : direction == TraceDirection::Read ? "Read"
                                                          : "PortError";
  std::fprintf(err_, "%s %zu:", label, bytes.size());
  for (std::uint8_t b : bytes) std::fprintf(err_, " %02x", b);
  std::fprintf(err_, "\n");
}

}  // namespace datrel
