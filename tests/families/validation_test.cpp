/*
 * Runs tables of edited logger configurations through ValidateConfig and compares the exact
 * refusal text, then checks the plan SyncPlanFor returns for families, models and variants. A
 * validation row starts from a fresh record that MakeValid fills, its Edit breaks one or more
 * rules, and Refusal turns the resulting Status into an optional text. Edits are built by small
 * factories and chained by Both, Model and Variant, whose parts run in order. Expected strings
 * include numbering, spacing and line breaks, so a change of wording or of check order shows up
 * here. The sync plan test builds its own records and skips MakeValid.
 */
#include "families/configuration.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config/validation.h"

namespace datrel {
namespace {

using Edit = std::function<void(LoggerConfig&)>;

// One row of a validation table. The what text appears only when the comparison fails, so it
// should be enough to find the row by itself.
struct Case {
  const char* what;
  ConfigFamily family;
  Edit edit;
  // The whole refusal is compared, not a part of it, so a second failure that is listed
  // unexpectedly also fails the case.
  std::optional<std::string> expected;  // nullopt: every check passes
  // Channel count, hour and minute: {2, 17, 1} means two channels at 17:01. A row that leaves this
  // out runs with two channels at 12:00.
  ValidationContext context{2, 12, 0};
};

// A record that passes every family's checks; each case changes what it tests.
void MakeValid(LoggerConfig& c) {
  // 10 and 60 satisfy both kinds of order rule, the one that accepts equal intervals and the one
  // that wants the log interval strictly greater. 60 also clears the highest lower bound in these
  // tables, the 10 of some KD10 variants.
  c.SamplingInterval = 10;
  c.LogInterval = 60;
  c.StartDelay = 0;
  c.FireRate = 50;
  c.StartMode = 0;
  c.StartParam = 0;
  // Index 0 is checked as temperature and index 1 as humidity. 100 and 0 lie within -50 to 200, 80
  // and 20 within 0 to 100, and each low is strictly below its high, as the PV270 demands.
  c.HighLimit[0] = 100;
  c.LowLimit[0] = 0;
  c.HighLimit[1] = 80;
  c.LowLimit[1] = 20;
  c.Offset.fill(0.0f);
  // All channels get a name, because the KD22-T2 checks two names and the KD22-T8 models 0x50 and
  // 0x51 check up to the eighth. "CH1" is three bytes, well inside the 1 to 16 allowed.
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    c.identity.ConfigChannelName[i] = "CH" + std::to_string(i + 1);
  }
  // With this false the KD10 variants outside 10 and 40 do not look at the sampling interval.
  // Cases that need the comparison switch it on themselves.
  c.HasSamplingField = false;
}

// The text of a refused Write, nullopt for one that may be sent.
std::optional<std::string> Refusal(const Status& checked) {
  if (checked) return std::nullopt;
  // A non-fatal EXPECT is needed here: the ASSERT macros return without a value, which does not
  // compile in a function that returns one. A failure of another kind is reported and its text is
  // still compared.
  EXPECT_EQ(checked.kind(), FailureKind::Refused);
  return checked.text();
}

// Applies each case to its own record and goes on after a mismatch, so one run reports every
// failing row of a table.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    // Identity and configuration are built inside the loop, so a cleared name or a model code set
    // by one case cannot reach the next.
    LoggerIdentity identity;
    LoggerConfig config(identity);
    // This must run before the edit; the other way round it would overwrite the values under test.
    MakeValid(config);
    k.edit(config);
    // An empty optional equals only another empty one, so a case that should pass fails on any
    // refusal, and a case that should be refused fails when the check lets it through.
    EXPECT_EQ(Refusal(ValidateConfig(k.family, config, k.context)), k.expected) << k.what;
  }
}

// The sampling interval is eight bits wide, so out-of-range cases can go up to 255, such as 241 or
// 250. The log interval is 32 bits wide and can hold 86401 or 99999999.
Edit Intervals(std::uint8_t s, std::uint32_t l) {
  return [=](LoggerConfig& c) {
    c.SamplingInterval = s;
    c.LogInterval = l;
  };
}

