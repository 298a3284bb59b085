/*
 * Builds property pane models from a family's traits, fills them with text taken from a
 * configuration record, and carries typed edits back into that record. BuildPaneModel lays out
 * categories and items from the layout slots, the catalogue and the item descriptions;
 * RefreshPaneModel then fills in the values and runs the family's rules, so it has to follow the
 * build. ApplyPaneEdit looks up the edited item's description, whose edit function works through
 * ItemEdit to read, check, store and show the value again.
 */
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
#include "config/field_description.h"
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

// What an item looks like before its layout slot's flags have a say. The pointers refer to string
// literals, so an entry owns nothing.
struct CatalogueEntry {
  int id;
  const char* caption;
  const char* description;
  ItemKind kind;
};

// Built on the first call and shared afterwards. The order here does not reach the pane, whose
// items follow the layout; if an id stood here twice, the first entry would win.
const std::vector<CatalogueEntry>& Catalogue() {
  static const std::vector<CatalogueEntry> entries{
      {kName, "Name", "", ItemKind::Text},
      {kType, "Type", "", ItemKind::Text},
      {kModel, "Model", "", ItemKind::Text},
      {kSerial, "SN ", "", ItemKind::Text},
      {kFirmware, "Firmware", "", ItemKind::Text},
      {kMode, "Mode", "", ItemKind::Text},
      {kBattery, "Battery", "", ItemKind::Text},
      {kSampling, "Sampling Interval(Secs)", " 1-240", ItemKind::Number},
      {kLogging, "Logging Interval(Secs)", " 2-86400.", ItemKind::Number},
      {kDownMode, "Downmode", "", ItemKind::List},
      {kStartMode, "Start Mode", " (1)Button to Start (2)Delay to Start (3)Timing to Start", ItemKind::List},
      {kStopMode, "Stop Mode", "", ItemKind::List},
      {kDelay, "Delay Time(Secs)", " 0-43200", ItemKind::Number},
      {kLogs, "Logs", "", ItemKind::Text},
      {kTotal, "Total", "", ItemKind::Text},
      {kAlarm, "Alarm", "", ItemKind::List},
      {kLcd, "LCD", "", ItemKind::List},
      {kPower, "Power", "", ItemKind::List},
      {126, "CH1 High", "", ItemKind::Number},
      {127, "CH1 Low", "", ItemKind::Number},
      {129, "CH2 High", "", ItemKind::Number},
      {130, "CH2 Low", "", ItemKind::Number},
      {148, "CH3 High", "", ItemKind::Number},
      {147, "CH3 Low", "", ItemKind::Number},
      {149, "CH4 High", "", ItemKind::Number},
      {150, "CH4 Low", "", ItemKind::Number},
      {151, "CH1", "", ItemKind::Text},
      {152, "CH2", "", ItemKind::Text},
      {153, "CH3", "", ItemKind::Text},
      {154, "CH4", "", ItemKind::Text},
      {169, "CH5", "", ItemKind::Text},
      {170, "CH6", "", ItemKind::Text},
      {171, "CH7", "", ItemKind::Text},
      {172, "CH8", "", ItemKind::Text},
      {kManu, "Manu", "", ItemKind::Text},
      {kTempUnit, "Temperature Type", "", ItemKind::List},
      {kFireRate, "Firerate", "", ItemKind::Number},
      {176, "Name 1", "", ItemKind::Text},
      {177, "Name 2", "", ItemKind::Text},
      {178, "Name 3", "", ItemKind::Text},
      {179, "Name 4", "", ItemKind::Text},
      {180, "Name 5", "", ItemKind::Text},
      {181, "Name 6", "", ItemKind::Text},
      {182, "Name 7", "", ItemKind::Text},
      {183, "Name 8", "", ItemKind::Text},
      {kAux, "", "", ItemKind::Number},
      {kStartTime, "Set Start Time", " HHMMSS e.g 170000 means 17:00:00", ItemKind::Text},
  };
  return entries;
}

// An id missing from the table yields an entry with empty strings and the Text kind, so a layout
// holding such an id still gets its item, only without a caption.
const CatalogueEntry& CatalogueFor(int id) {
  for (const CatalogueEntry& e : Catalogue()) {
    if (e.id == id) return e;
  }
  static const CatalogueEntry none{0, "", "", ItemKind::Text};
  return none;
}

