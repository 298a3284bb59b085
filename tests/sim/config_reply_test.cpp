// The configuration reply of every profile, checked against the byte layouts written down
// here independently of the emulator's form tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "wire/frame.h"
#include "sim/command_line.h"
#include "sim/config_forms.h"
#include "sim/emulator.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string_view>;

// Values chosen so that each field has its own bit pattern and widths and scales show: the
// 4-byte fields are negative or above 16 bits.
const Args kTestRecord{
    "--cfg", "Name=ABCDEFGHIJKLMNOPQRSTUVWX",
    "--cfg", "ModelText=MT345678",
    "--cfg", "FirmwareText=F1.23",
    "--cfg", "SamplingInterval=17",
    "--cfg", "LogInterval=70000",
    "--cfg", "LogCount=123456",
    "--cfg", "Capacity=100000",
    "--cfg", "ManuCount=4",
    "--cfg", "TemperatureUnit=7",
    "--cfg", "StartMode=2",
    "--cfg", "StartParam=170000",
    "--cfg", "FireRate=88",
    "--cfg", "OperationMode=3",
    "--cfg", "BatteryLow=11",
    "--cfg", "DownMode=5",
    "--cfg", "LogStartMode=6",
    "--cfg", "StopMode=13",
    "--cfg", "StartDelay=100000",
    "--cfg", "AlarmSwitch=8",
    "--cfg", "LcdSwitch=9",
    "--cfg", "PowerMode=10",
    "--cfg", "KD21ModeByte=12",
    "--cfg", "AuxValue=-77",
    "--cfg", "Offset[0]=2",
    "--cfg", "Offset[1]=-3",
    "--cfg", "Offset[2]=1",
    "--cfg", "Offset[3]=-1",
    "--cfg", "Offset[4]=4",
    "--cfg", "Offset[5]=-4",
    "--cfg", "Offset[6]=5",
    "--cfg", "Offset[7]=-5",
    "--cfg", "HighLimit[0]=-5",
    "--cfg", "LowLimit[0]=-35",
    "--cfg", "HighLimit[1]=95",
    "--cfg", "LowLimit[1]=5",
    "--cfg", "HighLimit[2]=45",
    "--cfg", "LowLimit[2]=-15",
    "--cfg", "HighLimit[3]=55",
    "--cfg", "LowLimit[3]=-25",
    "--cfg", "ConfigChannelName[0]=SixteenCharsName",
    "--cfg", "ConfigChannelName[1]=Outlet",
    "--cfg", "ConfigChannelName[2]=C3",
    "--cfg", "ConfigChannelName[3]=C4",
    "--cfg", "ConfigChannelName[4]=C5",
    "--cfg", "ConfigChannelName[5]=C6",
    "--cfg", "ConfigChannelName[6]=C7",
    "--cfg", "ConfigChannelName[7]=C8",
};
// These repeat the ConfigChannelName entries of kTestRecord, so a change there has to be made here
// too. The first name fills its 16-byte slot exactly and leaves no room for a terminating zero,
// while the shorter ones show the padding.
const std::string kChannelNames[]{"SixteenCharsName", "Outlet", "C3", "C4", "C5", "C6", "C7", "C8"};
// Entry i must equal Offset[i] in kTestRecord, because Offsets() derives the expected wire values
// from here. The eight values differ and alternate in sign, so a swapped channel or a lost sign
// changes a checked number.
const std::int64_t kOffsets[]{2, -3, 1, -1, 4, -4, 5, -5};
// kTestRecord does not set these words, so they come from the emulator's defaults and a change of
// those defaults has to be repeated here.
const std::int64_t kAdjust0 = 100;  // the default words are 100, 200, ... 1200

// One number in the reply, little-endian and read as signed. The offset counts from the first byte
// of the frame, and the value is the scaled one on the wire rather than the setting: a Capacity of
// 100000 is expected as 1400000 in some forms.
struct Expect {
  std::size_t offset;
  std::size_t width;
  std::int64_t value;
};

