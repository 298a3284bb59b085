// The emulator's auxiliary setups against the PC side's own decoders and encoders: reply
// lengths, records set from the command line, writes taken and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/aux_setups.h"
#include "wire/frame.h"
#include "sim/command_line.h"
#include "sim/emulator.h"

namespace datrel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string_view>;

// A refused option is recorded as a failure and the default settings are used, so the empty
// optional is not dereferenced. EXPECT is needed here because a gtest ASSERT returns without a
// value and does not compile in a function that returns one.
Emulator Make(Args args) {
  const auto parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.commandLine) << parsed.error;
  return Emulator(parsed.commandLine ? parsed.commandLine->settings : EmulatorSettings{});
}

// Sends one request under the emulator's own id and joins the bytes of the Write actions it
// returns; other kinds of action are skipped. No answer gives an empty vector, so a caller that
// indexes the result relies on a reply having come.
Bytes Ask(Emulator& e, std::uint8_t command, const Bytes& data = {}) {
  Bytes out;
  for (const auto& a : e.Feed(BuildFrame(e.Settings().id, command, data), 19200)) {
    if (const auto* w = std::get_if<Write>(&a)) out.insert(out.end(), w->bytes.begin(), w->bytes.end());
  }
  return out;
}

TEST(SimAux, ReadRepliesHaveTheLengthsAndFieldsThePcSideReads) {
  Emulator e = Make({"--profile", "kd50", "--aux", "Gsm.Interval=120", "--aux",
                     "Gsm.Phone[2]=5550100", "--aux", "Gprs.Ip=192.168.1.20", "--aux",
                     "Gprs.Text[1]=second", "--aux", "Kd21.Unit[1]=Hz", "--aux",
                     "Kd21.MultiplierX10000=25000", "--aux", "Kd22.MeasureLow[0]=-4000"});
  struct Case {
    std::uint8_t request;
    Bytes data;
    std::size_t length;
  };
  // Each row is a request code, its data and the full length of the reply frame. Only 0x8A carries
  // a data byte.
  const Case cases[] = {{0x8A, {0x01}, 84}, {0x8E, {}, 72}, {0x84, {}, 85},
                        {0x69, {}, 55},     {0xA6, {}, 81}};
  for (const Case& c : cases) {
    // The length is asserted first because byte 14 is read next. That byte holds the command of
    // the reply, one above the request: 0x8A is answered with 0x8B.
    const Bytes reply = Ask(e, c.request, c.data);
    ASSERT_EQ(reply.size(), c.length) << int(c.request);
    EXPECT_EQ(reply[14], c.request + 1);
    EXPECT_TRUE(CheckCodeValid(reply));
  }
  GsmSetup gsm;
  ASSERT_EQ(ParseGsmReply(Ask(e, 0x8A, {0x01}), gsm), AuxReply::Ok);
  EXPECT_EQ(gsm.AlarmInterval, 120);
  EXPECT_EQ(gsm.PhoneNumber[2], "5550100");
  GprsSetup gprs;
  ASSERT_EQ(ParseGprsReply(Ask(e, 0x8E), gprs), AuxReply::Ok);
  EXPECT_EQ(gprs.RemoteIp, "192.168.1.20");
  // Without Gprs.Long=1 the reply has the short form, 72 bytes rather than 85.
  EXPECT_FALSE(gprs.GprsLongForm);
  // The texts come in a reply of their own, and this second parser adds them to the same setup
  // object.
  ASSERT_EQ(ParseGprsTextReply(Ask(e, 0x84), gprs), AuxReply::Ok);
  EXPECT_EQ(gprs.GprsText[1], "second");
  CurrentInputSetup kd21;
  UserUnitTexts units;
  ASSERT_EQ(ParseChannelsReply(Ask(e, 0x69), kd21, units), AuxReply::Ok);
  EXPECT_EQ(units[1], "Hz");
  // The option gives the multiplier in ten-thousandths: 25000 reads back as 2.5.
  EXPECT_FLOAT_EQ(kd21.Multiplier, 2.5f);
  UniversalSetup va;
  LogDataSet data;
  ASSERT_EQ(ParseUniversalReply(Ask(e, 0xA6), va, data), AuxReply::Ok);
  // The option gives this value in thousandths: -4000 reads back as -4.
  EXPECT_EQ(va.MeasureLow[0], -4);
}