// Runs a, then b, so b wins where both write the same field. The functions are captured by value
// because the arguments are usually temporaries that are gone when the case runs.
Edit Both(Edit a, Edit b) {
  return [=](LoggerConfig& c) {
    a(c);
    b(c);
  };
}

// Sets the model code before running the nested edit. KD22-T8 picks its rules by this code: 0x50
// checks names, 0x51 names and offsets, and the other codes tested here neither.
Edit Model(std::uint16_t code, Edit then = [](LoggerConfig&) {}) {
  return [=](LoggerConfig& c) {
    c.identity.ModelCode = code;
    then(c);
  };
}

// Works like Model, for the value by which KD10 picks its rules: 10 and 40 list all failures with
// a log minimum of 2, while the others tested use a minimum of 10.
Edit Variant(int variant, Edit then = [](LoggerConfig&) {}) {
  return [=](LoggerConfig& c) {
    c.DownloadVariant = variant;
    then(c);
  };
}

// Leaves the record as it was built: the valid one in RunCases, or a newly constructed one in the
// sync plan test.
const Edit kNothing = [](LoggerConfig&) {};

// These families report one failure, numbered 1, in the order refresh range, record range,
// interval order. Intervals(0, 0) breaks both ranges but yields the refresh text alone.
// Intervals(20, 10) passes both ranges and fails because 10 is below 20.
TEST(ValidateConfig, SetA_PV608AndKD40_FirstFailureAlone) {
  using F = ConfigFamily;
  const std::string refresh = "1. The refresh interval is invalid, and it must be in [1,240].";
  const std::string record = "1. The Record interval is invalid, and it must be in [1,86400].";
  const std::string order =
      "1. Invalid configuration. The Log interval must be more than that of Sampling interval.";
  // The range cases sit on the limits and one step past them. S 241 is paired with L 300 so that
  // the refresh range is the only rule broken.
  RunCases({
      {"valid", F::PV608, kNothing, std::nullopt},
      {"equal intervals allowed", F::PV608, Intervals(10, 10), std::nullopt},
      {"lowest", F::PV608, Intervals(1, 1), std::nullopt},
      {"highest", F::PV608, Intervals(240, 86400), std::nullopt},
      {"S 0", F::PV608, Intervals(0, 60), refresh},
      {"S 241", F::PV608, Intervals(241, 300), refresh},
      {"L 0", F::PV608, Intervals(1, 0), record},
      {"L 86401", F::PV608, Intervals(10, 86401), record},
      {"S above L", F::PV608, Intervals(20, 10), order},
      {"only the first failure", F::PV608, Intervals(0, 0), refresh},
      {"KD40 same checks", F::KD40, Intervals(20, 10), order},
      {"KD40 equal intervals", F::KD40, Intervals(10, 10), std::nullopt},
  });
}

// The log interval starts at 2 here instead of 1, and PV9000 checks the fire rate last. With fire
// rate 0 and Intervals(1, 1) both rules are broken, yet the record text is expected because L 1 is
// found first.
TEST(ValidateConfig, SetB_IntervalsAndFireRate) {
  using F = ConfigFamily;
  const std::string record = "1. The Record interval is invalid, and it must be in [2,86400].";
  const std::string fire = "1. Invalid configuration. Firerate must be in [1,100].";
  auto fireRate = [](std::uint8_t r) { return [=](LoggerConfig& c) { c.FireRate = r; }; };
  RunCases({
      {"valid", F::PV9000, kNothing, std::nullopt},
      {"L 1 refused", F::PV9000, Intervals(1, 1), record},
      {"L 2", F::PV9000, Intervals(1, 2), std::nullopt},
      {"L 86401", F::PV9000, Intervals(1, 86401), record},
      {"S 0", F::PV9000, Intervals(0, 60),
       "1. The refresh interval is invalid, and it must be in [1,240]."},
      {"S above L", F::PV9000, Intervals(30, 20),
       "1. Invalid configuration. The Log interval must be more than that of Sampling interval."},
      {"fire rate 0", F::PV9000, fireRate(0), fire},
      {"fire rate 1", F::PV9000, fireRate(1), std::nullopt},
      {"fire rate 100", F::PV9000, fireRate(100), std::nullopt},
      {"fire rate 101", F::PV9000, fireRate(101), fire},
      {"fire rate after intervals", F::PV9000, Both(fireRate(0), Intervals(1, 1)), record},
      {"no fire rate check on KD22-T2", F::KD22T2, fireRate(0), std::nullopt},
      {"KD22-T2 L 1", F::KD22T2, Intervals(1, 1), record},
      {"KD22-T8 0x50 L 1", F::KD22T8, Model(0x50, Intervals(1, 1)), record},
      {"KD22-T8 0x51 L 1", F::KD22T8, Model(0x51, Intervals(1, 1)), record},
  });
}

