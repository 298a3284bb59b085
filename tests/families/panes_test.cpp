/*
 * Checks the setup panes of eleven logger families: the items, categories and buttons a pane is
 * built with, the texts a refresh fills in, the items it hides or locks, and how a typed edit
 * changes the logger's record or is refused. The tests are mostly tables of cases, with a new
 * Fixture for each case that ties together an identity, the record that shares it, a pane context
 * and the pane. The usual order is to build, set record fields or the context, refresh so that
 * texts and visibility follow, then edit and compare record and item. Tests about locks,
 * remembered start parameters and repeated refreshes keep one Fixture, because what the pane holds
 * from before is their subject. Further tests hold the pane against the write checks and the
 * command-line edits, which have to agree with it on ranges, cuts and printed numbers.
 */
#include "families/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "config/panes.h"

namespace datrel {
namespace {

// Item ids of the offsets for CH1 to CH8, indexed by channel from 0. The ids jump from 154 to 169
// after CH4, so an id cannot be worked out by adding the channel to 151: kOffsets[4] is 169, the
// item of CH5.
constexpr int kOffsets[8] = {151, 152, 153, 154, 169, 170, 171, 172};
// Item ids of the high limits for CH1 to CH4, indexed from 0. Limits exist for four channels at
// most, so this table and kLow are half as long as kOffsets.
constexpr int kHigh[4] = {126, 129, 148, 149};
// The low limits in the same channel order. The pairs do not follow one pattern: for CH3 the low
// id 147 comes before the high id 148, while for CH4 the high id 149 comes before 150.
constexpr int kLow[4] = {127, 130, 147, 150};

// Labels for failure messages. The switch has no default, so a compiler that warns about unhandled
// enumerators can point out a family added without a label; a value outside the list falls through
// to "?".
const char* FamilyName(ConfigFamily f) {
  switch (f) {
    case ConfigFamily::PV608: return "PV608";
    case ConfigFamily::KD40: return "KD40";
    case ConfigFamily::PV270: return "PV270";
    case ConfigFamily::GAS: return "GAS";
    case ConfigFamily::KD21: return "KD21";
    case ConfigFamily::KD50: return "KD50";
    case ConfigFamily::KD10: return "KD10";
    case ConfigFamily::PV9000: return "PV9000";
    case ConfigFamily::KD22T2: return "KD22T2";
    case ConfigFamily::KD22T8: return "KD22T8";
    case ConfigFamily::PV260: return "PV260";
  }
  return "?";
}

// A connected logger: the record, its shared identity and the pane's context.
struct Fixture {
  // Has to stay above config: members are initialized in the order they are declared, and config
  // is constructed from this object. The record goes on sharing it, so bytes that a test writes
  // here are what the pane shows after a refresh, and a name edited through the record can be read
  // back here.
  LoggerIdentity identity;
  LoggerConfig config{identity};
  PaneContext ctx;
  PaneModel pane;

  // Builds the pane but does not refresh it. Until Refresh is called the item values are empty and
  // the hiding rules for model and channel count have not been applied. Tests pass type 0 where
  // the logger type plays no part in what they check.
  Fixture(ConfigFamily family, int type, std::uint16_t model, std::uint32_t channels, bool unlocked = false) {
    ctx.loggerType = type;
    ctx.modelCode = model;
    ctx.channelCount = channels;
    ctx.managementUnlocked = unlocked;
    // The model is kept in the context and in the identity. The write checks and the command-line
    // edit target are given no model in their own contexts, so for them it has to come from the
    // record; the two copies start out equal here.
    identity.ModelCode = model;
    pane = BuildPane(family, ctx);
  }
  // Fields set directly on config or ctx reach the pane through this call, so tests assign first
  // and refresh afterwards.
  void Refresh() { RefreshPane(pane, config, ctx); }
  // What an edit comes to for the operator: taken or not, the text a refusal shows.
  struct Edited {
    bool accepted;
    // Empty for an accepted edit, but also for a refusal that has nothing to say, such as a PV260
    // serial number of the wrong length. Tests therefore check accepted separately and do not
    // infer it from this text.
    std::string message;
    // Set when the edit altered further items besides the edited one, as a PV270 start mode does
    // when it swaps the delay and time items. For a refusal it is reported as false.
    bool othersChanged;
  };
  // Flattens the Result of ApplyEdit into plain values, so that tests can compare the outcome and
  // the text without unpacking it each time.
  Edited Edit(int id, const std::string& text) {
    const Result<PaneEdit> r = ApplyEdit(pane, id, text, config, ctx);
    if (r) return {true, "", r->othersChanged};
    // A rejected edit has to be a refusal and not another kind of failure. Checking it here covers
    // each test that edits through the fixture, even one that looks at nothing but accepted.
    EXPECT_EQ(r.failure().kind, FailureKind::Refused) << "item " << id;
    return {false, r.failure().text, false};
  }
  // Looks up an item that the test expects to exist. A missing id is recorded as a failure and a
  // blank item is returned, so the test carries on without dereferencing null. Where a pane may
  // rightly lack an item, tests call pane.Find instead.
  const PaneItem& Item(int id) const {
    const PaneItem* item = pane.Find(id);
    EXPECT_NE(item, nullptr) << "item " << id;
    // Static, so the returned reference stays valid after the function ends.
    static const PaneItem none;
    return item ? *item : none;
  }
};

// ---------------------------------------------------------------- layout

struct Row {
  // Rows of one category have to stand next to each other: the expected category list is derived
  // from these rows and starts a new entry whenever this text changes.
  const char* category;
  int id;
  char kind;  // T text, N number, L list
  // The lock expected straight after building without the management password. A refresh can
  // change it later: the PV608 offsets are listed as editable here, yet a refresh locks them for
  // model 2 with six channels.
  bool ro;
};

// What a newly built pane should look like for one family. The rows are in display order and are
// compared position by position.
struct LayoutCase {
  ConfigFamily family;
  int paneId;
  const char* paneClass;
  const char* caption;
  // Chooses between the two wordings of the Read and Write tooltips that the families use.
  bool newTooltips;
  // Whether a third button, id 168, follows Read and Write.
  bool syncTime;
  std::vector<Row> rows;
};

// Expands a run of ids that share category, kind and lock into rows, keeping their order.
// Rows("A.System", {107, 108}, 'T', true) gives two read-only text rows. The category pointer is
// stored without copying the text, so pass string literals, as the calls here do.
std::vector<Row> Rows(const char* category, std::initializer_list<int> ids, char kind, bool ro) {
  std::vector<Row> out;
  for (int id : ids) out.push_back({category, id, kind, ro});
  return out;
}

// Joins the parts in argument order, which becomes the expected order of items in the pane.
std::vector<Row> Cat(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// KD21 and KD50 share one layout apart from two additions for the KD50: item 248 in the storage
// group and the offsets of CH5 to CH8. That makes 30 rows for the KD21 and 35 for the KD50.
std::vector<Row> Kd21Rows(bool kd50) {
  std::vector<Row> storage = {{"C.Storage", 118, 'L', false}, {"C.Storage", 119, 'L', false},
                              {"C.Storage", 120, 'N', false}};
  // Has to be pushed at this point, between the delay item 120 and the log count 121, because the
  // layout test compares ids by position.
  if (kd50) storage.push_back({"C.Storage", 248, 'N', false});
  storage.push_back({"C.Storage", 121, 'T', true});
  storage.push_back({"C.Storage", 122, 'T', true});
  // The two id lists for the offsets spell out their initializer_list type because bare braces
  // cannot be an operand of the conditional operator.
  return Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {107, 108, 109, 110}, 'T', true),
              Rows("B.Sampling", {111, 112}, 'T', true), Rows("B.Sampling", {113, 114}, 'N', false),
              Rows("B.Sampling", {115}, 'L', false), storage, Rows("D.Alarm", {123, 124, 125}, 'L', false),
              Rows("D.Alarm", {126, 127, 129, 130, 148, 147, 149, 150}, 'N', false),
              Rows("E.Offset", kd50 ? std::initializer_list<int>{151, 152, 153, 154, 169, 170, 171, 172}
                                    : std::initializer_list<int>{151, 152, 153, 154},
                   'T', false)});
}

// One entry for each family. Category texts, captions and item order are compared literally, so a
// change of wording or sequence in a pane has to be made here too. The locks are those of a pane
// built without the password: item 109 of the PV270 is read-only here but editable in a pane built
// unlocked.
std::vector<LayoutCase> LayoutCases() {
  return {
      {ConfigFamily::PV608, 4001, "CPropertiesPane_PV608", "Setup", false, false,
       Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {109, 107, 108, 110}, 'T', true),
            Rows("B.Sampling", {113, 114}, 'N', false), Rows("C.Storage", {121, 155, 122}, 'T', true),
            Rows("Alarm Threashold", {126, 127, 129, 130, 148, 147, 149, 150}, 'N', false),
            Rows("D.Offset", {151, 152, 153, 154, 169, 170, 171, 172}, 'T', false)})},
      {ConfigFamily::KD40, 175, "CPropertiesPane_KD40", "Setup", false, false,
       Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {109, 107, 108, 110}, 'T', true),
            Rows("B.Sampling", {113, 114}, 'N', false), Rows("C.Storage", {121, 122}, 'T', true),
            Rows("D.Offset", {151, 152, 153, 154}, 'T', true)})},
      {ConfigFamily::PV270, 164, "CPropertiesPane_PV270", "Setup (USB Normal)", false, false,
       Cat({Rows("Basic", {106}, 'T', false), Rows("Basic", {107, 108, 109}, 'T', true),
            Rows("Basic", {113, 114}, 'N', false), Rows("Basic", {121, 122}, 'T', true),
            Rows("Basic", {165}, 'L', false), Rows("Log Mode", {118}, 'L', false),
            Rows("Log Mode", {120, 249}, 'T', false), Rows("Alarm Threashold", {126, 127, 129, 130}, 'T', false),
            Rows("Offset", {151, 152}, 'T', false)})},
      {ConfigFamily::GAS, 243, "CPropertiesPane_GAS", "Setup (USB Normal)", false, false,
       Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {107, 108, 109, 110}, 'T', true),
            Rows("B.Sampling", {113, 114}, 'N', false), Rows("C.Storage", {121, 122}, 'T', true),
            Rows("E.Offset", {151, 152, 153, 154}, 'T', false)})},
      {ConfigFamily::KD21, 244, "CPropertiesPane_KD21", "Setup (USB Normal)", true, false, Kd21Rows(false)},
      {ConfigFamily::KD50, 166, "CPropertiesPane_KD50", "Data Logger Setup", false, false, Kd21Rows(true)},
      {ConfigFamily::KD10, 167, "CPropertiesPane_KD10", "VX-LR-SH Data Logger Setup", true, true,
       Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {109, 107, 108}, 'T', true),
            Rows("A.System", {165}, 'L', false), Rows("B.Sampling", {113, 114}, 'N', false),
            Rows("C.Storage", {121, 122}, 'T', true), Rows("D.Offset", {151, 152}, 'T', false)})},
      {ConfigFamily::PV9000, 173, "CPropertiesPane_PV9000", "IR Data Logger Setup", false, false,
       Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {107, 108, 109, 110}, 'T', true),
            Rows("A.System", {113, 114}, 'N', false), Rows("A.System", {118}, 'L', false),
            Rows("A.System", {120}, 'N', false), Rows("A.System", {121, 122}, 'T', true),
            Rows("A.System", {165}, 'L', false), Rows("A.System", {174}, 'N', false),
            Rows("A.System", {151}, 'T', false)})},
      {ConfigFamily::KD22T2, 197, "CPropertiesPane_KD22T2", "Setup (KD22-T2)", false, true,
       Cat({Rows("Basic", {106}, 'T', false), Rows("Basic", {107}, 'T', true), Rows("Basic", {108}, 'T', false),
            Rows("Basic", {109}, 'T', true), Rows("Basic", {113, 114}, 'N', false),
            Rows("Basic", {121, 122}, 'T', true), Rows("Basic", {165}, 'L', false),
            Rows("Log Mode", {118}, 'L', false), Rows("Log Mode", {120}, 'T', false),
            Rows("Offset", {151, 152}, 'T', false), Rows("Channel Name", {176, 177}, 'T', false)})},
      {ConfigFamily::KD22T8, 205, "CPropertiesPane_KD22T8", "Setup (VX-LR-TC)", false, false,
       Cat({Rows("A.System", {106}, 'T', false), Rows("A.System", {109, 107, 108, 110}, 'T', true),
            Rows("A.System", {165}, 'L', true), Rows("B.Sampling", {113, 114}, 'N', false),
            Rows("C.Storage", {121, 122}, 'T', true),
            Rows("D.Offset", {151, 152, 153, 154, 169, 170, 171, 172}, 'T', false),
            Rows("E.Channel Name", {176, 177, 178, 179, 180, 181, 182, 183}, 'T', false)})},
      {ConfigFamily::PV260, 4002, "CPropertiesPane_PV260", "Setup (PV260 V1.0)", true, true,
       Cat({Rows("A.System", {106, 109}, 'T', false), Rows("A.System", {107, 108}, 'T', true),
            Rows("B.Sampling", {113, 114}, 'N', false), Rows("C.Storage", {121, 122}, 'T', true),
            Rows("D.Offset", {151}, 'N', false)})},
  };
}

