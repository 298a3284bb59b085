// Configuration, delete, modes and clock: datrel-cli against datrel-sim over a pseudo-terminal,
// checking what the operator sees and the frames the emulator received.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_fields.h"
#include "config/config_write.h"
#include "families/configuration.h"
#include "process.h"
#include "wire/frame.h"
#include "recording_emulator.h"
#include "tests/temp_folder.h"

namespace datrel::test {
namespace {

// Matches anywhere in the text. A caller that needs a whole line puts the line breaks into the
// part, as in "\nLogInterval: 123\n".
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reads four bytes with the low byte first: 0x2C 0x01 0x00 0x00 is 300. An offset too near the end
// gives 0xFFFFFFFF, so a short frame fails the comparison instead of being read past its end. The
// top byte is cast before the shift to keep it out of the sign bit of an int.
std::uint32_t U32At(const Frame& frame, std::size_t offset) {
  if (offset + 4 > frame.size()) return 0xFFFFFFFF;
  return frame[offset] | frame[offset + 1] << 8 | frame[offset + 2] << 16 |
         static_cast<std::uint32_t>(frame[offset + 3]) << 24;
}

// What one logger family should do on a configuration read and write. The length and the offset
// count from the start of the whole frame, not from its data; the last fields feed the expected
// frame that the write test builds itself.
struct Family {
  const char* profile;
  std::size_t writeLength;       // length of the configuration write frame
  std::size_t logIntervalAt;     // offset of LogInterval in it
  const char* writeSuccessText;  // what the operator sees once the write is through
  ConfigFamily family;
  int loggerType;  // as the PC sees it after the configuration reply
  std::uint32_t channels;
  bool clockInHead;  // bytes 16..22 carry the PC clock
};

// The read test and the write test both loop over this table, so a new row is covered by both.
// Rows that look alike can still differ: kd22t8 and kd22t2 share length 106 and offset 49, but
// only the first carries the clock in its head.
const Family kFamilies[] = {
    {"pv608", 86, 49, "Success!", ConfigFamily::PV608, 1, 3, true},
    {"gas", 86, 49, "Success!", ConfigFamily::GAS, 19, 4, true},
    {"kd21", 84, 49, "Success!", ConfigFamily::KD21, 21, 3, true},
    {"kd50", 84, 49, "Successfully setup the logger.", ConfigFamily::KD50, 7, 3, true},
    {"kd22t8", 106, 49, "Success!", ConfigFamily::KD22T8, 17, 8, true},
    {"kd22t2", 106, 49, "Success to setup the logger..", ConfigFamily::KD22T2, 16, 2, false},
    {"pv270", 65, 40,
     "Success to synchronize all the configuration (including time),logger is ready to start,"
     "Open the logger begin log!",
     ConfigFamily::PV270, 2, 1, false},
    {"pv9000", 61, 41, "Successfully set the logger time.", ConfigFamily::PV9000, 4, 1, false},
    {"pv260", 56, 40, "Succeeded to setup the logger. Would you like to delete all the old logs?",
     ConfigFamily::PV260, 18, 1, false},
    {"kd10", 57, 41, "Succeeded to setup the logger. Would you like to delete all the old logs?",
     ConfigFamily::KD10, 6, 3, false},
};

// The record as `config` printed it: every "Field: value" line read back as an edit, in the
// units it printed for the logger.
void ReadPrintedRecord(const std::string& out, LoggerConfig& config, const EditTarget& target) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    ApplyConfigEdit(config, line.substr(0, colon) + "=" + line.substr(colon + 2), &target);
  }
}

TEST(CliConfig, ReadPrintsTheEmulatorsRecordForEveryFamily) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.profile);
    RecordingEmulator sim({"--profile", family.profile, "--cfg", "LogInterval=123", "--cfg",
                           "Name=Freezer 7"});
    // The second argument withholds the confirmation. Reading must work without it, and no 0x55
    // write may follow.
    const ProcessResult r = sim.Cli({"config"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "\nLogInterval: 123\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Name: Freezer 7\n")) << r.out;
    EXPECT_TRUE(sim.ReceivedWithCommand(0x55).empty());
  }
}