// Name and offset checks follow the interval checks and stop at the first failure. The edits take
// an index from 0, but the printed number depends on the family: index 0 reads channel-0 on
// KD22-T2 and channel-1 on KD22-T8.
TEST(ValidateConfig, SetB_ChannelNamesAndOffsets) {
  using F = ConfigFamily;
  auto name = [](std::size_t i, std::string text) {
    return [=](LoggerConfig& c) { c.identity.ConfigChannelName[i] = text; };
  };
  // Both ends, -100 and 100, are allowed. Not-a-number must be refused as well: comparisons with
  // it are false, so a check that only asks whether the value is below -100 or above 100 would
  // accept it.
  auto offset = [](std::size_t i, float v) { return [=](LoggerConfig& c) { c.Offset[i] = v; }; };
  // Takes the number as printed, not the array index. The two spaces before "is" belong to the
  // compared text.
  auto nameText = [](int n) {
    return "channel-" + std::to_string(n) +
           ". Invalid configuration.The channel name  is invalid, and it must be in [1,16] Byte";
  };
  auto offsetText = [](int n) {
    return "channel-" + std::to_string(n) +
           ". Invalid configuration.The channel offset  is invalid, and it must be in [-100,100]";
  };
  // Six three-byte characters: 6 letters but 18 bytes.
  std::string eighteenBytes;
  for (int i = 0; i < 6; ++i) eighteenBytes += "\xE6\xB8\xA9";
  // Two rows fix the order of checking. Name 1 is cleared before name 0, yet 0 is reported, so
  // channel order decides and not edit order. On 0x51, a bad first offset with an empty eighth
  // name reports channel 8, so all names come before the offsets.
  RunCases({
      {"T2 empty first name counted from 0", F::KD22T2, name(0, ""), nameText(0)},
      {"T2 17-byte second name", F::KD22T2, name(1, std::string(17, 'a')), nameText(1)},
      {"T2 16-byte name", F::KD22T2, name(1, std::string(16, 'a')), std::nullopt},
      {"T2 one byte name", F::KD22T2, name(0, "a"), std::nullopt},
      {"T2 length in bytes", F::KD22T2, name(0, eighteenBytes), nameText(0)},
      {"T2 checks two names only", F::KD22T2, name(2, ""), std::nullopt},
      {"T2 names after intervals", F::KD22T2, Both(name(0, ""), Intervals(0, 60)),
       "1. The refresh interval is invalid, and it must be in [1,240]."},
      {"T2 first failing name", F::KD22T2, Both(name(1, ""), name(0, "")), nameText(0)},
      {"PV9000 has no names", F::PV9000, name(0, ""), std::nullopt},
      {"T8 0x50 empty first name counted from 1", F::KD22T8, Model(0x50, name(0, "")),
       nameText(1)},
      {"T8 0x50 eighth name", F::KD22T8, Model(0x50, name(7, std::string(17, 'x'))), nameText(8)},
      {"T8 0x50 no offset check", F::KD22T8, Model(0x50, offset(2, 100.5f)), std::nullopt},
      {"T8 0x51 empty first name", F::KD22T8, Model(0x51, name(0, "")), nameText(1)},
      {"T8 0x51 offset 3", F::KD22T8, Model(0x51, offset(2, 100.5f)), offsetText(3)},
      {"T8 0x51 offset -100.5", F::KD22T8, Model(0x51, offset(7, -100.5f)), offsetText(8)},
      {"T8 0x51 offset 100", F::KD22T8, Model(0x51, offset(0, 100.0f)), std::nullopt},
      {"T8 0x51 offset -100", F::KD22T8, Model(0x51, offset(0, -100.0f)), std::nullopt},
      {"T8 0x51 offset 100.01", F::KD22T8, Model(0x51, offset(0, 100.01f)), offsetText(1)},
      {"T8 0x51 offset not a number", F::KD22T8,
       Model(0x51, offset(4, std::numeric_limits<float>::quiet_NaN())), offsetText(5)},
      {"T8 0x51 names before offsets", F::KD22T8, Model(0x51, Both(offset(0, 200), name(7, ""))),
       nameText(8)},
  });
}

