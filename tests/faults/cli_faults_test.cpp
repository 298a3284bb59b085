// Fault injection: datrel-cli against datrel-sim over a pseudo-terminal. Each scenario puts
// one fault on the line or on the PC, states what the operator must see and the exit status,
// and then checks that no earlier saved log changed and that the next Connect works.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fault_support.h"

namespace datrel::test {
namespace {

// Runs datrel-cli once for each row of a scenario table against an emulator started with that
// row's fault, and judges it by exit status, standard output and the files left on disk. A row
// holds only data: the emulator options, the command and the expected outcome. One parameterized
// test body turns it into a fresh workplace, an emulator, a command run and the checks. The
// emulator keeps running between the faulted command and the closing identify, so a fault that
// hits identification has to run out during the first command.
const char* const kNoAnswer =
    "Connect failed: not search the logger,please check drive instal or logger connect state.";
// Scenarios search for this text and kNoAnswer byte for byte, so a change of spelling or spacing
// in the tool's messages has to be repeated here.
const char* const kUnplugged = "The USB cable was unplugged and the connection was broken!";
// The value 20 differs from the 10 that the config scenarios read back, so the command asks for a
// real change.
const std::vector<std::string> kWrite{"config", "--set", "SamplingInterval=20"};

struct Scenario {
  const char* name;
  std::vector<std::string> sim;      // emulator options: the fault
  std::vector<std::string> command;  // datrel-cli command
  int exitCode;
  std::vector<std::string> mustSee;     // in this order on standard output
  std::vector<std::string> mustNotSee = {};  // e.g. a success text after a failure
  bool saves = false;                   // a log is written ("Saved: ...")
  // How the saved log's file says its download ended early; nothing for a complete one.
  std::optional<DownloadEnd> incomplete = {};
  // Emulator options of another device on a port listed before the logger's; none: the
  // logger's port is named.
  std::vector<std::string> listedBefore = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Scenario's namespace.
// Without it, failure messages would show the parameter as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    // Silence at each step of each exchange.
    {"ConnectSilentAtTheFirstRate", {"--silent-on", "0x51,2"}, {"identify"}, 0, {"Baud: 38400"}},
    {"ConnectSilentAtEveryRate", {"--silent-on", "0x51,6"}, {"identify"}, 1, {kNoAnswer}},
    {"ConfigReadSilentOnce", {"--silent-on", "0x53,1"}, {"config"}, 0, {"SamplingInterval: 10"}},
    {"ConfigReadSilent", {"--silent-on", "0x53,3"}, {"config"}, 1, {kNoAnswer}, {"SamplingInterval"}},
    {"ConfigWriteSilent", {"--silent-on", "0x55,3"}, kWrite, 1,
     {"Synchronize the configuration to the logger?", kNoAnswer}, {"Success!"}},
    {"PacketDownloadSilent", {"--silent-on", "0x57,3"}, {"download"}, 1,
     {"Downloading data, please wait...\nNo answer from the logger."}, {"No logs", "Saved:"}},
    {"StreamDownloadAvailabilitySilent", {"--profile", "kd50", "--silent-on", "0x59,3"},
     {"download"}, 1, {"Downloading...\nNo answer from the logger."}, {"No logs", "Saved:"}},
    {"StreamDownloadStreamSilent", {"--profile", "kd50", "--silent-on", "0x5D,3"}, {"download"}, 1,
     {"Downloading......\nNo answer from the logger."}, {"No logs", "Saved:"}},
    {"ModeRequestSilent", {"--profile", "kd50", "--silent-on", "0x57,3"}, {"mode", "stop"}, 1,
     {kNoAnswer}},
    {"ClockSilent", {"--silent-on", "0x5B,3"}, {"sync-time"}, 1, {kNoAnswer}},
    {"DeleteSilentThenAnswered", {"--silent-on", "0x59,3"}, {"delete"}, 0, {"Success."}},
    {"RealtimeReadingsMissed",
     {"--cfg", "SamplingInterval=1", "--silent-on", "0x67,2"}, {"realtime", "--samples", "2"}, 0,
     {"Saved: "}, {}, true},
    // Wrong check codes.
    {"IdentificationWrongCheckCode", {"--bad-crc", "--faults-on", "0x51", "--faulty-replies", "1"},
     {"identify"}, 0, {"LoggerType: 1", "Baud: 19200"}, {"CRC is invalid!"}},
    {"IdentificationWrongCheckCodeEveryTry",
     {"--bad-crc", "--faults-on", "0x51", "--faulty-replies", "6"}, {"identify"}, 1,
     {kNoAnswer, "no answer (CRC is invalid!)."}, {"LoggerType"}},
    {"ConfigReplyWrongCheckCodeOnce",
     {"--bad-crc", "--faults-on", "0x53", "--faulty-replies", "1"}, {"config"}, 0,
     {"SamplingInterval: 10"}},
    {"ConfigReplyWrongCheckCodeEveryTry",
     {"--bad-crc", "--faults-on", "0x53", "--faulty-replies", "3"}, {"config"}, 1, {kNoAnswer}},
    {"WriteReplyWrongCheckCodeEveryTry",
     {"--bad-crc", "--faults-on", "0x55", "--faulty-replies", "3"}, kWrite, 1, {kNoAnswer},
     {"Success!"}},
    // Replies split across the read gap, and within it.
    {"IdentificationSplitAcrossTheGapTwice",
     {"--split-at", "10", "--faults-on", "0x51", "--faulty-replies", "2"}, {"identify"}, 0,
     {"LoggerType: 1"}, {"Baud: 19200"}},
    {"ConfigReplySplitOnce", {"--split-at", "30", "--faults-on", "0x53", "--faulty-replies", "1"},
     {"config"}, 0, {"SamplingInterval: 10"}},
    {"ConfigReplySplitEveryTry",
     {"--split-at", "30", "--faults-on", "0x53", "--faulty-replies", "3"}, {"config"}, 1,
     {kNoAnswer}},
    {"ConfigReplySplitWithinTheGap", {"--split-at", "30", "--pause", "20", "--faults-on", "0x53"},
     {"config"}, 0, {"SamplingInterval: 10"}},
    // Garbage before and after frames.
    {"GarbageBeforeIdentification",
     {"--garbage-before", "5", "--faults-on", "0x51", "--faulty-replies", "1"}, {"identify"}, 0,
     {"LoggerType: 1"}, {"CRC is invalid!"}},
    {"GarbageAfterConfigReplyOnce",
     {"--garbage-after", "7", "--faults-on", "0x53", "--faulty-replies", "1"}, {"config"}, 0,
     {"SamplingInterval: 10"}},
    {"GarbageBeforeWriteReplyOnce",
     {"--garbage-before", "6", "--faults-on", "0x55", "--faulty-replies", "1"}, kWrite, 0,
     {"Success!"}},
    // Wrong lengths.
    {"IdentificationOfAnUnknownLength",
     {"--length", "30", "--faults-on", "0x51", "--faulty-replies", "1"}, {"identify"}, 0,
     {"LoggerType: 1", "Baud: 19200"}, {"Failed to connect to the logger."}},
    {"IdentificationOfAnUnknownLengthEveryTry",
     {"--length", "30", "--faults-on", "0x51", "--faulty-replies", "6"}, {"identify"}, 1,
     {kNoAnswer, "no answer (Failed to connect to the logger.)."}, {"LoggerType"}},
    {"ConfigReplyOfAWrongLength", {"--length", "102", "--faults-on", "0x53"}, {"config"}, 1,
     {"ERROR003: Failed, please try again."}},
    {"WriteReplyOfAWrongLength", {"--length", "25", "--faults-on", "0x55"}, kWrite, 1,
     {"ERROR004: Failed, please try again."}, {"Success!"}},
    // A logger that answers another command byte.
    {"IdentificationAnsweredWithAnotherCommand",
     {"--reply-command", "0x5A", "--faults-on", "0x51", "--faulty-replies", "6"}, {"identify"}, 1,
     {kNoAnswer}, {"LoggerType"}},
    {"ClockAnsweredWithAnotherCommand",
     {"--reply-command", "0x54", "--faults-on", "0x5B", "--faulty-replies", "3"}, {"sync-time"}, 1,
     {kNoAnswer}, {"ERROR003"}},
    // Repeated and missing packages.
    {"RepeatedPackage", {"--logs", "25", "--repeat-package", "1"}, {"download"}, 0,
     {"Success.", "Saved: "}, {}, true},
    {"RepeatedLastPackage", {"--logs", "25", "--repeat-package", "2"}, {"download"}, 0,
     {"Success.", "Saved: "}, {}, true},
    {"MissingMiddlePackage", {"--logs", "25", "--drop-package", "1"}, {"download"}, 1,
     {"Only 1 of 2 packages arrived: the logs of the missing packages are not in the log. The "
      "logs received have been kept.",
      "Saved: "},
     {"Success."}, true, DownloadEnd::PackagesMissing},
    {"MissingLastPackage", {"--logs", "25", "--drop-package", "2"}, {"download"}, 1,
     {"The logger stopped sending after package 1 of 2. The logs received so far have been kept.",
      "Saved: "},
     {"Success."}, true, DownloadEnd::LoggerStopped},
    // Another device, listed before the logger, that sends lines of its own all the time.
    {"TalkativeDeviceListedBeforeTheLogger", {}, {"identify"}, 0, {"LoggerType: 1", "Baud: 19200"},
     {"CRC is invalid!", "Failed to connect"}, false, {}, {"--silent", "all", "--chatter", "500"}},
    {"ShortLinesDeviceListedBeforeTheLogger", {}, {"download"}, 0, {"Success.", "Saved: "},
     {"CRC is invalid!", "Failed to connect"}, true, {}, {"--silent", "all", "--chatter", "500,23"}},
    // Hang-ups.
    {"HangUpInTheMiddleOfAStreamDownload",
     {"--profile", "kd50", "--logs", "100", "--cut-stream-after", "300"}, {"download"}, 1,
     {kUnplugged, "The connection to the logger was lost.", "Saved: "}, {"Success"}, true,
     DownloadEnd::LinkLost},
    {"HangUpInTheMiddleOfAConfigurationWrite", {"--hangup-on", "0x55"}, kWrite, 1,
     {"Synchronize the configuration to the logger?", kUnplugged}, {"Success!"}},
    {"HangUpAtAPacketDownload", {"--hangup-on", "0x57"}, {"download"}, 1, {kUnplugged},
     {"Saved:"}},
    {"HangUpWhileSamplingInRealtime", {"--cfg", "SamplingInterval=1", "--hangup-on", "0x67"},
     {"realtime", "--samples", "3"}, 1, {kUnplugged}},
};

class CliFaultTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(CliFaultTest, OperatorSeesTheOutcomeAndNothingSavedIsLost) {
  const Scenario& s = GetParam();
  FaultWorkplace place;
  if (!s.listedBefore.empty()) place.StartDeviceListedBefore(s.listedBefore);
  place.StartSim(s.sim);
  ASSERT_FALSE(place.Banner().empty());

