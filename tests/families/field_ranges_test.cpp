/*
 * Checks which numbers a logger field accepts and the exact sentence that refuses the rest. A
 * table of cases goes through RangeOf, which picks the bounds for a family, configuration,
 * context, field and index, and then through CheckRange, which compares the value and words the
 * refusal around the typed text. Two further tests hand CheckRange a FieldRange built in place, so
 * they need no logger. The last two cover CarriedNumbers, which lists the fields a frame holds,
 * and ApplyConfigEdit, which reaches the same wording from a textual edit.
 */
#include "families/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/field_ranges.h"

namespace datrel {
namespace {

using N = NumberField;
using F = ConfigFamily;

// The logger a range is asked for.
struct Logger {
  F family;
  int type;
  // Model, start mode and variant reach RangeOf through the configuration that Check fills in,
  // whereas type travels in the WriteContext. A logger that leaves them out is tested with zeros.
  std::uint16_t model = 0;
  std::uint8_t startMode = 0;
  int variant = 0;
};

struct Case {
  Logger logger;
  N field;
  // Counted from zero, while the refusal counts channels from one: index 1 is reported as CH2.
  std::size_t index;
  // The number compared, kept apart from typed, the text quoted back. They can differ: -3276.8f
  // widens to about -3276.80005 as a double, yet the message must show what was entered.
  double value;
  const char* typed;
  std::optional<std::string> expected;  // nullopt: inside
};

// The text of a refused value, nullopt for one inside.
std::optional<std::string> Refusal(const Status& checked) {
  // A success becomes nullopt rather than an empty string, so an accepted value can't be confused
  // with a refusal that has no text.
  if (checked) return std::nullopt;
  EXPECT_EQ(checked.kind(), FailureKind::Refused);
  return checked.text();
}

// Builds a fresh identity and configuration for each case, so no setting leaks from one row to the
// next. The channel count is fixed at 4, yet the KD22T8 and gas rows ask for index 7 and index 4
// and still expect a per-channel range.
std::optional<std::string> Check(const Case& c) {
  LoggerIdentity identity;
  LoggerConfig config(identity);
  // Set after config was built from identity. The model has no other way to RangeOf, so rows that
  // depend on it, such as model 0x36 with offsets up to 327.67 instead of 3276.7, need config to
  // see this later write.
  identity.ModelCode = c.logger.model;
  config.StartMode = c.logger.startMode;
  config.DownloadVariant = c.logger.variant;
  WriteContext context;
  context.loggerType = c.logger.type;
  context.channelCount = 4;
  return Refusal(CheckRange(RangeOf(c.logger.family, config, context, c.field, c.index), c.value, c.typed));
}

// In, at the edges, just out, negative and huge, over every family's frame.
TEST(FieldRanges, EveryFamilysNumbers) {
  const Logger pv608{F::PV608, 1, 2};
  const Logger pv608m36{F::PV608, 1, 0x36};
  const Logger kd40{F::KD40, 13};
  // The three PV270 loggers differ only in start mode, which decides how StartParam is bounded:
  // mode 1 gives a delay of 0 to 43200, mode 2 a start time of 0 to 235959, and mode 0 accepts
  // even -2147483648.
  const Logger pv270{F::PV270, 2};
  const Logger pv270Delay{F::PV270, 2, 0, 1};
  const Logger pv270Timed{F::PV270, 2, 0, 2};
  const Logger gas46{F::GAS, 19, 0x46};
  const Logger gas41{F::GAS, 19, 0x41};
  const Logger kd21m30{F::KD21, 21, 0x30};
  const Logger kd50m4C{F::KD50, 7, 0x4C};
  const Logger kd10E{F::KD10, 5, 0, 0, kVariantE};
  const Logger pv9000{F::PV9000, 4};
  const Logger kd22t2{F::KD22T2, 16};
  const Logger kd22t8m51{F::KD22T8, 17, 0x51};
  const Logger pv260{F::PV260, 18, 22};
  // Bounds are inclusive, so many rows come in pairs, one on the edge and one just past it. Scaled
  // 16-bit fields explain the odd bounds: 32767 / 1000 gives offsets up to 32.767, and a
  // whole-number limit stops at 32 because 33 × 1000 = 33000 no longer fits. The f suffix matters:
  // -3276.8f as a double lies slightly below -3276.8, so a plain double comparison would refuse
  // the edge itself.
  const Case cases[] = {
      // Intervals: the panes' hints; the PV608 and KD40 take an interval of 1.
      {pv608, N::SamplingInterval, 0, 1, "1", std::nullopt},
      {pv608, N::SamplingInterval, 0, 240, "240", std::nullopt},
      {pv608, N::SamplingInterval, 0, 0, "0", "Sampling Interval: 0 is outside 1 to 240."},
      {pv608, N::SamplingInterval, 0, 241, "241", "Sampling Interval: 241 is outside 1 to 240."},
      {pv608, N::LogInterval, 0, 1, "1", std::nullopt},
      {kd40, N::LogInterval, 0, 1, "1", std::nullopt},
      {pv608, N::LogInterval, 0, 86401, "86401", "Logging Interval: 86401 is outside 1 to 86400."},
      {pv260, N::LogInterval, 0, 2, "2", std::nullopt},
      {pv260, N::LogInterval, 0, 86400, "86400", std::nullopt},
      {pv260, N::LogInterval, 0, 1, "1", "Logging Interval: 1 is outside 2 to 86400."},
      {pv260, N::LogInterval, 0, -5, "-5", "Logging Interval: -5 is outside 2 to 86400."},
      {pv260, N::LogInterval, 0, 99999999, "99999999", "Logging Interval: 99999999 is outside 2 to 86400."},
      {pv260, N::LogInterval, 0, 1e12, "1000000000000",
       "Logging Interval: 1000000000000 is outside 2 to 86400."},
      // The PV260 frame carries no sampling interval; the pane's hint still holds.
      {pv260, N::SamplingInterval, 0, 300, "300", "Sampling Interval: 300 is outside 1 to 240."},
      // Limits: 32 bits, 16 bits, a byte of either sign, 16 bits of thousandths.
      {pv608, N::HighLimit, 0, 2147483647.0, "2147483647", std::nullopt},
      {pv608, N::HighLimit, 0, 2147483648.0, "2147483648",
       "CH1 High: 2147483648 is outside -2147483648 to 2147483647."},
      {pv608, N::HighLimit, 1, -32768, "-32768", std::nullopt},
      {pv608, N::HighLimit, 1, 32767, "32767", std::nullopt},
      {pv608, N::LowLimit, 1, -32769, "-32769", "CH2 Low: -32769 is outside -32768 to 32767."},
      {pv270, N::HighLimit, 0, -128, "-128", std::nullopt},
      {pv270, N::HighLimit, 0, 255, "255", std::nullopt},
      {pv270, N::LowLimit, 1, -129, "-129", "CH2 Low: -129 is outside -128 to 255."},
      {kd22t2, N::HighLimit, 1, 256, "256", "CH2 High: 256 is outside -128 to 255."},
      {gas46, N::HighLimit, 2, 32, "32", std::nullopt},
      {gas46, N::LowLimit, 4, -33, "-33", "CH5 Low: -33 is outside -32 to 32."},
      {gas46, N::HighLimit, 0, 3277, "3277", "CH1 High: 3277 is outside -3276 to 3276."},
      {kd21m30, N::HighLimit, 0, 32768, "32768", "CH1 High: 32768 is outside -32768 to 32767."},
      // Offsets: by the frame's scale; a float compares at float precision.
      {pv608, N::Offset, 0, -3276.8f, "-3276.8", std::nullopt},
      {pv608, N::Offset, 3, 3276.7f, "3276.7", std::nullopt},
      {pv608, N::Offset, 0, 3276.8f, "3276.8", "CH1 Offset: 3276.8 is outside -3276.8 to 3276.7."},
      {pv608m36, N::Offset, 1, 327.67f, "327.67", std::nullopt},
      {pv608m36, N::Offset, 1, 327.68f, "327.68", "CH2 Offset: 327.68 is outside -327.68 to 327.67."},
      {gas41, N::Offset, 0, -327.69f, "-327.69", "CH1 Offset: -327.69 is outside -327.68 to 327.67."},
      {gas46, N::Offset, 4, 32.767f, "32.767", std::nullopt},
      {gas46, N::Offset, 4, 32.768f, "32.768", "CH5 Offset: 32.768 is outside -32.768 to 32.767."},
      {kd21m30, N::Offset, 2, 255, "255", std::nullopt},
      {kd21m30, N::Offset, 2, -1, "-1", "CH3 Offset: -1 is outside 0 to 255."},
      {pv9000, N::Offset, 0, -3276.9f, "-3276.9", "CH1 Offset: -3276.9 is outside -3276.8 to 3276.7."},
      {kd22t8m51, N::Offset, 7, 5000, "5000", "CH8 Offset: 5000 is outside -3276.8 to 3276.7."},
      // Delays and start times: seconds for a delayed start, hhmmss for a timed one.
      {kd50m4C, N::StartDelay, 0, 43200, "43200", std::nullopt},
      {kd50m4C, N::StartDelay, 0, -1, "-1", "Delay Time: -1 is outside 0 to 43200."},
      {pv270Delay, N::StartParam, 0, 43201, "43201", "Delay Time: 43201 is outside 0 to 43200."},
      {pv270Timed, N::StartParam, 0, 235959, "235959", std::nullopt},
      {pv270Timed, N::StartParam, 0, 240000, "240000", "Set Start Time: 240000 is outside 0 to 235959."},
      {pv270Timed, N::StartParam, 0, -1, "-1", "Set Start Time: -1 is outside 0 to 235959."},
      {pv270, N::StartParam, 0, -2147483648.0, "-2147483648", std::nullopt},
      {kd10E, N::StartParam, 0, 2147483648.0, "2147483648",
       "Delay Time: 2147483648 is outside -2147483648 to 2147483647."},
      // Bytes and words.
      {pv9000, N::FireRate, 0, 255, "255", std::nullopt},
      {pv9000, N::FireRate, 0, 256, "256", "Firerate: 256 is outside 0 to 255."},
      {kd22t8m51, N::TemperatureUnit, 0, -1, "-1", "Temperature Type: -1 is outside 0 to 255."},
      {kd50m4C, N::AuxValue, 0, -32768, "-32768", std::nullopt},
      {kd50m4C, N::AuxValue, 0, 32768, "32768", "AuxValue: 32768 is outside -32768 to 32767."},
      {kd50m4C, N::LcdSwitch, 0, 256, "256", "LCD: 256 is outside 0 to 255."},
      // A field the frame does not carry keeps what the record holds.
      {pv260, N::HighLimit, 0, -2147483648.0, "-2147483648", std::nullopt},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The field is printed
  // as its enum number, so the typed text is the quickest way back to the row.
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c), c.expected) << "type " << c.logger.type << " model " << c.logger.model << " field "
                                    << static_cast<int>(c.field) << "[" << c.index << "] = " << c.typed;
  }
}