// The rows of kCases fill this by position, so the order of the members matters, and a new member
// belongs at the end with a default. Whatever a row does not describe must be zero in the reply,
// so a row has to account for each non-zero byte.
struct ReplyCase {
  const char* name;
  std::string_view profile;
  // These options follow the test record on the command line and can override both the profile and
  // the record.
  Args extra;
  std::size_t length;
  // How many characters of "MT345678" the form carries from offset 41. With 6 the text ends before
  // offset 47, with 8 before offset 49, which is why the firmware text sits at 47 in some rows and
  // at 49 in others.
  std::size_t modelTextSize;
  std::size_t firmwareAt;  // 0: none
  std::vector<Expect> fields;
  // Entry i is compared with kChannelNames[i], so a row can list at most eight.
  std::vector<std::size_t> names;        // offsets of the 16-byte channel names, in order
  // The range is half open: 76 and 88 leave bytes 76 to 87 unchecked. A freeFrom of exactly 16
  // also switches off the comparison of the logger name.
  std::size_t freeFrom = 0, freeTo = 0;  // bytes this case does not pin down
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages;
// without it, it would fall back to dumping the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Little helpers to write the layouts compactly.
std::vector<Expect> Offsets(std::size_t first, std::size_t count, std::int64_t scale,
                            std::size_t width = 2) {
  // Offsets(86, 4, 10) gives 20 at 86, -30 at 88, 10 at 90 and -10 at 92. The count may not exceed
  // the eight entries of kOffsets, and a width of 1 packs the values byte by byte.
  std::vector<Expect> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back({first + i * width, width, kOffsets[i] * scale});
  return out;
}
// The order of the parts has no effect on the test, since each entry carries its own offset.
// Overlapping entries are not detected here; they would both be compared with the same bytes.
std::vector<Expect> Join(std::initializer_list<std::vector<Expect>> parts) {
  std::vector<Expect> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Twelve 2-byte words take 24 bytes. Adjust(71) therefore covers 71 to 94 and ends right before
// the check code at 95 of a 100-byte reply; Adjust(72) does the same in a reply of 101 bytes.
std::vector<Expect> Adjust(std::size_t first) {
  std::vector<Expect> out;
  for (std::size_t i = 0; i < 12; ++i)
    out.push_back({first + 2 * i, 2, kAdjust0 * std::int64_t(i + 1)});
  return out;
}
// The slots lie back to back. Names(84, 8) gives 84, 100 and so on to 196, and the last slot ends
// at 211, directly before the check code at 212 of the 217-byte reply.
std::vector<std::size_t> Names(std::size_t first, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(first + 16 * i);
  return out;
}

// Common part of the KD50 and KD21 replies up to offset 76.
std::vector<Expect> Kd50Head(std::size_t modeAt52Value) {
  // The fields follow each other without a gap from 52 to 76, so the limits start at 77. The byte
  // at 52 is a parameter because the two families fill it from different settings: 3 is the
  // OperationMode of the test record, 12 its KD21ModeByte. The 1200000 at 70 is the Capacity of
  // 100000 times twelve.
  return {{52, 1, std::int64_t(modeAt52Value)},
          {53, 1, 11},
          {54, 1, 17},
          {55, 4, 70000},
          {59, 1, 5},
          {60, 1, 6},
          {61, 1, 13},
          {62, 4, 100000},
          {66, 4, 123456},
          {70, 4, 1200000},
          {74, 1, 8},
          {75, 1, 9},
          {76, 1, 10}};
}

// Head of the 8-character PV608 forms with the capacity as sent.
std::vector<Expect> Pv608LongHead(std::int64_t capacity) {
  // No limits are listed although the test record sets them, so rows built on this head demand
  // zeros between offset 68 and their channel offsets. The capacity is passed in because its
  // factor differs between the rows: 1400000, 1600000 or the plain 100000.
  return {{54, 1, 17}, {55, 4, 70000}, {59, 4, 123456}, {63, 4, capacity}, {67, 1, 4}};
}
// GAS with 8 model characters: p = 54.
std::vector<Expect> GasHead() {
  // The limits of the first channel travel here as 4-byte tenths: a HighLimit of -5 becomes -50
  // and a LowLimit of -35 becomes -350.
  return {{54, 1, 17}, {55, 4, 70000}, {59, 4, 123456}, {63, 4, 100000},
          {67, 1, 4},  {68, 4, -50},   {72, 4, -350}};
}
std::vector<Expect> Pv270Fields(std::int64_t capacity) {
  // The three channel offsets at 59 to 64 sit between the capacity and the byte at 65. The
  // SamplingInterval of 17 has no place in this form, so finding it in the reply would count as a
  // stray byte.
  return Join({{{47, 4, 70000},
                {51, 4, 123456},
                {55, 4, capacity},
                {65, 1, 7},
                {66, 1, 2},
                {67, 4, 170000}},
               Offsets(59, 3, 10)});
}

// The length given by --config-length selects the form along with the profile and the model: pv608
// carries six model characters at 99 bytes but eight at 121, which moves the fields behind them by
// two. When adding a row, write its numbers from the byte layout and not from the emulator's
// output, otherwise the two sides no longer check each other. Fields that the test record sets but
// the form lacks need no entry; the zero check at the end of the test covers them.
const ReplyCase kCases[]{
    {"Pv608Type1",
     "pv608",
     {},
     99,
     6,
     47,
     Join({{{52, 1, 17},
            {53, 4, 70000},
            {57, 4, 123456},
            {61, 4, 1400000},
            {65, 1, 4},
            // The first pair is 4 bytes wide in this form.
            {66, 4, -5},
            {70, 4, -35},
            {74, 2, 95},
            {76, 2, 5},
            {78, 2, 45},
            {80, 2, -15},
            {82, 2, 55},
            {84, 2, -25}},
           Offsets(86, 4, 10)}),
     {}},
    {"Pv608Type9",
     "pv608-2dp",
     {},
     99,
     6,
     47,
     Join({{{52, 1, 17},
            {53, 4, 70000},
            {57, 4, 123456},
            {61, 4, 100000},
            {65, 1, 4},
            {66, 2, -5},
            {68, 2, -35},
            {70, 2, 95},
            {72, 2, 5},
            {74, 2, 45},
            {76, 2, -15},
            {78, 2, 55},
            {80, 2, -25}},
           Offsets(82, 4, 10)}),
     {}},
    {"Pv608FourChannels101",
     "pv608-4t",
     {},
     101,
     8,
     49,
     Join({Pv608LongHead(1400000), Offsets(88, 4, 10)}),
     {}},
    {"Pv608FourChannelsOf99",
     "pv608-4t",
     {"--config-length", "99"},
     99,
     6,
     47,
     Join({{{52, 1, 17},
            {53, 4, 70000},
            {57, 4, 123456},
            {61, 4, 1400000},
            {65, 1, 4},
            {66, 4, -5},
            {70, 4, -35},
            {74, 2, 95},
            {76, 2, 5},
            {78, 2, 45},
            {80, 2, -15},
            {82, 2, 55},
            {84, 2, -25}},
           Offsets(86, 4, 10)}),
     {}},
    {"Pv608Type1Of121",
     "pv608",
     {"--config-length", "121"},
     121,
     8,
     49,
     Join({Pv608LongHead(1400000), Offsets(88, 4, 10)}),
     {}},
    {"Pv608Type9Of101",
     "pv608-2dp",
     {"--config-length", "101"},
     101,
     8,
     49,
     Join({Pv608LongHead(1400000), Offsets(88, 4, 10)}),
     {}},
    {"Pv608LongModel33",
     "pv608-long",
     {},
     101,
     8,
     49,
     Join({Pv608LongHead(1600000), Offsets(88, 4, 10)}),
     {}},
    {"Pv608LongModel35",
     "pv608-long",
     {"--model", "53"},
     101,
     8,
     49,
     Join({Pv608LongHead(1600000), Offsets(88, 4, 10)}),
     {}},
    {"Pv608LongModel32",
     "pv608",
     {"--model", "50", "--config-length", "101"},
     101,
     8,
     49,
     Join({Pv608LongHead(100000), Offsets(84, 4, 10)}),
     {}},
    {"Pv608LongModel36",
     "pv608",
     {"--model", "54", "--config-length", "101"},
     101,
     8,
     49,
     Join({Pv608LongHead(100000), Offsets(88, 4, 100)}),
     {}},
    {"Pv270", "pv270", {}, 76, 6, 0, Pv270Fields(600000), {}},
    {"Pv270Th", "pv270-th", {}, 76, 6, 0, Pv270Fields(600000), {}},
    {"Pv270Model0D", "pv270", {"--model", "13"}, 76, 6, 0, Pv270Fields(800000), {}},
    {"Pv9000",
     "pv9000",
     {},
     79,
     6,
     47,
     {{52, 1, 17},
      {53, 4, 70000},
      {57, 4, 123456},
      {61, 4, 100000},
      {65, 2, 20},
      {67, 1, 88},
      {68, 1, 7},
      {69, 1, 2},
      {70, 4, 170000}},
     {}},
    {"Pv260",
     "pv260",
     {},
     71,
     6,
     0,
     {{47, 4, 70000}, {51, 4, 123456}, {55, 4, 1000000}, {59, 2, 20}},
     {}},
    {"Kd10FormC",
     "kd10",
     {},
     74,
     8,
     0,
     Join({{{49, 1, 17}, {50, 4, 70000}, {54, 4, 123456}, {58, 4, 1000000}, {68, 1, 7}},
           Offsets(62, 3, 10)}),
     {}},
    {"Kd10TFormC",
     "kd10-t",
     {},
     74,
     8,
     0,
     Join({{{49, 1, 17}, {50, 4, 70000}, {54, 4, 123456}, {58, 4, 1000000}, {68, 1, 7}},
           Offsets(62, 3, 10)}),
     {}},
    {"Kd10FormDOtherwise",
     "kd10",
     {"--config-length", "100"},
     100,
     6,
     0,
     Join({{{47, 4, 70000},
            {51, 4, 123456},
            {55, 4, 1000000},
            {65, 1, 7},
            {66, 1, 2},
            {67, 4, 170000}},
           Offsets(59, 3, 10),
           Adjust(71)}),
     {}},
    {"Kd10FormA",
     "kd10-m13",
     {},
     71,
     6,
     0,
     Join({{{47, 4, 70000}, {51, 4, 123456}, {55, 4, 1000000}, {65, 1, 7}}, Offsets(59, 3, 10)}),
     {}},
    {"Kd10FormD",
     "kd10-m13",
     {"--config-length", "100"},
     100,
     6,
     0,
     Join({{{47, 4, 70000},
            {51, 4, 123456},
            {55, 4, 1000000},
            {65, 1, 7},
            {66, 1, 2},
            {67, 4, 170000}},
           Offsets(59, 3, 10),
           Adjust(71)}),
     {}},
    {"Kd10FormE",
     "kd10-m13",
     {"--config-length", "101"},
     101,
     6,
     0,
     Join({{{47, 1, 17},
            {48, 4, 70000},
            {52, 4, 123456},
            {56, 4, 1000000},
            {66, 1, 7},
            {67, 1, 2},
            {68, 4, 170000}},
           Offsets(60, 3, 10),
           Adjust(72)}),
     {}},
    {"Kd10FormB",
     "kd10-m2",
     {},
     72,
     6,
     0,
     Join({{{47, 1, 17}, {48, 4, 70000}, {52, 4, 123456}, {56, 4, 1000000}, {66, 1, 7}},
           Offsets(60, 3, 10)}),
     {}},
    {"Kd50",
     "kd50",
     {},
     100,
     6,
     47,
     Join({Kd50Head(3), {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}}, Offsets(89, 2, 1)}),
     {}},
    {"Kd50Of104",
     "kd50",
     {"--config-length", "104"},
     104,
     6,
     47,
     Join({Kd50Head(3), {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}}, Offsets(89, 2, 1)}),
     {}},
    {"Kd50Of110",
     "kd50",
     {"--config-length", "110"},
     110,
     6,
     47,
     Join({Kd50Head(3), {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}}, Offsets(89, 8, 1)}),
     {}},
    {"Kd50ThAuxValue",
     "kd50-th",
     {},
     100,
     6,
     47,
     Join({Kd50Head(3),
           {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}, {93, 2, -77}},
           Offsets(89, 2, 1)}),
     {}},
    {"Kd50Model30",
     "kd50",
     {"--model", "48"},
     100,
     6,
     47,
     Join({Kd50Head(3),
           {{77, 2, -5}, {79, 2, -35}, {81, 2, 95}, {83, 2, 5}, {85, 2, 45}, {87, 2, -15}},
           Offsets(89, 3, 1, 1)}),
     {}},
    {"Kd50Model42",
     "kd50",
     {"--model", "66", "--config-length", "104"},
     104,
     6,
     47,
     Join({Kd50Head(3),
           {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}, {89, 2, 45}, {91, 2, -15}},
           Offsets(93, 3, 1)}),
     {}},
    {"Kd50Model8",
     "kd50",
     {"--model", "8"},
     100,
     6,
     47,
     Join({Kd50Head(3),
           {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}, {89, 2, 45}, {91, 2, -15}}}),
     {}},
    {"Kd50Model4AShort",
     "kd50-4a",
     {"--cfg", "Name=Short name"},
     98,
     6,
     47,
     Join({Kd50Head(3), {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}}, Offsets(89, 2, 1)}),
     {},
     16,
     40},  // the name travels as UTF-16: own test below
    {"Kd22t2",
     "kd22t2",
     {},
     115,
     8,
     0,
     Join({{{49, 1, 17},
            {50, 4, 70000},
            {54, 4, 123456},
            {58, 4, 1000000},
            {68, 1, 7},
            {69, 1, 2},
            {70, 4, 170000}},
           Offsets(62, 3, 10)}),
     {78, 94}},
    {"Kd22t8Of217",
     "kd22t8",
     {},
     217,
     8,
     49,
     Join({{{54, 1, 17}, {55, 4, 70000}, {59, 4, 123456}, {63, 4, 100000}}, Offsets(68, 8, 10)}),
     Names(84, 8)},
    {"Kd22t8Of218",
     "kd22t8",
     {"--config-length", "218"},
     218,
     8,
     49,
     Join({{{54, 1, 7}, {55, 1, 17}, {56, 4, 70000}, {60, 4, 123456}, {64, 4, 100000}},
           Offsets(69, 8, 10)}),
     Names(85, 8)},
    {"Kd22t8Of121",
     "kd22t8",
     {"--config-length", "121"},
     121,
     8,
     49,
     Join({{{54, 1, 17}, {55, 4, 70000}, {59, 4, 123456}, {63, 4, 100000}}, Offsets(100, 8, 10)}),
     {}},
    // Bytes 76-87 hold the further channels' limits, whose layout is open.
    {"Gas", "gas", {}, 101, 8, 49, GasHead(), {}, 76, 88},
    {"GasModel40", "gas-40", {}, 101, 8, 49, Join({GasHead(), Offsets(88, 4, 10)}), {}, 76, 88},
    {"GasModel41",
     "gas",
     {"--model", "65"},
     101,
     8,
     49,
     Join({GasHead(), {{88, 2, 200}, {90, 2, -30}, {92, 2, 10}, {94, 2, -10}}}),
     {},
     76,
     88},
    {"GasModel42",
     "gas",
     {"--model", "66"},
     101,
     8,
     49,
     Join({GasHead(), {{88, 2, 2000}, {90, 2, -30}, {92, 2, 10}, {94, 2, -10}}}),
     {},
     76,
     88},
    {"GasOf100Model39",
     "gas",
     {"--config-length", "100"},
     100,
     8,
     49,
     Join({{{54, 1, 17}, {55, 4, 70000}, {59, 4, 123456}, {63, 4, 100000}}, Offsets(87, 4, 10)}),
     {}},
    {"Kd21",
     "kd21",
     {},
     98,
     6,
     47,
     Join({Kd50Head(12), {{77, 4, -5}, {81, 4, -35}, {85, 2, 95}, {87, 2, 5}}, Offsets(89, 2, 1)}),
     {}},
    {"Kd21Of100",
     "kd21",
     {"--config-length", "100"},
     100,
     8,
     49,
     Join({{{54, 1, 17}, {55, 4, 70000}, {59, 4, 123456}, {63, 4, 100000}}, Offsets(87, 4, 100)}),
     {}},
};

