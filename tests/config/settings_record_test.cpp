// The settings file: the first-start record byte for byte, round trips, and files that are
// short, unterminated or otherwise odd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <string>
#include <vector>

#include "config/settings_record.h"
#include "tests/fifo_rescue.h"
#include "tests/file_size_limit.h"

namespace datrel {
namespace {

// Values arrive as plain ints so that tables can mix hex and decimal literals without casts; each
// one is cut to its low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The first twelve bytes are a fixed header: the port in byte 0, the baud rate in bytes 1 to 3, a
// zero, ReservedByte in byte 5, the five Show flags in 6 to 10 and the path flag in 11. The folder
// follows from byte 12.
TEST(SettingsRecord, FirstStartWritesTheDefaultsAndTheFolder) {
  Settings s;
  s.LogRoot = "/home/ann/.local/share/datrel/";
  const SettingsRecord r = EncodeSettingsRecord(s);
  const std::vector<std::uint8_t> head(r.begin(), r.begin() + 12);
  // The default rate 19200 is 0x4B00, stored low byte first as 00 4B 00. Port 3 precedes it, and
  // the last 0x01 says that a path follows.
  EXPECT_EQ(head, Bytes({0x03, 0x00, 0x4B, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01}));
  const std::string folder(reinterpret_cast<const char*>(r.data() + 12), s.LogRoot.size());
  EXPECT_EQ(folder, s.LogRoot);
  // The path ends with a 0x01 byte instead of a zero, so a reader has to look for 0x01 and cannot
  // treat the path as a C string.
  EXPECT_EQ(r[12 + s.LogRoot.size()], 0x01);
  // The rest of the record must be zero filled, which keeps its bytes reproducible. ASSERT stops
  // at the first stray byte instead of reporting hundreds of them.
  for (std::size_t i = 13 + s.LogRoot.size(); i < r.size(); ++i) ASSERT_EQ(r[i], 0) << i;
}

TEST(SettingsRecord, BaudRateKeepsThreeBytesAndAZero) {
  Settings s;
  s.BaudRate = 115200;
  SettingsRecord r = EncodeSettingsRecord(s);
  // 115200 is 0x01C200, so the three bytes are 00 C2 01; the slice also takes in byte 4, which has
  // to stay zero.
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 1, r.begin() + 5), Bytes({0x00, 0xC2, 0x01, 0x00}));
  s.BaudRate = 0x7F123456;  // only bits 0..23 are stored
  r = EncodeSettingsRecord(s);
  // The top byte 0x7F is dropped and does not spill into byte 4, which leaves 0x123456 in the
  // order 56 34 12.
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 1, r.begin() + 5), Bytes({0x56, 0x34, 0x12, 0x00}));
}

TEST(SettingsRecord, RoundTripsEveryField) {
  Settings s;
  // Port, baud rate, reserved byte, ShowDewPoint and ShowExcelComma all differ from their defaults
  // here, so a field the decoder forgot would show up as its default below.
  s.PortNumber = 41;
  s.BaudRate = 38400;
  s.ReservedByte = 0x5A;
  s.ShowDewPoint = false;
  s.ShowTHCombined = false;
  s.ShowHighLowLines = true;
  s.ShowDeleteAfterSync = false;
  s.ShowExcelComma = true;
  s.LogRoot = "/data/logger downloads/";
  const SettingsRecord r = EncodeSettingsRecord(s);
  Settings back;
  // A folder other than the encoded one, so that the last check fails if decoding leaves LogRoot
  // alone.
  back.LogRoot = "/default/";
  DecodeSettingsRecord(r, back);
  EXPECT_EQ(back.PortNumber, 41);
  EXPECT_EQ(back.BaudRate, 38400);
  EXPECT_EQ(back.ReservedByte, 0x5A);
  EXPECT_FALSE(back.ShowDewPoint);
  EXPECT_FALSE(back.ShowTHCombined);
  EXPECT_TRUE(back.ShowHighLowLines);
  EXPECT_FALSE(back.ShowDeleteAfterSync);
  EXPECT_TRUE(back.ShowExcelComma);
  EXPECT_EQ(back.LogRoot, "/data/logger downloads/");
}

// What a bad or short file leaves at the defaults.
struct BadFileCase {
  // Shown in failure messages and also turned into the test's name by the lambda at the end of the
  // instantiation, so two cases must not become equal there.
  const char* name;
  // Handed to the decoder as it is; it may be shorter than a full record, or empty.
  std::vector<std::uint8_t> bytes;
  // From here on, the values expected after decoding. Where the bytes do not cover a field, that
  // is the default: port 3, 19200 baud, dew point shown, no Excel comma, and the folder set before
  // the call.
  int port;
  int baud;
  bool showDewPoint;
  bool showExcelComma;
  std::string logRoot;
};

class SettingsRecordBadFile : public ::testing::TestWithParam<BadFileCase> {};

