// How exchanges end: every one reports its status with the kind of failure, and every one ends
// by itself, also when the logger never answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "protocol/engine.h"

namespace datrel {
namespace {

// Runs engine commands against a fake operator, link and timers, then checks the status recorded
// when each exchange ends. A case sets up a connected logger, starts a command, and then supplies
// a reply, an operator's refusal, a port error or simply elapsed virtual time. The engine's ends
// collect in `op.statuses`, where the fixture looks up the one that belongs to the exchange under
// test. A second test counts the frames of a delete that gets no answer.
const LoggerIdBytes& kId = test::kTestLoggerId;
using test::StatusReply;

class ExchangeStatusTest : public ::testing::Test, public test::EngineHarness {
 public:
  ExchangeStatusTest() { engine.SetClock([] { return LocalTime{2024, 5, 6, 7, 8, 9}; }); }

  // Writes the connected state straight into the engine, so no connection search runs first. The
  // limits and intervals are values a write accepts, so a case that wants a rejected value must
  // change them after this call.
  void ConnectedAs(int type, int model = 0) {
    Inside(engine).State().Connected = true;
    Inside(engine).State().LoggerType = type;
    data.identity.LoggerId = kId;
    data.identity.ModelCode = static_cast<std::uint16_t>(model);
    data.ChannelCount = 1;
    config.OperationMode = 2;
    config.SamplingInterval = 10;
    config.LogInterval = 60;
    config.HighLimit[0] = 50;
    config.LowLimit[0] = -10;
    for (auto& name : data.identity.ConfigChannelName) name = "CH";
    link.StartWorker();
  }

  // The exchange's one end, or a test failure when it ended more or less than once.
  std::optional<Status> OnlyEndOf(Exchange exchange) {
    std::optional<Status> end;
    int ends = 0;
    // Ends of other exchanges are skipped, because a failure can be followed by a new connection
    // search that reports its own end.
    for (const auto& [finished, status] : op.statuses) {
      if (finished != exchange) continue;
      ++ends;
      end = status;
    }
    EXPECT_EQ(ends, 1);
    return end;
  }
};

TEST_F(ExchangeStatusTest, FailuresKeepTheirKind) {
  struct Case {
    const char* name;
    int type;
    std::function<void(ExchangeStatusTest&)> run;
    Exchange exchange;
    std::optional<FailureKind> kind;  // nullopt: done
  };
  using T = ExchangeStatusTest;
  const std::vector<Case> cases = {
      {"write answered yes", 1,
       [](T& t) {
         t.engine.WriteConfig();
         t.Deliver(StatusReply(0x56, 1));
       },
       Exchange::ConfigWrite, std::nullopt},
      {"write refused by the logger", 1,
       [](T& t) {
         t.engine.WriteConfig();
         t.Deliver(StatusReply(0x56, 0));
       },
       Exchange::ConfigWrite, FailureKind::Refused},
      {"write answered with a short reply", 1,
       [](T& t) {
         t.engine.WriteConfig();
         t.Deliver(StatusReply(0x56, 1, 22));
       },
       Exchange::ConfigWrite, FailureKind::Protocol},
      {"write declined by the operator", 1,
       [](T& t) {
         t.op.dialogAnswer = false;
         t.engine.WriteConfig();
       },
       Exchange::ConfigWrite, FailureKind::Cancelled},
      {"write of a value out of range", 1,
       [](T& t) {
         // The field is unsigned, so -5 wraps to 4294967291 and fails the range check as a value
         // far too large.
         t.config.LogInterval = -5;
         t.engine.WriteConfig();
       },
       Exchange::ConfigWrite, FailureKind::Refused},
      {"write never answered", 1,
       [](T& t) {
         t.engine.WriteConfig();
         t.timers.Advance(60000);
       },
       Exchange::ConfigWrite, FailureKind::Timeout},
      {"read never answered", 1,
       [](T& t) {
         t.engine.ConfigRead();
         t.timers.Advance(60000);
       },
       Exchange::ConfigRead, FailureKind::Timeout},
      {"mode reply of the wrong length", 7,
       [](T& t) {
         t.engine.ModeCommand(1);
         t.Deliver(StatusReply(0x58, 1, 24));
       },
       Exchange::Mode, FailureKind::Protocol},
      {"delete cancelled in its dialog", 1,
       [](T& t) {
         t.op.deleteChoice = LogKindChoice::Cancel;
         t.engine.DeleteCommand();
       },
       Exchange::Delete, FailureKind::Cancelled},
      {"cable pulled while the delete waits", 1,
       [](T& t) {
         // With model 5 the fake operator's default choice sends the Auto delete, so the port
         // error arrives while a request is waiting for its reply.
         t.engine.DeleteCommand();
         t.engine.OnDelivery(LinkEvent::PortError, {});
       },
       Exchange::Delete, FailureKind::Io},
      {"download that nothing answers", 1,
       [](T& t) {
         t.engine.DownloadCommand();
         t.timers.Advance(60000);
       },
       Exchange::Download, FailureKind::Timeout},
      {"clock refused", 3,
       [](T& t) {
         t.engine.SyncTime();
         t.Deliver(StatusReply(0x5C, 0));
       },
       Exchange::Time, FailureKind::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning in place keeps the object the engine refers to while dropping the previous case's
    // records and answers. It also drops the clock pointer, which the next line has to set again.
    op = {};
    op.clock = &timers.now;
    ConnectedAs(c.type, c.type == 7 ? 1 : 5);
    c.run(*this);
    const std::optional<Status> end = OnlyEndOf(c.exchange);
    ASSERT_TRUE(end.has_value());
    if (!c.kind) {
      EXPECT_TRUE(end->ok()) << end->text();
    } else {
      ASSERT_FALSE(end->ok());
      // Comparing names makes a mismatch print the two kinds as words instead of enum numbers.
      EXPECT_EQ(KindName(end->kind()), std::string(KindName(*c.kind)));
    }
    timers.Advance(200000);  // whatever follows (a new connection search) ends too
    // One engine serves all the cases, so it is disconnected before the next one marks it
    // connected with another type.
    engine.Disconnect();
  }
}

// The Auto delete is repeated while the logger erases its memory, but not for ever: a logger
// that never answers ends the exchange as a timeout, and the re-sends stop.
TEST_F(ExchangeStatusTest, AutoDeleteGivesUpAfterAboutAMinute) {
  ConnectedAs(1, 5);
  engine.DeleteCommand();
  // Re-sends come every 1300 ms, so 23 have gone out by 30 s and the 45th goes out at 58.5 s. The
  // two advances reach 70 s, past the last wait.
  timers.Advance(30000);
  EXPECT_TRUE(op.statuses.empty()) << "still waiting after 30 s";
  timers.Advance(40000);
  const std::optional<Status> end = OnlyEndOf(Exchange::Delete);
  ASSERT_TRUE(end.has_value());
  ASSERT_FALSE(end->ok());
  EXPECT_EQ(end->kind(), FailureKind::Timeout);
  std::size_t deletes = 0;
  // Byte 14 holds the command. Counting only 0x59 leaves out frames sent by anything that starts
  // after the timeout.
  for (const auto& frame : link.sent) deletes += frame.at(14) == 0x59;
  EXPECT_EQ(deletes, 46u);  // the request and 45 re-sends
}

}  // namespace
}  // namespace datrel
