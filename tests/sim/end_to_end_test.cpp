// Runs the real datrel-sim and talks to it through its symlink like the PC side would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "wire/frame.h"

// Tests the simulator as a whole program: it spawns the binary, reads its output and exit status
// and, through Session, exchanges frames over the pseudo-terminal link. TempDir supplies the
// folder for the link, SimProcess owns the child and its two pipes, and LineReader splits those
// pipes into lines. Open must come first, because it waits for the announcement before it opens
// the link. After that WriteAll sends requests, ReadExactly collects replies and
// StopAndExpectLinkGone ends the run. Reads are bounded by kDeadline, so a silent simulator gives
// a failed check and not a hang.
extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine must not turn into a failure.
constexpr auto kDeadline = std::chrono::seconds(10);

// The check code is the XOR of the id and command bytes. With an all-zero id it equals the
// command, hence 0x51 twice.
const Bytes kConnect{0x01, 0x16, 0x7B, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0x51, 0x51, 0x29, 0x7D, 0x7E, 0x04};

using Fd = datrel::UniqueFd;

// A passed deadline gives 0, so poll returns at once; a negative timeout would make it wait
// without limit.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Lines from a pipe, waiting with poll up to a deadline.
class LineReader {
 public:
  explicit LineReader(Fd fd) : fd_(std::move(fd)) {}
  // Looks for a buffered line before polling, because one read can bring several lines. Timeout,
  // error and end of file all return nothing, and an unfinished line stays in buffer_ without
  // being handed out.
  std::optional<std::string> Next(Clock::time_point deadline) {
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd_.Get(), POLLIN, 0};
      if (::poll(&p, 1, MsLeft(deadline)) <= 0) return std::nullopt;
      char chunk[512];
      const ssize_t n = ::read(fd_.Get(), chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  Fd fd_;
  std::string buffer_;
};

class SimProcess {
 public:
  // A failed pipe or spawn leaves pid_ at -1, so callers check Started() first. After a pipe
  // failure the optionals behind Out() and Err() are empty and must not be dereferenced.
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    // The write ends close when the constructor returns. If the parent kept them open, the readers
    // would not see end of file after the child exits.
    Fd outRead(out[0]), outWrite(out[1]), errRead(err[0]), errWrite(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors made by dup2 do not carry O_CLOEXEC, so stdout and stderr survive the exec while
    // the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), DATREL_SIM_BINARY);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change between here and the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, DATREL_SIM_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    out_.emplace(std::move(outRead));
    err_.emplace(std::move(errRead));
  }
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  LineReader& Out() { return *out_; }
  LineReader& Err() { return *err_; }