TEST(CliConfig, WriteSendsTheFamilysFrameWithTheEditedField) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.profile);
    RecordingEmulator sim({"--profile", family.profile, "--cfg", "LogInterval=120", "--cfg",
                           "SamplingInterval=10"});
    const ProcessResult r = sim.Cli({"config", "--set", "LogInterval=300"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, family.writeSuccessText)) << r.out;
    const auto writes = sim.ReceivedWithCommand(0x55);
    ASSERT_EQ(writes.size(), 1u);
    const Frame& frame = writes[0];
    EXPECT_EQ(frame.size(), family.writeLength);
    EXPECT_TRUE(CheckCodeValid(frame));
    EXPECT_EQ(frame[kDataOffset], 0x01);
    EXPECT_EQ(U32At(frame, family.logIntervalAt), 300u);

    // Byte for byte what the family's write makes of the record the logger reported, with
    // the edit applied (the clock bytes aside).
    LoggerIdentity identity;
    LoggerConfig config(identity);
    WriteContext context;
    context.loggerType = family.loggerType;
    context.channelCount = family.channels;
    ReadPrintedRecord(r.out, config, EditTargetFor(family.family, context));
    config.LogInterval = 300;
    FrameBuffer expected;
    ASSERT_TRUE(BuildConfigWrite(family.family, config, context, LocalTime{}, expected));
    Frame expectedBytes(expected.view().begin(), expected.view().end());
    Frame sent = frame;
    ASSERT_EQ(sent.size(), expectedBytes.size());
    if (family.clockInHead) {
      for (std::size_t i = 16; i < 23; ++i) sent[i] = expectedBytes[i] = 0;
    }
    sent[sent.size() - 5] = expectedBytes[expectedBytes.size() - 5] = 0;  // check code covers the clock
    EXPECT_EQ(sent, expectedBytes);
  }
}

// A name longer than the logger holds is written cut, and standard error says so; the KD50
// that keeps its name as UTF-16LE holds 12 characters.
TEST(CliConfig, NameLongerThanTheLoggerHoldsIsCutWithANotice) {
  struct Case {
    const char* profile;
    std::string name;
    std::string kept;
    Frame nameBytes;  // bytes 23..46 of the write
  };
  // The 24 name bytes, NUL-padded.
  const auto ascii = [](const std::string& text) {
    Frame out(text.begin(), text.end());
    out.resize(24);
    return out;
  };
  const auto utf16 = [](const std::string& text) {
    Frame out;
    for (char c : text) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
    out.resize(24);
    return out;
  };
  const Case cases[] = {
      {"pv608", "Cold store north wing, bay 12", "Cold store north wing, b", ascii("Cold store north wing, b")},
      {"kd50-4a", "Cold store 12 north", "Cold store 1", utf16("Cold store 1")},
      {"kd50-4a", "Bay 12", "", utf16("Bay 12")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.name);
    RecordingEmulator sim({"--profile", c.profile});
    const ProcessResult r = sim.Cli({"config", "--set", "Name=" + c.name});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string notice = "Name is cut to " + std::to_string(c.kept.size()) +
                               " characters, as the logger holds no more: \"" + c.kept + "\"\n";
    EXPECT_EQ(Has(r.err, notice), !c.kept.empty()) << r.err;
    EXPECT_FALSE(Has(r.out, "is cut to")) << r.out;
    const auto writes = sim.ReceivedWithCommand(0x55);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_GE(writes[0].size(), 47u);
    EXPECT_EQ(Frame(writes[0].begin() + 23, writes[0].begin() + 47), c.nameBytes);
  }
}

