/*
 * Checks the two ways an outcome is reported: Status, which is success or a failure kind with its
 * text, and Result, which holds either a value or a Failure. status() turns a Result of either
 * sort into a Status, so both can be handled alike.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace datrel {
namespace {

TEST(Result, StatusKeepsTheKindAndTheText) {
  const Status done;
  EXPECT_TRUE(done.ok());
  EXPECT_TRUE(done.text().empty());
  // Is can be asked of a success too, and answers no.
  EXPECT_FALSE(done.Is(FailureKind::Io));

  const Status failed = Status::Failed(FailureKind::Timeout, "No answer.");
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(static_cast<bool>(failed));
  EXPECT_EQ(failed.kind(), FailureKind::Timeout);
  EXPECT_TRUE(failed.Is(FailureKind::Timeout));
  EXPECT_FALSE(failed.Is(FailureKind::Protocol));
  EXPECT_EQ(failed.text(), "No answer.");
}

TEST(Result, ValueOrFailure) {
  Result<std::string> made(std::string("log.dtrl"));
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(*made, "log.dtrl");
  EXPECT_EQ(made->size(), 8u);
  EXPECT_TRUE(made.status().ok());

  const Result<std::string> refused(Failure{FailureKind::Format, "Not a log file."});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().kind, FailureKind::Format);
  EXPECT_EQ(refused.status().text(), "Not a log file.");
  EXPECT_TRUE(refused.status().Is(FailureKind::Format));
}

TEST(Result, EveryKindHasItsOwnName) {
  // A set drops duplicates, so two kinds sharing a name would leave fewer than seven entries.
  std::set<std::string> names;
  for (FailureKind kind : {FailureKind::Io, FailureKind::Format, FailureKind::Protocol,
                           FailureKind::Timeout, FailureKind::Refused, FailureKind::Cancelled,
                           FailureKind::Usage}) {
    names.insert(KindName(kind));
  }
  EXPECT_EQ(names.size(), 7u);
  // A general word like "failed" would not tell which kind it was.
  EXPECT_EQ(names.count("failed"), 0u);
}

}  // namespace
}  // namespace datrel