// Letters other than N and L count as text, so a mistyped kind in a table shows up as a mismatch
// with the pane's number or list item.
ItemKind KindOf(char c) {
  return c == 'N' ? ItemKind::Number : c == 'L' ? ItemKind::List : ItemKind::Text;
}

// Builds each pane with type 0, model 0 and two channels and leaves out the refresh. That is why
// no item may be hidden yet and why the values have to be empty.
TEST(PaneBuild, ItemsCategoriesAndButtonsOfEveryPane) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(FamilyName(c.family));
    Fixture f(c.family, 0, 0, 2);
    EXPECT_EQ(f.pane.paneId, c.paneId);
    EXPECT_EQ(f.pane.paneClass, c.paneClass);
    EXPECT_EQ(f.pane.caption, c.caption);

    // The loop indexes both lists, so their sizes have to match first. A mismatch ends the whole
    // test here, and the families after this one are then not checked.
    ASSERT_EQ(f.pane.items.size(), c.rows.size());
    std::vector<std::string> categories;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const Row& r = c.rows[i];
      const PaneItem& item = f.pane.items[i];
      EXPECT_EQ(item.id, r.id) << "position " << i;
      EXPECT_EQ(item.category, r.category) << r.id;
      EXPECT_EQ(item.kind, KindOf(r.kind)) << r.id;
      EXPECT_EQ(item.readOnly, r.ro) << r.id;
      EXPECT_FALSE(item.hidden) << r.id;
      EXPECT_EQ(item.value, "") << "building fills no values: " << r.id;
      // Collapses neighbouring rows of one category into a single entry: the PV9000 rows all carry
      // "A.System" and give one category. The emptiness test has to come first, because back() on
      // an empty vector is undefined. The comparison is of the text and not of the pointers, since
      // back() is a std::string.
      if (categories.empty() || categories.back() != r.category) categories.push_back(r.category);
    }
    ASSERT_EQ(f.pane.categories.size(), categories.size());
    for (std::size_t i = 0; i < categories.size(); ++i) {
      EXPECT_EQ(f.pane.categories[i].caption, categories[i]);
      EXPECT_FALSE(f.pane.categories[i].hidden);
    }

    std::vector<ToolButton> buttons;
    if (c.newTooltips) {
      buttons = {{158, "Read", "Read configuration from logger."},
                 {159, "Write", "Synchronize new configuration to logger."}};
    } else {
      buttons = {{158, "Read", "Get setup information from logger."},
                 {159, "Write", "Synchronize setup information and PC time to logger."}};
    }
    // Goes last, as the buttons are compared by position.
    if (c.syncTime) buttons.push_back({168, "Sync Time", "Synchronize PC time to logger."});
    ASSERT_EQ(f.pane.buttons.size(), buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(f.pane.buttons[i].id, buttons[i].id);
      EXPECT_EQ(f.pane.buttons[i].text, buttons[i].text);
      EXPECT_EQ(f.pane.buttons[i].tooltip, buttons[i].tooltip);
    }
  }
}

TEST(PaneBuild, CaptionsAndDescriptionsFollowTheCatalogue) {
  struct Caption {
    int id;
    const char* caption;
    const char* description;
  };
  // The one table of captions for items that appear in several panes. Texts are compared exactly,
  // including the leading blank in " 1-240" and the trailing one in "SN ". Item 248 is expected to
  // have neither caption nor description. Ids have to be unique here, or the count check at the
  // end of the test fails.
  const Caption captions[] = {
      {106, "Name", ""}, {107, "Type", ""}, {108, "Model", ""}, {109, "SN ", ""}, {110, "Firmware", ""},
      {111, "Mode", ""}, {112, "Battery", ""},
      {113, "Sampling Interval(Secs)", " 1-240"},
      {114, "Logging Interval(Secs)", " 2-86400."},
      {115, "Downmode", ""},
      {118, "Start Mode", " (1)Button to Start (2)Delay to Start (3)Timing to Start"},
      {119, "Stop Mode", ""},
      {120, "Delay Time(Secs)", " 0-43200"},
      {121, "Logs", ""}, {122, "Total", ""}, {123, "Alarm", ""}, {124, "LCD", ""}, {125, "Power", ""},
      {126, "CH1 High", ""}, {127, "CH1 Low", ""}, {129, "CH2 High", ""}, {130, "CH2 Low", ""},
      {148, "CH3 High", ""}, {147, "CH3 Low", ""}, {149, "CH4 High", ""}, {150, "CH4 Low", ""},
      {151, "CH1", ""}, {152, "CH2", ""}, {153, "CH3", ""}, {154, "CH4", ""},
      {169, "CH5", ""}, {170, "CH6", ""}, {171, "CH7", ""}, {172, "CH8", ""},
      {155, "Manu", ""}, {165, "Temperature Type", ""}, {174, "Firerate", ""},
      {176, "Name 1", ""}, {177, "Name 2", ""}, {178, "Name 3", ""}, {179, "Name 4", ""},
      {180, "Name 5", ""}, {181, "Name 6", ""}, {182, "Name 7", ""}, {183, "Name 8", ""},
      {248, "", ""},
      {249, "Set Start Time", " HHMMSS e.g 170000 means 17:00:00"},
  };
  // Collects the ids met in all the panes, to show at the end that the table has no entry that no
  // pane uses.
  std::set<int> seen;
  for (const LayoutCase& c : LayoutCases()) {
    Fixture f(c.family, 0, 0, 2);
    for (const PaneItem& item : f.pane.items) {
      SCOPED_TRACE(std::string(FamilyName(c.family)) + " item " + std::to_string(item.id));
      const Caption* expected = nullptr;
      for (const Caption& cap : captions) {
        if (cap.id == item.id) expected = &cap;
      }
      // Stops the test when a pane has an item that the table lacks, before the null pointer is
      // read below.
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(item.caption, expected->caption);
      // The logging interval's hint names what the family's Write takes (below).
      const bool fromOne = c.family == ConfigFamily::PV608 || c.family == ConfigFamily::KD40;
      // Item 114 is the one whose description depends on the family. The pane has not been
      // refreshed, so the KD10 still shows its hint from 10; after a refresh, its download variant
      // can lower that to 2, as the next test expects.
      const char* description = item.id != 114                  ? expected->description
                                : fromOne                         ? " 1-86400."
                                : c.family == ConfigFamily::KD10 ? " 10-86400."
                                                                  : expected->description;
      EXPECT_EQ(item.description, description);
      seen.insert(item.id);
    }
  }
  // Each id seen was found in the table, so equal sizes mean that the table holds no unused entry
  // and no duplicate.
  EXPECT_EQ(seen.size(), std::size(captions)) << "every catalogue item appears in some pane";
}

// The Logging Interval hint, the range an edit is refused with and the Write's checks name
// the same lowest interval for every family and reply form.
TEST(PaneBuild, LoggingIntervalHintRangeAndChecksAgree) {
  struct Case {
    ConfigFamily family;
    int type;
    std::uint16_t model;
    // The value for DownloadVariant. It matters in the KD10 rows of type 5, where kVariantB and
    // kVariantE allow an interval of 2 while kVariantD and kVariantA need at least 10.
    int variant;
    // The smallest logging interval that hint, edit and write check have to agree on. The upper
    // end is 86400 in all the rows.
    std::uint32_t lowest;
  } cases[] = {
      {ConfigFamily::PV608, 1, 2, 0, 1},         {ConfigFamily::PV608, 9, 2, 0, 1},
      {ConfigFamily::KD40, 13, 0, 0, 1},         {ConfigFamily::PV270, 3, 0, 0, 2},
      {ConfigFamily::GAS, 19, 0x40, 0, 2},       {ConfigFamily::KD21, 21, 0, 0, 2},
      {ConfigFamily::KD50, 7, 0x42, 0, 2},       {ConfigFamily::PV9000, 4, 0, 0, 2},
      {ConfigFamily::KD22T2, 16, 0, 0, 2},       {ConfigFamily::KD22T8, 17, 0x40, 0, 2},
      {ConfigFamily::KD22T8, 17, 0x51, 0, 2},    {ConfigFamily::PV260, 18, 22, 0, 2},
      {ConfigFamily::KD10, 5, 13, kVariantB, 2}, {ConfigFamily::KD10, 5, 13, kVariantE, 2},
      {ConfigFamily::KD10, 5, 13, kVariantD, 10}, {ConfigFamily::KD10, 5, 13, kVariantA, 10},
      {ConfigFamily::KD10, 6, 13, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " type " + std::to_string(c.type) + " variant " +
                 std::to_string(c.variant));
    Fixture f(c.family, c.type, c.model, 2);
    // A record every check passes but for the interval.
    LoggerConfig& cfg = f.config;
    cfg.DownloadVariant = c.variant;
    // Set for the one row with type 6, the KD10 without a variant.
    cfg.HasSamplingField = c.type == 6;
    cfg.SamplingInterval = 1;
    cfg.FireRate = 1;
    cfg.TemperatureUnit = 1;
    for (std::size_t ch = 0; ch < 8; ++ch) {
      cfg.HighLimit[ch] = 10;
      cfg.identity.ConfigChannelName[ch] = "a";
    }
    cfg.LogInterval = c.lowest;
    // The KD10 hint needs this refresh: building sees the family and the context, while the
    // variant is in the record. With kVariantB the text changes from " 10-86400." to " 2-86400.".
    f.Refresh();
    EXPECT_EQ(f.Item(114).description, " " + std::to_string(c.lowest) + "-86400.");

    ValidationContext vc;
    vc.loggerType = c.type;
    vc.channelCount = 2;
    // The lowest interval is already in the record, so this tests the accepted side of the limit
    // before any edit is made.
    EXPECT_TRUE(ValidateConfig(c.family, cfg, vc).ok());
    EXPECT_TRUE(f.Edit(114, std::to_string(c.lowest)).accepted);
    // One below the limit. For a lowest interval of 2 the edit of "1" has to come back with
    // "Logging Interval: 1 is outside 2 to 86400.".
    const Fixture::Edited below = f.Edit(114, std::to_string(c.lowest - 1));
    EXPECT_FALSE(below.accepted);
    EXPECT_EQ(below.message, "Logging Interval: " + std::to_string(c.lowest - 1) + " is outside " +
                                 std::to_string(c.lowest) + " to 86400.");
    // Written straight into the record, since the refused edit left the valid interval in place.
    // This makes ValidateConfig meet the bad value itself, without the pane's range check in front
    // of it.
    cfg.LogInterval = c.lowest - 1;
    EXPECT_TRUE(ValidateConfig(c.family, cfg, vc).Is(FailureKind::Refused));
  }
}

// Options are compared in order, but a position is not the number that gets stored. "On" stands
// first for both the alarm and the LCD item, yet it stores 1 for the alarm and 0 for the LCD, as
// the ListChoices test shows.
TEST(PaneBuild, ListOptions) {
  using Options = std::vector<std::string>;
  struct Case {
    ConfigFamily family;
    int id;
    Options options;
  };
  const Case cases[] = {
      {ConfigFamily::KD21, 115, {"Save always", "Delete after downloading"}},
      {ConfigFamily::KD21, 118, {"No delay", "Delay"}},
      {ConfigFamily::KD50, 118, {"No delay", "Delay"}},
      {ConfigFamily::PV9000, 118, {"No delay", "Delay"}},
      {ConfigFamily::PV270, 118, {"Button to Start", "Delay to Start", "Timing to Start"}},
      {ConfigFamily::KD22T2, 118, {"Start Now", "Delay Start", "Timing Start"}},
      {ConfigFamily::KD21, 119, {"FIFO", "Stop when full"}},
      {ConfigFamily::KD50, 123, {"On", "Off"}},
      {ConfigFamily::KD50, 124, {"On", "Off"}},
      {ConfigFamily::KD50, 125, {"Normal", "Save"}},
      {ConfigFamily::PV270, 165, {"F", "C"}},
      {ConfigFamily::KD10, 165, {"F", "C"}},
      {ConfigFamily::KD22T8, 165, {"F", "C"}},
  };
  for (const Case& c : cases) {
    Fixture f(c.family, 0, 0, 2);
    EXPECT_EQ(f.Item(c.id).options, c.options) << FamilyName(c.family) << " " << c.id;
  }
}

