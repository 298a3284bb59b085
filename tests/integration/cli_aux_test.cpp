// GSM, GPRS, KD21 channel and KD22 universal setups: datrel-cli against datrel-sim over a
// pseudo-terminal, checking what the operator sees and, byte for byte, the frames received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "wire/frame.h"
#include "recording_emulator.h"

namespace datrel::test {
namespace {

// Turns an id text into the fixed-size form that BuildFrame takes. A shorter text leaves zero
// bytes at the end and a longer one is cut at the size of the array, so neither reads or writes
// out of bounds.
LoggerIdBytes Id(const std::string& text) {
  LoggerIdBytes id{};
  std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
  return id;
}

// Makes a fixed-width text field: Padded("123", 20) is three characters and 17 zero bytes. The
// resize also cuts, so a text longer than the field loses its end without any failure here.
Frame Padded(const std::string& text, std::size_t size) {
  Frame out(text.begin(), text.end());
  out.resize(size, 0);
  return out;
}

// Joins the fields in the order given. Because the parameter is a list of Frame, a braced group
// such as {0x01, 0x3C} in a call becomes one part holding those bytes, while Frame(20, 0) with
// round brackets is twenty zeros.
Frame Concat(std::initializer_list<Frame> parts) {
  Frame out;
  for (const Frame& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- GSM ------------------------------------------------------------------------------------

TEST(CliAux, GsmReadsThenWritesTheNumbersAndTheRaisedInterval) {
  // The logger starts with an interval and a second number that differ from the edits below, so
  // the printed values can be told from the written ones.
  RecordingEmulator sim({"--profile", "kd50", "--aux", "Gsm.Interval=600", "--aux",
                   "Gsm.Phone[1]=13912345678"});
  const ProcessResult r = sim.Cli({"gsm", "--set", "PhoneNumber[0]=123", "--set",
                                   "PhoneNumber[1]=", "--set", "PhoneNumber[2]=456", "--set",
                                   "AlarmInterval=30"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The output shows what was read, before the edits: the old second number and 600, although the
  // same command clears that number and enters 30.
  EXPECT_TRUE(Has(r.out, "PhoneNumber[1]: 13912345678\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "AlarmInterval: 600\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Succeeded to setup mobile number.\n")) << r.out;
  // Comparing the whole list checks the count as well as the bytes: one read request, and no
  // repeat.
  EXPECT_EQ(sim.ReceivedWithCommand(0x8A), std::vector<Frame>{BuildFrame(Id("KD50000001"), 0x8A, Frame{1})});
  // The entered 30 goes out as 60, sent as 0x3C 0x00 with the low byte first. The cleared second
  // number still takes its 20 zero bytes, so the third number keeps its place, and the data is 4 +
  // 3 * 20 = 64 bytes.
  const Frame expected = BuildFrame(
      Id("KD50000001"), 0x80,
      Concat({{0x01, 0x3C, 0x00, 0x02}, Padded("123", 20), Frame(20, 0), Padded("456", 20)}));
  EXPECT_EQ(sim.ReceivedWithCommand(0x80), std::vector<Frame>{expected});
}

TEST(CliAux, RefusalsShowTheirTextsAndSendNothing) {
  // One refusal: how the emulator is started, what the operator types, the text expected, and a
  // command byte that must be absent from the frames received.
  struct Case {
    std::vector<std::string> sim;
    std::vector<std::string> cli;
    const char* text;
    std::uint8_t mustNotSend;
  };
  // For the first five rows the forbidden command is the write of that setup. The last two name
  // the read instead (0x8E, 0x69), because a logger without the setup must not even be asked for
  // it. Read statuses 0 and 2 both count as a failed read.
  const Case cases[] = {
      {{"--profile", "kd50"},
       {"gsm", "--set", "PhoneNumber[0]=", "--set", "PhoneNumber[1]=", "--set", "PhoneNumber[2]="},
       "Please input a mobile phone number first.",
       0x80},
      {{"--profile", "kd50", "--aux-read-status", "0"},
       {"gsm", "--set", "PhoneNumber[0]=1"},
       "\nFailed to get GSM setup information. Please try again!\n",
       0x80},
      {{"--profile", "gas", "--aux-read-status", "2"},
       {"gprs"},
       "\nFailed to get GPRS setup information. Please try again!\n",
       0x8C},
      {{"--profile", "kd21", "--aux-read-status", "0"},
       {"channels", "--set", "UnitSymbol[0]=mA"},
       "\nFailed to get kd21 setup information. Please try again!\n",
       0x6D},
      {{"--profile", "kd21"},
       {"channels", "--set", "UnitSymbol[1]=mbar"},
       "Error: The UNIT SYMBOL must be no more than 3 characters.",
       0x6D},
      {{"--profile", "kd21"}, {"gprs"}, "This logger has no GPRS setup.", 0x8E},
      {{"--profile", "kd50"}, {"channels"}, "This logger has no channel setup.", 0x69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a fresh emulator, so the frames searched below belong to this case alone.
    RecordingEmulator sim(c.sim);
    const ProcessResult r = sim.Cli(c.cli);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.text)) << r.out;
    // Just this one command is ruled out; the frames of connecting and reading may well be there.
    EXPECT_TRUE(sim.ReceivedWithCommand(c.mustNotSend).empty());
  }
}

TEST(CliAux, WriteRefusedByTheLoggerFailsWithItsText) {
  RecordingEmulator sim({"--profile", "gas", "--aux-write-status", "0"});
  const ProcessResult r = sim.Cli({"gprs", "--set", "Apn=cmnet"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "Communication errorr, code 13.\n")) << r.out;
  // The write did reach the logger, and its refusal does not lead to a second attempt.
  EXPECT_EQ(sim.ReceivedWithCommand(0x8C).size(), 1u);
}

// ---- GPRS -----------------------------------------------------------------------------------

TEST(CliAux, GprsWritesTheFormOfItsLastRead) {
  // The same edits are made against both forms; the option value picks the form the emulator
  // answers with, and the data is what the write must then carry.
  struct Case {
    const char* longForm;
    Frame data;
  };
  // The forms differ in field widths: the address takes 15 or 32 bytes and the APN 32 or 28. The
  // data is therefore 1 + 15 + 4 + 32 = 52 bytes or 1 + 32 + 4 + 28 = 65, and the port starts at
  // data offset 16 or 33.
  const Case cases[] = {
      {"0", Concat({{0x01}, Padded("10.1.2.3", 15), Padded("9000", 4), Padded("cmnet", 32)})},
      {"1", Concat({{0x01}, Padded("10.1.2.3", 32), Padded("9000", 4), Padded("cmnet", 28)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longForm);
    RecordingEmulator sim({"--profile", "gas", "--aux", std::string("Gprs.Long=") + c.longForm});
    const ProcessResult r = sim.Cli({"gprs", "--set", "RemoteIp=10.1.2.3", "--set", "Apn=cmnet"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The port is not among the edits. It comes from the read and must return unchanged in the
    // write.
    EXPECT_TRUE(Has(r.out, "RemotePort: 9000\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Succeeded to setup GPRS.\n")) << r.out;
    // This read request is built without data, unlike the GSM read, which carries a single byte 1.
    EXPECT_EQ(sim.ReceivedWithCommand(0x8E), std::vector<Frame>{BuildFrame(Id("GAS0000001"), 0x8E)});
    EXPECT_EQ(sim.ReceivedWithCommand(0x8C),
              std::vector<Frame>{BuildFrame(Id("GAS0000001"), 0x8C, c.data)});
  }
}

// Only the second text is edited, yet the write carries both 32-byte fields, so the first must be
// filled from the read or "old" would be lost on the logger.
TEST(CliAux, SecondGprsSetupReadsAndWritesItsTwoTexts) {
  RecordingEmulator sim({"--profile", "kd50", "--aux", "Gprs.Text[0]=old"});
  const ProcessResult r = sim.Cli({"gprs2", "--set", "GprsText[1]=new text"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "GprsText[0]: old\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Succeeded to setup GPRS.\n")) << r.out;
  EXPECT_EQ(sim.ReceivedWithCommand(0x82),
            std::vector<Frame>{BuildFrame(Id("KD50000001"), 0x82,
                                          Concat({{0x01}, Padded("old", 32), Padded("new text", 32)}))});
}

// ---- KD21 channels --------------------------------------------------------------------------

TEST(CliAux, ChannelSetupFollowsTheConfigurationAndWritesTheDisplayBytes) {
  // The multiplier travels as a whole number, ten thousand times its value: 12345 is shown as
  // 1.2345, and the entered 1.5 is sent as 15000, the closing bytes 0x98 0x3A 0x00 0x00.
  RecordingEmulator sim({"--profile", "kd21", "--aux", "Kd21.Unit[0]=bar", "--aux",
                   "Kd21.MultiplierX10000=12345"});
  const ProcessResult r = sim.Cli({"channels", "--set", "UnitSymbol[0]=mA", "--set",
                                   "UnitSymbol[1]=Hz", "--set", "Multiplier=1.5", "--set",
                                   "WorkMode=RATE", "--set", "DisplayLow[1]=-5"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "UnitSymbol[0]: bar\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Multiplier: 1.2345\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Succeeded to setup kd21 channels setup.\n")) << r.out;
  // The 98-byte configuration is followed by the channel read at once.
  const auto commands = sim.Commands();
  // Stops the test before the indexes below could run past the end of a short list.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[1], 0x53);
  EXPECT_EQ(commands[2], 0x69);
  const Frame display{0x8C, 0xD2, 0x05, 0x0B, 0x00, 0xD0, 0x20, 0x96, 0x28, 0x00, 0x00};
  // DisplayLow[1]=-5 appears in the second ten-byte group as 0xFB 0xFF 0xFF 0xFF, a signed 32-bit
  // value with the low byte first. The unit texts take three bytes each, which is why a
  // four-letter unit is refused in the table of refusals above.
  const Frame expected = BuildFrame(
      Id("KD21000001"), 0x6D,
      Concat({{0x01}, display, {4, 20, 0, 0, 0, 0, 0xE8, 0x03, 0, 0},
              {4, 20, 0xFB, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0}, {1}, Padded("mA", 3),
              Padded("Hz", 3), Padded("Hz", 3), {0x98, 0x3A, 0x00, 0x00}}));
  EXPECT_EQ(sim.ReceivedWithCommand(0x6D), std::vector<Frame>{expected});
}

// ---- KD22 universal inputs ------------------------------------------------------------------

TEST(CliAux, UniversalSetupIsReadAfterTheFirstConfigurationAndWrittenInputByInput) {
  // The low limit is stored as 4000, shown as 4, and written back as 4 rather than 4000.
  RecordingEmulator sim({"--profile", "pv608-long", "--aux", "Kd22.MeasureLow[0]=4000"});
  const ProcessResult r = sim.Cli({"va", "--set", "MeasureHigh[0]=25", "--set",
                                   "InputType[3]=6. Rate", "--set", "UnitSymbol[2]=F"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "MeasureLow[0]: 4\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "InputType[1]: 2. Voltage (V)\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Read OK.\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Sync OK.\n")) << r.out;
  const auto commands = sim.Commands();
  // The two indexes below need three commands. They pin the order: the universal read comes
  // straight after the configuration request.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[1], 0x53);
  EXPECT_EQ(commands[2], 0xA6);
  // The emulator's defaults read back divided by 1000, then sent as entered.
  const Frame expected = BuildFrame(
      Id("PV608LONG1"), 0xA4,
      Concat({{0x01}, Padded("mA", 3), Padded("V", 3), Padded("F", 3), Padded("Hz", 3),
              {0, 0, 4, 0, 25, 0, 0, 0, 100, 0, 0, 0},
              {1, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0},
              {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
              {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(sim.ReceivedWithCommand(0xA4), std::vector<Frame>{expected});
}

}  // namespace
}  // namespace datrel::test