  // Sends SIGTERM and returns the wait status.
  int Terminate() {
    // Needs a running child: kill with a pid of -1 addresses all processes the caller may signal.
    // The wait has no deadline.
    int status = -1;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status, 0);
    // The child is reaped now, and its pid may be reused, so the destructor must not signal it.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  std::optional<LineReader> out_;
  std::optional<LineReader> err_;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/datrel-sim-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // rmdir removes only an empty folder, so a test that creates a file under another name has to
    // delete it itself.
    if (path_.empty()) return;
    ::unlink((path_ + "/tty0").c_str());
    ::unlink((path_ + "/requests").c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Raw mode matters as much as the speed: in line mode the terminal would take the closing 0x04 of
// a reply as end of file and swallow it.
bool SetBaud(int fd, speed_t speed) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Does not read past count, so bytes of a following reply stay in the terminal for the next call.
// On timeout or error it returns what has arrived, so callers compare the size before indexing.
Bytes ReadExactly(int fd, std::size_t count, Clock::time_point deadline) {
  Bytes out;
  while (out.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) break;
    std::uint8_t chunk[256];
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - out.size()));
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

bool WriteAll(int fd, const Bytes& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Starts the program, checks its first line names our link, opens the link at 19200.
struct Session {
  // Member order matters: link is built from dir, and sim is started with link. Destruction runs
  // in reverse, so the line is closed and the child gone before the folder is removed.
  TempDir dir;
  std::string link = dir.Path() + "/tty0";
  SimProcess sim;
  Fd line;

  explicit Session(std::vector<std::string> args) : sim(WithLink(std::move(args), link)) {}

  static std::vector<std::string> WithLink(std::vector<std::string> args, const std::string& link) {
    args.insert(args.end(), {"--link", link});
    return args;
  }

  // A failed ASSERT only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the test too.
  void Open() {
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_TRUE(sim.Started());
    const auto first = sim.Out().Next(Clock::now() + kDeadline);
    ASSERT_TRUE(first.has_value()) << "no announcement line";
    const std::string prefix = "datrel-sim: serving " + link + " (/dev/";
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(first->rfind(prefix, 0), 0u) << *first;
    ASSERT_EQ(first->back(), ')') << *first;
    line = Fd(::open(link.c_str(), O_RDWR | O_NOCTTY));
    ASSERT_GE(line.Get(), 0) << link;
    ASSERT_TRUE(SetBaud(line.Get(), B19200));
  }

  void StopAndExpectLinkGone() {
    const int status = sim.Terminate();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    // lstat looks at the link itself; stat would also fail for a leftover link whose terminal is
    // gone.
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link left behind";
  }
};

TEST(EndToEnd, GasProfileAnswersTheConnectionRequest) {
  Session s({"--profile", "gas"});
  ASSERT_NO_FATAL_FAILURE(s.Open());
  ASSERT_TRUE(WriteAll(s.line.Get(), kConnect));
  const Bytes reply = ReadExactly(s.line.Get(), 22, Clock::now() + kDeadline);

  // The 22 bytes are head 0 to 3, id 4 to 13, command 14, data 15 and 16, check code 17 and tail
  // 18 to 21.
  ASSERT_EQ(reply.size(), 22u);
  EXPECT_TRUE(std::equal(datrel::kFrameHead.begin(), datrel::kFrameHead.end(), reply.begin()));
  EXPECT_TRUE(std::equal(datrel::kFrameTail.begin(), datrel::kFrameTail.end(), reply.end() - 4));
  EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 14), "GAS0000001");
  EXPECT_EQ(reply[14], 0x52);
  EXPECT_EQ(reply[15], 1);
  EXPECT_EQ(reply[16], 57);
  EXPECT_TRUE(datrel::CheckCodeValid(reply));
  s.StopAndExpectLinkGone();
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(EndToEnd, RecordFileHoldsEveryRequestAsSent) {
  // Declared before the session so that the folder outlives the program writing into it.
  TempDir records;
  ASSERT_FALSE(records.Path().empty());
  const std::string file = records.Path() + "/requests";
  Session s({"--profile", "pv608", "--record", file});
  ASSERT_NO_FATAL_FAILURE(s.Open());
  const auto deadline = Clock::now() + kDeadline;

  const datrel::LoggerIdBytes id{'P', 'V', '6', '0', '8', '0', '0', '0', '0', '1'};
  ASSERT_TRUE(WriteAll(s.line.Get(), kConnect));
  ASSERT_EQ(ReadExactly(s.line.Get(), 22, deadline).size(), 22u);
  // The id bytes XOR to 0x09, so command 0x53 gives the check code 5a in the second expected line;
  // 0x57 with data 0x02 gives 5c in the third.
  ASSERT_TRUE(WriteAll(s.line.Get(), datrel::BuildFrame(id, 0x53)));
  const Bytes config = ReadExactly(s.line.Get(), 99, deadline);
  ASSERT_EQ(config.size(), 99u);
  EXPECT_EQ(config[14], 0x54);
  EXPECT_TRUE(datrel::CheckCodeValid(config));
  ASSERT_TRUE(WriteAll(s.line.Get(), datrel::BuildFrame(id, 0x57, Bytes{0x02})));
  ASSERT_EQ(ReadExactly(s.line.Get(), 21, deadline).size(), 21u);

  // Each line is in the file before its reply goes out.
  const std::vector<std::string> expected{
      "01 16 7b 28 00 00 00 00 00 00 00 00 00 00 51 51 29 7d 7e 04",
      "01 16 7b 28 50 56 36 30 38 30 30 30 30 31 53 5a 29 7d 7e 04",
      "01 16 7b 28 50 56 36 30 38 30 30 30 30 31 57 02 5c 29 7d 7e 04",
  };
  EXPECT_EQ(FileLines(file), expected);
  s.StopAndExpectLinkGone();
}

TEST(EndToEnd, UnwritableRecordFileStopsTheProgram) {
  TempDir dir;
  SimProcess sim({"--record", dir.Path() + "/no-such-folder/requests", "--link",
                  dir.Path() + "/tty0"});
  ASSERT_TRUE(sim.Started());
  const auto line = sim.Err().Next(Clock::now() + kDeadline);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("no-such-folder/requests"), std::string::npos) << *line;
  // If the child has already exited, SIGTERM changes nothing and the wait still collects its own
  // exit status.
  const int status = sim.Terminate();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(EndToEnd, ServedRatesOnlyAreAnswered) {
  // Open sets 19200, which is not in the served list, so the first request must be traced but left
  // unanswered.
  Session s({"--profile", "gas", "--bauds", "38400", "--trace"});
  ASSERT_NO_FATAL_FAILURE(s.Open());
  const auto deadline = Clock::now() + kDeadline;

  // The trace says how the request was taken, so the rate changes only after it was read.
  ASSERT_TRUE(WriteAll(s.line.Get(), kConnect));
  const auto first = s.sim.Err().Next(deadline);
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->find("rx @19200:"), std::string::npos) << *first;
  EXPECT_NE(first->find("(baud not served)"), std::string::npos) << *first;

