// Configuration write outcomes, delete, modes, clock, calibration and adjustment through the
// engine, with a scripted link and a virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "protocol/engine.h"

namespace datrel {
namespace {

using test::RecordingOperator;
using test::ScriptedLink;
using test::VirtualTimers;

const LoggerIdBytes& kId = test::kTestLoggerId;
using test::StatusReply;

// googletest builds a new fixture for each test, so the engine, link, timers, operator and
// settings start fresh there. Inside a test that loops over cases they persist, so a loop must
// clear the recorded events, finished exchanges or sent frames that its expectations count.
class ExchangeTest : public ::testing::Test, protected test::EngineHarness {
 protected:
  ExchangeTest() {
    // The clock is pinned so that the time bytes in the write and clock frames can be compared
    // exactly.
    engine.SetClock([] { return LocalTime{2024, 12, 31, 23, 59, 58}; });
  }

  // A connected logger of the type, with a record that passes every family's checks.
  void ConnectedAs(int type, int model = 0, std::uint32_t channels = 1) {
    // The connected state is written straight into the engine, with no connection handshake, so a
    // test starts with no frame to discount. Calling this again switches the type and restores the
    // fields set here, but leaves other settings, PendingCommand, timers and recorded frames as
    // they were.
    Inside(engine).State().Connected = true;
    Inside(engine).State().LoggerType = type;
    data.identity.LoggerId = kId;
    data.identity.ModelCode = static_cast<std::uint16_t>(model);
    data.ChannelCount = channels;
    config.OperationMode = 2;
    config.SamplingInterval = 10;
    config.LogInterval = 60;
    config.HighLimit[0] = 50;
    config.LowLimit[0] = -10;
    config.HighLimit[1] = 90;
    config.LowLimit[1] = 10;
    config.FireRate = 50;
    config.DownloadVariant = kVariantB;
    for (auto& name : data.identity.ConfigChannelName) name = "CH";
    link.StartWorker();
  }

  // The command byte sits at offset 14 of a frame, the data begins at 15 and five bytes close the
  // frame. With nothing sent the result is 0, which matches no expected command; at() throws on a
  // frame too short to hold a command.
  std::uint8_t LastCommand() const { return link.sent.empty() ? 0 : link.sent.back().at(14); }

  // The write request in the buffer, as WriteConfig leaves it for its reply.
  void StageWrite() { ASSERT_TRUE(Inside(engine).StageRequest(0x55)); }
};

// ---- configuration read --------------------------------------------------------------------

TEST_F(ExchangeTest, ConfigReplyOfAnUndecodedLengthShowsTheFamilysText) {
  struct Case {
    int type;
    const char* kind;
    const char* text;
  };
  // The failure is the same for all rows; the type decides the wording and whether it appears as a
  // dialog or a box. The spelling is part of the expected text, so correcting it here would fail
  // the comparison.
  const Case cases[] = {
      {1, "dialog", "ERROR003: Failed, please try again."},
      {12, "dialog", "ERROR003: Failed, please try again."},
      {19, "dialog", "ERROR003: Failed, please try again."},
      {21, "dialog", "ERROR003: Failed, please try again."},
      {13, "dialog", "Failed, please try again."},
      {17, "dialog", "Failed, please try again."},
      {3, "box", "Communication error, code 01."},
      {4, "box", "An error occured when reading configuration from the logger. Please try again."},
      {5, "box", "Communication errorr, code 05."},
      {18, "box", "Communication errorr, code 05."},
      {7, "box", "Communication errorr, code 08."},
  };
  for (const Case& c : cases) {
    op.events.clear();
    op.finished.clear();
    ConnectedAs(c.type);
    // 77 differs from the 10 that ConnectedAs sets, so an untouched value can be told from both a
    // decoded one and a reset one.
    config.SamplingInterval = 77;
    engine.ConfigRead();
    ASSERT_EQ(LastCommand(), 0x53);
    // The status byte is 1, so it is the length of 102 that makes the reply unusable and not a
    // reported failure.
    Deliver(StatusReply(0x54, 1, 102));
    EXPECT_EQ(op.Messages(), std::vector<std::string>{std::string(c.kind) + ": " + c.text})
        << c.type;
    EXPECT_EQ(config.SamplingInterval, 77) << c.type;
    EXPECT_FALSE(timers.IsRunning(TimerId::Command)) << c.type;
    // The whole list is compared, which also proves that the exchange ended once and not twice.
    EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::ConfigRead, false}}));
  }
}

// ---- configuration write -------------------------------------------------------------------

