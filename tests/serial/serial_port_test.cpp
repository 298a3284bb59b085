/*
 * Drives CSerialPort against a pseudo-terminal: FakeLogger holds the master end, and the port
 * opens the slave path as if it were a real device. Bytes written at the master are read by the
 * port's worker thread, which offers them as a delivery and calls the wake callback. Wakeups
 * counts those calls under a mutex, and the test thread then collects the delivery with
 * TakeDelivery. In the other direction, Send stages a frame that the worker writes out and the
 * test reads back at the master. A worker runs only after a successful Open followed by
 * StartWorker.
 */
#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "serial/open_error.h"

namespace datrel::serial {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Upper bound for things that should happen, so a passing test seldom waits this long. Checks that
// something does not happen wait their full limit and use a shorter one.
constexpr auto kPatience = 5s;

using Fd = datrel::UniqueFd;

// The logger's end of a pseudo-terminal. The test keeps a slave fd of its own so the
// master does not see EIO while the port under test closes and reopens.
class FakeLogger {
 public:
  FakeLogger() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    // The slave cannot be opened until the master has been granted and unlocked, so these calls
    // come before the open below.
    if (master_.Get() < 0 || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128] = {};
    if (::ptsname_r(master_.Get(), name, sizeof name) != 0) throw std::runtime_error("ptsname");
    path_ = name;
    ::fcntl(master_.Get(), F_SETFL, ::fcntl(master_.Get(), F_GETFL) | O_NONBLOCK);
    // Held through a pointer because the slave's path is known only once the master is set up.
    // O_NOCTTY on both ends keeps the pair from becoming the test process's controlling terminal.
    slave_ = std::make_unique<Fd>(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (slave_->Get() < 0) throw std::runtime_error("slave open");
  }

  const std::string& Path() const { return path_; }
  int Slave() const { return slave_->Get(); }

  void Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_.Get(), bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        // Only a full buffer is worth retrying. Any other error, or a write of zero bytes, fails
        // the test instead of looping forever.
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << std::strerror(errno);
        pollfd pfd{master_.Get(), POLLOUT, 0};
        ASSERT_EQ(::poll(&pfd, 1, 5000), 1) << "master not writable";
      }
    }
  }

  // What the port wrote, up to `count` bytes, waiting at most kPatience.
  Bytes Read(std::size_t count) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < count) {
      std::uint8_t buffer[4096];
      // Never asks for more than is still missing, so surplus bytes from the port stay queued,
      // where Waiting() can count them.
      const ssize_t n = ::read(master_.Get(), buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // On timeout the bytes so far are returned, and the caller's comparison then shows what was
      // missing.
      if (left <= 0ms) break;
      pollfd pfd{master_.Get(), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left.count()));
    }
    return got;
  }

  // Bytes the port wrote that are already waiting, without waiting for more.
  std::size_t Waiting() const {
    int count = 0;
    return ::ioctl(master_.Get(), FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
  }

  // Waits until `count` bytes sit unread in the port's input queue.
  bool WaitUntilQueuedAtPort(std::size_t count) const {
    // Asks through the test's own slave fd, which shares its input queue with the port under test.
    // Call it after the port is open: on a line still in canonical mode, FIONREAD counts only
    // finished lines, so a few bytes without a newline would not show up.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      int queued = 0;
      if (::ioctl(slave_->Get(), FIONREAD, &queued) == 0 &&
          static_cast<std::size_t>(queued) >= count) {
        return true;
      }
      pollfd pfd{slave_->Get(), POLLIN, 0};
      ::poll(&pfd, 1, 10);
    }
    return false;
  }

  // Closing the master hangs up the line for the slave side. The master fd is gone afterwards, so
  // Write, Read and Waiting have nothing left to work on.
  void HangUp() { master_.Reset(); }

 private:
  Fd master_;
  std::unique_ptr<Fd> slave_;
  std::string path_;
};

struct Received {
  NotificationKind kind;
  Bytes bytes;
};