TEST(SimAux, StatusesAndTheLongGprsFormComeFromTheCommandLine) {
  Emulator e = Make({"--aux", "Gprs.Long=1", "--aux-read-status", "0", "--aux-write-status", "3"});
  const Bytes read = Ask(e, 0x8E);
  EXPECT_EQ(read.size(), 85u);
  // Byte 15 of a reply is the status. The option sets it to 0 here, yet the reply still has its
  // full long-form length.
  EXPECT_EQ(read[15], 0);
  const Bytes write = Ask(e, 0x80, Bytes(64, 0x01));
  EXPECT_EQ(write.size(), 21u);
  EXPECT_EQ(write[15], 3);
}

TEST(SimAux, WritesAreTakenAndReadBackAndWrongSizesRefused) {
  Emulator e = Make({"--profile", "kd21"});
  GsmSetup gsm;
  // The empty number in the middle must come back at its own index, not be closed up. NumberCount
  // is 2, for the two slots in use.
  gsm.PhoneNumber = {"1", "", "333"};
  gsm.NumberCount = 2;
  gsm.AlarmInterval = 75;
  EXPECT_EQ(Ask(e, 0x80, GsmWriteData(gsm))[15], 1);
  GsmSetup back;
  ASSERT_EQ(ParseGsmReply(Ask(e, 0x8A, {0x01}), back), AuxReply::Ok);
  EXPECT_EQ(back.PhoneNumber, gsm.PhoneNumber);
  EXPECT_EQ(back.AlarmInterval, 75);
  // The count is checked in the emulator's stored setup rather than in the parsed reply.
  EXPECT_EQ(e.Aux().gsmCount, 2);

  GprsSetup gprs;
  gprs.GprsLongForm = true;
  // 32 characters, sent in the long form, must come back uncut.
  gprs.RemoteIp = std::string(32, 'h');
  gprs.RemotePort = "80";
  gprs.Apn = "apn";
  EXPECT_EQ(Ask(e, 0x8C, GprsWriteData(gprs))[15], 1);
  GprsSetup gprsBack;
  ASSERT_EQ(ParseGprsReply(Ask(e, 0x8E), gprsBack), AuxReply::Ok);
  EXPECT_TRUE(gprsBack.GprsLongForm);
  EXPECT_EQ(gprsBack.RemoteIp, gprs.RemoteIp);

  CurrentInputSetup kd21;
  kd21.CurrentLow = {4, 0};
  // A negative value shows that the sign survives both the encoder and the decoder.
  kd21.DisplayHigh = {-300, 900};
  kd21.WorkMode = 1;
  kd21.Multiplier = 0.5f;
  const UserUnitTexts units{"mA", "Hz", "rpm"};
  EXPECT_EQ(Ask(e, 0x6D, ChannelsWriteData(kd21, units))[15], 1);
  CurrentInputSetup kd21Back;
  UserUnitTexts unitsBack;
  ASSERT_EQ(ParseChannelsReply(Ask(e, 0x69), kd21Back, unitsBack), AuxReply::Ok);
  EXPECT_EQ(kd21Back.DisplayHigh, kd21.DisplayHigh);
  EXPECT_EQ(kd21Back.WorkMode, 1);
  EXPECT_EQ(unitsBack, units);
  EXPECT_FLOAT_EQ(kd21Back.Multiplier, 0.5f);

  // A frame of a size no form has changes nothing.
  const Bytes refused = Ask(e, 0x6D, Bytes(20, 0x01));
  // Status 0 reports the refusal, where the accepted writes above gave 1. The unit text from the
  // earlier write must still be there afterwards.
  EXPECT_EQ(refused[15], 0);
  EXPECT_EQ(e.Aux().units[2], "rpm");
}

TEST(SimAux, BadAuxOptionsAreRefusedWithTheirReason) {
  // Index 3 is the first one past the three phone numbers. Each case pairs one faulty option with
  // a part of the reason expected in the error.
  const std::pair<Args, const char*> cases[] = {
      {{"--aux", "Gsm.Phone[3]=1"}, "needs an index below 3"},
      {{"--aux", "Kd21.Unit[0]=mbar"}, "value does not fit"},
      {{"--aux", "Gsm.Interval=70000"}, "value does not fit"},
      {{"--aux", "Nope=1"}, "unknown field"},
      {{"--aux", "Gsm.Interval[0]=1"}, "takes no index"},
  };
  for (const auto& [args, why] : cases) {
    const auto parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.commandLine);
    EXPECT_NE(parsed.error.find(why), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace datrel::sim
