// GSM, GPRS, KD21 channel and KD22 universal setups through the engine, with a scripted link
// and a virtual clock: the frames sent, the records filled, the texts shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/segment_display.h"
#include "engine_fakes.h"
#include "protocol/engine.h"

namespace datrel {
namespace {

const LoggerIdBytes kId{'A', 'U', 'X', 'L', 'O', 'G', '0', '0', '0', '1'};
using Bytes = std::vector<std::uint8_t>;

// A reply frame of `length` bytes with `command`, status at 15 and the given bytes placed at
// frame offsets.
Bytes ReplyFrame(std::uint8_t command, std::size_t length, std::uint8_t status,
                 std::initializer_list<std::pair<std::size_t, Bytes>> fields = {}) {
  // The length counts the whole frame and must exceed kFrameOverhead, because the subtraction is
  // unsigned and data[0] needs a byte. With an overhead of 20, a length of 21 leaves the status
  // alone and 84 leaves 64 bytes.
  Bytes data(length - kFrameOverhead, 0);
  data[0] = status;
  for (const auto& [offset, bytes] : fields) {
    // Field offsets count from the start of the frame, so a text at 59 lands at data[59 - 15] =
    // data[44]. The bounds check of at() makes a field that does not fit throw instead of writing
    // past the end.
    for (std::size_t i = 0; i < bytes.size(); ++i) data.at(offset - kDataOffset + i) = bytes[i];
  }
  return BuildFrame(kId, command, data);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Text with embedded zero bytes.
Bytes Text(const char* text, std::size_t size) { return Bytes(text, text + size); }

// The data part (offset 15 to the check code) of a sent frame.
Bytes DataOf(const Bytes& frame) {
  // The frame must hold at least the 15 bytes in front and the 5 behind. An 84-byte frame gives
  // back 64 bytes, the first of them the one at offset 15.
  return Bytes(frame.begin() + kDataOffset, frame.end() - 5);
}

// The parentheses matter: they ask for n bytes of zero, where braces would mean a list of two
// elements.
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// Padded("123", 20) is three characters and 17 zero bytes. A text longer than the size would be
// cut without notice, so expected texts have to fit.
Bytes Padded(const std::string& text, std::size_t size) {
  Bytes out = Text(text);
  out.resize(size, 0);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The harness is a base class, so a test reaches engine, link, timers, op and data directly. Tests
// that run a table build a new EngineHarness for each row instead, so that no record, timer or
// message carries over to the next.
class AuxSetupTest : public ::testing::Test, protected test::EngineHarness {
 protected:
  // Puts the engine into the connected state by hand, without running a Connect, so link.sent
  // starts without connection requests and a test can count its own frames from zero.
  void ConnectedAs(int type, std::uint32_t channels = 1) {
    state().Connected = true;
    state().LoggerType = type;
    data.identity.LoggerId = kId;
    data.ChannelCount = channels;
    link.StartWorker();
  }
  // Needs at least one sent frame. The reference holds until the next frame is added to link.sent,
  // which may move the elements.
  const Bytes& LastSent() const { return link.sent.back(); }
  // Finds a matching entry anywhere in the list and says nothing of order or number. Tests that
  // care about those look at op.finished itself.
  bool Finished(Exchange exchange, bool success) const {
    for (const auto& f : op.finished) {
      if (f.first == exchange && f.second == success) return true;
    }
    return false;
  }
};

// ---- GSM ------------------------------------------------------------------------------------

TEST_F(AuxSetupTest, GsmReadFillsTheRecordFromTheReply) {
  ConnectedAs(7);
  engine.GsmReadCommand();
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(LastSent(), BuildFrame(kId, 0x8A, Bytes{0x01}));
  EXPECT_EQ(LastSent().size(), 21u);
  // The pending command is the reply waited for, one above the request: 0x8A is answered by 0x8B.
  EXPECT_EQ(state().PendingCommand, 0x8B);
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);

  // The 84 bytes are 20 of overhead, the status, two for the interval, one at 18 and three numbers
  // of 20 bytes each. The interval has its low byte first: 0x2C, 0x01 is 0x012C = 300.
  Deliver(ReplyFrame(0x8B, 84, 1,
                     {{16, {0x2C, 0x01}},
                      {18, {0x07}},
                      {19, Text("13800138000")},
                      {39, Text("12345678901234567890")},  // all 20 bytes, no zero byte
                      {59, Text("5")}}));
  const GsmSetup& gsm = engine.Aux().Gsm;
  EXPECT_EQ(gsm.AlarmInterval, 300);
  EXPECT_EQ(gsm.PhoneNumber[0], "13800138000");
  // This number fills its field at 39 to 58, so reading must stop at the width of 20. Looking for
  // a zero byte alone would run on into the "5" at 59.
  EXPECT_EQ(gsm.PhoneNumber[1], "12345678901234567890");
  EXPECT_EQ(gsm.PhoneNumber[2], "5");
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_TRUE(op.Has("comm-hide", ""));
  EXPECT_EQ(state().PendingCommand, 0);
  ASSERT_EQ(op.auxUpdates.size(), 1u);
  EXPECT_EQ(op.auxUpdates[0].first, AuxSetupKind::Gsm);
  EXPECT_TRUE(Finished(Exchange::AuxRead, true));
  EXPECT_FALSE(engine.Aux().ReadOutstanding);
}

TEST_F(AuxSetupTest, ReadRefusedOrTooShortShowsTheFailureTextAndKeepsTheRecord) {
  struct Case {
    int type;
    void (LoggerEngine::*read)();
    Bytes reply;
    const char* text;
  };
  // Rows either carry a status other than 1 at full length, or status 1 in a frame that is too
  // short. The pair of 55 and 54 bytes marks the exact edge for the channel reply. The GPRS read
  // is tried with both types 7 and 19.
  const Case cases[] = {
      {7, &LoggerEngine::GsmReadCommand, ReplyFrame(0x8B, 84, 0),
       "\r\nFailed to get GSM setup information. Please try again!"},
      {7, &LoggerEngine::GsmReadCommand, ReplyFrame(0x8B, 60, 1),
       "\r\nFailed to get GSM setup information. Please try again!"},
      {19, &LoggerEngine::GprsReadCommand, ReplyFrame(0x8F, 72, 2),
       "\r\nFailed to get GPRS setup information. Please try again!"},
      {7, &LoggerEngine::GprsReadCommand, ReplyFrame(0x8F, 21, 1),
       "\r\nFailed to get GPRS setup information. Please try again!"},
      {7, &LoggerEngine::GprsTextReadCommand, ReplyFrame(0x85, 85, 0),
       "\r\nFailed to get GPRS setup information. Please try again!"},
      {21, &LoggerEngine::ChannelsReadCommand, ReplyFrame(0x6A, 55, 0),
       "\r\nFailed to get kd21 setup information. Please try again!"},
      {21, &LoggerEngine::ChannelsReadCommand, ReplyFrame(0x6A, 54, 1),
       "\r\nFailed to get kd21 setup information. Please try again!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::to_string(c.reply.size()));
    test::EngineHarness h;
    Inside(h.engine).State().Connected = true;
    Inside(h.engine).State().LoggerType = c.type;
    h.data.identity.LoggerId = kId;
    h.link.StartWorker();
    // Marks planted before the read show that a refused reply is turned down before any of its
    // bytes, zeros here, reach the records.
    h.engine.Aux().Gsm.PhoneNumber[0] = "kept";
    h.engine.Aux().Gprs.RemoteIp = "kept";
    h.data.userUnits[0] = "kep";
    (h.engine.*c.read)();
    h.Deliver(c.reply);
    EXPECT_EQ(h.op.Messages(), std::vector<std::string>{std::string("dialog: ") + c.text});
    EXPECT_FALSE(h.timers.IsRunning(TimerId::Command));
    EXPECT_EQ(h.engine.Aux().Gsm.PhoneNumber[0], "kept");
    EXPECT_EQ(h.engine.Aux().Gprs.RemoteIp, "kept");
    EXPECT_EQ(h.data.userUnits[0], "kep");
    EXPECT_TRUE(h.op.auxUpdates.empty());
    ASSERT_EQ(h.op.finished.size(), 1u);
    EXPECT_EQ(h.op.finished[0], std::make_pair(Exchange::AuxRead, false));
  }
}

TEST_F(AuxSetupTest, GsmWriteSendsCountAndZeroFilledFields) {
  ConnectedAs(7);
  GsmForm form;
  // The gap in the middle is deliberate: an empty number keeps its slot and goes out as 20 zero
  // bytes, while the count byte tells only the filled ones, here 2.
  form.PhoneNumber = {"123", "", "456"};
  form.AlarmInterval = "30";
  engine.GsmWriteCommand(form);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(LastSent().size(), 84u);
  EXPECT_EQ(LastSent()[14], 0x80);
  // The interval of 30 is raised to the minimum of 60, sent as 0x3C, 0x00. The data is 1 + 2 + 1 +
  // 3 * 20 = 64 bytes, which with the overhead makes the 84 of the frame.
  EXPECT_EQ(DataOf(LastSent()),
            Concat({{0x01, 0x3C, 0x00, 0x02}, Padded("123", 20), Zeros(20), Padded("456", 20)}));
  EXPECT_EQ(state().PendingCommand, 0x81);
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);
  // The record takes the value that was sent, not the one typed, and does so before the reply is
  // in.
  EXPECT_EQ(engine.Aux().Gsm.AlarmInterval, 60);

  Deliver(ReplyFrame(0x81, 21, 1));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Succeeded to setup mobile number."});
  EXPECT_EQ(state().PendingCommand, 0);
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_TRUE(Finished(Exchange::AuxWrite, true));
}

TEST_F(AuxSetupTest, GsmWriteCutsLongNumbersAndReadsTheIntervalLikeTheField) {
  struct Case {
    const char* interval;
    std::uint16_t sent;
  };
  // Leading digits count and the rest is dropped, so "900s" is 900. Text without a number, an
  // empty field, and values below 60 become 60. 99999 is held at 65535; cut to 16 bits it would
  // have wrapped to 34463.
  const Case cases[] = {{"120", 120}, {"59", 60}, {"", 60}, {"abc", 60}, {"900s", 900},
                        {"-5", 60},   {"65535", 65535}, {"99999", 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    test::EngineHarness h;
    Inside(h.engine).State().Connected = true;
    Inside(h.engine).State().LoggerType = 7;
    h.link.StartWorker();
    GsmForm form;
    form.PhoneNumber = {"", "123456789012345678901234", ""};
    form.AlarmInterval = c.interval;
    h.engine.GsmWriteCommand(form);
    ASSERT_EQ(h.link.sent.size(), 1u);
    const Bytes& f = h.link.sent[0];
    EXPECT_EQ(f[16] | f[17] << 8, c.sent);
    EXPECT_EQ(f[18], 1);
    // The 24 characters are cut to the 20 of the second slot. The zero at 59 then shows that the
    // other four did not spill into the third slot.
    EXPECT_EQ(Bytes(f.begin() + 39, f.begin() + 59), Text("12345678901234567890"));
    EXPECT_EQ(f[59], 0);
  }
}

TEST_F(AuxSetupTest, GsmWriteWithoutNumbersSendsNothing) {
  ConnectedAs(7);
  GsmForm form;
  form.AlarmInterval = "120";
  engine.GsmWriteCommand(form);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Please input a mobile phone number first."});
  // The exchange still ends, as failed, although nothing was sent, so whoever waits for its end is
  // told.
  EXPECT_TRUE(Finished(Exchange::AuxWrite, false));
}

TEST_F(AuxSetupTest, WriteRepliesShowTheirTextsByStatus) {
  struct Case {
    int type;
    std::uint8_t reply;
    std::uint8_t status;
    const char* text;  // nullptr: the type ignores the reply
  };
  // The same reply is taken or ignored depending on the logger type: type 7 takes 0x81 and 0x83
  // while type 19 does not, and both take 0x8D. The code in the failure text is 12 for 0x81 and 13
  // for 0x8D and 0x6E.
  const Case cases[] = {
      {7, 0x81, 1, "Succeeded to setup mobile number."},
      {7, 0x81, 0, "Communication errorr, code 12."},
      {19, 0x81, 1, nullptr},
      {7, 0x8D, 1, "Succeeded to setup GPRS."},
      {7, 0x8D, 3, "Communication errorr, code 13."},
      {19, 0x8D, 1, "Succeeded to setup GPRS."},
      {7, 0x83, 1, "Succeeded to setup GPRS."},
      {19, 0x83, 1, nullptr},
      {21, 0x8D, 1, nullptr},
      {21, 0x6E, 1, "Succeeded to setup kd21 channels setup."},
      {21, 0x6E, 0, "Communication errorr, code 13."},
      {7, 0x6E, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.reply) + " " +
                 std::to_string(c.status));
    test::EngineHarness h;
    Inside(h.engine).State().Connected = true;
    Inside(h.engine).State().LoggerType = c.type;
    // The pending command is planted instead of sending a write, so a row tests the handling of
    // the reply alone. A reply that is ignored must leave this value standing.
    Inside(h.engine).State().PendingCommand = c.reply;
    h.Deliver(ReplyFrame(c.reply, 21, c.status));
    if (c.text == nullptr) {
      EXPECT_TRUE(h.op.Messages().empty());
      EXPECT_EQ(Inside(h.engine).State().PendingCommand, c.reply);
      continue;
    }
    EXPECT_EQ(h.op.Messages(), std::vector<std::string>{std::string("box: ") + c.text});
    EXPECT_EQ(Inside(h.engine).State().PendingCommand, 0);
    ASSERT_EQ(h.op.finished.size(), 1u);
    EXPECT_EQ(h.op.finished[0], std::make_pair(Exchange::AuxWrite, c.status == 1));
  }
}

TEST_F(AuxSetupTest, AnUnansweredReadIsSentThreeTimesThenGivenUp) {
  ConnectedAs(7);
  state().PortList = {3};
  engine.GsmReadCommand();
  // One step is one command period. The request goes out at 0, 1300 and 2600 ms, and the period
  // that ends at 3900 ms gives up without sending a fourth.
  timers.Advance(1300);
  EXPECT_EQ(link.sent.size(), 2u);
  timers.Advance(1300);
  EXPECT_EQ(link.sent.size(), 3u);
  EXPECT_TRUE(op.Messages().empty());
  timers.Advance(1300);
  EXPECT_EQ(link.sent.size(), 3u);
  for (const Bytes& f : link.sent) EXPECT_EQ(f, BuildFrame(kId, 0x8A, Bytes{0x01}));
  ASSERT_EQ(op.Messages().size(), 1u);
  // Only the first line is compared, since the text may go on after the line break.
  EXPECT_EQ(op.Messages()[0].substr(0, op.Messages()[0].find("\r\n")),
            "box: Connect failed: not search the logger,please check drive instal or logger "
            "connect state.");
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
}

// ---- GPRS -----------------------------------------------------------------------------------

TEST_F(AuxSetupTest, GprsReadLengthChoosesTheFormOfTheNextWrite) {
  struct Case {
    std::size_t replyLength;
    std::initializer_list<std::pair<std::size_t, Bytes>> fields;
    bool longForm;
    std::size_t writeLength;
    Bytes writeData;
  };
  const std::string longIp = "server.example.org.long.name.xyz";  // 32
  // Both forms hold the same three texts in different widths. The short one is 20 + 1 + 15 + 4 +
  // 32 = 72 bytes, the long one 20 + 1 + 32 + 4 + 28 = 85. The address fills its field in both
  // rows, so the port follows it with no zero byte between.
  const Case cases[] = {
      {72,
       {{16, Text("192.168.100.200")}, {31, Text("8080")}, {35, Text("cmnet")}},
       false,
       72,
       Concat({{0x01}, Text("192.168.100.200"), Text("8080"), Padded("cmnet", 32)})},
      {85,
       {{16, Text(longIp)}, {48, Text("8080")}, {52, Text("cmnet")}},
       true,
       85,
       Concat({{0x01}, Text(longIp), Text("8080"), Padded("cmnet", 28)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replyLength);
    test::EngineHarness h;
    Inside(h.engine).State().Connected = true;
    Inside(h.engine).State().LoggerType = 19;
    h.data.identity.LoggerId = kId;
    h.link.StartWorker();
    h.engine.GprsReadCommand();
    ASSERT_EQ(h.link.sent.size(), 1u);
    EXPECT_EQ(h.link.sent[0], BuildFrame(kId, 0x8E));
    EXPECT_EQ(Inside(h.engine).State().PendingCommand, 0x8F);
    h.Deliver(ReplyFrame(0x8F, c.replyLength, 1, c.fields));
    const GprsSetup& gprs = h.engine.Aux().Gprs;
    // The length of the reply decides the form, and the record remembers it for the write below.
    // Without that memory an 85-byte logger would be sent the 72-byte frame.
    EXPECT_EQ(gprs.GprsLongForm, c.longForm);
    EXPECT_EQ(gprs.RemotePort, "8080");
    EXPECT_EQ(gprs.Apn, "cmnet");
    ASSERT_EQ(h.op.auxUpdates.size(), 1u);
    EXPECT_EQ(h.op.auxUpdates[0].first, AuxSetupKind::Gprs);

    h.engine.GprsWriteCommand(GprsFormFrom(gprs));
    ASSERT_EQ(h.link.sent.size(), 2u);
    EXPECT_EQ(h.link.sent[1].size(), c.writeLength);
    EXPECT_EQ(h.link.sent[1][14], 0x8C);
    EXPECT_EQ(DataOf(h.link.sent[1]), c.writeData);
    EXPECT_EQ(Inside(h.engine).State().PendingCommand, 0x8D);
  }
}

TEST_F(AuxSetupTest, GprsWriteCutsTextsAtTheWidthsOfTheShortForm) {
  ConnectedAs(7);
  // No read came before, so the write uses the short form. The address is cut from 19 to 15
  // characters, the port from 6 to 4 and the last text from 40 to 32.
  GprsForm form{"1234567890123456789", "123456", std::string(40, 'a')};
  engine.GprsWriteCommand(form);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(LastSent().size(), 72u);
  EXPECT_EQ(DataOf(LastSent()),
            Concat({{0x01}, Text("123456789012345"), Text("1234"), Text(std::string(32, 'a'))}));
}

TEST_F(AuxSetupTest, SecondGprsExchangeReadsAndWritesTwoTexts) {
  ConnectedAs(7);
  engine.GprsTextReadCommand();
  EXPECT_EQ(LastSent(), BuildFrame(kId, 0x84));
  EXPECT_EQ(state().PendingCommand, 0x85);
  // Two fields of 32 bytes start at 16 and 48. The second is full, so its end is given by the
  // width and not by a zero byte.
  Deliver(ReplyFrame(0x85, 85, 1, {{16, Text("first text")}, {48, Text(std::string(32, 'z'))}}));
  EXPECT_EQ(engine.Aux().Gprs.GprsText[0], "first text");
  EXPECT_EQ(engine.Aux().Gprs.GprsText[1], std::string(32, 'z'));
  ASSERT_EQ(op.auxUpdates.size(), 1u);
  EXPECT_EQ(op.auxUpdates[0].first, AuxSetupKind::GprsText);

  GprsTextForm form{{"alpha", std::string(40, 'b')}};
  engine.GprsTextWriteCommand(form);
  EXPECT_EQ(LastSent().size(), 85u);
  EXPECT_EQ(LastSent()[14], 0x82);
  EXPECT_EQ(DataOf(LastSent()),
            Concat({{0x01}, Padded("alpha", 32), Text(std::string(32, 'b'))}));
  EXPECT_EQ(state().PendingCommand, 0x83);
  Deliver(ReplyFrame(0x83, 21, 1));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Succeeded to setup GPRS."});
}

// ---- KD21 channels --------------------------------------------------------------------------

TEST_F(AuxSetupTest, ChannelReadFillsTheFormAndTheUnitTexts) {
  ConnectedAs(21, 3);
  // Codes 17, 18 and 19 pick the first, second and third user text, which is how the texts of the
  // reply reach channels 0, 1 and 2.
  data.channels[0].UnitCode = 17;
  data.channels[1].UnitCode = 18;
  data.channels[2].UnitCode = 19;
  // A value planted here makes it visible that the channel read does not set the pending command,
  // as the GSM and GPRS reads do.
  state().PendingCommand = 0x54;
  engine.ChannelsReadCommand();
  EXPECT_EQ(LastSent(), BuildFrame(kId, 0x69));
  EXPECT_EQ(state().PendingCommand, 0x54);  // the channel read leaves it
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);

  // Display values take four bytes but only the lower two are read, as a signed number: 0xFC18 is
  // 64536 - 65536 = -1000. The multiplier comes in ten-thousandths: 0x3A98 = 15000 gives 1.5. The
  // last field ends at offset 50, where the five closing bytes of the 55 begin.
  Deliver(ReplyFrame(0x6A, 55, 1,
                     {{16, {4, 20}},
                      {18, {0xE8, 0x03, 0x55, 0x55}},  // 1000; the upper half is not read
                      {22, {0x18, 0xFC, 0xFF, 0xFF}},  // -1000
                      {26, {0, 10}},
                      {28, {0x00, 0x00, 0x00, 0x00}},
                      {32, {0x10, 0x27, 0x00, 0x00}},
                      {36, {1}},
                      {37, Text("mA\0Hz\0kg\0", 9)},
                      {46, {0x98, 0x3A, 0x00, 0x00}}}));
  const CurrentInputSetup& s = engine.Aux().CurrentInput;
  EXPECT_EQ(s.CurrentLow[0], 4);
  EXPECT_EQ(s.CurrentHigh[0], 20);
  EXPECT_EQ(s.DisplayLow[0], 1000);
  EXPECT_EQ(s.DisplayHigh[0], -1000);
  EXPECT_EQ(s.CurrentHigh[1], 10);
  EXPECT_EQ(s.DisplayHigh[1], 10000);
  EXPECT_EQ(s.WorkMode, 1);
  EXPECT_FLOAT_EQ(s.Multiplier, 1.5f);
  EXPECT_EQ(data.userUnits, (UserUnitTexts{"mA", "Hz", "kg"}));
  EXPECT_EQ(data.channels[0].UnitText, "mA");
  EXPECT_EQ(data.channels[1].AxisLabel, "Hz");
  EXPECT_EQ(data.channels[2].UnitText, "kg");
  // The reply clears the pending command even though the request never set it.
  EXPECT_EQ(state().PendingCommand, 0);
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));

  const ChannelsForm form = ChannelsFormFrom(s, data.userUnits);
  EXPECT_EQ(form.DisplayHigh[0], "-1000");
  EXPECT_EQ(form.Multiplier, "1.5000");
}

// The operator's Read right behind the automatic channel read: the logger answers both, and
// both replies can come in one read. Each is taken; neither request is sent again.
TEST_F(AuxSetupTest, TwoRepliesInOneReadAreBothTaken) {
  ConnectedAs(21, 3);
  engine.ChannelsReadCommand();
  engine.ConfigRead();
  // Counted after both requests have gone out, so the loop below looks at later frames alone.
  // Other commands may follow; only a second 0x53, the configuration request, is an error.
  const std::size_t sent = link.sent.size();
  Deliver(Concat({ReplyFrame(0x6A, 55, 1), ReplyFrame(0x54, 98, 1)}));
  EXPECT_TRUE(Finished(Exchange::AuxRead, true));
  EXPECT_TRUE(Finished(Exchange::ConfigRead, true));
  // Longer than three command periods of 1300 ms, so a repeat still waiting for its timer would
  // show up.
  timers.Advance(10000);
  for (std::size_t i = sent; i < link.sent.size(); ++i) {
    EXPECT_NE(link.sent[i].at(kCommandOffset), 0x53) << "the read was sent again";
  }
}

TEST_F(AuxSetupTest, ChannelWriteEncodesTheDisplayAndTheFields) {
  ConnectedAs(21, 3);
  data.channels[2].UnitCode = 19;
  ChannelsForm form;
  form.CurrentLow = {"4", "0"};
  form.CurrentHigh = {"20", "20"};
  // Text that is no number is sent as 0, and 70000 is held at 32767, which goes out as 0xFF, 0x7F,
  // 0, 0. A negative value fills all four bytes: -100 is 0x9C, 0xFF, 0xFF, 0xFF.
  form.DisplayLow = {"-100", "abc"};
  form.DisplayHigh = {"2000", "70000"};
  form.WorkMode = 1;
  // The third symbol may be longer than three characters. The frame gets "kgs", while the unit
  // text in memory keeps all of "kgs!".
  form.UnitSymbol = {"mA", "Hz", "kgs!"};
  form.Multiplier = "1.5";
  engine.ChannelsWriteCommand(form);
  ASSERT_EQ(link.sent.size(), 1u);
  const Bytes& f = LastSent();
  ASSERT_EQ(f.size(), 66u);
  EXPECT_EQ(f[14], 0x6D);
  // The display shows the first two symbols, each filled up with a blank to three characters. Its
  // 11 encoded bytes sit in front of the fields, at 16 to 26.
  const auto display = EncodeDisplay("mA Hz ");
  EXPECT_EQ(Bytes(f.begin() + 16, f.begin() + 27), Bytes(display.begin(), display.end()));
  EXPECT_EQ(Bytes(f.begin() + 27, f.begin() + 61),
            Concat({{4, 20, 0x9C, 0xFF, 0xFF, 0xFF, 0xD0, 0x07, 0x00, 0x00},
                    {0, 20, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00},
                    {1},
                    Text("mA\0Hz\0kgs", 9),
                    {0x98, 0x3A, 0x00, 0x00}}));
  EXPECT_EQ(timers.Period(TimerId::Command), 2600);
  EXPECT_EQ(data.channels[2].UnitText, "kgs!");  // the texts change at once

  Deliver(ReplyFrame(0x6E, 21, 1));
  EXPECT_EQ(op.Messages(), std::vector<std::string>{"box: Succeeded to setup kd21 channels setup."});
}

TEST_F(AuxSetupTest, ChannelWriteWithAFourCharacterSymbolSendsNothing) {
  // Only the first two symbols are held to three characters, so the third is left out of this
  // loop.
  for (int which : {0, 1}) {
    test::EngineHarness h;
    Inside(h.engine).State().Connected = true;
    Inside(h.engine).State().LoggerType = 21;
    h.link.StartWorker();
    ChannelsForm form;
    form.UnitSymbol = {"mA", "Hz", ""};
    form.UnitSymbol[which] = "mbar";
    h.engine.ChannelsWriteCommand(form);
    EXPECT_TRUE(h.link.sent.empty());
    EXPECT_EQ(h.op.Messages(), std::vector<std::string>{
                                   "box: Error: The UNIT SYMBOL must be no more than 3 characters."});
    EXPECT_FALSE(h.timers.IsRunning(TimerId::Command));
    EXPECT_EQ(h.op.finished.back(), std::make_pair(Exchange::AuxWrite, false));
  }
}

// ---- KD22 universal inputs ------------------------------------------------------------------

Bytes Universal(std::int16_t measureLow0, std::int32_t displayHigh3) {
  // The reply groups values by kind, with the lower byte first: texts at 16, input types at 28,
  // thermocouple types at 32, measuring ranges from 36. The last four bytes before the closing
  // five, 72 to 75, are the upper display value of input 3.
  return ReplyFrame(
      0xA7, 81, 0,  // the status byte is not examined
      {{16, Text("mA\0V\0\0oC\0Hz\0", 12)},
       {28, {0, 1, 2, 5}},
       {32, {0, 0, 6, 0}},
       {36, {static_cast<std::uint8_t>(measureLow0), static_cast<std::uint8_t>(measureLow0 >> 8),
             0xA0, 0x0F}},  // 4000
       {40, {0x18, 0xFC}},  // -1000
       {72, {static_cast<std::uint8_t>(displayHigh3), static_cast<std::uint8_t>(displayHigh3 >> 8),
             static_cast<std::uint8_t>(displayHigh3 >> 16),
             static_cast<std::uint8_t>(displayHigh3 >> 24)}}});
}

TEST_F(AuxSetupTest, UniversalReadDividesEveryValueByAThousand) {
  ConnectedAs(12, 4);
  state().PendingCommand = 0x54;
  engine.UniversalReadCommand();
  EXPECT_EQ(LastSent(), BuildFrame(kId, 0xA6));
  EXPECT_EQ(state().PendingCommand, 0xA7);
  EXPECT_EQ(state().RetryCount, 2);
  EXPECT_EQ(timers.Period(TimerId::Command), 1300);
  EXPECT_TRUE(op.Has("comm-show", "Read KD22-VA configuration..."));

  Deliver(Universal(-2500, 1234567));
  const UniversalSetup& u = engine.Aux().Universal;
  // -2500 / 1000 drops the fraction and gives -2; rounding down would give -3. In the same way
  // 1234567 becomes 1234.
  EXPECT_EQ(u.MeasureLow[0], -2);  // toward zero
  EXPECT_EQ(u.MeasureHigh[0], 4);
  EXPECT_EQ(u.MeasureLow[1], -1);
  EXPECT_EQ(u.DisplayHigh[3], 1234);
  EXPECT_EQ(u.InputType, (std::array<std::uint8_t, 4>{0, 1, 2, 5}));
  EXPECT_EQ(u.TcType[2], 6);
  // The four texts go straight to channels 0 to 3. No unit code was set here, unlike in the KD21
  // read.
  EXPECT_EQ(data.channels[0].UnitText, "mA");
  EXPECT_EQ(data.channels[1].AxisLabel, "V");
  EXPECT_EQ(data.channels[3].UnitText, "Hz");
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_TRUE(op.Has("aux", "Read OK."));
  EXPECT_EQ(state().PendingCommand, 0xA7);  // left as it was
  EXPECT_EQ(UniversalFormFrom(u, data).MeasureHigh[0], "4");
}

TEST_F(AuxSetupTest, UniversalReplyTooShortIsDroppedAndTheReadRepeated) {
  ConnectedAs(12, 4);
  engine.UniversalReadCommand();
  // One byte less than the 81 needed. A short reply here shows no failure text and ends nothing;
  // the timer keeps running and its next expiry repeats the request.
  Deliver(ReplyFrame(0xA7, 80, 1));
  EXPECT_TRUE(op.auxUpdates.empty());
  EXPECT_TRUE(timers.IsRunning(TimerId::Command));
  timers.Advance(1300);
  EXPECT_EQ(link.sent.size(), 2u);
  Deliver(Universal(0, 0));
  EXPECT_TRUE(op.Has("aux", "Read OK."));
}

TEST_F(AuxSetupTest, UniversalWriteGroupsTheFieldsInputByInput) {
  ConnectedAs(12, 4);
  UniversalForm form;
  form.InputType = {0, 2, 4, 5};
  form.TcType = {0, 6, 0, 1};
  // "x" and the empty field are sent as 0, and 40000 is held at 32767, the most a signed 16-bit
  // value holds.
  form.MeasureLow = {"4", "-200", "x", "0"};
  form.MeasureHigh = {"20", "1200", "", "40000"};
  form.DisplayLow = {"0", "-200", "0", "0"};
  form.DisplayHigh = {"100000", "1200", "0", "-1"};
  form.UnitSymbol = {"bar", "oC", "", "Hzzz"};
  engine.UniversalWriteCommand(form);
  ASSERT_EQ(link.sent.size(), 1u);
  const Bytes& f = LastSent();
  ASSERT_EQ(f.size(), 81u);
  EXPECT_EQ(f[14], 0xA4);
  // The write is ordered by input, not by kind as the reply is: 12 bytes each for type,
  // thermocouple type, three 16-bit values and a 32-bit upper display value, which is why 100000
  // fits there. Values go out as typed, 20 as 20, with no factor of a thousand. The total is 20 +
  // 1 + 12 + 4 * 12 = 81.
  EXPECT_EQ(DataOf(f),
            Concat({{0x01},
                    Text("baroC\0\0\0\0Hzz", 12),
                    {0, 0, 4, 0, 20, 0, 0, 0, 0xA0, 0x86, 0x01, 0x00},
                    {2, 6, 0x38, 0xFF, 0xB0, 0x04, 0x38, 0xFF, 0xB0, 0x04, 0, 0},
                    {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                    {5, 1, 0, 0, 0xFF, 0x7F, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}));
  EXPECT_EQ(data.channels[0].UnitText, "bar");
  // The text in memory is cut to three characters here, as in the frame.
  EXPECT_EQ(data.channels[3].AxisLabel, "Hzz");
  EXPECT_EQ(state().PendingCommand, 0xA5);
  // No command timer runs after this write, so an unanswered write is not repeated by it.
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));

  // Status 0 still ends the write as a success: this reply's status does not decide the result.
  Deliver(ReplyFrame(0xA5, 21, 0));
  EXPECT_TRUE(op.Has("aux", "Sync OK."));
  EXPECT_TRUE(Finished(Exchange::AuxWrite, true));
}

// ---- automatic reads after the configuration ------------------------------------------------

TEST_F(AuxSetupTest, ConfigurationRepliesStartTheAutomaticReads) {
  struct Case {
    int type;
    std::size_t configLength;
    bool firstReadPending;
    std::uint8_t expected;  // 0: nothing follows
  };
  // Type 21 goes on to its channel read after a reply of 98 bytes but not after one of 100. Type
  // 12 reads its inputs only while the first read is pending, and type 1 reads nothing even then.
  const Case cases[] = {
      {21, 98, false, 0x69}, {21, 100, false, 0},  {12, 101, true, 0xA6},
      {12, 101, false, 0},   {1, 101, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.configLength));
    test::EngineHarness h;
    Inside(h.engine).State().Connected = true;
    Inside(h.engine).State().LoggerType = c.type;
    Inside(h.engine).State().FirstReadPending = c.firstReadPending;
    h.data.identity.LoggerId = kId;
    h.data.ChannelCount = c.type == 21 ? 3 : 4;
    h.link.StartWorker();
    h.engine.ConfigRead();
    h.Deliver(ReplyFrame(0x54, c.configLength, 1));
    ASSERT_TRUE(h.op.Messages().empty());
    ASSERT_EQ(h.op.finished.front(), std::make_pair(Exchange::ConfigRead, true));
    if (c.expected == 0) {
      EXPECT_EQ(h.link.sent.size(), 1u);
      EXPECT_FALSE(h.engine.Aux().ReadOutstanding);
      continue;
    }
    ASSERT_EQ(h.link.sent.size(), 2u);
    EXPECT_EQ(h.link.sent[1], BuildFrame(kId, c.expected));
    EXPECT_TRUE(h.engine.Aux().ReadOutstanding);
    EXPECT_FALSE(Inside(h.engine).State().FirstReadPending);
    // A second configuration reply of type 12 does not read again.
    h.engine.ConfigRead();
    h.Deliver(ReplyFrame(0x54, c.configLength, 1));
    // Type 21 reads its channels after each configuration, which makes two requests of both kinds.
    // Type 12 stays at three because the first reply cleared FirstReadPending.
    EXPECT_EQ(h.link.sent.size(), c.type == 21 ? 4u : 3u);
  }
}

}  // namespace
}  // namespace datrel
