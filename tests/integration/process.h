// Starting the project's programs from tests: run to completion, or keep one running.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace datrel::test {

struct ProcessResult {
  int exitCode = -1;  // -1: killed after the deadline
  std::string out;
  std::string err;
};

// Where the program's standard error goes: a pipe, or a terminal (a pseudo-terminal), for what
// a program draws only there.
enum class ErrorOutput { Pipe, Terminal };

// The text after `key` on each line of `text` that starts with it ("Done: ", "Saved: ").
std::vector<std::string> LinesAfter(const std::string& text, const std::string& key);

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {},
                         std::chrono::seconds deadline = std::chrono::seconds(60),
                         ErrorOutput errorOutput = ErrorOutput::Pipe);

// A program that runs beside the test, e.g. the emulator; ended with SIGTERM on destruction.
class BackgroundProcess {
 public:
  // Its standard error goes where the test's goes, or is read with its output, in order.
  enum class Streams { OutputOnly, ErrorWithOutput };
  explicit BackgroundProcess(const std::vector<std::string>& argv, Streams streams = Streams::OutputOnly,
                             const std::vector<std::string>& extraEnv = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // The next line of its standard output, or "" when none came before the deadline.
  std::string ReadLine(std::chrono::seconds deadline = std::chrono::seconds(10));
  // What it wrote and was not read yet, up to the end of its output (or the deadline).
  std::string ReadRest(std::chrono::seconds deadline = std::chrono::seconds(10));
  // Sends SIGTERM and waits; returns the exit code (-1 if it had to be killed).
  int Stop();
  // Sends `signal` and waits up to `deadline` for the exit; its output can still be read.
  // Returns the exit code, -1 when it did not exit by itself.
  int SignalAndWait(int signal, std::chrono::seconds deadline = std::chrono::seconds(10));

 private:
  // Appends what the process wrote next to the buffer; false at the end of its output or the
  // deadline.
  bool ReadMore(std::chrono::steady_clock::time_point end);

  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string buffered_;
};

}  // namespace datrel::test
