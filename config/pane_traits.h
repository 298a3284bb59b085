// What a family's property pane is made of: its items by category, how they bind to the
// record, and the rules that hide or lock them. Each family fills one PaneTraits in its folder;
// the machinery here builds, refreshes and edits a PaneModel by it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "config/field_ranges.h"
#include "config/panes.h"

namespace datrel {

// Item ids; they double as the string-table numbers of their captions.
namespace item {
inline constexpr int kName = 106;
inline constexpr int kType = 107;
inline constexpr int kModel = 108;
inline constexpr int kSerial = 109;
inline constexpr int kFirmware = 110;
inline constexpr int kMode = 111;
inline constexpr int kBattery = 112;
inline constexpr int kSampling = 113;
inline constexpr int kLogging = 114;
inline constexpr int kDownMode = 115;
inline constexpr int kStartMode = 118;
inline constexpr int kStopMode = 119;
inline constexpr int kDelay = 120;
inline constexpr int kLogs = 121;
inline constexpr int kTotal = 122;
inline constexpr int kAlarm = 123;
inline constexpr int kLcd = 124;
inline constexpr int kPower = 125;
inline constexpr int kManu = 155;
inline constexpr int kTempUnit = 165;
inline constexpr int kFireRate = 174;
inline constexpr int kAux = 248;
inline constexpr int kStartTime = 249;

inline constexpr std::array<int, 8> kOffsetIds{151, 152, 153, 154, 169, 170, 171, 172};
inline constexpr std::array<int, 8> kChannelNameIds{176, 177, 178, 179, 180, 181, 182, 183};
// Alarm items per channel: high, low.
inline constexpr std::array<std::pair<int, int>, 4> kAlarmIds{
    {{126, 127}, {129, 130}, {148, 147}, {149, 150}}};
inline constexpr std::array<int, 4> kHighIds{kAlarmIds[0].first, kAlarmIds[1].first, kAlarmIds[2].first,
                                             kAlarmIds[3].first};
inline constexpr std::array<int, 4> kLowIds{kAlarmIds[0].second, kAlarmIds[1].second, kAlarmIds[2].second,
                                            kAlarmIds[3].second};

// Build flags of one item in a pane.
inline constexpr unsigned kReadOnly = 1;  // read-only at build
inline constexpr unsigned kAsText = 2;    // a text item where the catalogue has a number
inline constexpr unsigned kAsNumber = 4;  // a number item where the catalogue has text
inline constexpr unsigned kSnLock = 8;    // read-only unless the management password is entered
}  // namespace item

struct Slot {
  int id;
  unsigned flags = 0;  // item::kReadOnly, ...
};

struct CategoryLayout {
  const char* caption;
  std::vector<Slot> slots;
};

// Slots of `ids`, each with `flags`.
std::vector<Slot> Ids(std::initializer_list<int> ids, unsigned flags = 0);
std::vector<Slot> Join(std::initializer_list<std::vector<Slot>> parts);
// The eight alarm items, high and low of CH1 to CH4.
std::vector<Slot> AlarmSlots();

// How an edited serial number is taken.
enum class SnRule { None, Exactly10, AtLeast10 };

// Where "Start Mode" and "Delay Time(Secs)" live in the record.
enum class StartBinding {
  None,
  LogStart,    // the log start mode "No delay"/"Delay", with its own delay
  StartParam,  // the start mode by option index, the delay in the start parameter
};

// printf's "%<width>.<precision>f" of the offset items.
struct FixedFormat {
  int width;
  int precision;
};

struct PaneTraits {
  int paneId = 0;
  const char* typeText = "";
  bool newTooltips = false;
  bool syncTime = false;
  SnRule sn = SnRule::None;
  StartBinding start = StartBinding::None;
  std::vector<std::string> startOptions{};
  bool offsetsInTenths = false;  // the record holds offsets ×10
  // The delay and start time typed last come back when the start mode picks them again.
  bool remembersTypedStart = false;
  std::vector<CategoryLayout> layout{};

