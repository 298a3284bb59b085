// Property pane models: what each family's pane shows of LoggerConfig, which items it hides
// or locks, and how an edited item goes back into the record. A property-grid widget renders
// a PaneModel and forwards the operator's edits to ApplyEdit (families/configuration.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/logger_config.h"
#include "config/logger_types.h"
#include "config/settings.h"

namespace datrel {

// Button and item ids double as the string-table numbers of their captions.
inline constexpr int kReadButton = 158;
inline constexpr int kWriteButton = 159;
inline constexpr int kSyncTimeButton = 168;

enum class ItemKind {
  Text,    // free text
  Number,  // integer edit
  List,    // one of `options`
};

struct PaneItem {
  int id = 0;
  std::string category;
  std::string caption;
  std::string description;  // shown under the grid
  ItemKind kind = ItemKind::Text;
  std::vector<std::string> options;
  std::string value;  // empty until the first refresh
  bool readOnly = false;
  bool hidden = false;
  std::string note{};  // about the last edit (a text cut to what the logger holds); empty if none
};

struct PaneCategory {
  std::string caption;
  bool hidden = false;  // categories start expanded
};

struct ToolButton {
  int id = 0;
  std::string text;
  std::string tooltip;
};

// What the build, refresh and edit rules read besides the record.
struct PaneContext {
  int loggerType = 0;
  std::uint16_t modelCode = 0;
  std::uint32_t channelCount = 0;   // ChannelCount of the log data set
  bool managementUnlocked = false;  // see ManagementUnlocked
};

// The entered management password equals the expected one (case-sensitive).
bool ManagementUnlocked(const Settings& settings);

PaneContext MakePaneContext(int loggerType, const LoggerConfig& config, std::uint32_t channelCount,
                            const Settings& settings);

struct PaneModel {
  ConfigFamily family{};
  int paneId = 0;
  std::string paneClass;
  std::string caption;
  std::vector<ToolButton> buttons;
  std::vector<PaneCategory> categories;
  std::vector<PaneItem> items;  // in build order

  // PV270 start-mode memories: the delay and start time last typed in this pane.
  std::int32_t typedDelay = 0;
  std::int32_t typedStartTime = 0;

  PaneItem* Find(int id);
  const PaneItem* Find(int id) const;
  PaneCategory* FindCategory(std::string_view caption);
  const PaneCategory* FindCategory(std::string_view caption) const;
};

// An edit the record took. A refused one changed nothing; its text, where it has one, is shown
// to the operator.
struct PaneEdit {
  bool othersChanged = false;  // items besides the edited one changed; re-render the pane
};

// How much of a typed text the logger keeps: `bytes` of GBK; a logger that holds the text as
// UTF-16LE in those bytes keeps one character per two bytes.
struct TextLimit {
  std::size_t bytes = 0;
  bool utf16 = false;
};

// A typed UTF-8 text as the record keeps it: GBK, cut between characters to the limit.
struct FittedText {
  std::string gbk;
  bool cut = false;  // the logger keeps less than was typed
};
FittedText FitText(std::string_view utf8, TextLimit limit);

// What the operator is told of a text cut to what the logger keeps (`kept` in GBK).
std::string TextCutNote(std::string_view caption, std::string_view kept);

// Text readers with the C library's forgiving rules, independent of the locale: leading
// blanks and a sign are taken, reading stops at the first character that cannot belong to
// the number, nothing readable gives 0.
std::int32_t ReadInteger(std::string_view text);  // saturates at the 32-bit range
double ReadDecimal(std::string_view text);

// printf's "%<width>.<precision>f", always with a decimal point.
std::string FormatFixed(double value, int width, int precision);

}  // namespace datrel
