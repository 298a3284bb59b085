/*
 * Runs programs for the tests with their output on pipes, either to completion with both streams
 * collected, or beside the test with lines read on demand. Both ways share one spawn step that
 * sets up the descriptors and the environment. Output of a running program gathers in a buffer,
 * from which lines are cut; every read polls against a deadline, so a silent program cannot hang a
 * test. Once an exit was collected the process id is reset to -1, which makes a later stop
 * harmless, while the pipe stays readable until that stop closes it.
 */
#include "process.h"

#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>

extern char** environ;

namespace datrel::test {

namespace {

// A pid of -1 means that the program did not start. The descriptors are the reading ends and
// belong to the caller, who closes them; errFd is set only when standard error is captured.
struct Spawned {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
};

Spawned Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
              bool captureErr, ErrorOutput errorOutput = ErrorOutput::Pipe,
              bool errorIntoOutput = false) {
  int out[2];
  int err[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile. One of them holding a
  // writing end would keep the reader from ever seeing the end of the output. The copies made by
  // dup2 below do not inherit the flag and stay open in the program.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (errorOutput == ErrorOutput::Terminal) {
    // err[0] is the terminal's master side, err[1] the program's side.
    if (openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) return {};
    fcntl(err[0], F_SETFD, FD_CLOEXEC);
    fcntl(err[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (captureErr) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Both streams then write into one pipe, which keeps their order.
  if (errorIntoOutput) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // A program that reads its input gets the end of it at once instead of waiting at the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The programs' own folders (settings, the audit trail and its key) are a test folder unless
  // the test or its environment names others, so that a run from ctest leaves the user's alone.
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  for (const auto& e : extraEnv) envStore.push_back(e);
  const auto named = [&](const std::string& variable) {
    for (const auto& e : envStore) {
      // The equals sign is part of the comparison, so a variable whose name merely begins the same
      // way does not count.
      if (e.rfind(variable + "=", 0) == 0) return true;
    }
    return false;
  };
  const std::string folders = (std::filesystem::temp_directory_path() / "datrel-test-xdg").string();
  if (!named("XDG_DATA_HOME")) envStore.push_back("XDG_DATA_HOME=" + folders + "/data");
  if (!named("XDG_CONFIG_HOME")) envStore.push_back("XDG_CONFIG_HOME=" + folders + "/config");
  std::vector<char*> env;
  // The pointers are taken after the last entry was added: a growing vector moves its strings, and
  // earlier pointers into them could dangle.
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);

  Spawned s;
  if (posix_spawn(&s.pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its writing ends. While it held one, reading would never report the
  // end of the output.
  close(out[1]);
  close(err[1]);
  s.outFd = out[0];
  if (captureErr) {
    s.errFd = err[0];
  } else {
    close(err[0]);
  }
  return s;
}

// Gives -1 for a program ended by a signal, so that it cannot be taken for an exit code of its
// own.
int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv, std::chrono::seconds deadline,
                         ErrorOutput errorOutput) {
  ProcessResult result;
  Spawned s = Spawn(argv, extraEnv, true, errorOutput);
  if (s.pid < 0) {
    result.err = "cannot start " + argv.at(0);
    return result;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool outOpen = true;
  bool errOpen = true;
  bool killed = false;
  // Both pipes are emptied together. Reading one to its end first could block forever, with the
  // program stuck on the other pipe once that is full.
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // What was read up to the deadline stays in the result; only the exit code becomes -1.
      kill(s.pid, SIGKILL);
      killed = true;
      break;
    }
    // poll skips a negative descriptor and reports no events for it, which is how a finished
    // stream drops out.
    pollfd fds[2] = {{outOpen ? s.outFd : -1, POLLIN, 0}, {errOpen ? s.errFd : -1, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // 0 is the end of a pipe. On Linux a terminal's master side reports an error instead once
      // the program's side is closed, so that ends the stream too.
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  close(s.outFd);
  close(s.errFd);
  const int code = WaitExit(s.pid);
  result.exitCode = killed ? -1 : code;
  return result;
}

// A failed start does not throw. It shows as pid_ -1: reads then give "" and SignalAndWait gives
// -1.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, Streams streams,
                                     const std::vector<std::string>& extraEnv) {
  Spawned s = Spawn(argv, extraEnv, false, ErrorOutput::Pipe, streams == Streams::ErrorWithOutput);
  pid_ = s.pid;
  outFd_ = s.outFd;
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::ReadMore(std::chrono::steady_clock::time_point end) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || outFd_ < 0) return false;
    pollfd fd{outFd_, POLLIN, 0};
    // A timeout or an interrupting signal leads back to the top, where the time left decides.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[1024];
    const ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) return false;
    buffered_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

std::string BackgroundProcess::ReadLine(std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    // An unfinished last line stays in the buffer and is handed out by ReadRest.
    if (!ReadMore(end)) return "";
  }
}

std::string BackgroundProcess::ReadRest(std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (ReadMore(end)) {
  }
  return std::exchange(buffered_, std::string());
}

int BackgroundProcess::SignalAndWait(int signal, std::chrono::seconds deadline) {
  if (pid_ < 0) return -1;
  kill(pid_, signal);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The system may give a collected id to another process, so it must not be signalled again.
      // After a timeout pid_ is kept instead, which lets Stop kill the process.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(20000);
  }
  return -1;
}

int BackgroundProcess::Stop() {
  const int code = SignalAndWait(SIGTERM, std::chrono::seconds(5));  // time for a clean exit
  // Still set only if the process outlived the five seconds; the code returned is then -1.
  if (pid_ >= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
  return code;
}

std::vector<std::string> LinesAfter(const std::string& text, const std::string& key) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 tests the start of the line only. With the key "Done: ", the line
    // "Done: x" gives "x", and a key further along in a line is ignored.
    if (line.rfind(key, 0) == 0) found.push_back(line.substr(key.size()));
  }
  return found;
}

}  // namespace datrel::test
