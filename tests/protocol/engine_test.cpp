#include "protocol/engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine_fakes.h"

namespace datrel {
namespace {

using test::RecordingOperator;
using test::ScriptedLink;
using test::VirtualTimers;

// Compared character for character with the message box, so the wording has to stay exactly as the
// engine gives it.
const char* const kNoAnswer =
    "Connect failed: not search the logger,please check drive instal or logger connect state.";

LoggerIdBytes IdOf(const char* text) {
  LoggerIdBytes id{};
  // Copies at most id.size() characters and no terminator; a shorter text leaves the rest of the
  // id zero.
  std::memcpy(id.data(), text, std::min<std::size_t>(std::strlen(text), id.size()));
  return id;
}

// An identification reply of the given total length (22, 23, 47 or 51 are the real ones).
std::vector<std::uint8_t> IdentReply(std::size_t length, int model, int status = 1,
                                     const char* id = "GAS0000001", std::uint8_t command = 0x52) {
  // `length` counts the whole frame and must not be below kFrameOverhead. Status and model are the
  // first two data bytes, and the checks below let a very short frame go without them. BuildFrame
  // runs last, so the frame matches its contents.
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  if (data.size() > 0) data[0] = static_cast<std::uint8_t>(status);
  if (data.size() > 1) data[1] = static_cast<std::uint8_t>(model);
  return BuildFrame(IdOf(id), command, data);
}

// Inherits the harness so that test bodies reach engine, link, timers and op by name. The
// framework builds a new fixture for each test, so remembered ports and rates do not carry over
// between tests.
class EngineTest : public ::testing::Test, protected test::EngineHarness {
 protected:
  // Reports the error as a link event with no bytes, which keeps it apart from data of whatever
  // size.
  void PortError() { engine.OnDelivery(LinkEvent::PortError, {}); }

  // Connects and identifies in one step; length and model together decide the logger type. A
  // failed ASSERT leaves this helper only, and the calling test runs on.
  void ConnectWith(std::size_t length, int model) {
    engine.Connect();
    Deliver(IdentReply(length, model));
    ASSERT_TRUE(state().Connected);
  }

};

TEST_F(EngineTest, NoPortFoundShowsTheNoDeviceDialog) {
  link.ports = std::vector<int>{};
  link.listedFile = "/c/ports";
  engine.Connect();
  EXPECT_EQ(op.Messages(),
            (std::vector<std::string>{
                "dialog: Did not find any devices connected to a USB port. \r\nPlease check all "
                "the connections and cables, and try again. \r\nIf a logger is connected, you may "
                "have to restart Datrel software or your computer for the device to be "
                "recognized.\r\nA logger on another device: name it with --port DEVICE, or list "
                "it in DATREL_PORTS or in /c/ports."}));
  EXPECT_TRUE(link.opens.empty());
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Failed});
}

// The second scan returns std::nullopt rather than an empty list, so the engine must fall back on
// the ports of the first scan, in their old order, and open port 7 again.
TEST_F(EngineTest, UnreadableDeviceListKeepsTheOldList) {
  link.ports = std::vector<int>{7, 1};
  engine.Connect();
  EXPECT_EQ(state().PortList, (std::vector<int>{7, 1}));
  engine.Disconnect();
  link.ports = std::nullopt;
  engine.Connect();
  EXPECT_EQ(state().PortList, (std::vector<int>{7, 1}));
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{7, 19200}));
}

TEST_F(EngineTest, NoPortOpensListsEveryPortAndWhy) {
  link.ports = std::vector<int>{7, 1, 12};
  link.unopenable = {7, 1, 12};
  link.listedFile = "/c/ports";
  engine.Connect();
  ASSERT_EQ(op.Messages().size(), 1u);
  EXPECT_EQ(op.events[0].kind, "dialog");
  EXPECT_EQ(op.events[0].text,
            "\r\n Connect failed: port COM7,COM1,COM12 can not be opened."
            "\r\n/dev/ttyTEST7: cannot be opened\r\n/dev/ttyTEST1: cannot be opened"
            "\r\n/dev/ttyTEST12: cannot be opened"
            "\r\nA logger on another device: name it with --port DEVICE, or list it in DATREL_PORTS "
            "or in /c/ports.");
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{{7, 19200}, {1, 19200}, {12, 19200}}));
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Failed});
}

TEST_F(EngineTest, ConnectionRequestSetsUpTheWait) {
  link.ports = std::vector<int>{5};
  engine.Connect();
  ASSERT_EQ(link.sent.size(), 1u);
  // The logger's id is not known yet, so the request carries an all-zero one.
  EXPECT_EQ(link.sent[0], BuildFrame(LoggerIdBytes{}, 0x51));
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);
  // The first send already counts as a try, which leaves one re-send before the next rate.
  EXPECT_EQ(state().RetryCount, 1);
  EXPECT_EQ(config.OperationMode, 2);
  EXPECT_TRUE(state().FirstReadPending);
  EXPECT_TRUE(op.Has("comm-show", "Connect to the logger. COM:5, Baud:19200"));
  EXPECT_EQ(settings.PortNumber, 5);
  // 9600 and 57600 are left for last: marked tried; 19200 tried now.
  EXPECT_EQ(state().BaudTried, (std::array<bool, 5>{true, true, false, true, false}));
}