// Plays the GUI thread: `wake` notifies, the test takes deliveries.
class Wakeups {
 public:
  // The callback captures this object and runs on the port's worker thread, so the object must
  // outlive the port that holds it.
  std::function<void()> Callback() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      cv_.notify_all();
    };
  }

  std::uint64_t Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Compares a running count instead of a flag, so a wake that came before the call still counts:
  // with `seen` 0 and one earlier wake it returns at once.
  bool WaitBeyond(std::uint64_t seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return count_ > seen; });
  }

  // Takes the next delivery, waiting up to kPatience for the worker to offer one.
  std::optional<Received> Next(CSerialPort& port) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      // The count is read before the slot is tried. If the worker makes an offer between a failed
      // take and the wait below, count_ is already above `seen` and the wait ends immediately.
      // Reading it after the take could miss that wake and sleep until the deadline.
      const std::uint64_t seen = Count();
      std::optional<Received> got;
      if (port.TakeDelivery([&](NotificationKind kind, std::span<const std::uint8_t> bytes) {
            // Copies the bytes, so the result does not depend on the span once the handler has
            // returned.
            got = Received{kind, Bytes(bytes.begin(), bytes.end())};
          })) {
        return got;
      }
      std::unique_lock lock(mutex_);
      if (!cv_.wait_until(lock, deadline, [&] { return count_ > seen; })) return std::nullopt;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
};

// Runs `body` and aborts the run when it does not return: a deadlock cannot be recovered.
template <class Body>
void MustReturn(Body body) {
  // Runs on a second thread so this one can time it. The future from std::async waits for its
  // thread when destroyed, so throwing or returning after a timeout would hang here as well; hence
  // the abort.
  auto done = std::async(std::launch::async, std::move(body));
  if (done.wait_for(kPatience) == std::future_status::timeout) {
    std::fprintf(stderr, "call did not return: deadlock\n");
    std::abort();
  }
  // Rethrows whatever `body` threw, so an exception still fails the test.
  done.get();
}

// Every byte value a cooked line would eat or translate, and some ordinary ones.
Bytes Awkward(std::size_t size) {
  const Bytes special = {0x00, 0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0xFF, 0x1C, 0x15};
  Bytes bytes;
  for (std::size_t i = 0; i < size; ++i) {
    // Each third byte is a special one. The sequence starts 0x00, 48, 85, 0x03, since 1 * 37 + 11
    // = 48 and 2 * 37 + 11 = 85. The twelfth special value sits at index 33, so a size of at least
    // 34 covers them all.
    bytes.push_back(i % 3 == 0 ? special[(i / 3) % special.size()]
                               : static_cast<std::uint8_t>(i * 37 + 11));
  }
  return bytes;
}

// GoogleTest builds a new fixture for each test, so the wake count starts at 0 and WaitForOffer(0)
// waits for the first wake of that test.
class SerialPortTest : public ::testing::Test {
 protected:
  void OpenAndStart() {
    const auto result = port.Open(logger.Path(), 115200);
    ASSERT_TRUE(result.ok) << DescribeOpenError(logger.Path(), result);
    ASSERT_TRUE(result.configured);
    port.StartWorker();
    ASSERT_TRUE(port.WorkerAlive());
  }

  // Waits until the worker offers a delivery, leaving it in the slot.
  void WaitForOffer(std::uint64_t seen) { ASSERT_TRUE(wakeups.WaitBeyond(seen, kPatience)); }

  FakeLogger logger;
  Wakeups wakeups;  // outlives the port, whose worker calls it
  CSerialPort port{wakeups.Callback()};
};

TEST(SerialOpenErrors, ClassifiesFailedOpens) {
  // The process id keeps test runs going on at the same time from sharing a file name.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("datrel-not-a-tty-" + std::to_string(::getpid()));
  std::ofstream(file) << "plain file";
  struct Case {
    std::string device;
    OpenError error;
  };
  const std::vector<Case> cases = {
      {"/nonexistent-folder/ttyUSB0", OpenError::NotFound},
      {file.string(), OpenError::NotATerminal},
      {"/dev/null", OpenError::NotATerminal},
      {std::filesystem::temp_directory_path().string(), OpenError::Other},
  };
  for (const auto& c : cases) {
    // No wake callback is needed because no worker may start here: StartWorker after a failed Open
    // must do nothing, which the last check in the loop confirms.
    CSerialPort port{nullptr};
    const auto result = port.Open(c.device, 9600);
    EXPECT_FALSE(result.ok) << c.device;
    EXPECT_EQ(result.error, c.error) << c.device;
    EXPECT_NE(result.osError, 0) << c.device;
    EXPECT_FALSE(port.IsOpen()) << c.device;
    port.StartWorker();
    EXPECT_FALSE(port.WorkerAlive()) << "worker without a handle: " << c.device;
  }
  std::filesystem::remove(file);
}

