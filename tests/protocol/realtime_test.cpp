// Realtime sampling through the engine, on a virtual clock and a settable PC clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "logdata/log_file.h"
#include "protocol/engine.h"

namespace datrel {
namespace {

// Its ten characters also open the expected log file names, RT00000009.
const LoggerIdBytes kId{'R', 'T', '0', '0', '0', '0', '0', '0', '0', '9'};

// Writes the low byte first: 250 over four bytes becomes FA 00 00 00, and -22 over two becomes EA
// FF. The buffer must already be long enough.
void PutLe(std::vector<std::uint8_t>& out, std::size_t at, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A realtime reply (0x68) of `length` bytes; readings are put at frame offsets by the caller.
std::vector<std::uint8_t> RealtimeReply(std::size_t length,
                                        const std::vector<std::tuple<std::size_t, std::int64_t, int>>& fields) {
  // A frame without payload takes 20 bytes, so a length below that would wrap the unsigned
  // subtraction.
  std::vector<std::uint8_t> frame = BuildFrame(kId, 0x68, std::vector<std::uint8_t>(length - 20, 0));
  for (const auto& [at, value, bytes] : fields) PutLe(frame, at, value, bytes);
  // BuildFrame saw a payload of zeros, so the check code is computed again once the readings are
  // in. It lies at offset 24 of a 29-byte reply and overwrites a field put there.
  frame[length - 5] = CheckCodeOf(frame);
  return frame;
}

// Two clocks run apart here: timers.Advance drives the polling, while the engine stamps rows from
// now, which a test moves by assignment. Each test writes its log files under a temporary root of
// its own.
class RealtimeTest : public ::testing::Test, protected test::EngineHarness {
 protected:
  RealtimeTest() {
    char pattern[] = "/tmp/datrel-realtime-XXXXXX";
    root = std::string(mkdtemp(pattern)) + "/";
    settings.LogRoot = root;
    engine.SetClock([this] { return now; });
  }
  ~RealtimeTest() override { std::filesystem::remove_all(root); }

  // Puts the engine in a connected state without any handshake. Type and model pick the reply
  // layout, mode 2 is what a stop has to restore, and the interval of 5 gives the 5000 ms poll
  // period.
  void ConnectedAs(int type, int model, std::vector<ChannelUnit> units) {
    state().Connected = true;
    state().LoggerType = type;
    data.identity.LoggerId = kId;
    data.identity.ModelCode = static_cast<std::uint16_t>(model);
    data.ChannelCount = static_cast<std::uint32_t>(units.size());
    for (std::size_t ch = 0; ch < units.size(); ++ch) data.SetChannelUnit(units[ch], ch);
    config.OperationMode = 2;
    config.SamplingInterval = 5;
    link.StartWorker();
  }

  std::string root;
  LocalTime now{2026, 12, 13, 10, 0, 0};
};

TEST_F(RealtimeTest, StartPollsAtTheSamplingInterval) {
  ConnectedAs(7, 1, {0, 1, 7});
  engine.RealtimeCommand();
  ASSERT_EQ(link.sent.size(), 1u);
  const std::vector<std::uint8_t> request = link.sent[0];
  EXPECT_EQ(request.size(), 20u);
  EXPECT_EQ(request[kCommandOffset], 0x67);
  EXPECT_EQ(request[kDataOffset], 0x5D);  // a fixed byte instead of the check code
  EXPECT_EQ(timers.Period(TimerId::Realtime), 5000);
  EXPECT_TRUE(op.Has("comm-show", "Samping in realtime..."));
  EXPECT_TRUE(state().RealtimeActive);
  EXPECT_EQ(config.OperationMode, 4);
  // 15 seconds at a 5-second period bring three more polls, four with the first. No reply is
  // delivered meanwhile, so polling does not wait for one.
  timers.Advance(15000);
  EXPECT_EQ(link.sent.size(), 4u);
  EXPECT_EQ(link.sent.back(), request);
}

TEST_F(RealtimeTest, RepliesBecomeRowsStampedWithThePcClock) {
  ConnectedAs(7, 1, {0, 1, 7});
  engine.RealtimeCommand();
  op.events.clear();
  // Raw values are in tenths: 250 at offset 16 reads 25.0 and 600 at offset 20 reads 60.0.
  Deliver(RealtimeReply(29, {{16, 250, 4}, {20, 600, 2}, {22, 999, 2}}));
  ASSERT_EQ(data.SampleCount(), 1u);
  EXPECT_EQ(data.SampleTime(0), "20261213100000");
  EXPECT_FLOAT_EQ(data.SampleValues(0)[0], 25.0f);
  EXPECT_FLOAT_EQ(data.SampleValues(0)[1], 60.0f);
  EXPECT_NEAR(data.SampleValues(0)[2], 16.7f, 0.1f);  // dew point replaces the third reading
  EXPECT_TRUE(op.Has("comm-hide", ""));
  op.events.clear();
  now.second = 5;
  Deliver(RealtimeReply(29, {{16, 251, 4}, {20, 610, 2}}));
  EXPECT_EQ(data.SampleCount(), 2u);
  EXPECT_FALSE(op.Has("comm-hide", ""));  // only the first reply hides the prompt
  Deliver(RealtimeReply(30, {{16, 251, 4}}));  // a length the type does not send
  EXPECT_EQ(data.SampleCount(), 2u);
}

// The operator sees the rows taken and when the next sample is due, also across midnight.
TEST_F(RealtimeTest, EachRowTellsTheCountAndTheNextSampleTime) {
  ConnectedAs(7, 1, {0, 1, 7});
  now = {2026, 12, 31, 23, 59, 57};
  engine.RealtimeCommand();
  ASSERT_EQ(op.realtime.size(), 1u);
  EXPECT_EQ(op.realtime[0].first, 0u);
  Deliver(RealtimeReply(29, {{16, 250, 4}}));
  ASSERT_EQ(op.realtime.size(), 2u);
  EXPECT_EQ(op.realtime[1].first, 1u);
  const LocalTime next = op.realtime[1].second;  // five seconds on: into the new year
  EXPECT_EQ(std::vector<int>({next.year, next.month, next.day, next.hour, next.minute, next.second}),
            std::vector<int>({2027, 1, 1, 0, 0, 2}));
}

TEST_F(RealtimeTest, ReadingLayouts) {
  // One reply layout. Each field is offset, raw value and width in bytes; expected is in channel
  // order, which need not be frame order. For type 19, model 71, channel 0 is 3000 / 1000 = 3.0
  // from offset 20, while channels 1 and 2 are tenths from offsets 16 and 18.
  struct Case {
    int type;
    int model;
    std::vector<ChannelUnit> units;
    std::size_t length;
    std::vector<std::tuple<std::size_t, std::int64_t, int>> fields;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {17, 50, {0, 0, 0, 0, 0, 0, 0, 0}, 37,
       {{16, 11, 2}, {18, -22, 2}, {20, 33, 2}, {22, 44, 2}, {24, 55, 2}, {26, 66, 2}, {28, 77, 2}, {30, 88, 2}},
       {1.1f, -2.2f, 3.3f, 4.4f, 5.5f, 6.6f, 7.7f, 8.8f}},
      {12, 51, {8, 8, 8, 8}, 37, {{16, 123456, 4}, {20, -10000, 4}, {24, 5, 4}, {28, 0, 4}},
       {12.3456f, -1.0f, 0.0005f, 0.0f}},
      // The third KD21 reading ends on the check-code byte; it is checked on its own below.
      {21, 21, {17, 18, 19}, 29, {{17, 215, 2}, {21, -5, 2}}, {21.5f, -0.5f}},
      {19, 70, {14, 14, 14}, 37, {{20, 1500, 2}, {22, 2500, 2}, {24, 42, 2}}, {1.5f, 2.5f, 42.0f}},
      {19, 71, {15, 0, 1}, 37, {{16, 215, 2}, {18, 455, 2}, {20, 3000, 2}}, {3.0f, 21.5f, 45.5f}},
      {1, 4, {0, 0, 0, 0}, 31, {{16, -105, 4}, {20, 200, 2}, {22, 300, 2}, {24, 400, 2}},
       {-10.5f, 20.0f, 30.0f, 40.0f}},
      {7, 96, {0, 1, 12, 12}, 33, {{16, 100, 4}, {20, 200, 2}, {24, 300, 2}, {26, 400, 2}},
       {10.0f, 20.0f, 30.0f, 40.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ConnectedAs(c.type, c.model, c.units);
    // The cases share one fixture, so rows left from the previous case would break the count
    // below.
    data.ClearRows();
    state().RealtimeActive = true;
    Deliver(RealtimeReply(c.length, c.fields));
    ASSERT_EQ(data.SampleCount(), 1u);
    // Runs over expected, not the units, so a case can leave out trailing channels, as type 21
    // does.
    for (std::size_t ch = 0; ch < c.expected.size(); ++ch) {
      EXPECT_NEAR(data.SampleValues(0)[ch], c.expected[ch], 1e-4) << "channel " << ch;
    }
  }
}

TEST_F(RealtimeTest, TheThirdKD21ReadingIsTakenAsTheFrameHoldsIt) {
  ConnectedAs(21, 21, {17, 18, 19});
  state().RealtimeActive = true;
  const auto reply = RealtimeReply(29, {{23, 0x55, 1}});
  Deliver(reply);
  ASSERT_EQ(data.SampleCount(), 1u);
  // Taken from the finished frame, because the high byte at offset 24 is the check code
  // RealtimeReply filled in. The 16-bit cast makes a high byte of 0x80 or more read as negative.
  const auto raw = static_cast<std::int16_t>(reply[23] | reply[24] << 8);
  EXPECT_FLOAT_EQ(data.SampleValues(0)[2], raw / 10.0f);
}

TEST_F(RealtimeTest, TheLongReplyOfAPV608StartsSamplingByItself) {
  ConnectedAs(12, 51, {8, 8, 8, 8});
  // No RealtimeCommand came before, so this reply must itself switch realtime on and still be kept
  // as the first row.
  Deliver(RealtimeReply(37, {{16, 10000, 4}}));
  EXPECT_TRUE(state().RealtimeActive);
  EXPECT_EQ(config.OperationMode, 4);
  EXPECT_EQ(data.SampleCount(), 1u);
  EXPECT_FALSE(timers.IsRunning(TimerId::Realtime));
}

TEST_F(RealtimeTest, ADayChangeSavesOneFilePerDay) {
  ConnectedAs(7, 1, {0, 1, 7});
  engine.RealtimeCommand();
  now = {2026, 12, 13, 23, 59, 50};
  Deliver(RealtimeReply(29, {{16, 100, 4}, {20, 500, 2}}));
  now = {2026, 12, 14, 0, 0, 0};
  // The first reply of a new day saves the rows of the old one before its own row is added, so
  // memory then holds just the new row.
  Deliver(RealtimeReply(29, {{16, 101, 4}, {20, 501, 2}}));
  ASSERT_EQ(op.saved.size(), 1u);
  // The name follows the stored row's time, not the start of sampling at 10:00 or the clock at
  // saving, which already reads the 14th.
  EXPECT_EQ(op.saved[0], root + "Logfiles/RT00000009_20261213_2359.dtrl");
  LogDataSet first;
  ASSERT_TRUE(LoadLogFile(op.saved[0], first).ok());
  EXPECT_EQ(first.SampleCount(), 1u);
  ASSERT_EQ(data.SampleCount(), 1u);
  EXPECT_EQ(data.SampleTime(0), "20261214000000");

  engine.StopRealtimeCommand();
  EXPECT_FALSE(state().RealtimeActive);
  EXPECT_EQ(config.OperationMode, 2);
  EXPECT_FALSE(timers.IsRunning(TimerId::Realtime));
  ASSERT_EQ(op.saved.size(), 2u);
  EXPECT_EQ(op.saved[1], root + "Logfiles/RT00000009_20261214_0000.dtrl");
}

TEST_F(RealtimeTest, StoppingWithoutRowsWritesNoFile) {
  ConnectedAs(7, 1, {0, 1, 7});
  engine.RealtimeCommand();
  // Nothing is written without rows, but the operation mode must still go back.
  engine.StopRealtimeCommand();
  EXPECT_TRUE(op.saved.empty());
  EXPECT_EQ(config.OperationMode, 2);
}

TEST_F(RealtimeTest, UnplugSavesWhatWasSampled) {
  ConnectedAs(7, 1, {0, 1, 7});
  engine.RealtimeCommand();
  Deliver(RealtimeReply(29, {{16, 100, 4}, {20, 500, 2}}));
  // The port error has to do the work of a stop: save the row and end the polling.
  engine.OnDelivery(LinkEvent::PortError, {});
  EXPECT_FALSE(state().Connected);
  EXPECT_EQ(op.saved.size(), 1u);
  EXPECT_FALSE(timers.IsRunning(TimerId::Realtime));
}

}  // namespace
}  // namespace datrel