// The first line of a message: the system's own text, before what this program adds.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

TEST_F(EngineTest, SilentLoggerOnOnePortIsTriedAtThreeRatesThenGivenUp) {
  link.ports = std::vector<int>{4};
  engine.Connect();
  timers.Advance(20000);
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{{4, 19200}, {4, 38400}, {4, 115200}}));
  EXPECT_EQ(link.sent.size(), 6u);  // each rate: the request and one re-send
  ASSERT_EQ(op.Messages().size(), 1u);
  EXPECT_EQ(op.Messages()[0], std::string("box: ") + kNoAnswer +
                                  "\r\nPorts tried: COM4 (/dev/ttyTEST4): no answer."
                                  "\r\nA logger on another device: name it with --port DEVICE, or "
                                  "list it in DATREL_PORTS or in the file \"ports\" of the "
                                  "configuration folder.");
  EXPECT_EQ(op.lastMessageAt, 3 * 2 * 1300);
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Failed});
}

// Under the no-answer text, on lines of their own: every port tried with its device, those that
// did not open and why, and where a device is listed.
TEST_F(EngineTest, NoAnswerNamesThePortsTriedAndWhereToListADevice) {
  struct Case {
    const char* name;
    std::vector<int> ports;
    std::set<int> unopenable;
    std::string listedFile;
    std::string below;  // what follows the first line
  };
  const Case cases[] = {
      {"two silent ports", {4, 9}, {}, "/home/op/.config/datrel/ports",
       "Ports tried: COM4 (/dev/ttyTEST4): no answer, COM9 (/dev/ttyTEST9): no answer."
       "\r\nA logger on another device: name it with --port DEVICE, or list it in DATREL_PORTS "
       "or in /home/op/.config/datrel/ports."},
      {"one not opened, then one silent", {12, 51}, {12}, "/c/ports",
       "Ports tried: COM12 (/dev/ttyTEST12): not opened, COM51 (/dev/ttyTEST51): no answer."
       "\r\n/dev/ttyTEST12: cannot be opened"
       "\r\nA logger on another device: name it with --port DEVICE, or list it in DATREL_PORTS "
       "or in /c/ports."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op = {};
    link.ports = c.ports;
    link.unopenable = c.unopenable;
    link.failure = FailureKind::Refused;
    link.listedFile = c.listedFile;
    engine.Connect();
    timers.Advance(60000);
    ASSERT_EQ(op.Messages().size(), 1u);
    EXPECT_EQ(op.Messages()[0], std::string("box: ") + kNoAnswer + "\r\n" + c.below);
  }
}

// A device path is the user's bytes: one with a line break names its port on the same line.
TEST_F(EngineTest, PortsTriedNameADeviceWithControlBytesEscaped) {
  link.ports = std::vector<int>{4};
  link.devicePrefix = "/dev/a\nDone: X\x1b";
  engine.Connect();
  timers.Advance(20000);
  ASSERT_EQ(op.Messages().size(), 1u);
  EXPECT_NE(op.Messages()[0].find("\r\nPorts tried: COM4 (/dev/a\\nDone: X\\x1b4): no answer.\r\n"),
            std::string::npos)
      << op.Messages()[0];
}

TEST_F(EngineTest, SilentLoggerTimeline) {
  link.ports = std::vector<int>{4};
  engine.Connect();
  // One millisecond short of the first expiry, to pin the wait exactly: the request is still the
  // only frame.
  timers.Advance(1299);
  EXPECT_EQ(link.sent.size(), 1u);
  timers.Advance(1);  // first expiry: re-send
  EXPECT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.opens.size(), 1u);
  timers.Advance(1300);  // second expiry: next rate
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{4, 38400}));
  EXPECT_EQ(settings.BaudRate, 38400);
  EXPECT_TRUE(op.Has("comm-show", "Connect to the logger. COM:4, Baud:38400"));
  // Now at 5200 ms: the third rate has just been opened and its two waits are still to come, so no
  // message may have appeared.
  timers.Advance(2600);
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{4, 115200}));
  EXPECT_TRUE(op.Messages().empty());
}

// Two ports at three rates of 2600 ms each give 15600 ms. The message may come only after the last
// port, and once, not per port.
TEST_F(EngineTest, SilentLoggersOnTwoPortsAreBothTried) {
  link.ports = std::vector<int>{4, 9};
  engine.Connect();
  timers.Advance(60000);
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{{4, 19200}, {4, 38400}, {4, 115200},
                                                          {9, 19200}, {9, 38400}, {9, 115200}}));
  EXPECT_EQ(op.lastMessageAt, 6 * 2600);
  EXPECT_EQ(op.Messages().size(), 1u);
}

TEST_F(EngineTest, FailedReopenGoesOnToTheNextPort) {
  link.ports = std::vector<int>{4, 9};
  link.failAt = {{4, 115200}};
  engine.Connect();
  // At 0 and 2600 ms port 4 opens at 19200 and 38400. At 5200 its open at 115200 fails, and the
  // same tick must go on to port 9 at 19200 instead of waiting for a reply that cannot come.
  timers.Advance(2 * 2600);
  EXPECT_EQ(state().PortIndex, 1u);
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{
                            {4, 19200}, {4, 38400}, {4, 115200}, {9, 19200}}));
}