// The serial number lock of these two families is fixed by the context passed to BuildPane. Later
// changes of the flag have no effect on the pane, even after a refresh, unlike the offset locks,
// which follow the flag at each refresh.
TEST(PaneBuild, SerialNumberLockIsDecidedOnceWhenTheGridIsBuilt) {
  for (ConfigFamily family : {ConfigFamily::PV270, ConfigFamily::KD22T2}) {
    SCOPED_TRACE(FamilyName(family));
    Fixture unlocked(family, 0, 0, 2, true);
    EXPECT_FALSE(unlocked.Item(109).readOnly);
    // Flips the flag in the context that the refresh receives. The item has to keep the state it
    // was built with; the second half does the same in the other direction.
    unlocked.ctx.managementUnlocked = false;
    unlocked.Refresh();
    EXPECT_FALSE(unlocked.Item(109).readOnly) << "lasts for the pane's life";

    Fixture locked(family, 0, 0, 2, false);
    EXPECT_TRUE(locked.Item(109).readOnly);
    locked.ctx.managementUnlocked = true;
    locked.Refresh();
    EXPECT_TRUE(locked.Item(109).readOnly);
  }
}

// The match is exact: a difference in case or one trailing blank keeps the management items
// locked. What unlocks is equality with the configured password, not one fixed word.
TEST(PaneContextTest, PasswordComparedWithTheSettingCaseSensitive) {
  struct Case {
    const char* entered;
    const char* expected;
    bool unlocked;
  };
  const Case cases[] = {
      {"KIRTH", "KIRTH", true}, {"kirth", "KIRTH", false}, {"", "KIRTH", false},
      {"KIRTH ", "KIRTH", false}, {"other", "other", true}, {"KIRTH", "other", false},
  };
  for (const Case& c : cases) {
    Settings s;
    s.ManagementPassword = c.entered;
    s.ExpectedManagementPassword = PasswordSetting::FromPassword(c.expected);
    EXPECT_EQ(ManagementUnlocked(s), c.unlocked);
  }
  // New settings are locked because the entered password starts out empty. Entering the default
  // expected one unlocks them, and the same settings object then feeds the context below.
  Settings defaults;
  EXPECT_FALSE(ManagementUnlocked(defaults)) << "empty at start";
  defaults.ManagementPassword = "KIRTH";
  EXPECT_TRUE(ManagementUnlocked(defaults)) << "default expected password";

  LoggerIdentity identity;
  identity.ModelCode = 0x45;
  LoggerConfig config(identity);
  // Type and channel count come from the arguments, the model from the record's identity and the
  // unlock flag from comparing the two passwords in the settings, which match by this point.
  const PaneContext ctx = MakePaneContext(7, config, 4, defaults);
  EXPECT_EQ(ctx.loggerType, 7);
  EXPECT_EQ(ctx.modelCode, 0x45);
  EXPECT_EQ(ctx.channelCount, 4u);
  EXPECT_TRUE(ctx.managementUnlocked);
}

// ---------------------------------------------------------------- limits a download keeps

// The limits that travel with a downloaded log are those the logger's pane shows.
TEST(ConfiguredAlarmLimits, FollowTheChannelsWhosePaneShowsTheirLimits) {
  struct Case {
    const char* label;
    std::uint16_t model;
    std::uint32_t channels;
    std::size_t withLimits;  // channels 0 .. withLimits - 1
  } cases[] = {
      {"four channels", 0x33, 4, 4},
      {"two channels", 0x33, 2, 2},
      {"one channel", 0x33, 1, 1},
      {"eight channels hide the limit items", 0x33, 8, 0},
      {"a model whose pane shows no limits", 0x36, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f(ConfigFamily::PV608, 12, c.model, c.channels);
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
      // Gives each channel its own pair, so that swapped channels or swapped limits would be
      // noticed. Channel index 2, for example, gets 50 as high and -4 as low.
      f.config.HighLimit[ch] = static_cast<std::int32_t>(10 * ch + 30);
      f.config.LowLimit[ch] = -static_cast<std::int32_t>(ch) - 2;
    }
    // Works from the context and not from the pane, which is not refreshed here. The expected
    // counts are the ones the PV608 hiding rules give: eight channels, or model 0x36, show no
    // limit items and so yield no limits.
    const auto limits = ConfiguredAlarmLimits(ConfigFamily::PV608, f.config, f.ctx);
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
      if (ch < c.withLimits) {
        // The low limit comes first in AlarmLimits. The record keeps whole numbers and the result
        // is in floats: channel index 1 has to give -3 and 40.
        EXPECT_EQ(limits[ch], (AlarmLimits{-static_cast<float>(ch) - 2, 10.0f * ch + 30})) << ch;
      } else {
        EXPECT_FALSE(limits[ch].Any()) << ch;
      }
    }
  }
}

// ---------------------------------------------------------------- refresh texts

void SetBytes(auto& field, const char* text) {
  // Clears the field first, so a shorter text leaves nothing behind from a longer one written
  // before.
  field.fill(0);
  // Cuts the text at the size of the field. A text that fills the field gets no terminating zero:
  // "1234567890" takes all ten bytes of LoggerId, so readers have to stop at the array's end as
  // well as at a zero.
  std::memcpy(field.data(), text, std::min(std::strlen(text), field.size()));
}

// The type text depends on the family and on nothing in the record, which stays untouched here.
// The families differ in wording and in capitals, and the comparison is exact.
TEST(PaneRefresh, FixedTexts) {
  struct Case {
    ConfigFamily family;
    int type;
    int id;
    const char* expected;
  };
  const Case cases[] = {
      {ConfigFamily::PV608, 1, 107, "data logger"},
      {ConfigFamily::KD40, 13, 107, "data logger"},
      {ConfigFamily::PV270, 2, 107, "Data Logger"},
      {ConfigFamily::GAS, 19, 107, "Data Logger"},
      {ConfigFamily::KD21, 21, 107, "Data Logger"},
      {ConfigFamily::KD50, 7, 107, "Data Logger"},
      {ConfigFamily::KD10, 5, 107, "Data Logger"},
      {ConfigFamily::PV9000, 4, 107, "IR Logger"},
      {ConfigFamily::KD22T2, 16, 107, "2 channel temp."},
      {ConfigFamily::KD22T8, 17, 107, "data logger"},
      {ConfigFamily::PV260, 18, 107, "Data Logger"},
  };
  for (const Case& c : cases) {
    Fixture f(c.family, c.type, 0x39, 2);
    f.Refresh();
    EXPECT_EQ(f.Item(c.id).value, c.expected) << FamilyName(c.family);
  }
}

