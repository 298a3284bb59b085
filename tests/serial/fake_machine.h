// A throwaway fake /sys and /dev for the port scan and the device watcher.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/port_directory.h"

namespace datrel::serial::test {

namespace fs = std::filesystem;

// A throwaway folder holding a fake /sys and /dev.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "datrel-ports-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class FakeMachine {
 public:
  FakeMachine() { fs::create_directories(Sys() / "class" / "tty"); fs::create_directories(Dev()); }

  fs::path Sys() const { return dir_.Path() / "sys"; }
  fs::path Dev() const { return dir_.Path() / "dev"; }
  std::string DevPath(const std::string& name) const { return (Dev() / name).string(); }

  // A tty with a USB device bound to `driver`, as the kernel links it.
  void AddUsb(const std::string& name, const std::string& driver) {
    const fs::path device = Sys() / "devices" / "usb1" / name;
    fs::create_directories(device);
    const fs::path driverDir = Sys() / "bus" / "usb-serial" / "drivers" / driver;
    fs::create_directories(driverDir);
    fs::create_directory_symlink(driverDir, device / "driver");
    const fs::path tty = Sys() / "class" / "tty" / name;
    fs::create_directories(tty);
    fs::create_directory_symlink(device, tty / "device");
    WriteFile(Dev() / name, "");
  }
  // A built-in port; `type` absent means the kernel file is missing.
  void AddUart(const std::string& name, std::optional<std::string> type) {
    const fs::path tty = Sys() / "class" / "tty" / name;
    fs::create_directories(tty);
    if (type) WriteFile(tty / "type", *type);
    WriteFile(Dev() / name, "");
  }
  // Consoles and the like: no device behind them.
  void AddVirtual(const std::string& name) { fs::create_directories(Sys() / "class" / "tty" / name); }

  PortDirectoryOptions Options(std::vector<std::string> user = {}) const {
    return {Sys().string(), Dev().string(), std::move(user)};
  }

 private:
  TempDir dir_;
};

}  // namespace datrel::serial::test