// Builds the settings through the command line, so the options are exercised too.
EmulatorSettings SettingsFrom(std::string_view profile, const Args& extra) {
  Args args{"--profile", profile};
  args.insert(args.end(), kTestRecord.begin(), kTestRecord.end());
  // The extra options go last because a later --cfg replaces an earlier one. The rounding test
  // depends on this: its Offset[0]=-0.3 has to win over the 2 in the test record.
  args.insert(args.end(), extra.begin(), extra.end());
  const auto parsed = ParseCommandLine(args);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a refused option is reported
  // here and default settings are returned, which avoids dereferencing an empty result.
  EXPECT_TRUE(parsed.commandLine) << parsed.error;
  return parsed.commandLine ? parsed.commandLine->settings : EmulatorSettings{};
}

// Joins the bytes of the Write actions and skips the other kinds, so a reply sent in several
// pieces reads as one frame. No writes give an empty result.
Bytes Written(const std::vector<Action>& actions) {
  Bytes out;
  for (const auto& a : actions) {
    if (const auto* w = std::get_if<Write>(&a))
      out.insert(out.end(), w->bytes.begin(), w->bytes.end());
  }
  return out;
}

// A fresh emulator answers a single 0x53 request, so nothing carries over from one call to the
// next. The request carries the id from the settings, the same one the test expects back in bytes
// 4 to 13.
Bytes ConfigReply(const EmulatorSettings& s) {
  Emulator e(s);
  return Written(e.Feed(BuildFrame(s.id, 0x53), 19200));
}

