// datrel-sim: serves the emulator on a pseudo-terminal reached through a stable symlink.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/time_scale.h"
#include "base/unique_fd.h"
#include "sim/command_line.h"
#include "sim/emulator.h"

namespace {

using datrel::sim::Action;
using datrel::sim::Emulator;

// A signal handler may portably write little more than a volatile sig_atomic_t. The handler just
// sets it; Run does the actual stopping.
volatile sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

using Fd = datrel::UniqueFd;

struct Pty {
  Fd master;
  // Held open so the master never reads EIO while the PC side has the device closed.
  Fd slave;
  std::string slavePath;
};

// Call this straight after the failing call, since any later library call may overwrite errno.
std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
datrel::Failure SystemFailure(const char* what) { return datrel::Failure{datrel::FailureKind::Io, Failed(what)}; }

datrel::Result<Pty> OpenPty() {
  Pty pty;
  pty.master = Fd(::posix_openpt(O_RDWR | O_NOCTTY));
  if (pty.master.Get() < 0) return SystemFailure("posix_openpt");
  ::fcntl(pty.master.Get(), F_SETFD, FD_CLOEXEC);
  // The slave can be opened only after grantpt and unlockpt have both succeeded on the master.
  if (::grantpt(pty.master.Get()) != 0) return SystemFailure("grantpt");
  if (::unlockpt(pty.master.Get()) != 0) return SystemFailure("unlockpt");
  const char* name = ::ptsname(pty.master.Get());
  if (name == nullptr) return SystemFailure("ptsname");
  // ptsname returns a pointer to a static buffer that a later call overwrites, so the path is
  // copied.
  pty.slavePath = name;
  pty.slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (pty.slave.Get() < 0) return SystemFailure(name);
  // Without raw mode the terminal would echo input, translate line ends and hold bytes back until
  // a newline, which would spoil binary frames.
  termios tio{};
  if (::tcgetattr(pty.slave.Get(), &tio) != 0) return SystemFailure("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(pty.slave.Get(), TCSANOW, &tio) != 0) {
    return SystemFailure("tcsetattr");
  }
  return pty;
}

// The symlink the PC side opens; it is re-pointed at every new pseudo-terminal.
class ServedLink {
 public:
  explicit ServedLink(std::string path) : path_(std::move(path)) {}
  ~ServedLink() {
    // Only a link this object has put in place is removed; after a failed start, whatever was at
    // the path stays.
    if (pointed_) ::unlink(path_.c_str());
  }
  ServedLink(const ServedLink&) = delete;
  ServedLink& operator=(const ServedLink&) = delete;

  // Atomic replacement: a reader never finds the link missing.
  datrel::Status PointAt(const std::string& target) {
    // The staging link lies beside the final one, because rename replaces atomically only within
    // one file system. A leftover from an earlier run must go first, or symlink fails with EEXIST.
    const std::string staging = path_ + ".new";
    ::unlink(staging.c_str());
    if (::symlink(target.c_str(), staging.c_str()) != 0) return SystemFailure("symlink");
    if (::rename(staging.c_str(), path_.c_str()) != 0) {
      // The failure is built before the cleanup, since unlink could change errno.
      const datrel::Failure failed = SystemFailure("rename");
      ::unlink(staging.c_str());
      return failed;
    }
    pointed_ = true;
    return datrel::Status::Done();
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool pointed_ = false;
};

datrel::Result<std::string> DefaultLink() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset. The user id in the next part keeps the directories of
  // several users apart under /tmp.
  std::string dir = (runtime != nullptr && *runtime != '\0') ? runtime : "/tmp";
  dir += "/datrel-sim-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return SystemFailure(dir.c_str());
  }
  return dir + "/tty0";
}

