/*
 * Checks that ReadRegularFile reads a regular file, directly or through a link, and turns down a
 * FIFO, a folder, a device and a missing name. One table of paths runs through the same steps,
 * with a helper beside each read that tells whether the open had to wait.
 */
#include "base/regular_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fifo_rescue.h"
#include "tests/temp_folder.h"

namespace datrel {
namespace {

namespace fs = std::filesystem;

TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingElseIsWaitedFor) {
  const test::TempFolder folder("datrel-regular");
  ASSERT_FALSE(folder.path().empty());
  std::ofstream(folder / "log.dtrl", std::ios::binary) << "0123456789";
  // Nobody holds the writing end, so a plain blocking open for reading would wait here forever.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_directory(folder / "folder");
  fs::create_symlink("log.dtrl", folder / "link");
  const struct {
    fs::path path;
    bool opens;
    bool notRegular;
    int error;
    std::string problem;
  } cases[] = {
      {folder / "log.dtrl", true, false, 0, ""},
      {folder / "link", true, false, 0, ""},  // a link to a file reads that file
      {folder / "fifo", false, true, 0, "is not a regular file"},
      {folder / "folder", false, true, 0, "is not a regular file"},
      {"/dev/null", false, true, 0, "is not a regular file"},
      {folder / "missing", false, false, ENOENT, std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    test::FifoRescue rescue(c.path, test::FifoRescue::Side::Reader);
    // The byte put in beforehand shows that a refused read empties the buffer.
    std::vector<std::uint8_t> bytes{1};
    const RegularFile file = ReadRegularFile(c.path, bytes, 4);
    EXPECT_FALSE(rescue.Finish()) << c.path << ": the open waited";
    EXPECT_EQ(file.ok(), c.opens) << c.path;
    EXPECT_EQ(file.notRegular, c.notRegular) << c.path;
    EXPECT_EQ(file.error, c.error) << c.path;
    if (c.opens) {
      // The size is that of the whole file, though only 4 of its 10 bytes were asked for.
      EXPECT_EQ(file.size, 10u);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");  // at most maxBytes
    } else {
      EXPECT_EQ(file.Problem(), c.problem) << c.path;
      EXPECT_TRUE(bytes.empty());
    }
  }
}

}  // namespace
}  // namespace datrel
