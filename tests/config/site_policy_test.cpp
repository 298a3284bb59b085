// The site policy and the system's users: a policy is taken only from root's file, a broken
// one is never taken for none, and roles come from the account database's groups.
#include "config/site_policy.h"
#include "config/system_user.h"
#include "tests/temp_folder.h"
#include "tests/test_users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace datrel {
namespace {

// The customary id of the user nobody. chown takes the number as it is, so no such account has to
// exist.
constexpr uid_t kNobody = 65534;

// Keeps the caller's DATREL_POLICY across each test. The optional tells an unset variable from an
// empty one, and TearDown puts back whichever it was, since the environment is shared by the whole
// process.
class Policy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* named = std::getenv("DATREL_POLICY")) saved_ = named;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("DATREL_POLICY", saved_->c_str(), 1);
    } else {
      ::unsetenv("DATREL_POLICY");
    }
  }
  // Puts a policy file into the test's folder, owned by the user running the test, and returns its
  // path. The chmod afterwards gives the exact mode, which the umask could otherwise reduce, for
  // example from 0664 to 0644.
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
    const std::string path = (folder_.path() / name).string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  // The effective id counts, because it decides who owns new files and whether chown is permitted.
  static bool Root() { return ::geteuid() == 0; }

  test::TempFolder folder_;
  std::optional<std::string> saved_;
};

TEST_F(Policy, RootsFileIsTakenLineByLine) {
  if (!Root()) GTEST_SKIP() << "needs root to own the policy file";
  // The lines cover a comment, spaces around the equals sign or none, leading blanks, a comment
  // behind a value and a carriage return at the end of a line. None of these may end up in a group
  // name.
  const std::string path = Write("policy",
                                 "# site rules\n"
                                 "secure = on\n"
                                 "  operators=qa-operators  # who may write\n"
                                 "reviewers = qa-reviewers\r\n"
                                 "audit = odbc\n");
  const Result<SitePolicy> policy = LoadSitePolicyFile(path);
  ASSERT_TRUE(policy) << policy.status().text();
  EXPECT_TRUE(policy->secure);
  EXPECT_EQ(policy->operators, "qa-operators");
  EXPECT_EQ(policy->reviewers, "qa-reviewers");
  EXPECT_EQ(policy->audit, AuditStore::Odbc);
  EXPECT_EQ(policy->file, path);
  EXPECT_TRUE(policy->notes.empty());

  // An empty file is a valid policy: it loads without failure and leaves each setting at its
  // default.
  const Result<SitePolicy> empty = LoadSitePolicyFile(Write("empty", ""));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->secure);
  EXPECT_EQ(empty->operators, "datrel-operators");
  EXPECT_EQ(empty->reviewers, "datrel-reviewers");
  EXPECT_EQ(empty->audit, AuditStore::Sqlite);
}

// A missing file is a success with an empty file name and no note. A file that exists but is
// passed over also gives the defaults, but leaves a note saying why.
TEST_F(Policy, NoFileIsTheDefaults) {
  const Result<SitePolicy> policy = LoadSitePolicyFile((folder_.path() / "none").string());
  ASSERT_TRUE(policy);
  EXPECT_FALSE(policy->secure);
  EXPECT_TRUE(policy->file.empty());
  EXPECT_TRUE(policy->notes.empty());
}

TEST_F(Policy, ABrokenPolicyIsNeverTakenForNone) {
  if (!Root()) GTEST_SKIP() << "needs root to own the policy file";
  // Each of the five lines is wrong in its own way, and the one failure has to list them all with
  // their line numbers instead of stopping at the first.
  const std::string path = Write("policy",
                                 "secure = yes\n"
                                 "operators =\n"
                                 "audit = mysql\n"
                                 "strict\n"
                                 "owner = me\n");
  const Result<SitePolicy> policy = LoadSitePolicyFile(path);
  // The result is a failure and not the defaults; otherwise a typing error in the file would
  // silently switch secure mode off.
  ASSERT_FALSE(policy);
  EXPECT_EQ(policy.failure().kind, FailureKind::Format);
  EXPECT_EQ(policy.failure().text, "The site policy cannot be used:\n" +
                                       path + ":1: secure takes on or off\n" +
                                       path + ":2: operators takes a group name\n" +
                                       path + ":3: audit takes sqlite or odbc\n" +
                                       path + ":4: not a \"setting = value\" line\n" +
                                       path + ":5: unknown setting \"owner\"");
}

