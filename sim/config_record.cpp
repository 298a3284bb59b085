#include "sim/config_record.h"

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
  return std::tie(c.ModelText, c.OperationMode, c.BatteryLow, c.SamplingInterval, c.LogInterval,
                  c.DownMode, c.LogStartMode, c.StopMode, c.StartDelay, c.LogCount, c.Capacity,
                  c.ManuCount, c.AlarmSwitch, c.LcdSwitch, c.PowerMode, c.TemperatureUnit,
                  c.FireRate, c.StartMode, c.StartParam, c.Offset, c.HighLimit, c.LowLimit,
                  c.AuxValue, c.AdjustTable, c.HasSamplingField, c.DownloadVariant, c.KD21ModeByte);
}

template <typename I>
auto IdentityMembers(I& i) {
  return std::tie(i.Name, i.FirmwareText, i.LoggerId, i.ModelCode, i.ConfigChannelName);
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  if constexpr (std::is_floating_point_v<T>) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<T>::max()) {
      return std::nullopt;
    }
    return static_cast<T>(value);
  } else {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() ||
        std::cmp_less(value, std::numeric_limits<T>::min()) ||
        std::cmp_greater(value, std::numeric_limits<T>::max())) {
      return std::nullopt;
    }
    return static_cast<T>(value);
  }
}

using Setter = bool (*)(ConfigRecord&, std::size_t index, std::string_view value);

template <auto Member>
bool SetScalar(ConfigRecord& r, std::size_t, std::string_view value) {
  auto& field = r.Config().*Member;
  const auto n = ParseNumber<std::remove_reference_t<decltype(field)>>(value);
  if (n) field = *n;
  return n.has_value();
}

template <auto Member>
bool SetElement(ConfigRecord& r, std::size_t index, std::string_view value) {
  auto& field = (r.Config().*Member)[index];
  const auto n = ParseNumber<std::remove_reference_t<decltype(field)>>(value);
  if (n) field = *n;
  return n.has_value();
}

template <std::size_t N>
bool FillBytes(std::array<std::uint8_t, N>& to, std::size_t limit, std::string_view value) {
  const auto bytes = Unescape(value);
  if (!bytes || bytes->size() > limit) return false;
  to.fill(0);
  std::copy(bytes->begin(), bytes->end(), to.begin());
  return true;
}

bool SetName(ConfigRecord& r, std::size_t, std::string_view value) {
  return FillBytes(r.Identity().Name, kNameSize, value);
}
bool SetFirmware(ConfigRecord& r, std::size_t, std::string_view value) {
  return FillBytes(r.Identity().FirmwareText, r.Identity().FirmwareText.size(), value);
}
bool SetModelText(ConfigRecord& r, std::size_t, std::string_view value) {
  return FillBytes(r.Config().ModelText, kModelTextSize, value);
}
bool SetChannelName(ConfigRecord& r, std::size_t index, std::string_view value) {
  const auto bytes = Unescape(value);
  if (!bytes || bytes->size() > kChannelNameSize) return false;
  r.Identity().ConfigChannelName[index] = *bytes;
  return true;
}

struct FieldRow {
  std::string_view name;
  std::size_t count;  // 0: not an array
  Setter set;
};

