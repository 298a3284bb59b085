/*
 * Turns a LoggerConfig into text and typed text back into the record, once for the items of a
 * configuration pane and once for edits of the form Field=Value. Both sides reach the editable
 * numbers through one table of descriptions, looked up with Describe, which holds the getter, the
 * setter and the range the record's type can hold. The pane items and the named fields are two
 * further tables over the same record, the first working through ItemEdit, the second through
 * ConfigFieldTexts and ApplyConfigEdit. The tables are built on first use and not changed
 * afterwards. Texts stay GBK inside the record and are converted where they are shown or typed.
 */
#include "config/config_fields.h"

#include <algorithm>
#include <array>
#include <span>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>

#include "base/codepage.h"
#include "config/field_description.h"
#include "config/field_ranges.h"
#include "config/pane_traits.h"
#include "config/validation.h"

namespace datrel {

namespace {

// Stops at the first NUL or at `size`, whichever comes first, because a text that fills its field
// has no terminator.
std::string BytesText(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) out.push_back(static_cast<char>(bytes[i]));
  return out;
}

// Clears the whole field before copying, so a short text leaves no tail of the longer one it
// replaces. A text of `size` bytes or more fills the field without a NUL, which is why readers
// must pass the size as well.
void StoreText(std::uint8_t* bytes, std::size_t size, std::string_view text) {
  std::fill_n(bytes, size, 0);
  std::copy_n(text.begin(), std::min(size, text.size()), bytes);
}

// The shortest text that reads back as the same float, whatever the locale.
std::string FloatText(float value) {
  char text[32];
  // to_chars writes no terminator; result.ptr is the end of the text.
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
  // The size test comes first and keeps the indexing in bounds: "0x1" has 3 characters and "-0x1"
  // has 4. A bare "0x" stays decimal, so strtoll stops at the 'x' and the text is refused below.
  if (copy.size() > 2u + negative && copy[negative] == '0' &&
      (copy[1 + negative] == 'x' || copy[1 + negative] == 'X')) {
    base = 16;
  }
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), &end, base);
  // The whole text must be consumed: "12a" leaves `end` at the 'a' and gives no number. The empty
  // text needs its own test, since there `end` already stands at the terminator. ERANGE is let
  // through so that a huge number is reported as out of range, not as malformed.
  if (copy.empty() || *end != '\0' || (errno != 0 && errno != ERANGE)) return std::nullopt;
  return value;
}

