/*
 * Pins the byte layout of frames and the rules for accepting them. A frame is four leading marker
 * bytes, a ten-byte identity, a command, optional data, an XOR check code and four closing bytes,
 * twenty bytes without data. StageFrame writes it into a fixed buffer and BuildFrame returns the
 * same bytes as a vector. The later tests build replies with BuildFrame, damage them and pass them
 * to CheckCodeValid or SplitJoinedFrames.
 */
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace datrel {
namespace {

const LoggerIdBytes kId{'P', 'V', '6', '0', '8', '0', '0', '0', '0', '1'};

TEST(Frame, ConnectionRequestIsTheFixedTwentyBytes) {
  FrameBuffer tx;
  tx.bytes.fill(0xEE);  // staging must clear what an earlier frame left
  ASSERT_TRUE(StageFrame(tx, LoggerIdBytes{}, 0x51));
  // The check code is the XOR of identity, command and data. With a zero identity and no data it
  // equals the command, which is why 0x51 appears twice.
  const std::vector<std::uint8_t> expected{0x01, 0x16, 0x7B, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0x51, 0x51, 0x29, 0x7D, 0x7E, 0x04};
  EXPECT_EQ(std::vector<std::uint8_t>(tx.view().begin(), tx.view().end()), expected);
  EXPECT_EQ(tx.bytes[20], 0);
  EXPECT_EQ(tx.bytes[kFrameBufferSize - 1], 0);
}

TEST(Frame, ModeRequestCarriesXorOfIdentityCommandAndData) {
  FrameBuffer tx;
  const std::uint8_t mode[] = {2};
  ASSERT_TRUE(StageFrame(tx, kId, 0x57, mode));
  ASSERT_EQ(tx.length, 21u);
  // The one data byte sits at offset 15 and moves the check code to 16; without data the check
  // code itself is at 15.
  std::uint8_t x = 0x57 ^ 0x02;
  for (auto b : kId) x ^= b;
  EXPECT_EQ(tx.bytes[15], 0x02);
  EXPECT_EQ(tx.bytes[16], x);
  EXPECT_EQ(tx.bytes[17], 0x29);
  EXPECT_EQ(tx.bytes[20], 0x04);
  EXPECT_TRUE(CheckCodeValid(tx.view()));
  EXPECT_EQ(BuildFrame(kId, 0x57, mode), std::vector<std::uint8_t>(tx.view().begin(), tx.view().end()));
}

TEST(Frame, OversizedDataIsRefusedAndLeavesBufferEmpty) {
  FrameBuffer tx;
  // One byte more than fits beside the overhead. After pop_back the frame fills the buffer to its
  // last byte, which is still allowed.
  std::vector<std::uint8_t> data(kFrameBufferSize - kFrameOverhead + 1, 1);
  EXPECT_FALSE(StageFrame(tx, kId, 0x55, data));
  EXPECT_EQ(tx.length, 0u);
  data.pop_back();
  EXPECT_TRUE(StageFrame(tx, kId, 0x55, data));
  EXPECT_EQ(tx.length, kFrameBufferSize);
}

std::vector<std::uint8_t> ReplyOfLength(std::size_t n) {
  // n must be at least kFrameOverhead, or the unsigned subtraction wraps to a huge size.
  std::vector<std::uint8_t> data(n - kFrameOverhead);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return BuildFrame(kId, 0x54, data);
}

TEST(Frame, CheckCodeValidity) {
  struct Case {
    const char* name;
    std::size_t length;
    bool corrupt;  // flip the check code
    bool expected;
  };
  // The check code decides up to 200 bytes; a frame of 201 bytes or more passes even with a wrong
  // one. A true result therefore says nothing about the content of a long reply.
  const Case cases[] = {
      {"good 20", 20, false, true},    {"bad 20", 20, true, false},
      {"good 200", 200, false, true},  {"bad 200 is refused", 200, true, false},
      {"bad 201 is accepted", 201, true, true}, {"bad 1536 is accepted", 1536, true, true},
  };
  for (const Case& c : cases) {
    auto reply = ReplyOfLength(c.length);
    // The check code is the fifth byte from the end, before the four closing bytes.
    if (c.corrupt) reply[c.length - 5] ^= 0xFF;
    EXPECT_EQ(CheckCodeValid(reply), c.expected) << c.name;
  }
}

TEST(Frame, MarkersAreNotExamined) {
  auto reply = ReplyOfLength(22);
  reply[0] = 0xAA;
  reply[3] = 0x00;
  reply[21] = 0x55;
  EXPECT_TRUE(CheckCodeValid(reply));
}

TEST(Frame, TooShortToCarryACheckCode) {
  // An XOR over zeros is zero and would match a zero check code, so the refusal has to come from
  // the length.
  const std::uint8_t bytes[5] = {0, 0, 0, 0, 0};
  for (std::size_t n = 0; n <= 5; ++n) {
    EXPECT_FALSE(CheckCodeValid(std::span<const std::uint8_t>(bytes, n))) << n;
  }
}

TEST(Frame, JoinedRepliesSplitOnlyIntoWholeCheckedFrames) {
  const LoggerIdBytes id{'K', 'D', '2', '1', '0', '0', '0', '0', '0', '1'};
  const std::vector<std::uint8_t> data{1, 2, 3};
  const auto a = BuildFrame(id, 0x6A, data);
  const auto b = BuildFrame(id, 0x54);
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto badCheck = b;
  badCheck[badCheck.size() - 5] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t frames;
  };
  // Splitting is all or nothing: one bad check code, stray byte or short frame gives an empty
  // list. A single whole frame also gives none, as there is nothing to split.
  const Case cases[] = {
      {"two frames", join({a, b}), 2},
      {"three frames", join({b, a, b}), 3},
      {"one frame", a, 0},
      {"a frame with a wrong check code", join({a, badCheck}), 0},
      {"noise before the first", join({{0x00}, a, b}), 0},
      {"noise after the last", join({a, b, {0x00}}), 0},
      {"a frame cut short", join({a, {b.begin(), b.end() - 1}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frames = SplitJoinedFrames(c.bytes);
    ASSERT_EQ(frames.size(), c.frames);
    std::size_t at = 0;
    for (const auto& frame : frames) {
      // The frames are views into the input, not copies, so the input must outlive them. They
      // follow each other without gaps and together cover it to the end.
      EXPECT_EQ(frame.data(), c.bytes.data() + at);
      EXPECT_TRUE(CheckCodeValid(frame));
      at += frame.size();
    }
    if (c.frames > 0) {
      EXPECT_EQ(at, c.bytes.size());
    }
  }
}

TEST(Frame, AssignCutsAtBufferSize) {
  FrameBuffer rx;
  std::vector<std::uint8_t> big(kFrameBufferSize + 10, 9);
  // Unlike StageFrame, assign does not refuse what is too long; it keeps the first
  // kFrameBufferSize bytes.
  rx.assign(big);
  EXPECT_EQ(rx.length, kFrameBufferSize);
}

}  // namespace
}  // namespace datrel
