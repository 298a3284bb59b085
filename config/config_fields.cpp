#include "config/config_fields.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

namespace datrel {

namespace {

std::string BytesText(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) out.push_back(static_cast<char>(bytes[i]));
  return out;
}

void StoreText(std::uint8_t* bytes, std::size_t size, std::string_view text) {
  std::fill_n(bytes, size, 0);
  std::copy_n(text.begin(), std::min(size, text.size()), bytes);
}

// The shortest text that reads back as the same float, whatever the locale.
std::string FloatText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

bool ParseInteger(std::string_view text, long long low, long long high, long long& out) {
  std::string copy(text);
  // Decimal, or hexadecimal with 0x; a leading zero does not make it octal.
  int base = 10;
  const bool negative = !copy.empty() && copy[0] == '-';
  if (copy.size() > 2u + negative && copy[negative] == '0' &&
      (copy[1 + negative] == 'x' || copy[1 + negative] == 'X')) {
    base = 16;
  }
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), &end, base);
  if (copy.empty() || *end != '\0' || errno != 0 || value < low || value > high) return false;
  out = value;
  return true;
}

// A decimal point, whatever the locale: the CLI runs under the user's.
bool ParseFloat(std::string_view text, float& out) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
      !std::isfinite(value) || std::fabs(value) > 1e9) {
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

// One named field: how to show it and how to store an edit into it.
struct Field {
  std::string name;
  std::size_t count;  // 1, or the array size
  std::function<std::string(const LoggerConfig&, std::size_t)> show;
  std::function<bool(LoggerConfig&, std::size_t, std::string_view)> store;
  std::size_t textWidth = 0;  // texts: the most bytes the field holds
};

template <typename T>
Field Integer(std::string name, T LoggerConfig::*member) {
  return {std::move(name), 1,
          [member](const LoggerConfig& c, std::size_t) { return std::to_string(c.*member); },
          [member](LoggerConfig& c, std::size_t, std::string_view text) {
            long long v = 0;
            if (!ParseInteger(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) {
              return false;
            }
            c.*member = static_cast<T>(v);
            return true;
          }};
}

template <typename T, std::size_t N>
Field IntegerArray(std::string name, std::array<T, N> LoggerConfig::*member) {
  return {std::move(name), N,
          [member](const LoggerConfig& c, std::size_t i) { return std::to_string((c.*member)[i]); },
          [member](LoggerConfig& c, std::size_t i, std::string_view text) {
            long long v = 0;
            if (!ParseInteger(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) {
              return false;
            }
            (c.*member)[i] = static_cast<T>(v);
            return true;
          }};
}

// A fixed-width byte field shown up to its first NUL.
template <typename Bytes>
Field Text(std::string name, std::size_t width, Bytes bytes) {
  return {std::move(name), 1,
          [bytes, width](const LoggerConfig& c, std::size_t) {
            const auto& field = bytes(c);
            return BytesText(field.data(), std::min(width, field.size()));
          },
          [bytes, width](LoggerConfig& c, std::size_t, std::string_view text) {
            auto& field = bytes(c);
            StoreText(field.data(), field.size(), text.substr(0, std::min(width, field.size())));
            return true;
          },
          width};
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"Name", 1, [](const LoggerConfig& c, std::size_t) { return c.identity.NameText(); },
       [](LoggerConfig& c, std::size_t, std::string_view text) {
         StoreText(c.identity.Name.data(), c.identity.Name.size(), text.substr(0, kNameSize));
         return true;
       },
       kNameSize},
      {"ModelCode", 1,
       [](const LoggerConfig& c, std::size_t) { return std::to_string(c.identity.ModelCode); },
       [](LoggerConfig& c, std::size_t, std::string_view text) {
         long long v = 0;
         if (!ParseInteger(text, 0, 0xFFFF, v)) return false;
         c.identity.ModelCode = static_cast<std::uint16_t>(v);
         return true;
       }},
      Text("ModelText", kModelTextSize, [](auto& c) -> auto& { return c.ModelText; }),
      Text("LoggerId", 10, [](auto& c) -> auto& { return c.identity.LoggerId; }),
      Text("FirmwareText", 5, [](auto& c) -> auto& { return c.identity.FirmwareText; }),
      Integer("OperationMode", &LoggerConfig::OperationMode),
      Integer("BatteryLow", &LoggerConfig::BatteryLow),
      Integer("SamplingInterval", &LoggerConfig::SamplingInterval),
      Integer("LogInterval", &LoggerConfig::LogInterval),
      Integer("DownMode", &LoggerConfig::DownMode),
      Integer("LogStartMode", &LoggerConfig::LogStartMode),
      Integer("StopMode", &LoggerConfig::StopMode),
      Integer("StartDelay", &LoggerConfig::StartDelay),
      Integer("LogCount", &LoggerConfig::LogCount),
      Integer("Capacity", &LoggerConfig::Capacity),
      Integer("ManuCount", &LoggerConfig::ManuCount),
      Integer("AlarmSwitch", &LoggerConfig::AlarmSwitch),
      Integer("LcdSwitch", &LoggerConfig::LcdSwitch),
      Integer("PowerMode", &LoggerConfig::PowerMode),
      Integer("TemperatureUnit", &LoggerConfig::TemperatureUnit),
      Integer("FireRate", &LoggerConfig::FireRate),
      Integer("StartMode", &LoggerConfig::StartMode),
      Integer("StartParam", &LoggerConfig::StartParam),
      {"Offset", kMaxChannels,
       [](const LoggerConfig& c, std::size_t i) { return FloatText(c.Offset[i]); },
       [](LoggerConfig& c, std::size_t i, std::string_view text) { return ParseFloat(text, c.Offset[i]); }},
      {"ConfigChannelName", kMaxChannels,
       [](const LoggerConfig& c, std::size_t i) { return c.identity.ConfigChannelName[i]; },
       [](LoggerConfig& c, std::size_t i, std::string_view text) {
         c.identity.ConfigChannelName[i] = std::string(text.substr(0, kChannelNameSize));
         return true;
       },
       kChannelNameSize},
      IntegerArray("HighLimit", &LoggerConfig::HighLimit),
      IntegerArray("LowLimit", &LoggerConfig::LowLimit),
      Integer("AuxValue", &LoggerConfig::AuxValue),
      IntegerArray("AdjustTable", &LoggerConfig::AdjustTable),
      {"HasSamplingField", 1,
       [](const LoggerConfig& c, std::size_t) { return std::string(c.HasSamplingField ? "1" : "0"); },
       [](LoggerConfig& c, std::size_t, std::string_view text) {
         long long v = 0;
         if (!ParseInteger(text, 0, 1, v)) return false;
         c.HasSamplingField = v != 0;
         return true;
       }},
      Integer("DownloadVariant", &LoggerConfig::DownloadVariant),
      Integer("KD21ModeByte", &LoggerConfig::KD21ModeByte),
  };
  return fields;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ConfigFieldTexts(const LoggerConfig& config) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Field& field : Fields()) {
    if (field.count == 1) {
      out.emplace_back(field.name, field.show(config, 0));
      continue;
    }
    for (std::size_t i = 0; i < field.count; ++i) {
      out.emplace_back(field.name + "[" + std::to_string(i) + "]", field.show(config, i));
    }
  }
  return out;
}

