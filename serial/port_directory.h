// Serial ports found on this machine, numbered like COM ports, in the order Connect tries them.
//
// Number mapping (stable across runs, stored as the remembered port):
//   /dev/ttyS0  .. /dev/ttyS9     -> 1 .. 10   (built-in serial)
//   /dev/ttyACM0 .. /dev/ttyACM19 -> 11 .. 30  (USB CDC)
//   /dev/ttyUSB0 .. /dev/ttyUSB19 -> 31 .. 50  (USB serial adapters, Prolific included)
//   user-listed devices not named above -> 51 .. 64, in the order listed
// A number outside 1..64 is taken as 1.
//
// User-listed devices (an emulator's pseudo-terminal, a device under another name) come from
// the explicit device given by the caller, the DATREL_PORTS environment variable (paths
// separated by ':') and the file "ports" in the configuration folder (one path per line,
// '#' starts a comment). They are scanned first, ahead of the families below.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace datrel::serial {

inline constexpr std::size_t kMaxPorts = 80;
inline constexpr int kFirstUserPortNumber = 51;
inline constexpr int kLastPortNumber = 64;

enum class PortFamily { UserListed, UsbCdc, VirtualCom, BuiltInSerial, Prolific };

const char* PortFamilyName(PortFamily family);  // "user", "usb-cdc", "vcp", "serial", "prolific"

struct PortEntry {
  int number = 0;
  std::string device;
  PortFamily family = PortFamily::UserListed;
  bool accessible = true;  // the current user may open it for reading and writing
};

struct PortDirectoryOptions {
  std::string sysRoot = "/sys";  // tests point these at a fake tree
  std::string devRoot = "/dev";
  std::vector<std::string> userDevices;  // explicit and listed devices, in order
};

// Reads DATREL_PORTS and "<configDir>/ports"; an empty configDir skips the file.
std::vector<std::string> UserListedDevices(const std::string& configDir);

class PortDirectory {
 public:
  explicit PortDirectory(PortDirectoryOptions options);

  // The connection scan: user-listed devices, then USB CDC (cdc_acm), virtual COM ports
  // (ftdi_sio, cp210x, ch341 and other USB serial drivers), built-in serial ports with
  // hardware behind them, Prolific (pl2303); each family by device index; at most 80.
  std::vector<PortEntry> Scan() const;

  // Device path of a port number by the mapping above.
  std::optional<std::string> DeviceFor(int number) const;
  // Port number of a device path, or 0 when it has none.
  int NumberFor(const std::string& device) const;
  const PortDirectoryOptions& Options() const { return options_; }

 private:
  PortDirectoryOptions options_;
};

}  // namespace datrel::serial