// Ordered comparisons with NaN are false, so a check that only asks "below the low bound or above
// the high one" would let it through. This pins that NaN is refused with the ordinary range
// message.
TEST(FieldRanges, NotANumberIsOutside) {
  const FieldRange range{"CH1 Offset", -3276.8, 3276.7, true};
  EXPECT_EQ(Refusal(CheckRange(range, std::nan(""), "nan")), "CH1 Offset: nan is outside -3276.8 to 3276.7.");
}

// A range shown in the units the operator types: KD21 and KD50 offsets are kept ×10.
TEST(FieldRanges, BoundsInTheTypedUnit) {
  // The last member, 10, scales only the bounds that are shown. The value 40000 is compared with
  // the stored bounds and exceeds 32767; the message then prints -32768 / 10 and 32767 / 10 beside
  // the typed "4000".
  FieldRange range{"CH1 Offset", -32768, 32767, true, 10};
  EXPECT_EQ(Refusal(CheckRange(range, 40000, "4000")), "CH1 Offset: 4000 is outside -3276.8 to 3276.7.");
  EXPECT_EQ(Refusal(CheckRange(range, -32768, "-3276.8")), std::nullopt);
}

// Both contexts here end in 1, yet the PV260 must list three offsets and the PV9000 one, so the
// count depends on the family's frame.
TEST(FieldRanges, CarriedNumbersFollowTheFrame) {
  LoggerIdentity identity;
  LoggerConfig config(identity);
  WriteContext context{18, 1};
  // PV260: the interval, three offsets and the unit byte; a field sent twice counts once.
  std::vector<std::pair<NumberField, std::size_t>> fields;
  // Reduced to field and index, the two parts under test. The vector comparison below is also
  // sensitive to order and duplicates, so reordering what CarriedNumbers returns fails the test.
  for (const CarriedNumber& n : CarriedNumbers(F::PV260, config, context)) fields.emplace_back(n.field, n.index);
  const std::vector<std::pair<NumberField, std::size_t>> pv260{
      {N::LogInterval, 0}, {N::Offset, 0}, {N::Offset, 1}, {N::Offset, 2}, {N::TemperatureUnit, 0}};
  EXPECT_EQ(fields, pv260);
  const auto pv9000 = CarriedNumbers(F::PV9000, config, WriteContext{4, 1});
  EXPECT_EQ(std::count_if(pv9000.begin(), pv9000.end(), [](const CarriedNumber& n) { return n.field == N::Offset; }),
            1);
}