// The emulated logger keeps what was written: the next run of the command line, which opens
// the link again, reads it back.
TEST(CliConfig, WrittenConfigurationIsReadBackAfterReopening) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.profile);
    RecordingEmulator sim({"--profile", family.profile, "--cfg", "LogInterval=120", "--cfg",
                           "SamplingInterval=10", "--cfg", "Name=Before"});
    const ProcessResult write =
        sim.Cli({"config", "--set", "LogInterval=300", "--set", "Name=Cold room 3", "--set", "Offset[0]=0.5"});
    ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
    ASSERT_EQ(sim.ReceivedWithCommand(0x55).size(), 1u);
    const ProcessResult read = sim.Cli({"config"}, false);
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    EXPECT_TRUE(Has(read.out, "\nLogInterval: 300\n")) << read.out;
    EXPECT_EQ(read.out.rfind("Name: Cold room 3\n", 0), 0u) << read.out;
    // The GAS reply of this model carries no offsets.
    if (family.family != ConfigFamily::GAS) {
      EXPECT_TRUE(Has(read.out, "\nOffset[0]: 0.5\n")) << read.out;
    }
  }
}

// Offsets the logger keeps in tenths print and are typed as the pane shows them; the frame
// carries the tenths.
TEST(CliConfig, OffsetsInTheUnitThePaneShows) {
  struct Case {
    const char* profile;
    const char* held;     // in the logger's record
    const char* printed;  // by "config"
    const char* typed;
    std::int16_t sent;
    std::size_t at;  // Offset[0] in the write frame
  } cases[] = {
      {"kd50", "Offset[0]=1", "\nOffset[0]: 0.1\n", "Offset[0]=0.5", 5, 75},
      {"kd21", "Offset[0]=-15", "\nOffset[0]: -1.5\n", "Offset[0]=-2.5", -25, 75},
      {"pv608", "Offset[0]=1.5", "\nOffset[0]: 1.5\n", "Offset[0]=-2.5", -25, 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    RecordingEmulator sim({"--profile", c.profile, "--cfg", c.held});
    const ProcessResult read = sim.Cli({"config"}, false);
    ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
    EXPECT_TRUE(Has(read.out, c.printed)) << read.out;
    const ProcessResult write = sim.Cli({"config", "--set", c.typed});
    EXPECT_EQ(write.exitCode, 0) << write.out << write.err;
    const auto writes = sim.ReceivedWithCommand(0x55);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_GT(writes[0].size(), c.at + 1);
    EXPECT_EQ(static_cast<std::int16_t>(writes[0][c.at] | writes[0][c.at + 1] << 8), c.sent);
  }
}

// Without the confirmation the question is still shown, but the command ends with status 1 and the
// logger keeps its configuration.
TEST(CliConfig, WriteNeedsConfirmation) {
  RecordingEmulator sim({"--profile", "gas"});
  const ProcessResult r = sim.Cli({"config", "--set", "LogInterval=300"}, false);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "Are you sure to synchronize the configuration to the logger?")) << r.out;
  EXPECT_TRUE(sim.ReceivedWithCommand(0x55).empty());
}

TEST(CliConfig, InvalidConfigurationIsNotSent) {
  RecordingEmulator sim({"--profile", "gas", "--cfg", "LogInterval=60"});
  // The confirmation is given here, so it is the check of the values that holds the write back: 0
  // lies just below the lowest allowed 1.
  const ProcessResult r = sim.Cli({"config", "--set", "SamplingInterval=0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out,
                  "Configuration is invalid.\n1. Sampling interval is invalid, and it must be "
                  "between 1 and 240."))
      << r.out;
  EXPECT_TRUE(sim.ReceivedWithCommand(0x55).empty());
}

TEST(CliConfig, WriteRefusedByTheLogger) {
  RecordingEmulator sim({"--profile", "pv608", "--write-status", "0"});
  const ProcessResult r = sim.Cli({"config", "--set", "LogInterval=300"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "ERROR004: Failed, please try again.")) << r.out;
  // One write shows that the request reached the logger, was answered with status 0, and was not
  // sent again.
  EXPECT_EQ(sim.ReceivedWithCommand(0x55).size(), 1u);
}

