// Texts that came from a logger or a log file reach the terminal escaped: a serial number or a
// name holding control bytes cannot forge a line, set the terminal's title or break the JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "logdata/log_file.h"
#include "process.h"
#include "recording_emulator.h"
#include "tests/temp_folder.h"

namespace datrel::test {
namespace {

namespace fs = std::filesystem;

// Feeds control bytes and malformed text to the command-line program through four ways in: the
// emulator's serial number, its configured name, device paths in DATREL_PORTS, and log files
// written directly with SaveLayoutA. The tests compare the printed line with its exact escaped
// form, and where a forged line could appear they also check that none starts with the injected
// "Done". ExpectSafeToShow then judges whole outputs, whatever line a stray byte is on. Each test
// has a temporary folder of its own for links, config and logs.
const std::string kCli = DATREL_CLI_PATH;
const std::string kSim = DATREL_SIM_PATH;

// The lines of `out` (without their '\n') that start with `key`.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& key) {
  std::vector<std::string> found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Matches only at the start of a line, which is what finds forgeries: a raw line break inside
    // a printed text makes its remainder start a line, while the escaped form stays in the middle
    // of one.
    if (line.rfind(key, 0) == 0) found.push_back(line);
  }
  return found;
}

// No byte below 0x20 but the line breaks and the column tabs, no DEL, and well-formed UTF-8 as Python reads it.
void ExpectSafeToShow(const std::string& out, const fs::path& scratch) {
  const auto control = std::find_if(out.begin(), out.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // The cast matters where char is signed: 0xFF would be -1 there and count as below 0x20. Bytes
    // from 0x80 up pass this test and are left to the UTF-8 decoding below. A carriage return is
    // refused as well.
    return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7F;
  });
  EXPECT_EQ(control, out.end()) << "control byte at " << (control - out.begin()) << " in " << out;
  // The output goes to Python through a file, read as raw bytes, so no argument or locale
  // conversion alters it. The strict decode raises an error on the first malformed sequence, which
  // gives a nonzero exit status.
  std::ofstream(scratch, std::ios::binary) << out;
  const ProcessResult decoded =
      RunProcess({"/usr/bin/env", "python3", "-c", "import sys; open(sys.argv[1], 'rb').read().decode('utf-8')", scratch.string()});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
}

struct HostileId {
  const char* what;
  std::string id;     // as the emulator gets it
  std::string shown;  // as the output shows it
  // GoogleTest finds this by argument lookup and names the case by `what` when it prints the
  // parameter, so the raw control bytes stay out of the test's own output.
  friend void PrintTo(const HostileId& c, std::ostream* os) { *os << c.what; }
};

// The second literal is split before "ab" because a hex escape takes every hex digit that follows,
// and 'a' and 'b' would join \x07. The ids are 9 and 10 bytes long, so both fit the ten-byte field
// and only the first needs padding.
const HostileId kHostileIds[] = {
    {"a line break", "A\nDone: X", "A\\nDone: X"},
    {"a terminal title", "\x1b]0;PWN\x07" "ab", "\\x1b]0;PWN\\x07ab"},
};

class HostileLogger : public ::testing::TestWithParam<HostileId> {
 protected:
  fs::path Link() const { return folder_.path() / "logger.tty"; }
  // Only builds the argument list, so that each test can run it with environment variables of its
  // own.
  std::vector<std::string> Cli(std::vector<std::string> args) const {
    std::vector<std::string> argv{kCli, "--config-dir", (folder_.path() / "config").string(), "--log-root",
                                  (folder_.path() / "root").string() + "/"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  void Plug() {
    sim_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        kSim, "--link", Link().string(), "--profile", "gas", "--id", GetParam().id, "--logs", "30"});
    // Returns once the emulator has printed its first line; the tests use the link only after
    // that.
    sim_->ReadLine();
  }
  // Declared before sim_, so it is destroyed after it: the folder holding the link is still there
  // while the emulator object goes away.
  TempFolder folder_{"datrel-hostile"};
  std::unique_ptr<BackgroundProcess> sim_;
};