// Follows one identification through its effects: logger type, identity, channel table, the rate
// marks, the outcome, and the first command sent afterwards.
TEST_F(EngineTest, IdentifiesAGasLoggerFromA22ByteReply) {
  link.ports = std::vector<int>{4};
  engine.Connect();
  Deliver(IdentReply(22, 57, 1, "GAS0000042"));

  EXPECT_TRUE(state().Connected);
  EXPECT_EQ(state().LoggerType, 19);
  EXPECT_EQ(state().ReplyLength, 22);
  EXPECT_EQ(data.identity.LoggerIdText(), "GAS0000042");
  EXPECT_EQ(data.identity.ModelCode, 57);
  ASSERT_EQ(data.ChannelCount, 4u);
  const std::pair<int, const char*> expected[] = {{4, "Lux"}, {9, "uw/cm2"}, {0, "oC"}, {1, "%RH"}};
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(data.channels[ch].UnitCode, expected[ch].first);
    EXPECT_EQ(data.channels[ch].UnitText, expected[ch].second);
    EXPECT_TRUE(data.channels[ch].Visible);
  }
  EXPECT_FALSE(state().SkipRememberedPort);
  // The marks of the search are taken back once a logger answers; compare the three set marks
  // right after Connect.
  EXPECT_EQ(state().BaudTried, (std::array<bool, 5>{false, false, false, true, false}));
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Identified});
  EXPECT_TRUE(op.Has("pane", "19"));

  // The Property command follows: the configuration read with the logger's identity.
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1], BuildFrame(IdOf("GAS0000042"), 0x53));
  // PendingCommand holds the code of the awaited reply, one above the request: 0x53 goes out and
  // 0x54 is expected. The wait is 2600 ms here, twice that of the connection request.
  EXPECT_EQ(state().PendingCommand, 0x54);
  EXPECT_EQ(state().RetryCount, 2);
  EXPECT_EQ(timers.Period(TimerId::Command), 2600);
  EXPECT_TRUE(op.Has("comm-show", "Read properties..."));
}

// The model number alone does not fix the type: model 1 is type 7 in a 23-byte reply and type 1 in
// a 22-byte one. The second connect must also bring the channel count down from 3 to 1.
TEST_F(EngineTest, SameModelDifferentReplyLength) {
  ConnectWith(23, 1);
  EXPECT_EQ(state().LoggerType, 7);
  EXPECT_EQ(data.ChannelCount, 3u);
  EXPECT_EQ(data.channels[2].AxisLabel, "Dew Point");
  engine.Disconnect();
  ConnectWith(22, 1);
  EXPECT_EQ(state().LoggerType, 1);
  EXPECT_EQ(data.ChannelCount, 1u);
}

// For this model a mode command, 0x57 with data byte 2, takes the place of the configuration read
// as the first frame after identification. Its reply code 0x58 is awaited with the shorter 1300 ms
// wait.
TEST_F(EngineTest, KD50IsPutInStandbyBeforeTheFirstRead) {
  ConnectWith(23, 76);
  ASSERT_EQ(link.sent.size(), 2u);
  const std::uint8_t standby[] = {2};
  EXPECT_EQ(link.sent[1], BuildFrame(IdOf("GAS0000001"), 0x57, standby));
  EXPECT_EQ(state().PendingCommand, 0x58);
  EXPECT_EQ(state().RequestedMode, 2);
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);
}

// The option is read at identification, so changing it takes a new connect: the same reply then
// gives six channels instead of four.
TEST_F(EngineTest, ModelSixFollowsTheDewPointOption) {
  settings.ShowDewPoint = false;
  ConnectWith(22, 6);
  EXPECT_EQ(data.ChannelCount, 4u);
  engine.Disconnect();
  settings.ShowDewPoint = true;
  ConnectWith(22, 6);
  EXPECT_EQ(data.ChannelCount, 6u);
  EXPECT_EQ(data.channels[5].UnitCode, 7);
}

// The presets differ from what the table would give, so the result shows which channel was
// written: channel 0 goes from 3 to 1, while channel 1 has no entry and keeps its 2.
TEST_F(EngineTest, DashInTheTableKeepsDecimals) {
  data.channels[0].Decimals = 3;
  data.channels[1].Decimals = 2;
  ConnectWith(23, 74);
  EXPECT_EQ(data.channels[0].Decimals, 1);
  EXPECT_EQ(data.channels[1].Decimals, 2);
}

TEST_F(EngineTest, FiftyOneByteReplyCarriesTheLimits) {
  auto reply = IdentReply(51, 1);
  // The first channel's bytes turn negative only above 200: 0xDC is 220, and 220 - 256 = -36.
  reply[42] = 0xDC;  // above 200: negative
  reply[43] = 0xC8;  // 200 stays 200
  // The second channel's bytes are plain signed ones: 0xF6 is 246, and 246 - 256 = -10, while 0x50
  // stays 80.
  reply[44] = 0xF6;  // signed: -10
  reply[45] = 0x50;
  // Must come after the four edits, since the code covers them; with the old code the reply would
  // be refused before its limits are read. It sits five bytes from the end, 51 - 5 = 46.
  reply[46] = CheckCodeOf(reply);
  engine.Connect();
  Deliver(reply);
  ASSERT_TRUE(state().Connected);
  EXPECT_EQ(state().LoggerType, 2);
  EXPECT_EQ(config.HighLimit[0], -36);
  EXPECT_EQ(config.LowLimit[0], 200);
  EXPECT_EQ(config.HighLimit[1], -10);
  EXPECT_EQ(config.LowLimit[1], 80);
}