  const ProcessResult r = place.Cli(s.command);
  EXPECT_EQ(r.exitCode, s.exitCode) << r.out << r.err;
  std::size_t from = 0;
  for (const std::string& text : s.mustSee) {
    const std::size_t at = r.out.find(text, from);
    EXPECT_NE(at, std::string::npos) << "missing \"" << text << "\" in:\n" << r.out;
    if (at != std::string::npos) from = at + text.size();
  }
  for (const std::string& text : s.mustNotSee) {
    EXPECT_EQ(r.out.find(text), std::string::npos) << "unexpected \"" << text << "\" in:\n" << r.out;
  }
  const std::string saved = SavedPath(r.out);
  EXPECT_EQ(!saved.empty(), s.saves) << r.out;
  if (!saved.empty()) {
    LogDataSet log;
    EXPECT_TRUE(LoadLogFile(saved, log).ok()) << saved;
    EXPECT_GT(log.SampleCount(), 0u);
    EXPECT_EQ(log.completeness ? std::optional(log.completeness->end) : std::nullopt, s.incomplete);
    if (log.completeness) {
      EXPECT_EQ(log.completeness->rowsReceived, log.SampleCount());
    }
  }
  place.ExpectEarlierFilesUnchanged(saved);
  place.ExpectNextConnectWorks();
}

// The row name becomes the end of the test name, as in .../ConfigReadSilent, so names must be
// unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, CliFaultTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// A talkative device that is no logger, named as the logger's port: every rate is tried, the
// download ends with the no-answer text saying what came, and nothing is saved.
TEST(CliFaults, TalkativeDeviceNamedAsTheLoggersPortIsNoLogger) {
  FaultWorkplace place;
  place.StartSim({"--silent", "all", "--chatter", "500"});
  const ProcessResult r = place.Cli({"download"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out.rfind(std::string(kNoAnswer) + "\nPorts tried: COM51 (" + place.Link() +
                            "): no answer (CRC is invalid!).\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.err.find("Baud:115200"), std::string::npos) << r.err;
  EXPECT_EQ(SavedPath(r.out), "");
  place.ExpectEarlierFilesUnchanged();
}

}  // namespace
}  // namespace datrel::test
