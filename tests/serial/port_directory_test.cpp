/*
 * Checks how serial ports are listed and how port numbers map to device paths and back. The scan
 * tests describe a machine through FakeMachine, hand its options to a PortDirectory and compare
 * the sorted result entry by entry. The mapping tests need no hardware tree: numbers 1-10 belong
 * to ttyS0-9, 11-30 to ttyACM0-19, 31-50 to ttyUSB0-19, and 51-64 go to user devices that have no
 * fixed number. The user list itself is tested last, read from the DATREL_PORTS variable and then
 * from a ports file in the config folder.
 */
#include "serial/port_directory.h"

#include "fake_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace datrel::serial {
namespace {

namespace fs = std::filesystem;
using test::FakeMachine;
using test::TempDir;
using test::WriteFile;

struct ExpectedEntry {
  std::string name;  // under the fake /dev
  PortFamily family;
  int number;
};

// A wrong count ends this helper before the loop can index past the shorter list; it does not end
// the calling test. Families are compared by name, so a mismatch prints readable text.
void ExpectEntries(const FakeMachine& machine, const std::vector<PortEntry>& actual,
                   const std::vector<ExpectedEntry>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(actual[i].device, machine.DevPath(expected[i].name));
    EXPECT_EQ(PortFamilyName(actual[i].family), std::string(PortFamilyName(expected[i].family)));
    EXPECT_EQ(actual[i].number, expected[i].number);
  }
}

TEST(PortDirectoryScan, OrdersByFamilyThenNumericIndexAndSkipsPortsWithoutHardware) {
  FakeMachine machine;
  // Ports are added out of order, so the order checked below has to come from the scan. ttyUSB10
  // beside ttyUSB2 tells a numeric sort from a textual one, which would put ttyUSB10 first.
  machine.AddUsb("ttyUSB3", "pl2303");
  // The type is given without a newline here and with one for ttyS0; both have to count as a
  // fitted port.
  machine.AddUart("ttyS1", "4");
  machine.AddUsb("ttyUSB10", "ftdi_sio");
  machine.AddUsb("ttyACM2", "cdc_acm");
  machine.AddUsb("ttyUSB2", "cp210x");
  machine.AddUsb("ttyACM0", "cdc_acm");
  machine.AddUart("ttyS0", "4\n");
  machine.AddUsb("ttyUSB0", "pl2303");
  machine.AddUsb("ttyUSB1", "ch341");
  machine.AddUart("ttyS2", "0\n");          // no UART fitted
  machine.AddUart("ttyS3", std::nullopt);   // no type file
  machine.AddVirtual("tty0");
  machine.AddVirtual("ttyACM7");            // node without a device

  const auto entries = PortDirectory(machine.Options()).Scan();
  // The driver decides the family but the name decides the number: ttyUSB3 runs on pl2303, so it
  // sorts last with Prolific and still gets 31 + 3 = 34. Nine of the thirteen added nodes remain.
  ExpectEntries(machine, entries,
                {{"ttyACM0", PortFamily::UsbCdc, 11},
                 {"ttyACM2", PortFamily::UsbCdc, 13},
                 {"ttyUSB1", PortFamily::VirtualCom, 32},
                 {"ttyUSB2", PortFamily::VirtualCom, 33},
                 {"ttyUSB10", PortFamily::VirtualCom, 41},
                 {"ttyS0", PortFamily::BuiltInSerial, 1},
                 {"ttyS1", PortFamily::BuiltInSerial, 2},
                 {"ttyUSB0", PortFamily::Prolific, 31},
                 {"ttyUSB3", PortFamily::Prolific, 34}});
  for (const auto& entry : entries) EXPECT_TRUE(entry.accessible) << entry.device;
}

TEST(PortDirectoryScan, EmptyOrMissingTreeGivesOnlyUserDevices) {
  // The device root exists, but without a sys tree no port below it may be listed. The user's path
  // needs no such proof.
  PortDirectoryOptions options{"/nonexistent-sys-root", "/dev", {"/dev/pts/7"}};
  const auto entries = PortDirectory(options).Scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].device, "/dev/pts/7");
  EXPECT_EQ(entries[0].family, PortFamily::UserListed);
  EXPECT_EQ(entries[0].number, kFirstUserPortNumber);
}