// A damaged reply is no answer: the re-send is answered and the logger is found, with no message.
// (The check code's text shows only when no port answers at all.)
TEST_F(EngineTest, AReplyWithAWrongCheckCodeIsNoAnswer) {
  auto reply = IdentReply(22, 57);
  reply[17] ^= 0x40;
  engine.Connect();
  Deliver(reply);
  EXPECT_FALSE(state().Connected);
  EXPECT_TRUE(link.workerRunning);
  EXPECT_TRUE(timers.IsRunning(TimerId::Command));
  timers.Advance(1300);
  ASSERT_EQ(link.sent.size(), 2u);  // the request again, at the same rate
  Deliver(IdentReply(22, 57));
  EXPECT_TRUE(state().Connected);
  EXPECT_TRUE(op.Messages().empty());
  EXPECT_EQ(link.opens.size(), 1u);
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Identified});
}

// A logger still sending a download that an earlier run cancelled: the handshake lets the rest
// run out without a message, asks again once the line has been quiet for a reply's time, and
// connects at the first attempt. A device that never stops is refused as before, once it has
// sent more than a logger's memory holds.
TEST_F(EngineTest, ALoggerStillSendingIsLetRunOutThenAskedAgain) {
  std::vector<std::uint8_t> block(1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::vector<std::uint8_t> shortTail(block.begin(), block.begin() + 30);
  // Another run's download shows itself by its frames; the pieces after the first one may hold
  // none (a frame runs across them).
  std::vector<std::uint8_t> first = BuildFrame(IdOf("KD50000001"), 0x5E, std::vector<std::uint8_t>{0, 40, 0, 3, 0, 80});
  first.resize(block.size(), 0x44);

  engine.Connect();
  ASSERT_EQ(link.sent.size(), 1u);
  for (int i = 0; i < 40; ++i) {
    Deliver(i == 0 ? first : block);
    timers.Advance(500);  // well inside a reply's time
  }
  Deliver(shortTail);  // the last piece is short and fails its check code: still the tail
  EXPECT_TRUE(op.Messages().empty());
  // The wait is explained once at its start (and again only every 64 KiB), and may be ended.
  std::vector<std::string> prompts;
  for (const auto& e : op.events) {
    if (e.kind == "comm-cancellable") prompts.push_back(e.text);
  }
  EXPECT_EQ(prompts, std::vector<std::string>{
                         "Connect to the logger. COM:3, Baud:19200\r\nThe logger is still sending "
                         "the rest of a cancelled download: 1024 bytes received, package 3 of 40.\r\n"
                         "Cancelling ends the wait and closes the port."});
  EXPECT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.opens.size(), 1u);
  timers.Advance(1300);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1], link.sent[0]);  // the connection request again
  Deliver(IdentReply(22, 57));
  EXPECT_TRUE(state().Connected);
  EXPECT_TRUE(op.Messages().empty());
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Identified});
}

// Without the figures of a download cancelled here (another run's), the download frames that
// run out tell how far the logger has come: the prompt gives their package of the total, at the
// start and then every 64 KiB.
TEST_F(EngineTest, TheRestOfAnotherRunsDownloadIsCountedInPackages) {
  const auto piece = [](int package) {
    std::vector<std::uint8_t> data{0, 0xF4, 0x01, static_cast<std::uint8_t>(package), 0, 1};
    data.resize(100, 0x11);
    std::vector<std::uint8_t> bytes = BuildFrame(IdOf("KD50000001"), 0x5E, data);
    bytes.resize(1024, 0x22);  // the next frame's first part
    return bytes;
  };
  engine.Connect();
  for (int package = 1; package <= 70; ++package) {
    Deliver(piece(package));
    timers.Advance(200);
  }
  std::vector<std::string> prompts;
  for (const auto& e : op.events) {
    if (e.kind == "comm-cancellable") prompts.push_back(e.text.substr(e.text.find("\r\n") + 2));
  }
  const std::string cancel = "\r\nCancelling ends the wait and closes the port.";
  EXPECT_EQ(prompts, (std::vector<std::string>{
                         "The logger is still sending the rest of a cancelled download: 1024 bytes "
                         "received, package 1 of 500." + cancel,
                         "The logger is still sending the rest of a cancelled download: 65536 bytes "
                         "received, package 64 of 500." + cancel}));
  EXPECT_TRUE(op.Messages().empty());
}

