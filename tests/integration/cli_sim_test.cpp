// datrel-cli against datrel-sim over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace datrel::test {
namespace {

const std::string kCli = DATREL_CLI_PATH;
const std::string kSim = DATREL_SIM_PATH;
// Tests compare whole outputs with this text, so it must match the program's wording letter for
// letter, odd grammar and final newline included.
const std::string kNoAnswer =
    "Connect failed: not search the logger,please check drive instal or logger connect state.\n";

// Owns one running simulator and the link name under which datrel-cli reaches it. The process
// handle lives as long as the object, so a test keeps its Emulator in scope until its last CLI
// run.
class Emulator {
 public:
  explicit Emulator(std::vector<std::string> options) {
    static int counter = 0;
    // The process id separates test binaries that run side by side, the counter separates
    // emulators inside one of them: process 4711 gets datrel-it-4711-1, then datrel-it-4711-2. Two
    // emulators on one link name would collide.
    link_ = ::testing::TempDir() + "datrel-it-" + std::to_string(getpid()) + "-" +
            std::to_string(++counter);
    std::vector<std::string> argv{kSim, "--link", link_};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<BackgroundProcess>(argv);
    // Reading the first line before the constructor returns keeps a test from starting the CLI
    // ahead of the emulator's announcement. The line is kept because it should name the link.
    banner_ = process_->ReadLine();
  }
  const std::string& Link() const { return link_; }
  const std::string& Banner() const { return banner_; }
  int Stop() { return process_->Stop(); }