// Works for widths of 1 to 8 bytes; a width of 0 would make the sign shift below undefined.
// Reading past the end throws from at(), which GoogleTest reports as a failure of the running
// test.
std::int64_t LittleEndian(const Bytes& b, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t(b.at(at + i)) << (8 * i);
  // Sign-extend: the expected values are written as signed numbers.
  const std::uint64_t sign = std::uint64_t(1) << (8 * width - 1);
  // Flipping the sign bit and subtracting it again extends the sign. For the bytes FB FF, v is
  // 0xFFFB and sign is 0x8000; the XOR gives 0x7FFB, and subtracting 0x8000 leaves -5. A positive
  // value such as 17 comes back unchanged.
  return static_cast<std::int64_t>((v ^ sign) - sign);
}

class ConfigReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Compares the described parts and marks their bytes as seen, then requires the remaining bytes to
// be zero. A field that moved thus fails twice: at its expected offset and as a stray byte at the
// new one.
TEST_P(ConfigReplyTest, FieldsSitAtTheirOffsets) {
  const ReplyCase& c = GetParam();
  const EmulatorSettings s = SettingsFrom(c.profile, c.extra);
  const Bytes r = ConfigReply(s);
  // This has to stop the test, because the code below uses iterator arithmetic and unchecked
  // indexing based on the length.
  ASSERT_EQ(r.size(), c.length);

  // Envelope and check code: XOR of bytes 4 to L-6 at L-5.
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 4), (Bytes{0x01, 0x16, 0x7B, 0x28}));
  EXPECT_EQ(Bytes(r.end() - 4, r.end()), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
  std::uint8_t x = 0;
  // In a 99-byte reply this covers bytes 4 to 93, and the result is compared with byte 94.
  for (std::size_t i = 4; i + 5 < c.length; ++i) x ^= r[i];
  EXPECT_EQ(r[c.length - 5], x);

  std::vector<bool> seen(c.length, false);
  // The bound on the length keeps a wrong row from writing past the vector. Marking a byte twice
  // is harmless.
  auto mark = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n && i < c.length; ++i) seen[i] = true;
  };
  // Head of every family.
  EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 14), Bytes(s.id.begin(), s.id.end()));
  EXPECT_EQ(r[14], 0x54);
  EXPECT_EQ(r[15], 1);
  // Taken from the settings rather than the row, so a --model option among the extra arguments is
  // checked here as well.
  EXPECT_EQ(r[40], s.modelCode);
  mark(0, 16);
  mark(40, 1);
  // The 24 letters fill the name slot from 16 to 39 completely, without a terminator. The row that
  // frees this range uses a form that converts the name, so its bytes cannot equal the letters.
  if (c.freeFrom != 16) {
    EXPECT_EQ(std::string(r.begin() + 16, r.begin() + 40), "ABCDEFGHIJKLMNOPQRSTUVWX");
    mark(16, 24);
  }
  EXPECT_EQ(std::string(r.begin() + 41, r.begin() + 41 + c.modelTextSize),
            std::string("MT345678").substr(0, c.modelTextSize));
  mark(41, c.modelTextSize);
  // Without a firmware offset nothing is marked, so if the form wrote that text anyway, it would
  // clash with other fields or show up as stray bytes.
  if (c.firmwareAt != 0) {
    EXPECT_EQ(std::string(r.begin() + c.firmwareAt, r.begin() + c.firmwareAt + 5), "F1.23");
    mark(c.firmwareAt, 5);
  }
  for (const Expect& f : c.fields) {
    EXPECT_EQ(LittleEndian(r, f.offset, f.width), f.value) << "offset " << f.offset;
    mark(f.offset, f.width);
  }
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    std::string slot(r.begin() + c.names[i], r.begin() + c.names[i] + 16);
    std::string expected = kChannelNames[i];
    // Pads with zeros to the slot size: "C3" gets fourteen of them, "SixteenCharsName" none.
    expected.resize(16, '\0');
    EXPECT_EQ(slot, expected) << "name " << i;
    mark(c.names[i], 16);
  }
  // With the default range of 0 to 0 this marks nothing.
  mark(c.freeFrom, c.freeTo - c.freeFrom);
  mark(c.length - 5, 5);
  for (std::size_t i = 0; i < c.length; ++i) {
    if (!seen[i]) {
      // The values in the test record are non-zero, so a setting written into a form that has no
      // field for it is caught here.
      EXPECT_EQ(r[i], 0) << "stray byte at " << i;
    }
  }
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, ConfigReplyTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigReply, EveryProfileAnswersWithItsUsualForm) {
  // Profile -> configuration reply length by default.
  const std::pair<std::string_view, std::size_t> expected[]{
      {"pv608", 99},    {"pv608-4t", 101}, {"pv608-long", 101}, {"pv608-2dp", 99}, {"pv270", 76},
      {"pv270-th", 76}, {"pv9000", 79},    {"kd10", 74},        {"kd10-t", 74},    {"kd10-m13", 71},
      {"kd10-m2", 72},  {"kd50", 100},     {"kd50-th", 100},    {"kd50-4a", 98},   {"kd22t2", 115},
      {"kd22t8", 217},  {"pv260", 71},     {"gas", 101},        {"gas-40", 101},   {"kd21", 98},
  };
  // Equal counts, together with the lookup of each name below, make a newly added profile fail
  // here until it gets its own row.
  ASSERT_EQ(std::size(expected), Profiles().size());
  for (const auto& [name, length] : expected) {
    const auto* p = FindProfile(name);
    // Stops the test before the null pointer would be dereferenced for the settings.
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(ConfigReply(SettingsFor(*p)).size(), length) << name;
  }
}

