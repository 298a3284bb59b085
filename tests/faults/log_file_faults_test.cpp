// Faults on the PC side: a log file cut at every offset, a device that cannot be opened, a log
// folder that cannot be written and a full disk. The operator sees one clear message, nothing
// saved before changes, and the next Connect works.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fault_support.h"

namespace datrel::test {
namespace {

const char* const kSaveFailed =
    "Save Failed. File Path no found, Please configuration download path or delete file "
    "datrel.ini.";

LogDataSet SmallLog(std::uint32_t channels, std::uint16_t model) {
  LogDataSet log;
  log.ChannelCount = channels;
  log.identity.ModelCode = model;
  const char id[] = "TRUNC00001";
  std::copy_n(id, 10, log.identity.LoggerId.begin());
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    log.SetChannelUnit(ch % 2 == 0 ? kUnitCelsius : kUnitHumidity, ch);
    log.identity.ConfigChannelName[ch] = "Name " + std::to_string(ch);
  }
  const float values[8] = {20.5f, 50, 1, 2, 3, 4, 5, 6};
  log.AppendRow(std::string_view("20261201080000"), values);
  log.AppendRow(std::string_view("20261201080100"), values);
  return log;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t n) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
}

struct TruncationCase {
  const char* name;
  std::uint32_t channels;
  std::uint16_t model;
  LogLayout layout;
};

class TruncatedLogFile : public ::testing::TestWithParam<TruncationCase> {};

