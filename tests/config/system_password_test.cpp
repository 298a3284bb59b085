// Passwords checked by the system's authentication through the "datrel" PAM service, against
// throwaway accounts made by scripts/with-test-users.
#include "config/system_password.h"
#include "tests/test_users.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace datrel {
namespace {

TEST(SystemPassword, OnlyTheAccountsOwnPasswordPasses) {
  DATREL_TEST_USERS_OR_SKIP(users);
  const char* member = users->member.c_str();
  const char* password = users->memberPassword.c_str();
  const char* outsider = users->outsider.c_str();
  // The right password has to pass first. If the PAM service were not working, the refusals below
  // would prove nothing.
  const Status right = CheckSystemPassword(member, password);
  EXPECT_TRUE(right) << right.text();

  struct Case {
    const char* name;
    std::string login, password;
  };
  // The refusals cover the password, the account's state and its existence. All must report the
  // same kind, so a caller cannot tell an unknown login from a wrong password by it.
  const Case refused[] = {
      {"a wrong password", member, std::string(password) + "x"},
      {"no password", member, ""},
      {"a locked account", outsider, password},
      {"no such account", "no-such-user-of-datrel", password},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const Status s = CheckSystemPassword(c.login, c.password);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.kind(), FailureKind::Refused) << s.text();
  }
}

}  // namespace
}  // namespace datrel