// Binary floating point cannot hold these decimals exactly, so a scaled product that is cut off
// instead of rounded could end up one unit too low. The negative values make sure that rounding
// also works below zero.
TEST(ConfigReply, FractionalOffsetsAreRoundedToTheWireScale) {
  const Bytes r = ConfigReply(SettingsFrom(
      "pv608", {"--cfg", "Offset[0]=-0.3", "--cfg", "Offset[1]=0.7", "--cfg", "Offset[2]=-1.1"}));
  ASSERT_EQ(r.size(), 99u);
  EXPECT_EQ(LittleEndian(r, 86, 2), -3);
  EXPECT_EQ(LittleEndian(r, 88, 2), 7);
  EXPECT_EQ(LittleEndian(r, 90, 2), -11);
  // ×100 for model 0x36: 2.91 is 291.
  const Bytes hundredths = ConfigReply(SettingsFrom(
      "pv608", {"--model", "54", "--config-length", "101", "--cfg", "Offset[0]=2.91"}));
  // This form has its first channel offset at 88, not at 86 as in the 99-byte reply above.
  EXPECT_EQ(LittleEndian(hundredths, 88, 2), 291);
}

TEST(ConfigReply, NoFormForTypesWithoutConfigurationMeansNoReply) {
  EmulatorSettings s;  // type 0
  Emulator e(s);
  EXPECT_TRUE(e.Feed(BuildFrame(s.id, 0x53), 19200).empty());
  // The unanswered request is still entered in the log. The size is asserted first because the
  // next line indexes the entry.
  ASSERT_EQ(e.Log().size(), 1u);
  EXPECT_EQ(e.Log()[0].outcome, Outcome::NoReply);
}