// All the cases store the same eight model bytes, and the pane shows six or eight of them
// depending on the family. For the PV260 the logger type decides: type 18 shows "MODELX" and type
// 6 shows "MODELXYZ".
TEST(PaneRefresh, IdentityTexts) {
  struct Case {
    ConfigFamily family;
    int type;
    const char* model;
  };
  const Case cases[] = {
      {ConfigFamily::PV608, 1, "MODELX"},   {ConfigFamily::KD40, 13, "MODELXYZ"},
      {ConfigFamily::PV270, 2, "MODELX"},   {ConfigFamily::KD21, 21, "MODELX"},
      {ConfigFamily::KD50, 7, "MODELX"},    {ConfigFamily::KD10, 5, "MODELXYZ"},
      {ConfigFamily::PV9000, 4, "MODELX"},  {ConfigFamily::KD22T2, 16, "MODELXYZ"},
      {ConfigFamily::KD22T8, 17, "MODELXYZ"}, {ConfigFamily::PV260, 18, "MODELX"},
      {ConfigFamily::PV260, 6, "MODELXYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " type " + std::to_string(c.type));
    Fixture f(c.family, c.type, 0x39, 2);
    SetBytes(f.identity.Name, "Cold room 3");
    SetBytes(f.config.ModelText, "MODELXYZ");
    SetBytes(f.identity.LoggerId, "1234567890");
    SetBytes(f.identity.FirmwareText, "V1.23");
    f.Refresh();
    EXPECT_EQ(f.Item(106).value, "Cold room 3");
    EXPECT_EQ(f.Item(108).value, c.model);
    EXPECT_EQ(f.Item(109).value, "1234567890");
    // Uses Find because the PV270, KD10, KD22-T2 and PV260 panes have no firmware item; Item would
    // report that as a failure.
    if (const PaneItem* fw = f.pane.Find(110)) {
      EXPECT_EQ(fw->value, "V1.23");
    }
  }
}

// Covers both ways a text can end: the name uses its full 24 bytes, while the model ends at the
// first zero byte, after "AB".
TEST(PaneRefresh, FullLengthNameAndShortFields) {
  Fixture f(ConfigFamily::PV608, 1, 2, 2);
  SetBytes(f.identity.Name, "ABCDEFGHIJKLMNOPQRSTUVWX");  // all 24 bytes in use
  SetBytes(f.config.ModelText, "AB");
  f.Refresh();
  EXPECT_EQ(f.Item(106).value, "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(f.Item(108).value, "AB");
}

TEST(PaneRefresh, RecordTextsOfTheKd50Pane) {
  struct Case {
    const char* what;
    // A lambda without captures converts to a function pointer, so each row can carry its own
    // setter and the loop needs no switch over fields.
    void (*set)(LoggerConfig&);
    int id;
    const char* expected;
  };
  // The values to watch are the unusual ones. Modes 0 and 4 read "Unknown". Battery, down mode and
  // power mode treat values above 1 like 1. The LCD switch is inverted, so 0 means "On". The log
  // count is unsigned and has to print 4000000000, while the capacity is signed and prints -1.
  // Offsets are kept in tenths: 15 shows as "1.5".
  const Case cases[] = {
      {"mode 1", [](LoggerConfig& c) { c.OperationMode = 1; }, 111, "Log"},
      {"mode 2", [](LoggerConfig& c) { c.OperationMode = 2; }, 111, "Standby"},
      {"mode 0", [](LoggerConfig& c) { c.OperationMode = 0; }, 111, "Unknown"},
      {"mode 4", [](LoggerConfig& c) { c.OperationMode = 4; }, 111, "Unknown"},
      {"mode 3", [](LoggerConfig& c) { c.OperationMode = 3; }, 111, "Stop"},
      {"battery 0", [](LoggerConfig& c) { c.BatteryLow = 0; }, 112, "Normal"},
      {"battery 1", [](LoggerConfig& c) { c.BatteryLow = 1; }, 112, "Low"},
      {"battery 255", [](LoggerConfig& c) { c.BatteryLow = 255; }, 112, "Low"},
      {"sampling", [](LoggerConfig& c) { c.SamplingInterval = 240; }, 113, "240"},
      {"logging", [](LoggerConfig& c) { c.LogInterval = 86400; }, 114, "86400"},
      {"down 0", [](LoggerConfig& c) { c.DownMode = 0; }, 115, "Save always"},
      {"down 3", [](LoggerConfig& c) { c.DownMode = 3; }, 115, "Delete after downloading"},
      {"start 0", [](LoggerConfig& c) { c.LogStartMode = 0; }, 118, "No delay"},
      {"start 2", [](LoggerConfig& c) { c.LogStartMode = 2; }, 118, "Delay"},
      {"stop 0", [](LoggerConfig& c) { c.StopMode = 0; }, 119, "FIFO"},
      {"stop 1", [](LoggerConfig& c) { c.StopMode = 1; }, 119, "Stop when full"},
      {"delay", [](LoggerConfig& c) { c.StartDelay = 43200; }, 120, "43200"},
      {"logs", [](LoggerConfig& c) { c.LogCount = 4000000000u; }, 121, "4000000000"},
      {"total", [](LoggerConfig& c) { c.Capacity = -1; }, 122, "-1"},
      {"alarm 0", [](LoggerConfig& c) { c.AlarmSwitch = 0; }, 123, "Off"},
      {"alarm 1", [](LoggerConfig& c) { c.AlarmSwitch = 1; }, 123, "On"},
      {"lcd 0 is on", [](LoggerConfig& c) { c.LcdSwitch = 0; }, 124, "On"},
      {"lcd 1", [](LoggerConfig& c) { c.LcdSwitch = 1; }, 124, "Off"},
      {"power 0", [](LoggerConfig& c) { c.PowerMode = 0; }, 125, "Normal"},
      {"power 2", [](LoggerConfig& c) { c.PowerMode = 2; }, 125, "Save"},
      {"high 1", [](LoggerConfig& c) { c.HighLimit[0] = 85; }, 126, "85"},
      {"low 1", [](LoggerConfig& c) { c.LowLimit[0] = -40; }, 127, "-40"},
      {"high 2", [](LoggerConfig& c) { c.HighLimit[1] = 95; }, 129, "95"},
      {"low 2", [](LoggerConfig& c) { c.LowLimit[1] = 5; }, 130, "5"},
      {"offset tenths", [](LoggerConfig& c) { c.Offset[0] = 15; }, 151, "1.5"},
      {"offset negative", [](LoggerConfig& c) { c.Offset[1] = -5; }, 152, "-0.5"},
  };
  for (const Case& c : cases) {
    Fixture f(ConfigFamily::KD50, 7, 0x45, 4);
    c.set(f.config);
    f.Refresh();
    EXPECT_EQ(f.Item(c.id).value, c.expected) << c.what;
  }
}

// Mode 3 needs a text of its own. The firmware text is set to something recognisable, and an
// earlier refresh has already put "Log" in the item, so a refresh that left the old text or took
// over another item's text would be caught.
TEST(PaneRefresh, ModeThreeDoesNotKeepAnEarlierItemsText) {
  Fixture f(ConfigFamily::KD21, 21, 2, 2);
  f.config.OperationMode = 1;
  f.Refresh();
  f.config.OperationMode = 3;
  SetBytes(f.identity.FirmwareText, "V9.99");
  f.Refresh();
  EXPECT_NE(f.Item(111).value, "V9.99");
  EXPECT_NE(f.Item(111).value, "Log");
}

TEST(PaneRefresh, OtherFamiliesRecordTexts) {
  struct Case {
    ConfigFamily family;
    int type;
    std::uint16_t model;
    void (*set)(LoggerConfig&);
    int id;
    const char* expected;
  };
  // The same item can read differently per family: start mode 0 is "Button to Start" for the PV270
  // and "Start Now" for the KD22-T2. A temperature unit of 7 shows "C" just as 1 does. The KD22-T8
  // row expects the name of channel 8 although the fixture has two channels, so the channel count
  // does not limit those texts.
  const Case cases[] = {
      {ConfigFamily::PV608, 1, 2, [](LoggerConfig& c) { c.ManuCount = 12; }, 155, "12"},
      {ConfigFamily::KD10, 5, 2, [](LoggerConfig& c) { c.TemperatureUnit = 0; }, 165, "F"},
      {ConfigFamily::KD10, 5, 2, [](LoggerConfig& c) { c.TemperatureUnit = 1; }, 165, "C"},
      {ConfigFamily::PV270, 2, 2, [](LoggerConfig& c) { c.TemperatureUnit = 7; }, 165, "C"},
      {ConfigFamily::PV9000, 4, 2, [](LoggerConfig& c) { c.FireRate = 95; }, 174, "95"},
      {ConfigFamily::PV270, 2, 2, [](LoggerConfig& c) { c.StartMode = 0; }, 118, "Button to Start"},
      {ConfigFamily::PV270, 2, 2, [](LoggerConfig& c) { c.StartMode = 1; }, 118, "Delay to Start"},
      {ConfigFamily::PV270, 2, 2, [](LoggerConfig& c) { c.StartMode = 2; }, 118, "Timing to Start"},
      {ConfigFamily::KD22T2, 16, 2, [](LoggerConfig& c) { c.StartMode = 0; }, 118, "Start Now"},
      {ConfigFamily::KD22T2, 16, 2, [](LoggerConfig& c) { c.StartMode = 1; }, 118, "Delay Start"},
      {ConfigFamily::KD22T2, 16, 2, [](LoggerConfig& c) { c.StartMode = 2; }, 118, "Timing Start"},
      {ConfigFamily::KD22T2, 16, 2, [](LoggerConfig& c) { c.StartParam = 300; }, 120, "300"},
      {ConfigFamily::PV270, 2, 2, [](LoggerConfig& c) { c.HighLimit[0] = 200; }, 126, "200"},
      {ConfigFamily::PV270, 2, 2, [](LoggerConfig& c) { c.LowLimit[1] = 0; }, 130, "0"},
      {ConfigFamily::KD22T2, 16, 2, [](LoggerConfig& c) { c.identity.ConfigChannelName[1] = "Freezer"; }, 177,
       "Freezer"},
      {ConfigFamily::KD22T8, 17, 0x50, [](LoggerConfig& c) { c.identity.ConfigChannelName[7] = "Probe 8"; }, 183,
       "Probe 8"},
  };
  for (const Case& c : cases) {
    Fixture f(c.family, c.type, c.model, 2);
    c.set(f.config);
    f.Refresh();
    EXPECT_EQ(f.Item(c.id).value, c.expected) << FamilyName(c.family) << " " << c.id;
  }
}

// Width and decimals depend on family, model and channel. For the GAS family they can differ
// within one logger: with model 0x40 an offset of 5 shows as "  5" on CH1 and as "5.0" on CH2.
// KD21 and KD50 keep tenths, so -123 shows as "-12.3", while the other families here keep the
// value itself.
TEST(PaneRefresh, OffsetFormats) {
  struct Case {
    ConfigFamily family;
    int type;
    std::uint16_t model;
    int channel;  // 0-based
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {ConfigFamily::PV608, 1, 0x36, 0, 2.91f, "2.91"},
      {ConfigFamily::PV608, 1, 0x36, 3, -0.5f, "-0.50"},
      {ConfigFamily::PV608, 1, 2, 0, 2.91f, "2.9"},
      {ConfigFamily::PV608, 1, 4, 1, 0.0f, "0.0"},
      {ConfigFamily::KD40, 13, 2, 3, 1.5f, "1.5"},
      {ConfigFamily::PV270, 2, 2, 1, -3.5f, "-3.5"},
      {ConfigFamily::GAS, 19, 0x39, 0, 1.5f, "1.5"},
      {ConfigFamily::GAS, 19, 0x62, 3, 1.5f, "1.5"},
      {ConfigFamily::GAS, 19, 0x40, 0, 5.0f, "  5"},
      {ConfigFamily::GAS, 19, 0x40, 1, 5.0f, "5.0"},
      {ConfigFamily::GAS, 19, 0x41, 0, 0.25f, "0.25"},
      {ConfigFamily::GAS, 19, 0x41, 2, 0.5f, "0.5"},
      {ConfigFamily::GAS, 19, 0x42, 0, 0.125f, "0.125"},
      {ConfigFamily::GAS, 19, 0x42, 1, 0.5f, "0.5"},
      {ConfigFamily::GAS, 19, 0x80, 3, 0.25f, "0.25"},
      {ConfigFamily::GAS, 19, 0x81, 1, 12.0f, " 12"},
      {ConfigFamily::GAS, 19, 0x81, 2, 12.0f, "12.0"},
      {ConfigFamily::KD21, 21, 2, 0, 15.0f, "1.5"},
      {ConfigFamily::KD50, 7, 0x45, 3, -123.0f, "-12.3"},
      {ConfigFamily::KD10, 5, 2, 1, 1.0f, "1.0"},
      {ConfigFamily::PV9000, 4, 2, 0, 0.5f, "0.5"},
      {ConfigFamily::KD22T2, 16, 2, 1, 10.0f, "10.0"},
      {ConfigFamily::KD22T8, 17, 0x50, 7, -0.5f, "-0.5"},
      {ConfigFamily::PV260, 18, 22, 0, 12.0f, " 12"},
  };
  for (const Case& c : cases) {
    Fixture f(c.family, c.type, c.model, 4);
    // Sets one channel and leaves the others alone; the same index picks the matching item from
    // kOffsets below.
    f.config.Offset[static_cast<std::size_t>(c.channel)] = c.value;
    f.Refresh();
    EXPECT_EQ(f.Item(kOffsets[c.channel]).value, c.expected)
        << FamilyName(c.family) << " model " << c.model << " CH" << c.channel + 1;
  }
}

TEST(PaneRefresh, GasOffsetsOfOtherModelsAreNotRefreshed) {
  Fixture f(ConfigFamily::GAS, 19, 0x40, 4);
  f.config.Offset[0] = 5.0f;
  f.Refresh();
  // Has to hold before the model changes, because the check at the end is that this very text
  // survives.
  ASSERT_EQ(f.Item(151).value, "  5");
  f.ctx.modelCode = 0x46;
  // The value changes along with the model. If model 0x46 did refresh the item, it would show 7 in
  // some format and no longer "  5".
  f.config.Offset[0] = 7.0f;
  f.Refresh();
  EXPECT_EQ(f.Item(151).value, "  5");
}

// The item exists for all KD22-T8 models, but a refresh fills it just for 0x51. With 0x50 it stays
// empty although the record holds a unit.
TEST(PaneRefresh, Kd22T8TemperatureTypeOnlyForModel51) {
  Fixture f(ConfigFamily::KD22T8, 17, 0x50, 8);
  f.config.TemperatureUnit = 1;
  f.Refresh();
  EXPECT_EQ(f.Item(165).value, "");
  f.ctx.modelCode = 0x51;
  f.Refresh();
  EXPECT_EQ(f.Item(165).value, "C");
}

// ---------------------------------------------------------------- hidden and read-only

std::set<int> HiddenAmong(const Fixture& f, std::initializer_list<int> ids) {
  // Returns a set, so a failed comparison prints the ids that differ and the order in which the
  // ids were passed does not matter.
  std::set<int> out;
  for (int id : ids) {
    if (f.Item(id).hidden) out.insert(id);
  }
  return out;
}

// Looks at the lock alone, whether or not the item is visible. The PV608 test needs locks of
// visible items and therefore combines the two flags itself.
std::set<int> ReadOnlyAmong(const Fixture& f, std::initializer_list<int> ids) {
  std::set<int> out;
  for (int id : ids) {
    if (f.Item(id).readOnly) out.insert(id);
  }
  return out;
}

// Macros and not arrays, because they expand inside braces to fill both an initializer_list
// argument and a std::set, as in HiddenAmong(f, {ALL_OFFSETS}).
#define ALL_OFFSETS 151, 152, 153, 154, 169, 170, 171, 172
#define ALL_ALARMS 126, 127, 129, 130, 148, 147, 149, 150

TEST(PaneRules, Pv608ChannelsModelsAndPassword) {
  struct Case {
    const char* what;
    int type;
    std::uint16_t model;
    std::uint32_t channels;
    bool unlocked;
    std::set<int> hiddenAlarms;
    std::set<int> hiddenOffsets;
    // Locks are compared for visible offsets, so the flag of a hidden one is left open.
    std::set<int> readOnlyVisibleOffsets;
  };
  // The limits are paired by channel count, and counts of 0 and 6 hide them all. With model 2
  // those same counts show four offsets and lock them unless the password is given. Model 4 shows
  // the same four unlocked, model 1 shows CH1 alone, and model 0x36 with three channels hides the
  // limits although the count would allow them.
  const Case cases[] = {
      {"2 channels, model 2", 1, 2, 2, false, {148, 147, 149, 150}, {153, 154, 169, 170, 171, 172}, {}},
      {"6 channels, model 2", 1, 2, 6, false, {ALL_ALARMS}, {169, 170, 171, 172}, {151, 152, 153, 154}},
      {"6 channels, model 2, password", 1, 2, 6, true, {ALL_ALARMS}, {169, 170, 171, 172}, {}},
      {"6 channels, model 4", 1, 4, 6, false, {ALL_ALARMS}, {169, 170, 171, 172}, {}},
      {"6 channels, model 1", 1, 1, 6, false, {ALL_ALARMS}, {152, 153, 154, 169, 170, 171, 172}, {}},
      {"4 channels, model 2", 9, 2, 4, false, {}, {169, 170, 171, 172}, {}},
      {"1 channel, model 2", 9, 2, 1, false, {129, 130, 148, 147, 149, 150}, {152, 153, 154, 169, 170, 171, 172}, {}},
      {"3 channels, model 0x36", 12, 0x36, 3, false, {ALL_ALARMS}, {154, 169, 170, 171, 172}, {}},
      {"0 channels, model 2", 1, 2, 0, false, {ALL_ALARMS}, {169, 170, 171, 172}, {151, 152, 153, 154}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(ConfigFamily::PV608, c.type, c.model, c.channels, c.unlocked);
    f.Refresh();
    EXPECT_EQ(HiddenAmong(f, {ALL_ALARMS}), c.hiddenAlarms);
    EXPECT_EQ(HiddenAmong(f, {ALL_OFFSETS}), c.hiddenOffsets);
    std::set<int> readOnlyVisible;
    for (int id : kOffsets) {
      if (!f.Item(id).hidden && f.Item(id).readOnly) readOnlyVisible.insert(id);
    }
    EXPECT_EQ(readOnlyVisible, c.readOnlyVisibleOffsets);
  }
}

TEST(PaneRules, Pv608ManuHiddenForTypes9To12) {
  // The rule is a list of types and not a range: 9, 10 and 12 hide the item, but 11 keeps it.
  const std::pair<int, bool> cases[] = {{1, false}, {9, true}, {10, true}, {12, true}, {11, false}};
  for (const auto& [type, hidden] : cases) {
    Fixture f(ConfigFamily::PV608, type, 2, 2);
    f.Refresh();
    EXPECT_EQ(f.Item(155).hidden, hidden) << type;
  }
}

// The offset locks follow the flag at each refresh, in both directions and on the same pane. This
// is the opposite of the serial number lock, which is settled at build time.
TEST(PaneRules, PasswordTestedAtEveryRefresh) {
  for (ConfigFamily family : {ConfigFamily::PV608, ConfigFamily::KD40, ConfigFamily::KD22T8}) {
    SCOPED_TRACE(FamilyName(family));
    // Model 2 with eight channels matters for the PV608, which locks its offsets for certain
    // combinations of model and count; KD40 and KD22-T8 lock theirs for lack of the password
    // alone.
    Fixture f(family, 0, 2, 8, false);
    f.Refresh();
    EXPECT_TRUE(f.Item(151).readOnly);
    f.ctx.managementUnlocked = true;
    f.Refresh();
    EXPECT_FALSE(f.Item(151).readOnly);
    f.ctx.managementUnlocked = false;
    f.Refresh();
    EXPECT_TRUE(f.Item(151).readOnly);
  }
}

TEST(PaneRules, Kd40AndKd22T8OffsetsNeedThePassword) {
  for (bool unlocked : {false, true}) {
    Fixture kd40(ConfigFamily::KD40, 13, 2, 4, unlocked);
    kd40.Refresh();
    const std::set<int> kd40Locked{151, 152, 153, 154};
    // Without the password all four offsets have to be locked, with it none. The eight offsets of
    // the KD22-T8 follow the same rule below.
    EXPECT_EQ(ReadOnlyAmong(kd40, {151, 152, 153, 154}), unlocked ? std::set<int>{} : kd40Locked);

    Fixture t8(ConfigFamily::KD22T8, 17, 0x51, 8, unlocked);
    t8.Refresh();
    const std::set<int> t8Locked{ALL_OFFSETS};
    EXPECT_EQ(ReadOnlyAmong(t8, {ALL_OFFSETS}), unlocked ? std::set<int>{} : t8Locked);
    EXPECT_TRUE(HiddenAmong(t8, {ALL_OFFSETS}).empty()) << "CH5-CH8 shown";
  }
}

TEST(PaneRules, Kd21AndKd50ChannelsInUse) {
  struct Case {
    std::uint32_t channels;
    std::uint16_t model;
    int shown;  // channels 1..shown visible
  };
  // A count is used as it stands just where the model supports it: three channels for 0x42 and 8,
  // four for 0x45. Otherwise two are shown, so 3 with 0x45, 4 with 0x42, and counts of 0 and 8 all
  // give CH1 and CH2.
  const Case cases[] = {
      {1, 2, 1},    {2, 2, 2},    {3, 0x42, 3}, {3, 8, 3},    {3, 0x45, 2},
      {4, 0x45, 4}, {4, 0x42, 2}, {8, 2, 2},    {0, 2, 2},
  };
  for (ConfigFamily family : {ConfigFamily::KD21, ConfigFamily::KD50}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(FamilyName(family)) + " count " + std::to_string(c.channels) + " model " +
                   std::to_string(c.model));
      Fixture f(family, 21, c.model, c.channels);
      f.Refresh();
      for (int ch = 0; ch < 4; ++ch) {
        // The index starts at 0 and shown is a count: with shown = 2, indices 0 and 1 stay visible
        // and 2 and 3, the items of CH3 and CH4, are hidden.
        EXPECT_EQ(f.Item(kHigh[ch]).hidden, ch >= c.shown) << "CH" << ch + 1 << " High";
        EXPECT_EQ(f.Item(kLow[ch]).hidden, ch >= c.shown) << "CH" << ch + 1 << " Low";
        // The KD50 has its own rule for offsets, tested next: three channels with model 8 show
        // three pairs of limits but no offset at all.
        if (family == ConfigFamily::KD21) {
          EXPECT_EQ(f.Item(kOffsets[ch]).hidden, ch >= c.shown) << "offset";
        }
      }
    }
  }
}

TEST(PaneRules, Kd50Offsets) {
  struct Case {
    std::uint32_t channels;
    std::uint16_t model;
    std::set<int> hidden;
  };
  // Offsets do not follow the limits. Eight channels with model 2 show all eight offsets although
  // the limits stop at CH2, and model 8 with three channels hides every offset.
  const Case cases[] = {
      {1, 2, {152, 153, 154, 169, 170, 171, 172}},
      {2, 0x45, {153, 154, 169, 170, 171, 172}},
      {3, 0x42, {154, 169, 170, 171, 172}},
      {3, 8, {ALL_OFFSETS}},
      {4, 0x45, {169, 170, 171, 172}},
      {8, 2, {}},
      // Any other case: the two offsets the frame carries (model 1: temperature, humidity
      // and the dew point worked out from them).
      {3, 0x30, {153, 154, 169, 170, 171, 172}},
      {3, 1, {153, 154, 169, 170, 171, 172}},
      {5, 2, {153, 154, 169, 170, 171, 172}},
  };
  for (const Case& c : cases) {
    Fixture f(ConfigFamily::KD50, 7, c.model, c.channels);
    f.Refresh();
    EXPECT_EQ(HiddenAmong(f, {ALL_OFFSETS}), c.hidden) << c.channels << " model " << c.model;
  }
}

// A logger whose first reply shows all eight offsets shows only the two its frame carries once
// it turns out to have three channels.
TEST(PaneRules, Kd50OtherCasesHideTheOffsetsTheFrameDoesNotCarry) {
  Fixture f(ConfigFamily::KD50, 7, 1, 8);
  f.Refresh();
  EXPECT_TRUE(HiddenAmong(f, {ALL_OFFSETS}).empty());
  // The same pane is used again on purpose. A new one would have nothing visible left over from an
  // earlier reply, so it could not show that the refresh hides CH3 to CH8 actively.
  f.ctx.channelCount = 3;
  f.Refresh();
  EXPECT_EQ(HiddenAmong(f, {ALL_OFFSETS}), (std::set<int>{153, 154, 169, 170, 171, 172}));
}

// Item 248 follows the model at each refresh: a pane that showed it for 0x4C has to hide it once
// the model is 0x45. The value is signed.
TEST(PaneRules, Kd50AuxValueOnlyForModel4C) {
  Fixture f(ConfigFamily::KD50, 7, 0x4C, 2);
  f.config.AuxValue = -17;
  f.Refresh();
  EXPECT_FALSE(f.Item(248).hidden);
  EXPECT_EQ(f.Item(248).value, "-17");
  f.ctx.modelCode = 0x45;
  f.Refresh();
  EXPECT_TRUE(f.Item(248).hidden);
}

TEST(PaneRules, GasAndKd10Offsets) {
  struct Case {
    ConfigFamily family;
    std::uint32_t channels;
    std::set<int> hidden;
  };
  // Channel counts the GAS rule does not know, here 0 and 5, fall back to two offsets. The KD10
  // hides its second offset for a single channel and has no further ones to hide.
  const Case cases[] = {
      {ConfigFamily::GAS, 1, {152, 153, 154}}, {ConfigFamily::GAS, 2, {153, 154}},
      {ConfigFamily::GAS, 3, {154}},           {ConfigFamily::GAS, 4, {}},
      {ConfigFamily::GAS, 5, {153, 154}},      {ConfigFamily::GAS, 0, {153, 154}},
      {ConfigFamily::KD10, 1, {152}},          {ConfigFamily::KD10, 2, {}},
      {ConfigFamily::KD10, 3, {}},
  };
  for (const Case& c : cases) {
    Fixture f(c.family, 0, 0x39, c.channels);
    f.Refresh();
    std::set<int> hidden;
    // Walks the items the pane really has. The KD10 has no items 153 and 154, and asking for them
    // through Item would count as a failure.
    for (const PaneItem& item : f.pane.items) {
      if (item.hidden && item.id >= 151 && item.id <= 154) hidden.insert(item.id);
    }
    EXPECT_EQ(hidden, c.hidden) << FamilyName(c.family) << " " << c.channels;
  }
}

TEST(PaneRules, Kd10SamplingShownForVariants10And40) {
  // The decision rests on the download variant in the record; type and model stay the same in all
  // the cases. Variants 10 and 40 show the sampling item, and the others, 0 among them, hide it.
  const std::pair<int, bool> cases[] = {{10, false}, {40, false}, {20, true}, {30, true}, {0, true}};
  for (const auto& [variant, hidden] : cases) {
    Fixture f(ConfigFamily::KD10, 5, 13, 2);
    f.config.DownloadVariant = variant;
    f.Refresh();
    EXPECT_EQ(f.Item(113).hidden, hidden) << variant;
  }
}

TEST(PaneRules, Pv270ChannelsAndStartMode) {
  Fixture f(ConfigFamily::PV270, 3, 2, 1);
  f.Refresh();
  EXPECT_EQ(HiddenAmong(f, {126, 127, 129, 130, 151, 152}), (std::set<int>{129, 130, 152}));
  f.ctx.channelCount = 2;
  f.Refresh();
  EXPECT_TRUE(HiddenAmong(f, {126, 127, 129, 130, 151, 152}).empty());
  // Goes back to one channel before trying five. The state kept is then the one with CH2 hidden,
  // which differs from the two-channel state, so the last check can tell "unchanged" from "shown
  // as for two".
  f.ctx.channelCount = 1;
  f.Refresh();
  f.ctx.channelCount = 5;  // changes nothing
  f.Refresh();
  EXPECT_EQ(HiddenAmong(f, {126, 127, 129, 130, 151, 152}), (std::set<int>{129, 130, 152}));

  struct Case {
    std::uint8_t mode;
    bool delayHidden;
    bool timeHidden;
    const char* delayText;
    const char* timeText;
  };
  const Case cases[] = {
      {0, true, true, "", ""},
      {1, false, true, "600", ""},
      {2, true, false, "", "170000"},
  };
  for (const Case& c : cases) {
    Fixture g(ConfigFamily::PV270, 2, 2, 2);
    g.config.StartMode = c.mode;
    // One record field serves both the delay in seconds and the start time. The start mode decides
    // which item shows it, and the other item stays empty; in mode 0 the 170000 appears in
    // neither.
    g.config.StartParam = c.mode == 1 ? 600 : 170000;
    g.Refresh();
    EXPECT_EQ(g.Item(120).hidden, c.delayHidden) << int{c.mode};
    EXPECT_EQ(g.Item(249).hidden, c.timeHidden) << int{c.mode};
    EXPECT_EQ(g.Item(120).value, c.delayText) << int{c.mode};
    EXPECT_EQ(g.Item(249).value, c.timeText) << int{c.mode};
  }
}

TEST(PaneRules, Kd22T8ChannelNamesByModel) {
  // The names are shown for models 0x50 and 0x51 and hidden for the neighbours 0x40 and 0x52. The
  // category has to be hidden along with its items, so no empty heading is left.
  const std::pair<std::uint16_t, bool> cases[] = {{0x40, true}, {0x50, false}, {0x51, false}, {0x52, true}};
  for (const auto& [model, hidden] : cases) {
    Fixture f(ConfigFamily::KD22T8, 17, model, 8);
    f.Refresh();
    // Guards the dereference in the next line.
    ASSERT_NE(f.pane.FindCategory("E.Channel Name"), nullptr);
    EXPECT_EQ(f.pane.FindCategory("E.Channel Name")->hidden, hidden) << model;
    for (int id = 176; id <= 183; ++id) EXPECT_EQ(f.Item(id).hidden, hidden) << model << " " << id;
  }
}

// The PV260 pane also serves loggers of type 6. For those the sampling interval can be edited and
// the model has eight characters; type 18 locks the sampling item at refresh and shows six
// characters.
TEST(PaneRules, Pv260SamplingAndModelByLoggerType) {
  Fixture kd10(ConfigFamily::PV260, 6, 22, 1);
  SetBytes(kd10.config.ModelText, "ABCDEFGH");
  kd10.Refresh();
  EXPECT_FALSE(kd10.Item(113).readOnly);
  EXPECT_EQ(kd10.Item(108).value, "ABCDEFGH");

  Fixture pv260(ConfigFamily::PV260, 18, 22, 1);
  SetBytes(pv260.config.ModelText, "ABCDEFGH");
  pv260.Refresh();
  EXPECT_TRUE(pv260.Item(113).readOnly);
  EXPECT_EQ(pv260.Item(108).value, "ABCDEF");
}

// ---------------------------------------------------------------- edits

TEST(PaneEdit, NameIsCutAt24BytesAndZeroFilled) {
  Fixture f(ConfigFamily::KD21, 21, 2, 2);
  Fixture::Edited r = f.Edit(106, "A name far longer than twenty-four bytes");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.identity.Name.data()), 24), "A name far longer than t");
  // The byte after the 24 of the name has to stay zero, so a full-length name still ends inside
  // the array.
  EXPECT_EQ(f.identity.Name[24], 0);
  EXPECT_EQ(f.Item(106).value, "A name far longer than t");

  r = f.Edit(106, "Lab");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(f.identity.NameText(), "Lab");
  // Checks the whole rest of the field, so that nothing of the longer name written before remains
  // behind "Lab".
  for (std::size_t i = 3; i < f.identity.Name.size(); ++i) EXPECT_EQ(f.identity.Name[i], 0) << i;
}

