/*
 * Builds calibration and adjustment frames and checks them byte by byte, then feeds replies to the
 * parser and checks the resulting table. The helpers keep two views of one data set: Table gives
 * the floats, Block the little-endian words those floats must become, so encoding and decoding are
 * tested against the same numbers. In a write, the logger id is at bytes 4 to 13, the command at
 * 14, the counts at 16 and 17, and 20-byte channel blocks start at 18, followed by a check byte
 * and four closing bytes.
 */
#include "config/calibration.h"

#include <gtest/gtest.h>

#include <vector>

namespace datrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

const LoggerIdBytes kId{'K', 'D', '1', '0', '0', '0', '0', '0', '4', '2'};

// Takes the half-open range from..to, so Slice(tx, 4, 14) is the ten id bytes. The range is not
// checked here.
Bytes Slice(const FrameBuffer& tx, std::size_t from, std::size_t to) {
  return Bytes(tx.bytes.begin() + from, tx.bytes.begin() + to);
}

// Low byte first. The cast wraps negatives modulo 65536: -12 becomes 0xFFF4 and is returned as F4
// FF.
Bytes Word(int v) {
  const auto u = static_cast<std::uint16_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
}

// Channel c, point p: STD (c+1)·10 + p + 0.5 and Meter −(STD), so words are ±((c+1)·100 + p·10 + 5).
CalibrationTable Table(std::uint8_t channels, std::uint8_t points) {
  CalibrationTable t;
  t.CalChannelCount = channels;
  t.CalPointCount = points;
  // All channels and points are filled whatever counts were passed in, so a test can claim 9
  // channels or 4 points and still have known values in each slot.
  for (std::size_t c = 0; c < kCalChannels; ++c) {
    for (std::size_t p = 0; p < kCalPoints; ++p) {
      const float v = static_cast<float>((c + 1) * 10 + p) + 0.5f;
      t.CalPoint[c][p] = {v, -v};
    }
  }
  return t;
}

// The wire form of one channel of Table: standard word, then meter word, for each point. Channel 0
// starts with 105 and -105, that is 69 00 97 FF.
Bytes Block(std::size_t c) {
  Bytes b;
  for (std::size_t p = 0; p < kCalPoints; ++p) {
    const int w = static_cast<int>((c + 1) * 100 + p * 10 + 5);
    for (const Bytes& x : {Word(w), Word(-w)}) b.insert(b.end(), x.begin(), x.end());
  }
  return b;
}