// A logger that answers the clock with a configuration reply: it is not taken for the
// configuration (no "ERROR003"), and the clock request's own timer goes on and re-sends.
TEST_F(ExchangeTest, ConfigurationReplyToAnotherRequestIsIgnored) {
  ConnectedAs(1, 5, 3);
  engine.SyncTime();
  ASSERT_EQ(LastCommand(), 0x5B);
  // The count is taken after the clock request went out, so the later sent + 1 stands for one
  // re-send alone.
  const std::size_t sent = link.sent.size();
  Deliver(StatusReply(0x54, 1, 99));
  EXPECT_TRUE(op.Messages().empty());
  EXPECT_TRUE(op.finished.empty());
  EXPECT_TRUE(timers.IsRunning(TimerId::Command));
  // One clock period is 1300 ms, so this step fires the command timer once. It would send nothing
  // if the stray reply had stopped the timer.
  timers.Advance(1300);
  EXPECT_EQ(link.sent.size(), sent + 1);
  EXPECT_EQ(LastCommand(), 0x5B);
}

// The same for a write reply: no "ERROR004" for a request that wrote nothing.
TEST_F(ExchangeTest, WriteReplyToAnotherRequestIsIgnored) {
  // These three types have different write failure texts: an ERROR004 dialog, a plain box and a
  // box with code 09. Passing here therefore means the reply is dropped before the wording for the
  // type is chosen.
  for (int type : {1, 4, 7}) {
    op.events.clear();
    op.finished.clear();
    ConnectedAs(type, 5, 3);
    engine.SyncTime();
    ASSERT_EQ(LastCommand(), 0x5B) << type;
    const std::size_t sent = link.sent.size();
    // Both statuses are delivered because success and failure take different paths, and neither
    // may react while a clock request is outstanding.
    for (int status : {0, 1}) Deliver(StatusReply(0x56, static_cast<std::uint8_t>(status)));
    EXPECT_TRUE(op.Messages().empty()) << type;
    EXPECT_TRUE(op.finished.empty()) << type;
    EXPECT_TRUE(timers.IsRunning(TimerId::Command)) << type;
    timers.Advance(1300);
    EXPECT_EQ(link.sent.size(), sent + 1) << type;
    EXPECT_EQ(LastCommand(), 0x5B) << type;
  }
}

TEST_F(ExchangeTest, CancelledWriteSendsNothing) {
  ConnectedAs(19, 57);
  // The operator declines the question that WriteConfig asks before it sends.
  op.dialogAnswer = false;
  const std::size_t before = link.sent.size();
  engine.WriteConfig();
  EXPECT_EQ(link.sent.size(), before);
  EXPECT_EQ(op.Messages().size(), 1u);  // the question only
}

TEST_F(ExchangeTest, InvalidConfigurationIsReportedAndNotSent) {
  ConnectedAs(19, 57);
  // A zero interval is refused after the operator has agreed. That is why two messages are
  // expected, the question at index 0 and the complaint at index 1, and why the exchange still
  // ends with a reported failure.
  config.SamplingInterval = 0;
  engine.WriteConfig();
  EXPECT_TRUE(link.sent.empty());
  ASSERT_EQ(op.Messages().size(), 2u);
  EXPECT_NE(op.Messages()[1].find("Configuration is invalid."), std::string::npos);
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::ConfigWrite, false}}));
}

// A value outside its field's range stops the Write before anything goes out: no frame, no
// timer, no success text; the operator reads which field, which value and which range.
TEST_F(ExchangeTest, OutOfRangeValueIsNotSent) {
  struct Case {
    int type;
    int model;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(LoggerConfig&);
    const char* question;
    const char* message;
  };
  const char* const sure = "\r\nAre you sure to synchronize the configuration to the logger?";
  // The -5 row shows the wrap of an unsigned field: 2^32 - 5 is 4294967291, and that is the number
  // the operator reads. Index 1 is shown as CH2 and index 2 as CH3. Both are refused although
  // ConnectedAs sets a channel count of 1, so the check reaches past the channels in use.
  const Case cases[] = {
      {18, 22, [](LoggerConfig& c) { c.LogInterval = 99999999; }, sure,
       "Logging Interval: 99999999 is outside 2 to 86400."},
      {18, 22, [](LoggerConfig& c) { c.LogInterval = static_cast<std::uint32_t>(-5); }, sure,
       "Logging Interval: 4294967291 is outside 2 to 86400."},
      {1, 5, [](LoggerConfig& c) { c.HighLimit[1] = 40000; }, "Synchronize the configuration to the logger?",
       "CH2 High: 40000 is outside -32768 to 32767."},
      {16, 2, [](LoggerConfig& c) { c.Offset[2] = -5000.0f; }, "Are you sure to set new configuration to the logger?",
       "CH3 Offset: -5000 is outside -3276.8 to 3276.7."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    op.events.clear();
    op.finished.clear();
    ConnectedAs(c.type, c.model);
    // The edit must follow ConnectedAs, which would overwrite the limits and intervals.
    // ConnectedAs does not restore Offset, so a row added after the last one would still carry the
    // -5000.
    c.edit(config);
    engine.WriteConfig();
    EXPECT_TRUE(link.sent.empty());
    // The question comes first and the range message second, and the exact list rules out a
    // success text.
    EXPECT_EQ(op.Messages(), (std::vector<std::string>{std::string("dialog: ") + c.question,
                                                       std::string("dialog: ") + c.message}));
    EXPECT_FALSE(timers.IsRunning(TimerId::Command));
    EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::ConfigWrite, false}}));
  }
}

