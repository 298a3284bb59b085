#include "config/pane_traits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/codepage.h"
#include "config/field_ranges.h"

namespace datrel {

namespace {

using namespace item;

int IndexOf(const auto& ids, int id) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) return static_cast<int>(i);
  }
  return -1;
}

struct CatalogueEntry {
  int id;
  const char* caption;
  const char* description;
  ItemKind kind;
  std::vector<std::string> options;
};

const std::vector<CatalogueEntry>& Catalogue() {
  static const std::vector<CatalogueEntry> entries{
      {kName, "Name", "", ItemKind::Text, {}},
      {kType, "Type", "", ItemKind::Text, {}},
      {kModel, "Model", "", ItemKind::Text, {}},
      {kSerial, "SN ", "", ItemKind::Text, {}},
      {kFirmware, "Firmware", "", ItemKind::Text, {}},
      {kMode, "Mode", "", ItemKind::Text, {}},
      {kBattery, "Battery", "", ItemKind::Text, {}},
      {kSampling, "Sampling Interval(Secs)", " 1-240", ItemKind::Number, {}},
      {kLogging, "Logging Interval(Secs)", " 2-86400.", ItemKind::Number, {}},
      {kDownMode, "Downmode", "", ItemKind::List, {"Save always", "Delete after downloading"}},
      {kStartMode, "Start Mode", " (1)Button to Start (2)Delay to Start (3)Timing to Start", ItemKind::List, {}},
      {kStopMode, "Stop Mode", "", ItemKind::List, {"FIFO", "Stop when full"}},
      {kDelay, "Delay Time(Secs)", " 0-43200", ItemKind::Number, {}},
      {kLogs, "Logs", "", ItemKind::Text, {}},
      {kTotal, "Total", "", ItemKind::Text, {}},
      {kAlarm, "Alarm", "", ItemKind::List, {"On", "Off"}},
      {kLcd, "LCD", "", ItemKind::List, {"On", "Off"}},
      {kPower, "Power", "", ItemKind::List, {"Normal", "Save"}},
      {126, "CH1 High", "", ItemKind::Number, {}},
      {127, "CH1 Low", "", ItemKind::Number, {}},
      {129, "CH2 High", "", ItemKind::Number, {}},
      {130, "CH2 Low", "", ItemKind::Number, {}},
      {148, "CH3 High", "", ItemKind::Number, {}},
      {147, "CH3 Low", "", ItemKind::Number, {}},
      {149, "CH4 High", "", ItemKind::Number, {}},
      {150, "CH4 Low", "", ItemKind::Number, {}},
      {151, "CH1", "", ItemKind::Text, {}},
      {152, "CH2", "", ItemKind::Text, {}},
      {153, "CH3", "", ItemKind::Text, {}},
      {154, "CH4", "", ItemKind::Text, {}},
      {169, "CH5", "", ItemKind::Text, {}},
      {170, "CH6", "", ItemKind::Text, {}},
      {171, "CH7", "", ItemKind::Text, {}},
      {172, "CH8", "", ItemKind::Text, {}},
      {kManu, "Manu", "", ItemKind::Text, {}},
      {kTempUnit, "Temperature Type", "", ItemKind::List, {"F", "C"}},
      {kFireRate, "Firerate", "", ItemKind::Number, {}},
      {176, "Name 1", "", ItemKind::Text, {}},
      {177, "Name 2", "", ItemKind::Text, {}},
      {178, "Name 3", "", ItemKind::Text, {}},
      {179, "Name 4", "", ItemKind::Text, {}},
      {180, "Name 5", "", ItemKind::Text, {}},
      {181, "Name 6", "", ItemKind::Text, {}},
      {182, "Name 7", "", ItemKind::Text, {}},
      {183, "Name 8", "", ItemKind::Text, {}},
      {kAux, "", "", ItemKind::Number, {}},
      {kStartTime, "Set Start Time", " HHMMSS e.g 170000 means 17:00:00", ItemKind::Text, {}},
  };
  return entries;
}

const CatalogueEntry& CatalogueFor(int id) {
  for (const CatalogueEntry& e : Catalogue()) {
    if (e.id == id) return e;
  }
  static const CatalogueEntry none{0, "", "", ItemKind::Text, {}};
  return none;
}

// ---- text helpers ----

std::string Decimal(std::int64_t v) { return std::to_string(v); }

// Up to `count` bytes, ending early at a NUL.
template <std::size_t N>
std::string BytesText(const std::array<std::uint8_t, N>& bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < std::min(count, N); ++i) {
    if (bytes[i] == 0) break;
    out.push_back(static_cast<char>(bytes[i]));
  }
  return out;
}