// Typed texts go into the record in GBK and lose whole characters where they do not fit: ü, –
// and ° are never cut in half; µ, which GBK cannot hold, becomes '?'. The items show UTF-8.
TEST(PaneEdit, TextsGoInAsGbkCutBetweenCharacters) {
  struct Case {
    int id;
    std::string typed;
    std::string stored;
    std::string shown;
  };
  const std::string a23(23, 'a');
  // The literals are split after a hex escape, as in "\xC2\xB0" "C", because the C would otherwise
  // be read as a further hex digit. In the row for item 176 the stored text fills 15 of 16 bytes;
  // the degree sign needs two and is dropped, and the C after it goes too, although it would fit
  // by itself.
  const Case cases[] = {
      {106, "K\xC3\xBChlraum", "K\xA8\xB9hlraum", "K\xC3\xBChlraum"},
      {106, a23 + "\xC3\xBC", a23, a23},        // ü would take bytes 24 and 25
      {106, a23 + "\xE2\x80\x93", a23, a23},   // –
      {176, "Probe 5 \xC2\xB5S 2500\xC2\xB0" "C", "Probe 5 ?S 2500", "Probe 5 ?S 2500"},  // ° at 16, 17
      {177, "20\xE2\x80\x93" "25 \xC2\xB0" "C", "20\xA8\x43" "25 \xA1\xE3" "C",
       "20\xE2\x80\x93" "25 \xC2\xB0" "C"},
  };
  for (const Case& c : cases) {
    Fixture f(ConfigFamily::KD22T8, 17, 0x50, 8);
    f.Refresh();
    ASSERT_TRUE(f.Edit(c.id, c.typed).accepted) << c.typed;
    // Item 106 is the logger's name; 176 and 177 are the names of channel indices 0 and 1.
    EXPECT_EQ(c.id == 106 ? f.identity.NameText() : f.identity.ConfigChannelName[c.id == 176 ? 0 : 1], c.stored)
        << c.typed;
    EXPECT_EQ(f.Item(c.id).value, c.shown) << c.typed;
  }
}

