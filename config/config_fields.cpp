#include "config/config_fields.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include "base/codepage.h"
#include "config/field_ranges.h"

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

// Decimal, or hexadecimal with 0x; a leading zero does not make it octal. A sign is taken, so
// "-5" is a number (outside most fields) rather than no number at all. Digits past the 64-bit
// range saturate, which no field holds.
std::optional<long long> ParseInteger(std::string_view text) {
  std::string copy(text);
  int base = 10;
  const bool negative = !copy.empty() && copy[0] == '-';
  if (copy.size() > 2u + negative && copy[negative] == '0' &&
      (copy[1 + negative] == 'x' || copy[1 + negative] == 'X')) {
    base = 16;
  }
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), &end, base);
  if (copy.empty() || *end != '\0' || (errno != 0 && errno != ERANGE)) return std::nullopt;
  return value;
}

// A decimal point, whatever the locale: the CLI runs under the user's.
std::optional<double> ParseFloat(std::string_view text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

ConfigEditResult BadValue(const std::string& name, std::string_view text) {
  return {"bad value '" + std::string(text) + "' for " + name, false};
}

// A number the field cannot hold. With a target the text gives the range its family's Write
// accepts, as the panes do; without one, what the record holds.
ConfigEditResult Outside(const LoggerConfig& c, const EditTarget* target, std::optional<NumberField> ranged,
                         std::size_t index, const FieldRange& held, double value, std::string_view text,
                         double unit = 1) {
  std::optional<std::string> problem;
  if (target != nullptr && ranged) {
    FieldRange range = target->rangeOf(c, *ranged, index);
    range.unit = unit;
    problem = CheckRange(range, value, text);
  }
  if (!problem) problem = CheckRange(held, value, text);
  return {problem.value_or(std::string()), true};
}

using Store = std::function<ConfigEditResult(LoggerConfig&, std::size_t, std::string_view, const EditTarget*)>;

// One named field: how to show it and how to store an edit into it.
struct Field {
  std::string name;
  std::size_t count;  // 1, or the array size
  std::function<std::string(const LoggerConfig&, std::size_t)> show;
  Store store;
  std::size_t textWidth = 0;  // texts: the most bytes the field holds
  // Offsets: shown in the target's offset unit.
  std::function<std::string(const LoggerConfig&, std::size_t, double unit)> showIn = nullptr;
};

// An integer field reached through `at`; `ranged` names it for the range checks.
template <typename T, typename At>
Store IntegerStore(std::string name, At at, std::optional<NumberField> ranged) {
  return [name, at, ranged](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget* target) {
    const auto v = ParseInteger(text);
    if (!v) return BadValue(name, text);
    const FieldRange held = HeldRange<T>(name);
    if (*v < held.low || *v > held.high) {
      return Outside(c, target, ranged, i, held, static_cast<double>(*v), text);
    }
    at(c, i) = static_cast<T>(*v);
    return ConfigEditResult{};
  };
}

template <typename T>
Field Integer(std::string name, T LoggerConfig::*member, std::optional<NumberField> ranged = std::nullopt) {
  return {name, 1, [member](const LoggerConfig& c, std::size_t) { return std::to_string(c.*member); },
          IntegerStore<T>(name, [member](LoggerConfig& c, std::size_t) -> T& { return c.*member; }, ranged)};
}

template <typename T, std::size_t N>
Field IntegerArray(std::string name, std::array<T, N> LoggerConfig::*member,
                   std::optional<NumberField> ranged = std::nullopt) {
  return {name, N, [member](const LoggerConfig& c, std::size_t i) { return std::to_string((c.*member)[i]); },
          IntegerStore<T>(name, [member](LoggerConfig& c, std::size_t i) -> T& { return (c.*member)[i]; },
                          ranged)};
}

// A fixed-width byte field shown up to its first NUL.
template <typename Bytes>
Field Text(std::string name, std::size_t width, Bytes bytes) {
  return {std::move(name), 1,
          [bytes, width](const LoggerConfig& c, std::size_t) {
            const auto& field = bytes(c);
            return BytesText(field.data(), std::min(width, field.size()));
          },
          [bytes, width](LoggerConfig& c, std::size_t, std::string_view text, const EditTarget*) {
            auto& field = bytes(c);
            StoreText(field.data(), field.size(), text.substr(0, std::min(width, field.size())));
            return ConfigEditResult{};
          },
          width};
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"Name", 1, [](const LoggerConfig& c, std::size_t) { return c.identity.NameText(); },
       [](LoggerConfig& c, std::size_t, std::string_view text, const EditTarget*) {
         StoreText(c.identity.Name.data(), c.identity.Name.size(), text.substr(0, kNameSize));
         return ConfigEditResult{};
       },
       kNameSize},
      {"ModelCode", 1, [](const LoggerConfig& c, std::size_t) { return std::to_string(c.identity.ModelCode); },
       IntegerStore<std::uint16_t>(
           "ModelCode", [](LoggerConfig& c, std::size_t) -> std::uint16_t& { return c.identity.ModelCode; },
           std::nullopt)},
      Text("ModelText", kModelTextSize, [](auto& c) -> auto& { return c.ModelText; }),
      Text("LoggerId", 10, [](auto& c) -> auto& { return c.identity.LoggerId; }),
      Text("FirmwareText", 5, [](auto& c) -> auto& { return c.identity.FirmwareText; }),
      Integer("OperationMode", &LoggerConfig::OperationMode),
      Integer("BatteryLow", &LoggerConfig::BatteryLow),
      Integer("SamplingInterval", &LoggerConfig::SamplingInterval, NumberField::SamplingInterval),
      Integer("LogInterval", &LoggerConfig::LogInterval, NumberField::LogInterval),
      Integer("DownMode", &LoggerConfig::DownMode, NumberField::DownMode),
      Integer("LogStartMode", &LoggerConfig::LogStartMode, NumberField::LogStartMode),
      Integer("StopMode", &LoggerConfig::StopMode, NumberField::StopMode),
      Integer("StartDelay", &LoggerConfig::StartDelay, NumberField::StartDelay),
      Integer("LogCount", &LoggerConfig::LogCount),
      Integer("Capacity", &LoggerConfig::Capacity),
      Integer("ManuCount", &LoggerConfig::ManuCount),
      Integer("AlarmSwitch", &LoggerConfig::AlarmSwitch, NumberField::AlarmSwitch),
      Integer("LcdSwitch", &LoggerConfig::LcdSwitch, NumberField::LcdSwitch),
      Integer("PowerMode", &LoggerConfig::PowerMode, NumberField::PowerMode),
      Integer("TemperatureUnit", &LoggerConfig::TemperatureUnit, NumberField::TemperatureUnit),
      Integer("FireRate", &LoggerConfig::FireRate, NumberField::FireRate),
      Integer("StartMode", &LoggerConfig::StartMode, NumberField::StartMode),
      Integer("StartParam", &LoggerConfig::StartParam, NumberField::StartParam),
      {"Offset", kMaxChannels, [](const LoggerConfig& c, std::size_t i) { return FloatText(c.Offset[i]); },
       [](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget* target) {
         const auto v = ParseFloat(text);
         if (!v) return BadValue("Offset", text);
         // Typed as the pane shows it; the record keeps it in its own unit.
         const double unit = target != nullptr ? target->offsetUnit : 1;
         const double stored = *v * unit;
         FieldRange held = HeldRange<float>("Offset");
         held.unit = unit;
         if (stored < held.low || stored > held.high) {
           return Outside(c, target, NumberField::Offset, i, held, stored, text, unit);
         }
         c.Offset[i] = static_cast<float>(stored);
         return ConfigEditResult{};
       },
       0,
       [](const LoggerConfig& c, std::size_t i, double unit) {
         return FloatText(static_cast<float>(c.Offset[i] / unit));
       }},
      {"ConfigChannelName", kMaxChannels,
       [](const LoggerConfig& c, std::size_t i) { return c.identity.ConfigChannelName[i]; },
       [](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget*) {
         c.identity.ConfigChannelName[i] = std::string(text.substr(0, kChannelNameSize));
         return ConfigEditResult{};
       },
       kChannelNameSize},
      IntegerArray("HighLimit", &LoggerConfig::HighLimit, NumberField::HighLimit),
      IntegerArray("LowLimit", &LoggerConfig::LowLimit, NumberField::LowLimit),
      Integer("AuxValue", &LoggerConfig::AuxValue, NumberField::AuxValue),
      IntegerArray("AdjustTable", &LoggerConfig::AdjustTable),
      {"HasSamplingField", 1,
       [](const LoggerConfig& c, std::size_t) { return std::string(c.HasSamplingField ? "1" : "0"); },
       [](LoggerConfig& c, std::size_t, std::string_view text, const EditTarget*) {
         const auto v = ParseInteger(text);
         if (!v) return BadValue("HasSamplingField", text);
         const FieldRange flag{"HasSamplingField", 0, 1};
         if (auto problem = CheckRange(flag, static_cast<double>(*v), text)) return ConfigEditResult{*problem, true};
         c.HasSamplingField = *v != 0;
         return ConfigEditResult{};
       }},
      Integer("DownloadVariant", &LoggerConfig::DownloadVariant),
      Integer("KD21ModeByte", &LoggerConfig::KD21ModeByte),
  };
  return fields;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ConfigFieldTexts(const LoggerConfig& config,
                                                                  const EditTarget* target) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Field& field : Fields()) {
    // The record's texts are GBK; they are shown in UTF-8.
    const auto shown = [&](std::size_t i) {
      if (field.showIn && target != nullptr) return field.showIn(config, i, target->offsetUnit);
      return field.textWidth != 0 ? GbkToUtf8(field.show(config, i)) : field.show(config, i);
    };
    if (field.count == 1) {
      out.emplace_back(field.name, shown(0));
      continue;
    }
    for (std::size_t i = 0; i < field.count; ++i) {
      out.emplace_back(field.name + "[" + std::to_string(i) + "]", shown(i));
    }
  }
  return out;
}