std::string ApplyConfigEdit(LoggerConfig& config, std::string_view edit, LongText longText) {
  const std::size_t equals = edit.find('=');
  if (equals == std::string_view::npos) return "an edit reads Field=Value";
  std::string_view name = edit.substr(0, equals);
  const std::string_view value = edit.substr(equals + 1);
  std::size_t index = 0;
  bool indexed = false;
  if (const std::size_t open = name.find('['); open != std::string_view::npos) {
    long long i = 0;
    if (name.back() != ']' || !ParseInteger(name.substr(open + 1, name.size() - open - 2), 0, 255, i)) {
      return "bad index in '" + std::string(name) + "'";
    }
    index = static_cast<std::size_t>(i);
    indexed = true;
    name = name.substr(0, open);
  }
  for (const Field& field : Fields()) {
    if (field.name != name) continue;
    if (field.count == 1 && indexed) return field.name + " takes no index";
    if (field.count > 1 && (!indexed || index >= field.count)) {
      return field.name + " needs an index 0.." + std::to_string(field.count - 1);
    }
    if (longText == LongText::Refuse && field.textWidth != 0 && value.size() > field.textWidth) {
      return field.name + " holds at most " + std::to_string(field.textWidth) + " bytes";
    }
    if (!field.store(config, index, value)) {
      return "bad value '" + std::string(value) + "' for " + field.name;
    }
    return "";
  }
  return "unknown field '" + std::string(name) + "'";
}

std::vector<std::string> ConfigFieldNames() {
  std::vector<std::string> names;
  for (const Field& field : Fields()) {
    names.push_back(field.count == 1 ? field.name
                                     : field.name + "[0-" + std::to_string(field.count - 1) + "]");
  }
  return names;
}

}  // namespace datrel