// A typed name longer than the logger holds goes in cut, and the item says so; the KD50 models
// that keep their name as UTF-16LE hold 12 characters in its 24 bytes. A text that fits, and
// the next refresh from the logger, leave no note.
TEST(PaneEdit, TextsLongerThanTheLoggerHoldsAreCutWithANote) {
  struct Case {
    ConfigFamily family;
    int type;
    std::uint16_t model;
    int id;
    std::string typed;
    std::string stored;  // GBK
    std::string note;
  };
  const std::string hall = "Cold store north wing, bay 12";
  // Repeats a text, here to build names of a known number of two-byte characters.
  const auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::string wen = "\xE6\xB8\xA9", wenGbk = "\xCE\xC2";  // 温 in UTF-8 and GBK
  // The limit is in bytes, but the note counts characters. Thirteen two-byte characters make 26
  // bytes in GBK; twelve fill the 24 exactly, so the note says 12. A text of just the permitted
  // length is stored whole and leaves no note, which fixes the limit from both sides.
  const Case cases[] = {
      {ConfigFamily::PV608, 1, 2, 106, hall, hall.substr(0, 24),
       "Name is cut to 24 characters, as the logger holds no more: \"" + hall.substr(0, 24) + "\""},
      {ConfigFamily::PV608, 1, 2, 106, hall.substr(0, 24), hall.substr(0, 24), ""},
      {ConfigFamily::PV608, 1, 2, 106, times(wen, 13), times(wenGbk, 12),
       "Name is cut to 12 characters, as the logger holds no more: \"" + times(wen, 12) + "\""},
      {ConfigFamily::KD50, 7, 0x4A, 106, "Cold store 12 north", "Cold store 1",
       "Name is cut to 12 characters, as the logger holds no more: \"Cold store 1\""},
      {ConfigFamily::KD50, 7, 0x4A, 106, "Cold store 1", "Cold store 1", ""},
      {ConfigFamily::KD50, 7, 1, 106, "Cold store 12 north", "Cold store 12 north", ""},
      {ConfigFamily::KD22T8, 17, 0x50, 176, "Probe at the door", "Probe at the doo",
       "Name 1 is cut to 16 characters, as the logger holds no more: \"Probe at the doo\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " " + c.typed);
    Fixture f(c.family, c.type, c.model, 8);
    f.Refresh();
    const Fixture::Edited r = f.Edit(c.id, c.typed);
    ASSERT_TRUE(r.accepted);
    EXPECT_TRUE(r.message.empty());  // no message box: the note is beside the item
    EXPECT_EQ(c.id == 106 ? f.identity.NameText() : f.identity.ConfigChannelName[0], c.stored);
    // The item has to show what was stored, not what was typed, converted back from GBK.
    EXPECT_EQ(f.Item(c.id).value, GbkToUtf8(c.stored));
    EXPECT_EQ(f.Item(c.id).note, c.note);
    // Reading from the logger again clears the note, since the text shown is no longer the one
    // just cut.
    f.Refresh();
    EXPECT_EQ(f.Item(c.id).note, "");
  }
}

// datrel-cli's edits know the same limit through the logger's target, and say when they cut.
TEST(EditTargetTest, NameLimitOfTheFamilysWrite) {
  struct Case {
    std::uint16_t model;
    std::string edit;
    std::string stored;
    std::string notice;
  };
  // The same KD50 family has two limits: 12 characters for models 0x4A and 0x4D, 24 for model 1.
  // "Cold store 12 north" is therefore cut for 0x4A and stored whole for model 1.
  const Case cases[] = {
      {0x4A, "Name=Cold store 12 north", "Cold store 1",
       "Name is cut to 12 characters, as the logger holds no more: \"Cold store 1\""},
      {0x4D, "Name=Cold store 1", "Cold store 1", ""},
      {1, "Name=Cold store north wing, bay 12", "Cold store north wing, b",
       "Name is cut to 24 characters, as the logger holds no more: \"Cold store north wing, b\""},
      {1, "Name=Cold store 12 north", "Cold store 12 north", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    LoggerIdentity identity;
    LoggerConfig config(identity);
    // Set after the record was constructed. The record shares this identity, so the edit still
    // sees the model.
    identity.ModelCode = c.model;
    WriteContext context;
    context.loggerType = 7;
    context.channelCount = 2;
    const EditTarget target = EditTargetFor(ConfigFamily::KD50, context);
    // The edit is one "field=value" text, and the target carries the limits of this logger's
    // write. The change lands in the shared identity, which is where the next lines read it.
    const Result<TakenEdit> r = ApplyConfigEdit(config, c.edit, &target);
    ASSERT_TRUE(r.ok()) << c.edit;
    EXPECT_EQ(identity.NameText(), c.stored);
    EXPECT_EQ(r->notice, c.notice);
  }
}

TEST(PaneEdit, SerialNumberOfPv260TakesExactlyTenCharacters) {
  struct Case {
    const char* text;
    bool accepted;
    const char* stored;
  };
  // Nine, eleven and no characters are all refused. Nothing is cut to fit and no text is given, so
  // the loop expects an empty message even for the refusals.
  const Case cases[] = {
      {"ABCDEFGHIJ", true, "ABCDEFGHIJ"},
      {"ABCDEFGHI", false, "1234567890"},
      {"ABCDEFGHIJK", false, "1234567890"},
      {"", false, "1234567890"},
  };
  for (const Case& c : cases) {
    Fixture f(ConfigFamily::PV260, 18, 22, 1);
    SetBytes(f.identity.LoggerId, "1234567890");
    f.Refresh();
    const Fixture::Edited r = f.Edit(109, c.text);
    EXPECT_EQ(r.accepted, c.accepted) << c.text;
    EXPECT_EQ(r.message, "") << c.text;
    EXPECT_EQ(f.identity.LoggerIdText(), c.stored) << c.text;
    EXPECT_EQ(f.Item(109).value, c.stored) << c.text;
  }
}

// Unlike the PV260, these families accept more than ten characters and keep the first ten. Fewer
// are refused with a message.
TEST(PaneEdit, SerialNumberOfPv270AndKd22T2NeedsTenCharacters) {
  struct Case {
    const char* text;
    bool accepted;
    const char* stored;
    const char* message;
  };
  const char* kShort = "Failed to synchronize configuration to the logger: The SN must includes 10 characters.";
  const Case cases[] = {
      {"ABCDEFGHIJ", true, "ABCDEFGHIJ", ""},
      {"ABCDEFGHIJKLM", true, "ABCDEFGHIJ", ""},
      {"ABCDEFGHI", false, "1234567890", kShort},
      {"", false, "1234567890", kShort},
  };
  for (ConfigFamily family : {ConfigFamily::PV270, ConfigFamily::KD22T2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(FamilyName(family)) + " '" + c.text + "'");
      // Built with the password, because the lock on this item is fixed at construction and could
      // not be lifted afterwards.
      Fixture f(family, 0, 2, 2, true);
      SetBytes(f.identity.LoggerId, "1234567890");
      f.Refresh();
      const Fixture::Edited r = f.Edit(109, c.text);
      EXPECT_EQ(r.accepted, c.accepted);
      EXPECT_EQ(r.message, c.message);
      // The length is given explicitly, as the ten bytes have no terminating zero.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.identity.LoggerId.data()), 10), c.stored);
    }
  }
}

TEST(PaneEdit, ReadOnlyHiddenAndMissingItemsRefuseEdits) {
  struct Case {
    const char* what;
    ConfigFamily family;
    int type;
    std::uint16_t model;
    std::uint32_t channels;
    int id;
  };
  // An edit can be turned away for three reasons: the item is locked, the pane does not have it,
  // or the rules for model and channel count hide it. The PV608 offset is locked because model 2
  // with six channels comes without the password.
  const Case cases[] = {
      {"PV608 SN is read-only", ConfigFamily::PV608, 1, 2, 2, 109},
      {"PV270 SN without the password", ConfigFamily::PV270, 2, 2, 2, 109},
      {"KD21 logs", ConfigFamily::KD21, 21, 2, 2, 121},
      {"KD21 has no Manu", ConfigFamily::KD21, 21, 2, 2, 155},
      {"KD21 hidden CH3 High", ConfigFamily::KD21, 21, 2, 2, 148},
      {"PV608 locked offset", ConfigFamily::PV608, 1, 2, 6, 151},
      {"KD22-T2 has no CH3 offset", ConfigFamily::KD22T2, 16, 2, 2, 153},
  };
  for (const Case& c : cases) {
    Fixture f(c.family, c.type, c.model, c.channels);
    SetBytes(f.identity.LoggerId, "1234567890");
    f.config.HighLimit[2] = 50;
    f.config.LogCount = 7;
    f.Refresh();
    const LoggerConfig before = f.config;
    // Copied separately because the serial number belongs to the identity and not to the record's
    // own fields compared with before.
    const std::array<std::uint8_t, 10> idBefore = f.identity.LoggerId;
    // Ten characters long, so the length is not what turns down the edits of the serial number.
    const Fixture::Edited r = f.Edit(c.id, "0987654321");
    EXPECT_FALSE(r.accepted) << c.what;
    EXPECT_EQ(f.identity.LoggerId, idBefore) << c.what;
    EXPECT_EQ(f.config.HighLimit, before.HighLimit) << c.what;
    EXPECT_EQ(f.config.Offset, before.Offset) << c.what;
    EXPECT_EQ(f.config.LogCount, 7u) << c.what;
  }
}

TEST(PaneEdit, NumbersInsideTheirRanges) {
  struct Case {
    ConfigFamily family;
    std::uint16_t model;
    int id;
    const char* text;
    // Getters widen to 64 bits, so one table can check record fields of different integer types.
    std::int64_t (*field)(const LoggerConfig&);
    std::int64_t expected;
    const char* shown;
  };
  auto sampling = [](const LoggerConfig& c) -> std::int64_t { return c.SamplingInterval; };
  auto logging = [](const LoggerConfig& c) -> std::int64_t { return c.LogInterval; };
  auto fire = [](const LoggerConfig& c) -> std::int64_t { return c.FireRate; };
  auto high0 = [](const LoggerConfig& c) -> std::int64_t { return c.HighLimit[0]; };
  auto low1 = [](const LoggerConfig& c) -> std::int64_t { return c.LowLimit[1]; };
  auto high3 = [](const LoggerConfig& c) -> std::int64_t { return c.HighLimit[3]; };
  auto low2 = [](const LoggerConfig& c) -> std::int64_t { return c.LowLimit[2]; };
  auto delay = [](const LoggerConfig& c) -> std::int64_t { return c.StartDelay; };
  auto param = [](const LoggerConfig& c) -> std::int64_t { return c.StartParam; };
  auto aux = [](const LoggerConfig& c) -> std::int64_t { return c.AuxValue; };
  // Item 120 writes to different fields: StartDelay for the KD50, StartParam for the PV9000 and
  // KD22-T2. Text that is no number counts as 0, so "x" is accepted where 0 is in range. Whole
  // numbers are read up to the first character that does not fit: "1e3" stores 1, and the item
  // then shows "1".
  const Case cases[] = {
      {ConfigFamily::KD50, 0x45, 113, "60", sampling, 60, "60"},
      {ConfigFamily::KD50, 0x45, 113, "240", sampling, 240, "240"},
      {ConfigFamily::KD50, 0x45, 114, "86400", logging, 86400, "86400"},
      {ConfigFamily::PV9000, 0x45, 174, "255", fire, 255, "255"},
      {ConfigFamily::PV9000, 0x45, 174, "100", fire, 100, "100"},
      {ConfigFamily::KD50, 0x45, 126, "-20", high0, -20, "-20"},
      {ConfigFamily::KD50, 0x45, 130, "95", low1, 95, "95"},
      {ConfigFamily::KD50, 0x45, 149, "12", high3, 12, "12"},
      {ConfigFamily::KD50, 0x45, 147, "-3", low2, -3, "-3"},
      {ConfigFamily::PV270, 0x45, 126, "201", high0, 201, "201"},
      {ConfigFamily::PV270, 0x45, 130, "x", low1, 0, "0"},
      {ConfigFamily::KD50, 0x45, 120, "43200", delay, 43200, "43200"},
      {ConfigFamily::PV9000, 0x45, 120, "30", param, 30, "30"},
      {ConfigFamily::KD22T2, 0x45, 120, "900", param, 900, "900"},
      {ConfigFamily::KD22T2, 0x45, 120, "1e3", param, 1, "1"},
      {ConfigFamily::KD50, 0x4C, 248, "-7", aux, -7, "-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " " + std::to_string(c.id) + " '" + c.text + "'");
    Fixture f(c.family, 0, c.model, 4);  // 0x45 shows four alarm channels, 0x4C shows 248
    f.config.StartMode = 1;           // the PV270 delay item is shown in this mode
    f.Refresh();
    const Fixture::Edited r = f.Edit(c.id, c.text);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(c.field(f.config), c.expected);
    EXPECT_EQ(f.Item(c.id).value, c.shown);
  }
}

// A number outside its range is refused with the range's text; the record and the item keep
// what they held.
TEST(PaneEdit, NumbersOutsideTheirRangesAreRefused) {
  struct Case {
    ConfigFamily family;
    int type;
    std::uint16_t model;
    int id;
    const char* text;
    const char* message;
  };
  // Text is turned into a number before the range check, so "" and "abc" are refused as 0. Offsets
  // are read as decimals, which makes "1e5" 100000. For the KD50 offsets the bounds follow from
  // storing tenths in 16 bits: 3276.8 would be 32768, one more than 32767.
  const Case cases[] = {
      {ConfigFamily::PV260, 18, 22, 114, "-5", "Logging Interval: -5 is outside 2 to 86400."},
      {ConfigFamily::PV260, 18, 22, 114, "99999999", "Logging Interval: 99999999 is outside 2 to 86400."},
      {ConfigFamily::PV260, 18, 22, 114, "", "Logging Interval: 0 is outside 2 to 86400."},
      {ConfigFamily::PV608, 1, 2, 114, "0", "Logging Interval: 0 is outside 1 to 86400."},
      {ConfigFamily::KD50, 7, 0x45, 113, "300", "Sampling Interval: 300 is outside 1 to 240."},
      {ConfigFamily::KD50, 7, 0x45, 113, "abc", "Sampling Interval: 0 is outside 1 to 240."},
      {ConfigFamily::KD50, 7, 0x45, 120, "43201", "Delay Time: 43201 is outside 0 to 43200."},
      {ConfigFamily::KD50, 7, 0x45, 129, "40000", "CH2 High: 40000 is outside -32768 to 32767."},
      {ConfigFamily::KD50, 7, 0x4C, 248, "-32769", "AuxValue: -32769 is outside -32768 to 32767."},
      {ConfigFamily::KD50, 7, 0x45, 152, "3276.8", "CH2 Offset: 3276.8 is outside -3276.8 to 3276.7."},
      {ConfigFamily::PV9000, 4, 0x45, 174, "257", "Firerate: 257 is outside 0 to 255."},
      {ConfigFamily::PV270, 2, 2, 126, "256", "CH1 High: 256 is outside -128 to 255."},
      {ConfigFamily::PV270, 2, 2, 151, "1e5", "CH1 Offset: 100000 is outside -3276.8 to 3276.7."},
      {ConfigFamily::PV260, 18, 22, 151, "-3277", "CH1 Offset: -3277 is outside -3276.8 to 3276.7."},
      {ConfigFamily::KD22T2, 16, 2, 120, "43201", "Delay Time: 43201 is outside 0 to 43200."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " " + std::to_string(c.id) + " '" + c.text + "'");
    Fixture f(c.family, c.type, c.model, 4);
    // Each field starts with a valid value different from the one typed, so a refused number that
    // was stored after all, or forced into its range, would be noticed below.
    f.config.SamplingInterval = 10;
    f.config.LogInterval = 60;
    f.config.StartMode = 1;  // a delayed start: the delay items are shown and take seconds
    f.config.StartParam = 30;
    f.config.StartDelay = 30;
    f.config.HighLimit.fill(7);
    f.config.Offset.fill(1.0f);
    f.config.FireRate = 50;
    f.config.AuxValue = 5;
    f.Refresh();
    const LoggerConfig before = f.config;
    // A copy of the text, not a reference to the item, since the edit works on that same item.
    const std::string shown = f.Item(c.id).value;
    const Fixture::Edited r = f.Edit(c.id, c.text);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.Item(c.id).value, shown);
    EXPECT_EQ(f.config.SamplingInterval, before.SamplingInterval);
    EXPECT_EQ(f.config.LogInterval, before.LogInterval);
    EXPECT_EQ(f.config.StartParam, before.StartParam);
    EXPECT_EQ(f.config.StartDelay, before.StartDelay);
    EXPECT_EQ(f.config.HighLimit, before.HighLimit);
    EXPECT_EQ(f.config.Offset, before.Offset);
    EXPECT_EQ(f.config.FireRate, before.FireRate);
    EXPECT_EQ(f.config.AuxValue, before.AuxValue);
  }
}

// The delay item of the KD22-T2 holds the start time of a timed start: hhmmss, not seconds.
TEST(PaneEdit, Kd22T2DelayItemTakesAStartTimeForATimedStart) {
  Fixture f(ConfigFamily::KD22T2, 16, 2, 2);
  f.config.StartMode = 2;
  f.Refresh();
  // The start mode decides what this item means. In mode 1 the value would be seconds and stop at
  // 43200, so 170000 would be refused; in mode 2 it is 17:00:00. The name in the refusal changes
  // as well, from "Delay Time" to "Set Start Time".
  EXPECT_TRUE(f.Edit(120, "170000").accepted);
  EXPECT_EQ(f.config.StartParam, 170000);
  EXPECT_EQ(f.Edit(120, "240000").message, "Set Start Time: 240000 is outside 0 to 235959.");
  EXPECT_EQ(f.config.StartParam, 170000);
}

TEST(PaneEdit, ListChoices) {
  struct Case {
    ConfigFamily family;
    int id;
    const char* choice;
    int (*field)(const LoggerConfig&);
    int expected;
  };
  auto down = [](const LoggerConfig& c) -> int { return c.DownMode; };
  auto stop = [](const LoggerConfig& c) -> int { return c.StopMode; };
  auto alarm = [](const LoggerConfig& c) -> int { return c.AlarmSwitch; };
  auto lcd = [](const LoggerConfig& c) -> int { return c.LcdSwitch; };
  auto power = [](const LoggerConfig& c) -> int { return c.PowerMode; };
  auto unit = [](const LoggerConfig& c) -> int { return c.TemperatureUnit; };
  auto logStart = [](const LoggerConfig& c) -> int { return c.LogStartMode; };
  auto start = [](const LoggerConfig& c) -> int { return c.StartMode; };
  // The stored number is not the position in the list: "Off" is 0 for the alarm and 1 for the LCD.
  // The start mode goes to LogStartMode for KD21 and KD50 and to StartMode for PV9000, KD22-T2 and
  // PV270.
  const Case cases[] = {
      {ConfigFamily::KD21, 115, "Delete after downloading", down, 1},
      {ConfigFamily::KD21, 115, "Save always", down, 0},
      {ConfigFamily::KD21, 119, "Stop when full", stop, 1},
      {ConfigFamily::KD21, 119, "FIFO", stop, 0},
      {ConfigFamily::KD21, 123, "Off", alarm, 0},
      {ConfigFamily::KD21, 123, "On", alarm, 1},
      {ConfigFamily::KD21, 124, "Off", lcd, 1},
      {ConfigFamily::KD21, 124, "On", lcd, 0},
      {ConfigFamily::KD21, 125, "Save", power, 1},
      {ConfigFamily::KD21, 125, "Normal", power, 0},
      {ConfigFamily::KD10, 165, "F", unit, 0},
      {ConfigFamily::KD10, 165, "C", unit, 1},
      {ConfigFamily::KD21, 118, "Delay", logStart, 1},
      {ConfigFamily::KD21, 118, "No delay", logStart, 0},
      {ConfigFamily::KD50, 118, "Delay", logStart, 1},
      {ConfigFamily::PV9000, 118, "Delay", start, 1},
      {ConfigFamily::PV9000, 118, "No delay", start, 0},
      {ConfigFamily::KD22T2, 118, "Start Now", start, 0},
      {ConfigFamily::KD22T2, 118, "Delay Start", start, 1},
      {ConfigFamily::KD22T2, 118, "Timing Start", start, 2},
      {ConfigFamily::PV270, 118, "Button to Start", start, 0},
      {ConfigFamily::PV270, 118, "Delay to Start", start, 1},
      {ConfigFamily::PV270, 118, "Timing to Start", start, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " " + std::to_string(c.id) + " " + c.choice);
    Fixture f(c.family, 0, 2, 2);
    // Start from the opposite value so that a choice that stores nothing is noticed.
    f.config.DownMode = f.config.StopMode = f.config.AlarmSwitch = f.config.LcdSwitch = f.config.PowerMode =
        f.config.TemperatureUnit = f.config.LogStartMode = static_cast<std::uint8_t>(c.expected ? 0 : 1);
    // Kept apart from the fields above because this one can also expect 2. Expected values 1 and 2
    // start from 0, and an expected 0 starts from 1.
    f.config.StartMode = static_cast<std::uint8_t>(c.expected == 0 ? 1 : 0);
    f.Refresh();
    const Fixture::Edited r = f.Edit(c.id, c.choice);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(c.field(f.config), c.expected);
    EXPECT_EQ(f.Item(c.id).value, c.choice);
  }
}

TEST(PaneEdit, OffsetsReadAsDecimals) {
  struct Case {
    ConfigFamily family;
    int id;
    const char* text;
    float stored;
    const char* shown;
  };
  // KD21 and KD50 store tenths, so "2.3" becomes 23, while the others store the number as typed.
  // Reading stops at the first character that does not fit: "1,5" gives 1, "12abc" gives 12, and
  // "--3" or "abc" gives 0. The item is then rewritten in the family's own format, so "7" on the
  // PV260 shows as "  7".
  const Case cases[] = {
      {ConfigFamily::KD50, 151, "2.3", 23.0f, "2.3"},
      {ConfigFamily::KD50, 172, "-1.5", -15.0f, "-1.5"},
      {ConfigFamily::KD21, 152, "0.7", 7.0f, "0.7"},
      {ConfigFamily::KD21, 151, "abc", 0.0f, "0.0"},
      {ConfigFamily::KD40, 152, "1.5", 1.5f, "1.5"},
      {ConfigFamily::KD40, 152, "abc", 0.0f, "0.0"},
      {ConfigFamily::KD40, 153, "12abc", 12.0f, "12.0"},
      {ConfigFamily::KD40, 154, "  -0.3x", -0.3f, "-0.3"},
      {ConfigFamily::KD40, 151, "+3", 3.0f, "3.0"},
      {ConfigFamily::KD40, 151, "--3", 0.0f, "0.0"},
      {ConfigFamily::KD22T8, 172, ".5", 0.5f, "0.5"},
      {ConfigFamily::PV270, 152, "-100", -100.0f, "-100.0"},
      {ConfigFamily::KD10, 152, "1,5", 1.0f, "1.0"},
      {ConfigFamily::PV260, 151, "7", 7.0f, "  7"},
      {ConfigFamily::PV260, 151, "-12", -12.0f, "-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " " + std::to_string(c.id) + " '" + c.text + "'");
    // The password is needed because KD40 and KD22-T8 lock their offsets without it, and eight
    // channels make CH8 visible on the KD50.
    Fixture f(c.family, 0, 0x50, 8, true);
    // A value that no case expects, so that a stored 0 can be told from an edit that stored
    // nothing.
    f.config.Offset.fill(99.0f);
    f.Refresh();
    const Fixture::Edited r = f.Edit(c.id, c.text);
    EXPECT_TRUE(r.accepted);
    // Finds the channel that belongs to the item id; 172 gives index 7. The search has no bound,
    // so the ids in the table above have to be offset items.
    int ch = 0;
    while (kOffsets[ch] != c.id) ++ch;
    EXPECT_FLOAT_EQ(f.config.Offset[static_cast<std::size_t>(ch)], c.stored);
    EXPECT_EQ(f.Item(c.id).value, c.shown);
  }
}

TEST(PaneEdit, Pv270StartModeRemembersTheLastTypedDelayAndTime) {
  Fixture f(ConfigFamily::PV270, 2, 2, 2);
  f.config.StartMode = 1;
  f.Refresh();
  // This typed delay is what the pane has to bring back later, after the parameter has been used
  // for a start time.
  ASSERT_TRUE(f.Edit(120, "600").accepted);
  EXPECT_EQ(f.config.StartParam, 600);

  Fixture::Edited r = f.Edit(118, "Timing to Start");
  EXPECT_TRUE(r.accepted);
  // The delay item disappears and the time item appears, so the caller has more to redraw than the
  // edited item.
  EXPECT_TRUE(r.othersChanged);
  EXPECT_EQ(f.config.StartMode, 2);
  // Delay and time share StartParam. On a change of mode the pane puts in the last value typed for
  // the new mode, which is 0 when none has been; keeping the 600 would turn a number of seconds
  // into a clock time.
  EXPECT_EQ(f.config.StartParam, 0) << "no start time typed yet";
  EXPECT_TRUE(f.Item(120).hidden);
  EXPECT_FALSE(f.Item(249).hidden);
  EXPECT_EQ(f.Item(249).value, "0");

  ASSERT_TRUE(f.Edit(249, "170000").accepted);
  EXPECT_EQ(f.config.StartParam, 170000);

  r = f.Edit(118, "Delay to Start");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(f.config.StartMode, 1);
  EXPECT_EQ(f.config.StartParam, 600);
  EXPECT_FALSE(f.Item(120).hidden);
  EXPECT_TRUE(f.Item(249).hidden);
  EXPECT_EQ(f.Item(120).value, "600");

  // By now both values have been typed, so going back and forth restores 600 or 170000 without
  // typing them again.
  r = f.Edit(118, "Timing to Start");
  EXPECT_EQ(f.config.StartParam, 170000);

  r = f.Edit(118, "Button to Start");
  EXPECT_EQ(f.config.StartMode, 0);
  EXPECT_EQ(f.config.StartParam, 170000) << "a button start leaves the parameter";
  EXPECT_TRUE(f.Item(120).hidden);
  EXPECT_TRUE(f.Item(249).hidden);

  // A text that is not among the options is refused and the mode stays as it was.
  r = f.Edit(118, "Sometime");
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(f.config.StartMode, 0);
}

TEST(PaneEdit, Pv270MemoriesBelongToEachPaneAndStartAtZero) {
  Fixture f(ConfigFamily::PV270, 2, 2, 2);
  f.config.StartMode = 2;
  f.config.StartParam = 123456;  // read from the logger, not typed
  f.Refresh();
  // The value came from the logger and was never typed, so it does not count as remembered.
  // Changing to a delay gives 0, not 123456.
  ASSERT_TRUE(f.Edit(118, "Delay to Start").accepted);
  EXPECT_EQ(f.config.StartParam, 0);
}

TEST(PaneEdit, Kd22T2ModelIsCutAtTheModelField) {
  Fixture f(ConfigFamily::KD22T2, 16, 2, 2);
  SetBytes(f.config.ModelText, "OLDMODEL");
  // Sixteen characters for a field of eight: the first eight, "KD22-T2-", are kept and the edit
  // still counts as accepted.
  const Fixture::Edited r = f.Edit(108, "KD22-T2-EXTENDED");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.config.ModelText.data()), 8), "KD22-T2-");
  EXPECT_EQ(f.Item(108).value, "KD22-T2-");

  ASSERT_TRUE(f.Edit(108, "T2").accepted);
  // Compares the whole field, because the bytes behind "T2" must be zero and not what is left of
  // the longer model.
  const std::array<std::uint8_t, 8> expected{'T', '2', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(f.config.ModelText, expected);
}