// For these models one text covers both the interval order and the log range of 2 to 86400.
// Intervals(10, 10) passes, so equality is fine, while Intervals(1, 1) is refused because 1 is
// below 2.
TEST(ValidateConfig, SetC_KD22T8OtherModels) {
  using F = ConfigFamily;
  const std::string order =
      "1. Invalid configuration. The Log interval must be more than that of Sampling interval.";
  RunCases({
      {"valid", F::KD22T8, Model(0x52), std::nullopt},
      {"equal intervals", F::KD22T8, Model(0x52, Intervals(10, 10)), std::nullopt},
      {"S 0", F::KD22T8, Model(0, Intervals(0, 60)),
       "1. The refresh interval is invalid, and it must be in [1,240]."},
      {"S 241", F::KD22T8, Model(0, Intervals(241, 300)),
       "1. The refresh interval is invalid, and it must be in [1,240]."},
      {"L below S", F::KD22T8, Model(0x52, Intervals(10, 9)), order},
      {"L 1", F::KD22T8, Model(0x52, Intervals(1, 1)), order},
      {"L 2", F::KD22T8, Model(0x52, Intervals(1, 2)), std::nullopt},
      {"L 86401", F::KD22T8, Model(0x52, Intervals(1, 86401)), order},
      {"no names checked", F::KD22T8,
       Model(0x52, [](LoggerConfig& c) { c.identity.ConfigChannelName[0].clear(); }),
       std::nullopt},
  });
}

TEST(ValidateConfig, SetD_KD21KD50GasListed) {
  using F = ConfigFamily;
  // The delay is signed, so a negative value reaches the check as it is and does not wrap to a
  // large positive one.
  auto delay = [](std::int32_t d) { return [=](LoggerConfig& c) { c.StartDelay = d; }; };
  const std::string head = "Configuration is invalid.";
  RunCases({
      {"valid", F::KD21, kNothing, std::nullopt},
      {"equal intervals fail", F::KD21, Intervals(10, 10),
       head + "\r\n1. Log interval must be more than Sampling interval."},
      {"KD50 equal intervals", F::KD50, Intervals(10, 10),
       head + "\r\n1. Log interval must be more than Sampling interval."},
      {"GAS equal intervals", F::GAS, Intervals(10, 10),
       head + "\r\n1. Log interval must be more than Sampling interval."},
      {"S 0 and L 1", F::KD21, Intervals(0, 1),
       head + "\r\n1. Sampling interval is invalid, and it must be between 1 and 240." +
           "\r\n2. Log interval must be between 2 and 86400."},
      {"L 86401", F::GAS, Intervals(10, 86401),
       head + "\r\n1. Log interval must be between 2 and 86400."},
      {"L 2 above S 1", F::KD50, Intervals(1, 2), std::nullopt},
      {"delay -1", F::KD50, delay(-1), head + "\r\n1. Delay time must be between 0 and 43200."},
      {"delay 43201", F::KD21, delay(43201),
       head + "\r\n1. Delay time must be between 0 and 43200."},
      {"delay 43200", F::KD21, delay(43200), std::nullopt},
      {"every check fails", F::KD21, Both(Intervals(250, 1), delay(-1)),
       head + "\r\n1. Sampling interval is invalid, and it must be between 1 and 240." +
           "\r\n2. Log interval must be more than Sampling interval." +
           "\r\n3. Log interval must be between 2 and 86400." +
           "\r\n4. Delay time must be between 0 and 43200."},
  });
}