TEST(Calibration, WordIsTenTimesTheTextTruncated) {
  struct Case {
    const char* text;
    std::int16_t expected;
  };
  // Truncation goes toward zero: -1.25 gives -12.5 and then -12, not -13. Results outside 16 bits
  // stop at the nearest limit, so -3276.9, which would be -32769, gives -32768. Text that is not a
  // number gives 0.
  const Case cases[] = {
      {"-1.25", -12}, {"12.34", 123}, {"0.7", 7},        {"  7.5", 75},     {"-0.05", 0},
      {"abc", 0},     {"", 0},        {"Undefined", 0},  {"3276.7", 32767}, {"1e9", 32767},
      {"-1e9", -32768}, {"-3276.9", -32768}, {"1e-999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalibrationWord(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(Calibration, PointCountChoice) {
  EXPECT_EQ(CalibrationPointCount("2"), 2);
  EXPECT_EQ(CalibrationPointCount("5"), 5);
  EXPECT_EQ(CalibrationPointCount("Undefined"), 6);
}

TEST(Calibration, ReadRequest) {
  FrameBuffer tx;
  ASSERT_TRUE(BuildCalibrationRead(kId, tx));
  ASSERT_EQ(tx.length, 20u);
  EXPECT_EQ(tx.bytes[14], 0x10);
  EXPECT_TRUE(CheckCodeValid(tx.view()));
}

// The check byte sits at 18 + 20 × blocks, so two channels put it at 58 and make the frame 63
// bytes long. With zero channels one block is still sent, although the count byte says 0.
TEST(Calibration, WriteCarriesOneBlockPerChannel) {
  struct Case {
    std::uint8_t channels;
    std::uint8_t sentCount;
    std::size_t blocks;
    std::size_t checkAt;
  };
  const Case cases[] = {
      {0, 0, 1, 38}, {1, 1, 1, 38}, {2, 2, 2, 58}, {3, 3, 3, 78}, {4, 4, 4, 98},
      {9, 4, 4, 98},  // the table has four channels; never more blocks than that
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.channels) << " channels");
    FrameBuffer tx;
    // A nonzero fill makes untouched bytes visible. The last check in the loop relies on it: the
    // byte just past the frame must have been set to 0 by the builder.
    tx.bytes.fill(0xEE);
    ASSERT_TRUE(BuildCalibrationWrite(kId, Table(c.channels, 6), tx));
    ASSERT_EQ(tx.length, c.checkAt + 5);
    EXPECT_EQ(Slice(tx, 4, 14), Bytes(kId.begin(), kId.end()));
    EXPECT_EQ(Slice(tx, 14, 18), (Bytes{0x12, 0x01, c.sentCount, 6}));
    for (std::size_t b = 0; b < c.blocks; ++b) {
      EXPECT_EQ(Slice(tx, 18 + 20 * b, 38 + 20 * b), Block(b)) << "block " << b;
    }
    EXPECT_EQ(Slice(tx, c.checkAt + 1, c.checkAt + 5), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
    EXPECT_TRUE(CheckCodeValid(tx.view()));
    EXPECT_EQ(tx.bytes[tx.length], 0);
  }
}

TEST(Calibration, WriteTruncatesTowardZero) {
  CalibrationTable t = Table(1, 2);
  // 0.7f is slightly less than 0.7, so its exact product with 10 would truncate to 6. Getting 7
  // depends on the product being rounded to float precision before truncation.
  t.CalPoint[0][0] = {-1.25f, 0.7f};
  FrameBuffer tx;
  ASSERT_TRUE(BuildCalibrationWrite(kId, t, tx));
  EXPECT_EQ(Slice(tx, 18, 22), (Bytes{0xF4, 0xFF, 0x07, 0x00}));  // -12, 7
}

TEST(Adjustment, TwelveWordsIn45Bytes) {
  LoggerIdentity identity;
  std::copy(kId.begin(), kId.end(), identity.LoggerId.begin());
  LoggerConfig config(identity);
  // Both bytes of each of these words are equal, so they cannot reveal a swapped byte order. The
  // -100 in the last entry does: its low 16 bits are 0xFF9C and must be sent as 9C FF.
  for (std::size_t i = 0; i < kAdjustWords; ++i) config.AdjustTable[i] = 0x0101 * (i + 1);
  config.AdjustTable[11] = static_cast<std::uint32_t>(-100);  // a negative adjustment ×10
  FrameBuffer tx;
  ASSERT_TRUE(BuildAdjustmentWrite(config, tx));
  ASSERT_EQ(tx.length, 45u);
  EXPECT_EQ(Slice(tx, 4, 14), Bytes(kId.begin(), kId.end()));
  EXPECT_EQ(Slice(tx, 14, 16), (Bytes{0x12, 0x01}));
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(Slice(tx, 16 + 2 * i, 18 + 2 * i), Word(static_cast<int>(0x0101 * (i + 1))));
  }
  EXPECT_EQ(Slice(tx, 38, 40), (Bytes{0x9C, 0xFF}));
  EXPECT_EQ(Slice(tx, 41, 45), (Bytes{0x29, 0x7D, 0x7E, 0x04}));
  EXPECT_TRUE(CheckCodeValid(tx.view()));
}

// The claimed channel count is separate from the number of blocks really appended, so a test can
// make the two disagree.
Bytes ReplyData(std::uint8_t claimed, std::size_t blocks, std::uint8_t points) {
  Bytes d{0x01, claimed, points};
  for (std::size_t b = 0; b < blocks; ++b) {
    const Bytes block = Block(b);
    d.insert(d.end(), block.begin(), block.end());
  }
  return d;
}

