// Configuration reply decoders. The replies are built here from the byte layouts of each
// family, independently of the decoder, and every test compares the whole record: the fields
// a layout names must change and every other field must keep its value.
#include "families/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/codepage.h"
#include "config/config_decode.h"
#include "wire/frame.h"

namespace datrel {
namespace {

// ---------------------------------------------------------------------------------------------
// The whole record as one list of fields, for copying, randomising and comparing.

template <class Config>
auto Fields(Config& c) {
  // std::tie yields a tuple of references into the record, so the same list serves for reading and
  // writing; a const record gives const references. The order here has to match kFieldNames
  // position by position, because Diff pairs the two by index.
  auto& id = c.identity;
  return std::tie(id.Name, id.FirmwareText, id.LoggerId, id.ModelCode, id.ConfigChannelName,
                  c.ModelText, c.OperationMode, c.BatteryLow, c.SamplingInterval, c.LogInterval,
                  c.DownMode, c.LogStartMode, c.StopMode, c.StartDelay, c.LogCount, c.Capacity,
                  c.ManuCount, c.AlarmSwitch, c.LcdSwitch, c.PowerMode, c.TemperatureUnit,
                  c.FireRate, c.StartMode, c.StartParam, c.Offset, c.HighLimit, c.LowLimit,
                  c.AuxValue, c.AdjustTable, c.HasSamplingField, c.DownloadVariant,
                  c.KD21ModeByte);
}

// Labels for Diff output, in the order of Fields(). The assertion below compares the counts alone,
// so two swapped names would still compile and would blame the wrong field in a failure message.
constexpr const char* kFieldNames[] = {
    "Name",         "FirmwareText", "LoggerId",        "ModelCode",      "ConfigChannelName",
    "ModelText",    "OperationMode", "BatteryLow",     "SamplingInterval", "LogInterval",
    "DownMode",     "LogStartMode", "StopMode",        "StartDelay",     "LogCount",
    "Capacity",     "ManuCount",    "AlarmSwitch",     "LcdSwitch",      "PowerMode",
    "TemperatureUnit", "FireRate",  "StartMode",       "StartParam",     "Offset",
    "HighLimit",    "LowLimit",     "AuxValue",        "AdjustTable",    "HasSamplingField",
    "DownloadVariant", "KD21ModeByte",
};

using FieldTuple = decltype(Fields(std::declval<LoggerConfig&>()));
// Catches a field added to one list and not the other. Without it Diff would index past the end of
// kFieldNames or leave a label without a field.
static_assert(std::tuple_size_v<FieldTuple> == std::size(kFieldNames));
// A new member of LoggerConfig must be added to Fields() and kFieldNames (LP64 layout).
static_assert(sizeof(LoggerConfig) == 216, "LoggerConfig changed: update Fields() in this test");

// Turns a field of any listed type into text for a failure message. Arrays go through the last
// branch, which calls Show again for each element, so an array of strings or of bytes needs no
// branch of its own.
template <class T>
std::string Show(const T& v) {
  std::ostringstream out;
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    // std::uint8_t is a character type for streams: without the cast a value of 65 would print as
    // the letter A, and 0 as a raw NUL.
    out << static_cast<int>(v);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    out << v;
  } else {
    out << "{";
    for (const auto& e : v) out << Show(e) << " ";
    out << "}";
  }
  return out.str();
}

// The tolerance is relative to the expected value b once |b| exceeds 1 and absolute below that.
// With 1e-6, an expected 3276.7 allows a gap of about 0.0033, while an expected 0.5 allows
// 0.000001. A tolerance of 0 demands equality, and a NaN on either side is never near.
bool Near(float a, float b, float tolerance) {
  return std::fabs(a - b) <= tolerance * std::max(1.0f, std::fabs(b));
}

// Compares one field. Just the per-channel float arrays use the tolerance, element by element;
// fields of other types, a single float included, have to be equal under ==.
template <class T>
bool Same(const T& a, const T& b, float tolerance) {
  if constexpr (std::is_same_v<T, std::array<float, kMaxChannels>>) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!Near(a[i], b[i], tolerance)) return false;
    }
    return true;
  } else {
    return a == b;
  }
}

// The fields that differ, as "Name: actual != expected" lines; empty when the records agree.
// Floats agree within `tolerance` (relative); 0 asks for equality.
std::string Diff(const LoggerConfig& actual, const LoggerConfig& expected, float tolerance = 0) {
  const auto a = Fields(actual);
  const auto b = Fields(expected);
  std::string out;
  // Expands to one comparison per tuple index. The comma fold runs from left to right, so the
  // lines come out in the order of kFieldNames. Both arms of the conditional are cast to void
  // because they must share one type.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((Same(std::get<I>(a), std::get<I>(b), tolerance)
          ? void()
          : void(out += std::string(kFieldNames[I]) + ": " + Show(std::get<I>(a)) +
                        " != " + Show(std::get<I>(b)) + "\n")),
     ...);
  }(std::make_index_sequence<std::tuple_size_v<FieldTuple>>{});
  return out;
}

// Assigns field by field through the two tuples of references. The values are copied, so a later
// decode into one record does not show in the other, and whatever Fields() does not list stays as
// it was in `to`.
void CopyRecord(const LoggerConfig& from, LoggerConfig& to) { Fields(to) = Fields(from); }

template <class T>
void RandomizeOne(T& v, std::mt19937& rng) {
  // bool has to be tested before the integral branch, since bool is an integral type too and would
  // otherwise be caught there.
  if constexpr (std::is_same_v<T, bool>) {
    v = (rng() & 1) != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    v = std::uniform_real_distribution<float>(-500.0f, 500.0f)(rng);
  } else if constexpr (std::is_integral_v<T>) {
    // The cast keeps the low bits of the 32-bit random number, so narrow fields and signed ones
    // can take any value of their type, negative numbers included.
    v = static_cast<T>(rng());
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Length 0 to 16, so empty names and names as long as a 16-byte wire field both occur. The 'x'
    // filler is replaced by random capital letters on the next line.
    v.assign(rng() % 17, 'x');
    for (char& ch : v) ch = static_cast<char>('A' + rng() % 26);
  } else {
    for (auto& e : v) RandomizeOne(e, rng);
  }
}

// Fills the fields in tuple order from one generator. The same seed therefore gives the same
// record again, and inserting a field into Fields() shifts the values of those after it.
void Randomize(LoggerConfig& c, std::mt19937& rng) {
  std::apply([&](auto&... field) { (RandomizeOne(field, rng), ...); }, Fields(c));
}

// Channel units of the log: code and texts of every channel.
std::vector<std::tuple<int, std::string, std::string>> Units(const LogDataSet& data) {
  // Units live in the log data set and not in LoggerConfig, so Diff cannot see them. This copies
  // them out, which lets a test hold a snapshot from before the decode and compare it afterwards.
  std::vector<std::tuple<int, std::string, std::string>> out;
  for (const ChannelInfo& ch : data.channels) {
    out.emplace_back(ch.UnitCode, ch.UnitText, ch.AxisLabel);
  }
  return out;
}

// Puts the units 1 (%RH) on every channel: neither of the codes the decoders set.
void HumidityEverywhere(LogDataSet& data) {
  // Runs over kMaxChannels and not over ChannelCount, so a decoder that sets the unit of a channel
  // not in use is noticed as well.
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) data.SetChannelUnit(kUnitHumidity, ch);
}

// ---------------------------------------------------------------------------------------------
// Reply bytes from offsets.

constexpr std::array<std::uint8_t, 10> kId{'S', 'N', '2', '0', '2', '4', '0', '0', '0', '7'};
// 24 bytes with a NUL inside: all 24 are copied, as raw bytes.
constexpr std::array<std::uint8_t, 24> kName{'C', 'o', 'l', 'd', ' ', 'r', 'o', 'o',
                                             'm', 0,   'x', 'y', 'z', 0xFF, 1, 2,
                                             3,   4,   5,   6,   7,   8,   9,   10};
// Eight characters, placed at 41-48. Layouts with six model characters take "KD-MOD" and leave the
// last two bytes of ModelText alone.
constexpr std::array<std::uint8_t, 8> kModelText{'K', 'D', '-', 'M', 'O', 'D', 'E', 'L'};
constexpr std::array<std::uint8_t, 5> kFirmware{'V', '1', '.', '2', '3'};

// Builds a reply by overwriting a noisy frame at given offsets. The constructor lays down the
// common head and the end bytes; the setters then place the fields of one layout and return the
// object so that calls can be chained. Later writes win over earlier ones.
class Reply {
 public:
  // A frame of `length` bytes: head and end bytes as on the wire, random bytes between.
  Reply(std::size_t length, std::uint8_t model, std::uint32_t seed = 1) : bytes_(length) {
    // Noise makes a wrong offset visible: a byte that no layout entry sets has an arbitrary value
    // and not a harmless zero. The default seed keeps the noise the same from run to run.
    std::mt19937 rng(seed);
    for (auto& b : bytes_) b = static_cast<std::uint8_t>(rng());
    Put(0, std::array<std::uint8_t, 4>{0x01, 0x16, 0x7B, 0x28});
    Put(4, kId);
    U8(14, 0x54);
    U8(15, 0x01);
    Put(16, kName);
    U8(40, model);
    // This reaches to byte 48, so `length` must be at least 49 or at() throws. In layouts with six
    // model characters the firmware text is put at 47 afterwards and replaces the last two
    // characters.
    Put(41, kModelText);
    // The end bytes take the last four positions. A layout whose fields reach that far overwrites
    // them: in the 104-byte KD50 case they start at 100, and Offset[2] is then written at 101-102.
    Put(length - 4, std::array<std::uint8_t, 4>{0x29, 0x7D, 0x7E, 0x04});
  }

