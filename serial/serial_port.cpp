#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "base/shown_text.h"
#include "base/time_scale.h"
#include "base/unique_fd.h"
#include "serial/open_error.h"

namespace datrel::serial {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

UniqueFd MakeEventFd() {
  UniqueFd fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!fd.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

void Signal(const UniqueFd& event) {
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is still signalled, so the result does not matter.
  [[maybe_unused]] auto n = ::write(event.Get(), &one, sizeof one);
}

void Drain(const UniqueFd& event) {
  std::uint64_t value = 0;
  [[maybe_unused]] auto n = ::read(event.Get(), &value, sizeof value);
}

// Time allowed for a transfer of `bytes` bytes: generous for the slowest line.
Clock::duration TransferBudget(std::size_t bytes) {
  return milliseconds(200) + milliseconds(200) * static_cast<long>(bytes);
}

int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

std::optional<speed_t> SpeedFor(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return std::nullopt;
  }
}

// Raw 8N1 without flow control; false when the driver refused any of it.
bool ConfigureLine(int fd, int baud) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const auto speed = SpeedFor(baud);
  if (speed && (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0)) {
    return false;
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return false;

  // tcsetattr succeeds when any part was taken, so read back what counts.
  termios actual{};
  if (::tcgetattr(fd, &actual) != 0) return false;
  const tcflag_t cflagMask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  const tcflag_t iflagMask = IXON | IXOFF | IXANY;
  if ((actual.c_cflag & cflagMask) != (tio.c_cflag & cflagMask) ||
      (actual.c_iflag & iflagMask) != 0 || (actual.c_lflag & (ICANON | ECHO | ISIG)) != 0) {
    return false;
  }
  if (speed && ::cfgetospeed(&actual) != *speed) return false;

  int rts = TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIS, &rts) != 0 && errno != ENOTTY && errno != EINVAL) return false;
  return speed.has_value();
}

struct Delivery {
  NotificationKind kind = NotificationKind::Data;
  std::array<std::uint8_t, kReadBlockSize> bytes{};
  std::size_t count = 0;
};

}  // namespace

OpenError OpenErrorFromErrno(int osError) {
  switch (osError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return OpenError::NotFound;
    case EACCES:
    case EPERM:
      return OpenError::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenError::Busy;
    case ENOTTY:
      return OpenError::NotATerminal;
    default:
      return OpenError::Other;
  }
}

std::string DescribeOpenError(const std::string& path, const OpenResult& result) {
  // The path is the user's bytes: escaped, it stays within the line that names it.
  const std::string device = ShownText(path);
  switch (result.error) {
    case OpenError::None:
      return result.configured
                 ? "The serial device " + device + " is open."
                 : "The serial device " + device + " opened, but it refused the line settings.";
    case OpenError::NotFound:
      return "The serial device " + device + " was not found; check that the logger is plugged in.";
    case OpenError::PermissionDenied:
      return "You may not open the serial device " + device +
             "; add your user to the \"dialout\" group (sudo usermod -aG dialout $USER, then "
             "log in again) or install Datrel's udev rule.";
    case OpenError::Busy:
      return "The serial device " + device + " is in use by another program.";
    case OpenError::NotATerminal:
      return device + " is not a serial device.";
    case OpenError::Other:
      break;
  }
  return "The serial device " + device + " could not be opened: " +
         std::strerror(result.osError) + ".";
}

struct CSerialPort::Impl {
  Impl(std::function<void()> wakeFn, std::atomic<bool>& alive)
      : wake(std::move(wakeFn)), workerAlive(alive) {}

  std::function<void()> wake;
  std::atomic<bool>& workerAlive;

  // Guards the port fd between the worker's reads and writes and Open/Close.
  mutable std::mutex portMutex;
  UniqueFd port;

  UniqueFd shutdownEvent = MakeEventFd();
  UniqueFd writeEvent = MakeEventFd();
  std::thread worker;

  std::mutex writeMutex;
  std::array<std::uint8_t, kWriteBufferSize> writeBuffer{};
  std::size_t pendingLength = 0;

  // One-slot mailbox between the worker and TakeDelivery.
  std::mutex mailMutex;
  std::condition_variable mailCv;
  bool shutdownRequested = false;
  bool slotFull = false;
  Delivery slot;
  std::uint64_t lastSequence = 0;      // never reset, so a late mark cannot match a new delivery
  std::uint64_t slotSequence = 0;
  std::uint64_t consumedSequence = 0;

  void Run(int fd);
  bool ReadBlock(int fd, bool& portFailed);
  bool WriteStaged(int fd);
  bool Post(NotificationKind kind, const std::uint8_t* data, std::size_t count);
  void StopAndJoin();
  void DropStaged();
};

