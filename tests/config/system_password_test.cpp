// Passwords checked by the system's authentication through the "datrel" PAM service, against
// throwaway accounts made by scripts/with-test-users.
#include "config/system_password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace datrel {
namespace {

TEST(SystemPassword, OnlyTheAccountsOwnPasswordPasses) {
  const char* member = std::getenv("DATREL_TEST_MEMBER");
  const char* password = std::getenv("DATREL_TEST_MEMBER_PASSWORD");
  const char* outsider = std::getenv("DATREL_TEST_OUTSIDER");
  if (member == nullptr || password == nullptr || outsider == nullptr) {
    const char* required = std::getenv("DATREL_REQUIRE_TEST_USERS");
    if (required != nullptr && std::string(required) == "1") {
      FAIL() << "DATREL_REQUIRE_TEST_USERS=1, but there are no throwaway accounts";
    }
    GTEST_SKIP() << "no throwaway accounts (scripts/with-test-users makes them as root)";
  }
  const Status right = CheckSystemPassword(member, password);
  EXPECT_TRUE(right) << right.text();

  struct Case {
    const char* name;
    std::string login, password;
  };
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