struct SpeedRow {
  speed_t speed;
  int baud;
};
// The B constants are codes and need not equal the rate in number, hence the table.
constexpr SpeedRow kSpeeds[]{
    {B0, 0},           {B50, 50},         {B75, 75},           {B110, 110},
    {B134, 134},       {B150, 150},       {B200, 200},         {B300, 300},
    {B600, 600},       {B1200, 1200},     {B1800, 1800},       {B2400, 2400},
    {B4800, 4800},     {B9600, 9600},     {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400},   {B460800, 460800},
    {B500000, 500000}, {B576000, 576000}, {B921600, 921600},   {B1000000, 1000000},
    {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000},
    {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

// On Linux the master reports the slave's settings: the rate the PC side chose.
int CurrentBaud(int master) {
  termios tio{};
  // A result of 0 stands for three cases: settings that could not be read, a rate missing from the
  // table, and B0.
  if (::tcgetattr(master, &tio) != 0) return 0;
  const speed_t speed = ::cfgetospeed(&tio);
  for (const SpeedRow& row : kSpeeds) {
    if (row.speed == speed) return row.baud;
  }
  return 0;
}

// Ties the emulator to the pseudo-terminal: bytes read from the master go to Emulator::Feed, and
// the actions it returns are carried out in order. Call Open before Run. The link and the record
// stream are borrowed and must outlive the server.
class Server {
 public:
  Server(Emulator emulator, ServedLink& link, bool trace, std::ofstream* record,
         const sigset_t& waitMask)
      : emulator_(std::move(emulator)),
        link_(link),
        trace_(trace),
        record_(record),
        waitMask_(waitMask) {}

  datrel::Status Open() {
    datrel::Result<Pty> pty = OpenPty();
    if (!pty) return pty.failure();
    // The link moves before the new pair replaces pty_, so if that fails the server keeps the
    // descriptors it had.
    if (const datrel::Status pointed = link_.PointAt(pty->slavePath); !pointed) return pointed;
    pty_ = std::move(*pty);
    std::printf("datrel-sim: serving %s (%s)\n", link_.Path().c_str(), pty_.slavePath.c_str());
    // Stdout is fully buffered when it is not a terminal; the flush lets a waiting program see the
    // line at once.
    std::fflush(stdout);
    return datrel::Status::Done();
  }

  // Until a stop signal; a failure ends the program.
  datrel::Status Run() {
    std::vector<std::uint8_t> buffer(4096);
    const datrel::sim::Chatter& chatter = emulator_.Settings().chatter;
    const auto period = std::chrono::milliseconds(datrel::ScaledMs(chatter.everyMs));
    auto nextLine = std::chrono::steady_clock::now() + period;
    while (!g_stop) {
      // The descriptor is fetched anew on each pass, because a hang-up replaces the master while
      // the loop runs.
      pollfd p{pty_.master.Get(), POLLIN, 0};
      timespec untilLine{};
      if (chatter.everyMs > 0) {
        // An overdue line would give a negative time, which ppoll rejects with EINVAL, so it is
        // clamped to zero.
        const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                   nextLine - std::chrono::steady_clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        untilLine = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      }
      // The stop signals are let through only during this wait, and the mask changes atomically
      // with it. Without chatter the timeout is null and the wait has no end.
      const int ready = ::ppoll(&p, 1, chatter.everyMs > 0 ? &untilLine : nullptr, &waitMask_);
      if (ready < 0) {
        // A stop signal arrives here as EINTR, and the loop condition then sees g_stop.
        if (errno == EINTR) continue;
        return SystemFailure("ppoll");
      }
      // This comes before the check for input, so steady requests cannot hold the chatter back.
      if (chatter.everyMs > 0 && std::chrono::steady_clock::now() >= nextLine) {
        SendChatter(datrel::sim::ChatterLine(chatter.length));
        // After a long delay the missed lines are not made up. With a period of 1 s, a line due at
        // 10 s and sent at 15 s, the next is due at 15 s and the one after at 16 s.
        nextLine = std::max(nextLine + period, std::chrono::steady_clock::now());
      }
      if (ready == 0) continue;
      if ((p.revents & POLLIN) == 0) {
        Sleep(100);  // no reader state change to wait on; avoid spinning on HUP
        continue;
      }
      const ssize_t n = ::read(pty_.master.Get(), buffer.data(), buffer.size());
      if (n <= 0) {
        // These errors, like a read of 0 bytes, are taken as passing: the loop waits a little and
        // tries again. Any other error ends Run.
        if (n < 0 && errno != EIO && errno != EAGAIN && errno != EINTR) {
          return SystemFailure("read");
        }
        Sleep(100);
        continue;
      }
      // The rate is asked for after every read, because the PC side may change it between
      // requests. All bytes of one read are fed with the same rate.
      const int baud = CurrentBaud(pty_.master.Get());
      const auto actions =
          emulator_.Feed({buffer.data(), static_cast<std::size_t>(n)}, baud);
      NoteRequests();
      for (const Action& action : actions) {
        // Signals get through only inside ppoll, so it is a pause among the actions that can set
        // g_stop; the remaining actions are then dropped.
        if (g_stop) break;
        if (const datrel::Status done = Execute(action); !done) return done;
      }
    }
    return datrel::Status::Done();
  }

 private:
  datrel::Status Execute(const Action& action) {
    // Whatever is neither a Write nor a Pause is taken as a hang-up, so a new kind of action needs
    // a branch of its own before the last one.
    if (const auto* w = std::get_if<datrel::sim::Write>(&action)) {
      WriteAll(w->bytes);
      Trace("tx: " + datrel::sim::Hex(w->bytes));
    } else if (const auto* p = std::get_if<datrel::sim::Pause>(&action)) {
      Trace("pause " + std::to_string(p->ms) + " ms");
      Sleep(p->ms);
    } else {
      Trace("hang up");
      // Both ends close: the PC side sees the device vanish.
      pty_.master.Reset();
      pty_.slave.Reset();
      // Opening again makes a new pseudo-terminal and re-points the link. Actions left in the list
      // then go to the new device.
      return Open();
    }
    return datrel::Status::Done();
  }

  // A line nobody reads is lost, as on a real line: it must never block the emulator.
  void SendChatter(const std::vector<std::uint8_t>& line) {
    const int fd = pty_.master.Get();
    // The old flags are put back after the write, because WriteAll counts on a blocking
    // descriptor: with O_NONBLOCK left on, it would spin on EAGAIN while the buffer is full.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = ::write(fd, line.data(), line.size());
    ::fcntl(fd, F_SETFL, flags);
    Trace(n < 0 ? "chatter lost" : "chatter: " + datrel::sim::Hex(line));
  }

  void WriteAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A write may take only part of the bytes, so the loop goes on from where it stopped. On a
      // real error the rest is dropped and traced, and the server keeps running.
      const ssize_t n = ::write(pty_.master.Get(), bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        Trace(Failed("write"));
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // Wakes early on a stop signal.
  void Sleep(int ms) {
    ms = datrel::ScaledMs(ms);
    // The scaled time is split into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
    const timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    ::ppoll(nullptr, 0, &ts, &waitMask_);
  }

  // Trace and record file; the record is flushed before any reply goes out, so a test that
  // got the reply finds the request in the file.
  void NoteRequests() {
    const auto& log = emulator_.Log();
    // traced_ lives on between calls, so each log entry is noted once. This needs a log that only
    // grows at its end.
    for (; traced_ < log.size(); ++traced_) {
      const auto& r = log[traced_];
      Trace("rx @" + std::to_string(r.baud) + ": " + datrel::sim::Hex(r.bytes) + " (" +
            datrel::sim::OutcomeName(r.outcome) + ")");
      if (record_ != nullptr) *record_ << datrel::sim::RecordLine(r.bytes) << std::endl;
    }
  }

  void Trace(const std::string& line) {
    if (trace_) std::cerr << "datrel-sim: " << line << std::endl;
  }

  Emulator emulator_;
  ServedLink& link_;
  bool trace_;
  std::ofstream* record_;  // not owned; null without --record
  sigset_t waitMask_;
  Pty pty_;
  std::size_t traced_ = 0;
};

}  // namespace

// The exit status is 0 after a normal stop or an information option, 2 for a bad command line and
// 1 for a failure at run time.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args.front() == "--version") {
    std::cout << "datrel-sim " << DATREL_VERSION << "\n";
    return 0;
  }
  const auto parsed = datrel::sim::ParseCommandLine(args);
  if (!parsed.commandLine) {
    std::cerr << "datrel-sim: " << parsed.error << "\n(see datrel-sim --help)\n";
    return 2;
  }
  const auto& options = *parsed.commandLine;
  if (options.help) {
    std::cout << datrel::sim::UsageText();
    return 0;
  }
  if (options.listProfiles) {
    std::cout << datrel::sim::ProfileListing();
    return 0;
  }

  std::string linkPath = options.link;
  if (linkPath.empty()) {
    const datrel::Result<std::string> fallback = DefaultLink();
    if (!fallback) {
      std::cerr << "datrel-sim: " << fallback.failure().text << '\n';
      return 1;
    }
    linkPath = *fallback;
  }

  // Stop signals stay blocked except while waiting, so none slips in between check and wait.
  sigset_t stopSignals;
  // Receives the mask as it was before the stop signals were blocked; the server waits with it.
  sigset_t waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  std::ofstream record;
  if (!options.recordFile.empty()) {
    // Append mode keeps the requests recorded by earlier runs.
    record.open(options.recordFile, std::ios::app | std::ios::binary);
    if (!record) {
      std::cerr << "datrel-sim: " << options.recordFile << ": " << std::strerror(errno) << '\n';
      return 1;
    }
  }

  // Declared before the server, so it is destroyed after it: the server's reference stays valid,
  // and the link is removed last.
  ServedLink link(linkPath);
  Server server(Emulator(options.settings), link, options.trace,
                record.is_open() ? &record : nullptr, waitMask);
  datrel::Status served = server.Open();
  // Run is skipped when Open has failed, and one check below reports either failure.
  if (served) served = server.Run();
  if (!served) {
    std::cerr << "datrel-sim: " << served.text() << '\n';
    return 1;
  }
  return 0;
}
