#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class AtomicFileTest : public ::testing::Test {
 protected:
  // With an empty folder path, dir_ / "a" would be the relative path "a" in the working directory.
  // A fatal failure in SetUp keeps the test body from running at all.
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

  // A file that cannot be opened also reads as empty, so a check for empty content needs the
  // folder's names as well to show that the file exists.
  static Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The unnamed stream closes at the end of the statement, so the bytes have left its buffer
  // before the caller goes on.
  static void Put(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The mask drops the file type bits of st_mode and keeps the permission bits, set-id and sticky
  // bits included.
  static mode_t Rights(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  // Must stay declared before dir_, which is initialised from its path: members are built in order
  // of declaration.
  const test::TempFolder folder_{"datrel-atomic"};
  const fs::path dir_ = folder_.path();
  // The 0 and the 255 would show a writer that stops at a NUL or treats the bytes as text.
  const Bytes content_{1, 2, 3, 0, 255};
};

TEST_F(AtomicFileTest, WritesANewFileOrReplacesTheOldOneAndLeavesNothingElse) {
  const fs::path path = dir_ / "a.dtrl";
  ASSERT_TRUE(WriteFileAtomically(path, content_).ok());
  EXPECT_EQ(Read(path), content_);
  const Bytes longer(70000, 0x5A);
  ASSERT_TRUE(WriteFileAtomically(path, longer).ok());
  EXPECT_EQ(Read(path), longer);
  // Empty content still has to replace the 70000 bytes, not be passed over as nothing to write.
  ASSERT_TRUE(WriteFileAtomically(path, {}).ok());
  EXPECT_TRUE(Read(path).empty());
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.dtrl"});
}

// A writer that must not replace anything gets EEXIST for a taken name and leaves that file
// and no temporary file; a free name is written as usual.
TEST_F(AtomicFileTest, KeepingExistingFilesRefusesATakenNameAndWritesAFreeOne) {
  const fs::path taken = dir_ / "a.dtrl";
  const Bytes old{9, 9};
  Put(taken, old);
  AtomicFileOptions keep;
  keep.keepExisting = true;
  const AtomicWriteResult refused = WriteFileAtomically(taken, content_, keep);
  EXPECT_EQ(refused.step, AtomicWriteStep::Rename);
  EXPECT_EQ(refused.error, EEXIST);
  EXPECT_EQ(Read(taken), old);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.dtrl"});

  ASSERT_TRUE(WriteFileAtomically(dir_ / "b.dtrl", content_, keep).ok());
  EXPECT_EQ(Read(dir_ / "b.dtrl"), content_);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.dtrl", "b.dtrl"}));
}

// The file list shows "*.dtrl": the temporary file is hidden, beside the target, and does not
// end in the target's extension.
TEST_F(AtomicFileTest, TheTemporaryFileIsHiddenBesideTheTargetAndGoesWithoutCommit) {
  const fs::path path = dir_ / "log.dtrl";
  for (const std::string_view tag : {".tmp", ".part"}) {
    {
      // Its scope ends without Commit, so the destructor has to remove the temporary file before
      // the folder is checked for names.
      StagedFile staged;
      ASSERT_TRUE(staged.Create(path, {.tag = tag, .mode = std::nullopt}).ok());
      const std::string name = staged.tempPath().filename().string();
      EXPECT_EQ(staged.tempPath().parent_path(), dir_);
      // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
      // rest of the name open.
      EXPECT_EQ(name.rfind(".log.dtrl" + std::string(tag), 0), 0u) << name;
      EXPECT_NE(name.substr(name.size() - 5), ".dtrl") << name;
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{name});
      ASSERT_TRUE(staged.Write(content_).ok());
    }
    EXPECT_TRUE(folder_.Names().empty()) << tag;
  }
}

// A pid that runs no process: a child that has ended and was reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