// A decimal point, whatever the locale: the CLI runs under the user's.
std::optional<double> ParseFloat(std::string_view text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes "inf" and "nan", which isfinite turns away; a NaN would otherwise pass the
  // range tests in Decimal, since its comparisons are false. Text left over after the number, as
  // in "1.5x", is refused too.
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// ---- the editable numbers ----

std::string Channel(std::size_t index, const char* what) {
  // Panes count channels from 1, the record from 0: index 0 with "High" gives "CH1 High".
  return "CH" + std::to_string(index + 1) + " " + what;
}

// The panes' hints (" 1-240", " 2-86400.", " 0-43200", "HHMMSS").
constexpr std::pair<double, double> kSamplingHint{1, 240};
constexpr double kLoggingHigh = 86400;
constexpr std::pair<double, double> kDelayHint{0, 43200};
constexpr std::pair<double, double> kStartTimeHint{0, 235959};

// The bare type of a member, without const or reference, so that it can serve as a cast target
// and, for an array, give its element type and size.
template <auto M>
using MemberType = std::remove_cvref_t<decltype(std::declval<LoggerConfig&>().*M)>;

// The four accessors below are templates on a member pointer, so each instance is an ordinary
// function whose address fits in a table row. The unused index gives scalars and arrays the same
// signature.
template <auto M>
double Get(const LoggerConfig& c, std::size_t) {
  return static_cast<double>(c.*M);
}
// The range has to be checked before this runs: converting a double that the integer type cannot
// hold is undefined in C++.
template <auto M>
void Set(LoggerConfig& c, std::size_t, double v) {
  c.*M = static_cast<MemberType<M>>(v);
}
template <auto M>
double GetAt(const LoggerConfig& c, std::size_t i) {
  return static_cast<double>((c.*M)[i]);
}
template <auto M>
void SetAt(LoggerConfig& c, std::size_t i, double v) {
  (c.*M)[i] = static_cast<typename MemberType<M>::value_type>(v);
}

using Bounds = std::optional<std::pair<double, double>>;
using Hint = Bounds (*)(const LoggerConfig&, double lowestLogInterval);

Bounds NoHint(const LoggerConfig&, double) { return std::nullopt; }
Bounds SamplingHint(const LoggerConfig&, double) { return kSamplingHint; }
// Only the upper end is fixed; the caller supplies the lowest interval.
Bounds LoggingHint(const LoggerConfig&, double lowest) { return std::pair{lowest, kLoggingHigh}; }
Bounds DelayHint(const LoggerConfig&, double) { return kDelayHint; }
// A delay in seconds for a delayed start, hhmmss for a timed one.
Bounds StartParamHint(const LoggerConfig& c, double) {
  // StartParam is one number with two meanings, so its bounds follow StartMode: in mode 1 it is a
  // delay up to 43200, in mode 2 a clock time, where 08:30:00 is 83000. Other modes give no
  // bounds.
  if (c.StartMode == 1) return kDelayHint;
  if (c.StartMode == 2) return kStartTimeHint;
  return std::nullopt;
}
const char* StartParamName(const LoggerConfig& c) { return c.StartMode == 2 ? "Set Start Time" : "Delay Time"; }

// A number of the record named `rangeName` by the panes, carried plainly in `bytes`.
template <auto M>
NumberDescription Plain(NumberField field, const char* cliName, const char* rangeName, std::uint8_t bytes,
                        Hint hint = NoHint, const char* (*rangeNameOf)(const LoggerConfig&) = nullptr) {
  using T = MemberType<M>;
  // The range comes from the member's C++ type and not from `bytes`, so it says what the record
  // can store, not what a logger accepts. Only the bounds are used here; HeldRangeOf adds the
  // name.
  const FieldRange held = HeldRange<T>("");
  return {field, cliName, 1,     rangeName, held.low, held.high,   held.single,
          hint,  bytes,   std::is_signed_v<T>, Get<M>, Set<M>, false, rangeNameOf};
}

// One per channel: the panes call it "CH<n> " and `rangeName`.
template <auto M>
NumberDescription PerChannel(NumberField field, const char* cliName, const char* rangeName, std::uint8_t bytes) {
  using T = typename MemberType<M>::value_type;
  // Bounds are those of one array element; the number of channels comes from the array's own size.
  const FieldRange held = HeldRange<T>("");
  return {field, cliName, std::tuple_size_v<MemberType<M>>, rangeName, held.low, held.high, held.single,
          NoHint, bytes, std::is_signed_v<T>, GetAt<M>, SetAt<M>, true};
}

// In the order of NumberField; made on first use, so that no order of static set-up matters.
std::span<const NumberDescription> Numbers() {
  // Describe uses the enum value as an index into these rows. A new NumberField therefore needs
  // its row at the same position, or later fields would be read and stored through another field's
  // accessors.
  static const NumberDescription numbers[] = {
      Plain<&LoggerConfig::SamplingInterval>(NumberField::SamplingInterval, "SamplingInterval", "Sampling Interval",
                                             1, SamplingHint),
      Plain<&LoggerConfig::LogInterval>(NumberField::LogInterval, "LogInterval", "Logging Interval", 4, LoggingHint),
      Plain<&LoggerConfig::DownMode>(NumberField::DownMode, "DownMode", "Downmode", 1),
      Plain<&LoggerConfig::LogStartMode>(NumberField::LogStartMode, "LogStartMode", "Start Mode", 1),
      Plain<&LoggerConfig::StopMode>(NumberField::StopMode, "StopMode", "Stop Mode", 1),
      Plain<&LoggerConfig::StartDelay>(NumberField::StartDelay, "StartDelay", "Delay Time", 4, DelayHint),
      Plain<&LoggerConfig::AlarmSwitch>(NumberField::AlarmSwitch, "AlarmSwitch", "Alarm", 1),
      Plain<&LoggerConfig::LcdSwitch>(NumberField::LcdSwitch, "LcdSwitch", "LCD", 1),
      Plain<&LoggerConfig::PowerMode>(NumberField::PowerMode, "PowerMode", "Power", 1),
      Plain<&LoggerConfig::TemperatureUnit>(NumberField::TemperatureUnit, "TemperatureUnit", "Temperature Type", 1),
      Plain<&LoggerConfig::FireRate>(NumberField::FireRate, "FireRate", "Firerate", 1),
      Plain<&LoggerConfig::StartMode>(NumberField::StartMode, "StartMode", "Start Mode", 1),
      Plain<&LoggerConfig::StartParam>(NumberField::StartParam, "StartParam", "Delay Time", 4, StartParamHint,
                                       StartParamName),
      PerChannel<&LoggerConfig::HighLimit>(NumberField::HighLimit, "HighLimit", "High", 4),
      PerChannel<&LoggerConfig::LowLimit>(NumberField::LowLimit, "LowLimit", "Low", 4),
      // Offsets travel only in the forms of their own write kinds.
      PerChannel<&LoggerConfig::Offset>(NumberField::Offset, "Offset", "Offset", 0),
      Plain<&LoggerConfig::AuxValue>(NumberField::AuxValue, "AuxValue", "AuxValue", 4),
  };
  return numbers;
}

// ---- the pane items that show the record ----

using namespace item;

// The span points at the caller's own int, so `id` must outlive the item table. The named item ids
// do; a temporary would leave the span dangling.
std::span<const int> One(const int& id) { return {&id, 1}; }

// Goes through an integer because to_string on a double would print "240.000000".
std::string Whole(double v) { return std::to_string(static_cast<long long>(v)); }

std::string ModeText(std::uint8_t mode) {
  switch (mode) {
    case 1: return "Log";
    case 2: return "Standby";
    case 3: return "Stop";
    default: return "Unknown";
  }
}

// A list item of a two-valued switch: `options` in the pane's order, `zero` the option that
// stands for 0; a text that is neither option stores `unmatched`.
struct Switch {
  NumberField field;
  std::array<const char*, 2> options;
  std::size_t zero;
  std::uint8_t unmatched;
};

// SwitchItem, ShowSwitch and EditSwitch pick a row by its position here, so moving a row means
// changing the numbers used in Items. In the alarm row `zero` is 1: a stored 0 shows "Off" and a
// stored 1 shows "On".
constexpr Switch kSwitches[] = {
    {NumberField::DownMode, {"Save always", "Delete after downloading"}, 0, 0},
    {NumberField::StopMode, {"FIFO", "Stop when full"}, 0, 0},
    {NumberField::AlarmSwitch, {"On", "Off"}, 1, 1},
    {NumberField::LcdSwitch, {"On", "Off"}, 0, 1},  // 0 means the display is on
    {NumberField::PowerMode, {"Normal", "Save"}, 0, 1},
    {NumberField::TemperatureUnit, {"F", "C"}, 0, 1},
};

template <std::size_t K>
std::optional<std::string> ShowSwitch(const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) {
  const Switch& s = kSwitches[K];
  // Any value other than 0 counts as the second state, so an alarm byte of 7 still shows "On". `1
  // - s.zero` is the index of the other option.
  return std::string(s.options[NumberValue(c, s.field) == 0 ? s.zero : 1 - s.zero]);
}

template <std::size_t K>
Status EditSwitch(ItemEdit& e, std::size_t) {
  const Switch& s = kSwitches[K];
  // Starts from the fallback, which one of the two comparisons then replaces. The edit is accepted
  // even when neither matches: an unknown text for the LCD stores 1, which shows as "Off".
  std::uint8_t v = s.unmatched;
  if (e.text == s.options[s.zero]) v = 0;
  if (e.text == s.options[1 - s.zero]) v = 1;
  Describe(s.field).set(e.config, 0, v);
  return e.Accept();
}

template <std::size_t K>
ItemDescription SwitchItem(const int& id) {
  return {One(id), ShowSwitch<K>, EditSwitch<K>, kSwitches[K].options};
}

// An item that shows field[index] as a whole number and takes one inside its range.
template <NumberField F>
ItemDescription NumberItem(std::span<const int> ids) {
  // The field is a template argument, so the lambdas need no capture. The same index reaches the
  // display and the edit, which lets one item description cover a row of channels.
  return {ids,
          [](const PaneTraits&, std::size_t i, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
            return Whole(NumberValue(c, F, i));
          },
          [](ItemEdit& e, std::size_t i) { return e.Number(F, i); }};
}

// A count the logger reports; nothing to edit.
template <auto M>
ItemDescription CountItem(const int& id) {
  // Gives only a show function and leaves out the edit function.
  return {One(id), [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&)
                       -> std::optional<std::string> { return std::to_string(c.*M); }};
}

// Up to `count` bytes, ending early at a NUL.
template <std::size_t N>
std::string Leading(const std::array<std::uint8_t, N>& bytes, std::size_t count) {
  // `count` may exceed the array; the smaller of the two is used, so nothing past the array is
  // read.
  return BytesText(bytes.data(), std::min(count, N));
}

std::int32_t StartValue(const PaneTraits& traits, const LoggerConfig& c) {
  // Families keep the start choice in one of two members; the pane's binding says which. The
  // result is wide enough for either, so callers compare one type.
  return traits.start == StartBinding::LogStart ? c.LogStartMode : c.StartMode;
}

Status EditStartMode(ItemEdit& e, std::size_t) {
  const auto& options = e.traits.startOptions;
  LoggerConfig& c = e.config;
  if (options.size() == 2) {
    // With two options only the second is compared; any other text, even one not in the list,
    // stores 0. Longer lists refuse an unknown text instead.
    const std::uint8_t mode = e.text == options[1] ? 1 : 0;
    (e.traits.start == StartBinding::LogStart ? c.LogStartMode : c.StartMode) = mode;
    return e.Accept();
  }
  const auto it = std::find(options.begin(), options.end(), e.text);
  if (it == options.end()) return Status::Failed(FailureKind::Refused);
  // The position in the list is the stored code, so the order of startOptions carries meaning: the
  // third option stores 2, the timed start.
  c.StartMode = static_cast<std::uint8_t>(it - options.begin());
  if (e.traits.remembersTypedStart) {
    // StartParam holds either the delay or the start time, so a change of mode must reload it from
    // what was last typed for that mode. Without this, a start time of 83000 would be read as a
    // delay of 83000 seconds.
    if (c.StartMode == 1) c.StartParam = e.pane.typedDelay;
    if (c.StartMode == 2) c.StartParam = e.pane.typedStartTime;
    // Runs after StartMode and StartParam are set, since the visibility is worked out from the
    // record.
    ShowStartItems(e.pane, c);
    e.ShowOther(kDelay);
    e.ShowOther(kStartTime);
    e.othersChanged = true;
  }
  return e.Accept();
}

Status EditSerial(ItemEdit& e, std::size_t) {
  auto& id = e.config.identity.LoggerId;
  // Length is counted in GBK bytes, the form the record stores, not in UTF-8 bytes or characters:
  // a Chinese character counts as two.
  const std::size_t typed = Utf8ToGbk(e.text).size();
  switch (e.traits.sn) {
    case SnRule::Exactly10:
      if (typed != id.size()) return Status::Failed(FailureKind::Refused);
      break;
    case SnRule::AtLeast10:
      if (typed < id.size()) {
        return Status::Failed(FailureKind::Refused,
                              "Failed to synchronize configuration to the logger: The SN must includes 10 characters.");
      }
      break;
    case SnRule::None:
      return Status::Failed(FailureKind::Refused);
  }
  // Under AtLeast10 a longer text gets this far and is cut to the field's size; under Exactly10 it
  // already fits.
  StoreText(id.data(), id.size(), Utf8ToGbk(e.text, id.size()));
  return e.Accept();
}

const std::vector<ItemDescription>& Items() {
  static const std::vector<ItemDescription> items = {
      {kOffsetIds,
       [](const PaneTraits& t, std::size_t ch, const LoggerConfig& c, const PaneContext& ctx) -> std::optional<std::string> {
         // A per-channel rule, where the pane has one, takes the place of the pane's fixed format.
         // Without a format the item yields no text.
         const auto format = t.offsetsFor != nullptr ? t.offsetsFor(ch, ctx) : t.offsets;
         if (!format) return std::nullopt;
         double v = c.Offset[ch];
         // Some panes keep offsets in tenths: a stored 15 shows as 1.5. The edit below is handed
         // the same factor, so display and typing agree.
         if (t.offsetsInTenths) v /= 10.0;
         return FormatFixed(v, format->width, format->precision);
       },
       [](ItemEdit& e, std::size_t ch) {
         return e.Decimal(NumberField::Offset, ch, e.traits.offsetsInTenths ? 10.0 : 1.0);
       }},
      NumberItem<NumberField::HighLimit>(kHighIds),
      NumberItem<NumberField::LowLimit>(kLowIds),
      // The record's texts are GBK; the grid shows UTF-8.
      {kChannelNameIds,
       [](const PaneTraits&, std::size_t ch, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return GbkToUtf8(c.identity.ConfigChannelName[ch]);
       },
       [](ItemEdit& e, std::size_t ch) {
         e.config.identity.ConfigChannelName[ch] = e.Fit({kChannelNameSize, false});
         return e.Accept();
       }},
      {One(kName),
       [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return GbkToUtf8(c.identity.NameText());
       },
       [](ItemEdit& e, std::size_t) {
         auto& name = e.config.identity.Name;
         // The pane's limit may differ from the record's, so the fitted text is capped once more
         // at kNameSize before it is stored.
         StoreText(name.data(), name.size(), std::string_view(e.Fit(e.nameLimit)).substr(0, kNameSize));
         return e.Accept();
       }},
      {One(kType),
       [](const PaneTraits& t, std::size_t, const LoggerConfig&, const PaneContext&) -> std::optional<std::string> {
         return std::string(t.typeText);
       }},
      {One(kModel),
       [](const PaneTraits& t, std::size_t, const LoggerConfig& c, const PaneContext& ctx) -> std::optional<std::string> {
         // The number of characters shown depends on the pane and can be smaller than the field.
         // An edit still writes up to kModelTextSize bytes, so the record may hold more than the
         // pane shows.
         return GbkToUtf8(Leading(c.ModelText, t.modelCharsFor != nullptr ? t.modelCharsFor(ctx) : t.modelChars));
       },
       [](ItemEdit& e, std::size_t) {
         StoreText(e.config.ModelText.data(), kModelTextSize, Utf8ToGbk(e.text, kModelTextSize));
         return e.Accept();
       }},
      {One(kSerial),
       [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return GbkToUtf8(c.identity.LoggerIdText());
       },
       EditSerial},
      {One(kFirmware),
       [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return GbkToUtf8(Leading(c.identity.FirmwareText, 5));
       }},
      {One(kMode),
       [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return ModeText(c.OperationMode);
       }},
      {One(kBattery),
       [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return std::string(c.BatteryLow == 0 ? "Normal" : "Low");
       }},
      NumberItem<NumberField::SamplingInterval>(One(kSampling)),
      NumberItem<NumberField::LogInterval>(One(kLogging)),
      SwitchItem<0>(kDownMode),
      SwitchItem<1>(kStopMode),
      CountItem<&LoggerConfig::LogCount>(kLogs),
      CountItem<&LoggerConfig::Capacity>(kTotal),
      CountItem<&LoggerConfig::ManuCount>(kManu),
      SwitchItem<2>(kAlarm),
      SwitchItem<3>(kLcd),
      SwitchItem<4>(kPower),
      SwitchItem<5>(kTempUnit),
      NumberItem<NumberField::FireRate>(One(kFireRate)),
      NumberItem<NumberField::AuxValue>(One(kAux)),
      {One(kStartMode),
       [](const PaneTraits& t, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         const std::int32_t v = StartValue(t, c);
         // Two-option panes treat any value but 0 as the second option. Longer lists index
         // directly, so the range is tested first and a code past the end shows no text.
         if (t.startOptions.size() == 2) return t.startOptions[v == 0 ? 0 : 1];
         if (v >= 0 && static_cast<std::size_t>(v) < t.startOptions.size()) {
           return t.startOptions[static_cast<std::size_t>(v)];
         }
         return std::nullopt;
       },
       EditStartMode},
      {One(kDelay),
       [](const PaneTraits& t, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         return std::to_string(t.start == StartBinding::LogStart ? c.StartDelay : c.StartParam);
       },
       [](ItemEdit& e, std::size_t) {
         if (e.traits.start == StartBinding::LogStart) return e.Number(NumberField::StartDelay);
         Status status = e.Number(NumberField::StartParam);
         // Remembered only after the number was accepted, so a refused entry cannot come back when
         // EditStartMode reloads StartParam.
         if (status) e.pane.typedDelay = e.config.StartParam;
         return status;
       }},
      {One(kStartTime),
       [](const PaneTraits&, std::size_t, const LoggerConfig& c, const PaneContext&) -> std::optional<std::string> {
         // Outside mode 2 StartParam is not a clock time, so there is nothing to show here.
         if (c.StartMode != 2) return std::nullopt;
         return std::to_string(c.StartParam);
       },
       [](ItemEdit& e, std::size_t) {
         Status status = e.Number(NumberField::StartParam);
         if (status) e.pane.typedStartTime = e.config.StartParam;
         return status;
       }},
  };
  return items;
}

Failure Wrong(std::string text) { return {FailureKind::Usage, std::move(text)}; }

Status BadValue(const std::string& name, std::string_view text) {
  return Wrong("bad value '" + std::string(text) + "' for " + name);
}

// A number the field cannot hold. With a target the text gives the range its family's Write
// accepts, as the panes do; without one, what the record holds.
Status Outside(const LoggerConfig& c, const EditTarget* target, std::optional<NumberField> ranged,
               std::size_t index, const FieldRange& held, double value, std::string_view text, double unit = 1) {
  // Called once a value has failed the held range. The family's range is tried first because its
  // message helps the user more. If that range would accept the value, the check against the held
  // range below still applies, since the record has no room for it.
  if (target != nullptr && ranged) {
    FieldRange range = target->rangeOf(c, *ranged, index);
    // `value` is in the record's unit while `text` is what was typed; the unit links the two. With
    // a unit of 10, a typed 1.5 arrives here as the value 15.
    range.unit = unit;
    if (Status checked = CheckRange(range, value, text); !checked) return checked;
  }
  return CheckRange(held, value, text);
}

using Store = std::function<Status(LoggerConfig&, std::size_t, std::string_view, const EditTarget*)>;

// One named field: how to show it and how to store an edit into it.
struct Field {
  std::string name;
  std::size_t count;  // 1, or the array size
  std::function<std::string(const LoggerConfig&, std::size_t)> show;
  Store store;
  // A width other than 0 also marks the field as text: ConfigFieldTexts then converts it from GBK,
  // and ApplyConfigEdit measures or fits the typed value.
  std::size_t textWidth = 0;  // texts: the most bytes the field holds
  // Offsets: shown in the target's offset unit.
  std::function<std::string(const LoggerConfig&, std::size_t, double unit)> showIn = nullptr;
};

// An integer field reached through `at`; `ranged` names it for the range checks.
template <typename T, typename At>
Store IntegerStore(std::string name, At at, std::optional<NumberField> ranged) {
  // `at` returns a reference to the element, so one body serves scalars and arrays. The name is
  // copied into the closure because the closure outlives the call.
  return [name, at, ranged](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget* target) {
    const auto v = ParseInteger(text);
    if (!v) return BadValue(name, text);
    const FieldRange held = HeldRange<T>(name);
    // Tested on the 64-bit number before the cast. Without it, 70000 for the 16-bit ModelCode
    // would be stored as 4464.
    if (*v < held.low || *v > held.high) {
      return Outside(c, target, ranged, i, held, static_cast<double>(*v), text);
    }
    at(c, i) = static_cast<T>(*v);
    return Status::Done();
  };
}

// A number the description knows: its cli name, where it lives and what the record holds.
Field Number(NumberField f) {
  const NumberDescription& d = Describe(f);
  return {d.cliName, d.count,
          [f](const LoggerConfig& c, std::size_t i) {
            return std::to_string(static_cast<long long>(NumberValue(c, f, i)));
          },
          [f](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget* target) {
            const NumberDescription& d = Describe(f);
            const auto v = ParseInteger(text);
            if (!v) return BadValue(d.cliName, text);
            const FieldRange held{d.cliName, d.low, d.high, d.single};
            // Only the record's own range decides here. A number that fits it is stored even when
            // the target's family accepts less; the target only shapes the message for a number
            // that does not fit.
            if (*v < held.low || *v > held.high) {
              return Outside(c, target, f, i, held, static_cast<double>(*v), text);
            }
            d.set(c, i, static_cast<double>(*v));
            return Status::Done();
          }};
}

// A decimal number, typed as the pane shows it (offsets in the target's unit); the record
// keeps it in its own unit.
Field Decimal(NumberField f) {
  const NumberDescription& d = Describe(f);
  return {d.cliName, d.count,
          [f](const LoggerConfig& c, std::size_t i) { return FloatText(static_cast<float>(NumberValue(c, f, i))); },
          [f](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget* target) {
            const NumberDescription& d = Describe(f);
            const auto v = ParseFloat(text);
            if (!v) return BadValue(d.cliName, text);
            const double unit = target != nullptr ? target->offsetUnit : 1;
            // With an offset unit of 10, a typed 1.5 is stored as 15, and the third function below
            // shows it as 1.5 again. Without a target the unit is 1 and the number is stored as
            // typed.
            const double stored = *v * unit;
            FieldRange held{d.cliName, d.low, d.high, d.single};
            held.unit = unit;
            // Compared as a double, before the cast to float, so a number too large for the field
            // is refused while it is still exact enough to tell.
            if (stored < held.low || stored > held.high) return Outside(c, target, f, i, held, stored, text, unit);
            d.set(c, i, static_cast<float>(stored));
            return Status::Done();
          },
          0,
          [f](const LoggerConfig& c, std::size_t i, double unit) {
            return FloatText(static_cast<float>(NumberValue(c, f, i) / unit));
          }};
}

// Reaches direct members of LoggerConfig only; a number inside `identity`, such as ModelCode,
// needs its own accessor in Fields.
template <typename T>
Field Integer(std::string name, T LoggerConfig::*member) {
  return {name, 1, [member](const LoggerConfig& c, std::size_t) { return std::to_string(c.*member); },
          IntegerStore<T>(name, [member](LoggerConfig& c, std::size_t) -> T& { return c.*member; }, std::nullopt)};
}

template <typename T, std::size_t N>
Field IntegerArray(std::string name, std::array<T, N> LoggerConfig::*member) {
  return {name, N, [member](const LoggerConfig& c, std::size_t i) { return std::to_string((c.*member)[i]); },
          IntegerStore<T>(name, [member](LoggerConfig& c, std::size_t i) -> T& { return (c.*member)[i]; },
                          std::nullopt)};
}

// A fixed-width byte field shown up to its first NUL.
template <typename Bytes>
Field Text(std::string name, std::size_t width, Bytes bytes) {
  // `bytes` is a generic lambda, so the same accessor gives a const field for showing and a
  // writable one for storing.
  return {std::move(name), 1,
          [bytes, width](const LoggerConfig& c, std::size_t) {
            const auto& field = bytes(c);
            return BytesText(field.data(), std::min(width, field.size()));
          },
          [bytes, width](LoggerConfig& c, std::size_t, std::string_view text, const EditTarget*) {
            auto& field = bytes(c);
            // The text is limited to `width`, but the whole field is cleared, so bytes beyond the
            // width become 0.
            StoreText(field.data(), field.size(), text.substr(0, std::min(width, field.size())));
            return Status::Done();
          },
          width};
}

// The order of the rows is the order in which ConfigFieldTexts and ConfigFieldNames list them. The
// names are what an edit must spell exactly, including case.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"Name", 1, [](const LoggerConfig& c, std::size_t) { return c.identity.NameText(); },
       [](LoggerConfig& c, std::size_t, std::string_view text, const EditTarget*) {
         StoreText(c.identity.Name.data(), c.identity.Name.size(), text.substr(0, kNameSize));
         return Status::Done();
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
      Number(NumberField::SamplingInterval),
      Number(NumberField::LogInterval),
      Number(NumberField::DownMode),
      Number(NumberField::LogStartMode),
      Number(NumberField::StopMode),
      Number(NumberField::StartDelay),
      Integer("LogCount", &LoggerConfig::LogCount),
      Integer("Capacity", &LoggerConfig::Capacity),
      Integer("ManuCount", &LoggerConfig::ManuCount),
      Number(NumberField::AlarmSwitch),
      Number(NumberField::LcdSwitch),
      Number(NumberField::PowerMode),
      Number(NumberField::TemperatureUnit),
      Number(NumberField::FireRate),
      Number(NumberField::StartMode),
      Number(NumberField::StartParam),
      Decimal(NumberField::Offset),
      {"ConfigChannelName", kMaxChannels,
       [](const LoggerConfig& c, std::size_t i) { return c.identity.ConfigChannelName[i]; },
       [](LoggerConfig& c, std::size_t i, std::string_view text, const EditTarget*) {
         c.identity.ConfigChannelName[i] = std::string(text.substr(0, kChannelNameSize));
         return Status::Done();
       },
       kChannelNameSize},
      Number(NumberField::HighLimit),
      Number(NumberField::LowLimit),
      Number(NumberField::AuxValue),
      IntegerArray("AdjustTable", &LoggerConfig::AdjustTable),
      {"HasSamplingField", 1,
       [](const LoggerConfig& c, std::size_t) { return std::string(c.HasSamplingField ? "1" : "0"); },
       [](LoggerConfig& c, std::size_t, std::string_view text, const EditTarget*) {
         const auto v = ParseInteger(text);
         if (!v) return BadValue("HasSamplingField", text);
         const FieldRange flag{"HasSamplingField", 0, 1};
         // Checked before the conversion to bool, which would otherwise take 2 as true.
         if (Status checked = CheckRange(flag, static_cast<double>(*v), text); !checked) return checked;
         c.HasSamplingField = *v != 0;
         return Status::Done();
       }},
      Integer("DownloadVariant", &LoggerConfig::DownloadVariant),
      Integer("KD21ModeByte", &LoggerConfig::KD21ModeByte),
  };
  return fields;
}

}  // namespace