TEST(SerialOpenErrors, ErrnoClassification) {
  // On Linux EWOULDBLOCK is the same value as EAGAIN, so that errno is reported as Busy too.
  const std::vector<std::pair<int, OpenError>> cases = {
      {ENOENT, OpenError::NotFound},        {ENODEV, OpenError::NotFound},
      {ENXIO, OpenError::NotFound},         {EACCES, OpenError::PermissionDenied},
      {EPERM, OpenError::PermissionDenied}, {EBUSY, OpenError::Busy},
      {EWOULDBLOCK, OpenError::Busy},       {ENOTTY, OpenError::NotATerminal},
      {EIO, OpenError::Other},              {EISDIR, OpenError::Other},
  };
  for (const auto& [err, kind] : cases) EXPECT_EQ(OpenErrorFromErrno(err), kind) << err;
}

TEST(SerialOpenErrors, DescriptionNamesDeviceAndRemedy) {
  struct Case {
    OpenError error;
    int osError;
    std::vector<std::string> mentions;
  };
  const std::vector<Case> cases = {
      {OpenError::PermissionDenied, EACCES, {"dialout", "usermod -aG dialout", "udev"}},
      {OpenError::NotFound, ENOENT, {"not found"}},
      {OpenError::Busy, EBUSY, {"in use by another program"}},
      {OpenError::NotATerminal, ENOTTY, {"not a serial device"}},
      {OpenError::Other, EIO, {std::strerror(EIO)}},
  };
  const std::string device = "/dev/ttyUSB7";
  for (const auto& c : cases) {
    const std::string text = DescribeOpenError(device, {false, c.error, c.osError, true});
    EXPECT_NE(text.find(device), std::string::npos) << text;
    for (const auto& word : c.mentions) EXPECT_NE(text.find(word), std::string::npos) << text;
    // The advice about group membership helps only with a permission problem, so the other
    // messages must not mention it.
    if (c.error != OpenError::PermissionDenied) {
      EXPECT_EQ(text.find("dialout"), std::string::npos) << text;
    }
    // A path with a line break or an escape in it cannot start a line of its own.
    const std::string odd = DescribeOpenError("/tmp/a\nDone: X\x1b[2J", {false, c.error, c.osError, true});
    // The line break must come out as a backslash and an n, and the escape byte as the four
    // characters \x1b. The next check makes sure neither raw byte is left anywhere in the text.
    EXPECT_NE(odd.find("/tmp/a\\nDone: X\\x1b[2J"), std::string::npos) << odd;
    EXPECT_EQ(odd.find_first_of("\n\x1b"), std::string::npos) << odd;
  }
}

// The exclusive flag belongs to the tty and not to one fd, so the test can read the port's claim
// through its own slave fd. A failed ioctl gives -1, which matches neither expected value.
int ExclusiveFlag(int fd) {
  int flag = -1;
  return ::ioctl(fd, TIOCGEXCL, &flag) == 0 ? flag : -1;
}

TEST_F(SerialPortTest, SecondOpenOfSameDeviceIsBusy) {
  ASSERT_EQ(ExclusiveFlag(logger.Slave()), 0);
  ASSERT_TRUE(port.Open(logger.Path(), 9600).ok);
  EXPECT_EQ(ExclusiveFlag(logger.Slave()), 1);
  CSerialPort other{nullptr};
  const auto result = other.Open(logger.Path(), 9600);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, OpenError::Busy);

  // As the flag is shared, an Open that cleared it while cleaning up after its own failure would
  // strip the claim of `port`, which still has the device open.
  EXPECT_EQ(ExclusiveFlag(logger.Slave()), 1) << "a refused open released the holder's claim";

  port.Close();
  // The test's slave fd keeps the tty alive, so closing the port's fd alone would leave the flag
  // set. Close has to clear it explicitly.
  EXPECT_EQ(ExclusiveFlag(logger.Slave()), 0);
  EXPECT_TRUE(other.Open(logger.Path(), 9600).ok) << "closing must release the device";
}