// ---- text helpers ----

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Converting a double beyond the float range is undefined in C++, so such values become infinity
// first: 1e39 gives +infinity. NaN fails both comparisons and passes through the cast.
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
  // One leading sign is left out of the digit test, so "+5" and "007" come back as typed, while
  // "-", "12.5" and "5x" fall through to NumberText.
  const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digits < text.size() && text.find_first_not_of("0123456789", digits) == std::string_view::npos) {
    return std::string(text);
  }
  return NumberText(read);
}

// Where an id was found: its description and the position among that description's ids, which lets
// one description serve several items. A null description means the id is in none of them.
struct Described {
  const ItemDescription* description = nullptr;
  std::size_t index = 0;
};

Described DescriptionOf(int id) {
  for (const ItemDescription& d : ItemDescriptions()) {
    for (std::size_t i = 0; i < d.ids.size(); ++i) {
      if (d.ids[i] == id) return {&d, i};
    }
  }
  return {};
}

// The text an item shows for the record; nullopt where the pane leaves the item as it is.
std::optional<std::string> ItemText(const PaneTraits& traits, int id, const LoggerConfig& cfg, const PaneContext& ctx) {
  // The pane's own rule is asked before the lookup, so it can hold back even an item that has a
  // description. A null keepsItem holds back nothing.
  if (traits.keepsItem != nullptr && traits.keepsItem(id, cfg, ctx)) return std::nullopt;
  const Described d = DescriptionOf(id);
  if (d.description == nullptr) return std::nullopt;
  return d.description->show(traits, d.index, cfg, ctx);
}

// `fallback` stays when the record offers no text. It may refer to item.value itself, since
// value_or returns a separate string before the assignment.
void ShowRecord(PaneItem& item, const PaneTraits& traits, const LoggerConfig& cfg, const PaneContext& ctx,
                const std::string& fallback) {
  item.value = ItemText(traits, item.id, cfg, ctx).value_or(fallback);
}

}  // namespace

// ---- visibility and read-only rules ----

void SetHidden(PaneModel& pane, int id, bool hidden) {
  // An id the pane lacks is passed over, so a rule may name items that are not in this pane's
  // layout.
  if (PaneItem* item = pane.Find(id)) item->hidden = hidden;
}

void SetReadOnly(PaneModel& pane, int id, bool readOnly) {
  if (PaneItem* item = pane.Find(id)) item->readOnly = readOnly;
}

// Hides or shows both alarm items of a channel together. `channel` is not checked and must be
// below kAlarmIds.size().
void SetAlarmHidden(PaneModel& pane, std::size_t channel, bool hidden) {
  SetHidden(pane, kAlarmIds[channel].first, hidden);
  SetHidden(pane, kAlarmIds[channel].second, hidden);
}

// With shown 2 and count 4, channels 0 and 1 become visible and 2 and 3 hidden; items from `count`
// on are left as they are. `count` must not exceed the number of entries in kOffsetIds.
void ShowOffsets(PaneModel& pane, std::size_t shown, std::size_t count) {
  for (std::size_t ch = 0; ch < count; ++ch) SetHidden(pane, kOffsetIds[ch], ch >= shown);
}

// Sets every entry of kAlarmIds both ways, so a larger `shown` brings back alarms an earlier call
// hid, and 0 hides them all.
void ShowAlarms(PaneModel& pane, std::size_t shown) {
  for (std::size_t ch = 0; ch < kAlarmIds.size(); ++ch) SetAlarmHidden(pane, ch, ch >= shown);
}

// ---- public helpers ----

std::vector<Slot> Ids(std::initializer_list<int> ids, unsigned flags) {
  std::vector<Slot> slots;
  for (int id : ids) slots.push_back({id, flags});
  return slots;
}