// Decoding works field by field on top of the settings passed in: a field whose bytes are all
// present is taken, and one that is cut off keeps its earlier value. A short file therefore still
// delivers its leading fields.
TEST_P(SettingsRecordBadFile, KeepsTheDefaultsForWhatItLacks) {
  const BadFileCase& c = GetParam();
  Settings s;
  s.LogRoot = "/default/";
  DecodeSettingsRecord(c.bytes, s);
  EXPECT_EQ(s.PortNumber, c.port) << c.name;
  EXPECT_EQ(s.BaudRate, c.baud) << c.name;
  EXPECT_EQ(s.ShowDewPoint, c.showDewPoint) << c.name;
  EXPECT_EQ(s.ShowExcelComma, c.showExcelComma) << c.name;
  EXPECT_EQ(s.LogRoot, c.logRoot) << c.name;
}

// A full-size record whose header is valid: port 5, 0x2580 for 9600 baud, dew point off, Excel
// comma on and the path flag set. The header must be taken even though the path has to be
// rejected.
std::vector<std::uint8_t> Unterminated() {
  std::vector<std::uint8_t> b = Bytes({5, 0x80, 0x25, 0, 0, 10, 0, 1, 0, 1, 1, 1});
  // The resize fills just the bytes it adds, so the twelve header bytes stay as they are.
  b.resize(kSettingsRecordSize, 'x');  // a path with no end byte within the record
  return b;
}

// Builds a file that stops right after its path instead of being padded to the record size. The
// flag lands in byte 11 and the path starts at byte 12; "/srv/logs/" with its end byte gives 12 +
// 10 + 1 = 23 bytes. Port 7 shows that the header was read.
std::vector<std::uint8_t> WithPath(int flag, const std::string& path, bool terminated) {
  std::vector<std::uint8_t> b = Bytes({7, 0x00, 0x4B, 0, 0, 10, 1, 1, 0, 1, 0, flag});
  b.insert(b.end(), path.begin(), path.end());
  if (terminated) b.push_back(0x01);
  return b;
}

// Some of these rows fix a choice the decoder makes. Half a baud rate, 00 C2, is not read as 49664
// but leaves 19200; a path flag of 2 does not count as set; an empty path does not replace the
// folder; and a path without its trailing slash gets one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRecordBadFile,
    ::testing::Values(
        BadFileCase{"empty file", {}, 3, 19200, true, false, "/default/"},
        BadFileCase{"port byte only", Bytes({9}), 9, 19200, true, false, "/default/"},
        BadFileCase{"baud cut in half", Bytes({9, 0x00, 0xC2}), 9, 19200, true, false, "/default/"},
        BadFileCase{"flags cut after the first", Bytes({9, 0x00, 0xC2, 0x01, 0, 10, 0}), 9, 115200,
                    false, false, "/default/"},
        BadFileCase{"eleven bytes: no path flag", Bytes({9, 0x00, 0xC2, 0x01, 0, 10, 0, 1, 0, 1, 1}),
                    9, 115200, false, true, "/default/"},
        BadFileCase{"path without its end byte", Unterminated(), 5, 9600, false, true, "/default/"},
        BadFileCase{"path cut by the end of a short file", WithPath(1, "/srv/logs/", false), 7,
                    19200, true, false, "/default/"},
        BadFileCase{"byte 11 not 1", WithPath(2, "/srv/logs/", true), 7, 19200, true, false,
                    "/default/"},
        BadFileCase{"empty path", WithPath(1, "", true), 7, 19200, true, false, "/default/"},
        BadFileCase{"path without its trailing slash", WithPath(1, "/srv/logs", true), 7, 19200,
                    true, false, "/srv/logs/"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) {
      std::string name;
      // GoogleTest allows just letters, digits and underscores in these names, so "eleven bytes:
      // no path flag" becomes "eleven_bytes__no_path_flag". The cast is needed because isalnum is
      // undefined for negative char values.
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(SettingsRecord, APathTooLongForTheRecordIsLeftOut) {
  Settings s;
  // The two slashes bring this to kSettingsMaxPathLength + 2 characters.
  s.LogRoot = "/" + std::string(kSettingsMaxPathLength, 'a') + "/";
  EXPECT_FALSE(SettingsPathFits(s.LogRoot));
  const SettingsRecord r = EncodeSettingsRecord(s);
  // A path that does not fit is not truncated: the path flag is cleared, and the decoder then
  // keeps the reader's own folder.
  EXPECT_EQ(r[11], 0);
  Settings back;
  back.LogRoot = "/default/";
  DecodeSettingsRecord(r, back);
  EXPECT_EQ(back.LogRoot, "/default/");

  // One slash, kSettingsMaxPathLength - 2 letters and one slash make exactly the maximum, so the
  // limit itself is still allowed.
  s.LogRoot = "/" + std::string(kSettingsMaxPathLength - 2, 'b') + "/";  // exactly fills it
  ASSERT_TRUE(SettingsPathFits(s.LogRoot));
  DecodeSettingsRecord(EncodeSettingsRecord(s), back);
  EXPECT_EQ(back.LogRoot, s.LogRoot);
}

// Gives each test a path of its own below the temporary folder. The folder is removed but not
// created in SetUp, so a test that needs it makes it, and the write tests can show that
// WriteSettingsFile creates what is missing.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = ::testing::TempDir() + "datrel-settings-" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(SettingsFileTest, WritesTheFolderAndReadsBackAfterARestart) {
  // Neither dir_ nor its config folder exists yet, so the write has to create two levels.
  const std::string path = SettingsFilePath(dir_ + "config");
  Settings s;
  s.LogRoot = dir_ + "chosen/";  // a folder chosen with "catalog"
  ASSERT_TRUE(WriteSettingsFile(path, s).ok());
  // The file has the full record size however short the path is.
  EXPECT_EQ(std::filesystem::file_size(path), kSettingsRecordSize);
  Settings restarted;
  restarted.LogRoot = "/default/";
  ASSERT_TRUE(ReadSettingsFile(path, restarted));
  EXPECT_EQ(restarted.LogRoot, dir_ + "chosen/");
}

// A write the disk cannot take (a file size limit of 0, as with `ulimit -f 0`) keeps the file
// written before, byte for byte, and leaves no temporary file.
TEST_F(SettingsFileTest, AFailedWriteKeepsTheEarlierFile) {
  const std::string path = SettingsFilePath(dir_ + "config");
  Settings before;
  before.PortNumber = 12;
  before.LogRoot = dir_ + "before/";
  ASSERT_TRUE(WriteSettingsFile(path, before).ok());
  const SettingsRecord record = EncodeSettingsRecord(before);
  Settings after = before;
  after.LogRoot = dir_ + "after/";
  // Declared outside the inner block so that the result outlives the limit object, whose lifetime
  // ends before the checks begin.
  Status written;
  {
    const test::FileSizeLimit limit(0);
    ASSERT_TRUE(limit.set());
    written = WriteSettingsFile(path, after);
  }
  EXPECT_TRUE(written.Is(FailureKind::Io));
  // The message names the settings file itself and not a temporary one; "File too large" is the
  // system's text for EFBIG.
  EXPECT_EQ(written.text(), path + ": writing failed: File too large");
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, std::vector<char>(record.begin(), record.end()));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "config")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"datrel.ini"});
}

