/*
 * Checks how a picture of 32-bit pixels becomes a 16-bit BMP file with five bits per colour. The
 * tests follow the data from file name and size arithmetic through the encoded bytes to the file
 * on disk. Encoding is checked in memory byte by byte, so the disk test only compares the size and
 * looks at what a failed write reports.
 */
#include "views/bmp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace datrel {
namespace {

// Reads a little-endian value. The top byte is cast before its shift because a byte of 128 or more
// moved up by 24 would not fit a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(BmpPathWithEnding, AppendsUnlessItEndsInLowerCaseBmp) {
  struct Case {
    const char* typed;
    const char* want;
  };
  // The comparison is case-sensitive, so "graph.BMP" gets a second ending, and a bare ".bmp"
  // counts as a name without one.
  const Case cases[] = {
      {"graph.bmp", "graph.bmp"},     {"graph.BMP", "graph.BMP.bmp"}, {"a.b", "a.b.bmp"},
      {".bmp", ".bmp.bmp"},           {"a.bmp", "a.bmp"},             {"graph", "graph.bmp"},
      {"/tmp/x/graph.bmp", "/tmp/x/graph.bmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(BmpPathWithEnding(c.typed), c.want) << c.typed;
}

TEST(BmpSizes, RowsArePaddedToFourBytes) {
  // 801 pixels of two bytes are 1602 bytes, padded to 1604; 600 such rows give 962400, after 54
  // bytes of headers.
  EXPECT_EQ(BmpRowSize(801), 1604u);
  EXPECT_EQ(BmpFileSize(801, 600), 54u + 962400u);
  EXPECT_EQ(BmpRowSize(800), 1600u);
  EXPECT_EQ(BmpRowSize(1), 4u);
  EXPECT_EQ(BmpRowSize(2), 4u);
  EXPECT_EQ(BmpRowSize(3), 8u);
}

TEST(EncodeBmp555, HeaderAndBottomUpPixels) {
  // 3 x 2: top row red, green, blue; bottom row white, black, grey.
  const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x12345678,
                                             0xFFFFFFFF, 0xFF000000, 0xFF808080, 0x0};
  // The stride of 4 exceeds the width of 3, so the fourth value of each row must be skipped;
  // 0x12345678 would show up in the output if it were not.
  const PixelsRgb32 picture{3, 2, 4, pixels};
  const std::vector<std::uint8_t> bmp = EncodeBmp555(picture);
  ASSERT_EQ(bmp.size(), 54u + 2 * 8);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp, 2), 70u);
  EXPECT_EQ(Le32(bmp, 6), 0u);
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 3u);
  EXPECT_EQ(Le32(bmp, 22), 2u);
  EXPECT_EQ(Le16(bmp, 26), 1u);
  EXPECT_EQ(Le16(bmp, 28), 16u);
  for (std::size_t at = 30; at < 54; ++at) EXPECT_EQ(bmp[at], 0) << at;
  // First stored row is the picture's bottom row.
  EXPECT_EQ(Le16(bmp, 54), 0x7FFF);
  EXPECT_EQ(Le16(bmp, 56), 0x0000);
  // Grey 0x80 is 128, and dropping the low three bits leaves 16 for each colour.
  EXPECT_EQ(Le16(bmp, 58), (16 << 10) | (16 << 5) | 16);
  EXPECT_EQ(Le16(bmp, 60), 0u);  // padding
  EXPECT_EQ(Le16(bmp, 62), 0x7C00);
  EXPECT_EQ(Le16(bmp, 64), 0x03E0);
  EXPECT_EQ(Le16(bmp, 66), 0x001F);
  EXPECT_EQ(Le16(bmp, 68), 0u);
}

TEST(EncodeBmp555, RefusesPicturesWithoutEnoughPixels) {
  const std::vector<std::uint32_t> pixels(5, 0);
  // Two rows of 3 need 6 pixels, but there are 5.
  EXPECT_TRUE(EncodeBmp555({3, 2, 3, pixels}).empty());
  EXPECT_TRUE(EncodeBmp555({0, 2, 3, pixels}).empty());
  EXPECT_TRUE(EncodeBmp555({3, 1, 2, pixels}).empty());  // stride shorter than a row
  EXPECT_EQ(EncodeBmp555({3, 1, 3, pixels}).size(), 62u);
}

TEST(WriteBmp555File, WritesTheFileAndReportsAFolderThatIsMissing) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::string folder = ::testing::TempDir() + "datrel-bmp-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::vector<std::uint32_t> pixels(801 * 600, 0xFFFFFFFF);
  const PixelsRgb32 picture{801, 600, 801, pixels};
  const std::string path = folder + "/graph.bmp";
  const BmpWriteResult ok = WriteBmp555File(path, picture);
  ASSERT_TRUE(ok.ok()) << ok.text();
  EXPECT_EQ(std::filesystem::file_size(path), 54u + 962400u);

  const BmpWriteResult failed = WriteBmp555File(folder + "/missing/graph.bmp", picture);
  EXPECT_FALSE(failed.ok());
  // The message has to name the file, so that a user can tell which save failed.
  EXPECT_NE(failed.text().find("graph.bmp"), std::string::npos) << failed.text();
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing/graph.bmp"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace datrel