using C = LoggerConfig;
constexpr FieldRow kFields[]{
    {"Name", 0, SetName},
    {"ModelText", 0, SetModelText},
    {"FirmwareText", 0, SetFirmware},
    {"OperationMode", 0, SetScalar<&C::OperationMode>},
    {"BatteryLow", 0, SetScalar<&C::BatteryLow>},
    {"SamplingInterval", 0, SetScalar<&C::SamplingInterval>},
    {"LogInterval", 0, SetScalar<&C::LogInterval>},
    {"DownMode", 0, SetScalar<&C::DownMode>},
    {"LogStartMode", 0, SetScalar<&C::LogStartMode>},
    {"StopMode", 0, SetScalar<&C::StopMode>},
    {"StartDelay", 0, SetScalar<&C::StartDelay>},
    {"LogCount", 0, SetScalar<&C::LogCount>},
    {"Capacity", 0, SetScalar<&C::Capacity>},
    {"ManuCount", 0, SetScalar<&C::ManuCount>},
    {"AlarmSwitch", 0, SetScalar<&C::AlarmSwitch>},
    {"LcdSwitch", 0, SetScalar<&C::LcdSwitch>},
    {"PowerMode", 0, SetScalar<&C::PowerMode>},
    {"TemperatureUnit", 0, SetScalar<&C::TemperatureUnit>},
    {"FireRate", 0, SetScalar<&C::FireRate>},
    {"StartMode", 0, SetScalar<&C::StartMode>},
    {"StartParam", 0, SetScalar<&C::StartParam>},
    {"Offset", kMaxChannels, SetElement<&C::Offset>},
    {"ConfigChannelName", kMaxChannels, SetChannelName},
    {"HighLimit", kMaxChannels, SetElement<&C::HighLimit>},
    {"LowLimit", kMaxChannels, SetElement<&C::LowLimit>},
    {"AuxValue", 0, SetScalar<&C::AuxValue>},
    {"AdjustTable", kAdjustWords, SetElement<&C::AdjustTable>},
    {"KD21ModeByte", 0, SetScalar<&C::KD21ModeByte>},
};

std::optional<int> HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

template <std::size_t N>
void CopyText(std::array<std::uint8_t, N>& to, std::string_view text) {
  to.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), N), to.begin());
}

// The raw-offset families carry whole numbers; a fraction would not come back.
bool HasRawOffsets(int loggerType) { return loggerType == 7 || loggerType == 21; }

}  // namespace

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
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const auto high = HexDigit(text[i + 2]);
    const auto low = HexDigit(text[i + 3]);
    if (!high || !low) return std::nullopt;
    out += static_cast<char>(*high * 16 + *low);
    i += 3;
  }
  return out;
}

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
  c.Offset =
      HasRawOffsets(profile.loggerType)
          ? std::array<float, kMaxChannels>{1, -2, 3, -1, 2, -3, 1, -1}
          : std::array<float, kMaxChannels>{0.5f, -0.3f, 1.2f, -1.1f, 0.2f, -0.4f, 0.7f, -0.8f};
  // The first two pairs match the identification's default limits.
  c.HighLimit = {70, 100, 60, 80, 50, 55, 65, 75};
  c.LowLimit = {-40, 0, -20, 5, -10, -5, 0, 10};
  c.AuxValue = 25;
  for (std::size_t i = 0; i < kAdjustWords; ++i) c.AdjustTable[i] = 100 * (i + 1);
  c.KD21ModeByte = 2;
  return record;
}

std::string SetConfigField(ConfigRecord& record, std::string_view assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string_view::npos) return "expected Field=Value";
  std::string_view name = assignment.substr(0, eq);
  const std::string_view value = assignment.substr(eq + 1);
  std::optional<std::size_t> index;
  if (const auto open = name.find('['); open != std::string_view::npos) {
    if (name.back() != ']') return "bad index in '" + std::string(name) + "'";
    const auto digits = name.substr(open + 1, name.size() - open - 2);
    index = ParseNumber<std::uint8_t>(digits);
    if (!index) return "bad index in '" + std::string(name) + "'";
    name = name.substr(0, open);
  }
  const auto* row = std::find_if(std::begin(kFields), std::end(kFields),
                                 [&](const FieldRow& f) { return f.name == name; });
  if (row == std::end(kFields)) return "unknown field '" + std::string(name) + "'";
  if (row->count == 0 && index) return std::string(name) + " takes no index";
  if (row->count != 0 && (!index || *index >= row->count)) {
    return std::string(name) + " needs an index 0.." + std::to_string(row->count - 1);
  }
  if (!row->set(record, index.value_or(0), value)) {
    return "bad value '" + std::string(value) + "' for " + std::string(name);
  }
  return {};
}

std::vector<std::string> ConfigFieldNames() {
  std::vector<std::string> names;
  for (const FieldRow& f : kFields) {
    std::string n(f.name);
    if (f.count != 0) n += "[0-" + std::to_string(f.count - 1) + "]";
    names.push_back(std::move(n));
  }
  return names;
}

}  // namespace datrel::sim