TEST_F(SettingsFileTest, AMissingFileChangesNothing) {
  Settings s;
  s.LogRoot = "/default/";
  // The folder is missing as well as the file. Reading returns false and leaves the caller's
  // settings as they were.
  EXPECT_FALSE(ReadSettingsFile(dir_ + "none/datrel.ini", s));
  EXPECT_EQ(s.PortNumber, 3);
  EXPECT_EQ(s.LogRoot, "/default/");
}

TEST_F(SettingsFileTest, ALongerFileIsReadUpTo1024Bytes) {
  std::filesystem::create_directories(dir_);
  Settings s;
  s.PortNumber = 12;
  s.LogRoot = "/x/";
  const SettingsRecord r = EncodeSettingsRecord(s);
  {
    // The block closes the stream, which flushes the file before it is read back.
    std::ofstream out(dir_ + "datrel.ini", std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.data()), r.size());
    // The surplus has the value of the path's end byte, yet the folder must still come back as
    // "/x/", ended by the 0x01 inside the record.
    out << std::string(500, '\x01');
  }
  Settings back;
  ASSERT_TRUE(ReadSettingsFile(dir_ + "datrel.ini", back));
  EXPECT_EQ(back.PortNumber, 12);
  EXPECT_EQ(back.LogRoot, "/x/");
}

// A FIFO named datrel.ini: the start takes the defaults and the exit says why it saved
// nothing; neither waits for the other end.
TEST_F(SettingsFileTest, AFifoInPlaceOfTheFileIsNeitherReadNorWritten) {
  std::filesystem::create_directories(dir_);
  const std::string path = dir_ + "datrel.ini";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  Settings s;
  s.LogRoot = "/default/";
  {
    // Opening a FIFO normally blocks until the other end is opened, which would hang the test. A
    // true result from Finish means that the rescue had to step in.
    test::FifoRescue rescue(path, test::FifoRescue::Side::Reader);
    EXPECT_FALSE(ReadSettingsFile(path, s));
    EXPECT_FALSE(rescue.Finish()) << "the read waited for a writer";
  }
  EXPECT_EQ(s.LogRoot, "/default/");
  EXPECT_EQ(s.PortNumber, 3);
  test::FifoRescue rescue(path, test::FifoRescue::Side::Writer);
  const Status written = WriteSettingsFile(path, s);
  EXPECT_FALSE(rescue.Finish()) << "the write waited for a reader";
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(written.text(), path + " is not a regular file");
}

TEST_F(SettingsFileTest, CreatesTheLogFolderOneLevelOnly) {
  std::filesystem::create_directories(dir_);
  // The parent exists, so the one missing level, Logfiles, can be made. A second call succeeds
  // too, while missing parents are not created and give false.
  EXPECT_TRUE(CreateLogFolder(dir_));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "Logfiles"));
  EXPECT_TRUE(CreateLogFolder(dir_));  // already there
  EXPECT_FALSE(CreateLogFolder(dir_ + "missing/parent/"));
}

}  // namespace
}  // namespace datrel