TEST_F(SerialPortTest, OpenSetsRawEightNoneOneAtEachRate) {
  const std::vector<std::pair<int, speed_t>> rates = {
      {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
      {230400, B230400},
  };
  // Each round opens the port again without a Close, so this also covers Open on a port that is
  // already open. Terminal settings belong to the tty, which lets the test set and read them
  // through its own fd.
  for (const auto& [baud, speed] : rates) {
    SCOPED_TRACE(baud);
    // Leave cooked settings behind so the port has to undo them.
    termios cooked{};
    ASSERT_EQ(::tcgetattr(logger.Slave(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= IXON | ICRNL;
    cooked.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    ASSERT_EQ(::tcsetattr(logger.Slave(), TCSANOW, &cooked), 0);

    const auto result = port.Open(logger.Path(), baud);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.configured);
    EXPECT_EQ(port.Baud(), baud);
    EXPECT_EQ(port.Device(), logger.Path());

    termios tio{};
    ASSERT_EQ(::tcgetattr(logger.Slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed);
    EXPECT_EQ(::cfgetispeed(&tio), speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // With VMIN and VTIME both 0, a read returns at once with whatever is queued, even if that is
    // nothing.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
  }
}

// A rate the port cannot set does not fail the open: the device stays open and only `configured`
// tells the caller.
TEST_F(SerialPortTest, UnknownRateOpensUnconfigured) {
  const auto result = port.Open(logger.Path(), 12345);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.configured);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortTest, BurstArrivesAsOneDelivery) {
  OpenAndStart();
  // At 51 bytes every special value occurs at least once, so a line setting that swallows or
  // translates one of them changes the result.
  const Bytes burst = Awkward(51);
  // Byte by byte, as a slow logger sends it: the block must wait for the gap.
  for (const auto byte : burst) logger.Write(Bytes{byte});
  const auto got = wakeups.Next(port);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, NotificationKind::Data);
  EXPECT_EQ(got->bytes, burst);
}

TEST_F(SerialPortTest, LongInputIsSplitIntoFullBlocks) {
  OpenAndStart();
  Bytes sent(2000);
  // Adding i / 256 keeps the pattern from repeating every 256 bytes: index 0 holds 0, while index
  // 256 holds 1793 mod 256 = 1. A lost or repeated run of 256 bytes therefore shows up in the
  // comparison.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  logger.Write(sent);

  Bytes joined;
  std::vector<std::size_t> sizes;
  while (joined.size() < sent.size()) {
    const auto got = wakeups.Next(port);
    ASSERT_TRUE(got) << "after " << joined.size() << " bytes";
    ASSERT_EQ(got->kind, NotificationKind::Data);
    sizes.push_back(got->bytes.size());
    joined.insert(joined.end(), got->bytes.begin(), got->bytes.end());
  }
  // Expects one full block and then the rest. Exactly two deliveries require kReadBlockSize to be
  // at least 1000 and below 2000.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{kReadBlockSize, sent.size() - kReadBlockSize}));
  EXPECT_EQ(joined, sent);
}

TEST_F(SerialPortTest, SendWritesExactlyTheFrame) {
  OpenAndStart();
  for (const std::size_t size : {std::size_t{1}, std::size_t{20}, kWriteBufferSize}) {
    SCOPED_TRACE(size);
    const Bytes frame = Awkward(size);
    ASSERT_TRUE(port.Send(frame));
    // The frame is read back before the next Send, because a newly accepted frame takes the place
    // of one still staged.
    EXPECT_EQ(logger.Read(size), frame);
    EXPECT_EQ(logger.Waiting(), 0u);
  }
}

TEST_F(SerialPortTest, SendRefusesEmptyAndOversizedFrames) {
  ASSERT_TRUE(port.Open(logger.Path(), 9600).ok);
  const std::vector<std::pair<std::size_t, bool>> cases = {
      {0, false}, {1, true}, {kWriteBufferSize, true}, {kWriteBufferSize + 1, false}, {2000, false}};
  // No worker runs yet, so accepted frames are only staged. The full-size frame replaces the
  // one-byte frame, and the two refused ones after it must leave it untouched.
  for (const auto& [size, accepted] : cases) EXPECT_EQ(port.Send(Awkward(size)), accepted) << size;

  // The refused frames left the last accepted one staged.
  port.StartWorker();
  EXPECT_EQ(logger.Read(kWriteBufferSize), Awkward(kWriteBufferSize));
  EXPECT_EQ(logger.Waiting(), 0u);
}

TEST_F(SerialPortTest, InputPendingBeforeSendIsPurged) {
  ASSERT_TRUE(port.Open(logger.Path(), 9600).ok);
  const Bytes stale = {0xEE, 0xEE, 0xEE, 0xEE};
  logger.Write(stale);
  // Without this wait the stale bytes could reach the port after its purge and turn up in front of
  // the reply. No worker is running, so nothing else takes them out of the queue.
  ASSERT_TRUE(logger.WaitUntilQueuedAtPort(stale.size()));

  const Bytes request = Awkward(24);
  ASSERT_TRUE(port.Send(request));
  port.StartWorker();
  ASSERT_EQ(logger.Read(request.size()), request);

  const Bytes reply = {0x01, 0x16, 0x7B, 0x28, 0x29, 0x7D, 0x7E, 0x04};
  logger.Write(reply);
  const auto got = wakeups.Next(port);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, NotificationKind::Data);
  EXPECT_EQ(got->bytes, reply);
}

// CPU time of all threads in the process: a spinning worker adds to it, while a sleeping test
// thread does not.
double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(SerialPortTest, HangUpReportsOnePortErrorWithoutSpinning) {
  OpenAndStart();
  const std::uint64_t wakesBefore = wakeups.Count();
  logger.HangUp();
  const auto got = wakeups.Next(port);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, NotificationKind::PortError);
  EXPECT_TRUE(got->bytes.empty());

  // A worker still polling the dead fd would burn a core and offer more errors.
  const double cpuBefore = ProcessCpuSeconds();
  // One wake belongs to the error already taken, so only a second one counts as extra. The wait
  // also serves as the measuring period: a thread spinning for 300 ms would use about 0.3 s of
  // CPU, twice the limit checked next.
  EXPECT_FALSE(wakeups.WaitBeyond(wakesBefore + 1, 300ms)) << "more deliveries after hang-up";
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.15);
  EXPECT_FALSE(port.TakeDelivery(nullptr));
  EXPECT_TRUE(port.WorkerAlive());

  // The worker still answers requests: the write fails on the dead line.
  ASSERT_TRUE(port.Send(Bytes{0x01, 0x02}));
  const auto failed = wakeups.Next(port);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, NotificationKind::PortError);

  // A worker that has seen the line die must still react to a stop request.
  MustReturn([this] { port.StopWorker(); });
  EXPECT_FALSE(port.WorkerAlive());
}