TEST_F(Policy, AFileAnyoneElseCouldHaveWrittenIsPassedOver) {
  if (!Root()) GTEST_SKIP() << "needs root to give the file away";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    const char* why;
  };
  // Each row breaks one condition: the first has a harmless mode but the wrong owner, the others
  // belong to root but carry a write bit for the group (0664) or for everyone (0646). The group
  // bit counts even though the group is root's.
  const Case cases[] = {
      {"a user's", kNobody, 0644, "root does not own it"},
      {"group-writable", 0, 0664, "others may write it"},
      {"world-writable", 0, 0646, "others may write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, "secure = off\n", c.mode);
    ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
    const Result<SitePolicy> policy = LoadSitePolicyFile(path);
    ASSERT_TRUE(policy);
    // The file's "secure = off" equals the default, so the value could not show whether the file
    // was used; the empty file name does.
    EXPECT_TRUE(policy->file.empty());
    ASSERT_EQ(policy->notes.size(), 1u);
    EXPECT_EQ(policy->notes[0], path + " is not taken as the site policy: " + c.why + ".");
  }
}

TEST_F(Policy, DATREL_POLICYIsHonouredOnlyForRootsFile) {
  if (!Root()) GTEST_SKIP() << "needs root to own the policy file";
  // Both values differ from the defaults, so they can only have come from the named file.
  const std::string trusted = Write("trusted", "secure = on\noperators = lab\n");
  ::setenv("DATREL_POLICY", trusted.c_str(), 1);
  Result<SitePolicy> policy = LoadSitePolicy();
  ASSERT_TRUE(policy);
  EXPECT_TRUE(policy->secure);
  EXPECT_EQ(policy->operators, "lab");
  EXPECT_EQ(policy->file, trusted);

  // A user's file does not replace the site's: the system's file (or the defaults) stands.
  const std::string users = Write("users", "secure = off\n");
  ASSERT_EQ(::chown(users.c_str(), kNobody, 0), 0);
  ::setenv("DATREL_POLICY", users.c_str(), 1);
  policy = LoadSitePolicy();
  ASSERT_TRUE(policy);
  // The machine may have a policy of its own, so the test cannot expect the defaults here, just
  // that the user's file was not the one taken.
  EXPECT_NE(policy->file, users);
  ASSERT_FALSE(policy->notes.empty());
  // The note about the variable must come first, as loading the system's file may add others. It
  // names the variable too, unlike the notes of LoadSitePolicyFile.
  EXPECT_EQ(policy->notes[0],
            "DATREL_POLICY=" + users + " is not taken as the site policy: root does not own it.");
}

TEST(SystemAccounts, UsersAndTheirGroups) {
  const Result<SystemUser> root = SystemUserNamed("root");
  ASSERT_TRUE(root) << root.status().text();
  EXPECT_EQ(root->uid, 0u);
  EXPECT_TRUE(root->InGroup("root"));
  // Group names are compared whole; a prefix such as "roo" does not match.
  EXPECT_FALSE(root->InGroup("roo"));

  const Result<SystemUser> none = SystemUserNamed("no-such-user-of-datrel");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.failure().kind, FailureKind::Usage);

  const Result<SystemUser> me = CurrentSystemUser();
  ASSERT_TRUE(me) << me.status().text();
  // The real user id is expected, not the effective one that Root() looks at.
  EXPECT_EQ(me->uid, ::getuid());
  EXPECT_FALSE(HostName().empty());

  // The checks above need no prepared accounts and so run everywhere; those below are skipped
  // without them.
  DATREL_TEST_USERS_OR_SKIP(users);
  const char* group = users->group.c_str();
  const char* member = users->member.c_str();
  const char* outsider = users->outsider.c_str();
  const Result<SystemUser> in = SystemUserNamed(member);
  ASSERT_TRUE(in) << in.status().text();
  EXPECT_EQ(in->fullName, "Test Member");
  // An account with a full name is shown with the login in brackets; the outsider below is shown
  // by login alone.
  EXPECT_EQ(in->ShownName(), std::string("Test Member (") + member + ")");
  EXPECT_TRUE(in->InGroup(group));
  const Result<SystemUser> out = SystemUserNamed(outsider);
  ASSERT_TRUE(out) << out.status().text();
  EXPECT_FALSE(out->InGroup(group));
  EXPECT_EQ(out->ShownName(), outsider);
}

}  // namespace
}  // namespace datrel
