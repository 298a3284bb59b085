// A file size limit on this process while the object lives, so that a write stops part way
// as on a full disk: SIGXFSZ is ignored and the write past the limit fails with EFBIG.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace datrel::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    struct rlimit limited = saved_;
    limited.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool set() const { return set_; }

 private:
  void (*previousHandler_)(int);
  struct rlimit saved_ {};
  bool set_ = false;
};

}  // namespace datrel::test