// A number is a number whatever its sign; one its field cannot hold is refused with the range
// the target's Write accepts, one the field holds is left for the Write to check.
TEST(ConfigEdits, NumbersOutsideTheirFieldsNameTheirRange) {
  LoggerIdentity identity;
  LoggerConfig config{identity};
  const EditTarget pv260 = EditTargetFor(ConfigFamily::PV260, {18, 1});
  // Hides the Case at namespace scope inside this test. An empty problem means the edit is
  // accepted; outOfRange separates a Refused failure from text that isn't a number, which fails
  // with another kind.
  struct Case {
    const char* edit;
    // Null when no logger is named; the refusal then quotes the bounds of the record's own field.
    // LogInterval=-5 gives 2 to 86400 with the PV260 and 0 to 4294967295 without it.
    const EditTarget* target;
    const char* problem;
    bool outOfRange;
  };
  // What decides is whether the record can hold the number, not whether the logger takes it:
  // 4294967296 is one more than 32 unsigned bits hold and is refused, while 99999999 fits and is
  // accepted despite the 86400 limit. OperationMode shows that a field can keep its own name and
  // byte bounds even with a target.
  const Case cases[] = {
      {"LogInterval=-5", &pv260, "Logging Interval: -5 is outside 2 to 86400.", true},
      {"LogInterval=4294967296", &pv260, "Logging Interval: 4294967296 is outside 2 to 86400.", true},
      {"LogInterval=-5", nullptr, "LogInterval: -5 is outside 0 to 4294967295.", true},
      {"SamplingInterval=300", &pv260, "Sampling Interval: 300 is outside 1 to 240.", true},
      {"HighLimit[1]=-2147483649", &pv260, "CH2 High: -2147483649 is outside -2147483648 to 2147483647.", true},
      {"Offset[0]=1e39", &pv260, "CH1 Offset: 1e39 is outside -3276.8 to 3276.7.", true},
      {"OperationMode=256", &pv260, "OperationMode: 256 is outside 0 to 255.", true},
      {"LogInterval=99999999", &pv260, "", false},  // the record holds it; the Write refuses it
      {"LogInterval=-x", &pv260, "bad value '-x' for LogInterval", false},
      {"LogInterval=", &pv260, "bad value '' for LogInterval", false},
  };
  for (const Case& c : cases) {
    // Reset for each row because the accepted 99999999 edit changes the record; without this, the
    // two bad-value rows after it would no longer find 60.
    config.LogInterval = 60;
    const Result<TakenEdit> r = ApplyConfigEdit(config, c.edit, c.target);
    EXPECT_EQ(r ? "" : r.failure().text, c.problem) << c.edit;
    EXPECT_EQ(!r && r.failure().kind == FailureKind::Refused, c.outOfRange) << c.edit;
    // Only a failed edit must leave the interval alone, so the accepted row is exempt.
    if (!r) {
      EXPECT_EQ(config.LogInterval, 60u) << c.edit;
    }
  }
}

}  // namespace
}  // namespace datrel