// A device that goes on sending download frames past what a logger's memory holds sends no
// rest: the wait ends, the request goes again and then the next rate is tried, without a message.
TEST_F(EngineTest, ADeviceThatNeverStopsSendingIsLeftForTheNextRate) {
  std::vector<std::uint8_t> block = BuildFrame(IdOf("KD50000001"), 0x5E, std::vector<std::uint8_t>{0, 40, 0, 3, 0, 80});
  block.resize(1024, 0x44);
  engine.Connect();
  std::size_t sentBytes = 0;
  while (download().Draining || sentBytes == 0) {
    Deliver(block);
    sentBytes += block.size();
    timers.Advance(100);
    ASSERT_LE(sentBytes, 2 * kDownloadBufferSize);
  }
  EXPECT_GT(sentBytes, kDownloadBufferSize);
  EXPECT_LE(sentBytes, kDownloadBufferSize + block.size());
  for (int i = 0; i < 26; ++i) {  // it goes on sending: no other wait starts
    Deliver(block);
    timers.Advance(100);
  }
  EXPECT_FALSE(download().Draining);
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{3, 38400}));
  EXPECT_TRUE(op.Messages().empty());
  EXPECT_FALSE(state().Connected);
}

// Another device on a port listed before the logger's (a GPS receiver, a modem, another
// instrument) sends what it sends, whatever is asked. Connect treats it as a port that does not
// answer: the request goes again, then the next rates and the next port, where the logger is
// found. With no logger behind it, the no-answer text says what came on that port.
TEST_F(EngineTest, ATalkativeDeviceBeforeTheLoggerIsPassedLikeASilentPort) {
  const auto sentence = [](int) {
    const std::string line =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    return std::vector<std::uint8_t>(line.begin(), line.end());
  };
  const auto badFrame = [](int) {
    auto frame = IdentReply(23, 1);
    frame[23 - 5] ^= 0x21;
    return frame;
  };
  const auto endless = [](int i) {
    std::vector<std::uint8_t> block(1536);
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<std::uint8_t>(k * 13 + i * 7 + 1);
    return block;
  };
  const auto downloadFrames = [](int i) {  // looks like a download that never ends
    const std::vector<std::uint8_t> data{0, 0xE8, 0x03, static_cast<std::uint8_t>(i % 200 + 1), 0, 14};
    auto frame = BuildFrame(IdOf("KD50000001"), 0x5E, data);
    frame.resize(256, 0x33);
    return frame;
  };
  const auto longFrame = [](int) { return IdentReply(60, 57); };
  const auto oddFrame = [](int) { return IdentReply(30, 57); };
  const std::string crc = " (CRC is invalid!)";
  const std::string other = " (data that is no reply)";
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>(int)> piece;
    int everyMs;
    std::string heard;          // after "no answer" in the text when no logger answers
    bool waitsForARest = false;  // taken for a download's rest first, for as long as one lasts
    int wrongLengthBoxes = 0;   // frames of an identification's size but another length
  };
  const Case cases[] = {
      {"a 67-byte sentence every 0.5 s", sentence, 500, crc},
      {"a 23-byte frame with a bad check code every 0.5 s", badFrame, 500, crc},
      {"endless data", endless, 130, other},
      {"endless frames that look like a download", downloadFrames, 1000, other, true},
      {"frames longer than any identification", longFrame, 500, other},
      {"frames of another length", oddFrame, 500, " (Failed to connect to the logger.)"},
  };
  // Runs one Connect for up to `limitMs`, the device on port 4 and, when asked, the logger on
  // port 9 answering each connection request.
  const auto run = [&](const Case& c, bool loggerBehind) {
    link = ScriptedLink{};
    link.ports = loggerBehind ? std::vector<int>{4, 9} : std::vector<int>{4};
    op = {};
    timers.running.clear();
    engine.Disconnect();
    state().SkipRememberedPort = true;  // as at a program's first Connect
    engine.Connect();
    std::size_t answered = 0;
    int piece = 0;
    for (std::int64_t t = 0; t < 1500000 && op.outcomes.empty(); t += 10) {
      timers.Advance(10);
      if (!link.workerRunning || link.opens.empty()) continue;
      const int port = link.opens.back().first;
      if (port == 4 && t % c.everyMs == 0) Deliver(c.piece(piece++));
      if (port == 9 && link.sent.size() > answered) {
        answered = link.sent.size();
        Deliver(IdentReply(22, 57, 1, "GAS0000042"));
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c, true);
    EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Identified});
    EXPECT_EQ(data.identity.LoggerIdText(), "GAS0000042");
    EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{
                              {4, 19200}, {4, 38400}, {4, 115200}, {9, 19200}}));
    EXPECT_EQ(op.Messages(), std::vector<std::string>(c.wrongLengthBoxes,
                                                      "box: Failed to connect to the logger."));
    EXPECT_EQ(op.Has("comm-cancellable",
                     "Connect to the logger. COM:4, Baud:19200\r\nThe logger is still sending the rest of a "
                     "cancelled download: 256 bytes received, package 1 of 1000.\r\nCancelling ends the "
                     "wait and closes the port."),
              c.waitsForARest);
    // A rest lasts no longer than a full download buffer takes at 19200 baud.
    if (c.waitsForARest) {
      EXPECT_GT(timers.now, 2097152LL * 10 * 1000 / 19200);
    }

    run(c, false);
    EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Failed});
    if (op.Messages().empty()) {
      ADD_FAILURE() << "no text at the end";
      continue;
    }
    EXPECT_EQ(op.Messages().back(),
              std::string("box: ") + kNoAnswer + "\r\nPorts tried: COM4 (/dev/ttyTEST4): no answer" +
                  c.heard +
                  ".\r\nA logger on another device: name it with --port DEVICE, or list it in "
                  "DATREL_PORTS or in the file \"ports\" of the configuration folder.");
  }
}