TEST(CliConfig, EditThatIsNoValueIsRefusedBeforeConnecting) {
  // A word in place of a number, a sign without digits, and an unknown field name.
  for (const char* edit : {"SamplingInterval=ten", "LogInterval=-", "Nothing=1"}) {
    SCOPED_TRACE(edit);
    RecordingEmulator sim({"--profile", "gas"});
    const ProcessResult r = sim.Cli({"config", "--set", edit});
    // Status 2 marks a command line that cannot be understood, against 1 for a failure later on.
    // No frame at all is received, not even the one that identifies the logger.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(sim.Received().empty());
  }
}

// An edit of a field the command does not have names it and the fields there are, without the
// whole usage; nothing is sent.
TEST(CliConfig, UnknownFieldListsTheFieldsOfItsCommand) {
  struct Case {
    const char* command;
    const char* field;
    const char* listed;  // one of the names the list must hold
  } cases[] = {
      {"config", "Nothing", "LogInterval, DownMode"}, {"config", "Offsets", "Offset[0-7]"},
      {"gsm", "Nothing", "AlarmInterval"},           {"gprs", "Nothing", "RemoteIp"},
      {"gprs2", "Nothing", "GprsText[0]"},           {"channels", "Nothing", "Multiplier"},
      {"va", "Nothing", "TcType[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RecordingEmulator sim({"--profile", "gas"});
    const ProcessResult r = sim.Cli({c.command, "--set", std::string(c.field) + "=1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "datrel-cli: unknown field '" + std::string(c.field) + "' (fields: ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.listed)) << r.err;
    EXPECT_FALSE(Has(r.err, "Usage:")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(sim.Received().empty());
  }
}

// A number outside its range, negative ones included, is refused with the field, the value and
// the range; the logger is read but never written.
TEST(CliConfig, OutOfRangeValueIsRefusedAndNotWritten) {
  struct Case {
    const char* profile;
    const char* edit;
    const char* message;
  };
  // The cases cover a value above the range and a negative one below it. The message must show -5
  // as typed, not as the large number it would be if wrapped to an unsigned type.
  const Case cases[] = {
      {"pv260", "LogInterval=99999999", "Logging Interval: 99999999 is outside 2 to 86400.\n"},
      {"pv260", "LogInterval=-5", "Logging Interval: -5 is outside 2 to 86400.\n"},
      {"gas", "SamplingInterval=300", "Sampling Interval: 300 is outside 1 to 240.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.edit);
    RecordingEmulator sim({"--profile", c.profile, "--cfg", "LogInterval=120"});
    const ProcessResult r = sim.Cli({"config", "--set", c.edit});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.message)) << r.out;
    EXPECT_FALSE(Has(r.out, "Succeeded to setup the logger")) << r.out;
    // The range is checked after the configuration has been read, unlike the malformed edits
    // above, which never reach the logger.
    EXPECT_FALSE(sim.ReceivedWithCommand(0x53).empty());
    EXPECT_TRUE(sim.ReceivedWithCommand(0x55).empty());
  }
}

TEST(CliDelete, DeletesByTheFamilysRequest) {
  struct Case {
    const char* profile;
    std::vector<std::string> command;
    std::uint8_t request;
    const char* text;
  };
  // The request depends on the family, and for pv608 on the option too: plain delete sends 0x59
  // and --manual sends 0x5D. The success texts differ in their punctuation and line breaks, so
  // each row holds its own.
  const Case cases[] = {
      {"gas", {"delete"}, 0x72, "Success."},
      {"pv608", {"delete"}, 0x59, "\nSuccess."},
      {"pv608", {"delete", "--manual"}, 0x5D, "\nSuccess."},
      {"kd50", {"delete"}, 0x72, "Succeeded to delete old logs."},
      {"pv270", {"delete"}, 0x59, "Success!"},
  };
  for (const Case& c : cases) {
    // The last word of the command tells the two pv608 rows apart in a failure message.
    SCOPED_TRACE(std::string(c.profile) + " " + c.command.back());
    RecordingEmulator sim({"--profile", c.profile});
    const ProcessResult r = sim.Cli(c.command);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.text)) << r.out;
    EXPECT_EQ(sim.ReceivedWithCommand(c.request).size(), 1u);
  }
}