// Hands one delivery to TakeDelivery and waits until it was taken. False on shutdown.
bool CSerialPort::Impl::Post(NotificationKind kind, const std::uint8_t* data, std::size_t count) {
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(mailMutex);
    if (shutdownRequested) return false;
    slot.kind = kind;
    slot.count = count;
    if (count > 0) std::copy_n(data, count, slot.bytes.begin());
    sequence = ++lastSequence;
    slotSequence = sequence;
    slotFull = true;
  }
  if (wake) wake();
  std::unique_lock lock(mailMutex);
  mailCv.wait(lock, [&] { return consumedSequence >= sequence || shutdownRequested; });
  return !shutdownRequested;
}

// Reads one block. False on shutdown; `portFailed` when the port stopped working.
bool CSerialPort::Impl::ReadBlock(int fd, bool& portFailed) {
  std::array<std::uint8_t, kReadBlockSize> block{};
  std::size_t count = 0;
  const auto start = Clock::now();
  const auto totalDeadline = start + TransferBudget(kReadBlockSize);
  auto gapDeadline = start + milliseconds(ScaledMs(kInterByteGapMs));
  bool hangUpSeen = false;

  for (;;) {
    ssize_t n = 0;
    int readError = 0;
    {
      std::lock_guard lock(portMutex);
      n = ::read(fd, block.data() + count, block.size() - count);
      readError = errno;
    }
    if (n > 0) {
      count += static_cast<std::size_t>(n);
      gapDeadline = Clock::now() + milliseconds(ScaledMs(kInterByteGapMs));
    } else if (n == 0 || (readError != EAGAIN && readError != EINTR) || hangUpSeen) {
      // A hung-up tty reads 0; an error state without data would otherwise spin here.
      portFailed = true;
      break;
    }
    if (count == block.size()) break;

    const int waitMs = MsUntil(std::min(gapDeadline, totalDeadline));
    if (waitMs == 0) break;
    pollfd fds[2] = {{shutdownEvent.Get(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, waitMs);
    if (ready < 0 && errno != EINTR) {
      portFailed = true;
      break;
    }
    if (ready == 0) {
      if (Clock::now() >= std::min(gapDeadline, totalDeadline)) break;
      continue;
    }
    if (fds[0].revents != 0) return false;
    hangUpSeen = (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  if (count > 0 && !Post(NotificationKind::Data, block.data(), count)) return false;
  return true;
}

// Purges the line and writes the staged frame. False on shutdown.
bool CSerialPort::Impl::WriteStaged(int fd) {
  std::array<std::uint8_t, kWriteBufferSize> frame{};
  std::size_t length = 0;
  {
    std::lock_guard lock(writeMutex);
    length = std::exchange(pendingLength, 0);
    std::copy_n(writeBuffer.begin(), length, frame.begin());
  }
  if (length == 0) return true;

  bool failed = false;
  {
    std::lock_guard lock(portMutex);
    // A reply must not be mixed with input that arrived before its request.
    failed = ::tcflush(fd, TCIOFLUSH) != 0;
    const auto deadline = Clock::now() + TransferBudget(length);
    std::size_t written = 0;
    while (!failed && written < length) {
      const ssize_t n = ::write(fd, frame.data() + written, length - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        failed = true;
        break;
      }
      const int waitMs = MsUntil(deadline);
      if (waitMs == 0) {
        failed = true;
        break;
      }
      pollfd fds[2] = {{shutdownEvent.Get(), POLLIN, 0}, {fd, POLLOUT, 0}};
      if (::poll(fds, 2, waitMs) < 0 && errno != EINTR) {
        failed = true;
        break;
      }
      if (fds[0].revents != 0) return false;
    }
  }
  if (failed) return Post(NotificationKind::PortError, nullptr, 0);
  return true;
}

void CSerialPort::Impl::Run(int fd) {
  // Replies arrive while the GUI is busy; a higher priority keeps the reads timely.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10);

  bool portWatched = true;
  bool running = true;
  // A request staged while no worker ran goes out first: input queued meanwhile answers
  // nothing we asked and is purged with it.
  bool staged = false;
  {
    std::lock_guard lock(writeMutex);
    staged = pendingLength > 0;
  }
  if (staged) {
    Drain(writeEvent);
    running = WriteStaged(fd);
  }

  while (running) {
    pollfd fds[3] = {{shutdownEvent.Get(), POLLIN, 0},
                     {portWatched ? fd : -1, POLLIN, 0},
                     {writeEvent.Get(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ENOMEM) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      bool portFailed = false;
      running = ReadBlock(fd, portFailed);
      if (running && portFailed) {
        // A pulled cable keeps the fd readable forever; stop polling it.
        portWatched = false;
        running = Post(NotificationKind::PortError, nullptr, 0);
      }
      continue;
    }
    if (fds[2].revents != 0) {
      Drain(writeEvent);
      running = WriteStaged(fd);
    }
  }
  workerAlive.store(false);
}

void CSerialPort::Impl::StopAndJoin() {
  if (worker.joinable()) {
    {
      std::lock_guard lock(mailMutex);
      shutdownRequested = true;
    }
    mailCv.notify_all();
    Signal(shutdownEvent);
    // From `wake` on the worker itself: it ends on return; the owner's next call joins it.
    if (worker.get_id() == std::this_thread::get_id()) return;
    worker.join();
    Drain(shutdownEvent);
  }
  workerAlive.store(false);
  // What the stopped worker left in the slot belongs to nobody now.
  std::lock_guard lock(mailMutex);
  slotFull = false;
}

void CSerialPort::Impl::DropStaged() {
  std::lock_guard lock(writeMutex);
  pendingLength = 0;
  Drain(writeEvent);
}

CSerialPort::CSerialPort(std::function<void()> wake)
    : impl_(std::make_unique<Impl>(std::move(wake), workerAlive_)) {}

CSerialPort::~CSerialPort() { Close(); }

OpenResult CSerialPort::Open(const std::string& device, int baud) {
  Close();
  impl_->DropStaged();
  device_ = device;
  baud_ = baud;

  OpenResult result;
  auto fail = [&result](int osError) {
    result.ok = false;
    result.osError = osError;
    result.error = OpenErrorFromErrno(osError);
    return result;
  };

  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return fail(errno);
  // The lock first: when another program holds it, its exclusive flag stays untouched.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return fail(errno);
  if (::ioctl(fd.Get(), TIOCEXCL) != 0) return fail(errno);
  if (!::isatty(fd.Get())) return fail(ENOTTY);

  result.ok = true;
  result.configured = ConfigureLine(fd.Get(), baud);
  if (::tcflush(fd.Get(), TCIOFLUSH) != 0) result.configured = false;

  std::lock_guard lock(impl_->portMutex);
  impl_->port = std::move(fd);
  return result;
}

void CSerialPort::StartWorker() {
  int fd = -1;
  {
    std::lock_guard lock(impl_->portMutex);
    fd = impl_->port.Get();
  }
  if (fd < 0 || workerAlive_.load()) return;
  impl_->StopAndJoin();  // reaps a worker that ended on its own
  {
    std::lock_guard lock(impl_->mailMutex);
    impl_->shutdownRequested = false;
    impl_->slotFull = false;
  }
  workerAlive_.store(true);
  impl_->worker = std::thread([this, fd] { impl_->Run(fd); });
}

void CSerialPort::StopWorker() { impl_->StopAndJoin(); }

void CSerialPort::Close() {
  StopWorker();
  std::lock_guard lock(impl_->portMutex);
  if (impl_->port.Valid()) {
    // Exclusive use belongs to the tty, not the fd; give it back for the next open.
    ::ioctl(impl_->port.Get(), TIOCNXCL);
    impl_->port.Reset();
  }
}

bool CSerialPort::Send(std::span<const std::uint8_t> frame) {
  if (frame.empty() || frame.size() > kWriteBufferSize) return false;
  {
    std::lock_guard lock(impl_->writeMutex);
    std::copy(frame.begin(), frame.end(), impl_->writeBuffer.begin());
    impl_->pendingLength = frame.size();
  }
  Signal(impl_->writeEvent);
  return true;
}

bool CSerialPort::TakeDelivery(
    const std::function<void(NotificationKind, std::span<const std::uint8_t>)>& handler) {
  Delivery delivery;
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(impl_->mailMutex);
    if (!impl_->slotFull) return false;
    delivery.kind = impl_->slot.kind;
    delivery.count = impl_->slot.count;
    std::copy_n(impl_->slot.bytes.begin(), delivery.count, delivery.bytes.begin());
    sequence = impl_->slotSequence;
    impl_->slotFull = false;
  }
  // No lock held: the handler may stop, close or reopen this port.
  if (handler) {
    handler(delivery.kind, std::span<const std::uint8_t>(delivery.bytes.data(), delivery.count));
  }
  {
    std::lock_guard lock(impl_->mailMutex);
    impl_->consumedSequence = std::max(impl_->consumedSequence, sequence);
  }
  impl_->mailCv.notify_all();
  return true;
}

bool CSerialPort::IsOpen() const {
  std::lock_guard lock(impl_->portMutex);
  return impl_->port.Valid();
}

}  // namespace datrel::serial