// Keeps the parts in the order given, which becomes the order of the items within the category.
std::vector<Slot> Join(std::initializer_list<std::vector<Slot>> parts) {
  std::vector<Slot> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each channel's High id precedes its Low id. For CH3 that is 148 before 147, so sorting the list
// would swap its two rows.
std::vector<Slot> AlarmSlots() { return Ids({126, 127, 129, 130, 148, 147, 149, 150}); }

std::int32_t ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // A single sign is taken; in "--5" the digit loop meets the second sign at once and the result
  // is 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // One above the largest 32-bit value, which is the magnitude of the smallest. So "-2147483648"
  // is read exactly, while the same digits without the sign are clamped to 2147483647 at the end.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping after each digit keeps the product below 2.2e10 however long the text is, so the
    // 64-bit arithmetic cannot overflow.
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
  // from_chars takes a minus sign of its own, so without this test "--5" would be read as 5 and
  // "+-5" as -5. Both give 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double v = 0.0;
  // The general format takes plain and exponent notation but no hexadecimal, so "0x10" stops after
  // the zero. A leading plus is not accepted here, which is why the sign is consumed above.
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, as the C library gives.
    const std::string_view digits(first, static_cast<std::size_t>(ptr - first));
    const std::size_t e = digits.find_first_of("eE");
    bool huge;
    if (e != std::string_view::npos) {
      // With an exponent, its sign decides: "1e999" becomes infinity and "1e-999" zero.
      huge = !(e + 1 < digits.size() && digits[e + 1] == '-');
    } else {
      // Without an exponent, a nonzero digit before the point means too large. "0." followed by
      // 400 zeros and a 1 has none, so it becomes zero.
      huge = digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string_view::npos;
    }
    v = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return 0.0;
  }
  // The sign is put back last so that it also reaches the out-of-range results: "-1e999" gives
  // minus infinity.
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
  // A lead byte standing last counts as two and pushes `end` one past the text; the minimum brings
  // it back.
  return std::min(end, gbk.size());
}

}  // namespace

FittedText FitText(std::string_view utf8, TextLimit limit) {
  FittedText out;
  out.gbk = Utf8ToGbk(utf8, limit.bytes);
  if (limit.utf16) {
    // Every GBK character is one UTF-16 unit.
    std::size_t chars = 0;
    // The byte limit is halved into characters: 16 bytes hold 8 UTF-16 units, although 16 bytes of
    // GBK could hold 16 ASCII characters.
    out.gbk.resize(GbkPrefixOfChars(out.gbk, limit.bytes / 2, chars));
  }
  // Comparing with the conversion without a limit catches both the byte cut and the character cut
  // above.
  out.cut = out.gbk.size() < Utf8ToGbk(utf8).size();
  return out;
}

std::string TextCutNote(std::string_view caption, std::string_view kept) {
  std::size_t chars = 0;
  // A character takes at least one byte, so a limit of kept.size() never stops the count early and
  // `chars` covers the whole text.
  GbkPrefixOfChars(kept, kept.size(), chars);
  return std::string(caption) + " is cut to " + std::to_string(chars) +
         " characters, as the logger holds no more: \"" + GbkToUtf8(kept) + "\"";
}