// All failures are listed here as well, but equal intervals pass and the record range comes before
// the order rule. Intervals(241, 1) breaks all three: 241 is above 240, 1 is below 2, and 1 is
// below 241.
TEST(ValidateConfig, SetE_KD10Variants10And40Listed) {
  using F = ConfigFamily;
  const std::string head = "Configuration is invalid.";
  RunCases({
      {"valid", F::KD10, Variant(10), std::nullopt},
      {"equal intervals allowed", F::KD10, Variant(40, Intervals(10, 10)), std::nullopt},
      {"S 0", F::KD10, Variant(10, Intervals(0, 60)),
       head + "\r\n1. Sampling interval is invalid, and it must be between 1 and 240."},
      {"L 1", F::KD10, Variant(40, Intervals(1, 1)),
       head + "\r\n1. The Record interval is invalid, and it must be in [2,86400]."},
      {"L below S", F::KD10, Variant(10, Intervals(20, 10)),
       head +
           "\r\n1. Invalid configuration. The Log interval must be more than that of Sampling "
           "interval."},
      {"three lines", F::KD10, Variant(10, Intervals(241, 1)),
       head + "\r\n1. Sampling interval is invalid, and it must be between 1 and 240." +
           "\r\n2. The Record interval is invalid, and it must be in [2,86400]." +
           "\r\n3. Invalid configuration. The Log interval must be more than that of Sampling "
           "interval."},
      // L 5 is fine here: the [10,86400] rule belongs to the other variants.
      {"L 5", F::KD10, Variant(10, Intervals(1, 5)), std::nullopt},
  });
}

// Only the first failure is reported. A record range failure has the heading line for variants 20
// and 30 but not for 0 and 50, while the order text has no heading for any variant tested. With S
// 30 and L 5 on variant 30, L is below 10, so the range text ends the check before the order is
// compared.
TEST(ValidateConfig, SetF_KD10OtherVariants) {
  using F = ConfigFamily;
  // Turns on the interval order check. Without it S 200 with L 20 passes.
  auto sampled = [](LoggerConfig& c) { c.HasSamplingField = true; };
  const std::string order =
      "1. Invalid configuration. The Log interval must be more than that of Sampling interval.";
  RunCases({
      {"variant 20 L 5", F::KD10, Variant(20, Intervals(1, 5)),
       "Configuration is invalid.\r\n1. The Record interval is invalid, and it must be in "
       "[10,86400]."},
      {"variant 30 L 86401", F::KD10, Variant(30, Intervals(1, 86401)),
       "Configuration is invalid.\r\n1. The Record interval is invalid, and it must be in "
       "[10,86400]."},
      {"variant 0 L 5", F::KD10, Variant(0, Intervals(1, 5)),
       "1. The Record interval is invalid, and it must be in [10,86400]."},
      {"variant 50 L 9", F::KD10, Variant(50, Intervals(1, 9)),
       "1. The Record interval is invalid, and it must be in [10,86400]."},
      {"variant 20 L 10", F::KD10, Variant(20, Intervals(1, 10)), std::nullopt},
      {"variant 0 L 86400", F::KD10, Variant(0, Intervals(1, 86400)), std::nullopt},
      {"S ignored without its field", F::KD10, Variant(20, Intervals(200, 20)), std::nullopt},
      {"sampled L below S, variant 20", F::KD10, Variant(20, Both(sampled, Intervals(30, 20))),
       order},
      {"sampled L below S, variant 0", F::KD10, Variant(0, Both(sampled, Intervals(30, 20))),
       order},
      {"sampled equal intervals", F::KD10, Variant(0, Both(sampled, Intervals(20, 20))),
       std::nullopt},
      {"first failure alone", F::KD10, Variant(30, Both(sampled, Intervals(30, 5))),
       "Configuration is invalid.\r\n1. The Record interval is invalid, and it must be in "
       "[10,86400]."},
  });
}