  // at() throws on an offset outside the frame, so a mistake in a layout table ends the test with
  // an exception and does not write past the vector. The other setters all write through here.
  Reply& U8(std::size_t offset, std::uint8_t v) {
    bytes_.at(offset) = v;
    return *this;
  }
  // Writes the low `width` bytes of v, least significant first. Negative numbers come out in two's
  // complement: -300 with width 2 is 0xFED4 and goes out as D4 FE.
  Reply& Int(std::size_t offset, int width, std::int64_t v) {
    for (int i = 0; i < width; ++i) U8(offset + i, static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  template <std::size_t N>
  Reply& Put(std::size_t offset, const std::array<std::uint8_t, N>& v) {
    for (std::size_t i = 0; i < N; ++i) U8(offset + i, v[i]);
    return *this;
  }
  // Copies exactly v.size() bytes, embedded NULs included, and adds no terminator. Padding is up
  // to the caller.
  Reply& Text(std::size_t offset, const std::string& v) {
    for (std::size_t i = 0; i < v.size(); ++i) U8(offset + i, static_cast<std::uint8_t>(v[i]));
    return *this;
  }

  // The span points into bytes_, so it may be used only while this Reply is alive.
  std::span<const std::uint8_t> view() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// ---------------------------------------------------------------------------------------------
// One layout as a table: each field with its offset, width, wire value and decoded value.

// DownloadVariant (int) shares the std::int32_t alternative.
using FieldPtr =
    std::variant<std::uint8_t*, std::uint16_t*, std::uint32_t*, std::int32_t*, float*, bool*>;
// DownloadVariant's int* must match the std::int32_t* alternative. If the two types differed,
// FieldPtr could not be built from its address.
static_assert(std::is_same_v<int, std::int32_t>);
using FieldOf = std::function<FieldPtr(LoggerConfig&)>;

// Makes an accessor without captures. `member` may carry a constant index, as in AT(Offset[0]); an
// index held in a loop variable needs a capturing lambda instead, as in HighAt and LowAt.
#define AT(member) [](LoggerConfig& c) -> FieldPtr { return &c.member; }

constexpr std::size_t kNoWire = static_cast<std::size_t>(-1);

// One row of a layout table. RunLayout uses it twice: offset, width and raw go into the reply, and
// field with expected goes into the expected record. Keeping the wire value and the decoded value
// apart lets a table spell out signs, divisors and truncation.
struct Field {
  std::string name;
  FieldOf field;
  std::size_t offset;  // kNoWire: the decoder sets the field without reading it
  int width;
  // The bits to put on the wire. It may be written signed or unsigned, since only the low `width`
  // bytes count: 0xFF38 and -200 produce the same two bytes.
  std::int64_t raw;
  // A double holds each 32-bit integer exactly, so one member covers integers, flags and scaled
  // floats; Assign converts it to the type of the field.
  double expected;
};

// One channel name: `index` selects the slot in ConfigChannelName, `bytes` goes into the reply,
// and `expected` is what the record holds after the decode, without padding.
struct ChannelNameField {
  std::size_t index;
  std::size_t offset;
  std::string bytes;  // the 16 wire bytes
  std::string expected;
};

// Everything RunLayout needs for one reply: how to build it, the state to start from, and what may
// change. Fields that a case does not list are expected to keep their random starting value, so
// leaving one out is itself a claim about the decoder.
struct LayoutCase {
  std::string name;
  int loggerType;
  std::size_t length;
  std::uint8_t model;
  std::size_t modelChars;  // 6 or 8
  std::size_t firmwareAt;  // kNoWire: no firmware text in the layout
  // Applied in list order to the reply as well as to the expected record, so if two rows touch the
  // same field or bytes the later one wins on both sides.
  std::vector<Field> fields;
  // Passed to the decoder beside the logger type and separate from `length`, the size of the
  // configuration reply. ExpectedStatus below depends on it for one case: 101 bytes with type 5 or
  // 6.
  int replyLength = 47;
  // Runs after the record is randomised and before it is copied to the expected one, so what it
  // sets counts as starting state and not as a change made by the decoder.
  std::function<void(LoggerConfig&, LogDataSet&)> prepare = nullptr;
  std::vector<ChannelNameField> names = {};
  std::vector<std::pair<std::size_t, ChannelUnit>> units = {};  // other channels keep theirs
  int resultType = 0;                                           // 0: the input type
  // The two pane flags describe ConfigDecodeResult::otherPane. When both are false, the result
  // must name no other pane at all.
  bool showPv260Pane = false;
  bool showGasPane = false;
};

// For bytes taken unscaled and unsigned, so wire value and decoded value are the same number: 0xF0
// is expected as 240, not as -16.
Field Byte(const char* name, FieldOf f, std::size_t offset, int v) {
  return {name, std::move(f), offset, 1, v, static_cast<double>(v)};
}
// Two bytes on the wire. Sign and scaling are stated through the separate expected value: a raw
// 16-bit -1239 may have to become -123.
Field Word(const char* name, FieldOf f, std::size_t offset, std::int64_t raw, double expected) {
  return {name, std::move(f), offset, 2, raw, expected};
}
Field Dword(const char* name, FieldOf f, std::size_t offset, std::int64_t raw, double expected) {
  return {name, std::move(f), offset, 4, raw, expected};
}
// A field the decoder writes without a source in the reply. RunLayout puts no bytes for it, but
// expects the new value in the record.
Field Set(const char* name, FieldOf f, double expected) {
  return {name, std::move(f), kNoWire, 0, 0, expected};
}

// Offset[first..first+count-1], 2 bytes apart from `offset`, each s16/divisor. The wire values
// run through negative and positive numbers.
std::vector<Field> Offsets(std::size_t offset, std::size_t count, double divisor,
                           std::size_t first = 0) {
  // Indexed by channel and not by position in the call. Offsets(101, 1, 1, 2) writes kRaw[2] =
  // -1001 for Offset[2], so each channel keeps its own value when a layout splits its offsets over
  // several calls. first + count must not exceed 8. With divisor 10, channel 0 goes from -15 to
  // -1.5.
  static constexpr std::int64_t kRaw[] = {-15, 23, -1001, 7, 32767, -32768, 250, -3};
  std::vector<Field> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t ch = first + i;
    out.push_back({"Offset[" + std::to_string(ch) + "]",
                   [ch](LoggerConfig& c) -> FieldPtr { return &c.Offset[ch]; }, offset + 2 * i, 2,
                   kRaw[ch], static_cast<double>(kRaw[ch]) / divisor});
  }
  return out;
}

// Captures the channel number by value, so the accessor stays valid after the loop variable it was
// made from has gone.
FieldOf HighAt(std::size_t ch) {
  return [ch](LoggerConfig& c) -> FieldPtr { return &c.HighLimit[ch]; };
}
FieldOf LowAt(std::size_t ch) {
  return [ch](LoggerConfig& c) -> FieldPtr { return &c.LowLimit[ch]; };
}

// Concatenates the parts in the given order, which decides the winner if two of them name the same
// field.
std::vector<Field> Join(std::initializer_list<std::vector<Field>> parts) {
  std::vector<Field> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Writes through whichever pointer the variant holds, converting from double to the type it points
// to. Any non-zero value becomes true for a bool field. An integer field needs a value inside its
// range, since converting an out-of-range double is undefined.
void Assign(const FieldPtr& ptr, double value) {
  std::visit([value](auto* p) { *p = static_cast<std::remove_pointer_t<decltype(p)>>(value); },
             ptr);
}

// Holds the record under test next to the expected one. `config` is built on the identity inside
// `data`, while `expected` gets an identity of its own, so the decoder's writes to name, id and
// model cannot leak into the expected values. The members are declared so that each identity
// exists before the record built on it.
class Fixture {
 public:
  Fixture() : config(data.identity), expected(expectedIdentity) {}

  // Random values in every field, units 1 on every channel, three channels.
  void Scramble(std::uint32_t seed) {
    // Resets the record, the channel count and the units together. Tests that reuse one Fixture
    // call this before each decode, so that nothing of the previous reply remains. The same seed
    // gives the same start.
    std::mt19937 rng(seed);
    Randomize(config, rng);
    data.ChannelCount = 3;
    HumidityEverywhere(data);
  }

  LogDataSet data;
  LoggerConfig config;
  LoggerIdentity expectedIdentity;
  LoggerConfig expected;
};

// Runs one table case in a strict order: random start, `prepare`, snapshot, reply, expected
// record, decode, compare. The expected record starts as a copy of the starting one and receives
// just the changes the case names, so a field written without being listed fails as surely as a
// listed field that was not written.
void RunLayout(const LayoutCase& lc) {
  SCOPED_TRACE(lc.name);
  static Fixture f;  // one log data set for all tables: it holds 140,000 rows
  // The seed depends on length and model, so a failing case starts from the same values when it is
  // run alone.
  f.Scramble(static_cast<std::uint32_t>(lc.length * 131 + lc.model));
  f.config.identity.ModelCode = 0x1234;  // not a model whose KD50 name is UTF-16
  if (lc.prepare) lc.prepare(f.config, f.data);
  // Must come after `prepare` and before the decode. Taken earlier, the prepared values would be
  // reported as differences; taken later, unwanted writes would be part of the expectation.
  CopyRecord(f.config, f.expected);
  auto units = Units(f.data);

  Reply reply(lc.length, lc.model);
  // Placed after the constructor's model text, because for layouts with firmware at 47 the two
  // overlap in bytes 47 and 48.
  if (lc.firmwareAt != kNoWire) reply.Put(lc.firmwareAt, kFirmware);
  for (const Field& field : lc.fields) {
    if (field.offset != kNoWire) reply.Int(field.offset, field.width, field.raw);
  }
  for (const ChannelNameField& n : lc.names) reply.Text(n.offset, n.bytes);

  // What the record holds afterwards.
  LoggerIdentity& id = f.expected.identity;
  id.LoggerId = kId;
  // The name array has one byte more than the 24 on the wire. Clearing it first states that the
  // 25th byte must end up NUL, although it held a random value before.
  id.Name.fill(0);
  std::copy(kName.begin(), kName.end(), id.Name.begin());
  id.ModelCode = lc.model;
  // Copies 6 or 8 characters. With 6, the last two bytes of ModelText stay as the snapshot has
  // them.
  std::copy_n(kModelText.begin(), lc.modelChars, f.expected.ModelText.begin());
  if (lc.firmwareAt != kNoWire) id.FirmwareText = kFirmware;
  for (const Field& field : lc.fields) Assign(field.field(f.expected), field.expected);
  for (const ChannelNameField& n : lc.names) id.ConfigChannelName[n.index] = n.expected;
  for (const auto& [ch, unit] : lc.units) {
    std::get<0>(units[ch]) = unit;
    // Fahrenheit uses "F" for the unit text and for the axis label. Celsius uses "oC" for the
    // text, and the next line replaces its axis label.
    std::get<1>(units[ch]) = std::get<2>(units[ch]) = unit == kUnitFahrenheit ? "F" : "oC";
    if (unit == kUnitCelsius) std::get<2>(units[ch]) = "Temp(oC)";
  }

  const ConfigDecodeResult result =
      ParseConfigReply(reply.view(), {lc.loggerType, lc.replyLength}, f.config, f.data);
  EXPECT_EQ(result.status, ConfigReplyStatus::Decoded);
  EXPECT_EQ(result.loggerType, lc.resultType != 0 ? lc.resultType : lc.loggerType);
  // otherPane is optional, and an empty optional compares unequal to any family. These two checks
  // tell the two panes apart; the has_value check after them rejects a third family.
  EXPECT_EQ(result.otherPane == ConfigFamily::PV260, lc.showPv260Pane);
  EXPECT_EQ(result.otherPane == ConfigFamily::GAS, lc.showGasPane);
  EXPECT_EQ(result.otherPane.has_value(), lc.showPv260Pane || lc.showGasPane);
  // The expected quotients are formed in double and then narrowed to float, so the last bits may
  // differ from the decoder's result. The small tolerance absorbs that, and no more.
  EXPECT_EQ(Diff(f.config, f.expected, 1e-6f), "");
  EXPECT_EQ(Units(f.data), units);
}

// ---------------------------------------------------------------------------------------------
// PV608 family (types 1, 9, 12)

std::vector<Field> Pv608ShortCommon(int capacityRaw, double capacity) {
  // The part of the 99-byte reply that types 1 and 9 share, up to HighLimit[0] at 66. The capacity
  // is a parameter because type 1 divides it by 14 and type 9 takes it as it is.
  return {Byte("SamplingInterval", AT(SamplingInterval), 52, 10),
          Dword("LogInterval", AT(LogInterval), 53, 3600, 3600),
          Dword("LogCount", AT(LogCount), 57, 12345, 12345),
          Dword("Capacity", AT(Capacity), 61, capacityRaw, capacity),
          Byte("ManuCount", AT(ManuCount), 65, 7),
          Word("HighLimit[0]", HighAt(0), 66, -150, -150)};
}

TEST(ConfigDecodePv608, ShortReplyOfType1) {
  // For type 1 the bytes 68-69 and 72-73 belong to no field: LowLimit[0] comes at 70 and
  // HighLimit[1] at 74. They stay random here, so a decoder that read them would produce a
  // difference.
  RunLayout({"type 1, 99 bytes", 1, 99, 0x31, 6, 47,
             Join({Pv608ShortCommon(140007, 10000),  // 140007 / 14 = 10000.5, truncated
                   {Word("LowLimit[0]", LowAt(0), 70, -300, -300),
                    Word("HighLimit[1]", HighAt(1), 74, 800, 800),
                    Word("LowLimit[1]", LowAt(1), 76, -200, -200),
                    Word("HighLimit[2]", HighAt(2), 78, 1000, 1000),
                    Word("LowLimit[2]", LowAt(2), 80, 5, 5),
                    Word("HighLimit[3]", HighAt(3), 82, 450, 450),
                    Word("LowLimit[3]", LowAt(3), 84, -450, -450)},
                   Offsets(86, 4, 10)})});
}

TEST(ConfigDecodePv608, ShortReplyOfType9) {
  // For type 9 the limits are packed without gaps from 66 to 81, so from LowLimit[0] onwards each
  // field lies lower than in type 1, and the offsets start at 82 instead of 86.
  RunLayout({"type 9, 99 bytes", 9, 99, 0x31, 6, 47,
             Join({Pv608ShortCommon(140007, 140007),
                   {Word("LowLimit[0]", LowAt(0), 68, -300, -300),
                    Word("HighLimit[1]", HighAt(1), 70, 800, 800),
                    Word("LowLimit[1]", LowAt(1), 72, -200, -200),
                    Word("HighLimit[2]", HighAt(2), 74, 1000, 1000),
                    Word("LowLimit[2]", LowAt(2), 76, 5, 5),
                    Word("HighLimit[3]", HighAt(3), 78, 450, 450),
                    Word("LowLimit[3]", LowAt(3), 80, -450, -450)},
                   Offsets(82, 4, 10)})});
}

TEST(ConfigDecodePv608, Bytes70And71AreLowLimit0ForType1AndHighLimit1ForType9) {
  Reply reply(99, 0x31);
  // Five distinct values in consecutive words show which word each type takes. Type 1 has to skip
  // 222 at 68 and 444 at 72; type 9 uses all five.
  reply.Int(66, 2, 111).Int(68, 2, 222).Int(70, 2, -333).Int(72, 2, 444).Int(74, 2, 555);
  Fixture f;
  f.Scramble(5);
  ASSERT_EQ(ParseConfigReply(reply.view(), {1, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  EXPECT_EQ(f.config.HighLimit[0], 111);
  EXPECT_EQ(f.config.LowLimit[0], -333);
  EXPECT_EQ(f.config.HighLimit[1], 555);

  // Decodes the same bytes again into the same record. The fields checked for both types, apart
  // from HighLimit[0], get a different value this time, so a leftover from the first decode would
  // be noticed.
  ASSERT_EQ(ParseConfigReply(reply.view(), {9, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  EXPECT_EQ(f.config.HighLimit[0], 111);
  EXPECT_EQ(f.config.LowLimit[0], 222);
  EXPECT_EQ(f.config.HighLimit[1], -333);
  EXPECT_EQ(f.config.LowLimit[1], 444);
}

std::vector<Field> Pv608Long(std::int64_t capacityRaw, double capacity) {
  // Two bytes further on than in the 99-byte reply, because eight model characters push the
  // firmware text to 49-53. No limits are listed, so the limits in the record must survive a long
  // reply.
  return {Byte("SamplingInterval", AT(SamplingInterval), 54, 2),
          Dword("LogInterval", AT(LogInterval), 55, 86400, 86400),
          Dword("LogCount", AT(LogCount), 59, 64000, 64000),
          Dword("Capacity", AT(Capacity), 63, capacityRaw, capacity),
          Byte("ManuCount", AT(ManuCount), 67, 99)};
}

TEST(ConfigDecodePv608, LongRepliesByModel) {
  // The model byte selects the capacity divisor and the place or scale of the offsets. Divisions
  // drop the fraction toward zero: 1615 / 16 = 100.9 becomes 100 and -1615 / 16 becomes -100. A
  // model without a rule of its own, 0x50 here, is read like 0x31.
  const std::vector<LayoutCase> cases = {
      {"0x31, 101 bytes: capacity / 14, offsets at 88 / 10", 1, 101, 0x31, 8, 49,
       Join({Pv608Long(-29, -2), Offsets(88, 4, 10)})},  // truncated toward zero, not -3
      {"0x31, 121 bytes", 1, 121, 0x31, 8, 49, Join({Pv608Long(1400, 100), Offsets(88, 4, 10)})},
      {"0x32: capacity as is, offsets at 84", 1, 101, 0x32, 8, 49,
       Join({Pv608Long(140000, 140000), Offsets(84, 4, 10)})},
      {"0x33: capacity / 16", 9, 101, 0x33, 8, 49,
       Join({Pv608Long(1615, 100), Offsets(88, 4, 10)})},
      {"0x35: capacity / 16", 12, 101, 0x35, 8, 49,
       Join({Pv608Long(-1615, -100), Offsets(88, 4, 10)})},
      {"0x36: capacity as is, offsets / 100", 1, 121, 0x36, 8, 49,
       Join({Pv608Long(131072, 131072), Offsets(88, 4, 100)})},
      {"type 12, other model", 12, 101, 0x50, 8, 49,
       Join({Pv608Long(28, 2), Offsets(88, 4, 10)})},
  };
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

TEST(ConfigDecodePv608, Model36OffsetWord0123Is291Hundredths) {
  Reply reply(101, 0x36);
  // The word goes out as 23 01. Read in the wrong byte order it would be 0x2301 = 8961 and give
  // 89.61 instead of 2.91.
  for (std::size_t i = 0; i < 4; ++i) reply.Int(88 + 2 * i, 2, 0x0123);
  Fixture f;
  f.Scramble(9);
  ASSERT_EQ(ParseConfigReply(reply.view(), {1, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(f.config.Offset[i], 2.91f, 1e-5f) << i;
}

TEST(ConfigDecodePv608, LengthsEachTypeTakes) {
  Fixture f;
  const struct {
    int type;
    std::size_t length;
    bool decoded;
  } cases[] = {{1, 99, true},   {1, 101, true},   {1, 121, true},  {1, 100, false},
               {9, 99, true},   {9, 101, true},   {9, 121, false}, {12, 101, true},
               {12, 99, false}, {12, 121, false}, {1, 98, false},  {9, 0, false}};
  for (const auto& c : cases) {
    // The constructor needs at least 49 bytes, so a length below 50 is cut from a 50-byte frame by
    // the next line.
    Reply reply(c.length < 50 ? 50 : c.length, 0x31);
    const auto bytes = reply.view().first(c.length);
    EXPECT_EQ(ParseConfigReply(bytes, {c.type, 47}, f.config, f.data).status,
              c.decoded ? ConfigReplyStatus::Decoded : ConfigReplyStatus::WrongLength)
        << c.type << " " << c.length;
  }
}

// ---------------------------------------------------------------------------------------------
// KD40 (type 13) and the 100-byte replies of types 19 and 21

std::vector<Field> Kd40Head() {
  // The same positions as the long PV608 reply up to the capacity, which is not divided here.
  // There is no ManuCount, and the offsets that follow in each case start at 87 instead of 88.
  return {Byte("SamplingInterval", AT(SamplingInterval), 54, 5),
          Dword("LogInterval", AT(LogInterval), 55, 600, 600),
          Dword("LogCount", AT(LogCount), 59, 3, 3),
          Dword("Capacity", AT(Capacity), 63, 260000, 260000)};
}

TEST(ConfigDecodeKd40, HundredByteReplies) {
  // Three types share one layout and differ in the rest. Type 13 ignores the model byte and
  // divides offsets by 10; types 19 and 21 divide by 10 for model 0x39 and by 100 otherwise. Type
  // 21 also names the GAS pane in its result, while its logger type stays 21.
  const std::vector<LayoutCase> cases = {
      {"KD40", 13, 100, 0x38, 8, 49, Join({Kd40Head(), Offsets(87, 4, 10)})},
      {"KD40 model byte does not matter", 13, 100, 0x3A, 8, 49,
       Join({Kd40Head(), Offsets(87, 4, 10)})},
      {"GAS 100 bytes, model 0x39: / 10", 19, 100, 0x39, 8, 49,
       Join({Kd40Head(), Offsets(87, 4, 10)})},
      {"GAS 100 bytes, other model: / 100", 19, 100, 0x40, 8, 49,
       Join({Kd40Head(), Offsets(87, 4, 100)})},
      {"KD21 100 bytes, model 0x39", 21, 100, 0x39, 8, 49,
       Join({Kd40Head(), Offsets(87, 4, 10)}), 47, nullptr, {}, {}, 0, false, true},
      {"KD21 100 bytes, other model", 21, 100, 0x3B, 8, 49,
       Join({Kd40Head(), Offsets(87, 4, 100)}), 47, nullptr, {}, {}, 0, false, true},
  };
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

// ---------------------------------------------------------------------------------------------
// PV270 (types 2, 3)

std::vector<Field> Pv270(std::int64_t capacityRaw, double capacity, int unit) {
  // This reply has no firmware text, so the fields start right after the six model characters, at
  // 47. `unit` is the byte at 65: 0 stands for Fahrenheit and 1 leaves the channel units
  // untouched.
  return Join({{Dword("LogInterval", AT(LogInterval), 47, 120, 120),
                Dword("LogCount", AT(LogCount), 51, 4000, 4000),
                Dword("Capacity", AT(Capacity), 55, capacityRaw, capacity)},
               Offsets(59, 3, 10),
               {Byte("TemperatureUnit", AT(TemperatureUnit), 65, unit),
                Byte("StartMode", AT(StartMode), 66, 2),
                Dword("StartParam", AT(StartParam), 67, 170000, 170000)}});
}

TEST(ConfigDecodePv270, Layout) {
  // The capacity divisor follows the model for types 2 and 3 alike: 64007 / 8 gives 8000 and -6005
  // / 6 gives -1000, both truncated. In the Fahrenheit case channel 0 alone changes, although
  // three channels are in use.
  const std::vector<LayoutCase> cases = {
      {"type 3, model 0x0D: capacity / 8", 3, 76, 0x0D, 6, kNoWire, Pv270(64007, 8000, 1)},
      {"type 3, other model: capacity / 6", 3, 76, 0x0C, 6, kNoWire, Pv270(-6005, -1000, 1)},
      {"type 2, 76 bytes", 2, 76, 0x0D, 6, kNoWire, Pv270(800, 100, 1)},
      {"type 2, longer reply", 2, 90, 0x0C, 6, kNoWire, Pv270(600, 100, 1)},
      {"Fahrenheit turns channel 0 to unit 5", 3, 76, 0x0D, 6, kNoWire, Pv270(8, 1, 0), 47,
       nullptr, {}, {{0, kUnitFahrenheit}}},
  };
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

TEST(ConfigDecodePv270, Type3TakesOnly76BytesType2AnyLength) {
  Fixture f;
  // The list contains lengths too short to hold any field. For type 2 the status Decoded therefore
  // means that the length was accepted, not that anything was read from the reply.
  for (std::size_t n : {0, 20, 47, 75, 77, 100, 300}) {
    Reply reply(300, 0x0D);
    EXPECT_EQ(ParseConfigReply(reply.view().first(n), {3, 47}, f.config, f.data).status,
              ConfigReplyStatus::WrongLength)
        << n;
    EXPECT_EQ(ParseConfigReply(reply.view().first(n), {2, 47}, f.config, f.data).status,
              ConfigReplyStatus::Decoded)
        << n;
  }
}

// ---------------------------------------------------------------------------------------------
// PV9000 (type 4), PV260 (type 18)

TEST(ConfigDecodePv9000, Layout) {
  // One channel offset at 65-66 is followed directly by FireRate at 67, so offsets for further
  // channels must stay as they were.
  RunLayout({"PV9000", 4, 79, 0x20, 6, 47,
             Join({{Byte("SamplingInterval", AT(SamplingInterval), 52, 1),
                    Dword("LogInterval", AT(LogInterval), 53, 30, 30),
                    Dword("LogCount", AT(LogCount), 57, 17, 17),
                    Dword("Capacity", AT(Capacity), 61, 32000, 32000)},
                   Offsets(65, 1, 10),
                   {Byte("FireRate", AT(FireRate), 67, 95),
                    // Fahrenheit: the PV9000 decoder leaves the channel units alone.
                    Byte("TemperatureUnit", AT(TemperatureUnit), 68, 0),
                    Byte("StartMode", AT(StartMode), 69, 1),
                    Dword("StartParam", AT(StartParam), 70, 43200, 43200)}})});
}

TEST(ConfigDecodePv260, Layout) {
  // The offset row is written by hand because Offsets() expects signed words, and this layout
  // reads the word unsigned. The capacity is divided by 10 and truncated: 16009 becomes 1600.
  RunLayout({"PV260", 18, 71, 0x16, 6, kNoWire,
             {Dword("LogInterval", AT(LogInterval), 47, 60, 60),
              Dword("LogCount", AT(LogCount), 51, 2, 2),
              Dword("Capacity", AT(Capacity), 55, 16009, 1600),
              // u16/10: 0xFF9C is 65436, not -100.
              Word("Offset[0]", AT(Offset[0]), 59, 0xFF9C, 6543.6)}});
}

// ---------------------------------------------------------------------------------------------
// KD22-T2 (type 16), KD22-T8 (type 17)

std::vector<ChannelNameField> Names(std::size_t offset, std::size_t count) {
  std::vector<ChannelNameField> out;
  for (std::size_t i = 0; i < count; ++i) {
    // Gives each channel a name of its own in consecutive 16-byte slots, so a slot read at the
    // wrong place or stored under the wrong index shows up.
    std::string wire = "Channel " + std::to_string(i);
    std::string expected = wire;
    wire.resize(16, '\0');
    wire[12] = 'Q';  // after the NUL: not part of the name
    if (i == 1) wire = expected = "Sixteen bytes!!!";  // no NUL: all 16 bytes
    out.push_back({i, offset + 16 * i, wire, expected});
  }
  return out;
}

TEST(ConfigDecodeKd22T2, Layout) {
  // At 110 bytes the second name ends exactly at the last byte, 109, and covers the end bytes. At
  // 200 bytes the same fields must decode, with the surplus ignored.
  for (std::size_t length : {110, 200}) {
    RunLayout({"KD22-T2 " + std::to_string(length), 16, length, 0x60, 8, kNoWire,
               Join({{Byte("SamplingInterval", AT(SamplingInterval), 49, 3),
                      Dword("LogInterval", AT(LogInterval), 50, 900, 900),
                      Dword("LogCount", AT(LogCount), 54, 77, 77),
                      Dword("Capacity", AT(Capacity), 58, 40009, 4000)},
                     Offsets(62, 3, 10),
                     // Fahrenheit: only KD10, PV270 and KD22-T8 change channel units.
                     {Byte("TemperatureUnit", AT(TemperatureUnit), 68, 0),
                      Byte("StartMode", AT(StartMode), 69, 1),
                      Dword("StartParam", AT(StartParam), 70, 3600, 3600)}}),
               47, nullptr, Names(78, 2)});
  }
}

std::vector<Field> Kd22T8(std::size_t shift, std::size_t offsets) {
  // `shift` is 1 for the 218-byte reply, where a temperature unit byte at 54 pushes the following
  // fields on by one. The start of the offsets is passed separately because it differs for each of
  // the three lengths: 100, 68 and 69.
  return Join({{Byte("SamplingInterval", AT(SamplingInterval), 54 + shift, 4),
                Dword("LogInterval", AT(LogInterval), 55 + shift, 1800, 1800),
                Dword("LogCount", AT(LogCount), 59 + shift, 9, 9),
                Dword("Capacity", AT(Capacity), 63 + shift, 50000, 50000)},
               Offsets(offsets, 8, 10)});
}

TEST(ConfigDecodeKd22T8, ThreeLengths) {
  const auto channels = [](std::uint32_t n) {
    return [n](LoggerConfig&, LogDataSet& d) { d.ChannelCount = n; };
  };
  // Same layout with two values of the unit byte at 54. Unlike PV270, a Celsius byte here also
  // sets channel units, so both values need their own expectations.
  std::vector<Field> f218c = Kd22T8(1, 69);
  f218c.push_back(Byte("TemperatureUnit", AT(TemperatureUnit), 54, 1));
  std::vector<Field> f218f = Kd22T8(1, 69);
  f218f.push_back(Byte("TemperatureUnit", AT(TemperatureUnit), 54, 0));
  // With 218 bytes the unit goes to the channels below ChannelCount, and Fahrenheit also sets
  // channel 0. The two therefore part at a count of 0: Fahrenheit still changes channel 0, Celsius
  // changes nothing.
  const std::vector<LayoutCase> cases = {
      {"121 bytes", 17, 121, 0x50, 8, 49, Kd22T8(0, 100)},
      {"217 bytes", 17, 217, 0x50, 8, 49, Kd22T8(0, 68), 47, nullptr, Names(84, 8)},
      {"218 bytes, Celsius on the 3 channels in use", 17, 218, 0x51, 8, 49, f218c, 47,
       channels(3), Names(85, 8), {{0, kUnitCelsius}, {1, kUnitCelsius}, {2, kUnitCelsius}}},
      {"218 bytes, Fahrenheit on the 2 channels in use", 17, 218, 0x51, 8, 49, f218f, 47,
       channels(2), Names(85, 8), {{0, kUnitFahrenheit}, {1, kUnitFahrenheit}}},
      {"218 bytes, Fahrenheit on all 8", 17, 218, 0x51, 8, 49, f218f, 47, channels(8),
       Names(85, 8),
       {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
      {"218 bytes, Fahrenheit and no channel counted: channel 0 still", 17, 218, 0x51, 8, 49,
       f218f, 47, channels(0), Names(85, 8), {{0, kUnitFahrenheit}}},
      {"218 bytes, Celsius and no channel counted: no change", 17, 218, 0x51, 8, 49, f218c, 47,
       channels(0), Names(85, 8)},
  };
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

// ---------------------------------------------------------------------------------------------
// KD21 (type 21), 98 bytes

TEST(ConfigDecodeKd21, Layout) {
  // Channel 0 has 4-byte limits and channel 1 has 2-byte ones: 70000 would not fit in 16 bits. The
  // capacity is divided by 12, so 120011 gives 10000. The offsets are stored unscaled, so a raw
  // -37 stays -37.
  RunLayout({"KD21", 21, 98, 0x70, 6, 47,
             {Byte("KD21ModeByte", AT(KD21ModeByte), 52, 2),
              Byte("BatteryLow", AT(BatteryLow), 53, 1),
              Byte("SamplingInterval", AT(SamplingInterval), 54, 10),
              Dword("LogInterval", AT(LogInterval), 55, 300, 300),
              Byte("DownMode", AT(DownMode), 59, 1), Byte("LogStartMode", AT(LogStartMode), 60, 1),
              Byte("StopMode", AT(StopMode), 61, 1),
              Dword("StartDelay", AT(StartDelay), 62, 43200, 43200),
              Dword("LogCount", AT(LogCount), 66, 5000, 5000),
              Dword("Capacity", AT(Capacity), 70, 120011, 10000),
              Byte("AlarmSwitch", AT(AlarmSwitch), 74, 1),
              Byte("LcdSwitch", AT(LcdSwitch), 75, 0),  // 0: display on, kept as 0
              Byte("PowerMode", AT(PowerMode), 76, 1),
              Dword("HighLimit[0]", HighAt(0), 77, 70000, 70000),
              Dword("LowLimit[0]", LowAt(0), 81, -70000, -70000),
              Word("HighLimit[1]", HighAt(1), 85, 950, 950),
              Word("LowLimit[1]", LowAt(1), 87, -5, -5),
              Word("Offset[0]", AT(Offset[0]), 89, -37, -37),  // s16 raw
              Word("Offset[1]", AT(Offset[1]), 91, 12, 12)}});
}

// ---------------------------------------------------------------------------------------------
// KD50 (type 7)

std::vector<Field> Kd50Common(int lcd = 0) {
  // Bytes 52 to 76 are the same for all KD50 lengths and models tested here; the layouts part from
  // 77 on. `lcd` lets one case use 1, so that both values of the switch are covered.
  return {Byte("OperationMode", AT(OperationMode), 52, 2),
          Byte("BatteryLow", AT(BatteryLow), 53, 0),
          Byte("SamplingInterval", AT(SamplingInterval), 54, 2),
          Dword("LogInterval", AT(LogInterval), 55, 60, 60),
          Byte("DownMode", AT(DownMode), 59, 1),
          Byte("LogStartMode", AT(LogStartMode), 60, 0),
          Byte("StopMode", AT(StopMode), 61, 1),
          Dword("StartDelay", AT(StartDelay), 62, 120, 120),
          Dword("LogCount", AT(LogCount), 66, 999, 999),
          Dword("Capacity", AT(Capacity), 70, -25, -2),  // / 12 toward zero
          Byte("AlarmSwitch", AT(AlarmSwitch), 74, 1),
          Byte("LcdSwitch", AT(LcdSwitch), 75, lcd),
          Byte("PowerMode", AT(PowerMode), 76, 0)};
}

// HighLimit[0] and LowLimit[0] 4 bytes at 77 and 81, then HighLimit[1], LowLimit[1] at 85, 87.
std::vector<Field> Kd50Limits01() {
  return {Dword("HighLimit[0]", HighAt(0), 77, 100000, 100000),
          Dword("LowLimit[0]", LowAt(0), 81, -40000, -40000),
          Word("HighLimit[1]", HighAt(1), 85, 900, 900),
          Word("LowLimit[1]", LowAt(1), 87, -100, -100)};
}

std::vector<Field> Kd50Zeroed() {
  // Some layouts carry nothing for channel 2, and the decoder then writes zeros instead of keeping
  // the old values. As the record starts out random, a missing write would be seen.
  return {Set("HighLimit[2]", HighAt(2), 0), Set("LowLimit[2]", LowAt(2), 0),
          Set("Offset[2]", AT(Offset[2]), 0)};
}

TEST(ConfigDecodeKd50, LayoutsByLengthAndModel) {
  const auto channels = [](std::uint32_t n) {
    return [n](LoggerConfig&, LogDataSet& d) { d.ChannelCount = n; };
  };
  // The length alone settles the 110-byte layout; for 100 and 104 bytes the model decides, and for
  // model 8 also the number of channels. Models without a rule of their own get two offsets at 89
  // and a zeroed channel 2. AuxValue at 93 is read for model 0x4C with 100 bytes but not with 98.
  const std::vector<LayoutCase> cases = {
      {"110 bytes", 7, 110, 0x61, 6, 47, Join({Kd50Common(1), Kd50Limits01(), Offsets(89, 8, 1)})},
      {"104 bytes, model 0x45", 7, 104, 0x45, 6, 47,
       Join({Kd50Common(), Kd50Limits01(), Offsets(89, 2, 1),
             {Word("HighLimit[2]", HighAt(2), 93, 300, 300),
              Word("LowLimit[2]", LowAt(2), 95, -300, -300),
              Word("HighLimit[3]", HighAt(3), 97, 400, 400),
              Word("LowLimit[3]", LowAt(3), 99, -400, -400)},
             Offsets(101, 1, 1, 2)})},  // Offset[3] at 103-104 lies past the reply
      {"100 bytes, model 0x30", 7, 100, 0x30, 6, 47,
       Join({Kd50Common(),
             {Word("HighLimit[0]", HighAt(0), 77, 0xFF38, -200),  // above 0x7FFF: - 0x10000
              Word("LowLimit[0]", LowAt(0), 79, 0x7FFF, 32767),
              Word("HighLimit[1]", HighAt(1), 81, 800, 800),
              Word("LowLimit[1]", LowAt(1), 83, 0x8000, -32768),
              Word("HighLimit[2]", HighAt(2), 85, 600, 600),
              Word("LowLimit[2]", LowAt(2), 87, 10, 10),
              Byte("Offset[0]", AT(Offset[0]), 89, 0xF0),  // byte raw: 240
              Byte("Offset[1]", AT(Offset[1]), 90, 3), Byte("Offset[2]", AT(Offset[2]), 91, 0)}})},
      {"104 bytes, model 0x42", 7, 104, 0x42, 6, 47,
       Join({Kd50Common(), Kd50Limits01(),
             {Word("HighLimit[2]", HighAt(2), 89, 5000, 5000),
              Word("LowLimit[2]", LowAt(2), 91, 0, 0)},
             Offsets(93, 3, 1)})},
      {"100 bytes, model 8 with 3 channels", 7, 100, 0x08, 6, 47,
       Join({Kd50Common(), Kd50Limits01(),
             {Word("HighLimit[2]", HighAt(2), 89, 5000, 5000),
              Word("LowLimit[2]", LowAt(2), 91, -20, -20)}}),
       47, channels(3)},
      {"100 bytes, model 8 with 2 channels: other models", 7, 100, 0x08, 6, 47,
       Join({Kd50Common(), Kd50Limits01(), Offsets(89, 2, 1), Kd50Zeroed()}), 47, channels(2)},
      {"104 bytes, other model", 7, 104, 0x49, 6, 47,
       Join({Kd50Common(), Kd50Limits01(), Offsets(89, 2, 1), Kd50Zeroed()})},
      {"100 bytes, model 0x4C with AuxValue", 7, 100, 0x4C, 6, 47,
       Join({Kd50Common(), Kd50Limits01(), Offsets(89, 2, 1), Kd50Zeroed(),
             {Word("AuxValue", AT(AuxValue), 93, -1234, -1234)}})},
      {"98 bytes, model 0x4C: no AuxValue", 7, 98, 0x4C, 6, 47,
       Join({Kd50Common(), Kd50Limits01(), Offsets(89, 2, 1), Kd50Zeroed()})},
      {"98 bytes", 7, 98, 0x4D, 6, 47,
       Join({Kd50Common(), Kd50Limits01(), Offsets(89, 2, 1), Kd50Zeroed()})},
  };
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

TEST(ConfigDecodeKd50, Model45In100BytesKeepsWhatLiesPastTheReply) {
  Fixture f;
  f.Scramble(3);
  // The old values are kept because no expected record is built here. After the decode these
  // fields must still hold them, although the model 0x45 layout has places for them.
  const auto before = f.config.LowLimit[3];
  const auto offset2 = f.config.Offset[2];
  const auto offset3 = f.config.Offset[3];
  Reply reply(100, 0x45);
  // Bytes 97 and 98 are the last whole word of this layout inside a 100-byte reply, so
  // HighLimit[3] is still read while the word after it is cut.
  reply.Int(97, 2, 400);
  ASSERT_EQ(ParseConfigReply(reply.view(), {7, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  EXPECT_EQ(f.config.HighLimit[3], 400);
  EXPECT_EQ(f.config.LowLimit[3], before);  // bytes 99-100: 100 is not there
  EXPECT_EQ(f.config.Offset[2], offset2);
  EXPECT_EQ(f.config.Offset[3], offset3);
}

// The 24 name bytes of a reply as UTF-16LE units, NUL-padded.
Reply Utf16NameReply(std::size_t length, std::uint8_t model, std::vector<std::uint16_t> units) {
  Reply reply(length, model);
  // Brings the list to exactly 12 units, which fill the name bytes 16-39: a shorter list is padded
  // with NUL units and a longer one is cut.
  units.resize(12, 0);
  for (std::size_t i = 0; i < 12; ++i) reply.Int(16 + 2 * i, 2, units[i]);
  return reply;
}

std::array<std::uint8_t, kNameSize + 1> NameOf(std::initializer_list<std::uint8_t> bytes) {
  // Starts zero-filled, so a comparison with the result also demands that the bytes after the
  // text, the 25th included, are NUL.
  std::array<std::uint8_t, kNameSize + 1> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

TEST(ConfigDecodeKd50, NameOf98ByteReplyIsConvertedToGbkByTheModelHeldBefore) {
  Fixture f;
  for (std::uint16_t before : {0x4A, 0x4B, 0x4D}) {
    f.Scramble(before);
    // This is the code that selects the conversion. The decoder has to settle the name by this
    // value and not by the one it stores from the reply.
    f.config.identity.ModelCode = before;
    // "温度A": U+6E29 U+5EA6 U+0041; the reply's own model byte does not decide.
    Reply reply = Utf16NameReply(98, 0x49, {0x6E29, 0x5EA6, 0x0041});
    ASSERT_EQ(ParseConfigReply(reply.view(), {7, 47}, f.config, f.data).status,
              ConfigReplyStatus::Decoded);
    EXPECT_EQ(f.config.identity.Name, NameOf({0xCE, 0xC2, 0xB6, 0xC8, 0x41})) << before;
    // The held code has been replaced by the reply's 0x49. Decoding the same reply once more would
    // thus leave the name raw, as the 0x49 row of the next test shows.
    EXPECT_EQ(f.config.identity.ModelCode, 0x49);
  }
}

TEST(ConfigDecodeKd50, NameStaysRawForOtherModelsAndLengths) {
  Fixture f;
  // Conversion needs a matching model held before and a length of 98 together. The first two rows
  // fail on the model, the last two on the length. The reply's own model byte is 0x4A throughout
  // and must not trigger it.
  const struct {
    std::uint16_t before;
    std::size_t length;
  } cases[] = {{0x49, 98}, {0x4C, 98}, {0x4A, 100}, {0x4D, 110}};
  for (const auto& c : cases) {
    f.Scramble(c.before);
    f.config.identity.ModelCode = c.before;
    Reply reply = Utf16NameReply(c.length, 0x4A, {0x6E29, 0x5EA6, 0x0041});
    ASSERT_EQ(ParseConfigReply(reply.view(), {7, 47}, f.config, f.data).status,
              ConfigReplyStatus::Decoded);
    // The UTF-16 bytes are kept in wire order: U+6E29 appears as 29 6E and U+5EA6 as A6 5E. The
    // high byte of the letter A is 0 and merges with the padding.
    EXPECT_EQ(f.config.identity.Name, NameOf({0x29, 0x6E, 0xA6, 0x5E, 0x41}))
        << c.before << " " << c.length;
  }
}

TEST(ConfigDecodeKd50, GbkNameLimits) {
  Fixture f;
  const auto decode = [&f](std::vector<std::uint16_t> units) {
    f.Scramble(1);
    f.config.identity.ModelCode = 0x4A;
    Reply reply = Utf16NameReply(98, 0x4A, std::move(units));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this lambda cannot
    // do because it returns the name.
    EXPECT_EQ(ParseConfigReply(reply.view(), {7, 47}, f.config, f.data).status,
              ConfigReplyStatus::Decoded);
    return f.config.identity.Name;
  };
  // Twelve CJK units fill the 24 bytes; the 25th stays NUL.
  std::array<std::uint8_t, kNameSize + 1> full{};
  // U+6E29 is CE C2 in GBK, so twelve such units turn 24 UTF-16 bytes into 24 GBK bytes, the most
  // the name can hold before its closing NUL.
  for (std::size_t i = 0; i < 12; ++i) {
    full[2 * i] = 0xCE;
    full[2 * i + 1] = 0xC2;
  }
  EXPECT_EQ(decode(std::vector<std::uint16_t>(12, 0x6E29)), full);
  // The text ends at the first NUL unit.
  EXPECT_EQ(decode({0x0041, 0x0000, 0x6E29, 0x0042}), NameOf({0x41}));
  // A character without a GBK form (U+1F600, a surrogate pair) stops the conversion; what
  // converted before stays.
  EXPECT_EQ(decode({0x6E29, 0x0041, 0xD83D, 0xDE00, 0x0042}), NameOf({0xCE, 0xC2, 0x41}));
  // A lone high surrogate at the end.
  EXPECT_EQ(decode({0x0041, 0x0042, 0xD83D}), NameOf({0x41, 0x42}));
  // Nothing convertible: an empty name.
  EXPECT_EQ(decode({0xDE00, 0x0041}), NameOf({}));
}

TEST(Gbk, NeverWritesPartOfACharacter) {
  const std::uint8_t text[] = {0x29, 0x6E, 0xA6, 0x5E, 0x41, 0x00};  // "温度A"
  std::array<std::uint8_t, 8> out{};
  // The marker 0xEE shows which output bytes were touched, and the return value gives the number
  // written.
  out.fill(0xEE);
  // With room for 3 bytes the first character takes 2, and the second needs 2 where 1 is left. The
  // conversion stops there, returns 2 and leaves the third byte at 0xEE.
  EXPECT_EQ(Utf16LeToGbk(text, std::span(out.data(), 3)), 2u);
  EXPECT_EQ(out[0], 0xCE);
  EXPECT_EQ(out[1], 0xC2);
  EXPECT_EQ(out[2], 0xEE);
  out.fill(0xEE);
  // The whole text needs 2 + 2 + 1 = 5 bytes, so an exact fit is accepted; no room for a
  // terminator is required. With a single byte of room not even the first character fits, and the
  // result is 0.
  EXPECT_EQ(Utf16LeToGbk(text, std::span(out.data(), 5)), 5u);
  EXPECT_EQ(Utf16LeToGbk(text, std::span(out.data(), 1)), 0u);
  EXPECT_EQ(Utf16LeToGbk({}, out), 0u);
  // An odd last byte is not a unit.
  const std::uint8_t odd[] = {0x41, 0x00, 0x42};
  EXPECT_EQ(Utf16LeToGbk(odd, out), 1u);
  EXPECT_EQ(out[0], 0x41);
}

// ---------------------------------------------------------------------------------------------
// GAS (type 19), 101 bytes

std::vector<Field> GasHead(std::size_t p) {
  // `p` is the position of the sampling byte, 53 or 54 depending on how many model characters the
  // layout has. The limits of channel 0 take 4 bytes each and end at p + 21, where the 2-byte
  // limits of the other channels follow.
  return {Byte("SamplingInterval", AT(SamplingInterval), p, 1),
          Dword("LogInterval", AT(LogInterval), p + 1, 10, 10),
          Dword("LogCount", AT(LogCount), p + 5, 321, 321),
          Dword("Capacity", AT(Capacity), p + 9, 100000, 100000),
          Byte("ManuCount", AT(ManuCount), p + 13, 4),
          Dword("HighLimit[0]", HighAt(0), p + 14, -1239, -123),  // / 10 toward zero
          Dword("LowLimit[0]", LowAt(0), p + 18, 5678, 567)};
}

// Channels 1-3 at p+22 as the write sends them back: 16-bit words, unscaled.
std::vector<Field> GasLimits(std::size_t p) {
  std::vector<Field> out;
  for (std::size_t ch = 1; ch <= 3; ++ch) {
    // Values that differ per channel, with the low limit as the negative of the high one, so a
    // swapped pair or a shifted channel is noticed.
    const std::int64_t v = 100 * static_cast<std::int64_t>(ch);
    out.push_back(Word("HighLimit", HighAt(ch), p + 22 + 4 * (ch - 1), v, v));
    out.push_back(Word("LowLimit", LowAt(ch), p + 24 + 4 * (ch - 1), -v, -v));
  }
  return out;
}

// Takes one divisor per channel, because the GAS models scale their channels differently. The
// channel number is handed on as `first`, so each channel keeps its own raw value: with {1000,
// ...} Offset[0] is -15 / 1000 = -0.015.
std::vector<Field> GasOffsets(std::size_t q, std::initializer_list<double> divisors) {
  std::vector<Field> out;
  std::size_t i = 0;
  for (double d : divisors) {
    auto one = Offsets(q + 2 * i, 1, d, i);
    out.insert(out.end(), one.begin(), one.end());
    ++i;
  }
  return out;
}

TEST(ConfigDecodeGas, LayoutsByModel) {
  // Models other than 0x46-0x48: 8 model characters, firmware at 49, p = 54, q = p + 34.
  const std::size_t p = 54;
  // 22 bytes of head plus three channels of 4 bytes each give 34, so the offsets start at 88.
  const std::size_t q = p + 34;
  // Models 0x46-0x48: 6 model characters, firmware at 47, p = 53, q = p + 38 = 91.
  const std::size_t p5 = 53;
  // 22 bytes of head plus four channels of 4 bytes each give 38.
  const std::size_t q5 = p5 + 38;
  // In the five-channel layout the 16-bit limits are scaled, unlike those in GasLimits: channel 1
  // is divided by 10, so -1239 becomes -123.
  std::vector<Field> fiveLimits = {Word("HighLimit[1]", HighAt(1), p5 + 22, -1239, -123),
                                   Word("LowLimit[1]", LowAt(1), p5 + 24, 55, 5)};
  // Channels 2 to 4 divide their limits by 1000, toward zero: 25999 becomes 25 and -1999 becomes
  // -1.
  for (std::size_t ch = 2; ch <= 4; ++ch) {
    fiveLimits.push_back(Word("HighLimit", HighAt(ch), p5 + 26 + 4 * (ch - 2), 25999, 25));
    fiveLimits.push_back(Word("LowLimit", LowAt(ch), p5 + 28 + 4 * (ch - 2), -1999, -1));
  }
  // Among the four-channel models just the divisor of Offset[0] varies: 10, 100 or 1000. Model
  // 0x39 takes no offsets from 101 bytes, whereas its 100-byte reply does carry them.
  std::vector<LayoutCase> cases = {
      {"0x40", 19, 101, 0x40, 8, 49,
       Join({GasHead(p), GasLimits(p), GasOffsets(q, {10, 10, 10, 10})})},
      {"0x81", 19, 101, 0x81, 8, 49,
       Join({GasHead(p), GasLimits(p), GasOffsets(q, {10, 10, 10, 10})})},
      {"0x41", 19, 101, 0x41, 8, 49,
       Join({GasHead(p), GasLimits(p), GasOffsets(q, {100, 10, 10, 10})})},
      {"0x42", 19, 101, 0x42, 8, 49,
       Join({GasHead(p), GasLimits(p), GasOffsets(q, {1000, 10, 10, 10})})},
      {"0x39: no offsets", 19, 101, 0x39, 8, 49, Join({GasHead(p), GasLimits(p)})},
  };
  // Five offsets from 91 run to the very last byte, 100, so the last two of them replace the
  // frame's end bytes in these replies.
  for (std::uint8_t m : {0x46, 0x47, 0x48}) {
    cases.push_back({"five channels " + std::to_string(m), 19, 101, m, 6, 47,
                     Join({GasHead(p5), fiveLimits, GasOffsets(q5, {10, 10, 1000, 1000, 10000})})});
  }
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

// ---------------------------------------------------------------------------------------------
// KD10 family (types 5, 6)

// LogInterval at s, LogCount s+4, Capacity s+8 (/ 10), Offset[0..2] s+12, TemperatureUnit s+18.
std::vector<Field> Kd10Common(std::size_t s, int unit = 1) {
  // `s` is the start of the block and moves with the form: 47 without a sampling byte, 48 after
  // one at 47, and 50 after two more model characters and a sampling byte. The default unit of 1
  // leaves the channel units alone.
  return Join({{Dword("LogInterval", AT(LogInterval), s, 7200, 7200),
                Dword("LogCount", AT(LogCount), s + 4, 1234, 1234),
                Dword("Capacity", AT(Capacity), s + 8, -16009, -1600)},
               Offsets(s + 12, 3, 10),
               {Byte("TemperatureUnit", AT(TemperatureUnit), s + 18, unit)}});
}

std::vector<Field> Kd10Adjust(std::size_t s) {
  std::vector<Field> out = {Byte("StartMode", AT(StartMode), s + 19, 2),
                            Dword("StartParam", AT(StartParam), s + 20, 90000, 90000)};
  for (std::size_t i = 0; i < kAdjustWords; ++i) {
    // Each word has its top bit set, so reading it signed would show: entry 1 is 0xF111 = 61713,
    // not -3823. The values stay within 16 bits up to index 15.
    const std::int64_t v = 0xF000 + 0x111 * static_cast<std::int64_t>(i);  // u16: no sign
    out.push_back({"AdjustTable[" + std::to_string(i) + "]",
                   [i](LoggerConfig& c) -> FieldPtr { return &c.AdjustTable[i]; },
                   s + 24 + 2 * i, 2, v, static_cast<double>(v)});
  }
  return out;
}

// The variant is not in the reply; the decoder derives it from the form it recognised. Cases
// without this row expect the old DownloadVariant to be kept.
Field Variant(int v) { return Set("DownloadVariant", AT(DownloadVariant), v); }
Field Sampling(std::size_t offset) {
  return Byte("SamplingInterval", AT(SamplingInterval), offset, 9);
}
// Expects the decoder itself to set the flag. Cases that only read the flag set it through
// kFlagClear or kFlagSet instead.
Field SamplingFlag(bool v) { return Set("HasSamplingField", AT(HasSamplingField), v ? 1 : 0); }

// HasSamplingField is an input too: for a type 5 reply of form C it decides whether byte 47 is the
// sampling interval. The random start would leave that to chance, so each case states it.
const auto kFlagClear = [](LoggerConfig& c, LogDataSet&) { c.HasSamplingField = false; };
const auto kFlagSet = [](LoggerConfig& c, LogDataSet&) { c.HasSamplingField = true; };

// Form C as type 6: model characters 7 and 8 at 47-48, sampling at 49, s = 50.
std::vector<Field> Kd10FormCType6() {
  return Join({{Byte("ModelText[6]", AT(ModelText[6]), 47, 'X'),
                Byte("ModelText[7]", AT(ModelText[7]), 48, 'Y'), SamplingFlag(true),
                Sampling(49)},
               Kd10Common(50)});
}

TEST(ConfigDecodeKd10, FormsAToE) {
  // The form follows from length, reply length and model together. Outside forms A, B, D and E the
  // variant is kept. A 100-byte reply that does not match form D is still read with s = 47, but
  // type 5 becomes 6 and the sampling flag is set. At 74 bytes type 5 also becomes 6, and this
  // time before reading, so the type 6 layout applies.
  const std::vector<LayoutCase> cases = {
      {"A: 71, ident 47, model 13", 5, 71, 13, 6, kNoWire,
       Join({{Variant(kVariantA)}, Kd10Common(47)}), 47, kFlagClear},
      {"B: 72, ident 47, model 2", 5, 72, 2, 6, kNoWire,
       Join({{Variant(kVariantB), Sampling(47)}, Kd10Common(48)}), 47, kFlagClear},
      {"D: 100, ident 47, model 13", 5, 100, 13, 6, kNoWire,
       Join({{Variant(kVariantD)}, Kd10Common(47), Kd10Adjust(47)}), 47, kFlagClear},
      {"E: 101, ident 47, model 13", 6, 101, 13, 6, kNoWire,
       Join({{Variant(kVariantE), Sampling(47)}, Kd10Common(48), Kd10Adjust(48)}), 47,
       kFlagClear},
      {"D otherwise: type 6 and the sampling flag, variant unchanged", 5, 100, 13, 6, kNoWire,
       Join({{SamplingFlag(true)}, Kd10Common(47), Kd10Adjust(47)}), 51, kFlagClear, {}, {}, 6},
      {"D otherwise, other model", 5, 100, 14, 6, kNoWire,
       Join({{SamplingFlag(true)}, Kd10Common(47), Kd10Adjust(47)}), 47, kFlagClear, {}, {}, 6},
      {"C: 74 turns type 5 into 6 first", 5, 74, 13, 6, kNoWire, Kd10FormCType6(), 47, kFlagClear,
       {}, {}, 6},
      {"C: 74 with type 6", 6, 74, 2, 6, kNoWire, Kd10FormCType6(), 23, kFlagClear},
      {"C: 71 not model 13, type 5, no sampling field", 5, 71, 12, 6, kNoWire, Kd10Common(47),
       47, kFlagClear},
      {"C: 71 ident 51, type 5, sampling field", 5, 71, 13, 6, kNoWire,
       Join({{Sampling(47)}, Kd10Common(48)}), 51, kFlagSet},
      {"C: 72 not model 2, type 5", 5, 72, 13, 6, kNoWire, Kd10Common(47), 47, kFlagClear},
      {"C: 72 not model 2, type 6", 6, 72, 13, 6, kNoWire, Kd10FormCType6(), 47, kFlagClear},
      {"C: 71 model 22 refreshes the PV260 pane", 5, 71, 22, 6, kNoWire, Kd10Common(47), 47,
       kFlagClear, {}, {}, 0, true},
      {"C: 72 model 22, type 6", 6, 72, 22, 6, kNoWire, Kd10FormCType6(), 51, kFlagClear, {}, {},
       0, true},
      {"Fahrenheit turns channel 0 to unit 5", 5, 71, 13, 6, kNoWire,
       Join({{Variant(kVariantA)}, Kd10Common(47, 0)}), 47, kFlagClear, {},
       {{0, kUnitFahrenheit}}},
  };
  for (const LayoutCase& lc : cases) RunLayout(lc);
}

TEST(ConfigDecodeKd10, SeventySixBytesAndOtherLengthsLeaveTheRecordUnchanged) {
  Fixture f;
  // 76 bytes are answered with Ignored, unlike other unsuitable lengths. The 101-byte rows each
  // miss one of the two conditions of form E, the reply length of 47 or model 13.
  const struct {
    std::size_t length;
    int replyLength;
    std::uint8_t model;
    ConfigReplyStatus status;
  } cases[] = {
      {76, 47, 13, ConfigReplyStatus::Ignored},    {76, 22, 2, ConfigReplyStatus::Ignored},
      {101, 51, 13, ConfigReplyStatus::WrongLength}, {101, 47, 2, ConfigReplyStatus::WrongLength},
      {73, 47, 13, ConfigReplyStatus::WrongLength},  {99, 47, 13, ConfigReplyStatus::WrongLength},
      {70, 47, 13, ConfigReplyStatus::WrongLength},  {0, 47, 13, ConfigReplyStatus::WrongLength},
  };
  for (int type : {5, 6}) {
    for (const auto& c : cases) {
      f.Scramble(static_cast<std::uint32_t>(c.length));
      // Starts from a unit that differs from the Fahrenheit byte put into the reply below, so a
      // unit read by mistake would change the record.
      f.config.TemperatureUnit = 1;
      CopyRecord(f.config, f.expected);
      const auto units = Units(f.data);
      Reply reply(120, c.model);
      // These are the positions s + 18 for the three possible starts: 47 gives 65, 48 gives 66 and
      // 50 gives 68.
      reply.Int(65, 1, 0).Int(66, 1, 0).Int(68, 1, 0);  // Fahrenheit wherever it may be
      const ConfigDecodeResult result = ParseConfigReply(
          reply.view().first(c.length), {type, c.replyLength}, f.config, f.data);
      EXPECT_EQ(result.status, c.status) << type << " " << c.length;
      EXPECT_EQ(result.loggerType, type);
      EXPECT_FALSE(result.otherPane == ConfigFamily::PV260);
      EXPECT_EQ(Diff(f.config, f.expected), "") << type << " " << c.length;
      EXPECT_EQ(Units(f.data), units);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Head, short replies and types without a configuration reply

TEST(ConfigDecodeHead, SixCharacterFamiliesKeepModelTextBytes7And8) {
  Fixture f;
  f.Scramble(11);
  // Known letters instead of random bytes, so the two that must survive, g and h, can be written
  // down in the expected text.
  f.config.ModelText = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  Reply reply(71, 0x16);
  ASSERT_EQ(ParseConfigReply(reply.view(), {18, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  const std::array<std::uint8_t, 8> expected{'K', 'D', '-', 'M', 'O', 'D', 'g', 'h'};
  EXPECT_EQ(f.config.ModelText, expected);
  EXPECT_EQ(f.config.identity.ModelCode, 0x16);
  EXPECT_EQ(f.config.identity.LoggerId, kId);
  EXPECT_EQ(f.config.identity.Name[24], 0);
}

TEST(ConfigDecodeBounds, ShortRepliesOfAnyLengthReadOnlyWhatIsThere) {
  Fixture f;
  // PV270 (type 2), 66 bytes: TemperatureUnit at 65 is there, StartMode at 66 is not.
  f.Scramble(21);
  // Must not be 0 beforehand, or the 0 read from byte 65 could not be told from an untouched
  // field.
  f.config.TemperatureUnit = 1;
  CopyRecord(f.config, f.expected);
  Reply reply(80, 0x0D);
  reply.Int(65, 1, 0).Int(66, 1, 2).Int(59, 2, 15);
  ASSERT_EQ(ParseConfigReply(reply.view().first(66), {2, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  EXPECT_EQ(f.config.TemperatureUnit, 0);
  EXPECT_EQ(f.data.channels[0].UnitCode, kUnitFahrenheit);
  EXPECT_EQ(f.config.StartMode, f.expected.StartMode);
  EXPECT_EQ(f.config.StartParam, f.expected.StartParam);
  EXPECT_NEAR(f.config.Offset[0], 1.5f, 1e-6f);

  // 60 bytes: Offset[0] at 59-60 is cut; a field is taken whole or not at all.
  f.Scramble(22);
  CopyRecord(f.config, f.expected);
  const auto units = Units(f.data);
  ASSERT_EQ(ParseConfigReply(reply.view().first(60), {2, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  // Byte 59 is inside the 60-byte reply and byte 60 is not. Using just the first half of the word
  // would change the offset.
  EXPECT_EQ(f.config.Offset[0], f.expected.Offset[0]);
  EXPECT_EQ(f.config.TemperatureUnit, f.expected.TemperatureUnit);
  EXPECT_EQ(Units(f.data), units);  // no unit byte, no side effect

  // 30 bytes: only the logger id; the name (16-39) is cut and keeps its bytes, 25th included.
  f.Scramble(23);
  CopyRecord(f.config, f.expected);
  ASSERT_EQ(ParseConfigReply(reply.view().first(30), {2, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  // The id at bytes 4-13 is complete within 30 bytes. The model byte at 40 and everything after it
  // is missing, so the remaining fields must equal the snapshot.
  f.expected.identity.LoggerId = kId;
  EXPECT_EQ(Diff(f.config, f.expected), "");

  // KD22-T2 (type 16) of 100 bytes: channel name 1 (94-109) is cut, name 0 is there.
  f.Scramble(24);
  CopyRecord(f.config, f.expected);
  Reply t2(110, 0x60);
  // The explicit length of 16 keeps the NULs that a plain literal would end at. Of the second
  // name, the bytes "Outsid" at 94-99 do lie within the 100 bytes, so storing a partial name would
  // be noticed.
  t2.Text(78, std::string("Inside\0\0\0\0\0\0\0\0\0\0", 16)).Text(94, "Outside");
  ASSERT_EQ(ParseConfigReply(t2.view().first(100), {16, 47}, f.config, f.data).status,
            ConfigReplyStatus::Decoded);
  EXPECT_EQ(f.config.identity.ConfigChannelName[0], "Inside");
  EXPECT_EQ(f.config.identity.ConfigChannelName[1], f.expected.identity.ConfigChannelName[1]);

  // Empty replies of the any-length types change nothing.
  for (int type : {2, 16}) {
    f.Scramble(25);
    CopyRecord(f.config, f.expected);
    EXPECT_EQ(ParseConfigReply({}, {type, 47}, f.config, f.data).status,
              ConfigReplyStatus::Decoded);
    EXPECT_EQ(Diff(f.config, f.expected), "");
  }
}

TEST(ConfigDecodeBounds, TypesWithoutAConfigurationReply) {
  Fixture f;
  for (int type : {0, 8, 10, 11, 14, 15, 20, 22, -1, 255}) {
    // Lengths that other types accept, so it is the type that has to cause the rejection here.
    for (std::size_t n : {71, 76, 79, 98, 99, 100, 101, 104, 110, 121, 217, 218}) {
      Reply reply(n, 0x40);
      EXPECT_EQ(ParseConfigReply(reply.view(), {type, 47}, f.config, f.data).status,
                ConfigReplyStatus::WrongLength)
          << type << " " << n;
    }
  }
}

// The status each type and length gets.
ConfigReplyStatus ExpectedStatus(int type, std::size_t n, int replyLength, std::uint8_t model) {
  using S = ConfigReplyStatus;
  // A second statement of which lengths are accepted, kept apart from the decoder so that the
  // sweep below can compare the two. A length added to the decoder has to be added here as well.
  const auto in = [n](std::initializer_list<std::size_t> lengths) {
    return std::find(lengths.begin(), lengths.end(), n) != lengths.end();
  };
  switch (type) {
    case 1: return in({99, 101, 121}) ? S::Decoded : S::WrongLength;
    case 9: return in({99, 101}) ? S::Decoded : S::WrongLength;
    case 12: return n == 101 ? S::Decoded : S::WrongLength;
    case 13: return n == 100 ? S::Decoded : S::WrongLength;
    case 17: return in({121, 217, 218}) ? S::Decoded : S::WrongLength;
    case 19: return in({100, 101}) ? S::Decoded : S::WrongLength;
    case 21: return in({98, 100}) ? S::Decoded : S::WrongLength;
    case 7: return in({98, 100, 104, 110}) ? S::Decoded : S::WrongLength;
    case 2:
    case 16: return S::Decoded;
    case 3: return n == 76 ? S::Decoded : S::WrongLength;
    case 4: return n == 79 ? S::Decoded : S::WrongLength;
    case 18: return n == 71 ? S::Decoded : S::WrongLength;
    case 5:
    case 6:
      // Types 5 and 6 accept these lengths with any model and reply length, because forms that
      // match no specific rule fall back to a general one. Among the remaining lengths just 101
      // depends on both values.
      if (in({71, 72, 74, 100})) return S::Decoded;
      if (n == 76) return S::Ignored;
      if (n == 101 && replyLength == 47 && model == 13) return S::Decoded;
      return S::WrongLength;
    default: return S::WrongLength;
  }
}

// Every type and every length from 0 to 300 with random bytes. The reply lies at the start
// of a larger buffer (as in RxBuffer); a second buffer has the same reply and different bytes
// after it. Both must decode to the same record: nothing past the reply is read. The first
// decode runs on an exactly sized copy, so AddressSanitizer sees any read past its end.
TEST(ConfigDecodeBounds, EveryTypeAndLengthReadsOnlyTheReply) {
  constexpr std::uint8_t kModels[] = {0x02, 0x08, 0x0C, 0x0D, 13,   22,   0x30, 0x31, 0x32,
                                      0x33, 0x35, 0x36, 0x39, 0x40, 0x41, 0x42, 0x45, 0x46,
                                      0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x81, 0xFF};
  constexpr int kIdentLengths[] = {22, 23, 47, 51};
  std::vector<int> types;
  // Includes numbers without a configuration reply and a negative one, which must all end in
  // WrongLength.
  for (int t = -1; t <= 23; ++t) types.push_back(t);
  types.push_back(255);

  std::mt19937 rng(20240607);
  LogDataSet dataA;
  LogDataSet dataB;
  LoggerConfig a(dataA.identity);
  LoggerConfig b(dataB.identity);
  LoggerIdentity templateId;
  LoggerConfig start(templateId);
  std::vector<std::uint8_t> bufferA(kFrameBufferSize);
  std::vector<std::uint8_t> bufferB(kFrameBufferSize);
  std::set<std::pair<int, std::size_t>> decodedSomething;
  int failures = 0;

  for (int type : types) {
    for (std::size_t n = 0; n <= 300; ++n) {
      for (auto& byte : bufferA) byte = static_cast<std::uint8_t>(rng());
      for (std::uint8_t model : kModels) {
        // Up to a length of 40 the model byte lies outside the reply. It is left random there,
        // since the decoder must not look at it.
        if (n > 40) bufferA[40] = model;
        bufferB = bufferA;
        // The complement differs from the original in every bit, so each byte past the reply is
        // certain to differ between the two buffers, which fresh random bytes would not guarantee.
        for (std::size_t i = n; i < bufferB.size(); ++i) bufferB[i] = ~bufferA[i];
        const std::vector<std::uint8_t> exact(bufferA.begin(), bufferA.begin() + n);

        Randomize(start, rng);
        // Drawn from the model list and not left fully random, so that held codes which select the
        // KD50 name conversion come up often enough.
        start.identity.ModelCode = kModels[rng() % std::size(kModels)];
        const int replyLength = kIdentLengths[rng() % 4];
        // 0 to 8 channels, which covers no channel in use as well as all of them.
        const std::uint32_t channels = rng() % 9;
        CopyRecord(start, a);
        CopyRecord(start, b);
        for (LogDataSet* d : {&dataA, &dataB}) {
          d->ChannelCount = channels;
          HumidityEverywhere(*d);
        }
        const auto unitsBefore = Units(dataA);

        const ConfigDecodeInput input{type, replyLength};
        const ConfigDecodeResult ra = ParseConfigReply(exact, input, a, dataA);
        const ConfigDecodeResult rb =
            ParseConfigReply(std::span(bufferB.data(), n), input, b, dataB);

        const std::string where = "type " + std::to_string(type) + ", length " +
                                  std::to_string(n) + ", model " + std::to_string(model);
        const ConfigReplyStatus expected = ExpectedStatus(type, n, replyLength, model);
        bool ok = true;
        ok &= ra.status == expected;
        EXPECT_EQ(ra.status, expected) << where;
        ok &= ra.status == rb.status && ra.loggerType == rb.loggerType &&
              ra.otherPane == rb.otherPane;
        const std::string diffAB = Diff(a, b);
        ok &= diffAB.empty();
        EXPECT_EQ(diffAB, "") << where;
        ok &= Units(dataA) == Units(dataB);
        // A rejected or ignored reply must leave no trace: record and units as before, the logger
        // type as passed in and no other pane named.
        if (ra.status != ConfigReplyStatus::Decoded) {
          const std::string unchanged = Diff(a, start);
          ok &= unchanged.empty() && Units(dataA) == unitsBefore && ra.loggerType == type &&
                !ra.otherPane;
          EXPECT_EQ(unchanged, "") << where;
        } else if (!Diff(a, start).empty()) {
          // Counts a reply only if it changed the record. The status alone would not do, because
          // types 2 and 16 report Decoded even for an empty reply.
          decodedSomething.insert({type, n});
        }
        if (!ok && ++failures > 20) FAIL() << "too many failures";
      }
    }
  }
  // The loop did decode: every type with a configuration reply changed the record.
  for (int type : {1, 2, 3, 4, 5, 6, 7, 9, 12, 13, 16, 17, 18, 19, 21}) {
    EXPECT_TRUE(std::any_of(decodedSomething.begin(), decodedSomething.end(),
                            [type](const auto& p) { return p.first == type; }))
        << type;
  }
}

// ---------------------------------------------------------------------------------------------
// PV270 refresh interval (command 0x60)

TEST(ConfigDecodeRefreshInterval, TwentyFiveBytesWithStatusOne) {
  LoggerIdentity id;
  LoggerConfig config(id);
  config.SamplingInterval = 7;
  // Byte 14 holds the command, byte 15 the status and byte 16 the new interval.
  std::vector<std::uint8_t> reply(25, 0);
  reply[14] = 0x60;
  reply[15] = 1;
  reply[16] = 240;
  EXPECT_TRUE(ParseRefreshIntervalReply(reply, config));
  EXPECT_EQ(config.SamplingInterval, 240);

  // A different interval is offered together with a status of 0. The old 240 must stay, which
  // shows that the status is checked before the value is stored.
  reply[15] = 0;
  reply[16] = 5;
  EXPECT_FALSE(ParseRefreshIntervalReply(reply, config));
  EXPECT_EQ(config.SamplingInterval, 240);

  reply[15] = 2;
  EXPECT_FALSE(ParseRefreshIntervalReply(reply, config));
  reply[15] = 1;
  for (std::size_t n : {0, 16, 17, 24, 26}) {
    std::vector<std::uint8_t> other(n, 1);
    EXPECT_FALSE(ParseRefreshIntervalReply(other, config)) << n;
  }
  EXPECT_EQ(config.SamplingInterval, 240);
}

}  // namespace
}  // namespace datrel
