/*
 * Checks file digests, salted password hashes, the secrets file and the folder it lives in. The
 * hashes build on SHA-256, which is first compared with the system's own tool and with fixed
 * digests. SetSecret puts a value into Settings, SaveSecrets writes it out and LoadSecrets reads
 * it over the defaults, so the file tests always load into fresh Settings to see what the file
 * itself gave. Access modes and error texts are checked against the real file system, in temporary
 * folders.
 */
#include "config/secrets.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/sha256.h"

namespace datrel {
namespace {

// A file's digest, in pieces across the reader's 64 KiB, as the system's sha256sum gives it.
TEST(Sha256, FilesAsSha256sumSeesThem) {
  test::TempFolder folder;
  const std::filesystem::path path = folder.path() / "log file.dtrl";
  std::string bytes;
  // The 200000 bytes make three full pieces of 64 KiB and a rest of 3392, so a piece left out or a
  // wrong last length changes the digest. The largest product, about 1.58 billion, still fits an
  // int.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7919) >> 3);
  std::ofstream(path, std::ios::binary) << bytes;
  const Result<Sha256Digest> digest = Sha256OfFile(path);
  ASSERT_TRUE(digest) << digest.status().text();
  EXPECT_EQ(HexText(*digest), HexText(Sha256(bytes)));

  // The path is quoted because the file name holds a space.
  const std::string command = "sha256sum '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  // The tool prints 64 hex digits, then the file name, which is left out of the comparison.
  EXPECT_EQ(HexText(*digest), std::string(line, 64));

  const Result<Sha256Digest> missing = Sha256OfFile(folder.path() / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().kind, FailureKind::Io);
  EXPECT_NE(missing.failure().text.find("none\": "), std::string::npos) << missing.failure().text;
  // Opening a FIFO to read normally blocks until something opens it to write, which nobody does
  // here; a reader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(Sha256OfFile(folder.path() / "fifo"));  // refused at once, not waited on
}

// The lengths matter: empty, short, 56 bytes, where the padding and the length no longer fit the
// same 64-byte block and a second is needed, and 1000 bytes, which is 15 blocks and 40 bytes over.
TEST(Sha256, KnownDigests) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(HexText(Sha256(text)), digest) << text.size();
}

// The stored form starts with the name of the hash and carries its salt, so Parse can rebuild a
// setting that matches the same password. Near misses, by case, a trailing space or a missing
// letter, must fail like any other text.
TEST(PasswordSetting, MatchesOnlyItsPasswordAndKeepsNoPlainText) {
  const PasswordSetting setting = PasswordSetting::FromPassword("pellun");
  EXPECT_TRUE(setting.Matches("pellun"));
  for (const char* other : {"Pellun", "pellun ", "", "pellu"}) EXPECT_FALSE(setting.Matches(other));
  const std::string stored = setting.Stored();
  EXPECT_EQ(stored.find("pellun"), std::string::npos);
  EXPECT_EQ(stored.rfind("sha256:", 0), 0u);
  // Two hashes of one password differ by their salt.
  EXPECT_NE(PasswordSetting::FromPassword("pellun").Stored(), stored);
  const auto parsed = PasswordSetting::Parse(stored);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->Matches("pellun"));
  // Parse takes nothing but the complete stored form, so a plain text or another hash name is
  // turned down and the caller can tell the two apart.
  for (const char* bad : {"pellun", "sha256:", "sha256:abc", "sha256:abc:12", "md5:a:b"}) {
    EXPECT_FALSE(PasswordSetting::Parse(bad)) << bad;
  }
}

TEST(PasswordSetting, DefaultsAreTheFactoryValues) {
  const Settings settings;
  EXPECT_TRUE(settings.ExpectedManagementPassword.Matches("KIRTH"));
  EXPECT_TRUE(settings.CalibrationSyncPassword.Matches("pellun"));
  EXPECT_TRUE(settings.AdjustPassword.Matches("BQ27VX"));
  EXPECT_EQ(settings.DatabasePassword, "58403967");
}

// Settings are made for every file read and every session: their factory hashes are made once
// per run, while a password that is set still gets a salt of its own.
TEST(PasswordSetting, DefaultSettingsShareTheirFactoryHashesAndASetPasswordIsSaltedAfresh) {
  const Settings first;
  Settings second;
  // Equal stored texts mean equal salts, as two separate hashes of one password differ; so these
  // were made once and shared.
  for (auto member : {&Settings::ExpectedManagementPassword, &Settings::CalibrationSyncPassword,
                      &Settings::AdjustPassword}) {
    EXPECT_EQ((first.*member).Stored(), (second.*member).Stored());
  }
  ASSERT_TRUE(SetSecret(second, "AdjustPassword", "BQ27VX").ok());
  EXPECT_TRUE(second.AdjustPassword.Matches("BQ27VX"));
  EXPECT_NE(second.AdjustPassword.Stored(), first.AdjustPassword.Stored());
}