// PV270 lists all failures under one heading: the limits come before the intervals, and the log
// range is checked after the interval order. Limits of 201 and 201 give three lines, since both
// exceed 200 and the low is not less than the high.
TEST(ValidateConfig, SetP_PV270Listed) {
  using F = ConfigFamily;
  const std::string head = "Configuration is invalid.";
  // Channel 0 selects the temperature limits and channel 1 the humidity limits. The humidity order
  // is compared only when the context has two channels, which the oneChannel row shows.
  auto limits = [](std::size_t ch, std::int32_t high, std::int32_t low) {
    return [=](LoggerConfig& c) {
      c.HighLimit[ch] = high;
      c.LowLimit[ch] = low;
    };
  };
  auto offset = [](std::size_t i, float v) { return [=](LoggerConfig& c) { c.Offset[i] = v; }; };
  // The mode decides how the parameter is read: 0 ignores it, 1 takes it as a delay, and 2 takes
  // it as a time of day written as HHMMSS digits, so 170159 is 17:01:59.
  auto start = [](std::uint8_t mode, std::int32_t param) {
    return [=](LoggerConfig& c) {
      c.StartMode = mode;
      c.StartParam = param;
    };
  };
  // The contexts carry no seconds, so the current time counts as the start of its minute. At 17:01
  // the comparison value is 170100: 170000 lies before it and is refused, 170159 lies after it and
  // passes. At 17:00 a start of 170000 is equal and passes.
  const ValidationContext oneChannel{1, 12, 0};
  const ValidationContext at1700{2, 17, 0};
  const ValidationContext at1701{2, 17, 1};
  const ValidationContext at1659{2, 16, 59};
  const ValidationContext at1800{2, 18, 0};
  const std::string passed = head + "\r\n1. Set Start Time need exceed current time.";
  const std::string delay =
      head + "\r\n1. Delay time is invalid, and it must be between 1 and 43200.";
  RunCases({
      {"valid", F::PV270, kNothing, std::nullopt},
      {"temperature limits at their ends", F::PV270, limits(0, 200, -50), std::nullopt},
      {"high 201", F::PV270, limits(0, 201, 0),
       head + "\r\n1. Temperature High Limit from -50 to 200."},
      {"low -51", F::PV270, limits(0, 100, -51),
       head + "\r\n1. Temperature Low Limit from -50 to 200."},
      {"CH1 offset 100.5", F::PV270, offset(0, 100.5f),
       head + "\r\n1. CH1  offset from -100 to 100."},
      {"CH2 offset -100.5", F::PV270, offset(1, -100.5f),
       head + "\r\n1. CH2 offset from -100 to 100."},
      {"offsets at their ends", F::PV270, Both(offset(0, -100.0f), offset(1, 100.0f)),
       std::nullopt},
      {"humidity high 101", F::PV270, limits(1, 101, 20),
       head + "\r\n1. Humidity High Limit from 0 to 100."},
      {"humidity low -1", F::PV270, limits(1, 80, -1),
       head + "\r\n1. Humidity Low Limit from 0 to 100."},
      {"humidity limits at their ends", F::PV270, limits(1, 100, 0), std::nullopt},
      {"temperature low equals high", F::PV270, limits(0, 50, 50),
       head + "\r\n1. Temperature Low Limit need Less than Temperature High Limit."},
      {"humidity low equals high", F::PV270, limits(1, 50, 50),
       head + "\r\n1. Humidity Low Limit need Less than Humidity High Limit."},
      {"humidity order ignored with one channel", F::PV270, limits(1, 50, 50), std::nullopt,
       oneChannel},
      {"numbered in order of failure", F::PV270, limits(0, 201, 201),
       head + "\r\n1. Temperature High Limit from -50 to 200." +
           "\r\n2. Temperature Low Limit from -50 to 200." +
           "\r\n3. Temperature Low Limit need Less than Temperature High Limit."},
      {"S 0 and L 0", F::PV270, Intervals(0, 0),
       head + "\r\n1. Sampling interval is invalid, and it must be between 1 and 240." +
           "\r\n2. Log interval must be more than Sampling interval." +
           "\r\n3. Log interval must be between 2 and 86400."},
      // L 1 is greater than S 0, so the order check passes and the range line becomes 2.
      {"S 0 and L 1", F::PV270, Intervals(0, 1),
       head + "\r\n1. Sampling interval is invalid, and it must be between 1 and 240." +
           "\r\n2. Log interval must be between 2 and 86400."},
      {"equal intervals", F::PV270, Intervals(10, 10),
       head + "\r\n1. Log interval must be more than Sampling interval."},
      {"limits and intervals together", F::PV270, Both(limits(0, 201, 0), Intervals(10, 10)),
       head + "\r\n1. Temperature High Limit from -50 to 200." +
           "\r\n2. Log interval must be more than Sampling interval."},
      {"delay 0 accepted", F::PV270, start(1, 0), std::nullopt},
      {"delay 43200", F::PV270, start(1, 43200), std::nullopt},
      {"delay 43201", F::PV270, start(1, 43201), delay},
      {"delay -1", F::PV270, start(1, -1), delay},
      {"button start ignores the parameter", F::PV270, start(0, -1), std::nullopt},
      {"negative start time", F::PV270, start(2, -1),
       head + "\r\n1. Set Start Time is invalid.it can't be negative"},
      {"start 17:00 at 17:00 (PC seconds not compared)", F::PV270, start(2, 170000), std::nullopt,
       at1700},
      {"start 17:00 at 17:01", F::PV270, start(2, 170000), passed, at1701},
      {"start 17:00 at 18:00", F::PV270, start(2, 170000), passed, at1800},
      {"start 17:00 at 16:59", F::PV270, start(2, 170000), std::nullopt, at1659},
      {"start 17:01:59 at 17:01", F::PV270, start(2, 170159), std::nullopt, at1701},
      {"start 16:59 at 17:00", F::PV270, start(2, 165900), passed, at1700},
  });
}