std::span<const ItemDescription> ItemDescriptions() { return Items(); }

std::uint32_t SamplingOf(const LoggerConfig& c) { return c.SamplingInterval; }
std::uint32_t LogIntervalOf(const LoggerConfig& c) { return c.LogInterval; }

// A delayed start shows the delay, a timed one the start time.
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
    // An unknown mode leaves both items as they were.
    default:
      break;
  }
}

std::span<const NumberDescription> NumberDescriptions() { return Numbers(); }

const NumberDescription& Describe(NumberField field) { return Numbers()[static_cast<std::size_t>(field)]; }

FieldRange HeldRangeOf(const LoggerConfig& config, NumberField field, std::size_t index) {
  const NumberDescription& d = Describe(field);
  // A name that depends on the record wins over the fixed one: StartParam is "Set Start Time" in
  // mode 2 and "Delay Time" otherwise.
  std::string name = d.rangeNameOf != nullptr ? d.rangeNameOf(config) : d.rangeName;
  if (d.perChannel) name = Channel(index, name.c_str());
  return {std::move(name), d.low, d.high, d.single};
}

std::vector<std::pair<std::string, std::string>> ConfigFieldTexts(const LoggerConfig& config,
                                                                  const EditTarget* target) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Field& field : Fields()) {
    // The record's texts are GBK; they are shown in UTF-8.
    const auto shown = [&](std::size_t i) {
      // Only offsets have showIn. With a target they appear in its unit, so the text can be typed
      // back through ApplyConfigEdit with the same target; without one the stored number is shown.
      if (field.showIn && target != nullptr) return field.showIn(config, i, target->offsetUnit);
      return field.textWidth != 0 ? GbkToUtf8(field.show(config, i)) : field.show(config, i);
    };
    if (field.count == 1) {
      out.emplace_back(field.name, shown(0));
      continue;
    }
    for (std::size_t i = 0; i < field.count; ++i) {
      // Indexes here start at 0, as edits expect them: Offset[0] is the channel the panes call
      // CH1.
      out.emplace_back(field.name + "[" + std::to_string(i) + "]", shown(i));
    }
  }
  return out;
}