// What the handler does to the port while TakeDelivery is still running.
enum class HandlerAction { StopWorker, Close, Reopen };

class SerialPortHandlerTest : public SerialPortTest,
                              public ::testing::WithParamInterface<HandlerAction> {};

// Each action has to end the worker from inside the delivery that this worker offered. If
// TakeDelivery held something the worker needs in order to finish, the call would deadlock, and
// MustReturn would abort the run.
TEST_P(SerialPortHandlerTest, HandlerMayEndTheWorker) {
  OpenAndStart();
  logger.Write(Bytes{1, 2, 3});
  WaitForOffer(0);

  bool handled = false;
  MustReturn([&] {
    EXPECT_TRUE(port.TakeDelivery([&](NotificationKind kind, std::span<const std::uint8_t> bytes) {
      EXPECT_EQ(kind, NotificationKind::Data);
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{1, 2, 3}));
      switch (GetParam()) {
        case HandlerAction::StopWorker: port.StopWorker(); break;
        case HandlerAction::Close: port.Close(); break;
        case HandlerAction::Reopen: EXPECT_TRUE(port.Open(logger.Path(), 9600).ok); break;
      }
      // The span stays valid after the port was stopped or reopened.
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{1, 2, 3}));
      // Set last, so it also proves that the handler ran through to its end.
      handled = true;
    }));
  });
  EXPECT_TRUE(handled);
  EXPECT_FALSE(port.WorkerAlive());
  EXPECT_EQ(port.IsOpen(), GetParam() != HandlerAction::Close);
  EXPECT_FALSE(port.TakeDelivery(nullptr));

  // After StopWorker or Reopen the device is still open, and a new worker must deliver new input
  // without any of the old bytes. After Close there is nothing to restart.
  if (port.IsOpen()) {
    port.StartWorker();
    logger.Write(Bytes{4, 5});
    const auto got = wakeups.Next(port);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, (Bytes{4, 5}));
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, SerialPortHandlerTest,
                         ::testing::Values(HandlerAction::StopWorker, HandlerAction::Close,
                                           HandlerAction::Reopen),
                         [](const ::testing::TestParamInfo<HandlerAction>& info) {
                           // The returned text becomes the end of the test's name, as in
                           // HandlerMayEndTheWorker/Close, and may hold only letters, digits and
                           // underscores.
                           switch (info.param) {
                             case HandlerAction::StopWorker: return "StopWorker";
                             case HandlerAction::Close: return "Close";
                             case HandlerAction::Reopen: return "Reopen";
                           }
                           return "Unknown";
                         });