  ASSERT_TRUE(SetBaud(s.line.Get(), B38400));
  ASSERT_TRUE(WriteAll(s.line.Get(), kConnect));
  const auto second = s.sim.Err().Next(deadline);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->find("rx @38400:"), std::string::npos) << *second;
  EXPECT_NE(second->find("(answered)"), std::string::npos) << *second;

  const Bytes reply = ReadExactly(s.line.Get(), 22, deadline);
  ASSERT_EQ(reply.size(), 22u);
  EXPECT_EQ(reply[16], 57);
  EXPECT_TRUE(datrel::CheckCodeValid(reply));
  s.StopAndExpectLinkGone();
}

}  // namespace

namespace {

// A stream of several pieces with pauses arrives whole through the pseudo-terminal.
TEST(EndToEnd, DownloadStreamArrivesWhole) {
  Session s({"--profile", "pv270", "--logs", "200"});
  ASSERT_NO_FATAL_FAILURE(s.Open());
  const datrel::LoggerIdBytes id{'P', 'V', '2', '7', '0', '0', '0', '0', '0', '1'};
  ASSERT_TRUE(WriteAll(s.line.Get(), datrel::BuildFrame(id, 0x57)));
  // Ten frames of twenty 6-byte records: 21 + 120 + 5 bytes each.
  const Bytes stream = ReadExactly(s.line.Get(), 1460, Clock::now() + kDeadline);
  ASSERT_EQ(stream.size(), 1460u);
  // Within a frame, offset 16 holds the frame count, 18 the frame number from 1 and 20 the record
  // count. The last frame starts at 9 * 146 = 1314 and ends with the stream.
  for (std::size_t frame = 0; frame < 10; ++frame) {
    const std::size_t p = frame * 146;
    EXPECT_EQ(stream[p + 14], 0x58);
    EXPECT_EQ(stream[p + 16], 10);
    EXPECT_EQ(stream[p + 18], frame + 1);
    EXPECT_EQ(stream[p + 20], 20);
    EXPECT_TRUE(datrel::CheckCodeValid({stream.begin() + p, stream.begin() + p + 146}));
  }
  s.StopAndExpectLinkGone();
}

}  // namespace