TEST_F(ExchangeTest, WriteSendsTheFamilysFrameAndWaits) {
  ConnectedAs(19, 57);
  engine.WriteConfig();
  ASSERT_EQ(LastCommand(), 0x55);
  EXPECT_TRUE(CheckCodeValid(link.sent.back()));
  // The data opens with 0x01, and the seven time bytes follow from offset 16.
  EXPECT_EQ(link.sent.back()[15], 0x01);
  // The clock goes with the frame: 2024-12-31 23:59:58.
  const std::vector<std::uint8_t> stamp{0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24};
  EXPECT_EQ(std::vector<std::uint8_t>(link.sent.back().begin() + 16, link.sent.back().begin() + 23),
            stamp);
  // For this type no reply code is noted as pending, unlike the type 2 write further down, which
  // expects 0x56.
  EXPECT_EQ(state().PendingCommand, 0);
  EXPECT_EQ(timers.Period(TimerId::Command), 2600);
  EXPECT_TRUE(op.Has("comm-show", "Synchronizing the configuration to the logger..."));
}

TEST_F(ExchangeTest, WriteOutcomes) {
  struct Case {
    int type;
    bool ok;
    std::vector<std::string> messages;
  };
  // Types 2, 4 and 5 are listed with a failed reply only, because a successful one leads on to
  // further steps that have their own tests below.
  const std::vector<Case> cases = {
      {1, true, {"dialog: Success!"}},
      {1, false, {"dialog: ERROR004: Failed, please try again."}},
      {12, true, {"dialog: Succeed to synchronize the configuration to the logger."}},
      {13, true, {"dialog: Success!"}},
      {21, false, {"dialog: ERROR004: Failed, please try again."}},
      {3, false, {"box: Communication errorr, code 02."}},
      {4, false, {"box: Failed to set new configuration to the logger. Please try it again."}},
      {5, false, {"box: Communication errorr, code 06."}},
      {18, false, {"box: Communication errorr, code 06."}},
      {7, true, {"box: Successfully setup the logger."}},
      {7, false, {"box: Communication errorr, code 09."}},
      {16, true, {"box: Success to setup the logger.."}},
      {16, false, {"box: COMM error!"}},
      {2, false, {"box: COMM error!"}},
  };
  // With the option on, a successful write can go on to offer a delete, which would mix a second
  // exchange into these outcomes.
  settings.ShowDeleteAfterSync = false;
  for (const Case& c : cases) {
    op.events.clear();
    op.finished.clear();
    ConnectedAs(c.type);
    // The request is placed in the buffer without being sent, and the pending code and timer are
    // set by hand. This gives the reply a write to belong to without going through the question
    // and the checks of WriteConfig.
    StageWrite();
    state().PendingCommand = 0x56;
    timers.Start(TimerId::Command, 2600);
    Deliver(StatusReply(0x56, c.ok ? 1 : 0));
    EXPECT_EQ(op.Messages(), c.messages) << c.type << (c.ok ? " ok" : " failed");
    EXPECT_FALSE(timers.IsRunning(TimerId::Command)) << c.type;
    EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::ConfigWrite, c.ok}}))
        << c.type;
  }
}

TEST_F(ExchangeTest, ShortWriteReplyIsAFailureEvenWithStatusOne) {
  ConnectedAs(7);
  StageWrite();
  // A status of 1 would normally give the success box for type 7. At 22 bytes the reply is too
  // short to be accepted, so the length outweighs the status.
  Deliver(StatusReply(0x56, 1, 22));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Communication errorr, code 09."});
}

TEST_F(ExchangeTest, SuccessfulWriteOffersTheDeleteWhenTheOptionIsOn) {
  ConnectedAs(19, 57);
  settings.ShowDeleteAfterSync = true;
  // Declining keeps the test to the question itself, with no delete request following it.
  op.questionAnswer = false;
  StageWrite();
  Deliver(StatusReply(0x56, 1));
  EXPECT_TRUE(op.Has("question", "Delete: Do you want to Delete all logs from memory?"));
  settings.ShowDeleteAfterSync = false;
  // Without this clear the question recorded in the first half would still be found and the last
  // expectation would fail.
  op.events.clear();
  StageWrite();
  Deliver(StatusReply(0x56, 1));
  EXPECT_FALSE(op.Has("question", "Delete: Do you want to Delete all logs from memory?"));
}

TEST_F(ExchangeTest, KD10WriteAsksBeforeDeletingOldLogs) {
  ConnectedAs(5);
  // Two consents stand between the write and the delete: this answer accepts the offer, and the
  // Delete command then asks its own question before 0x59 goes out.
  op.dialogAnswer = true;
  StageWrite();
  Deliver(StatusReply(0x56, 1));
  EXPECT_TRUE(op.Has("delete-offer",
                     "Succeeded to setup the logger. Would you like to delete all the old logs?"));
  // OK runs the Delete command, which asks its own question, then sends 0x59.
  EXPECT_TRUE(op.Has("question", "Delete: Do you want to Delete all logs from memory?"));
  EXPECT_EQ(LastCommand(), 0x59);
}