TEST(CalibrationReply, DecodesChannelsItCarries) {
  CalibrationTable table;
  // A marker in the fourth channel, which the three-block reply must leave alone.
  table.CalPoint[3][4] = {99.0f, 98.0f};
  const Bytes reply = BuildFrame(kId, 0x11, ReplyData(3, 3, 4));
  ASSERT_TRUE(ParseCalibrationReply(reply, table));
  EXPECT_EQ(table.CalChannelCount, 3);
  EXPECT_EQ(table.CalPointCount, 4);
  const CalibrationTable want = Table(3, 4);
  for (std::size_t c = 0; c < 3; ++c) {
    // Five points are compared although the reply's point count is 4: a block has a fixed size,
    // and its unused points are decoded too.
    for (std::size_t p = 0; p < kCalPoints; ++p) {
      EXPECT_FLOAT_EQ(table.CalPoint[c][p].standard, want.CalPoint[c][p].standard);
      EXPECT_FLOAT_EQ(table.CalPoint[c][p].meter, want.CalPoint[c][p].meter);
    }
  }
  EXPECT_FLOAT_EQ(table.CalPoint[3][4].standard, 99.0f);  // a channel it does not carry
}

TEST(CalibrationReply, RefusesWhatIsNotLaidOutLikeTheWrite) {
  struct Case {
    const char* label;
    Bytes reply;
  };
  Bytes badCheck = BuildFrame(kId, 0x11, ReplyData(1, 1, 2));
  // With one block the check byte is at 18 + 20 = 38.
  badCheck[38] ^= 0xFF;
  Bytes notMarked = ReplyData(1, 1, 2);
  notMarked[0] = 0x00;
  const Case cases[] = {
      {"claims more channels than it carries", BuildFrame(kId, 0x11, ReplyData(3, 2, 2))},
      {"claims fewer channels than it carries", BuildFrame(kId, 0x11, ReplyData(1, 2, 2))},
      {"no channels", BuildFrame(kId, 0x11, ReplyData(0, 0, 2))},
      {"five channels", BuildFrame(kId, 0x11, ReplyData(5, 5, 2))},
      {"another command", BuildFrame(kId, 0x13, ReplyData(1, 1, 2))},
      {"status not 01", BuildFrame(kId, 0x11, notMarked)},
      {"wrong check code", badCheck},
      {"too short for a head", Bytes{0x01, 0x16, 0x7B}},
  };
  for (const Case& c : cases) {
    // The counts 2 and 5 differ from those in the replies below, so a parser that stored a count
    // before refusing the reply would be caught.
    CalibrationTable table = Table(2, 5);
    const CalibrationTable before = table;
    EXPECT_FALSE(ParseCalibrationReply(c.reply, table)) << c.label;
    EXPECT_EQ(table.CalChannelCount, before.CalChannelCount) << c.label;
    EXPECT_EQ(table.CalPointCount, before.CalPointCount) << c.label;
    EXPECT_EQ(table.CalPoint[0][0].standard, before.CalPoint[0][0].standard) << c.label;
  }
}

TEST(CalibrationReply, ReadsBackWhatTheWriteSends) {
  FrameBuffer tx;
  ASSERT_TRUE(BuildCalibrationWrite(kId, Table(4, 5), tx));
  Bytes reply(tx.view().begin(), tx.view().end());
  reply[14] = 0x11;
  // Byte 14 changed by 0x12 ^ 0x11 = 0x03, and the check byte, at 98 for four blocks, has to
  // change by the same XOR.
  reply[98] ^= 0x12 ^ 0x11;  // keep the check code right for the new command
  CalibrationTable table;
  ASSERT_TRUE(ParseCalibrationReply(reply, table));
  EXPECT_EQ(table.CalChannelCount, 4);
  EXPECT_FLOAT_EQ(table.CalPoint[3][4].meter, -44.5f);
}

}  // namespace
}  // namespace datrel