std::string FormatFixed(double value, int width, int precision) {
  // The largest double has 309 digits before the point, so 400 leaves room for a sign, the point
  // and 89 decimals. If the text does not fit, to_chars fails and "0" is used.
  std::array<char, 400> buffer{};
  const auto [ptr, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
  std::string out = ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
  // Padding goes on the left and a longer text is never cut: 3.14159 with width 6 and precision 2
  // gets two blanks before "3.14". A negative width adds nothing.
  if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

bool ManagementUnlocked(const Settings& settings) {
  return settings.ExpectedManagementPassword.Matches(settings.ManagementPassword);
}

// The context is a snapshot: after a change of model code, channel count or management password it
// has to be made again.
PaneContext MakePaneContext(int loggerType, const LoggerConfig& config, std::uint32_t channelCount,
                            const Settings& settings) {
  PaneContext ctx;
  ctx.loggerType = loggerType;
  ctx.modelCode = config.identity.ModelCode;
  ctx.channelCount = channelCount;
  ctx.managementUnlocked = ManagementUnlocked(settings);
  return ctx;
}

// The pointer leads into `items`, so adding or removing items can invalidate it.
PaneItem* PaneModel::Find(int id) {
  for (PaneItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// The search changes nothing, so dropping const merely shares the loop; the result is const again.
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
      // The slot's flags override the catalogue's kind, and with both set this one wins because it
      // comes last.
      if (slot.flags & kAsNumber) item.kind = ItemKind::Number;
      // Start modes differ by family, so their options come from the traits instead of the
      // description's choices. An item without a description keeps an empty list.
      if (slot.id == kStartMode) {
        item.options = traits.startOptions;
      } else if (const Described d = DescriptionOf(slot.id); d.description != nullptr) {
        item.options.assign(d.description->choices.begin(), d.description->choices.end());
      }
      // A kSnLock item can be edited once management is unlocked, unless kReadOnly is set as well.
      item.readOnly = (slot.flags & kReadOnly) != 0 || ((slot.flags & kSnLock) != 0 && !context.managementUnlocked);
      pane.items.push_back(std::move(item));
    }
  }
  return pane;
}

void RefreshPaneModel(const PaneTraits& traits, PaneModel& pane, const LoggerConfig& config,
                      const PaneContext& context) {
  for (PaneItem& item : pane.items) {
    // The item's present value is the fallback, so an item the record has no text for keeps what
    // it shows.
    ShowRecord(item, traits, config, context, item.value);
    item.note.clear();  // the logger's own values now
  }
  // The rules run after the loop, so what they set on an item is not overwritten by the record's
  // values.
  if (traits.applyRules != nullptr) traits.applyRules(pane, config, context);
}

Status ItemEdit::Number(NumberField field, std::size_t index) {
  const std::int32_t v = ReadInteger(text);
  // Checked before the record is touched, so a refused value changes nothing. "99999999999" is
  // checked as 2147483647, but the message gets the digits as typed.
  if (Status checked = CheckRange(rangeOf_(field, index), v, TypedNumber(text, v)); !checked) return checked;
  Describe(field).set(config, index, v);
  return Accept();
}

Status ItemEdit::Decimal(NumberField field, std::size_t index, double unit) {
  // A Number item takes whole numbers even for a decimal field: "12.7" is read as 12 there and as
  // 12.7 in other kinds.
  const double read = item.kind == ItemKind::Number ? ReadInteger(text) : ReadDecimal(text);
  // Converted before the check, so the range is tested against the very float that will be stored.
  // With unit 0.1, a typed 5 is checked and stored as 0.5.
  const float stored = ToFloat(read * unit);
  FieldRange range = rangeOf_(field, index);
  range.unit = unit;
  if (Status checked = CheckRange(range, stored, TypedNumber(text, read)); !checked) return checked;
  Describe(field).set(config, index, stored);
  return Accept();
}

std::string ItemEdit::Fit(TextLimit limit) {
  FittedText fitted = FitText(text, limit);
  // Clears the note when the text fits, so a cut reported for an earlier edit does not linger.
  item.note = fitted.cut ? TextCutNote(item.caption, fitted.gbk) : std::string();
  // A member of a local is not moved on return by itself; without std::move the string would be
  // copied.
  return std::move(fitted.gbk);
}

Status ItemEdit::Accept() {
  // Shown from the record, so the field has to be set first and the item displays what was stored.
  // The typed text remains only if the record offers none.
  ShowRecord(item, traits, config, context, text);
  return Status::Done();
}

void ItemEdit::ShowOther(int id) {
  if (PaneItem* other = pane.Find(id)) ShowRecord(*other, traits, config, context, other->value);
}

Result<PaneEdit> ApplyPaneEdit(const PaneTraits& traits, PaneModel& pane, int itemId, const std::string& text,
                               LoggerConfig& config, const PaneContext& context, const PaneRangeOf& rangeOf,
                               TextLimit nameLimit) {
  const Failure refused{FailureKind::Refused, {}};
  PaneItem* item = pane.Find(itemId);
  // Refusals come before any ItemEdit exists and carry no text, so neither the pane nor the record
  // has changed.
  if (item == nullptr || item->readOnly || item->hidden) return refused;
  const Described d = DescriptionOf(itemId);
  if (d.description == nullptr || d.description->edit == nullptr) return refused;
  ItemEdit edit(traits, pane, *item, text, config, context, rangeOf, nameLimit);
  if (Status status = d.description->edit(edit, d.index); !status) return *status.failure();
  return PaneEdit{edit.othersChanged};
}

}  // namespace datrel
