#include "sim/config_record.h"

#include "config/config_fields.h"
#include "sim/families/registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace datrel::sim {

namespace {

// Every member of the record except its identity, as one tuple of references: copying and
// comparing go through this one list.
template <typename C>
auto Members(C& c) {
  // A member missing from this list is neither copied nor compared, so a new LoggerConfig field
  // has to be added here too.
  return std::tie(c.ModelText, c.OperationMode, c.BatteryLow, c.SamplingInterval, c.LogInterval,
                  c.DownMode, c.LogStartMode, c.StopMode, c.StartDelay, c.LogCount, c.Capacity,
                  c.ManuCount, c.AlarmSwitch, c.LcdSwitch, c.PowerMode, c.TemperatureUnit,
                  c.FireRate, c.StartMode, c.StartParam, c.Offset, c.HighLimit, c.LowLimit,
                  c.AuxValue, c.AdjustTable, c.HasSamplingField, c.DownloadVariant, c.KD21ModeByte);
}

template <typename I>
auto IdentityMembers(I& i) {
  // Serves equality alone. Copies use LoggerIdentity's own copy operations, so a field left out
  // here would be copied yet ignored by ==.
  return std::tie(i.Name, i.FirmwareText, i.LoggerId, i.ModelCode, i.ConfigChannelName);
}

std::optional<int> HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

template <std::size_t N>
void CopyText(std::array<std::uint8_t, N>& to, std::string_view text) {
  // Clearing first leaves a shorter text NUL-padded; a text of N bytes or more fills the array and
  // has no terminator.
  to.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), N), to.begin());
}

}  // namespace

// config_ is absent from the initialiser list, so its default initialiser binds it to this
// object's identity_. The tuple assignment then writes the other record's values through the
// references.
ConfigRecord::ConfigRecord(const ConfigRecord& other) : identity_(other.identity_) {
  Members(config_) = Members(other.config_);
}

ConfigRecord& ConfigRecord::operator=(const ConfigRecord& other) {
  identity_ = other.identity_;
  Members(config_) = Members(other.config_);
  return *this;
}

bool ConfigRecord::operator==(const ConfigRecord& other) const {
  return IdentityMembers(identity_) == IdentityMembers(other.identity_) &&
         Members(config_) == Members(other.config_);
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    // A hex escape takes four characters, so i + 3 must still lie inside the text. For \xC4 the
    // byte is 12 * 16 + 4 = 196.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const auto high = HexDigit(text[i + 2]);
    const auto low = HexDigit(text[i + 3]);
    if (!high || !low) return std::nullopt;
    out += static_cast<char>(*high * 16 + *low);
    i += 3;
  }
  return out;
}

// LoggerId is left alone here, and the LogCount of 120 holds only until SettingsFor replaces it
// with the number of logs in memory.
ConfigRecord DefaultRecord(const Profile& profile) {
  ConfigRecord record;
  LoggerIdentity& id = record.Identity();
  LoggerConfig& c = record.Config();
  const std::string name = "Datrel " + std::string(profile.family);
  std::copy_n(name.begin(), std::min(name.size(), kNameSize), id.Name.begin());
  CopyText(c.ModelText, profile.family);
  CopyText(id.FirmwareText, "V1.02");
  id.ModelCode = profile.modelCode;
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    id.ConfigChannelName[i] = "Channel " + std::to_string(i + 1);
  }
  c.OperationMode = 2;  // standby, as after a connection
  c.SamplingInterval = 10;
  c.LogInterval = 60;
  c.LogStartMode = 1;
  c.StopMode = 1;
  c.StartDelay = 600;
  c.LogCount = 120;
  c.Capacity = 16000;
  c.ManuCount = 3;
  c.AlarmSwitch = 1;
  c.TemperatureUnit = 1;  // Celsius
  c.FireRate = 95;
  c.StartMode = 1;
  c.StartParam = 3600;
  // Families with rawOffsets get whole numbers, the others fractions in tenths.
  c.Offset =
      AnsweringFamily(profile.loggerType).rawOffsets
          ? std::array<float, kMaxChannels>{1, -2, 3, -1, 2, -3, 1, -1}
          : std::array<float, kMaxChannels>{0.5f, -0.3f, 1.2f, -1.1f, 0.2f, -0.4f, 0.7f, -0.8f};
  // The first two pairs match the identification's default limits.
  c.HighLimit = {70, 100, 60, 80, 50, 55, 65, 75};
  c.LowLimit = {-40, 0, -20, 5, -10, -5, 0, 10};
  c.AuxValue = 25;
  // Gives 100, 200, 300 and so on, so a word that lands in the wrong slot shows.
  for (std::size_t i = 0; i < kAdjustWords; ++i) c.AdjustTable[i] = 100 * (i + 1);
  c.KD21ModeByte = 2;
  return record;
}

std::string SetConfigField(ConfigRecord& record, std::string_view assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string_view::npos) return "expected Field=Value";
  const std::string name(assignment.substr(0, eq));
  const auto value = Unescape(assignment.substr(eq + 1));
  if (!value) return "bad value '" + std::string(assignment.substr(eq + 1)) + "' for " + name;
  // Settings of the emulator refuse a text that does not fit rather than cut it.
  return ApplyConfigEdit(record.Config(), name + "=" + *value, EditSource::Emulator).text();
}

std::vector<std::string> ConfigFieldNames() { return datrel::ConfigFieldNames(); }

}  // namespace datrel::sim