// Two things are left over when Open is called: an offer nobody took and a staged request of 16
// bytes. Neither may survive into the new session.
TEST_F(SerialPortTest, OpenEndsRunningWorkerAndDropsWhatItLeft) {
  OpenAndStart();
  logger.Write(Bytes{0xAA, 0xBB});
  WaitForOffer(0);
  // The worker waits for the offer to be taken, so this request stays staged.
  ASSERT_TRUE(port.Send(Awkward(16)));

  MustReturn([this] {
    const auto result = port.Open(logger.Path(), 9600);
    EXPECT_TRUE(result.ok);
  });
  EXPECT_FALSE(port.WorkerAlive());
  EXPECT_FALSE(port.TakeDelivery(nullptr)) << "a stale delivery was handed out";

  port.StartWorker();
  logger.Write(Bytes{0x42});
  const auto got = wakeups.Next(port);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, Bytes{0x42});
  // Checked after a delivery has arrived, which shows that the new worker is running and has had a
  // chance to send anything still staged.
  EXPECT_EQ(logger.Waiting(), 0u) << "a request staged before Open went out";
}

TEST_F(SerialPortTest, StopWorkerDropsOfferAndIsIdempotent) {
  // Stopping a port that has no worker must simply return.
  MustReturn([this] { port.StopWorker(); });  // never opened
  OpenAndStart();
  logger.Write(Bytes{9, 9, 9});
  WaitForOffer(0);

  // The worker is still waiting for its offer to be taken, so the first call has to wake it and
  // drop the offer; the second finds no worker.
  MustReturn([this] {
    port.StopWorker();
    port.StopWorker();
  });
  EXPECT_FALSE(port.WorkerAlive());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_FALSE(port.TakeDelivery(nullptr));

  port.StartWorker();
  port.StartWorker();  // already running: no second worker
  ASSERT_TRUE(port.WorkerAlive());
  logger.Write(Bytes{7});
  const auto got = wakeups.Next(port);
  ASSERT_TRUE(got);
  // Only the new byte may arrive; any 9 in front of it would come from the dropped offer.
  EXPECT_EQ(got->bytes, Bytes{7});

  MustReturn([this] {
    port.Close();
    port.Close();
  });
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.WorkerAlive());
}

// WaitForOffer makes sure the worker already has an untaken offer when the port is destroyed, so
// the destructor must end that wait itself.
TEST_F(SerialPortTest, DestructorEndsWorkerHoldingAnOffer) {
  auto doomed = std::make_unique<CSerialPort>(wakeups.Callback());
  ASSERT_TRUE(doomed->Open(logger.Path(), 9600).ok);
  doomed->StartWorker();
  logger.Write(Bytes{1});
  WaitForOffer(0);
  MustReturn([&] { doomed.reset(); });
  // The fixture's own port opens the same path here, which would fail as busy if the destroyed
  // port had left its exclusive claim behind.
  EXPECT_TRUE(port.Open(logger.Path(), 9600).ok) << "device still claimed after destruction";
}

}  // namespace
}  // namespace datrel::serial
