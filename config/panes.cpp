#include "config/panes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "config/codepage.h"
#include "config/field_ranges.h"

namespace datrel {

namespace {

// Item ids.
constexpr int kName = 106;
constexpr int kType = 107;
constexpr int kModel = 108;
constexpr int kSerial = 109;
constexpr int kFirmware = 110;
constexpr int kMode = 111;
constexpr int kBattery = 112;
constexpr int kSampling = 113;
constexpr int kLogging = 114;
constexpr int kDownMode = 115;
constexpr int kStartMode = 118;
constexpr int kStopMode = 119;
constexpr int kDelay = 120;
constexpr int kLogs = 121;
constexpr int kTotal = 122;
constexpr int kAlarm = 123;
constexpr int kLcd = 124;
constexpr int kPower = 125;
constexpr int kManu = 155;
constexpr int kTempUnit = 165;
constexpr int kFireRate = 174;
constexpr int kAux = 248;
constexpr int kStartTime = 249;

constexpr std::array<int, 8> kOffsetIds{151, 152, 153, 154, 169, 170, 171, 172};
constexpr std::array<int, 8> kChannelNameIds{176, 177, 178, 179, 180, 181, 182, 183};
// Alarm items per channel: high, low.
constexpr std::array<std::pair<int, int>, 4> kAlarmIds{{{126, 127}, {129, 130}, {148, 147}, {149, 150}}};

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

// Build flags of one item in a pane.
constexpr unsigned RO = 1;       // read-only at build
constexpr unsigned AsText = 2;   // a text item where the catalogue has a number
constexpr unsigned AsNum = 4;    // a number item where the catalogue has text
constexpr unsigned SnLock = 8;   // read-only unless the management password is entered

struct Slot {
  int id;
  unsigned flags = 0;
};

struct CategoryLayout {
  const char* caption;
  std::vector<Slot> slots;
};

enum class SnRule { None, Exactly10, AtLeast10 };

// Where "Start Mode" and "Delay Time(Secs)" live in the record.
enum class StartBinding {
  None,
  LogStart,    // LogStartMode "No delay"/"Delay", delay in StartDelay
  StartParam,  // StartMode by option index, delay in StartParam
};

struct PaneTraits {
  ConfigFamily family;
  int paneId;
  int sampleType;  // a LoggerType that shows this pane, for its class and caption
  const char* typeText;
  bool newTooltips;
  bool syncTime;
  SnRule sn;
  StartBinding start;
  std::vector<std::string> startOptions;
  bool offsetsInTenths;  // the record holds offsets ×10
  std::vector<CategoryLayout> layout;
};

std::vector<Slot> Ids(std::initializer_list<int> ids, unsigned flags = 0) {
  std::vector<Slot> slots;
  for (int id : ids) slots.push_back({id, flags});
  return slots;
}

std::vector<Slot> Join(std::initializer_list<std::vector<Slot>> parts) {
  std::vector<Slot> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<Slot> kAlarmSlots = Ids({126, 127, 129, 130, 148, 147, 149, 150});

std::vector<CategoryLayout> Kd21Layout(bool kd50) {
  std::vector<Slot> storage = {{kStartMode}, {kStopMode}, {kDelay}};
  if (kd50) storage.push_back({kAux});
  storage.push_back({kLogs, RO});
  storage.push_back({kTotal, RO});
  return {
      {"A.System", Join({Ids({kName}), Ids({kType, kModel, kSerial, kFirmware}, RO)})},
      {"B.Sampling", Join({Ids({kMode, kBattery}, RO), Ids({kSampling, kLogging, kDownMode})})},
      {"C.Storage", storage},
      {"D.Alarm", Join({Ids({kAlarm, kLcd, kPower}), kAlarmSlots})},
      {"E.Offset", kd50 ? Ids({151, 152, 153, 154, 169, 170, 171, 172}) : Ids({151, 152, 153, 154})},
  };
}

const std::vector<std::string> kNoDelay{"No delay", "Delay"};

const std::vector<PaneTraits>& PaneTable() {
  static const std::vector<PaneTraits> table{
      {ConfigFamily::PV608, 4001, 1, "data logger", false, false, SnRule::Exactly10, StartBinding::None, {}, false,
       {{"A.System", Join({Ids({kName}), Ids({kSerial, kType, kModel, kFirmware}, RO)})},
        {"B.Sampling", Ids({kSampling, kLogging})},
        {"C.Storage", Ids({kLogs, kManu, kTotal}, RO)},
        {"Alarm Threashold", kAlarmSlots},
        {"D.Offset", Ids({151, 152, 153, 154, 169, 170, 171, 172})}}},
      {ConfigFamily::KD40, 175, 13, "data logger", false, false, SnRule::None, StartBinding::None, {}, false,
       {{"A.System", Join({Ids({kName}), Ids({kSerial, kType, kModel, kFirmware}, RO)})},
        {"B.Sampling", Ids({kSampling, kLogging})},
        {"C.Storage", Ids({kLogs, kTotal}, RO)},
        {"D.Offset", Ids({151, 152, 153, 154}, RO)}}},
      {ConfigFamily::PV270, 164, 2, "Data Logger", false, false, SnRule::AtLeast10, StartBinding::StartParam,
       {"Button to Start", "Delay to Start", "Timing to Start"}, false,
       {{"Basic", Join({Ids({kName}), Ids({kType, kModel}, RO), Ids({kSerial}, SnLock), Ids({kSampling, kLogging}),
                        Ids({kLogs, kTotal}, RO), Ids({kTempUnit})})},
        {"Log Mode", Join({Ids({kStartMode}), Ids({kDelay}, AsText), Ids({kStartTime})})},
        {"Alarm Threashold", Ids({126, 127, 129, 130}, AsText)},
        {"Offset", Ids({151, 152})}}},
      {ConfigFamily::GAS, 243, 19, "Data Logger", false, false, SnRule::None, StartBinding::None, {}, false,
       {{"A.System", Join({Ids({kName}), Ids({kType, kModel, kSerial, kFirmware}, RO)})},
        {"B.Sampling", Ids({kSampling, kLogging})},
        {"C.Storage", Ids({kLogs, kTotal}, RO)},
        {"E.Offset", Ids({151, 152, 153, 154})}}},
      {ConfigFamily::KD21, 244, 21, "Data Logger", true, false, SnRule::None, StartBinding::LogStart, kNoDelay, true,
       Kd21Layout(false)},
      {ConfigFamily::KD50, 166, 7, "Data Logger", false, false, SnRule::None, StartBinding::LogStart, kNoDelay, true,
       Kd21Layout(true)},
      {ConfigFamily::KD10, 167, 5, "Data Logger", true, true, SnRule::None, StartBinding::None, {}, false,
       {{"A.System", Join({Ids({kName}), Ids({kSerial, kType, kModel}, RO), Ids({kTempUnit})})},
        {"B.Sampling", Ids({kSampling, kLogging})},
        {"C.Storage", Ids({kLogs, kTotal}, RO)},
        {"D.Offset", Ids({151, 152})}}},
      // The IR logger's reply and write carry StartMode and StartParam, so its start items
      // edit those; LogStartMode and StartDelay would never reach this logger.
      {ConfigFamily::PV9000, 173, 4, "IR Logger", false, false, SnRule::None, StartBinding::StartParam, kNoDelay,
       false,
       {{"A.System", Join({Ids({kName}), Ids({kType, kModel, kSerial, kFirmware}, RO), Ids({kSampling, kLogging}),
                           Ids({kStartMode, kDelay}), Ids({kLogs, kTotal}, RO), Ids({kTempUnit, kFireRate, 151})})}}},
      {ConfigFamily::KD22T2, 197, 16, "2 channel temp.", false, true, SnRule::AtLeast10, StartBinding::StartParam,
       {"Start Now", "Delay Start", "Timing Start"}, false,
       {{"Basic", Join({Ids({kName}), Ids({kType}, RO), Ids({kModel}), Ids({kSerial}, SnLock),
                        Ids({kSampling, kLogging}), Ids({kLogs, kTotal}, RO), Ids({kTempUnit})})},
        {"Log Mode", Join({Ids({kStartMode}), Ids({kDelay}, AsText)})},
        {"Offset", Ids({151, 152})},
        {"Channel Name", Ids({176, 177})}}},
      {ConfigFamily::KD22T8, 205, 17, "data logger", false, false, SnRule::None, StartBinding::None, {}, false,
       {{"A.System", Join({Ids({kName}), Ids({kSerial, kType, kModel, kFirmware, kTempUnit}, RO)})},
        {"B.Sampling", Ids({kSampling, kLogging})},
        {"C.Storage", Ids({kLogs, kTotal}, RO)},
        {"D.Offset", Ids({151, 152, 153, 154, 169, 170, 171, 172})},
        {"E.Channel Name", Ids({176, 177, 178, 179, 180, 181, 182, 183})}}},
      {ConfigFamily::PV260, 4002, 18, "Data Logger", true, true, SnRule::Exactly10, StartBinding::None, {}, false,
       {{"A.System", Join({Ids({kName, kSerial}), Ids({kType, kModel}, RO)})},
        {"B.Sampling", Ids({kSampling, kLogging})},
        {"C.Storage", Ids({kLogs, kTotal}, RO)},
        {"D.Offset", Ids({151}, AsNum)}}},
  };
  return table;
}

const PaneTraits& TraitsFor(ConfigFamily family) {
  for (const PaneTraits& s : PaneTable()) {
    if (s.family == family) return s;
  }
  return PaneTable().front();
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

// The family whose frame the Write of this logger builds; some loggers show another
// family's pane (a KD10 in the PV260 pane, a KD21 in the GAS pane).
ConfigFamily WriteFamily(ConfigFamily paneFamily, const PaneContext& ctx) {
  const LoggerTypeInfo& info = LoggerTypeInfoFor(ctx.loggerType);
  return info.receive == ReceiveKind::Unknown ? paneFamily : info.family;
}

WriteContext WriteContextOf(const PaneContext& ctx) {
  WriteContext write;
  write.loggerType = ctx.loggerType;
  write.channelCount = ctx.channelCount;
  return write;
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

// ---- per-family display rules ----

std::size_t ModelChars(ConfigFamily family, const PaneContext& ctx) {
  switch (family) {
    case ConfigFamily::KD40:
    case ConfigFamily::KD10:
    case ConfigFamily::KD22T2:
    case ConfigFamily::KD22T8:
      return 8;
    case ConfigFamily::GAS:
      // These models send 6 characters and leave the last two of the field stale.
      return (ctx.modelCode >= 0x46 && ctx.modelCode <= 0x48) ? 6 : 8;
    case ConfigFamily::PV260:
      return ctx.loggerType == 6 ? 8 : 6;
    default:
      return 6;
  }
}

struct FixedFormat {
  int width;
  int precision;
};

std::optional<FixedFormat> OffsetFormat(ConfigFamily family, int channel, const PaneContext& ctx) {
  switch (family) {
    case ConfigFamily::PV608:
      return FixedFormat{3, (channel < 4 && ctx.modelCode == 0x36) ? 2 : 1};
    case ConfigFamily::GAS:
      switch (ctx.modelCode) {
        case 0x39:
        case 0x62:
          return FixedFormat{3, 1};
        case 0x40:
          return FixedFormat{3, channel == 0 ? 0 : 1};
        case 0x41:
          return FixedFormat{3, channel == 0 ? 2 : 1};
        case 0x42:
          return FixedFormat{3, channel == 0 ? 3 : 1};
        case 0x80:
          return FixedFormat{3, 2};
        case 0x81:
          return FixedFormat{3, channel < 2 ? 0 : 1};
        default:
          return std::nullopt;  // other models keep whatever the items held
      }
    case ConfigFamily::KD21:
    case ConfigFamily::KD50:
    case ConfigFamily::KD10:
    case ConfigFamily::PV9000:
      return FixedFormat{2, 1};
    case ConfigFamily::PV260:
      return FixedFormat{3, 0};
    default:
      return FixedFormat{3, 1};
  }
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
  const ConfigFamily family = traits.family;
  if (int ch = IndexOf(kOffsetIds, id); ch >= 0) {
    const auto format = OffsetFormat(family, ch, ctx);
    if (!format) return std::nullopt;
    double v = cfg.Offset[static_cast<std::size_t>(ch)];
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
      return GbkToUtf8(BytesText(cfg.ModelText, ModelChars(family, ctx)));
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
      if (family == ConfigFamily::KD22T8 && ctx.modelCode != 0x51) return std::nullopt;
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
      if (family == ConfigFamily::PV270 && cfg.StartMode != 1) return std::nullopt;
      return Decimal(cfg.StartParam);
    case kStartTime:
      if (cfg.StartMode != 2) return std::nullopt;
      return Decimal(cfg.StartParam);
    case kAux:
      if (ctx.modelCode != 0x4C) return std::nullopt;
      return Decimal(cfg.AuxValue);
    default:
      return std::nullopt;
  }
}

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

// Shows the first `shown` of the first `count` offsets and hides the rest of them.
void ShowOffsets(PaneModel& pane, std::size_t shown, std::size_t count) {
  for (std::size_t ch = 0; ch < count; ++ch) SetHidden(pane, kOffsetIds[ch], ch >= shown);
}

void ShowAlarms(PaneModel& pane, std::size_t shown) {
  for (std::size_t ch = 0; ch < kAlarmIds.size(); ++ch) SetAlarmHidden(pane, ch, ch >= shown);
}

// Channels in use on the KD21 and KD50 panes.
std::size_t Kd21Channels(const PaneContext& ctx) {
  if (ctx.channelCount == 1) return 1;
  if (ctx.channelCount == 3 && (ctx.modelCode == 0x42 || ctx.modelCode == 8)) return 3;
  if (ctx.channelCount == 4 && ctx.modelCode == 0x45) return 4;
  return 2;
}

void Kd50Offsets(PaneModel& pane, const PaneContext& ctx) {
  const std::uint32_t cc = ctx.channelCount;
  const std::uint16_t model = ctx.modelCode;
  if (cc == 8) return;  // all eight as they are
  if (cc == 1) return ShowOffsets(pane, 1, 8);
  if (cc == 2) return ShowOffsets(pane, 2, 8);
  if (cc == 3 && model == 0x42) return ShowOffsets(pane, 3, 8);
  if (cc == 3 && model == 8) return ShowOffsets(pane, 0, 8);
  if (cc == 4 && model == 0x45) return ShowOffsets(pane, 4, 8);
  ShowOffsets(pane, 2, 4);  // CH5-CH8 unchanged
}

void ApplyStartModeRule(PaneModel& pane, const LoggerConfig& cfg) {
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

void ApplyPv608Rules(PaneModel& pane, const PaneContext& ctx) {
  const std::uint32_t cc = ctx.channelCount;
  const std::uint16_t model = ctx.modelCode;
  for (std::size_t ch = 4; ch < 8; ++ch) SetHidden(pane, kOffsetIds[ch], true);
  const int type = ctx.loggerType;
  SetHidden(pane, kManu, type == 9 || type == 10 || type == 12);

  ShowAlarms(pane, (cc >= 1 && cc <= 4) ? cc : 0);
  if (model == 0x36) ShowAlarms(pane, 0);

  for (std::size_t ch = 0; ch < 8; ++ch) {
    const bool editable = ctx.managementUnlocked || (model == 1 && ch == 0) || (model == 4 && ch < 4);
    SetReadOnly(pane, kOffsetIds[ch], !editable);
  }
  if (model == 1) {
    for (std::size_t ch = 1; ch < 8; ++ch) SetHidden(pane, kOffsetIds[ch], true);
  }
  if (cc >= 1 && cc <= 4) {
    for (std::size_t ch = 0; ch < 8; ++ch) {
      if (ch < cc) {
        SetReadOnly(pane, kOffsetIds[ch], false);
      } else {
        SetHidden(pane, kOffsetIds[ch], true);
      }
    }
  }
}

void ApplyRules(PaneModel& pane, const LoggerConfig& cfg, const PaneContext& ctx) {
  const std::uint32_t cc = ctx.channelCount;
  switch (pane.family) {
    case ConfigFamily::PV608:
      ApplyPv608Rules(pane, ctx);
      break;
    case ConfigFamily::KD40:
      for (std::size_t ch = 0; ch < 4; ++ch) SetReadOnly(pane, kOffsetIds[ch], !ctx.managementUnlocked);
      break;
    case ConfigFamily::PV270:
      if (cc == 1) {
        SetAlarmHidden(pane, 1, true);
        SetHidden(pane, kOffsetIds[1], true);
      } else if (cc == 2 || cc == 3) {
        SetAlarmHidden(pane, 0, false);
        SetAlarmHidden(pane, 1, false);
        ShowOffsets(pane, 2, 2);
      }
      ApplyStartModeRule(pane, cfg);
      break;
    case ConfigFamily::GAS:
      ShowOffsets(pane, cc == 1 ? 1 : cc == 3 ? 3 : cc == 4 ? 4 : 2, 4);
      break;
    case ConfigFamily::KD21:
      ShowAlarms(pane, Kd21Channels(ctx));
      ShowOffsets(pane, Kd21Channels(ctx), 4);
      break;
    case ConfigFamily::KD50:
      ShowAlarms(pane, Kd21Channels(ctx));
      Kd50Offsets(pane, ctx);
      SetHidden(pane, kAux, ctx.modelCode != 0x4C);
      break;
    case ConfigFamily::KD10:
      SetHidden(pane, kSampling, !(cfg.DownloadVariant == kVariantB || cfg.DownloadVariant == kVariantE));
      ShowOffsets(pane, cc == 1 ? 1 : 2, 2);
      break;
    case ConfigFamily::KD22T8: {
      for (std::size_t ch = 0; ch < 8; ++ch) {
        SetReadOnly(pane, kOffsetIds[ch], !ctx.managementUnlocked);
        if (ch >= 4) SetHidden(pane, kOffsetIds[ch], false);
      }
      const bool names = ctx.modelCode == 0x50 || ctx.modelCode == 0x51;
      if (PaneCategory* category = pane.FindCategory("E.Channel Name")) category->hidden = !names;
      for (int id : kChannelNameIds) SetHidden(pane, id, !names);
      break;
    }
    case ConfigFamily::PV260:
      SetReadOnly(pane, kSampling, ctx.loggerType != 6);
      break;
    case ConfigFamily::PV9000:
    case ConfigFamily::KD22T2:
      break;
  }
}

void ShowRecord(PaneItem& item, const PaneTraits& traits, const LoggerConfig& cfg, const PaneContext& ctx,
                const std::string& fallback) {
  item.value = ItemText(traits, item.id, cfg, ctx).value_or(fallback);
}

}  // namespace

// ---- public helpers ----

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

PaneModel BuildPane(ConfigFamily family, const PaneContext& context) {
  const PaneTraits& traits = TraitsFor(family);
  const LoggerTypeInfo& info = LoggerTypeInfoFor(traits.sampleType);
  PaneModel pane;
  pane.family = family;
  pane.paneId = traits.paneId;
  pane.paneClass = std::string(info.paneClass);
  pane.caption = std::string(info.paneCaption);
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
      if (slot.flags & AsText) item.kind = ItemKind::Text;
      if (slot.flags & AsNum) item.kind = ItemKind::Number;
      item.options = slot.id == kStartMode ? traits.startOptions : entry.options;
      item.readOnly = (slot.flags & RO) != 0 || ((slot.flags & SnLock) != 0 && !context.managementUnlocked);
      pane.items.push_back(std::move(item));
    }
  }
  return pane;
}

void RefreshPane(PaneModel& pane, const LoggerConfig& config, const PaneContext& context) {
  const PaneTraits& traits = TraitsFor(pane.family);
  for (PaneItem& item : pane.items) ShowRecord(item, traits, config, context, item.value);
  ApplyRules(pane, config, context);
}

EditResult ApplyEdit(PaneModel& pane, int itemId, const std::string& text, LoggerConfig& config,
                     const PaneContext& context) {
  EditResult result;
  PaneItem* item = pane.Find(itemId);
  if (item == nullptr || item->readOnly || item->hidden) return result;
  const PaneTraits& traits = TraitsFor(pane.family);
  const auto accept = [&] {
    result.accepted = true;
    ShowRecord(*item, traits, config, context, text);
    return result;
  };

  // A typed number goes in only inside its field's range; otherwise the edit is refused with
  // the range's text and the record keeps its value.
  const WriteContext write = WriteContextOf(context);
  const ConfigFamily writeFamily = WriteFamily(pane.family, context);
  const auto outOfRange = [&](NumberField field, std::size_t index, double stored, double read, double unit = 1) {
    FieldRange range = RangeOf(writeFamily, config, write, field, index);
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
    config.identity.ConfigChannelName[static_cast<std::size_t>(ch)] = Utf8ToGbk(text, kChannelNameSize);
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
      CopyField(config.identity.Name, Utf8ToGbk(text, kNameSize), kNameSize);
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
      if (pane.family == ConfigFamily::PV270) {
        if (config.StartMode == 1) config.StartParam = pane.typedDelay;
        if (config.StartMode == 2) config.StartParam = pane.typedStartTime;
        ApplyStartModeRule(pane, config);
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