TEST_F(ExchangeTest, PV9000WriteIsFollowedByTheClock) {
  ConnectedAs(4);
  StageWrite();
  Deliver(StatusReply(0x56, 1));
  // The write success shows no message of its own here; it sends the clock request at once.
  ASSERT_EQ(LastCommand(), 0x5B);
  EXPECT_EQ(link.sent.back().size(), 28u);
  // The write counts as finished only after the clock reply. The final list holds one ConfigWrite
  // entry, so the clock step does not report a separate exchange.
  EXPECT_TRUE(op.finished.empty());
  Deliver(StatusReply(0x5C, 1));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Successfully set the logger time."});
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::ConfigWrite, true}}));
}

// The chain is 0x55, then 0x5D for the sampling interval, then 0x5B for the clock. Each reply
// releases the next request, and the exchange is reported once, after the last reply.
TEST_F(ExchangeTest, PV270WriteChainsTheSamplingIntervalAndTheClock) {
  ConnectedAs(2, 1, 2);
  config.SamplingInterval = 15;
  engine.WriteConfig();
  ASSERT_EQ(LastCommand(), 0x55);
  // WriteConfig sets the stage that allows the later steps. The next test shows what a reply does
  // when the stage is 0.
  EXPECT_EQ(state().SyncStage, 2);
  EXPECT_EQ(state().PendingCommand, 0x56);
  EXPECT_EQ(timers.Period(TimerId::Command), 3900);

  Deliver(StatusReply(0x56, 1));
  ASSERT_EQ(LastCommand(), 0x5D);
  // After the leading 0x01 the interval takes four bytes, low byte first, so 15 becomes 15, 0, 0,
  // 0.
  const std::vector<std::uint8_t> interval{0x01, 15, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(link.sent.back().begin() + 15, link.sent.back().begin() + 20),
            interval);
  EXPECT_EQ(state().PendingCommand, 0x5E);
  EXPECT_TRUE(op.Has("comm-show", "Success to synchronize. Now start to synchronize the time interval."));

  Deliver(StatusReply(0x5E, 1));
  ASSERT_EQ(LastCommand(), 0x5B);
  EXPECT_TRUE(op.Has("comm-show", "Success to setup refresh interval! Begin to setup time ......"));

  Deliver(StatusReply(0x5C, 1));
  EXPECT_EQ(op.Messages().back(),
            "box: Success to synchronize all the configuration (including time),logger is ready "
            "to start,Open the logger begin log!");
  // The end of the chain also clears the pending reply code that its earlier steps had set.
  EXPECT_EQ(state().PendingCommand, 0);
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::ConfigWrite, true}}));
}

TEST_F(ExchangeTest, PV270ChainStepsNeedTheSyncStage) {
  ConnectedAs(2);
  // With stage 0 even a write reply with status 1 ends in the error box, because for this type
  // success has meaning only as a step of the chain.
  state().SyncStage = 0;
  StageWrite();
  Deliver(StatusReply(0x56, 1));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: COMM error!"});
  const std::size_t sent = link.sent.size();
  Deliver(StatusReply(0x5E, 1));  // nothing happens outside the chain
  EXPECT_EQ(link.sent.size(), sent);
}

// ---- delete --------------------------------------------------------------------------------

TEST_F(ExchangeTest, DeleteRequestsByLoggerType) {
  // The two code bytes differ, so a swapped order in the frame would be noticed.
  settings.DeleteCode[0] = 0x12;
  settings.DeleteCode[1] = 0x34;
  struct Case {
    int type;
    int model;
    const char* question;
    std::vector<std::uint8_t> frameData;  // command then data
    std::uint8_t pending;
    int timer;
    int retries;
  };
  const char* lower = "Delete: Do you want to delete all logs from memory?";
  const char* upper = "Delete: Do you want to Delete all logs from memory?";
  // Type 1 shows that the model matters too: model 50 sends 0x72 and model 40 sends 0x59. The
  // request does not settle the pending code either, since types 7 and 19 both send 0x72 but wait
  // for 0x73 and 0x5A. With 45 retries at 1300 ms the Auto delete goes on for 58.5 seconds.
  const std::vector<Case> cases = {
      {12, 51, lower, {0x72}, 0x73, 1300, 0},
      {17, 50, lower, {0x72}, 0x73, 1300, 0},
      {7, 1, lower, {0x72, 0x01, 0x12, 0x34}, 0x73, 1300, 0},
      {21, 21, upper, {0x72, 0x01, 0x12, 0x34}, 0x5A, 2600, 2},
      {19, 57, upper, {0x72}, 0x5A, 2600, 2},
      {2, 1, upper, {0x59}, 0x5A, 2600, 2},
      {16, 39, upper, {0x59}, 0x5A, 2600, 2},
      {18, 22, upper, {0x59}, 0x5A, 2600, 2},
      {1, 50, upper, {0x72}, 0x00, 1300, 45},  // the Auto delete: re-sent for about a minute
      {1, 40, upper, {0x59}, 0x00, 1300, 45},
  };
  for (const Case& c : cases) {
    op.events.clear();
    link.sent.clear();
    ConnectedAs(c.type, c.model);
    // The last two rows expect 0, so a code left by an earlier row must not be mistaken for one
    // set by this command.
    state().PendingCommand = 0;
    engine.DeleteCommand();
    EXPECT_TRUE(op.Has("question", c.question)) << c.type;
    ASSERT_EQ(link.sent.size(), 1u) << c.type;
    const auto& frame = link.sent.back();
    // The slice runs from the command to the start of the five closing bytes. A request with code
    // bytes is 23 bytes long, and 23 - 14 - 5 leaves the four compared here.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 14, frame.end() - 5), c.frameData) << c.type;
    EXPECT_EQ(state().PendingCommand, c.pending) << c.type;
    EXPECT_EQ(timers.Period(TimerId::Command), c.timer) << c.type;
    EXPECT_EQ(state().RetryCount, c.retries) << c.type;
  }
}