template <std::size_t N>
void CopyField(std::array<std::uint8_t, N>& field, std::string_view text, std::size_t limit) {
  field.fill(0);
  const std::size_t n = std::min({text.size(), limit, N});
  for (std::size_t i = 0; i < n; ++i) field[i] = static_cast<std::uint8_t>(text[i]);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// A typed number as a message names it: as typed where the text is just the digits, else as
// it was read ("abc" read as 0).
std::string TypedNumber(std::string_view text, double read) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digits < text.size() && text.find_first_not_of("0123456789", digits) == std::string_view::npos) {
    return std::string(text);
  }
  return NumberText(read);
}

std::string ModeText(std::uint8_t mode) {
  switch (mode) {
    case 1:
      return "Log";
    case 2:
      return "Standby";
    case 3:
      return "Stop";
    default:
      return "Unknown";
  }
}

std::int32_t StartValue(const PaneTraits& traits, const LoggerConfig& cfg) {
  return traits.start == StartBinding::LogStart ? cfg.LogStartMode : cfg.StartMode;
}

// The text an item shows for the record; nullopt where the pane leaves the item as it is.
std::optional<std::string> ItemText(const PaneTraits& traits, int id, const LoggerConfig& cfg, const PaneContext& ctx) {
  if (traits.keepsItem != nullptr && traits.keepsItem(id, cfg, ctx)) return std::nullopt;
  if (int ch = IndexOf(kOffsetIds, id); ch >= 0) {
    const auto channel = static_cast<std::size_t>(ch);
    const auto format = traits.offsetsFor != nullptr ? traits.offsetsFor(channel, ctx) : traits.offsets;
    if (!format) return std::nullopt;
    double v = cfg.Offset[channel];
    if (traits.offsetsInTenths) v /= 10.0;
    return FormatFixed(v, format->width, format->precision);
  }
  for (std::size_t ch = 0; ch < kAlarmIds.size(); ++ch) {
    if (kAlarmIds[ch].first == id) return Decimal(cfg.HighLimit[ch]);
    if (kAlarmIds[ch].second == id) return Decimal(cfg.LowLimit[ch]);
  }
  // The record's texts are GBK; the grid shows UTF-8.
  if (int ch = IndexOf(kChannelNameIds, id); ch >= 0) {
    return GbkToUtf8(cfg.identity.ConfigChannelName[static_cast<std::size_t>(ch)]);
  }

  switch (id) {
    case kName:
      return GbkToUtf8(cfg.identity.NameText());
    case kType:
      return std::string(traits.typeText);
    case kModel:
      return GbkToUtf8(BytesText(cfg.ModelText, traits.modelCharsFor != nullptr ? traits.modelCharsFor(ctx)
                                                                              : traits.modelChars));
    case kSerial:
      return GbkToUtf8(cfg.identity.LoggerIdText());
    case kFirmware:
      return GbkToUtf8(BytesText(cfg.identity.FirmwareText, 5));
    case kMode:
      return ModeText(cfg.OperationMode);
    case kBattery:
      return std::string(cfg.BatteryLow == 0 ? "Normal" : "Low");
    case kSampling:
      return Decimal(cfg.SamplingInterval);
    case kLogging:
      return Decimal(cfg.LogInterval);
    case kDownMode:
      return std::string(cfg.DownMode == 0 ? "Save always" : "Delete after downloading");
    case kStopMode:
      return std::string(cfg.StopMode == 0 ? "FIFO" : "Stop when full");
    case kLogs:
      return Decimal(cfg.LogCount);
    case kTotal:
      return Decimal(cfg.Capacity);
    case kManu:
      return Decimal(cfg.ManuCount);
    case kAlarm:
      return std::string(cfg.AlarmSwitch == 0 ? "Off" : "On");
    case kLcd:
      return std::string(cfg.LcdSwitch == 0 ? "On" : "Off");  // 0 means the display is on
    case kPower:
      return std::string(cfg.PowerMode == 0 ? "Normal" : "Save");
    case kTempUnit:
      return std::string(cfg.TemperatureUnit == 0 ? "F" : "C");
    case kFireRate:
      return Decimal(cfg.FireRate);
    case kStartMode: {
      const std::int32_t v = StartValue(traits, cfg);
      if (traits.startOptions.size() == 2) return traits.startOptions[v == 0 ? 0 : 1];
      if (v >= 0 && static_cast<std::size_t>(v) < traits.startOptions.size()) {
        return traits.startOptions[static_cast<std::size_t>(v)];
      }
      return std::nullopt;
    }
    case kDelay:
      if (traits.start == StartBinding::LogStart) return Decimal(cfg.StartDelay);
      return Decimal(cfg.StartParam);
    case kStartTime:
      if (cfg.StartMode != 2) return std::nullopt;
      return Decimal(cfg.StartParam);
    case kAux:
      return Decimal(cfg.AuxValue);
    default:
      return std::nullopt;
  }
}