// Makes a new folder for each test. The destructor removes the secrets file first, since rmdir
// takes only an empty folder.
class SecretsFileTest : public ::testing::Test {
 protected:
  SecretsFileTest() {
    // A writable array, not a pointer to a literal, because mkdtemp writes the chosen name over
    // the six X.
    char pattern[] = "/tmp/datrel-secrets-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~SecretsFileTest() override {
    std::remove(SecretsPath(dir).c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
};

TEST_F(SecretsFileTest, SavedSecretsComeBackAndStayPrivate) {
  Settings settings;
  ASSERT_TRUE(SetSecret(settings, "AdjustPassword", "new-adjust").ok());
  ASSERT_TRUE(SetSecret(settings, "DatabasePassword", "db-pass").ok());
  // Four hex digits in either case stand for two bytes: a55A is stored as A5 and then 5A.
  ASSERT_TRUE(SetSecret(settings, "DeleteCode", "a55A").ok());
  ASSERT_TRUE(SaveSecrets(dir, settings).ok());

  struct stat info {};
  ASSERT_EQ(stat(SecretsPath(dir).c_str(), &info), 0);
  // The mask leaves the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(SecretsPath(dir));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("new-adjust"), std::string::npos);
  EXPECT_EQ(text.find("KIRTH"), std::string::npos);

  // Starts from the defaults, so a new value found here can only have come from the file, and the
  // check that the default adjust password fails shows that it was replaced.
  Settings loaded;
  EXPECT_TRUE(LoadSecrets(dir, loaded).ok());
  EXPECT_TRUE(loaded.AdjustPassword.Matches("new-adjust"));
  EXPECT_FALSE(loaded.AdjustPassword.Matches("BQ27VX"));
  EXPECT_TRUE(loaded.ExpectedManagementPassword.Matches("KIRTH"));
  EXPECT_EQ(loaded.DatabasePassword, "db-pass");
  EXPECT_EQ(loaded.DeleteCode[0], 0xA5);
  EXPECT_EQ(loaded.DeleteCode[1], 0x5A);
}

// An older file readable by others is replaced by a private one, and nothing else is left.
TEST_F(SecretsFileTest, SavingOverAWiderFileMakesItPrivate) {
  { std::ofstream(SecretsPath(dir)) << "DatabasePassword=old\n"; }
  // The stream above closes at the end of its block, so the old file is complete before its mode
  // is widened.
  ASSERT_EQ(chmod(SecretsPath(dir).c_str(), 0644), 0);
  Settings settings;
  ASSERT_TRUE(SetSecret(settings, "DatabasePassword", "new").ok());
  ASSERT_TRUE(SaveSecrets(dir, settings).ok());

  struct stat info {};
  ASSERT_EQ(stat(SecretsPath(dir).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The listing comes after the save and must show the one file, so whatever the save used on the
  // way, no second file with secrets stays behind.
  EXPECT_EQ(names, std::vector<std::string>{"secrets"});
  Settings loaded;
  EXPECT_TRUE(LoadSecrets(dir, loaded).ok());
  EXPECT_EQ(loaded.DatabasePassword, "new");
}

// SaveSecrets does not make its folder; that is the work of MakeConfigFolder. The error starts
// with the path inside the folder and ends with the system's reason.
TEST_F(SecretsFileTest, AFolderThatIsMissingIsNamedInTheError) {
  const std::string missing = dir + "/missing";
  const Status saved = SaveSecrets(missing, Settings{});
  EXPECT_TRUE(saved.Is(FailureKind::Io));
  const std::string& problem = saved.text();
  EXPECT_EQ(problem.rfind(missing + "/", 0), 0u) << problem;
  EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
}

TEST(ConfigFolder, MissingFoldersAreMadeForTheOwnerAndAFileInTheWayIsNamed) {
  const test::TempFolder base("datrel-config");
  const std::string deep = base.path().string() + "/home/.config/datrel";
  ASSERT_TRUE(MakeConfigFolder(deep).ok());
  // A second call must succeed and change nothing, so callers need not test for the folder first.
  ASSERT_TRUE(MakeConfigFolder(deep).ok());  // there already
  // Looks at the outermost folder made as well as the innermost: the parents created on the way
  // get 0700 too, not just the last one.
  for (const std::string& folder : {base.path().string() + "/home", deep}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  { std::ofstream(base.path() / "plain") << "x"; }
  // The error names the path asked for, also when it is a parent that is a plain file.
  const Status blocked = MakeConfigFolder(base.path().string() + "/plain/datrel");
  EXPECT_TRUE(blocked.Is(FailureKind::Io));
  EXPECT_EQ(blocked.text(), base.path().string() + "/plain/datrel: Not a directory");
  const Status isFile = MakeConfigFolder(base.path().string() + "/plain");
  EXPECT_EQ(isFile.text(), base.path().string() + "/plain: Not a directory");
}

TEST_F(SecretsFileTest, MissingFileKeepsDefaultsAndBadLinesAreNamed) {
  Settings settings;
  EXPECT_TRUE(LoadSecrets(dir, settings).ok());
  EXPECT_TRUE(settings.AdjustPassword.Matches("BQ27VX"));
  {
    std::ofstream out(SecretsPath(dir));
    out << "# comment\nAdjustPassword=typed-in\nDeleteCode=xyz\nnonsense\nOther=1\n";
  }
  const Status loaded = LoadSecrets(dir, settings);
  EXPECT_TRUE(loaded.Is(FailureKind::Format));
  const std::string& problems = loaded.text();
  EXPECT_NE(problems.find(":3: DeleteCode"), std::string::npos) << problems;
  EXPECT_NE(problems.find(":4: "), std::string::npos) << problems;
  EXPECT_NE(problems.find(":5: "), std::string::npos) << problems;
  // A password typed into the file in the clear is taken and hashed in memory.
  EXPECT_TRUE(settings.AdjustPassword.Matches("typed-in"));
}

}  // namespace
}  // namespace datrel