// A frame of no identification's length is no answer: nothing is shown, the worker goes on
// listening, the request goes again and then the next rate follows.
TEST_F(EngineTest, WrongLengthReplyIsNoAnswerAndTheAttemptGoesOn) {
  for (std::size_t n : {20, 21, 24, 30}) {
    SCOPED_TRACE(n);
    link = ScriptedLink{};
    op.events.clear();
    engine.Connect();
    Deliver(IdentReply(n, 57));
    EXPECT_TRUE(op.Messages().empty());
    EXPECT_FALSE(state().Connected);
    EXPECT_TRUE(link.workerRunning);
    EXPECT_TRUE(timers.IsRunning(TimerId::Command));
    timers.Advance(1300);
    EXPECT_EQ(link.droppedSends, 0);  // the re-send is heard
    EXPECT_EQ(link.sent.size(), 2u);
    timers.Advance(1300);
    EXPECT_EQ(link.opens.back().second, 38400);
    engine.Disconnect();
    timers.running.clear();
  }
}

TEST_F(EngineTest, ShortRepliesEndTheWorkerSilently) {
  for (std::size_t n : {2, 10, 17, 19}) {
    SCOPED_TRACE(n);
    link = ScriptedLink{};
    op.events.clear();
    engine.Connect();
    Deliver(std::vector<std::uint8_t>(n, 0x11));
    EXPECT_FALSE(link.workerRunning);
    EXPECT_FALSE(state().Connected);
    EXPECT_TRUE(op.Messages().empty());
    timers.Advance(1300);
    EXPECT_EQ(link.droppedSends, 1);
    timers.Advance(1300);
    EXPECT_EQ(link.opens.back().second, 38400);
    engine.Disconnect();
    timers.running.clear();
  }
}

// Before identification a port error is not an unplug: no message appears, and the running timer
// carries the search on.
TEST_F(EngineTest, PortErrorDuringTheHandshakeEndsTheWorkerOnly) {
  engine.Connect();
  PortError();
  EXPECT_FALSE(link.workerRunning);
  EXPECT_TRUE(op.Messages().empty());
  EXPECT_TRUE(timers.IsRunning(TimerId::Command));
}

// One byte is treated as noise and the worker stays, whereas two bytes already end it in the test
// of short replies.
TEST_F(EngineTest, LoneByteDuringTheHandshakeIsIgnored) {
  engine.Connect();
  Deliver({0x00});
  EXPECT_TRUE(link.workerRunning);
  Deliver(IdentReply(22, 57));
  EXPECT_TRUE(state().Connected);
}

// Status 0 is an answer, not a failure: the outcome is Refused, the timer stops, and neither a
// message nor another rate follows.
TEST_F(EngineTest, RefusedStatusEndsWithoutMessage) {
  engine.Connect();
  Deliver(IdentReply(22, 57, 0));
  EXPECT_FALSE(state().Connected);
  EXPECT_TRUE(op.Messages().empty());
  EXPECT_FALSE(link.workerRunning);
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Refused});
}

TEST_F(EngineTest, OtherCommandDuringTheHandshakeIsNotAnIdentification) {
  data.identity.LoggerId = IdOf("OLDLOGGER1");
  engine.Connect();
  // A well-formed frame with code 0x54 instead of 0x52. It must leave the stored identity alone
  // and keep the wait open, so that the proper reply after it still connects.
  Deliver(IdentReply(22, 57, 1, "NEWLOGGER1", 0x54));
  EXPECT_FALSE(state().Connected);
  EXPECT_EQ(data.identity.LoggerIdText(), "OLDLOGGER1");
  EXPECT_TRUE(link.workerRunning);
  EXPECT_TRUE(timers.IsRunning(TimerId::Command));
  Deliver(IdentReply(22, 57, 1, "NEWLOGGER1"));
  EXPECT_TRUE(state().Connected);
  EXPECT_EQ(data.identity.LoggerIdText(), "NEWLOGGER1");
}

TEST_F(EngineTest, AnswerAtTheSecondRateIsRememberedForTheNextConnect) {
  link.ports = std::vector<int>{6, 8};
  engine.Connect();
  timers.Advance(2600);
  ASSERT_EQ(settings.BaudRate, 38400);
  Deliver(IdentReply(22, 57));
  ASSERT_TRUE(state().Connected);
  engine.Disconnect();
  EXPECT_EQ(link.closes, 1);
  // Drops the opens of the first connect, so the next check sees the second one alone.
  link.opens.clear();
  engine.Connect();
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{{6, 38400}}));
  // Index 2 is 38400, the remembered rate, now marked as tried; index 1, 19200, is free again and
  // so comes next.
  EXPECT_EQ(state().BaudTried, (std::array<bool, 5>{true, false, true, true, false}));
  // No answer now: the other rates of the remembered port, then the next port.
  timers.Advance(2600);
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{6, 19200}));
  timers.Advance(2600);
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{6, 115200}));
  timers.Advance(2600);
  // The port step opens the remembered port again, at the rate tried last.
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{6, 115200}));
  // The index already points past port 6 in the list, although port 6 was the one opened last.
  EXPECT_EQ(state().PortIndex, 1u);
}

