/*
 * Finds serial ports by combining the user's list of devices with the tty entries in sysfs, and
 * converts between device paths and port numbers. A scan classifies each sysfs entry by name and
 * driver, sorts the finds by family and index, and appends them behind the user's devices. Numbers
 * come from fixed ranges first, then from the position in the user's list, so both directions of
 * the conversion share the same two helpers. Nothing is cached: each scan reads sysfs again.
 */
#include "serial/port_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/regular_file.h"

namespace datrel::serial {

namespace {

namespace fs = std::filesystem;

// Device `prefix` + i has number firstNumber + i, for i from 0 to count - 1.
struct FixedRange {
  std::string_view prefix;
  int firstNumber;
  int count;
};

// The ranges must not overlap and must end below kFirstUserPortNumber: ttyUSB ends at 31 + 19 =
// 50, and user devices start at 51.
constexpr FixedRange kFixedRanges[] = {
    {"ttyS", 1, 10},
    {"ttyACM", 11, 20},
    {"ttyUSB", 31, 20},
};

// Strips '\r' too, so a list with CRLF line ends yields usable paths.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Index of "<prefix><digits>", or nothing. Leading zeros would give one port two names.
std::optional<int> IndexAfter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const auto digits = name.substr(prefix.size());
  // Six digits keep the value below 1,000,000, so the sum in the loop cannot overflow an int.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Number from the fixed ranges, or 0.
int FixedNumber(const std::string& devRoot, const std::string& device) {
  const std::string dir = devRoot + "/";
  // Compares text only: a symlink to a ttyUSB node under another name gets 0 here and is numbered
  // as a user device.
  if (!device.starts_with(dir)) return 0;
  const std::string_view name = std::string_view(device).substr(dir.size());
  for (const auto& range : kFixedRanges) {
    const auto index = IndexAfter(name, range.prefix);
    // With devRoot "/dev", "/dev/ttyACM5" gives 11 + 5 = 16, while "/dev/ttyS10" is past its range
    // and gives 0.
    if (index && *index < range.count) return range.firstNumber + *index;
  }
  return 0;
}

// User-listed devices without the fixed ones and without repeats, in list order.
std::vector<std::string> NumberedUserDevices(const PortDirectoryOptions& options) {
  std::vector<std::string> result;
  for (const auto& device : options.userDevices) {
    // A fixed device must not take up a slot, or the numbers of the user devices after it would
    // shift.
    if (device.empty() || FixedNumber(options.devRoot, device) != 0) continue;
    if (std::find(result.begin(), result.end(), device) != result.end()) continue;
    result.push_back(device);
  }
  return result;
}

std::string DriverOf(const fs::path& ttyDir) {
  std::error_code ec;
  // The link's last path component is the driver's name; an unreadable link gives an empty name,
  // and Classify then drops the port.
  const auto target = fs::read_symlink(ttyDir / "device" / "driver", ec);
  if (ec) return {};
  return target.filename().string();
}

// A ttyS node exists for every possible UART; type 0 means none is fitted.
bool HasUart(const fs::path& ttyDir) {
  std::ifstream in(ttyDir / "type");
  if (!in) return false;
  std::string type;
  std::getline(in, type);
  type = Trim(type);
  return !type.empty() && type != "0";
}

// A sysfs port before it gets its number; the index stays numeric for sorting.
struct Found {
  PortFamily family;
  int index;
  std::string name;
};

// For USB ports the driver decides the family, not the name: a ttyUSB port driven by pl2303 is
// Prolific. A ttyACM port with a driver other than the two named here is left out.
std::optional<Found> Classify(const fs::path& ttyDir, const std::string& name) {
  if (const auto index = IndexAfter(name, "ttyS")) {
    if (!HasUart(ttyDir)) return std::nullopt;
    return Found{PortFamily::BuiltInSerial, *index, name};
  }
  const auto acm = IndexAfter(name, "ttyACM");
  const auto usb = IndexAfter(name, "ttyUSB");
  if (!acm && !usb) return std::nullopt;
  const int index = acm ? *acm : *usb;
  const std::string driver = DriverOf(ttyDir);
  if (driver.empty()) return std::nullopt;
  if (driver == "cdc_acm") return Found{PortFamily::UsbCdc, index, name};
  if (driver == "pl2303") return Found{PortFamily::Prolific, index, name};
  if (usb) return Found{PortFamily::VirtualCom, index, name};
  return std::nullopt;
}

// Lower ranks are tried earlier by Connect, so changing a rank changes the scan order.
int FamilyRank(PortFamily family) {
  switch (family) {
    case PortFamily::UserListed: return 0;
    case PortFamily::UsbCdc: return 1;
    case PortFamily::VirtualCom: return 2;
    case PortFamily::BuiltInSerial: return 3;
    case PortFamily::Prolific: return 4;
  }
  return 5;
}

// Checks permissions without opening the device, so a port that another program holds can still
// pass.
bool Accessible(const std::string& device) {
  return ::access(device.c_str(), R_OK | W_OK) == 0;
}

void AddListed(std::vector<std::string>& list, std::string_view entry) {
  std::string device = Trim(entry);
  if (!device.empty()) list.push_back(std::move(device));
}

}  // namespace

const char* PortFamilyName(PortFamily family) {
  switch (family) {
    case PortFamily::UserListed: return "user";
    case PortFamily::UsbCdc: return "usb-cdc";
    case PortFamily::VirtualCom: return "vcp";
    case PortFamily::BuiltInSerial: return "serial";
    case PortFamily::Prolific: return "prolific";
  }
  return "unknown";
}

// Environment entries come before those of the file, and this order decides the user port numbers.
// Repeats are kept here and dropped by the callers that number or scan the list.
std::vector<std::string> UserListedDevices(const std::string& configDir) {
  std::vector<std::string> devices;
  if (const char* env = std::getenv("DATREL_PORTS")) {
    std::string_view rest(env);
    while (!rest.empty()) {
      // An empty piece, as in "a::b", is dropped by AddListed; without a colon the whole rest is
      // the last entry.
      const auto colon = rest.find(':');
      AddListed(devices, rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!configDir.empty()) {
    // A list of paths is small; a FIFO or device in its place is passed over like a missing file.
    constexpr std::size_t kMaxBytes = 64 * 1024;
    std::vector<std::uint8_t> bytes;
    ReadRegularFile(fs::path(configDir) / "ports", bytes, kMaxBytes);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
      // A '#' anywhere cuts the line, so a path containing one cannot be listed in the file.
      const auto hash = line.find('#');
      AddListed(devices, std::string_view(line).substr(0, hash));
    }
  }
  return devices;
}

PortDirectory::PortDirectory(PortDirectoryOptions options) : options_(std::move(options)) {}

std::vector<PortEntry> PortDirectory::Scan() const {
  std::vector<PortEntry> entries;
  auto listed = [&entries](const std::string& device) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PortEntry& e) { return e.device == device; });
  };

  for (const auto& device : options_.userDevices) {
    // User devices go in first, so a port that sysfs also reports appears once, as UserListed.
    if (device.empty() || listed(device)) continue;
    entries.push_back({NumberFor(device), device, PortFamily::UserListed, Accessible(device)});
  }

  std::vector<Found> found;
  std::error_code ec;
  const fs::path classDir = fs::path(options_.sysRoot) / "class" / "tty";
  // The error_code overloads keep a missing class folder from throwing; an error midway ends the
  // loop and keeps what was found.
  for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (auto entry = Classify(it->path(), name)) found.push_back(std::move(*entry));
  }
  // Directory order is unspecified, so the sort makes the scan repeatable. Comparing indexes as
  // numbers puts ttyUSB2 before ttyUSB10.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.family != b.family) return FamilyRank(a.family) < FamilyRank(b.family);
    if (a.index != b.index) return a.index < b.index;
    return a.name < b.name;
  });

  for (const auto& port : found) {
    if (entries.size() >= kMaxPorts) break;
    const std::string device = options_.devRoot + "/" + port.name;
    if (listed(device)) continue;
    // A port beyond its fixed range, such as ttyUSB25, is still scanned, but with number 0 unless
    // the user listed it.
    entries.push_back({NumberFor(device), device, port.family, Accessible(device)});
  }
  // The loop over user devices has no limit of its own, so a long list is cut here.
  if (entries.size() > kMaxPorts) entries.resize(kMaxPorts);
  return entries;
}