TEST_F(ExchangeTest, DeclinedDeleteSendsNothing) {
  ConnectedAs(19, 57);
  op.questionAnswer = false;
  engine.DeleteCommand();
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(ExchangeTest, DeleteDialogChoices) {
  ConnectedAs(1, 5);
  // Model 5 of type 1 gets a dialog with a choice of log kind, where models 40 and 50 in the table
  // above get a plain question.
  op.deleteChoice = LogKindChoice::Cancel;
  engine.DeleteCommand();
  EXPECT_TRUE(op.Has("delete-dialog", "Please make sure to delete the logs from the logger."));
  EXPECT_TRUE(link.sent.empty());

  op.deleteChoice = LogKindChoice::Manu;
  engine.DeleteCommand();
  ASSERT_EQ(LastCommand(), 0x5D);
  // 20 bytes means 15 up to and including the command plus 5 at the end, so this 0x5D carries no
  // data. The length is worth checking because type 2 uses the same command, with data, to set the
  // sampling interval.
  EXPECT_EQ(link.sent.back().size(), 20u);
  EXPECT_TRUE(op.Has("comm-show", "Delete Manu-logs..."));

  // The Manu delete has not been answered yet, and the new command still replaces it with an Auto
  // request.
  op.deleteChoice = LogKindChoice::Auto;
  engine.DeleteCommand();
  EXPECT_EQ(LastCommand(), 0x59);
  EXPECT_TRUE(op.Has("comm-show", "Delete Auto-logs, please wait..."));
}

TEST_F(ExchangeTest, AutoDeleteRepeatsUntilTheLoggerAnswers) {
  ConnectedAs(1, 5);
  engine.DeleteCommand();
  // 13000 ms holds ten periods of 1300 ms, so ten re-sends join the first request. That is well
  // below the 45 retries, so the repeat has not run out by itself.
  timers.Advance(13000);
  EXPECT_EQ(link.sent.size(), 11u);  // the request and one re-send every 1300 ms
  EXPECT_TRUE(op.Messages().empty());
  Deliver(StatusReply(0x5A, 1));
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"dialog: \r\nSuccess."});
  // A second wait of the same length proves that the reply ended the repeats; a timer still
  // running would add ten more frames.
  timers.Advance(13000);
  EXPECT_EQ(link.sent.size(), 11u);
}

TEST_F(ExchangeTest, DeleteReplies) {
  struct Case {
    int type;
    std::uint8_t command;
    // The staged request matters because a reply to a request of another kind can be ignored, as
    // the configuration tests above show.
    std::uint8_t staged;  // the delete request that was sent
    std::size_t length;
    std::uint8_t status;
    std::vector<std::string> messages;
  };
  // The third row is a reply of 22 bytes instead of 21: for type 1 it gives no message at all, yet
  // it still stops the timer. For 0x5E a wrong length has its own text, 007, apart from the 006 of
  // a bad status.
  const std::vector<Case> cases = {
      {1, 0x5A, 0x59, 21, 1, {"dialog: \r\nSuccess."}},
      {9, 0x5A, 0x59, 21, 0, {"dialog: \r\n004 Failed, please try again."}},
      {1, 0x5A, 0x59, 22, 1, {}},
      {2, 0x5A, 0x59, 21, 1, {"box: Success!"}},
      {16, 0x5A, 0x59, 21, 0, {"box: COMM error!"}},
      {3, 0x5A, 0x59, 21, 1, {"box: Successfully to delete all the logs from the logger."}},
      {3, 0x5A, 0x59, 21, 0, {"box: Communication errorr, code 03."}},
      {5, 0x5A, 0x59, 21, 1, {"box: Succeeded to delete old logs."}},
      {18, 0x5A, 0x59, 21, 0, {"box: Communication errorr, code 07."}},
      {13, 0x73, 0x59, 21, 1, {"dialog: \r\nSuccess."}},
      {13, 0x73, 0x59, 21, 0, {"dialog: \r\n004 Failed, please try again."}},
      {12, 0x73, 0x72, 21, 1, {"dialog: Success."}},
      {19, 0x73, 0x72, 21, 0, {"dialog: Failed, please try again."}},
      {7, 0x73, 0x72, 21, 1, {"box: Succeeded to delete old logs."}},
      {7, 0x73, 0x72, 21, 0, {"box: Communication errorr, code 11."}},
      {1, 0x5E, 0x5D, 21, 1, {"dialog: \r\nSuccess."}},
      {19, 0x5E, 0x5D, 21, 0, {"dialog: \r\n006: Failed, please try again."}},
      {21, 0x5E, 0x5D, 22, 1, {"dialog: \r\n007: Failed, please try again."}},
  };
  for (const Case& c : cases) {
    op.events.clear();
    ConnectedAs(c.type, c.type == 19 ? 70 : 0);
    Inside(engine).StageRequest(c.staged);
    timers.Start(TimerId::Command, 1300);
    // 0x5A is pending in all rows, including those answered by 0x73 or 0x5E, so these replies are
    // handled even when they differ from the pending code.
    state().PendingCommand = 0x5A;
    Deliver(StatusReply(c.command, c.status, c.length));
    EXPECT_EQ(op.Messages(), c.messages) << c.type << " " << int(c.command);
    // Whatever the logger said, it answered: nothing is repeated.
    EXPECT_FALSE(timers.IsRunning(TimerId::Command)) << c.type << " " << int(c.command);
  }
}