TEST_F(EngineTest, RememberedPortThatFailsToOpenIsSkipped) {
  link.ports = std::vector<int>{6, 8};
  ConnectWith(22, 57);
  engine.Disconnect();
  link.opens.clear();
  link.unopenable = {6};
  engine.Connect();
  EXPECT_TRUE(state().SkipRememberedPort);
  // Port 6 appears twice: first as the remembered port, then again as the first entry of the list.
  // Its second failure leads on to port 8.
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{{6, 19200}, {6, 19200}, {8, 19200}}));
  EXPECT_EQ(settings.PortNumber, 8);
}

TEST_F(EngineTest, TimeoutAfterIdentificationRunsThePortStep) {
  ConnectWith(22, 57);
  timers.Advance(3 * 2600);
  ASSERT_EQ(op.Messages().size(), 1u);
  EXPECT_EQ(FirstLine(op.Messages()[0]), std::string("box: ") + kNoAnswer);
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
}

TEST_F(EngineTest, PortErrorWhileConnectedIsTheUnplug) {
  ConnectWith(22, 57);
  // Sets up a running realtime display by hand; the unplug must clear the flag and stop its timer,
  // or ticks would go on without a logger.
  state().RealtimeActive = true;
  timers.Start(TimerId::Realtime, 1000);
  PortError();
  EXPECT_FALSE(state().Connected);
  EXPECT_FALSE(state().RealtimeActive);
  EXPECT_FALSE(timers.IsRunning(TimerId::Realtime));
  EXPECT_FALSE(link.workerRunning);
  EXPECT_EQ(op.Messages(), std::vector<std::string>{
                               "box: The USB cable was unplugged and the connection was broken!"});
}

// The configuration read is still waiting when the cable goes: its timer must not run out
// behind the message and start a connection search with dialogs of its own.
TEST_F(EngineTest, PortErrorWhileAReplyIsAwaitedShowsOneMessage) {
  ConnectWith(22, 57);
  ASSERT_TRUE(timers.IsRunning(TimerId::Command));
  const std::size_t opensBefore = link.opens.size();
  PortError();
  // 39 seconds, many times the 2600 ms wait, so a command timer left running would show itself
  // through new opens or a second message.
  timers.Advance(10 * 3900);
  EXPECT_EQ(op.Messages(), std::vector<std::string>{
                               "box: The USB cable was unplugged and the connection was broken!"});
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_EQ(link.opens.size(), opensBefore);
  // The earlier outcome stays the only one: an unplug does not report a finished connect.
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Identified});
}

// The kind of link event decides, not the size: seventeen bytes that arrive as data leave the
// connection up.
TEST_F(EngineTest, SeventeenByteDataWhileConnectedIsNotAPortError) {
  ConnectWith(22, 57);
  Deliver(std::vector<std::uint8_t>(17, 0x17));
  EXPECT_TRUE(state().Connected);
  EXPECT_TRUE(op.Messages().empty());
}

// Puts connection and type straight into the state, without a handshake, and gives each type one
// delivery. Some types drop it in silence while others report an unknown logger; type 0 belongs to
// the latter.
TEST_F(EngineTest, TypesWithoutHandler) {
  struct Case {
    int type;
    std::size_t bytes;
    bool message;
  };
  const Case cases[] = {{8, 30, false}, {10, 30, false}, {11, 30, true}, {14, 9, false},
                        {20, 10, true}, {0, 25, true}};
  for (const Case& c : cases) {
    op.events.clear();
    state().Connected = true;
    state().LoggerType = c.type;
    Deliver(std::vector<std::uint8_t>(c.bytes, 0));
    EXPECT_EQ(op.Messages().size(), c.message ? 1u : 0u) << c.type;
    if (c.message) {
      EXPECT_EQ(op.Messages()[0], "box: Unknown logger type!");
    }
  }
}

TEST_F(EngineTest, StreamCaptureKeepsEveryPieceUnexamined) {
  ConnectWith(22, 57);  // type 19 captures while 0x5E is pending
  state().PendingCommand = 0x5E;
  std::vector<std::uint8_t> piece(200, 0x33);  // no valid check code
  Deliver(piece);
  Deliver(std::vector<std::uint8_t>(17, 0x44));  // the size of a port error, still data
  Deliver(std::vector<std::uint8_t>(3, 0x55));   // under 10 bytes, still data
  EXPECT_EQ(download().DownloadedBytes, 220);
  EXPECT_TRUE(download().DataArrived);
  auto captured = engine.DownloadBuffer();
  EXPECT_EQ(captured[0], 0x33);
  EXPECT_EQ(captured[200], 0x44);
  EXPECT_EQ(captured[219], 0x55);
  EXPECT_TRUE(op.Has("progress", "Downloading data: 220 bytes ..."));
  EXPECT_TRUE(state().Connected);
}