  std::size_t modelChars = 6;                  // model text characters the Model item shows
  std::optional<FixedFormat> offsets{{3, 1}};  // nullopt: the offset items keep their text
  // Where models or logger types differ from the two above; nullptr where they do not.
  std::size_t (*modelCharsFor)(const PaneContext&) = nullptr;
  std::optional<FixedFormat> (*offsetsFor)(std::size_t channel, const PaneContext&) = nullptr;
  // Items the pane leaves as they are for this record, instead of showing it.
  bool (*keepsItem)(int id, const LoggerConfig&, const PaneContext&) = nullptr;
  // The family's visibility and read-only rules, run after every refresh.
  void (*applyRules)(PaneModel&, const LoggerConfig&, const PaneContext&) = nullptr;
};

// ---- rules the families' panes share ----

void SetHidden(PaneModel& pane, int id, bool hidden);
void SetReadOnly(PaneModel& pane, int id, bool readOnly);
void SetAlarmHidden(PaneModel& pane, std::size_t channel, bool hidden);
// Shows the first `shown` of the first `count` offsets and hides the rest of them.
void ShowOffsets(PaneModel& pane, std::size_t shown, std::size_t count);
// Shows the alarms of the first `shown` channels and hides the others.
void ShowAlarms(PaneModel& pane, std::size_t shown);
// Shows the delay for a delayed start and the start time for a timed one.
void ShowStartItems(PaneModel& pane, const LoggerConfig& cfg);

// ---- building, refreshing and editing a pane by its traits ----

PaneModel BuildPaneModel(ConfigFamily family, const PaneTraits& traits, std::string_view paneClass,
                         std::string_view caption, const PaneContext& context);

void RefreshPaneModel(const PaneTraits& traits, PaneModel& pane, const LoggerConfig& config,
                      const PaneContext& context);

// The range a typed number of field[index] must fall in: that of the logger's Write.
using PaneRangeOf = std::function<FieldRange(NumberField field, std::size_t index)>;

// One edit of an item: what it sees, and the steps that take the typed text into the record.
class ItemEdit {
 public:
  ItemEdit(const PaneTraits& traits, PaneModel& pane, PaneItem& item, const std::string& text,
           LoggerConfig& config, const PaneContext& context, const PaneRangeOf& rangeOf, TextLimit nameLimit)
      : traits(traits), pane(pane), item(item), text(text), config(config), context(context),
        nameLimit(nameLimit), rangeOf_(rangeOf) {}

  // The typed whole number into field[index], only inside the range of the logger's Write;
  // outside, refused with the range's text and the record keeps its value.
  Status Number(NumberField field, std::size_t index = 0);
  // The same for a decimal (a whole number on a number item), kept × `unit` in the record.
  Status Decimal(NumberField field, std::size_t index, double unit);
  // The typed text in GBK, cut between characters to `limit`; the item's note tells of a cut.
  std::string Fit(TextLimit limit);
  // The record took the edit: the item shows what it now holds.
  Status Accept();
  // Shows the record in another item after the edit changed what it holds.
  void ShowOther(int id);

  const PaneTraits& traits;
  PaneModel& pane;
  PaneItem& item;
  const std::string& text;
  LoggerConfig& config;
  const PaneContext& context;
  TextLimit nameLimit;  // how much of the Name the logger's Write carries
  bool othersChanged = false;

 private:
  const PaneRangeOf& rangeOf_;
};

// How one pane item, or one per channel, shows the record and takes an edit.
struct ItemDescription {
  std::span<const int> ids;  // the item of each index
  // The text for the record; nullopt where the item keeps its text.
  std::optional<std::string> (*show)(const PaneTraits& traits, std::size_t index, const LoggerConfig& config,
                                     const PaneContext& context);
  // nullptr: the item takes no edit. A refusal's text, if any, is shown to the operator.
  Status (*edit)(ItemEdit& edit, std::size_t index) = nullptr;
  std::span<const char* const> choices{};  // the options of a list item
};

// The items that show the record (config/config_fields.cpp describes them with the fields).
std::span<const ItemDescription> ItemDescriptions();

// `nameLimit`: how much of the Name the logger's Write carries.
Result<PaneEdit> ApplyPaneEdit(const PaneTraits& traits, PaneModel& pane, int itemId,
                         const std::string& text, LoggerConfig& config, const PaneContext& context,
                         const PaneRangeOf& rangeOf, TextLimit nameLimit);

}  // namespace datrel