 private:
  std::string link_;
  std::string banner_;
  std::unique_ptr<BackgroundProcess> process_;
};

// The no-answer text with the lines under it, for an emulator named with --port; `heard`
// tells what came that was no answer.
std::string NoAnswerFrom(const Emulator& sim, const std::string& heard = "") {
  // `heard` goes straight behind "no answer", so the caller supplies the leading space and the
  // brackets: " (CRC is invalid!)" gives "no answer (CRC is invalid!).". The folder named at the
  // end must stay the one Identify passes as --config-dir.
  return kNoAnswer + "Ports tried: COM51 (" + sim.Link() +
         "): no answer" + heard + ".\nA logger on another device: name it with --port DEVICE, or list it in "
         "DATREL_PORTS or in " + ::testing::TempDir() + "no-config/ports.\n";
}

// Runs `identify` against one emulator. The extra options go in before the command word, and no
// test here writes a ports file into the no-config folder, so --port alone names the device.
ProcessResult Identify(const Emulator& sim, std::vector<std::string> extra = {}) {
  std::vector<std::string> argv{kCli, "--config-dir", ::testing::TempDir() + "no-config",
                                "--port", sim.Link()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("identify");
  return RunProcess(argv);
}

TEST(CliIdentify, IdentifiesEmulatedLoggersOfSeveralFamilies) {
  struct Case {
    const char* profile;
    const char* id;
    const char* expected;
  };
  // Units holds one code for each channel, in channel order, so its length must agree with
  // ChannelCount: four codes for gas, eight for kd22t8.
  const Case cases[] = {
      {"gas", "GAS0000042",
       "LoggerType: 19\nModelCode: 57\nLoggerId: GAS0000042\nChannelCount: 4\nUnits: 4,9,0,1\n"
       "Baud: 19200\n"},
      {"pv608", "PV60800007",
       "LoggerType: 1\nModelCode: 5\nLoggerId: PV60800007\nChannelCount: 3\nUnits: 0,1,7\n"
       "Baud: 19200\n"},
      {"kd50", "KD50000003",
       "LoggerType: 7\nModelCode: 1\nLoggerId: KD50000003\nChannelCount: 3\nUnits: 0,1,7\n"
       "Baud: 19200\n"},
      {"kd10", "KD10000001",
       "LoggerType: 5\nModelCode: 1\nLoggerId: KD10000001\nChannelCount: 3\nUnits: 0,1,7\n"
       "Baud: 19200\n"},
      {"pv270", "PV27000001",
       "LoggerType: 2\nModelCode: 1\nLoggerId: PV27000001\nChannelCount: 1\nUnits: 0\n"
       "Baud: 19200\n"},
      {"kd22t8", "KD22T80001",
       "LoggerType: 17\nModelCode: 50\nLoggerId: KD22T80001\nChannelCount: 8\n"
       "Units: 0,0,0,0,0,0,0,0\nBaud: 19200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // Built inside the loop body, so one profile's emulator is gone before the next one starts.
    Emulator sim({"--profile", c.profile, "--id", c.id});
    // An ASSERT leaves the whole test, later profiles included; the EXPECTs below let the loop go
    // on to the next profile.
    ASSERT_NE(sim.Banner().find(sim.Link()), std::string::npos) << sim.Banner();
    const ProcessResult r = Identify(sim);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(CliIdentify, LoggerThatAnswersOnlyAt38400IsFoundThere) {
  Emulator sim({"--profile", "gas", "--bauds", "38400"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Baud: 38400\n"), std::string::npos) << r.out;
  // Progress goes to stderr and the result to stdout. Both attempts must show there: 19200 was
  // tried in vain before 38400 answered.
  EXPECT_NE(r.err.find("Connect to the logger. COM:51, Baud:19200"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Connect to the logger. COM:51, Baud:38400"), std::string::npos) << r.err;
}

TEST(CliIdentify, RememberedBaudIsTriedFirst) {
  Emulator sim({"--profile", "gas", "--bauds", "115200"});
  const ProcessResult r = Identify(sim, {"--baud", "115200"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Baud: 115200\n"), std::string::npos) << r.out;
  // Without --baud the search opens at 19200, so the absence of that rate shows that 115200 came
  // first. Progress lines have no space after "Baud:", unlike the result line.
  EXPECT_EQ(r.err.find("Baud:19200"), std::string::npos) << r.err;
}

// Every reply damaged: no rate answers, and the text says what came.
TEST(CliIdentify, WrongCheckCode) {
  Emulator sim({"--profile", "gas", "--bad-crc"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 1);
  // The reason stands in brackets because bytes did arrive; a silent logger gets the same text
  // without it.
  EXPECT_EQ(r.out, NoAnswerFrom(sim, " (CRC is invalid!)"));
}

TEST(CliIdentify, SilentLoggerGivesUpAfterEveryRate) {
  Emulator sim({"--profile", "gas", "--silent", "all"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, NoAnswerFrom(sim));
  // The rate 115200 in the progress lines shows that silence at the earlier rates did not end the
  // search.
  EXPECT_NE(r.err.find("Baud:115200"), std::string::npos) << r.err;
}

TEST(CliIdentify, ReplySplitByALongPauseIsNotAnIdentification) {
  // The reply arrives in two pieces with a pause after the first 10 bytes. The expected text
  // carries no reason, just as for a silent logger.
  Emulator sim({"--profile", "gas", "--split-at", "10", "--pause", "300"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, NoAnswerFrom(sim));
}

// A reply of no identification's length is no answer: every rate is tried, and the text names it
// once, in the port's line.
TEST(CliIdentify, WrongLengthIsNoAnswerAtEachRate) {
  Emulator sim({"--profile", "gas", "--length", "24"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, NoAnswerFrom(sim, " (Failed to connect to the logger.)"));
}

TEST(CliIdentify, HangUpDuringTheHandshakeRecoversAtTheNextRate) {
  Emulator sim({"--profile", "gas", "--hangup-after", "1"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("LoggerType: 19\n"), std::string::npos) << r.out;
  // This profile also answers at 19200 when nothing hangs up, so 38400 in the result shows that
  // the search moved on to the next rate after the lost link instead of repeating the first.
  EXPECT_NE(r.out.find("Baud: 38400\n"), std::string::npos) << r.out;
}

TEST(CliIdentify, RefusedConnection) {
  Emulator sim({"--profile", "gas", "--status", "0"});
  const ProcessResult r = Identify(sim);
  EXPECT_EQ(r.exitCode, 1);
  // A refusal is an answer, so the output is this line alone, without the list of ports tried.
  EXPECT_EQ(r.out, "The logger refused the connection.\n");
}

TEST(CliIdentify, DeviceThatCannotBeOpenedIsNamed) {
  const std::string missing = ::testing::TempDir() + "no-such-tty";
  const ProcessResult r = RunProcess({kCli, "--config-dir", ::testing::TempDir() + "no-config",
                                      "--port", missing, "identify"});
  EXPECT_EQ(r.exitCode, 1);
  // rfind with position 0 can match only at the very start, so the result is 0 or npos: a "starts
  // with" check. The leading newline belongs to the message.
  EXPECT_EQ(r.out.rfind("\n Connect failed: port COM51 can not be opened.\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(missing), std::string::npos) << r.out;
}

TEST(CliPorts, ListsUserDevicesFirst) {
  Emulator sim({"--profile", "gas"});
  const ProcessResult r =
      RunProcess({kCli, "--config-dir", ::testing::TempDir() + "no-config", "ports"},
                 {"DATREL_PORTS=" + sim.Link()});
  EXPECT_EQ(r.exitCode, 0);
  // Only the start is compared, since the machine's own ports may follow the listed device.
  EXPECT_EQ(r.out.rfind("COM51\t" + sim.Link() + "\tuser\n", 0), 0u) << r.out;
}

// A listed device has one number: the one `ports` shows is the one a Connect that names it uses.
TEST(CliPorts, ListedDeviceHasOneNumberWhetherNamedOrScanned) {
  // Different ids let the identification prove which of the two devices was really opened.
  Emulator first({"--profile", "gas", "--id", "GAS0000001"});
  Emulator second({"--profile", "gas", "--id", "GAS0000002"});
  const std::vector<std::string> env{"DATREL_PORTS=" + first.Link() + ":" + second.Link()};
  const std::string configDir = ::testing::TempDir() + "no-config";
  const ProcessResult ports = RunProcess({kCli, "--config-dir", configDir, "ports"}, env);
  EXPECT_EQ(ports.out.rfind("COM51\t" + first.Link() + "\tuser\nCOM52\t" + second.Link() + "\tuser\n", 0), 0u)
      << ports.out;
  // Alone, a named device gets COM51, as in the tests above. Here the list is in the environment
  // as well, so the second device must keep its 52.
  const ProcessResult named =
      RunProcess({kCli, "--config-dir", configDir, "--port", second.Link(), "identify"}, env);
  EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
  EXPECT_NE(named.out.find("LoggerId: GAS0000002\n"), std::string::npos) << named.out;
  EXPECT_NE(named.err.find("Connect to the logger. COM:52, Baud:19200"), std::string::npos) << named.err;
}

TEST(CliPorts, ConnectFindsAnEmulatorListedInThePortsFile) {
  Emulator sim({"--profile", "kd21", "--id", "KD21000009"});
  const std::string configDir = ::testing::TempDir() + "datrel-it-config-" + std::to_string(getpid());
  // The doubled backslashes leave \n for the shell's printf to expand, giving a comment line and
  // then the link. mkdir -p accepts a folder that exists, and && makes the result 0 only if both
  // steps worked.
  ASSERT_EQ(system(("mkdir -p '" + configDir + "' && printf '# emulator\\n" + sim.Link() +
                    "\\n' > '" + configDir + "/ports'")
                       .c_str()),
            0);
  // Neither --port nor DATREL_PORTS is given here, so the device has to come from the ports file.
  const ProcessResult r = RunProcess({kCli, "--config-dir", configDir, "identify"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("LoggerType: 21\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LoggerId: KD21000009\n"), std::string::npos) << r.out;
}

TEST(CliUsage, WrongUsageExitsWithTwo) {
  // No command, an unknown command, a rate that is no number, an option without its value, and a
  // surplus argument. The first element spells out its type so that the compiler can deduce the
  // list's type from it.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kCli}, {kCli, "frobnicate"}, {kCli, "--baud", "x", "identify"},
        {kCli, "--port"}, {kCli, "ports", "extra"}}) {
    const ProcessResult r = RunProcess(argv);
    // Code 2 keeps wrong usage apart from the 1 of a failed connect.
    EXPECT_EQ(r.exitCode, 2) << argv.size();
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace datrel::test