TEST_F(EngineTest, StreamCaptureStopsAtTheEndOfTheBuffer) {
  ConnectWith(22, 57);
  state().PendingCommand = 0x5E;
  download().DownloadedBytes = static_cast<std::int32_t>(kDownloadBufferSize - 100);
  Deliver(std::vector<std::uint8_t>(1536, 0x66));
  EXPECT_EQ(download().DownloadedBytes, static_cast<std::int32_t>(kDownloadBufferSize));
  EXPECT_TRUE(download().DownloadCut);
  Deliver(std::vector<std::uint8_t>(50, 0x66));
  EXPECT_EQ(download().DownloadedBytes, static_cast<std::int32_t>(kDownloadBufferSize));
  const auto captured = engine.DownloadBuffer();
  ASSERT_EQ(captured.size(), kDownloadBufferSize);
  EXPECT_EQ(captured[kDownloadBufferSize - 100], 0x66);
  EXPECT_EQ(captured.back(), 0x66);
  EXPECT_EQ(engine.DownloadBufferCapacity(), kDownloadBufferSize);
}

// The 2 MiB are taken only as a capture needs them, and never more.
TEST_F(EngineTest, DownloadBufferGrowsWithTheCaptureUpToItsLimit) {
  EXPECT_EQ(engine.DownloadBufferCapacity(), 0u);
  ConnectWith(22, 57);
  EXPECT_EQ(engine.DownloadBufferCapacity(), 0u);
  state().PendingCommand = 0x5E;
  std::vector<std::uint8_t> piece(1536);
  std::size_t sent = 0;
  std::size_t lastCapacity = 0;
  int steps = 0;
  while (sent < kDownloadBufferSize + 3000) {
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<std::uint8_t>((sent + i) % 251);
    Deliver(piece);
    sent += piece.size();
    const std::size_t capacity = engine.DownloadBufferCapacity();
    ASSERT_GE(capacity, engine.DownloadBuffer().size());
    ASSERT_LE(capacity, kDownloadBufferSize);
    if (capacity != lastCapacity) ++steps, lastCapacity = capacity;
  }
  EXPECT_LE(steps, 8);
  const auto captured = engine.DownloadBuffer();
  ASSERT_EQ(captured.size(), kDownloadBufferSize);
  // Every byte kept its place through the moves.
  for (std::size_t i = 0; i < captured.size(); i += 4093) {
    ASSERT_EQ(captured[i], static_cast<std::uint8_t>(i % 251)) << i;
  }
  EXPECT_TRUE(download().DownloadCut);
}

// A count set from outside never lets a reader past the bytes captured; a shorter download
// after a longer one reads only its own bytes.
TEST_F(EngineTest, DownloadBufferIsReadOnlyUpToTheCapturedBytes) {
  ConnectWith(22, 57);
  struct Case {
    std::int32_t count;
    std::size_t readable;
  };
  for (const Case c : {Case{5000, 0}, Case{-1, 0}, Case{0, 0}}) {
    download().DownloadedBytes = c.count;
    EXPECT_EQ(engine.DownloadBuffer().size(), c.readable) << c.count;
  }
  for (const auto& piece : {std::vector<std::uint8_t>(3000, 0x11), std::vector<std::uint8_t>(10, 0x22)}) {
    download().DownloadedBytes = 0;  // a download starts over
    download().Capture(piece);
  }
  const auto captured = engine.DownloadBuffer();
  ASSERT_EQ(captured.size(), 10u);
  EXPECT_EQ(captured[9], 0x22);
  for (const Case c : {Case{3000, 3000}, Case{70000, 3000}, Case{-5, 0}}) {
    download().DownloadedBytes = c.count;
    EXPECT_EQ(engine.DownloadBuffer().size(), c.readable) << c.count;
  }
}

TEST_F(EngineTest, NoCaptureForTypesWithoutStreams) {
  ConnectWith(22, 5);  // type 1 downloads in packets
  state().PendingCommand = 0x5E;
  Deliver(std::vector<std::uint8_t>(40, 0x33));
  EXPECT_EQ(download().DownloadedBytes, 0);
}

TEST_F(EngineTest, TraceListsFramesBothWays) {
  // Switched on before Connect, or the connection request would be missing from the list.
  engine.SetTrace(true);
  engine.Connect();
  auto reply = IdentReply(22, 57);
  Deliver(reply);
  ASSERT_GE(op.traces.size(), 3u);
  EXPECT_EQ(op.traces[0].first, TraceDirection::Write);
  EXPECT_EQ(op.traces[0].second, BuildFrame(LoggerIdBytes{}, 0x51));
  EXPECT_EQ(op.traces[1].first, TraceDirection::Read);
  EXPECT_EQ(op.traces[1].second, reply);
  EXPECT_EQ(op.traces[2].first, TraceDirection::Write);  // the configuration read
}

TEST_F(EngineTest, DisconnectClosesThePort) {
  ConnectWith(22, 57);
  // Any value but 0 would do; it stands for a sequence under way that a disconnect must reset.
  state().SyncStage = 3;
  engine.Disconnect();
  EXPECT_FALSE(state().Connected);
  EXPECT_EQ(state().SyncStage, 0);
  EXPECT_EQ(link.closes, 1);
  EXPECT_TRUE(op.Has("connected", "0"));
}

}  // namespace
}  // namespace datrel
