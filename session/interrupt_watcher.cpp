/*
 * Carries signals from the handler to the event loop through a pipe. OnSignal writes the signal
 * number as one byte, the notifier wakes the loop, and Take reads the bytes and calls onSignal_
 * outside the handler, where ordinary work is allowed. The handler finds the pipe through one
 * process-wide descriptor, which is set before the first handler is installed.
 */
#include "session/interrupt_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace datrel {

namespace {

// The handler may only write to a descriptor: the one of the watcher that lives.
std::atomic<int> g_signalWriteFd{-1};

void OnSignal(int signal) {
  const int fd = g_signalWriteFd.load();
  if (fd < 0) return;
  // The write may change errno under the code that was interrupted.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void(int)> onSignal, std::initializer_list<int> watched)
    : onSignal_(std::move(onSignal)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their default action
  readEnd_.Reset(fds[0]);
  writeEnd_.Reset(fds[1]);
  g_signalWriteFd.store(writeEnd_.Get());
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Take(); });
  for (int signal : watched) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction earlier {};
    if (::sigaction(signal, &action, &earlier) == 0) earlier_.emplace_back(signal, earlier);
  }
}

InterruptWatcher::~InterruptWatcher() {
  // The handlers go back before the descriptor is withdrawn and the pipe's owners are destroyed.
  for (const auto& [signal, earlier] : earlier_) ::sigaction(signal, &earlier, nullptr);
  g_signalWriteFd.store(-1);
}

void InterruptWatcher::Take() {
  unsigned char taken[16];
  // Reads until the pipe is empty; being non-blocking, it then returns an error instead of
  // waiting.
  for (;;) {
    const ssize_t n = ::read(readEnd_.Get(), taken, sizeof taken);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) onSignal_(taken[i]);
  }
}

}  // namespace datrel
