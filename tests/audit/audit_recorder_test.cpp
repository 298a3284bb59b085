// The recorder fills in who, where and when for every entry, makes its trail and key in folders
// only their owner may open, and tells when its trail would take no entry.
#include "audit/audit_recorder.h"
#include "config/system_user.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace datrel {
namespace {

// Whether `text` has the shape `pattern`: d a digit, s a sign, any other character itself.
bool Shaped(const std::string& text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool fits = pattern[i] == 'd' ? (c >= '0' && c <= '9') : pattern[i] == 's' ? (c == '+' || c == '-') : c == pattern[i];
    if (!fits) return false;
  }
  return true;
}


mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(AuditRecorder, EachEntryNamesTheUserHostProgramAndTimeAndChains) {
  test::TempFolder folder;
  const AuditPlaces places = AuditPlacesFor(folder.path() / "data", folder.path() / "config");
  Result<AuditRecorder> recorder = AuditRecorder::Open(places, "watch");
  ASSERT_TRUE(recorder) << recorder.status().text();
  EXPECT_EQ(ModeOf(folder.path() / "data"), 0700u);
  EXPECT_EQ(ModeOf(folder.path() / "config"), 0700u);
  EXPECT_EQ(ModeOf(places.key), 0600u);
  EXPECT_EQ(ModeOf(places.trail), 0600u);

  recorder->SetReason("weekly collection");
  ASSERT_TRUE(recorder->Record({"download", "LoggerId KD50000001", "complete", ""}));
  ASSERT_TRUE(recorder->Record({"delete", "LoggerId KD50000001", "done", "memory full"}));
  ASSERT_TRUE(recorder->CheckWritable());

  const Result<std::vector<AuditEntry>> entries = recorder->Trail().Read();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  const Result<SystemUser> me = CurrentSystemUser();
  ASSERT_TRUE(me);
  for (const AuditEntry& e : *entries) {
    EXPECT_EQ(e.user, me->login);
    EXPECT_EQ(e.fullName, me->fullName);
    EXPECT_EQ(e.host, HostName());
    EXPECT_EQ(e.program, "watch");
    EXPECT_TRUE(Shaped(e.time, "dddd-dd-ddTdd:dd:ddZ")) << e.time;
    EXPECT_TRUE(Shaped(e.utcOffset, "sdd:dd")) << e.utcOffset;
  }
  // The run's reason unless the action gives its own.
  EXPECT_EQ((*entries)[0].reason, "weekly collection");
  EXPECT_EQ((*entries)[1].reason, "memory full");
  EXPECT_TRUE(CheckChain(*entries, recorder->Key()).Intact());
  // Nothing was left of the check for writing.
  EXPECT_EQ(entries->back().seq, 2u);
}

TEST(AuditRecorder, ATrailThatCannotBeOpenedIsAnIoFailure) {
  test::TempFolder folder;
  // A folder where the database should be.
  std::filesystem::create_directories(folder.path() / "data" / kAuditTrailFileName);
  const Result<AuditRecorder> recorder =
      AuditRecorder::Open(AuditPlacesFor(folder.path() / "data", folder.path() / "config"), "datrel-cli");
  ASSERT_FALSE(recorder);
  EXPECT_EQ(recorder.failure().kind, FailureKind::Io);
  EXPECT_NE(recorder.failure().text.find(kAuditTrailFileName), std::string::npos) << recorder.failure().text;
}

TEST(AuditRecorder, FilesAreNamedWithTheirDigest) {
  test::TempFolder folder;
  const std::filesystem::path file = folder.path() / "a.dtrl";
  { std::FILE* f = std::fopen(file.c_str(), "wb"); std::fputs("abc", f); std::fclose(f); }
  // SHA-256 of "abc" (FIPS 180-2).
  EXPECT_EQ(FileSubject(file), "a.dtrl (SHA-256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)");
  EXPECT_EQ(FileSubject(folder.path() / "none.dtrl"), "none.dtrl");
}

}  // namespace
}  // namespace datrel