void ShowRecord(PaneItem& item, const PaneTraits& traits, const LoggerConfig& cfg, const PaneContext& ctx,
                const std::string& fallback) {
  item.value = ItemText(traits, item.id, cfg, ctx).value_or(fallback);
}

}  // namespace

// ---- visibility and read-only rules ----

void SetHidden(PaneModel& pane, int id, bool hidden) {
  if (PaneItem* item = pane.Find(id)) item->hidden = hidden;
}

void SetReadOnly(PaneModel& pane, int id, bool readOnly) {
  if (PaneItem* item = pane.Find(id)) item->readOnly = readOnly;
}

void SetAlarmHidden(PaneModel& pane, std::size_t channel, bool hidden) {
  SetHidden(pane, kAlarmIds[channel].first, hidden);
  SetHidden(pane, kAlarmIds[channel].second, hidden);
}

void ShowOffsets(PaneModel& pane, std::size_t shown, std::size_t count) {
  for (std::size_t ch = 0; ch < count; ++ch) SetHidden(pane, kOffsetIds[ch], ch >= shown);
}

void ShowAlarms(PaneModel& pane, std::size_t shown) {
  for (std::size_t ch = 0; ch < kAlarmIds.size(); ++ch) SetAlarmHidden(pane, ch, ch >= shown);
}

void ShowStartItems(PaneModel& pane, const LoggerConfig& cfg) {
  switch (cfg.StartMode) {
    case 0:
      SetHidden(pane, kDelay, true);
      SetHidden(pane, kStartTime, true);
      break;
    case 1:
      SetHidden(pane, kDelay, false);
      SetHidden(pane, kStartTime, true);
      break;
    case 2:
      SetHidden(pane, kDelay, true);
      SetHidden(pane, kStartTime, false);
      break;
    default:
      break;
  }
}

// ---- public helpers ----

std::vector<Slot> Ids(std::initializer_list<int> ids, unsigned flags) {
  std::vector<Slot> slots;
  for (int id : ids) slots.push_back({id, flags});
  return slots;
}

std::vector<Slot> Join(std::initializer_list<std::vector<Slot>> parts) {
  std::vector<Slot> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<Slot> AlarmSlots() { return Ids({126, 127, 129, 130, 148, 147, 149, 150}); }

std::int32_t ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - '0'), kLimit);
  }
  const std::int64_t v = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, as the C library gives.
    const std::string_view digits(first, static_cast<std::size_t>(ptr - first));
    const std::size_t e = digits.find_first_of("eE");
    bool huge;
    if (e != std::string_view::npos) {
      huge = !(e + 1 < digits.size() && digits[e + 1] == '-');
    } else {
      huge = digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string_view::npos;
    }
    v = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return 0.0;
  }
  return negative ? -v : v;
}

namespace {

// GBK characters of `gbk` that fit in `limit` of them; a byte from 0x81 up leads a two-byte one.
std::size_t GbkPrefixOfChars(std::string_view gbk, std::size_t limit, std::size_t& chars) {
  std::size_t end = 0;
  chars = 0;
  while (end < gbk.size() && chars < limit) {
    end += static_cast<unsigned char>(gbk[end]) >= 0x81 ? 2 : 1;
    ++chars;
  }
  return std::min(end, gbk.size());
}

}  // namespace

FittedText FitText(std::string_view utf8, TextLimit limit) {
  FittedText out;
  out.gbk = Utf8ToGbk(utf8, limit.bytes);
  if (limit.utf16) {
    // Every GBK character is one UTF-16 unit.
    std::size_t chars = 0;
    out.gbk.resize(GbkPrefixOfChars(out.gbk, limit.bytes / 2, chars));
  }
  out.cut = out.gbk.size() < Utf8ToGbk(utf8).size();
  return out;
}

std::string TextCutNote(std::string_view caption, std::string_view kept) {
  std::size_t chars = 0;
  GbkPrefixOfChars(kept, kept.size(), chars);
  return std::string(caption) + " is cut to " + std::to_string(chars) +
         " characters, as the logger holds no more: \"" + GbkToUtf8(kept) + "\"";
}