ConfigEditResult ApplyConfigEdit(LoggerConfig& config, std::string_view edit, const EditTarget* target,
                                 EditSource source) {
  const std::size_t equals = edit.find('=');
  if (equals == std::string_view::npos) return {"an edit reads Field=Value"};
  std::string_view name = edit.substr(0, equals);
  std::string_view value = edit.substr(equals + 1);
  std::size_t index = 0;
  bool indexed = false;
  if (const std::size_t open = name.find('['); open != std::string_view::npos) {
    const auto i = ParseInteger(name.substr(open + 1, name.size() - open - 2));
    if (name.back() != ']' || !i || *i < 0 || *i > 255) return {"bad index in '" + std::string(name) + "'"};
    index = static_cast<std::size_t>(*i);
    indexed = true;
    name = name.substr(0, open);
  }
  for (const Field& field : Fields()) {
    if (field.name != name) continue;
    if (field.count == 1 && indexed) return {field.name + " takes no index"};
    if (field.count > 1 && (!indexed || index >= field.count)) {
      return {field.name + " needs an index 0.." + std::to_string(field.count - 1)};
    }
    FittedText typed;
    if (field.textWidth != 0) {
      if (source == EditSource::Emulator && value.size() > field.textWidth) {
        return {field.name + " holds at most " + std::to_string(field.textWidth) + " bytes"};
      }
      // A typed text goes into the record in GBK, cut between two characters to what the
      // logger holds.
      if (source == EditSource::Operator) {
        const bool name = field.name == "Name" && target != nullptr && target->nameLimit;
        typed = FitText(value, name ? target->nameLimit(config) : TextLimit{field.textWidth, false});
        value = typed.gbk;
      }
    }
    ConfigEditResult result = field.store(config, index, value, target);
    if (result.problem.empty() && typed.cut) result.notice = TextCutNote(field.name, typed.gbk);
    return result;
  }
  std::string known;
  for (const std::string& field : ConfigFieldNames()) known += (known.empty() ? "" : ", ") + field;
  return {"unknown field '" + std::string(name) + "' (fields: " + known + ")"};
}

std::string ApplyConfigEdit(LoggerConfig& config, std::string_view edit, EditSource source) {
  return ApplyConfigEdit(config, edit, nullptr, source).problem;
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
