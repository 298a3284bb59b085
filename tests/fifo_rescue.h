// For tests of code that must not wait on a FIFO: if the call under test is still inside after
// a while, the other end is opened (a stuck reader then reads the end of the file, a stuck
// writer writes into the pipe), so the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace datrel::test {

class FifoRescue {
 public:
  enum class Side { Reader, Writer };  // the side the code under test opens

  FifoRescue(std::filesystem::path fifo, Side side, std::chrono::seconds patience = std::chrono::seconds(5))
      : fifo_(std::move(fifo)), thread_([this, side, patience] {
          std::unique_lock lock(mutex_);
          if (changed_.wait_for(lock, patience, [this] { return done_; })) return;
          rescued_ = true;
          if (side == Side::Reader) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            return;
          }
          // Kept open until the end, so the writer never writes into a pipe without a reader.
          otherEnd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }) {}
  ~FifoRescue() {
    if (thread_.joinable()) Finish();
    if (otherEnd_ >= 0) ::close(otherEnd_);
  }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;

  // Ends the wait; true when the call had to be freed.
  bool Finish() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return rescued_;
  }

 private:
  std::filesystem::path fifo_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool rescued_ = false;  // written by the thread before it ends, read after the join
  int otherEnd_ = -1;
  std::thread thread_;
};

}  // namespace datrel::test