// ---- operation modes -----------------------------------------------------------------------

TEST_F(ExchangeTest, FirstModeReplyOfAKD50LeadsToTheFirstRead) {
  ConnectedAs(7, 1, 3);
  // This flag makes the mode reply go on to a configuration read, command 0x53. It is cleared on
  // the way, so that a later mode reply does not start the first read again.
  state().FirstReadPending = true;
  // The mode starts at 1 so that the change to 2 is visible; ConnectedAs alone would already have
  // left it at 2.
  config.OperationMode = 1;
  engine.SendModeRequest(2);
  Deliver(StatusReply(0x58, 0));  // the status is not examined
  EXPECT_EQ(config.OperationMode, 2);
  EXPECT_TRUE(op.Has("status4", "STANDBY"));
  EXPECT_FALSE(state().FirstReadPending);
  EXPECT_EQ(LastCommand(), 0x53);
  EXPECT_TRUE(op.Has("pane", "7"));
}

TEST_F(ExchangeTest, ModeCommands) {
  ConnectedAs(7, 1, 3);
  // STANDBY comes last on purpose. It leaves the mode at 2, so the bad reply after the loop can
  // show that the requested mode 1 was not taken over.
  const std::pair<std::uint8_t, const char*> modes[] = {{1, "LOG"}, {3, "STOP"}, {2, "STANDBY"}};
  for (auto [mode, text] : modes) {
    engine.ModeCommand(mode);
    ASSERT_EQ(LastCommand(), 0x57);
    EXPECT_EQ(link.sent.back()[15], mode);
    EXPECT_EQ(state().PendingCommand, 0x58);
    Deliver(StatusReply(0x58, 1));
    EXPECT_EQ(config.OperationMode, mode);
    EXPECT_TRUE(op.Has("status4", text));
  }
  engine.ModeCommand(1);
  // The status is 1 but the length is 22, so the reply counts as a failure: the old mode stays and
  // the box with code 10 appears.
  Deliver(StatusReply(0x58, 1, 22));
  EXPECT_EQ(config.OperationMode, 2);
  EXPECT_EQ(op.Messages().back(), "box: Communication errorr, code 10.");
}

TEST_F(ExchangeTest, StandbyEndsRealtimeSampling) {
  ConnectedAs(7, 1, 3);
  state().RealtimeActive = true;
  timers.Start(TimerId::Realtime, 10000);
  engine.ModeCommand(2);
  // Sampling stops as soon as the command is given, before the logger has replied, so no realtime
  // poll falls between the mode request and its answer.
  EXPECT_FALSE(state().RealtimeActive);
  EXPECT_FALSE(timers.IsRunning(TimerId::Realtime));
  EXPECT_EQ(LastCommand(), 0x57);
}

// ---- clock ---------------------------------------------------------------------------------

TEST_F(ExchangeTest, ClockFrameCarriesTheTimeBlock) {
  ConnectedAs(18, 22);
  engine.SyncTime();
  ASSERT_EQ(LastCommand(), 0x5B);
  // After 0x01 the time is written as decimal digits in hex, smallest unit first: 23:59:58 on 31
  // December 2024 becomes 58 59 23 31 12 20 24, with the year split into two bytes.
  const std::vector<std::uint8_t> data{0x01, 0x58, 0x59, 0x23, 0x31, 0x12, 0x20, 0x24};
  EXPECT_EQ(std::vector<std::uint8_t>(link.sent.back().begin() + 15, link.sent.back().begin() + 23),
            data);
  // The total is 15 bytes up to the command, 8 of data and 5 at the end.
  EXPECT_EQ(link.sent.back().size(), 28u);
  EXPECT_EQ(state().PendingCommand, 0);
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);
}

