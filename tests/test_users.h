// The throwaway accounts scripts/with-test-users makes as root: a group, a member of it (full
// name "Test Member", with a password) and an outsider.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace datrel::test {

struct TestUsers {
  std::string group, member, memberPassword, outsider;
};

inline std::optional<TestUsers> ThrowawayAccounts() {
  const char* group = std::getenv("DATREL_TEST_GROUP");
  const char* member = std::getenv("DATREL_TEST_MEMBER");
  const char* password = std::getenv("DATREL_TEST_MEMBER_PASSWORD");
  const char* outsider = std::getenv("DATREL_TEST_OUTSIDER");
  if (group == nullptr || member == nullptr || password == nullptr || outsider == nullptr) return std::nullopt;
  return TestUsers{group, member, password, outsider};
}

inline bool TestUsersRequired() {
  const char* required = std::getenv("DATREL_REQUIRE_TEST_USERS");
  return required != nullptr && std::string(required) == "1";
}

}  // namespace datrel::test

// In a test body: the accounts, or the test fails (when they are required) or skips.
#define DATREL_TEST_USERS_OR_SKIP(users)                                                      \
  const std::optional<::datrel::test::TestUsers> users = ::datrel::test::ThrowawayAccounts(); \
  if (!users) {                                                                               \
    if (::datrel::test::TestUsersRequired()) {                                                \
      FAIL() << "DATREL_REQUIRE_TEST_USERS=1, but there are no throwaway accounts";           \
    }                                                                                         \
    GTEST_SKIP() << "no throwaway accounts (scripts/with-test-users makes them as root)";     \
  }