// The PV260 has none of the family checks; only the numbers its frame carries must lie in
// their ranges.
TEST(ValidateConfig, PV260ChecksOnlyTheRangesOfWhatItSends) {
  // Each value here would fail a check of some other family. The offset of 500 passes because only
  // the range -3276.8 to 3276.7 applies, and the log interval keeps its valid 60 until a case
  // changes it.
  const Edit unchecked = [](LoggerConfig& c) {
    c.SamplingInterval = 0;
    c.StartDelay = -5;
    c.identity.ConfigChannelName[0].clear();
    c.Offset[0] = 500.0f;
  };
  RunCases({
      {"nothing it sends", ConfigFamily::PV260, unchecked, std::nullopt},
      {"interval", ConfigFamily::PV260, Both(unchecked, Intervals(0, 0)),
       "Logging Interval: 0 is outside 2 to 86400."},
  });
}

// The range check comes after the family's checks: a value they catch keeps their text.
TEST(ValidateConfig, RangesAfterTheFamilysOwnChecks) {
  // 99999999 breaks the family's own log rule as well as the final range, and the family's text is
  // the one expected. A low limit of -40000 on PV608 gets past the family's checks and is caught
  // only by the final range, which names index 2 as CH3.
  RunCases({
      {"PV608 interval: the family's text", ConfigFamily::PV608, Intervals(10, 99999999),
       "1. The Record interval is invalid, and it must be in [1,86400]."},
      {"KD50 interval: the family's list", ConfigFamily::KD50, Intervals(10, 99999999),
       "Configuration is invalid.\r\n1. Log interval must be between 2 and 86400."},
      {"PV608 limit the checks let through", ConfigFamily::PV608,
       [](LoggerConfig& c) { c.LowLimit[2] = -40000; }, "CH3 Low: -40000 is outside -32768 to 32767."},
      {"every value outside, a line each", ConfigFamily::PV260,
       [](LoggerConfig& c) {
         // Two values out of range give two lines joined by a line break, without the heading or
         // numbers of the family lists.
         c.LogInterval = 1;
         c.Offset[1] = 3276.8f;
       },
       "Logging Interval: 1 is outside 2 to 86400.\r\nCH2 Offset: 3276.8 is outside -3276.8 to 3276.7."},
      {"the edges pass", ConfigFamily::PV260,
       [](LoggerConfig& c) {
         // Both ends are inclusive. As a float, -3276.8 is stored as about -3276.80005, so
         // comparing it unrounded with the double -3276.8 would refuse a valid edge.
         c.LogInterval = 86400;
         c.Offset[0] = -3276.8f;
         c.Offset[2] = 3276.7f;
       },
       std::nullopt},
  });
}