TEST_F(ExchangeTest, ClockReplies) {
  struct Case {
    int type;
    std::uint8_t status;
    const char* text;
  };
  // Type 4 appears with the failed reply only; its success text is checked in the test where the
  // clock follows a write.
  const Case cases[] = {
      {3, 1, "Successfully set the logger time."},  {3, 0, "Communication errorr, code 04."},
      {4, 0, "Failed to synchronize time to the logger."},
      {16, 1, "Success to setup time!"},            {16, 0, "COMM error!"},
      {5, 1, "Succeeded to setup logger time."},    {18, 0, "Failed to synchronize time to the logger."},
  };
  for (const Case& c : cases) {
    op.events.clear();
    ConnectedAs(c.type);
    engine.SyncTime();
    Deliver(StatusReply(0x5C, c.status));
    EXPECT_EQ(op.Messages(), std::vector<std::string>{std::string("box: ") + c.text}) << c.type;
    EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  }
}

// ---- calibration and adjustment ------------------------------------------------------------

TEST_F(ExchangeTest, CalibrationReadIsBehindTheManagementPassword) {
  ConnectedAs(1, 5);
  // Closing the prompt is silent, whereas a wrong password gives a box. Neither sends a frame.
  op.password = std::nullopt;  // closed without "Validate"
  engine.CalibrationReadCommand();
  EXPECT_TRUE(link.sent.empty());
  op.password = "kirth";  // case matters
  engine.CalibrationReadCommand();
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Invalid management password"});
  EXPECT_TRUE(link.sent.empty());
  op.password = "KIRTH";
  engine.CalibrationReadCommand();
  ASSERT_EQ(LastCommand(), 0x10);
  EXPECT_EQ(state().PendingCommand, 0x11);
  // The earlier prompts are recorded as events, so they must be cleared before checking that no
  // new prompt appears.
  op.events.clear();
  engine.CalibrationReadCommand();  // unlocked for the rest of the run
  EXPECT_FALSE(op.Has("password", ""));
  EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(ExchangeTest, CalibrationPasswordIsASetting) {
  ConnectedAs(1, 5);
  // The setting is changed before the command, and the two attempts show that the check follows
  // the new value: another password sends nothing and the new one sends 0x12.
  settings.CalibrationSyncPassword = PasswordSetting::FromPassword("changed");
  op.password = "pellun";
  engine.CalibrationSyncCommand();
  EXPECT_TRUE(link.sent.empty());
  op.password = "changed";
  engine.CalibrationSyncCommand();
  ASSERT_EQ(LastCommand(), 0x12);
  EXPECT_EQ(state().PendingCommand, 0x13);
  Deliver(StatusReply(0x13, 1));
  EXPECT_TRUE(op.Has("calibration", "Success!"));
}

TEST_F(ExchangeTest, AdjustmentWrite) {
  ConnectedAs(5, 1);
  // The first, second and last entries test truncation, sign and position; the zeros between them
  // fill the block of twelve.
  const float values[12] = {1.25f, -0.5f, 3, 0, 0, 0, 0, 0, 0, 0, 0, 12.34f};
  engine.AdjustmentWrite(values, "wrong");
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: password error."});
  EXPECT_TRUE(link.sent.empty());

  engine.AdjustmentWrite(values, "BQ27VX");
  ASSERT_EQ(LastCommand(), 0x12);
  const auto& frame = link.sent.back();
  // 15 bytes up to the command, one byte at offset 15, twelve values of two bytes each and 5
  // closing bytes make 45.
  ASSERT_EQ(frame.size(), 45u);
  EXPECT_EQ(frame[16] | frame[17] << 8, 12);                     // 1.25 ×10, truncated
  // The cast restores the sign. -0.5 times 10 is -5, stored as FB FF, and without the cast the two
  // bytes would read as 65531.
  EXPECT_EQ(static_cast<std::int16_t>(frame[18] | frame[19] << 8), -5);
  // The twelfth value starts at 16 + 2 × 11 = 38, and 12.34 becomes 123 because the fraction of
  // 123.4 is dropped.
  EXPECT_EQ(frame[38] | frame[39] << 8, 123);
  EXPECT_EQ(timers.Period(TimerId::Command), 2600);
  Deliver(StatusReply(0x13, 1));
  EXPECT_EQ(op.Messages().back(), "box: Succeeded adjust kd10");
  // No second request is made, so this reply is judged while the same 0x12 is the last one sent.
  Deliver(StatusReply(0x13, 0));
  EXPECT_EQ(op.Messages().back(), "box: Communication errorr, code 07.");
}

// ---- answers that come later ---------------------------------------------------------------

// A window answers its dialogs after the call that asked has returned. Nothing is sent before
// the answer; the answer sends what an answer at once would have sent; an answer that comes
// after the cable was pulled, or after the engine is gone, sends nothing and ends nothing twice.
TEST_F(ExchangeTest, AnAnswerGivenLaterSendsTheRequestOnlyWhileTheLoggerIsThere) {
  struct Case {
    const char* name;
    int type;
    int model;
    // A pointer to member lets one loop run different commands on whichever engine the pass has
    // created.
    void (LoggerEngine::*command)();
    std::optional<Exchange> running;  // what is under way while the operator answers
  };
  const std::vector<Case> cases = {
      {"write question", 1, 5, &LoggerEngine::WriteConfig, Exchange::ConfigWrite},
      {"delete kind", 1, 5, &LoggerEngine::DeleteCommand, Exchange::Delete},
      {"delete question", 19, 57, &LoggerEngine::DeleteCommand, Exchange::Delete},
      // Choosing Auto or Manu starts nothing yet: a Cancel meanwhile must not save old rows.
      {"download kind", 1, 5, &LoggerEngine::DownloadCommand, std::nullopt},
      {"password", 1, 5, &LoggerEngine::CalibrationReadCommand, Exchange::Calibration},
  };
  enum class Then { AnsweredAtOnce, AnsweredLater, Unplugged, EngineGone };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first pass fills this with the frames of an immediate answer, and the later pass
    // compares against it, so AnsweredAtOnce has to stay first in the list.
    std::vector<std::vector<std::uint8_t>> sentAtOnce;
    for (Then then : {Then::AnsweredAtOnce, Then::AnsweredLater, Then::Unplugged, Then::EngineGone}) {
      SCOPED_TRACE(static_cast<int>(then));
      ConnectedAs(c.type, c.model);
      link.sent.clear();
      op.statuses.clear();
      op.held.clear();
      op.password = "KIRTH";
      // While answers are held, the operator stores a callback instead of replying, and the test
      // decides when to run it.
      op.holdAnswers = then != Then::AnsweredAtOnce;
      // A fresh engine each time: the password is asked once per engine.
      auto asking = std::make_unique<LoggerEngine>(data, config, settings, link, timers, op);
      // ConnectedAs changed the fixture's own engine, so its connected state and logger type have
      // to be copied into the new one.
      Inside(*asking).State() = state();
      ((*asking).*c.command)();
      if (then == Then::AnsweredAtOnce) {
        sentAtOnce = link.sent;
        ASSERT_FALSE(sentAtOnce.empty());
        continue;
      }
      ASSERT_EQ(op.held.size(), 1u);
      // The question is open and nothing has gone out, though RunningExchange may already name an
      // exchange, since that begins with the question and not with the first frame.
      EXPECT_TRUE(link.sent.empty());
      EXPECT_TRUE(op.statuses.empty());
      EXPECT_EQ(asking->RunningExchange(), c.running);
      if (then == Then::Unplugged) asking->OnDelivery(LinkEvent::PortError, {});
      // The engine is destroyed while its callback is still held. Calling the callback afterwards
      // must neither reach the destroyed engine nor send a frame.
      if (then == Then::EngineGone) asking.reset();
      op.held.front()();
      if (then == Then::AnsweredLater) {
        EXPECT_EQ(link.sent, sentAtOnce);
        continue;
      }
      EXPECT_TRUE(link.sent.empty());
      // The port error has already ended the exchange, so one Io status is expected and the late
      // answer must not add a second. The download kind had started no exchange, so for it no
      // status is reported.
      if (then == Then::Unplugged && c.running) {
        ASSERT_EQ(op.statuses.size(), 1u);
        EXPECT_EQ(op.statuses[0].first, *c.running);
        EXPECT_EQ(op.statuses[0].second.kind(), FailureKind::Io);
      } else {
        EXPECT_TRUE(op.statuses.empty());
      }
    }
  }
  op.holdAnswers = false;
}