Result<TakenEdit> ApplyConfigEdit(LoggerConfig& config, std::string_view edit, const EditTarget* target,
                                  EditSource source) {
  // Splits at the first '=', so the value may contain more of them: "Name=a=b" sets the name to
  // "a=b". Nothing is trimmed, so a space before the '=' becomes part of the field name.
  const std::size_t equals = edit.find('=');
  if (equals == std::string_view::npos) return Wrong("an edit reads Field=Value");
  std::string_view name = edit.substr(0, equals);
  std::string_view value = edit.substr(equals + 1);
  std::size_t index = 0;
  bool indexed = false;
  if (const std::size_t open = name.find('['); open != std::string_view::npos) {
    // For "Offset[2]" the bracket is at 6 and the size is 9, so one character from position 7 is
    // taken: "2". For "Offset[" the length wraps round, substr returns the empty rest, and
    // ParseInteger refuses it.
    const auto i = ParseInteger(name.substr(open + 1, name.size() - open - 2));
    // The cap of 255 only keeps the number small; the field's own count is tested once the field
    // is found.
    if (name.back() != ']' || !i || *i < 0 || *i > 255) return Wrong("bad index in '" + std::string(name) + "'");
    index = static_cast<std::size_t>(*i);
    indexed = true;
    name = name.substr(0, open);
  }
  for (const Field& field : Fields()) {
    if (field.name != name) continue;
    if (field.count == 1 && indexed) return Wrong(field.name + " takes no index");
    if (field.count > 1 && (!indexed || index >= field.count)) {
      return Wrong(field.name + " needs an index 0.." + std::to_string(field.count - 1));
    }
    // Declared outside the branches because `value` may become a view of its text, which must live
    // until the store below has run.
    FittedText typed;
    if (field.textWidth != 0) {
      // Text from this source is taken as bytes already in the record's form, so it is not
      // converted, and one that is too long is refused instead of cut.
      if (source == EditSource::Emulator && value.size() > field.textWidth) {
        return Wrong(field.name + " holds at most " + std::to_string(field.textWidth) + " bytes");
      }
      // A typed text goes into the record in GBK, cut between two characters to what the
      // logger holds.
      if (source == EditSource::Operator) {
        const bool name = field.name == "Name" && target != nullptr && target->nameLimit;
        // Name follows the target's limit, which can depend on the record, when the target has
        // one. Other texts, and Name without such a limit, use the width of the field.
        typed = FitText(value, name ? target->nameLimit(config) : TextLimit{field.textWidth, false});
        value = typed.gbk;
      }
    }
    // The store functions check before they write, so a failed edit leaves the record unchanged.
    if (Status stored = field.store(config, index, value, target); !stored) return *stored.failure();
    // Success carries a note only when the typed text was shortened; otherwise the note is empty.
    return TakenEdit{typed.cut ? TextCutNote(field.name, typed.gbk) : std::string()};
  }
  std::string known;
  for (const std::string& field : ConfigFieldNames()) known += (known.empty() ? "" : ", ") + field;
  return Wrong("unknown field '" + std::string(name) + "' (fields: " + known + ")");
}

Status ApplyConfigEdit(LoggerConfig& config, std::string_view edit, EditSource source) {
  // Works without a target: offsets are taken in the record's unit, range messages give what the
  // record holds, and the note about a cut text is dropped.
  return ApplyConfigEdit(config, edit, nullptr, source).status();
}

std::vector<std::string> ConfigFieldNames() {
  std::vector<std::string> names;
  for (const Field& field : Fields()) {
    // An array is listed with its index range, so a field of four entries reads "[0-3]" after its
    // name.
    names.push_back(field.count == 1 ? field.name
                                     : field.name + "[0-" + std::to_string(field.count - 1) + "]");
  }
  return names;
}

}  // namespace datrel
