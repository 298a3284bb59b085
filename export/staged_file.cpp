#include "export/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace datrel {
namespace {

std::atomic<unsigned> g_stageCounter{0};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::string WriteFailureText(const std::filesystem::path& path, const std::string& reason) {
  return "Cannot write " + path.string() + ": " + reason + ".";
}

StagedFile::~StagedFile() {
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

bool StagedFile::Create(const std::filesystem::path& target) {
  target_ = target;
  const std::string fileName = target.filename().string();
  if (fileName.empty() || fileName == "." || fileName == "..") {
    error_ = WriteFailureText(target, "it does not name a file");
    return false;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  int lastError = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        folder / ("." + fileName + ".part" + std::to_string(::getpid()) + "-" +
                  std::to_string(g_stageCounter.fetch_add(1)));
    Descriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() >= 0) {
      temp_ = std::move(candidate);
      // A file that replaces another keeps the other's permissions.
      struct stat old {};
      if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd.get(), old.st_mode & 07777);
      }
      return true;
    }
    lastError = errno;
    if (lastError != EEXIST) break;
  }
  error_ = WriteFailureText(target, "cannot create a file in " + folder.string() + ": " +
                                        std::strerror(lastError));
  return false;
}

bool StagedFile::Commit() {
  if (temp_.empty() || committed_) {
    error_ = WriteFailureText(target_, "nothing was written");
    return false;
  }
  Descriptor fd(::open(temp_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0 || !fd.Close()) {
    error_ = WriteFailureText(target_, std::string("flushing failed: ") + std::strerror(errno));
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = WriteFailureText(target_, std::strerror(errno));
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace datrel
