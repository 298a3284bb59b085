// The audit trail in SQLite: what is appended reads back and checks; the database refuses
// UPDATE and DELETE; what sqlite3 does to the file past its triggers shows in the check; and
// writers in several processes each get the next number.
#include "audit/sqlite_trail.h"
#include "tests/sqlite_shell.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace datrel {
namespace {

// Each test gets its own folder and a fresh key. The trail file does not exist until a test first
// opens it.
class SqliteTrailTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so key_ holds a generated key in every
  // test.
  void SetUp() override {
    Result<SigningKey> key = SigningKey::Generate();
    ASSERT_TRUE(key);
    key_ = *key;
    path_ = (folder_.path() / "audit.sqlite").string();
  }
  AuditEntry Entry(const std::string& time, const std::string& action, const std::string& subject) {
    AuditEntry e;
    e.time = time;
    e.utcOffset = "+01:00";
    e.user = "ada";
    e.host = "lab-1";
    e.program = "datrel-cli";
    e.action = action;
    e.subject = subject;
    // Quotes and SQL in the details would break the statement, or read back altered, if a value
    // were pasted into the SQL text.
    e.details = "it's \"quoted\"; DROP TABLE audit_trail; --";
    return e;
  }
  // Writes entries 1 to 3, one second apart from nothing but hours and a day, and closes its trail
  // on return. An ASSERT that fails here leaves only this helper, and the calling test goes on.
  void AppendThree() {
    Result<SqliteTrail> trail = SqliteTrail::Open(path_);
    ASSERT_TRUE(trail) << trail.status().text();
    for (const auto& [time, action, subject] :
         {std::tuple{"2027-01-05T08:00:00Z", "connect", "KD20 KD20000001 /dev/ttyUSB0"},
          std::tuple{"2027-01-05T09:00:00Z", "download", "KD20 KD20000001 /dev/ttyUSB0"},
          std::tuple{"2027-01-06T10:00:00Z", "save", "fridge.dtrl"}}) {
      AuditEntry e = Entry(time, action, subject);
      ASSERT_TRUE(trail->Append(e, key_));
    }
  }
  // sqlite3's own answer (stdout and stderr) to one statement.
  std::string Sql(const std::string& statement) const { return test::SqliteAnswer(path_, statement); }
  // Opens the trail anew, so the check covers what the file holds and not what a writer still had
  // in memory. It returns a value, which rules out ASSERT macros; hence EXPECT.
  ChainCheck Check() const {
    Result<SqliteTrail> trail = SqliteTrail::Open(path_);
    EXPECT_TRUE(trail);
    Result<std::vector<AuditEntry>> entries = trail->Read();
    EXPECT_TRUE(entries);
    return CheckChain(*entries, key_);
  }

  test::TempFolder folder_;
  SigningKey key_;
  std::string path_;
};

TEST_F(SqliteTrailTest, WhatIsAppendedReadsBackAndChecks) {
  AppendThree();
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  Result<SqliteTrail> trail = SqliteTrail::Open(path_);
  ASSERT_TRUE(trail);
  const Result<std::vector<AuditEntry>> all = trail->Read();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[2].seq, 3u);
  EXPECT_EQ((*all)[2].details, "it's \"quoted\"; DROP TABLE audit_trail; --");
  EXPECT_EQ(CheckChain(*all, key_).Text(), "3 entries, chain intact");
  EXPECT_EQ(Sql("SELECT count(*) FROM audit_trail"), "3\n");

  // The first two fields bound the time. From 08:30 to the end of 5 January leaves out the entries
  // of 08:00 and of the next day, so only the 09:00 download remains.
  const Result<std::vector<AuditEntry>> day = trail->Read({"2027-01-05T08:30:00Z", "2027-01-05T23:59:59Z", {}});
  ASSERT_TRUE(day);
  ASSERT_EQ(day->size(), 1u);
  EXPECT_EQ((*day)[0].action, "download");
  // Empty bounds leave the time open; "fridge" is only part of the subject "fridge.dtrl", and that
  // is enough to match.
  const Result<std::vector<AuditEntry>> file = trail->Read({{}, {}, std::string("fridge")});
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 1u);
  EXPECT_EQ((*file)[0].seq, 3u);
}