TEST(PortDirectoryScan, StopsAtEightyEntries) {
  FakeMachine machine;
  // Ninety adapters and two user devices make 92 candidates. Adding the highest index first shows
  // that the list is sorted before it is cut: a cut in order of discovery could keep ttyUSB89.
  for (int i = 89; i >= 0; --i) machine.AddUsb("ttyUSB" + std::to_string(i), "ftdi_sio");
  const std::vector<std::string> user = {machine.DevPath("emulator0"), machine.DevPath("emulator1")};

  const auto entries = PortDirectory(machine.Options(user)).Scan();
  ASSERT_EQ(entries.size(), kMaxPorts);
  EXPECT_EQ(entries[0].device, user[0]);
  EXPECT_EQ(entries[1].device, user[1]);
  // The two user entries shift the adapters, so entry i is ttyUSB(i-2). Entry 21 is ttyUSB19 with
  // number 50, entry 22 is ttyUSB20 with number 0, and the last entry, 79, is ttyUSB77.
  for (std::size_t i = 2; i < entries.size(); ++i) {
    const int index = static_cast<int>(i) - 2;
    ASSERT_EQ(entries[i].device, machine.DevPath("ttyUSB" + std::to_string(index)));
    // Only the first twenty adapters have a number.
    EXPECT_EQ(entries[i].number, index < 20 ? 31 + index : 0) << entries[i].device;
  }
}

TEST(PortDirectoryScan, UserDevicesComeFirstInListOrderWithoutDuplicates) {
  FakeMachine machine;
  machine.AddUsb("ttyACM0", "cdc_acm");
  machine.AddUsb("ttyUSB1", "ftdi_sio");
  machine.AddUart("ttyS0", "4");
  // Gives the first user path a node to open; "emulator" gets none and is the inaccessible entry
  // below.
  WriteFile(machine.Dev() / "pts" / "3", "");
  const std::string pts = machine.DevPath("pts/3");
  const std::string missing = machine.DevPath("emulator");

  // The repeated pts path yields one entry and uses one number. ttyUSB1 keeps its fixed 31 + 1 =
  // 32, so "emulator" takes 52, the next free user number. Its scanned twin is dropped, which
  // leaves the UserListed family on it.
  const auto entries = PortDirectory(machine.Options(
                                         {pts, machine.DevPath("ttyUSB1"), pts, missing}))
                           .Scan();
  ExpectEntries(machine, entries,
                {{"pts/3", PortFamily::UserListed, 51},
                 {"ttyUSB1", PortFamily::UserListed, 32},
                 {"emulator", PortFamily::UserListed, 52},
                 {"ttyACM0", PortFamily::UsbCdc, 11},
                 {"ttyS0", PortFamily::BuiltInSerial, 1}});
  EXPECT_TRUE(entries[0].accessible);
  // A listed path without a node still gets an entry and a number; just the accessible flag tells
  // the difference.
  EXPECT_FALSE(entries[2].accessible);
}

struct MappingCase {
  int number;
  std::optional<std::string> device;  // relative to /dev unless absolute
};

// Walking this list gives emu-a 51, skips ttyACM5 because its name already means 16, gives emu-b
// 52, ignores the second emu-a and gives pts/4 number 53.
class PortNumberMapping : public ::testing::Test {
 protected:
  // Fixed names in the user list take their fixed number and leave no gap.
  PortDirectory directory{PortDirectoryOptions{
      "/nonexistent", "/dev",
      {"/tmp/emu-a", "/dev/ttyACM5", "/tmp/emu-b", "/tmp/emu-a", "/dev/pts/4"}}};
};