// Checks the question, pending value, stage flag, timer and prompt of each plan. PV270, KD22-T2
// and PV9000 share the texts for a new configuration and pending 0x56, but PV9000 keeps the 2600
// timer, and only PV270 sets the sync stage.
TEST(SyncPlanFor, EveryFamilysRow) {
  using F = ConfigFamily;
  const std::string ask = "Synchronize the configuration to the logger?";
  const std::string askNew = "Are you sure to set new configuration to the logger?";
  // The leading line break is part of the expected question.
  const std::string askSure = "\r\nAre you sure to synchronize the configuration to the logger?";
  const std::string prompt = "Synchronizing the configuration to the logger...";
  const std::string promptNew = "Begin to set new configuration to the logger...";
  struct Row {
    const char* what;
    F family;
    Edit edit;
    std::string question;
    // No value and zero are different results: PV608 expects an empty optional, KD21 expects one
    // that holds 0.
    std::optional<std::uint8_t> pending;
    bool syncStage;
    int timer;
    std::string prompt;
  };
  // KD22-T8, KD50 and KD10 appear with several codes or variants, and each family expects the same
  // plan for all of them, although validation treats some of these differently.
  const Row rows[] = {
      {"PV608", F::PV608, kNothing, ask, std::nullopt, false, 2600, prompt},
      {"KD40", F::KD40, kNothing, ask, std::nullopt, false, 2600, prompt},
      {"PV270", F::PV270, kNothing, askNew, 0x56, true, 3900, promptNew},
      {"KD22-T2", F::KD22T2, kNothing, askNew, 0x56, false, 3900, promptNew},
      {"PV9000", F::PV9000, kNothing, askNew, 0x56, false, 2600, promptNew},
      {"KD22-T8 other", F::KD22T8, Model(0x52), ask, std::nullopt, false, 2600, prompt},
      {"KD22-T8 0x50", F::KD22T8, Model(0x50), ask, std::nullopt, false, 2600, prompt},
      {"KD22-T8 0x51", F::KD22T8, Model(0x51), ask, std::nullopt, false, 2600, prompt},
      {"KD21", F::KD21, kNothing, askSure, 0, false, 2600, prompt},
      {"KD50", F::KD50, Model(0x40), askSure, 0, false, 2600, prompt},
      {"KD50 0x61", F::KD50, Model(0x61), askSure, 0, false, 2600, prompt},
      {"GAS", F::GAS, kNothing, askSure, 0, false, 2600, prompt},
      {"KD10 variant 10", F::KD10, Variant(10), askSure, 0, false, 2600, prompt},
      {"KD10 variant 20", F::KD10, Variant(20), askSure, 0, false, 2600, prompt},
      {"KD10 variant 30", F::KD10, Variant(30), askSure, 0, false, 2600, prompt},
      {"KD10 variant 40", F::KD10, Variant(40), askSure, 0, false, 2600, prompt},
      {"KD10 other", F::KD10, Variant(0), askSure, 0, false, 2600, prompt},
      {"PV260", F::PV260, kNothing, askSure, 0, false, 2600, prompt},
  };
  for (const Row& r : rows) {
    // The record is not made valid first, because the plan is asked for without validating. Apart
    // from the model code or variant set by the edit, it stays as constructed.
    LoggerIdentity identity;
    LoggerConfig config(identity);
    r.edit(config);
    const SyncPlan plan = SyncPlanFor(r.family, config);
    EXPECT_EQ(plan.question, r.question) << r.what;
    EXPECT_EQ(plan.pending, r.pending) << r.what;
    EXPECT_EQ(plan.setsSyncStage, r.syncStage) << r.what;
    EXPECT_EQ(plan.commandTimerMs, r.timer) << r.what;
    EXPECT_EQ(plan.prompt, r.prompt) << r.what;
  }
}

}  // namespace
}  // namespace datrel