TEST(CliDelete, NothingIsDeletedWithoutYes) {
  RecordingEmulator sim({"--profile", "gas"});
  const ProcessResult r = sim.Cli({"delete"}, false);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "Do you want to Delete all logs from memory?")) << r.out;
  // 0x72 is the request the gas row above expects for a confirmed delete, so its absence shows
  // that the logs were left alone.
  EXPECT_TRUE(sim.ReceivedWithCommand(0x72).empty());
}

// --yes confirms the write; the delete the logger offers after it is declined, so only the
// delete command empties a logger.
TEST(CliConfig, AWriteNeverDeletes) {
  for (const char* profile : {"pv260", "kd10", "pv270-th", "pv608"}) {
    SCOPED_TRACE(profile);
    RecordingEmulator sim({"--profile", profile});
    const ProcessResult r =
        sim.Cli({"config", "--set", "SamplingInterval=10", "--set", "LogInterval=300"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(sim.ReceivedWithCommand(0x55).size(), 1u);
    for (std::uint8_t erase : {0x59, 0x72, 0x5D}) {
      EXPECT_TRUE(sim.ReceivedWithCommand(erase).empty()) << int(erase);
    }
    EXPECT_EQ(r.out.find("Do you want to Delete all logs from memory?"), std::string::npos)
        << r.out;
  }
}

TEST(CliMode, SwitchesLoggersThatHaveModes) {
  RecordingEmulator sim({"--profile", "kd50"});
  const ProcessResult log = sim.Cli({"mode", "log"});
  EXPECT_EQ(log.exitCode, 0) << log.out << log.err;
  EXPECT_TRUE(Has(log.out, "OperationMode: 1\n")) << log.out;
  const auto modes = sim.ReceivedWithCommand(0x57);
  // The number of mode requests is left open, and the last one decides. The list must not be
  // empty, or back() would be undefined.
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back()[kDataOffset], 1);

  // A second emulator stands for a family without modes. The command must fail before any 0x57
  // request goes out.
  RecordingEmulator gas({"--profile", "gas"});
  const ProcessResult none = gas.Cli({"mode", "stop"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(Has(none.out, "This logger has no operation modes.")) << none.out;
  EXPECT_TRUE(gas.ReceivedWithCommand(0x57).empty());
}

TEST(CliSyncTime, SetsTheLoggersClock) {
  RecordingEmulator sim({"--profile", "pv260"});
  const ProcessResult r = sim.Cli({"sync-time"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "Succeeded to setup logger time.")) << r.out;
  const auto clock = sim.ReceivedWithCommand(0x5B);
  // The count, the frame length and the first data byte are checked, but not the time itself,
  // which changes from run to run.
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(clock[0].size(), 28u);
  EXPECT_EQ(clock[0][kDataOffset], 0x01);
}

// The manual's set-up step for a user who never ran the program: the configuration folder
// and the folders above it do not exist yet.
TEST(CliSecrets, SetSecretCreatesTheConfigurationFolderOfAFreshUser) {
  const TempFolder home("datrel-home");
  const std::string folder = home.path().string() + "/.config/datrel";
  const ProcessResult r = RunProcess(
      {"/bin/bash", "-c", "echo pw-1 | exec env -u XDG_CONFIG_HOME HOME=\"$0\" \"$1\" set-secret DatabasePassword",
       home.path().string(), DATREL_CLI_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0) << r.out;
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder + "/secrets").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(folder + "/secrets");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(Has(text, "\nDatabasePassword=pw-1\n")) << text;
}

}  // namespace
}  // namespace datrel::test