// Works from the number alone and does not check that the device exists: 34 gives ttyUSB3, and 200
// is taken as 1 and gives ttyS0.
std::optional<std::string> PortDirectory::DeviceFor(int number) const {
  if (number < 1 || number > kLastPortNumber) number = 1;
  for (const auto& range : kFixedRanges) {
    if (number >= range.firstNumber && number < range.firstNumber + range.count) {
      return options_.devRoot + "/" + std::string(range.prefix) +
             std::to_string(number - range.firstNumber);
    }
  }
  const auto user = NumberedUserDevices(options_);
  // The fixed ranges cover 1 to 50, so the number is at least 51 here and the difference is not
  // negative; 52 gives slot 1, the second user device.
  const auto slot = static_cast<std::size_t>(number - kFirstUserPortNumber);
  if (slot < user.size()) return user[slot];
  return std::nullopt;
}

int PortDirectory::NumberFor(const std::string& device) const {
  if (const int fixed = FixedNumber(options_.devRoot, device)) return fixed;
  const auto user = NumberedUserDevices(options_);
  const auto it = std::find(user.begin(), user.end(), device);
  if (it == user.end()) return 0;
  const int number = kFirstUserPortNumber + static_cast<int>(it - user.begin());
  // Only 14 user devices fit in 51 to 64; the 15th would be 65 and has no number.
  return number <= kLastPortNumber ? number : 0;
}

}  // namespace datrel::serial
