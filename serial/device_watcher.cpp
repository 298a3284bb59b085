/*
 * Reports which serial devices went away or appeared since the last call. The caller waits on the
 * descriptors from Fds and then calls Take, which drains the udev and inotify events, scans the
 * devices present and compares them with the previous scan. Events mainly serve to wake the caller
 * and to remember removals; the scan decides what exists. The constructor does not scan, so the
 * first Take reports devices already there as Appeared. Set-up failures are collected in problems_
 * and leave the rest of the watch running.
 */
#include "serial/device_watcher.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace datrel::serial {

namespace fs = std::filesystem;

std::vector<std::string> PresentDevices(const PortDirectory& directory) {
  std::vector<std::string> present;
  for (const PortEntry& entry : directory.Scan()) {
    // Built-in ports are left out, so they never produce events.
    if (entry.family == PortFamily::BuiltInSerial) continue;
    struct stat info {};
    if (::stat(entry.device.c_str(), &info) != 0) continue;  // follows links: a dangling one is absent
    present.push_back(entry.device);
  }
  return present;
}

// udev's monitor of tty devices; its handles are released in the order udev wants.
struct DeviceWatcher::Udev {
  struct ContextUnref {
    void operator()(udev* context) const { udev_unref(context); }
  };
  struct MonitorUnref {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
  };
  std::unique_ptr<udev, ContextUnref> context;
  std::unique_ptr<udev_monitor, MonitorUnref> monitor;  // declared last: released first

  // Empty when the monitor works; otherwise why not.
  std::string Open() {
    context.reset(udev_new());
    if (!context) return "udev is not available";
    monitor.reset(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor) return "udev's device events cannot be received";
    // The filter is installed before receiving is enabled, so that events of other subsystems are
    // not queued. On failure the monitor is dropped, and Fds and Drain then skip it.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
      monitor.reset();
      return "udev's device events cannot be received";
    }
    // Drain reads until nothing is left, so a blocking socket would hang it.
    const int fd = udev_monitor_get_fd(monitor.get());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return {};
  }

  // Reads every pending event; the device nodes that were removed go into `removed`.
  void Drain(std::set<std::string>& removed) {
    if (!monitor) return;
    while (udev_device* device = udev_monitor_receive_device(monitor.get())) {
      const char* action = udev_device_get_action(device);
      const char* node = udev_device_get_devnode(device);
      // Other actions need no record, since the scan in Take finds new devices. The name is copied
      // before the unref, which may free the string.
      if (action && node && std::strcmp(action, "remove") == 0) removed.insert(node);
      udev_device_unref(device);
    }
  }
};