TEST_F(SqliteTrailTest, TheDatabaseRefusesUpdateAndDelete) {
  AppendThree();
  // The refusal arrives as error text, which Sql returns along with the normal output.
  EXPECT_NE(Sql("UPDATE audit_trail SET details = 'x' WHERE seq = 2").find("append-only"), std::string::npos);
  EXPECT_NE(Sql("DELETE FROM audit_trail WHERE seq = 2").find("append-only"), std::string::npos);
  EXPECT_EQ(Check().Text(), "3 entries, chain intact");
}

TEST_F(SqliteTrailTest, TamperingPastTheTriggersShowsInTheCheck) {
  struct Case {
    const char* name;
    const char* sql;
    const char* problem;
  };
  // Deleting entry 2 leaves the numbers 1, 3. The inserted row copies entry 1 under the number 4,
  // so no number is missing, but its signature and link were made for entry 1.
  const Case cases[] = {
      {"changed", "UPDATE audit_trail SET details = 'nothing' WHERE seq = 2", "entry 2 was changed"},
      {"deleted", "DELETE FROM audit_trail WHERE seq = 2", "entry 2 is missing"},
      {"inserted", "INSERT INTO audit_trail SELECT 4, time, utc_offset, user_login, full_name, host,"
                   " program, action, subject, details, reason, previous, signing_key, signature"
                   " FROM audit_trail WHERE seq = 1",
       "entry 4 was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new file, AppendThree would add to the rows the previous case had altered, with
    // its triggers already dropped.
    std::remove(path_.c_str());
    AppendThree();
    const std::string out = Sql(std::string("DROP TRIGGER audit_trail_no_update; DROP TRIGGER audit_trail_no_delete; ") + c.sql);
    // Silence from sqlite3 shows that the tampering itself went through.
    ASSERT_EQ(out, "");
    EXPECT_EQ(Check().Text(), c.problem);
  }
}

TEST_F(SqliteTrailTest, WritersInSeveralProcessesEachGetTheNextNumber) {
  // Creates the database before the writers start. The temporary trail is gone by the end of this
  // statement, so no open SQLite connection is carried across fork.
  ASSERT_TRUE(SqliteTrail::Open(path_));
  constexpr int kWriters = 4;
  constexpr int kEach = 15;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Result<SqliteTrail> trail = SqliteTrail::Open(path_);
      // The child's failures reach the parent only as its exit status: 1 if the open failed,
      // otherwise at most 15, which fits the eight bits available.
      int failures = trail ? 0 : 1;
      for (int i = 0; trail && i < kEach; ++i) {
        AuditEntry e = Entry("2027-01-05T08:00:00Z", "writer " + std::to_string(w), "x");
        if (!trail->Append(e, key_)) ++failures;
      }
      ::_exit(failures);
    }
  }
  // Every child must have ended before the check, or it could read a trail still growing.
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    ASSERT_GT(::wait(&status), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 4 writers with 15 entries each make 60; a number given twice or skipped would break the chain.
  EXPECT_EQ(Check().Text(), std::to_string(kWriters * kEach) + " entries, chain intact");
}

TEST_F(SqliteTrailTest, ATrailThatCannotBeOpenedSaysWhere) {
  const std::string folderAsFile = folder_.path().string();
  const Result<SqliteTrail> trail = SqliteTrail::Open(folderAsFile);
  ASSERT_FALSE(trail);
  EXPECT_EQ(trail.failure().kind, FailureKind::Io);
  EXPECT_NE(trail.failure().text.find(folderAsFile), std::string::npos) << trail.failure().text;
}

}  // namespace
}  // namespace datrel
