// The throwaway system accounts scripts/with-test-users makes (as root) for the tests of roles
// and passwords.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace datrel::test {

struct TestAccounts {
  std::string group;     // the member belongs to it, the outsider not
  std::string member;    // full name "Test Member"
  std::string password;  // the member's
  std::string outsider;  // no password: a locked account
};

inline std::optional<TestAccounts> ThrowawayAccounts() {
  const char* group = std::getenv("DATREL_TEST_GROUP");
  const char* member = std::getenv("DATREL_TEST_MEMBER");
  const char* password = std::getenv("DATREL_TEST_MEMBER_PASSWORD");
  const char* outsider = std::getenv("DATREL_TEST_OUTSIDER");
  if (!group || !member || !password || !outsider) return std::nullopt;
  return TestAccounts{group, member, password, outsider};
}

inline bool AccountsRequired() {
  const char* required = std::getenv("DATREL_REQUIRE_TEST_USERS");
  return required != nullptr && std::string(required) == "1";
}

}  // namespace datrel::test

// Takes the accounts into `name`; without them the test skips, or fails where CI asks for them.
#define DATREL_TAKE_TEST_ACCOUNTS(name)                                                          \
  const std::optional<::datrel::test::TestAccounts> name##_taken = ::datrel::test::ThrowawayAccounts(); \
  if (!name##_taken) {                                                                           \
    if (::datrel::test::AccountsRequired()) FAIL() << "DATREL_REQUIRE_TEST_USERS=1, but there are no throwaway accounts"; \
    GTEST_SKIP() << "no throwaway accounts (scripts/with-test-users makes them as root)";        \
  }                                                                                              \
  const ::datrel::test::TestAccounts& name = *name##_taken