namespace {

// A bare name such as "ttyX" gives ".". Take compares these strings with the watched folders, so
// both sides must come from this function.
std::string FolderOf(const std::string& device) {
  const fs::path parent = fs::path(device).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

// options_ must be initialised before directory_, which is built from it. The Udev object exists
// even with udev events off, so later code tests its monitor and not the pointer.
DeviceWatcher::DeviceWatcher(DeviceWatcherOptions options)
    : options_(std::move(options)), directory_(options_.directory), udev_(std::make_unique<Udev>()) {
  if (options_.udevEvents) {
    if (std::string problem = udev_->Open(); !problem.empty()) {
      problems_.push_back(problem + ": USB serial devices are found only when the watch starts.");
    }
  }
  if (options_.directory.userDevices.empty()) return;
  // Non-blocking mode lets the read loop in Take end once the queue is empty.
  inotify_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_.Valid()) {
    problems_.push_back(std::string("The listed devices cannot be watched: ") + std::strerror(errno));
    return;
  }
  for (const std::string& device : options_.directory.userDevices) waitingFolders_.insert(FolderOf(device));
  WatchFolders();
}

// Moves each folder that can be watched from waitingFolders_ to watchedFolders_, keyed by watch
// descriptor. Missing folders stay waiting for a later call.
void DeviceWatcher::WatchFolders() {
  constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
  for (auto it = waitingFolders_.begin(); it != waitingFolders_.end();) {
    if (const int wd = ::inotify_add_watch(inotify_.Get(), it->c_str(), kMask); wd >= 0) {
      watchedFolders_[wd] = *it;
      it = waitingFolders_.erase(it);
      continue;
    }
    // Other errors are not retried: erasing the folder also keeps the problem from being reported
    // again on each Take.
    if (errno != ENOENT && errno != ENOTDIR) {
      problems_.push_back("The folder " + *it + " cannot be watched: " + std::strerror(errno));
      it = waitingFolders_.erase(it);
      continue;
    }
    // A folder made later (an emulator's run-time folder): its nearest existing parent tells
    // when the next level appears, and the watch moves down from there.
    for (fs::path parent = fs::path(*it).parent_path(); !parent.empty(); parent = parent.parent_path()) {
      // This descriptor is not stored, so its events match no folder in Take and just prompt
      // another attempt. With /run/emu/a wanted and only /run present, /run is watched; once emu
      // appears, the next attempt watches /run/emu.
      if (::inotify_add_watch(inotify_.Get(), parent.c_str(), kMask) >= 0) break;
      // The root is its own parent, so without this test the loop would not end.
      if (parent == parent.root_path()) break;
    }
    ++it;
  }
}

// Defined here because destroying the unique_ptr needs the complete Udev type.
DeviceWatcher::~DeviceWatcher() = default;

std::vector<int> DeviceWatcher::Fds() const {
  std::vector<int> fds;
  if (udev_->monitor) fds.push_back(udev_monitor_get_fd(udev_->monitor.get()));
  if (inotify_.Valid()) fds.push_back(inotify_.Get());
  return fds;
}

// Events are drained before the scan, so a change that comes during the scan stays queued and
// wakes the caller again.
std::vector<DeviceEvent> DeviceWatcher::Take() {
  // A device that went and came back between two calls is still a new device: its removal is
  // remembered from the events, not only from the difference of two scans.
  std::set<std::string> removed;
  udev_->Drain(removed);
  if (inotify_.Valid()) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(inotify_.Get(), buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // Records vary in size: a 16-byte header plus a name field of event->len bytes, which may
        // be zero.
        if (at + size > got) break;
        const auto folder = watchedFolders_.find(event->wd);
        if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) && event->len > 0 && folder != watchedFolders_.end()) {
          // The name is padded with NULs up to event->len, so it is cut at the first one before
          // comparing.
          const std::string name(event->name, ::strnlen(event->name, event->len));
          for (const std::string& device : options_.directory.userDevices) {
            if (FolderOf(device) == folder->second && fs::path(device).filename() == name) removed.insert(device);
          }
        }
        if ((event->mask & IN_IGNORED) && folder != watchedFolders_.end()) {
          // The folder itself went away: it is waited for again.
          waitingFolders_.insert(folder->second);
          // Erased after the insert, which still reads the folder's name through this iterator.
          watchedFolders_.erase(folder);
        }
        at += size;
      }
    }
    if (!waitingFolders_.empty()) WatchFolders();
  }

  const std::vector<std::string> now = PresentDevices(directory_);
  const std::set<std::string> nowSet(now.begin(), now.end());
  std::vector<DeviceEvent> events;
  // A device replugged between calls is in both scans and in removed, so it yields Gone here and
  // Appeared below, in that order. One that came and went entirely between calls yields nothing.
  for (const std::string& device : present_) {
    if (!nowSet.count(device) || removed.count(device)) events.push_back({DeviceChange::Gone, device});
  }
  for (const std::string& device : now) {
    if (!present_.count(device) || removed.count(device)) events.push_back({DeviceChange::Appeared, device});
  }
  present_ = nowSet;
  return events;
}

}  // namespace datrel::serial