// --- UTF-16 name ---

struct NameCase {
  const char* name;
  Bytes stored;
  Bytes sent;  // first bytes of the 24; the rest must be zero
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class Utf16NameTest : public ::testing::TestWithParam<NameCase> {};

// Calls the conversion directly, without an emulator. Comparing whole vectors also fixes the
// output size at 24 bytes, which is twelve UTF-16 units.
TEST_P(Utf16NameTest, NameIsCodePage936ConvertedToUtf16) {
  const NameCase& c = GetParam();
  const auto out = Utf16Name(c.stored);
  Bytes expected = c.sent;
  expected.resize(24, 0);
  EXPECT_EQ(Bytes(out.begin(), out.end()), expected);
}

// In the cut case the last two of fourteen characters are dropped. A NUL or an invalid byte ends
// the text without a substitute character, so neither the Y nor the R behind it may appear.
INSTANTIATE_TEST_SUITE_P(
    Names, Utf16NameTest,
    ::testing::Values(
        NameCase{"Ascii", {'A', 'b'}, {'A', 0, 'b', 0}},
        // "中文" in code page 936 is D6 D0 CE C4; in UTF-16 U+4E2D U+6587.
        NameCase{"TwoHanzi", {0xD6, 0xD0, 0xCE, 0xC4, '1'}, {0x2D, 0x4E, 0x87, 0x65, '1', 0}},
        NameCase{"CutAtTwelveUnits",
                 {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd'},
                 {'0', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0,
                  '6', 0, '7', 0, '8', 0, '9', 0, 'a', 0, 'b', 0}},
        NameCase{"EndsAtNul", {'X', 0, 'Y'}, {'X', 0}},
        NameCase{"BrokenByteEndsTheText", {'Q', 0xFF, 'R'}, {'Q', 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16NameReply, OnlyTheNamedModelsConvertTheirName) {
  // The doubled backslashes pass the escapes on as text, and the option parser turns them into
  // bytes. With single ones the compiler would read \xd0AB as one hex escape, since A and B are
  // hex digits too.
  const Args name{"--cfg", "Name=\\xd6\\xd0AB"};
  const Bytes converted = ConfigReply(SettingsFrom("kd50-4a", name));
  ASSERT_EQ(converted.size(), 98u);
  // Five stored units become visible here as pairs: D6 D0 turns into 2D 4E, the letters gain a
  // zero byte, and the rest of the slot is zero.
  EXPECT_EQ(Bytes(converted.begin() + 16, converted.begin() + 24),
            (Bytes{0x2D, 0x4E, 'A', 0, 'B', 0, 0, 0}));
  // Model 1 in the same 98-byte form keeps the bytes as they are.
  Args raw = name;
  raw.insert(raw.end(), {"--config-length", "98"});
  const Bytes plain = ConfigReply(SettingsFrom("kd50", raw));
  ASSERT_EQ(plain.size(), 98u);
  EXPECT_EQ(Bytes(plain.begin() + 16, plain.begin() + 21), (Bytes{0xD6, 0xD0, 'A', 'B', 0}));
}

}  // namespace
}  // namespace datrel::sim