// A Cancel while the operator still chooses Auto or Manu stops nothing and saves nothing: the
// rows of the last download are not an incomplete new one.
TEST_F(ExchangeTest, ACancelBeforeTheDownloadKindIsChosenSavesNothing) {
  ConnectedAs(1, 5);
  // One stored row stands for an earlier download; without it a wrong save on Cancel could go
  // unnoticed for lack of data.
  ASSERT_TRUE(data.AppendRow(std::span<const char>("20260101120000", kSampleTimeSize),
                             std::vector<float>(kMaxChannels, 21.5f)));
  op.holdAnswers = true;
  engine.DownloadCommand();
  // No exchange is running yet, so this leaves the stored row and the open question alone.
  engine.CancelDownload();
  EXPECT_TRUE(op.saved.empty());
  EXPECT_TRUE(op.statuses.empty());
  EXPECT_EQ(data.SampleCount(), 1u);
  EXPECT_TRUE(link.sent.empty());
  ASSERT_EQ(op.held.size(), 1u);
  // The held answer is still valid after the Cancel, and the download becomes the running exchange
  // only from here on.
  op.held.front()();  // Auto, chosen afterwards, still downloads
  EXPECT_FALSE(link.sent.empty());
  EXPECT_EQ(engine.RunningExchange(), Exchange::Download);
  op.holdAnswers = false;
}

}  // namespace
}  // namespace datrel
