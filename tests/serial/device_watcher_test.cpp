/*
 * Checks which arrivals and departures a DeviceWatcher reports for USB ports and for device paths
 * listed by the user. The tests change a fake /sys and /dev or a temporary folder, then compare
 * the events from Take, in order, with the expected ones. Take hands out each event once, so a
 * second call without a change returns nothing. Where listed paths are watched, the descriptors
 * from Fds should turn readable after a change, which tells a caller when to look.
 */
#include "serial/device_watcher.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_machine.h"

namespace datrel::serial {
namespace {

namespace fs = std::filesystem;
using test::FakeMachine;
using test::TempDir;
using test::WriteFile;

}  // namespace

// Kept outside the unnamed namespace so that GoogleTest finds it through the namespace of
// DeviceEvent and prints failed comparisons as text.
void PrintTo(const DeviceEvent& event, std::ostream* os) {
  *os << (event.change == DeviceChange::Appeared ? "Appeared " : "Gone ") << event.device;
}

namespace {

DeviceEvent Appeared(const std::string& device) { return {DeviceChange::Appeared, device}; }
DeviceEvent Gone(const std::string& device) { return {DeviceChange::Gone, device}; }

// Whether one of the watcher's descriptors has something to read now.
bool Readable(const DeviceWatcher& watcher) {
  std::vector<pollfd> fds;
  for (int fd : watcher.Fds()) fds.push_back({fd, POLLIN, 0});
  // The zero timeout makes this a check without waiting. With no descriptors poll returns 0, so
  // the answer is false.
  return ::poll(fds.data(), fds.size(), 0) > 0;
}

// A change on the file system and what the next look should report.
struct Step {
  const char* what;
  std::function<void()> change;
  std::vector<DeviceEvent> expected;
};

// With udev events off, devices plugged into the real machine cannot disturb a test.
DeviceWatcherOptions FakeOptions(const FakeMachine& machine, std::vector<std::string> listed) {
  return {machine.Options(std::move(listed)), /*udevEvents=*/false};
}

TEST(DeviceWatcher, StartsWithTheUsbPortsAndListedDevicesThatExist) {
  FakeMachine machine;
  machine.AddUsb("ttyACM0", "cdc_acm");
  machine.AddUsb("ttyUSB1", "ftdi_sio");
  machine.AddUart("ttyS0", "4");  // always there, so never a logger that arrived
  TempDir links;
  const std::string present = (links.Path() / "present").string();
  const std::string dangling = (links.Path() / "dangling").string();
  const std::string later = (links.Path() / "later").string();
  WriteFile(present, "");
  // The link itself exists but its target does not, so the watcher must treat the device as
  // absent.
  fs::create_symlink(links.Path() / "nothing-here", dangling);

  DeviceWatcher watcher(FakeOptions(machine, {present, dangling, later}));
  EXPECT_TRUE(watcher.Problems().empty());
  EXPECT_EQ(watcher.Take(), (std::vector<DeviceEvent>{Appeared(present),
                                                      Appeared(machine.DevPath("ttyACM0")),
                                                      Appeared(machine.DevPath("ttyUSB1"))}));
  EXPECT_FALSE(Readable(watcher));
  EXPECT_TRUE(watcher.Take().empty());
}

TEST(DeviceWatcher, ListedLinksAreSeenAsTheyComeAndGo) {
  FakeMachine machine;
  TempDir links;
  const std::string a = (links.Path() / "a.tty").string();
  const std::string b = (links.Path() / "b.tty").string();
  const std::string target = (links.Path() / "pty").string();
  WriteFile(target, "");
  DeviceWatcher watcher(FakeOptions(machine, {a, b}));
  EXPECT_TRUE(watcher.Take().empty());

  // The steps run in order, and each starts from the files the one before left behind.
  const Step steps[] = {
      {"a link is made", [&] { fs::create_symlink(target, a); }, {Appeared(a)}},
      {"a second one", [&] { fs::create_symlink(target, b); }, {Appeared(b)}},
      {"an unlisted name in the folder", [&] { WriteFile(links.Path() / "other", ""); }, {}},
      {"one goes", [&] { fs::remove(a); }, {Gone(a)}},
      // Between two looks: still a new arrival, not the same device.
      {"one goes and comes back", [&] { fs::remove(b); fs::create_symlink(target, b); },
       {Gone(b), Appeared(b)}},
      {"renamed into place", [&] { fs::create_symlink(target, links.Path() / "tmp"); fs::rename(links.Path() / "tmp", a); },
       {Appeared(a)}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Even the unlisted name wakes the watcher, though it yields no event. Take must still use up
    // that wake-up, or a caller polling the descriptors would be woken again and again.
    EXPECT_TRUE(Readable(watcher));
    EXPECT_EQ(watcher.Take(), step.expected);
    EXPECT_FALSE(Readable(watcher));
  }
}

TEST(DeviceWatcher, ADeviceIsKnownByItsFolderAsWellAsItsName) {
  // Two emulators each make a link called tty0, in folders of their own.
  FakeMachine machine;
  TempDir links;
  const std::string first = (links.Path() / "one" / "tty0").string();
  const std::string second = (links.Path() / "two" / "tty0").string();
  WriteFile(first, "");
  WriteFile(second, "");
  DeviceWatcher watcher(FakeOptions(machine, {first, second}));
  EXPECT_EQ(watcher.Take(), (std::vector<DeviceEvent>{Appeared(first), Appeared(second)}));
  // Removed and made again between two looks, it must give both events, while the other tty0 stays
  // out of the report.
  fs::remove(first);
  WriteFile(first, "");
  EXPECT_TRUE(Readable(watcher));
  EXPECT_EQ(watcher.Take(), (std::vector<DeviceEvent>{Gone(first), Appeared(first)}));
  fs::remove(second);
  EXPECT_EQ(watcher.Take(), std::vector<DeviceEvent>{Gone(second)});
}

TEST(DeviceWatcher, ScansAgainOnEachLook) {
  // Without udev's events (tests, containers) a port plugged in is found at the next look.
  FakeMachine machine;
  DeviceWatcher watcher(FakeOptions(machine, {}));
  // Nothing is listed and udev is off, so there is no descriptor to wait on, and a caller has to
  // call Take from time to time.
  EXPECT_TRUE(watcher.Fds().empty());
  EXPECT_TRUE(watcher.Take().empty());
  machine.AddUsb("ttyUSB0", "pl2303");
  EXPECT_EQ(watcher.Take(), std::vector<DeviceEvent>{Appeared(machine.DevPath("ttyUSB0"))});
  // Just the node in /dev goes; the fake /sys entry stays, so the missing node alone must count as
  // gone.
  fs::remove(machine.Dev() / "ttyUSB0");
  EXPECT_EQ(watcher.Take(), std::vector<DeviceEvent>{Gone(machine.DevPath("ttyUSB0"))});
}

TEST(DeviceWatcher, AFolderMadeLaterIsWatchedOnceItExists) {
  // An emulator makes its run-time folder when it starts, after the watch did.
  FakeMachine machine;
  TempDir links;
  const fs::path folder = links.Path() / "run" / "sim";
  const std::string link = (folder / "tty0").string();
  DeviceWatcher watcher(FakeOptions(machine, {link}));
  EXPECT_TRUE(watcher.Problems().empty());
  EXPECT_TRUE(watcher.Take().empty());

  // The first two steps wake the watcher without an event, since the link is still missing. After
  // the folder is removed, its parent must still be watched. WriteFile then makes folder and link
  // together, so the watcher has to find a link that was there before it could watch the new
  // folder.
  const Step steps[] = {
      {"the first level", [&] { fs::create_directory(links.Path() / "run"); }, {}},
      {"the folder", [&] { fs::create_directory(folder); }, {}},
      {"the link", [&] { WriteFile(link, ""); }, {Appeared(link)}},
      {"the folder goes with the link", [&] { fs::remove_all(folder); }, {Gone(link)}},
      // Made again at once, link and all, before the watch looked.
      {"and comes back", [&] { WriteFile(link, ""); }, {Appeared(link)}},
      {"the link goes again", [&] { fs::remove(link); }, {Gone(link)}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_TRUE(Readable(watcher));
    EXPECT_EQ(watcher.Take(), step.expected);
  }
}

}  // namespace
}  // namespace datrel::serial