TEST(PaneEdit, ChannelNamesAreCutAt16Bytes) {
  struct Case {
    ConfigFamily family;
    int id;
    int channel;
    const char* text;
    const char* stored;
  };
  // Covers an empty name, which is accepted, a name of exactly 16 bytes, which is kept whole, and
  // a longer one, which is cut after "A very long chan".
  const Case cases[] = {
      {ConfigFamily::KD22T2, 176, 0, "Inlet", "Inlet"},
      {ConfigFamily::KD22T2, 177, 1, "", ""},
      {ConfigFamily::KD22T8, 183, 7, "A very long channel name", "A very long chan"},
      {ConfigFamily::KD22T8, 178, 2, "Exactly sixteen!", "Exactly sixteen!"},
  };
  for (const Case& c : cases) {
    // Model 0x50 is one for which the KD22-T8 shows its channel names; with the names hidden the
    // edits would be refused.
    Fixture f(c.family, 0, 0x50, 8);
    f.Refresh();
    EXPECT_TRUE(f.Edit(c.id, c.text).accepted) << c.text;
    EXPECT_EQ(f.identity.ConfigChannelName[static_cast<std::size_t>(c.channel)], c.stored);
    EXPECT_EQ(f.Item(c.id).value, c.stored);
  }
}

// ---------------------------------------------------------------- text helpers