void Age(const fs::path& path, long seconds) {
  const struct timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(TemporaryFileNames, OnlyOurNamingGivesAWriter) {
  const struct {
    const char* name;
    const char* tag;
    std::optional<pid_t> writer;
  } cases[] = {
      {".A_1.dtrl.tmp4242-0", ".tmp", 4242},
      {".out.pdf.part13863-12", ".part", 13863},
      {".out.pdf.part13863-0", ".tmp", std::nullopt},   // another writer's tag
      {"out.pdf.part13863-0", ".part", std::nullopt},   // not hidden
      {".part13863-0", ".part", std::nullopt},          // no target name
      {".out.pdf.part-0", ".part", std::nullopt},       // no pid
      {".out.pdf.part13863-", ".part", std::nullopt},   // no number
      {".out.pdf.part13863-0x", ".part", std::nullopt},
      {".out.pdf.part0-0", ".part", std::nullopt},
      {".out.pdf.part99999999999999999999-0", ".part", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TemporaryFileWriter(c.name, c.tag), c.writer) << c.name;
}

// A writer killed during a save leaves its temporary file; the next write into the folder
// removes the old ones of ended processes and leaves everything else.
TEST_F(AtomicFileTest, WritingRemovesOldTemporaryFilesOfEndedWritersOnly) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string own = std::to_string(::getpid());
  const long old = kStaleTemporaryAgeSeconds + 60;
  const struct {
    std::string name;
    long age;
    bool stays;
  } files[] = {
      {".A_1.dtrl.tmp" + ended + "-0", old, false},
      {".B_2.dtrl.tmp" + ended + "-7", old, false},
      {".B_2.dtrl.tmp" + ended + "-8", 30, true},       // young: its write may still go on
      {".A_1.dtrl.tmp" + own + "-99", old, true},       // this process's own
      {".A_1.dtrl.tmp1-0", old, true},                  // a process that runs
      {".A_1.dtrl.part" + ended + "-0", old, true},     // another writer's tag
      {"A_1.dtrl.tmp" + ended + "-0", old, true},       // not our naming
      {".A_1.dtrl.tmp" + ended, old, true},
      {"A_1.dtrl", old, true},
  };
  std::vector<std::string> staying;
  for (const auto& f : files) {
    Put(dir_ / f.name, content_);
    Age(dir_ / f.name, f.age);
    if (f.stays) staying.push_back(f.name);
  }
  fs::create_directory(dir_ / (".C_3.dtrl.tmp" + ended + "-0"));  // only files are removed
  Age(dir_ / (".C_3.dtrl.tmp" + ended + "-0"), old);
  staying.push_back(".C_3.dtrl.tmp" + ended + "-0");
  staying.push_back("new.dtrl");
  std::sort(staying.begin(), staying.end());

  ASSERT_TRUE(WriteFileAtomically(dir_ / "new.dtrl", content_).ok());
  EXPECT_EQ(folder_.Names(), staying);
  EXPECT_EQ(Read(dir_ / "A_1.dtrl"), content_);
}

TEST_F(AtomicFileTest, ReplacedFilesKeepTheirRightsUnlessTheCallerSetsThem) {
  const struct {
    mode_t old;
    // nullopt asks for the rights of the file being replaced; a value wins over them.
    std::optional<mode_t> mode;
    mode_t expected;
  } cases[] = {
      {0640, std::nullopt, 0640},
      {0604, std::nullopt, 0604},
      {0644, 0600, 0600},
      {0666, 0600, 0600},
  };
  // Under 077 a file created with 0640 would come out as 0600, so the cases pass only if the
  // rights are set apart from creation.
  const mode_t umask = ::umask(077);  // would take the group's and others' rights
  for (const auto& c : cases) {
    const fs::path path = dir_ / "kept";
    Put(path, {9});
    ::chmod(path.c_str(), c.old);
    // A fatal check would return from here before the umask, which belongs to the whole process,
    // is put back.
    EXPECT_TRUE(WriteFileAtomically(path, content_, {.mode = c.mode}).ok());
    EXPECT_EQ(Rights(path), c.expected) << std::oct << c.old;
    EXPECT_EQ(Read(path), content_);
  }
  const fs::path fresh = dir_ / "fresh";
  EXPECT_TRUE(WriteFileAtomically(fresh, content_, {.mode = 0640}).ok());
  EXPECT_EQ(Rights(fresh), 0640u);
  ::umask(umask);
}

// A save over a symbolic link replaces the link with the new file; the file it pointed to
// keeps its bytes and rights, and its rights are not copied (0751 would make a log executable).
TEST_F(AtomicFileTest, ASaveOverASymbolicLinkReplacesTheLinkWithAFileOfTheDefaultRights) {
  const struct {
    const char* pointsTo;  // beside the link; nullptr: to nothing
    mode_t targetRights;
    std::optional<mode_t> mode;
    mode_t expected;
  } cases[] = {
      {"real", 0751, std::nullopt, 0644},
      {"real", 0600, std::nullopt, 0644},
      {"real", 0751, 0600, 0600},
      {nullptr, 0, std::nullopt, 0644},
  };
  const mode_t umask = ::umask(022);
  const Bytes old{9, 9, 9};
  for (const auto& c : cases) {
    const fs::path link = dir_ / "link.dtrl";
    const fs::path real = dir_ / "real";
    fs::remove(link);
    fs::remove(real);
    if (c.pointsTo) {
      Put(real, old);
      ::chmod(real.c_str(), c.targetRights);
    }
    fs::create_symlink(c.pointsTo ? c.pointsTo : "missing", link);
    EXPECT_TRUE(WriteFileAtomically(link, content_, {.mode = c.mode}).ok());
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Rights(link), c.expected) << std::oct << c.targetRights;
    EXPECT_EQ(Read(link), content_);
    if (c.pointsTo) {
      EXPECT_EQ(Read(real), old);
      EXPECT_EQ(Rights(real), c.targetRights);
    }
  }
  ::umask(umask);
}