std::string FormatFixed(double value, int width, int precision) {
  std::array<char, 400> buffer{};
  const auto [ptr, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
  std::string out = ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
  if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

bool ManagementUnlocked(const Settings& settings) {
  return settings.ExpectedManagementPassword.Matches(settings.ManagementPassword);
}

PaneContext MakePaneContext(int loggerType, const LoggerConfig& config, std::uint32_t channelCount,
                            const Settings& settings) {
  PaneContext ctx;
  ctx.loggerType = loggerType;
  ctx.modelCode = config.identity.ModelCode;
  ctx.channelCount = channelCount;
  ctx.managementUnlocked = ManagementUnlocked(settings);
  return ctx;
}

PaneItem* PaneModel::Find(int id) {
  for (PaneItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

const PaneItem* PaneModel::Find(int id) const { return const_cast<PaneModel*>(this)->Find(id); }

PaneCategory* PaneModel::FindCategory(std::string_view caption) {
  for (PaneCategory& c : categories) {
    if (c.caption == caption) return &c;
  }
  return nullptr;
}

const PaneCategory* PaneModel::FindCategory(std::string_view caption) const {
  return const_cast<PaneModel*>(this)->FindCategory(caption);
}

PaneModel BuildPaneModel(ConfigFamily family, const PaneTraits& traits, std::string_view paneClass,
                         std::string_view caption, const PaneContext& context) {
  PaneModel pane;
  pane.family = family;
  pane.paneId = traits.paneId;
  pane.paneClass = std::string(paneClass);
  pane.caption = std::string(caption);
  if (traits.newTooltips) {
    pane.buttons = {{kReadButton, "Read", "Read configuration from logger."},
                    {kWriteButton, "Write", "Synchronize new configuration to logger."}};
  } else {
    pane.buttons = {{kReadButton, "Read", "Get setup information from logger."},
                    {kWriteButton, "Write", "Synchronize setup information and PC time to logger."}};
  }
  if (traits.syncTime) pane.buttons.push_back({kSyncTimeButton, "Sync Time", "Synchronize PC time to logger."});

  for (const CategoryLayout& category : traits.layout) {
    pane.categories.push_back({category.caption, false});
    for (const Slot& slot : category.slots) {
      const CatalogueEntry& entry = CatalogueFor(slot.id);
      PaneItem item;
      item.id = slot.id;
      item.category = category.caption;
      item.caption = entry.caption;
      item.description = entry.description;
      item.kind = entry.kind;
      if (slot.flags & kAsText) item.kind = ItemKind::Text;
      if (slot.flags & kAsNumber) item.kind = ItemKind::Number;
      item.options = slot.id == kStartMode ? traits.startOptions : entry.options;
      item.readOnly = (slot.flags & kReadOnly) != 0 || ((slot.flags & kSnLock) != 0 && !context.managementUnlocked);
      pane.items.push_back(std::move(item));
    }
  }
  return pane;
}

void RefreshPaneModel(const PaneTraits& traits, PaneModel& pane, const LoggerConfig& config,
                      const PaneContext& context) {
  for (PaneItem& item : pane.items) {
    ShowRecord(item, traits, config, context, item.value);
    item.note.clear();  // the logger's own values now
  }
  if (traits.applyRules != nullptr) traits.applyRules(pane, config, context);
}

EditResult ApplyPaneEdit(const PaneTraits& traits, PaneModel& pane, int itemId, const std::string& text,
                         LoggerConfig& config, const PaneContext& context, const PaneRangeOf& rangeOf,
                         TextLimit nameLimit) {
  EditResult result;
  PaneItem* item = pane.Find(itemId);
  if (item == nullptr || item->readOnly || item->hidden) return result;
  // A text longer than the logger holds goes in cut; the item says so where it was typed.
  const auto fit = [&](TextLimit limit) {
    FittedText fitted = FitText(text, limit);
    item->note = fitted.cut ? TextCutNote(item->caption, fitted.gbk) : std::string();
    return std::move(fitted.gbk);
  };
  const auto accept = [&] {
    result.accepted = true;
    ShowRecord(*item, traits, config, context, text);
    return result;
  };

  // A typed number goes in only inside its field's range; otherwise the edit is refused with
  // the range's text and the record keeps its value.
  const auto outOfRange = [&](NumberField field, std::size_t index, double stored, double read, double unit = 1) {
    FieldRange range = rangeOf(field, index);
    range.unit = unit;
    result.message = CheckRange(range, stored, TypedNumber(text, read)).value_or(std::string());
    return !result.message.empty();
  };

  if (int ch = IndexOf(kOffsetIds, itemId); ch >= 0) {
    const auto channel = static_cast<std::size_t>(ch);
    const double read = item->kind == ItemKind::Number ? ReadInteger(text) : ReadDecimal(text);
    const double unit = traits.offsetsInTenths ? 10.0 : 1.0;
    const float offset = ToFloat(read * unit);
    if (outOfRange(NumberField::Offset, channel, offset, read, unit)) return result;
    config.Offset[channel] = offset;
    return accept();
  }
  for (std::size_t ch = 0; ch < kAlarmIds.size(); ++ch) {
    const bool high = kAlarmIds[ch].first == itemId;
    if (!high && kAlarmIds[ch].second != itemId) continue;
    const std::int32_t v = ReadInteger(text);
    if (outOfRange(high ? NumberField::HighLimit : NumberField::LowLimit, ch, v, v)) return result;
    (high ? config.HighLimit : config.LowLimit)[ch] = v;
    return accept();
  }
  if (int ch = IndexOf(kChannelNameIds, itemId); ch >= 0) {
    config.identity.ConfigChannelName[static_cast<std::size_t>(ch)] = fit({kChannelNameSize, false});
    return accept();
  }
  // Items that hold one whole number: where it goes in the record.
  const auto number = [&](NumberField field, auto& member) {
    const std::int32_t v = ReadInteger(text);
    if (outOfRange(field, 0, v, v)) return result;
    member = static_cast<std::remove_reference_t<decltype(member)>>(v);
    return accept();
  };

  switch (itemId) {
    // Texts go into the record in GBK, cut between characters.
    case kName:
      CopyField(config.identity.Name, fit(nameLimit), kNameSize);
      return accept();
    case kModel:
      CopyField(config.ModelText, Utf8ToGbk(text, kModelTextSize), kModelTextSize);
      return accept();
    case kSerial: {
      const std::size_t size = config.identity.LoggerId.size();
      const std::size_t typed = Utf8ToGbk(text).size();
      switch (traits.sn) {
        case SnRule::Exactly10:
          if (typed != size) return result;
          break;
        case SnRule::AtLeast10:
          if (typed < size) {
            result.message =
                "Failed to synchronize configuration to the logger: The SN must includes 10 characters.";
            return result;
          }
          break;
        case SnRule::None:
          return result;
      }
      CopyField(config.identity.LoggerId, Utf8ToGbk(text, size), size);
      return accept();
    }
    case kSampling:
      return number(NumberField::SamplingInterval, config.SamplingInterval);
    case kLogging:
      return number(NumberField::LogInterval, config.LogInterval);
    case kDownMode:
      config.DownMode = text == "Delete after downloading" ? 1 : 0;
      return accept();
    case kStopMode:
      config.StopMode = text == "Stop when full" ? 1 : 0;
      return accept();
    case kAlarm:
      config.AlarmSwitch = text == "Off" ? 0 : 1;
      return accept();
    case kLcd:
      config.LcdSwitch = text == "On" ? 0 : 1;
      return accept();
    case kPower:
      config.PowerMode = text == "Normal" ? 0 : 1;
      return accept();
    case kTempUnit:
      config.TemperatureUnit = text == "F" ? 0 : 1;
      return accept();
    case kFireRate:
      return number(NumberField::FireRate, config.FireRate);
    case kAux:
      return number(NumberField::AuxValue, config.AuxValue);
    case kStartMode: {
      if (traits.startOptions.size() == 2) {
        const std::uint8_t mode = text == traits.startOptions[1] ? 1 : 0;
        if (traits.start == StartBinding::LogStart) {
          config.LogStartMode = mode;
        } else {
          config.StartMode = mode;
        }
        return accept();
      }
      const auto it = std::find(traits.startOptions.begin(), traits.startOptions.end(), text);
      if (it == traits.startOptions.end()) return result;
      config.StartMode = static_cast<std::uint8_t>(it - traits.startOptions.begin());
      if (traits.remembersTypedStart) {
        if (config.StartMode == 1) config.StartParam = pane.typedDelay;
        if (config.StartMode == 2) config.StartParam = pane.typedStartTime;
        ShowStartItems(pane, config);
        for (int id : {kDelay, kStartTime}) {
          if (PaneItem* other = pane.Find(id)) ShowRecord(*other, traits, config, context, other->value);
        }
        result.othersChanged = true;
      }
      return accept();
    }
    case kDelay:
      if (traits.start == StartBinding::LogStart) return number(NumberField::StartDelay, config.StartDelay);
      number(NumberField::StartParam, config.StartParam);
      if (result.accepted) pane.typedDelay = config.StartParam;
      return result;
    case kStartTime:
      number(NumberField::StartParam, config.StartParam);
      if (result.accepted) pane.typedStartTime = config.StartParam;
      return result;
    default:
      return result;
  }
}

}  // namespace datrel