TEST_P(HostileLogger, WatchPrintsOneDoneLineWithTheIdEscaped) {
  Plug();
  const ProcessResult r = RunProcess(Cli({"watch", "--count", "1"}), {"DATREL_PORTS=" + Link().string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> done = LinesStarting(r.out, "Done: ");
  // Printed raw, the id "A\nDone: X" would give two such lines, "Done: A" and "Done: X ...", so
  // the count alone exposes the forgery.
  ASSERT_EQ(done.size(), 1u) << r.out;
  EXPECT_EQ(done[0].rfind("Done: " + GetParam().shown + " 30 rows ", 0), 0u) << done[0];
  ExpectSafeToShow(r.out, folder_.path() / "watch.out");
}

TEST_P(HostileLogger, IdentifyAndShowOfItsLogEscapeTheId) {
  Plug();
  const ProcessResult identified = RunProcess(Cli({"--port", Link().string(), "identify"}));
  ASSERT_EQ(identified.exitCode, 0) << identified.out << identified.err;
  // All ten bytes, the padding as '.'.
  std::string padded = GetParam().shown;
  // The padding is counted from the raw id, not from its longer escaped form: 9 bytes get one '.',
  // giving "A\\nDone: X.", and 10 bytes get none. The min keeps the subtraction from wrapping for
  // an id of more than ten bytes.
  padded.append(10 - std::min<std::size_t>(GetParam().id.size(), 10), '.');
  EXPECT_EQ(LinesStarting(identified.out, "LoggerId: "), std::vector<std::string>{"LoggerId: " + padded});
  ExpectSafeToShow(identified.out, folder_.path() / "identify.out");

  const ProcessResult downloaded = RunProcess(Cli({"--port", Link().string(), "--yes", "download"}));
  ASSERT_EQ(downloaded.exitCode, 0) << downloaded.out << downloaded.err;
  const auto saved = LinesStarting(downloaded.out, "Saved: ");
  ASSERT_EQ(saved.size(), 1u) << downloaded.out;
  // substr(7) drops "Saved: ". The printed path must open as it stands, so this also checks that
  // the saved name survives being printed.
  const ProcessResult shown = RunProcess(Cli({"show", saved[0].substr(7)}));
  ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
  // From the log file the id is shown without padding, unlike the output of `identify`.
  EXPECT_EQ(LinesStarting(shown.out, "LoggerId: "), std::vector<std::string>{"LoggerId: " + GetParam().shown});
  EXPECT_TRUE(LinesStarting(shown.out, "Done:").empty()) << shown.out;
  ExpectSafeToShow(shown.out, folder_.path() / "show.out");
}

// The names follow the order of kHostileIds. A third entry would be called TerminalTitle too, and
// GoogleTest requires the names to be unique, so extend this function along with the array.
INSTANTIATE_TEST_SUITE_P(Ids, HostileLogger, ::testing::ValuesIn(kHostileIds),
                         [](const auto& info) { return info.index == 0 ? "LineBreak" : "TerminalTitle"; });

// The logger's name, as config prints it, keeps to its line.
TEST(HostileLoggerName, ConfigPrintsTheNameEscaped) {
  RecordingEmulator sim({"--profile", "pv608", "--cfg", "Name=A\nDone: X\x1b]0;P\x07"});
  const ProcessResult r = sim.Cli({"config"}, false);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The expected text runs to the line break, so the name must be the first line and nothing may
  // follow it there.
  EXPECT_EQ(r.out.rfind("Name: A\\nDone: X\\x1b]0;P\\x07\n", 0), 0u) << r.out;
  EXPECT_TRUE(LinesStarting(r.out, "Done:").empty()) << r.out;
}

// A listed device's path is the user's bytes: ports prints it escaped, on its one line.
TEST(HostileDevicePath, PortsPrintsTheListedDeviceEscaped) {
  TempFolder folder("datrel-hostile-port");
  const fs::path device = folder.path() / "a\x1b]0;P\x07" "b";
  // A plain file of one byte stands in for the device, so that the listed path exists.
  std::ofstream(device).put('x');
  const ProcessResult r = RunProcess({kCli, "--config-dir", (folder.path() / "config").string(), "ports"},
                                     {"DATREL_PORTS=" + device.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The tabs between the columns are real ones, while the control bytes of the path appear as
  // backslash escapes.
  EXPECT_EQ(LinesStarting(r.out, "COM51\t"),
            std::vector<std::string>{"COM51\t" + folder.path().string() + "/a\\x1b]0;P\\x07b\tuser"});
  ExpectSafeToShow(r.out, folder.path() / "ports.out");
}

// A listed link whose path holds a line break: the watch's "Failed:" line names it escaped.
TEST(HostileDevicePath, WatchFailsOnOneLineForALinkWithALineBreak) {
  TempFolder folder("datrel-hostile-watch");
  // DATREL_PORTS separates paths with ':', so this one has none.
  const std::string link = (folder.path() / "a\nDone X.tty").string();
  BackgroundProcess sim({kSim, "--link", link, "--profile", "gas", "--silent", "all"});
  sim.ReadLine();
  // Started without --count and read while it runs, since the test needs only its first failure
  // and not its end.
  BackgroundProcess watch({kCli, "--config-dir", (folder.path() / "config").string(), "--log-root",
                           (folder.path() / "root").string() + "/", "watch"},
                          BackgroundProcess::Streams::OutputOnly, {"DATREL_PORTS=" + link});
  std::string failed, out;
  // Stops at the first "Failed: " line or after 20 lines, each waited for up to 30 seconds. All
  // lines read are kept in `out` to explain a failure.
  for (int i = 0; i < 20 && failed.empty(); ++i) {
    const std::string line = watch.ReadLine(std::chrono::seconds(30));
    out += line + "\n";
    if (line.rfind("Failed: ", 0) == 0) failed = line;
  }
  // With a raw line break the line would end after "/a", and this prefix would not match.
  EXPECT_EQ(failed.rfind("Failed: " + folder.path().string() + "/a\\nDone X.tty: ", 0), 0u) << out;
  EXPECT_TRUE(LinesStarting(out, "Done X").empty()) << out;
}

// A crafted log file: its name, serial number, unit and file name hold what no logger sends.
class CraftedLogFile : public ::testing::Test {
 protected:
  fs::path Write(const std::string& fileName, const std::string& name, const std::string& id,
                 const std::string& unit) {
    LogDataSet log;
    log.ChannelCount = 1;
    log.SetChannelUnit(0, 0);
    // Set after SetChannelUnit, so the crafted text is the one that gets saved.
    log.channels[0].UnitText = unit;
    log.channels[0].Decimals = 1;
    // The min cuts a text longer than its fixed-size field instead of writing past the end; the id
    // is treated the same way.
    std::copy_n(name.begin(), std::min(name.size(), log.identity.Name.size()), log.identity.Name.begin());
    std::copy_n(id.begin(), std::min(id.size(), log.identity.LoggerId.size()), log.identity.LoggerId.begin());
    const std::vector<float> values(kMaxChannels, 21.5f);
    for (const char* time : {"20261201080000", "20261201080100"}) {
      // EXPECT is used because ASSERT cannot stand in a function that returns a value. `values`
      // has an entry for each possible channel, although the log uses one.
      EXPECT_TRUE(log.AppendRow(std::span<const char>(time, kSampleTimeSize), values));
    }
    const fs::path path = folder_.path() / fileName;
    EXPECT_TRUE(SaveLayoutA(path, log).ok());
    return path;
  }
  TempFolder folder_{"datrel-crafted"};
};

TEST_F(CraftedLogFile, ShowEscapesWhatTheFileHolds) {
  // File name, name, serial number and unit each carry control bytes of their own, so a field
  // printed raw can be told from the others. "o\x1b" is split from "C" because C is a hex digit.
  const fs::path path = Write("a\nDone: X\x1b[2J.dtrl", "\x1b]0;PWN\x07" "ab", "A\nDone: X", "o\x1b" "C");
  const ProcessResult r = RunProcess({kCli, "show", path.string(), "--rows"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string dir = folder_.path().string();
  EXPECT_EQ(LinesStarting(r.out, "File: "), std::vector<std::string>{"File: " + dir + "/a\\nDone: X\\x1b[2J.dtrl"});
  EXPECT_EQ(LinesStarting(r.out, "Name: "), std::vector<std::string>{"Name: \\x1b]0;PWN\\x07ab"});
  EXPECT_EQ(LinesStarting(r.out, "LoggerId: "), std::vector<std::string>{"LoggerId: A\\nDone: X"});
  EXPECT_EQ(LinesStarting(r.out, "Channel[0]: ").size(), 1u) << r.out;
  EXPECT_NE(r.out.find("Channel[0]: o\\x1bC"), std::string::npos) << r.out;
  EXPECT_TRUE(LinesStarting(r.out, "Done:").empty()) << r.out;
  ExpectSafeToShow(r.out, folder_.path() / "show.out");
}

// Python's own parser reads the JSON of names and file names that are not UTF-8.
TEST_F(CraftedLogFile, ShowJsonIsValidForEveryHostileText) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"F8 80 80", "\xF8\x80\x80"},     {"FF", "a\xFF"},           {"overlong", "\xC0\xAF"},
      {"continuation", "\x80\xBF"},     {"surrogate", "\xED\xA0\x80"}, {"controls", "\x1b]0;\x07\n"},
      {"invalid GBK", "\x81\x0a\xFF\x81"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same bytes go into the file name and all three fields. The running number gives each
    // case a file of its own, even where the bytes look alike when printed.
    const fs::path path = Write("log" + std::to_string(++n) + c.bytes + ".dtrl", c.bytes, c.bytes, c.bytes);
    const ProcessResult r = RunProcess({kCli, "show", path.string(), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path json = folder_.path() / "out.json";
    std::ofstream(json, std::ios::binary) << r.out;
    // json.tool fails on malformed UTF-8 as well as on wrong syntax, such as a raw control byte
    // inside a string, so one run checks both. EXPECT lets the remaining cases run after a
    // failure.
    const ProcessResult parsed = RunProcess({"/usr/bin/env", "python3", "-m", "json.tool", json.string()});
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err << " for " << r.out;
  }
}

}  // namespace
}  // namespace datrel::test