// Every proper prefix of a valid file is refused as a format error, and the log in memory
// keeps what it held.
TEST_P(TruncatedLogFile, EveryCutIsRefusedAndTheLogInMemoryStays) {
  const TruncationCase& c = GetParam();
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(EncodeLogFile(SmallLog(c.channels, c.model), c.layout, file).ok());
  FaultWorkplace place;
  const std::string path = place.Base() + "/cut.dtrl";

  LogDataSet inMemory = SmallLog(3, 5);
  ASSERT_TRUE(SaveLayoutB(place.Base() + "/before.dtrl", inMemory).ok());
  for (std::size_t n = 0; n < file.size(); ++n) {
    WriteFile(path, file, n);
    const LogFileResult r = LoadLogFile(path, inMemory);
    EXPECT_EQ(r.kind(), FailureKind::Format) << "cut at " << n;
    EXPECT_NE(r.text().find("cut.dtrl"), std::string::npos) << r.text();
    EXPECT_EQ(inMemory.ChannelCount, 3u) << "cut at " << n;
    EXPECT_EQ(inMemory.SampleCount(), 2u) << "cut at " << n;
  }
  WriteFile(path, file, file.size());
  EXPECT_TRUE(LoadLogFile(path, inMemory).ok());
  EXPECT_EQ(inMemory.ChannelCount, c.channels);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TruncatedLogFile,
    ::testing::Values(TruncationCase{"A2", 2, 5, LogLayout::A},
                      TruncationCase{"A8", 8, 50, LogLayout::A},
                      TruncationCase{"B2", 2, 5, LogLayout::B},
                      TruncationCase{"B8Names", 8, 50, LogLayout::B},
                      TruncationCase{"BModel39Names", 2, kModelWithChannelNames, LogLayout::B}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TruncatedLogFileCli, ShowRefusesEveryCutWithTheFileNamed) {
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(EncodeLogFile(SmallLog(2, 5), LogLayout::B, file).ok());
  FaultWorkplace place;
  const std::string path = place.Base() + "/cut.dtrl";
  for (std::size_t n = 0; n < file.size(); ++n) {
    WriteFile(path, file, n);
    const ProcessResult r = RunProcess({kCli, "--config-dir", place.Base() + "/config", "show", path});
    EXPECT_EQ(r.exitCode, 1) << "cut at " << n << ": " << r.out << r.err;
    EXPECT_NE(r.out.find("File format error in \"" + path + "\""), std::string::npos)
        << "cut at " << n << ": " << r.out;
  }
}

TEST(DeviceFaults, ADeviceThatDoesNotExistIsNamed) {
  FaultWorkplace place;
  const std::string missing = place.Base() + "/no-such-tty";
  const ProcessResult r = place.Cli({"identify"}, missing);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("can not be opened."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The serial device " + missing + " was not found"), std::string::npos)
      << r.out;
  place.ExpectEarlierFilesUnchanged();
  place.StartSim({});
  place.ExpectNextConnectWorks();
}

TEST(DeviceFaults, AFileThatIsNoSerialDeviceIsNamed) {
  FaultWorkplace place;
  const std::string plain = place.Base() + "/plain-file";
  std::ofstream(plain) << "not a tty\n";
  const ProcessResult r = place.Cli({"identify"}, plain);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(plain + " is not a serial device."), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(plain), "not a tty\n");
  place.StartSim({});
  place.ExpectNextConnectWorks();
}

// The Logfiles folder cannot be made: a plain file holds its name.
TEST(SaveFaults, LogFolderThatCannotBeWrittenFailsTheDownloadVisibly) {
  FaultWorkplace place;
  const std::string root = place.Base() + "/blocked/";
  std::filesystem::create_directories(root);
  std::ofstream(root + "Logfiles") << "in the way\n";
  place.SetLogRoot(root);
  place.StartSim({});
  const ProcessResult r = place.Cli({"download"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find(kSaveFailed), std::string::npos) << r.out;
  EXPECT_EQ(SavedPath(r.out), "");
  EXPECT_EQ(ReadBytes(root + "Logfiles"), "in the way\n");
  place.ExpectNextConnectWorks();
}

// A download to a disk that cannot take the file: the write fails, no partial file is left,
// and the log of the same name saved before keeps its bytes.
void ExpectFullDiskDownload(FaultWorkplace& place, const ProcessResult& r,
                            const std::string& earlier, const std::string& earlierBytes,
                            const std::string& cause) {
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // The fixed text, then the cause with the file's path, and nothing after that claims success.
  const std::string name = std::filesystem::path(earlier).filename().string();
  const std::string tail = std::string(kSaveFailed) + "\nCannot save \"" + earlier +
                           "\": writing \"" + place.LogRoot() + "Logfiles/." + name + ".tmp";
  const std::size_t at = r.out.find(tail);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string last = r.out.substr(r.out.find('\n', at) + 1);
  EXPECT_TRUE(last.ends_with("\" failed: " + cause + ".\n") && last.find('\n') == last.size() - 1)
      << r.out;
  EXPECT_EQ(r.out.find("Success"), std::string::npos) << r.out;
  EXPECT_EQ(SavedPath(r.out), "");
  EXPECT_EQ(ReadBytes(earlier), earlierBytes);
  for (const auto& entry : std::filesystem::directory_iterator(place.LogRoot() + "Logfiles")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == std::filesystem::path(earlier).filename().string() ||
                name == "PV60899999_20261130_1200.dtrl")
        << "left behind: " << name;
  }
  place.ExpectEarlierFilesUnchanged();
  place.ExpectNextConnectWorks();
}

// The name a clean download of the default records gets, holding an older log of the same
// logger (a file of another logger would send the download to another name).
std::string PlaceEarlierLogOfTheSameName(FaultWorkplace& place, std::string& bytes,
                                         const std::string& name) {
  const std::string earlier = place.LogRoot() + "Logfiles/" + name;
  LogDataSet log = SmallLog(3, 5);
  const char id[] = "PV60800001";
  std::copy_n(id, 10, log.identity.LoggerId.begin());
  EXPECT_TRUE(SaveLayoutB(earlier, log).ok());
  bytes = ReadBytes(earlier);
  return earlier;
}

TEST(SaveFaults, FullDiskOnATinyTmpfs) {
  FaultWorkplace place;
  const std::string mountPoint = place.Base() + "/tiny";
  std::filesystem::create_directories(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "mounting a tmpfs is refused here (needs root); "
                    "SaveFaults.FileSizeLimit covers the failing write";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  place.SetLogRoot(mountPoint + "/");
  std::filesystem::create_directories(mountPoint + "/Logfiles");
  std::string earlierBytes;
  const std::string earlier =
      PlaceEarlierLogOfTheSameName(place, earlierBytes, "PV60800001_20261201_0824.dtrl");
  {
    // Fill what is left of the disk.
    std::ofstream fill(mountPoint + "/fill", std::ios::binary);
    const std::string block(512, 'x');
    for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), block.size());
  }
  place.StartSim({"--logs", "25"});
  const ProcessResult r = place.Cli({"download"});
  ExpectFullDiskDownload(place, r, earlier, earlierBytes, "No space left on device");
}

// Where mounting is refused the same failing write comes from a file size limit on the CLI
// (SIGXFSZ ignored, so the write fails with EFBIG as on a full disk).
TEST(SaveFaults, FileSizeLimit) {
  FaultWorkplace place;
  std::string earlierBytes;
  // 100 records need about 2.7 KiB; the limit is 1 KiB.
  const std::string earlier =
      PlaceEarlierLogOfTheSameName(place, earlierBytes, "PV60800001_20261201_0939.dtrl");
  place.StartSim({"--logs", "100"});
  std::vector<std::string> argv{"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$@\"",
                                "bash"};
  for (const std::string& a : place.CliArgs({"download"})) argv.push_back(a);
  const ProcessResult r = RunProcess(argv, {}, std::chrono::seconds(90));
  ExpectFullDiskDownload(place, r, earlier, earlierBytes, "File too large");
}

}  // namespace
}  // namespace datrel::test