TEST(TextReaders, ReadInteger) {
  // Leading blanks and one sign are accepted, reading ends at the first character that is not a
  // digit, and no digits give 0. Values beyond 32 bits stop at the nearest end of the range and do
  // not wrap around. The lowest value is written as -2147483647 - 1 because 2147483648 alone does
  // not fit an int.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"42", 42},      {"  -17", -17},   {"+8", 8},          {"12abc", 12},
      {"abc", 0},      {"", 0},          {"-", 0},           {"3.9", 3},
      {"2147483647", 2147483647},        {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},  {"99999999999999999999", 2147483647},
      {"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReadInteger(text), expected) << text;
}

TEST(TextReaders, ReadDecimal) {
  // Unlike ReadInteger, this takes an exponent: "1e2" is 100. Trailing text such as a unit is
  // ignored, a lone or doubled sign gives 0, and a number too small to represent becomes 0.
  const std::pair<const char*, double> cases[] = {
      {"1.5", 1.5},   {" \t-2.25", -2.25}, {"+0.5", 0.5},  {"3.5kg", 3.5}, {".25", 0.25},
      {"1e2", 100.0}, {"abc", 0.0},        {"", 0.0},      {"-", 0.0},     {"+-1", 0.0},
      {"1e-400", 0.0},
  };
  for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(ReadDecimal(text), expected) << text;
  // Too large a number becomes an infinity with its sign kept, so it still falls outside any
  // finite range it is compared with.
  EXPECT_TRUE(std::isinf(ReadDecimal("1e400")));
  EXPECT_LT(ReadDecimal("-1e400"), 0.0);
}

TEST(TextReaders, FormatFixedLikePrintf) {
  struct Case {
    double value;
    int width;
    int precision;
    const char* expected;
  };
  // The width is a minimum: 5 is padded to "  5", while 1234.5 is printed in full despite a width
  // of 2. -0.05 gives "-0.1" because the nearest double lies slightly further from zero than the
  // decimal.
  const Case cases[] = {
      {1.5, 3, 1, "1.5"},      {5.0, 3, 0, "  5"},     {-5.0, 3, 0, " -5"},  {123.0, 3, 0, "123"},
      {0.125, 3, 3, "0.125"},  {2.91, 3, 2, "2.91"},   {-0.05, 2, 1, "-0.1"}, {1234.5, 2, 1, "1234.5"},
      {0.0, 3, 1, "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.width, c.precision), c.expected) << c.expected;
}

}  // namespace
}  // namespace datrel

namespace datrel {
namespace {

// datrel-cli's "config" prints each number the pane shows as the pane shows it, and takes it
// back the same way.
TEST(ConfigTexts, NumbersAsThePaneShowsThem) {
  struct Case {
    ConfigFamily family;
    int type;
    std::uint16_t model;
    std::uint32_t channels;
  } cases[] = {
      {ConfigFamily::PV608, 1, 2, 4},     {ConfigFamily::KD40, 13, 0, 4},   {ConfigFamily::PV270, 3, 0, 2},
      {ConfigFamily::GAS, 19, 0x39, 4},   {ConfigFamily::KD21, 21, 0x42, 3}, {ConfigFamily::KD50, 7, 1, 3},
      {ConfigFamily::KD50, 7, 0x61, 8},   {ConfigFamily::KD10, 5, 13, 2},   {ConfigFamily::PV9000, 4, 0, 1},
      {ConfigFamily::KD22T2, 16, 0, 2},   {ConfigFamily::KD22T8, 17, 0x51, 8}, {ConfigFamily::PV260, 18, 22, 1},
  };
  // Pane items and the field "config" prints them as.
  std::vector<std::pair<int, std::string>> fields = {
      {113, "SamplingInterval"}, {114, "LogInterval"}, {121, "LogCount"}, {122, "Capacity"},
      {155, "ManuCount"},        {174, "FireRate"},    {248, "AuxValue"}};
  // Builds the field names with their index, so kOffsets[4], item 169, is paired with "Offset[4]".
  for (std::size_t ch = 0; ch < 8; ++ch) fields.emplace_back(kOffsets[ch], "Offset[" + std::to_string(ch) + "]");
  for (std::size_t ch = 0; ch < 4; ++ch) {
    fields.emplace_back(kHigh[ch], "HighLimit[" + std::to_string(ch) + "]");
    fields.emplace_back(kLow[ch], "LowLimit[" + std::to_string(ch) + "]");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FamilyName(c.family)) + " model " + std::to_string(c.model));
    // Unlocked, so that the offsets which need the password are compared by an edit too and not
    // skipped as read-only.
    Fixture f(c.family, c.type, c.model, c.channels, true);
    LoggerConfig& cfg = f.config;
    // Each field gets a different number, so a printed field paired with the wrong item would show
    // up.
    cfg.SamplingInterval = 5;
    cfg.LogInterval = 300;
    cfg.LogCount = 1234;
    cfg.Capacity = 16000;
    cfg.ManuCount = 3;
    cfg.FireRate = 95;
    cfg.AuxValue = -17;
    for (std::size_t ch = 0; ch < 8; ++ch) {
      cfg.Offset[ch] = static_cast<float>(10 * (ch + 1));  // whole in every unit and format
      cfg.HighLimit[ch] = 40 + static_cast<std::int32_t>(ch);
      cfg.LowLimit[ch] = -5 - static_cast<std::int32_t>(ch);
    }
    f.Refresh();
    WriteContext write;
    write.loggerType = c.type;
    write.channelCount = c.channels;
    // The target tells the printing and the editing below which family and logger type they deal
    // with, so that they use the same units as the pane.
    const EditTarget target = EditTargetFor(c.family, write);
    const auto printed = ConfigFieldTexts(cfg, &target);
    // A field that is not printed is reported as a failure here. The empty text returned after
    // that lets the loop go on.
    const auto textOf = [&](const std::string& name) {
      for (const auto& [field, text] : printed) {
        if (field == name) return text;
      }
      ADD_FAILURE() << "no field " << name;
      return std::string();
    };
    int compared = 0;
    for (const auto& [id, name] : fields) {
      const PaneItem* item = f.pane.Find(id);
      // The list covers the items of all the families, so those this pane lacks, hides or leaves
      // empty are passed over.
      if (item == nullptr || item->hidden || item->value.empty()) continue;
      SCOPED_TRACE(item->caption + " / " + name);
      // Compares numbers and not texts, since the pane may pad or round to a fixed format: "  5"
      // and "5.0" are both 5.
      EXPECT_EQ(ReadDecimal(item->value), std::strtod(textOf(name).c_str(), nullptr)) << item->value;
      ++compared;
      if (name.rfind("Offset", 0) != 0 || item->readOnly) continue;
      // The pane's text typed into "config --set" lands where the pane's edit puts it.
      const std::string typed = item->kind == ItemKind::Number ? "-2" : "-2.5";
      // A copy that takes the command-line edit, while the pane's edit changes cfg, which is the
      // fixture's own record. Both start from the same values.
      LoggerConfig byCli = cfg;
      ASSERT_TRUE(ApplyConfigEdit(byCli, name + "=" + typed, &target).ok());
      ASSERT_TRUE(f.Edit(id, typed).accepted);
      // The digit follows "Offset[", which is seven characters long, so it is at index 7. This
      // works because the index has a single digit.
      const std::size_t ch = static_cast<std::size_t>(name[7] - '0');
      EXPECT_EQ(byCli.Offset[ch], cfg.Offset[ch]);
    }
    // Guards against a loop that skips nearly everything and passes without comparing. The PV260
    // pane has just five of the listed items, 113, 114, 121, 122 and 151, so there each one has to
    // be compared.
    EXPECT_GT(compared, 4);
  }
}

}  // namespace
}  // namespace datrel