TEST_F(AtomicFileTest, EachFailedStepIsNamedWithItsErrorAndLeavesTheOldFile) {
  Put(dir_ / "old", {7, 7});
  fs::create_directory(dir_ / "taken");
  fs::create_directory(dir_ / "taken" / "inside");  // a folder stands where the file should go
  // A target without a usable file name fails at Name with error 0. "missing" does not exist
  // (ENOENT), "old" is a file used as a folder (ENOTDIR), and a file cannot be renamed over the
  // folder "taken" (EISDIR).
  const struct {
    fs::path target;
    AtomicWriteStep step;
    int error;
  } cases[] = {
      {"", AtomicWriteStep::Name, 0},
      {dir_ / ".", AtomicWriteStep::Name, 0},
      {dir_ / "..", AtomicWriteStep::Name, 0},
      {dir_ / "sub/", AtomicWriteStep::Name, 0},
      {dir_ / "missing" / "a", AtomicWriteStep::Create, ENOENT},
      {dir_ / "old" / "a", AtomicWriteStep::Create, ENOTDIR},
      {dir_ / "taken", AtomicWriteStep::Rename, EISDIR},
  };
  for (const auto& c : cases) {
    const AtomicWriteResult result = WriteFileAtomically(c.target, content_);
    EXPECT_EQ(result.step, c.step) << c.target;
    EXPECT_EQ(result.error, c.error) << c.target;
    if (c.step == AtomicWriteStep::Create || c.step == AtomicWriteStep::Rename) {
      // The messages name the temporary file and, through it, the folder.
      EXPECT_EQ(result.tempPath.parent_path(), c.target.parent_path()) << result.tempPath;
    }
  }
  // Checked once after all the cases: a temporary file left by one of them would show up here.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"old", "taken"}));
  EXPECT_EQ(Read(dir_ / "old"), (Bytes{7, 7}));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
}

TEST_F(AtomicFileTest, AWriteCutShortLeavesTheOldFile) {
  const fs::path path = dir_ / "big";
  Put(path, {1});
  AtomicWriteResult result;
  {
    // Of the 10000 bytes only 4096 fit, so the write fails part of the way with EFBIG. The result
    // is declared outside the block and checked when the limit object is gone.
    const test::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.set());
    result = WriteFileAtomically(path, Bytes(10000, 3));
  }

  EXPECT_EQ(result.step, AtomicWriteStep::Write);
  EXPECT_EQ(result.error, EFBIG);
  EXPECT_EQ(result.tempPath.parent_path(), dir_);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"big"});
  EXPECT_EQ(Read(path), Bytes{1});
}

// Libraries that take a file name write the temporary file through its path.
TEST_F(AtomicFileTest, AWriterThroughThePathCommitsLikeTheDescriptor) {
  const fs::path path = dir_ / "book.xlsx";
  StagedFile staged;
  ASSERT_TRUE(staged.Create(path, {.tag = ".part", .mode = std::nullopt}).ok());
  // From here on the object has only the path, so Commit must work without an open descriptor.
  staged.CloseDescriptor();
  Put(staged.tempPath(), content_);
  ASSERT_TRUE(staged.Commit().ok());
  EXPECT_EQ(Read(path), content_);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"book.xlsx"});

  // The committed file stays when the staged file goes; a second commit has nothing to move.
  EXPECT_EQ(staged.Commit().step, AtomicWriteStep::Unstaged);
  StagedFile never;
  EXPECT_EQ(never.Commit().step, AtomicWriteStep::Unstaged);
}

TEST_F(AtomicFileTest, CreatingAgainDropsTheFirstTemporaryFile) {
  StagedFile staged;
  ASSERT_TRUE(staged.Create(dir_ / "a").ok());
  // A copy, because the second Create gives the object another path.
  const fs::path first = staged.tempPath();
  // Staging "b" has to give up the file made for "a"; otherwise that file would stay in the folder
  // with no object left to remove it.
  ASSERT_TRUE(staged.Create(dir_ / "b").ok());
  EXPECT_FALSE(fs::exists(first));
  ASSERT_TRUE(staged.Write(content_).ok());
  ASSERT_TRUE(staged.Commit().ok());
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace datrel
