// Serial devices as they come and go: the USB serial ports that the port scan lists, told by
// udev's events, and the devices the user listed, told by inotify on their folders so that a
// link made later (an emulator's, a udev symlink) is seen the same way. Nothing is polled: the
// caller waits until one of Fds() is readable and then calls Take().
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "serial/port_directory.h"

namespace datrel::serial {

enum class DeviceChange { Appeared, Gone };

struct DeviceEvent {
  DeviceChange change = DeviceChange::Appeared;
  std::string device;
  bool operator==(const DeviceEvent&) const = default;
};

struct DeviceWatcherOptions {
  PortDirectoryOptions directory;  // the scan, with the user's devices
  bool udevEvents = true;          // tests that fake /sys and /dev turn this off
};

// The devices of a scan that can hold a logger: built-in serial ports stay out (they are always
// there), and a listed path counts once something exists behind it.
std::vector<std::string> PresentDevices(const PortDirectory& directory);

class DeviceWatcher {
 public:
  explicit DeviceWatcher(DeviceWatcherOptions options);
  ~DeviceWatcher();
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  // Why some changes cannot be seen (no udev events in a container, a listed folder that may
  // not be read); one line each, for the operator. A folder that does not exist yet is waited for. Devices present are still found at each Take().
  const std::vector<std::string>& Problems() const { return problems_; }
  std::vector<int> Fds() const;

  // The first call gives every device present as Appeared; later calls drain the pending
  // events and give what changed since: Gone first, then Appeared in the order Connect tries
  // the ports.
  std::vector<DeviceEvent> Take();

 private:
  struct Udev;
  // Adds the watches of the listed devices' folders that exist now.
  void WatchFolders();

  DeviceWatcherOptions options_;
  PortDirectory directory_;
  std::unique_ptr<Udev> udev_;
  UniqueFd inotify_;
  std::set<std::string> present_;
  std::set<std::string> waitingFolders_;  // listed devices' folders that do not exist yet
  std::map<int, std::string> watchedFolders_;
  std::vector<std::string> problems_;
};

}  // namespace datrel::serial