TEST_F(PortNumberMapping, NumberToDevice) {
  // Two kinds of miss differ. A number inside 1-64 that nobody holds, such as 54, yields nullopt,
  // while a number outside that range falls back to the first built-in port.
  const std::vector<MappingCase> cases = {
      {1, "/dev/ttyS0"},     {10, "/dev/ttyS9"},    {11, "/dev/ttyACM0"},  {30, "/dev/ttyACM19"},
      {31, "/dev/ttyUSB0"},  {50, "/dev/ttyUSB19"}, {51, "/tmp/emu-a"},    {52, "/tmp/emu-b"},
      {53, "/dev/pts/4"},    {54, std::nullopt},    {64, std::nullopt},    {0, "/dev/ttyS0"},
      {65, "/dev/ttyS0"},    {-7, "/dev/ttyS0"},    {1000, "/dev/ttyS0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directory.DeviceFor(c.number), c.device) << "number " << c.number;
  }
}

TEST_F(PortNumberMapping, DeviceToNumber) {
  // The reverse lookup has no fallback: 0 means the device has no number. The name must match
  // exactly, so a leading zero, missing digits, trailing letters or another folder give 0, as does
  // an index beyond the family's range.
  const std::vector<std::pair<std::string, int>> cases = {
      {"/dev/ttyS0", 1},     {"/dev/ttyS9", 10},      {"/dev/ttyS10", 0},    {"/dev/ttyACM0", 11},
      {"/dev/ttyACM5", 16},  {"/dev/ttyACM19", 30},   {"/dev/ttyACM20", 0},  {"/dev/ttyUSB0", 31},
      {"/dev/ttyUSB19", 50}, {"/dev/ttyUSB20", 0},    {"/dev/ttyS01", 0},    {"/dev/ttyUSB", 0},
      {"/dev/ttyUSBx", 0},   {"/other/ttyUSB0", 0},   {"/tmp/emu-a", 51},    {"/tmp/emu-b", 52},
      {"/dev/pts/4", 53},    {"/dev/pts/5", 0},       {"", 0},
  };
  for (const auto& [device, number] : cases) {
    EXPECT_EQ(directory.NumberFor(device), number) << device;
  }
}

TEST_F(PortNumberMapping, EveryMappedNumberRoundTrips) {
  int mapped = 0;
  // Numbers outside this range would break the round trip, because they fall back to ttyS0, which
  // maps to 1.
  for (int number = 1; number <= kLastPortNumber; ++number) {
    const auto device = directory.DeviceFor(number);
    if (!device) continue;
    ++mapped;
    EXPECT_EQ(directory.NumberFor(*device), number) << *device;
  }
  // Without this count the test would also pass if DeviceFor returned nullopt for every number.
  EXPECT_EQ(mapped, 50 + 3);  // the fixed ranges and three distinct user devices
}

// Numbers 51 to 64 leave room for fourteen user devices. Index 13 gets 51 + 13 = 64, and the last
// two of the sixteen get none.
TEST(PortNumberMappingLimits, UserNumbersEndAtSixtyFour) {
  std::vector<std::string> user;
  for (int i = 0; i < 16; ++i) user.push_back("/tmp/emu" + std::to_string(i));
  const PortDirectory directory({"/nonexistent", "/dev", user});
  EXPECT_EQ(directory.NumberFor(user[13]), kLastPortNumber);
  EXPECT_EQ(directory.DeviceFor(kLastPortNumber), user[13]);
  EXPECT_EQ(directory.NumberFor(user[14]), 0);
  EXPECT_EQ(directory.NumberFor(user[15]), 0);
}

// Sets or clears DATREL_PORTS for one test.
class ScopedPortsVariable {
 public:
  // The old value is copied into saved_ before the variable changes, since the pointer from getenv
  // may not survive setenv. The environment belongs to the whole process, so tests that use this
  // must not overlap.
  explicit ScopedPortsVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("DATREL_PORTS")) saved_ = old;
    if (value) ::setenv("DATREL_PORTS", value->c_str(), 1);
    else ::unsetenv("DATREL_PORTS");
  }
  ~ScopedPortsVariable() {
    if (saved_) ::setenv("DATREL_PORTS", saved_->c_str(), 1);
    else ::unsetenv("DATREL_PORTS");
  }
  ScopedPortsVariable(const ScopedPortsVariable&) = delete;
  ScopedPortsVariable& operator=(const ScopedPortsVariable&) = delete;

 private:
  // nullopt records that the variable was not set at all, so the destructor removes it instead of
  // leaving an empty one.
  std::optional<std::string> saved_;
};

// A nullopt portsFile means the file is not created, and passConfigDir false withholds the folder
// even though the file is there.
struct ListedCase {
  const char* name;
  std::optional<std::string> variable;
  std::optional<std::string> portsFile;
  bool passConfigDir;
  std::vector<std::string> expected;
};

TEST(UserListedDevices, ReadsVariableThenPortsFile) {
  // Variable entries are split at colons, file entries at line ends. Both are trimmed and blanks
  // dropped, and "#" cuts the rest of a line in the file. Duplicates stay in, as /dev/a shows;
  // PortDirectory removes them later.
  const std::vector<ListedCase> cases = {
      {"nothing", std::nullopt, std::nullopt, true, {}},
      {"variable only", " /dev/pts/3 ::/tmp/emu:", std::nullopt, true, {"/dev/pts/3", "/tmp/emu"}},
      {"file only", std::nullopt,
       "# logger emulator\n\n  /dev/pts/9  \n/dev/ttyV0 # bench\r\n\t\n   # indented comment\n",
       true, {"/dev/pts/9", "/dev/ttyV0"}},
      {"variable first", "/dev/a:/dev/b", "/dev/c\n/dev/a\n", true,
       {"/dev/a", "/dev/b", "/dev/c", "/dev/a"}},
      {"no config folder", "/dev/a", "/dev/c\n", false, {"/dev/a"}},
      {"empty variable", "", "/dev/c", true, {"/dev/c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir config;
    if (c.portsFile) WriteFile(config.Path() / "ports", *c.portsFile);
    ScopedPortsVariable variable(c.variable);
    EXPECT_EQ(UserListedDevices(c.passConfigDir ? config.Path().string() : std::string()),
              c.expected);
  }
}

// ExpectEntries compares families through these names, so two families sharing one name would go
// unnoticed there.
TEST(PortFamilyName, NamesEveryFamily) {
  const std::vector<std::pair<PortFamily, std::string>> cases = {
      {PortFamily::UserListed, "user"},       {PortFamily::UsbCdc, "usb-cdc"},
      {PortFamily::VirtualCom, "vcp"},        {PortFamily::BuiltInSerial, "serial"},
      {PortFamily::Prolific, "prolific"},
  };
  for (const auto& [family, name] : cases) EXPECT_EQ(PortFamilyName(family), name);
}

}  // namespace
}  // namespace datrel::serial
