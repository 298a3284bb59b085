/*
 * Tests how log files are named, saved, listed, renamed and deleted below a log root. The plain
 * TEST cases check the name and text rules on strings, while the LogFolderTest cases work on real
 * files in a fresh temp folder. For a save, FillLog builds a log in memory, the save function
 * picks a name and passes the full path to a callback supplied by the test, and the test then
 * checks the result, the current-file record and often the folder itself. Failures carry a kind, a
 * text and a detail, which are checked separately because they serve different purposes.
 */
#include "logdata/log_naming.h"

#include <gtest/gtest.h>

#include "logdata/log_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace datrel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Turns text into the fixed 10-byte serial number. The array starts zeroed, so "12345" becomes
// five digits and five NUL bytes, and text beyond ten bytes is cut off.
std::array<std::uint8_t, 10> Id(std::string_view text) {
  std::array<std::uint8_t, 10> id{};
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), id.size()), id.begin());
  return id;
}

// Replaces the rows of the log with one row per entry in `times`, in the given order, so the last
// entry is the last sample. An empty list leaves a log without rows. The function must return void
// because ASSERT_TRUE returns from it on failure; that ends only this helper, not the calling
// test.
void FillLog(LogDataSet& log, std::string_view serial, std::vector<std::string> times) {
  log.identity.LoggerId = Id(serial);
  log.ChannelCount = 1;
  // Lets a test fill the same log twice: a refill with two times after one with a single time
  // gives 2 rows, not 3.
  log.ClearRows();
  const float value = 21.5f;
  // The span covers the single float above, which matches the ChannelCount of 1.
  for (const std::string& t : times) ASSERT_TRUE(log.AppendRow(t, std::span(&value, 1)));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The default-constructed iterator marks the end of the stream. A file that cannot be opened
  // reads as an empty string, so a comparison with real content still fails.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content of an existing file. The parent folder must exist already, since
// opening a stream for writing creates no folders and a failed open is not reported here.
void WriteFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A temp folder with LogRoot = <temp>/root/ (ending with '/').
class LogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place with a unique suffix, so the pattern has to
    // be a writable string. The finished folder name is then read back from the same string.
    std::string pattern = (fs::temp_directory_path() / "datrel-naming-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    temp_ = pattern;
    // Only the path is set; the root folder itself is not created. Tests can therefore start with
    // a missing root, a missing log folder, or a plain file in place of either.
    root_ = (temp_ / "root").string() + "/";
  }
  void TearDown() override { fs::remove_all(temp_); }

  fs::path Folder() const { return fs::path(root_) / "Logfiles"; }
  void MakeFolder() const { fs::create_directories(Folder()); }
  // Needs MakeFolder first, because WriteFile does not create the log folder. The default content
  // is no log at all, which is enough for tests that go by names only.
  void Touch(const std::string& name, std::string_view content = "x") const {
    WriteFile(Folder() / name, content);
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    // Directory iteration has no defined order, hence the sort below, which lets callers compare
    // with a list in byte order. Subfolders would be included, and a missing folder throws.
    for (const auto& e : fs::directory_iterator(Folder())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every name anywhere below the temp folder, to see that nothing escaped the log folder.
  std::vector<std::string> AllPaths() const {
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(temp_)) {
      // Paths are taken relative to the temp folder so that expected lists do not depend on its
      // random suffix. Folders are listed as well as files.
      paths.push_back(fs::relative(e.path(), temp_).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  fs::path temp_;
  std::string root_;
};

// ---------------------------------------------------------------------------------------------
// Standard name

TEST(StandardLogName, NamesFromSerialAndLastSampleTime) {
  struct Case {
    std::string serial;
    std::string time;
    LogNameKind kind;
    std::string name;
  };
  // The time is cut by position: "20180101093059" gives the date "20180101" and the time "0930",
  // and the final "59" is dropped. A converted log gets "_C" before the ending. The serial number
  // is text, so the leading zeros of "0000000001" stay.
  const Case cases[] = {
      // Seconds are not part of the name.
      {"1234567890", "20180101093059", LogNameKind::Downloaded, "1234567890_20180101_0930.dtrl"},
      {"1234567890", "20180101093000", LogNameKind::Downloaded, "1234567890_20180101_0930.dtrl"},
      {"1234567890", "20180101093059", LogNameKind::Converted, "1234567890_20180101_0930_C.dtrl"},
      {"A1B2C3D4E5", "20231231235959", LogNameKind::Downloaded, "A1B2C3D4E5_20231231_2359.dtrl"},
      {"0000000001", "19991231000001", LogNameKind::Converted, "0000000001_19991231_0000_C.dtrl"},
      // Serial numbers padded with spaces keep them.
      {"12345     ", "20180101093059", LogNameKind::Downloaded, "12345     _20180101_0930.dtrl"},
  };
  for (const Case& c : cases) {
    const Result<std::string> name = StandardLogName(Id(c.serial), c.time, c.kind);
    ASSERT_TRUE(name) << c.serial << " " << c.time;
    EXPECT_EQ(*name, c.name) << c.serial << " " << c.time;
  }
}

TEST(StandardLogName, UsesTheLastRowOfTheLog) {
  LogDataSet log;
  // The three rows fall in the minutes 0900, 0915 and 0930, so a name built from any row but the
  // last would show a different time.
  FillLog(log, "1234567890", {"20180101090000", "20180101091500", "20180101093059"});
  EXPECT_EQ(*StandardLogName(log, LogNameKind::Downloaded), "1234567890_20180101_0930.dtrl");
  EXPECT_EQ(*StandardLogName(log, LogNameKind::Converted), "1234567890_20180101_0930_C.dtrl");
}

// The two failures have different kinds: a log with no rows is Refused, while a time text that is
// too short is a Format failure.
TEST(StandardLogName, NothingWithoutALastSample) {
  LogDataSet log;
  FillLog(log, "1234567890", {});
  const Result<std::string> noRows = StandardLogName(log, LogNameKind::Downloaded);
  ASSERT_FALSE(noRows);
  EXPECT_EQ(noRows.failure().kind, FailureKind::Refused);
  // Eleven characters end after the first digit of the minute; the name needs twelve.
  const Result<std::string> shortTime = StandardLogName(Id("1234567890"), "20180101093", LogNameKind::Downloaded);
  ASSERT_FALSE(shortTime);
  EXPECT_EQ(shortTime.failure().kind, FailureKind::Format);
}

TEST(StandardLogName, HostileSerialNumbersStayOneNameInTheFolder) {
  struct Case {
    std::string serial;  // exactly the 10 bytes from the logger
    std::string name;
  };
  // Replacement is byte for byte, so the cleaned serial keeps its length of ten: "../../etc" plus
  // a NUL becomes six dashes, "etc" and one dash. The s suffix on the literals keeps the embedded
  // NUL bytes, which a plain C string would end at.
  const Case cases[] = {
      {"../../etc\0"s, "------etc-_20180101_0930.dtrl"},
      {"/etc/passw"s, "-etc-passw_20180101_0930.dtrl"},
      {"12345\0\0\0\0\0"s, "12345-----_20180101_0930.dtrl"},  // short serial, NUL padded
      {"\0\0\0\0\0\0\0\0\0\0"s, "----------_20180101_0930.dtrl"},
      {".hidden123"s, "-hidden123_20180101_0930.dtrl"},
      {".........."s, "----------_20180101_0930.dtrl"},
      {"AB_CD12345"s, "AB-CD12345_20180101_0930.dtrl"},  // the group is the whole serial
      {"12.dtrl_C."s, "12-dtrl-C-_20180101_0930.dtrl"},
      {"\x01\x1f\x7f\xff\x80\n\r\t a"s, "-------- a_20180101_0930.dtrl"},
      {"a\\b:c*d?e\""s, "a-b-c-d-e-_20180101_0930.dtrl"},
      {"<x>|y\0abcd"s, "-x--y-abcd_20180101_0930.dtrl"},
  };
  for (const Case& c : cases) {
    // Guards the table itself: Id would silently cut or pad a serial of the wrong length, and the
    // case would then test other bytes than it shows.
    ASSERT_EQ(c.serial.size(), 10u);
    const auto name = StandardLogName(Id(c.serial), "20180101093059", LogNameKind::Downloaded);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, c.name);
    // A cleaned name must still be accepted by the file list, or the saved log could not be found
    // there.
    EXPECT_TRUE(IsListedName(*name)) << *name;
  }
}

TEST(StandardLogName, EveryByteGivesASafeName) {
  for (int b = 0; b < 256; ++b) {
    std::array<std::uint8_t, 10> id;
    id.fill(static_cast<std::uint8_t>(b));
    // The time is filled with the same byte as the serial, so the date and time parts have to be
    // cleaned too. There is no check for digits: 14 bytes of any value still give a name.
    const std::string time(14, static_cast<char>(b));
    const auto name = StandardLogName(id, time, LogNameKind::Downloaded);
    ASSERT_TRUE(name);
    SCOPED_TRACE(b);
    // Serial, '_', date, '_', hour and minute, ".dtrl": 29 characters. A fixed length shows that
    // bytes are replaced, not removed or escaped.
    EXPECT_EQ(name->size(), 10u + 1 + 8 + 1 + 4 + 5);
    EXPECT_EQ(name->find('/'), std::string::npos);
    EXPECT_EQ(name->find('\0'), std::string::npos);
    EXPECT_EQ(name->find(".."), std::string::npos);
    EXPECT_NE(name->front(), '.');
    EXPECT_EQ(name->find('_'), 10u);  // the group is exactly the serial number
    EXPECT_TRUE(name->ends_with(".dtrl"));
    // Holds for the byte 'C' as well: that name ends in "_CCCC.dtrl", so a downloaded log cannot
    // pass for a converted one.
    EXPECT_FALSE(name->ends_with("_C.dtrl"));
    EXPECT_TRUE(std::all_of(name->begin(), name->end(),
                            [](char c) { return c >= 0x20 && c < 0x7F; }));
    EXPECT_TRUE(IsListedName(*name));
  }
}

TEST(StandardLogName, PlainCharactersAreKept) {
  for (int b = 0x20; b < 0x7F; ++b) {
    // Besides the characters that file systems treat specially, '.' and '_' are replaced. Without
    // '.', a serial cannot form ".." or a false ending; without '_', it cannot move the point
    // where the group ends.
    const bool replaced = std::string_view("/\\:*?\"<>|._").find(static_cast<char>(b)) !=
                          std::string_view::npos;
    EXPECT_EQ(NameSafeChar(static_cast<std::uint8_t>(b)), replaced ? '-' : static_cast<char>(b))
        << b;
  }
}

TEST(LogPaths, FolderAndPathFollowTheRoot) {
  // The root is expected to end with '/', and the folder name follows it directly.
  EXPECT_EQ(LogFolder("/home/op/"), "/home/op/Logfiles");
  EXPECT_EQ(LogFilePath("/home/op/", "1234567890_20180101_0930.dtrl"),
            "/home/op/Logfiles/1234567890_20180101_0930.dtrl");
}

// ---------------------------------------------------------------------------------------------
// Saving a downloaded log

TEST_F(LogFolderTest, SaveCreatesTheFolderAndNamesTheLog) {
  root_ = (temp_ / "deep" / "er").string() + "/";  // missing parents are created too
  LogDataSet log;
  FillLog(log, "1234567890", {"20180101092959", "20180101093059"});
  // Preset with other values so that the checks below can tell an update from a record that was
  // left alone.
  CurrentLogFile current{"old.dtrl", "/old/old.dtrl"};
  std::vector<std::string> calls;
  // Stands in for the real writer: it records the path and writes a marker. The bytes of the file
  // come from this callback, while the folder must already exist when it runs.
  const SaveResult out = SaveDownloadedLog(log, root_, current, [&](const std::string& path) {
    calls.push_back(path);
    WriteFile(path, "log");
    return Status::Done();
  });
  const std::string expectedPath = root_ + "Logfiles/1234567890_20180101_0930.dtrl";
  // Exactly one call with the final path; checked before the result so that a wrong path shows up
  // first.
  ASSERT_EQ(calls, std::vector<std::string>{expectedPath});
  ASSERT_TRUE(out) << out.failure().text;
  EXPECT_EQ(out->statusPrompt, "Save the logs to 1234567890_20180101_0930.dtrl...");
  EXPECT_EQ(out->dialogText, "");
  EXPECT_EQ(out->name, "1234567890_20180101_0930.dtrl");
  EXPECT_EQ(out->path, expectedPath);
  EXPECT_EQ(current.CurrentFileName, "1234567890_20180101_0930.dtrl");
  EXPECT_EQ(current.CurrentFilePath, expectedPath);
  // Two rows leave FullCount at 3, one more than the number of rows.
  EXPECT_EQ(log.FullCount, 3u);
  EXPECT_EQ(ReadAll(expectedPath), "log");
}

// An import takes the standard name while it is free and then names that say it is an import;
// the files already there keep their bytes.
TEST_F(LogFolderTest, ImportsTakeTheFirstFreeImportName) {
  MakeFolder();
  LogDataSet log;
  FillLog(log, "1234567890", {"20180101093059"});
  // In byte order, because the list is compared with the sorted FolderNames below: '.' sorts
  // before '_' and before the digits, so "_import.dtrl" comes ahead of "_import2.dtrl".
  const std::vector<std::string> expected = {"1234567890_20180101_0930.dtrl",
                                             "1234567890_20180101_0930_import.dtrl",
                                             "1234567890_20180101_0930_import2.dtrl",
                                             "1234567890_20180101_0930_import3.dtrl"};
  Touch(expected[1], "older import");  // a gap is filled, nothing is written over
  // The second name is left out because it is already taken. The first import gets the standard
  // name, the next finds both that and "_import" in use and gets "_import2", and the last gets
  // "_import3".
  for (const std::string& name : {expected[0], expected[2], expected[3]}) {
    CurrentLogFile current{"old.dtrl", "/old/old.dtrl"};
    const SaveResult out = SaveImportedLog(log, root_, current, [&](const std::string& path) {
      return SaveNewLogFile(path, log, LogLayout::B);
    });
    ASSERT_TRUE(out) << out.failure().detail;
    EXPECT_EQ(current.CurrentFileName, name);
    EXPECT_EQ(current.CurrentFilePath, root_ + "Logfiles/" + name);
    EXPECT_EQ(out->statusPrompt, "Save the logs to " + name + "...");
  }
  EXPECT_EQ(FolderNames(), expected);
  EXPECT_EQ(ReadAll(Folder() / expected[1]), "older import");

  // A failure other than a taken name ends the search: nothing is written, `current` stays.
  CurrentLogFile current{"old.dtrl", "/old/old.dtrl"};
  const SaveResult failed = SaveImportedLog(log, root_, current, [](const std::string&) {
    return Status::Failed(FailureKind::Io, "disk full");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.failure().kind, FailureKind::Io);
  // The standard name is in use by now, yet the failure names it: names are tried through the
  // callback, and its first failure of another kind stops the search.
  EXPECT_EQ(failed.failure().detail, "1234567890_20180101_0930.dtrl: disk full");
  EXPECT_EQ(current.CurrentFilePath, "/old/old.dtrl");
  EXPECT_EQ(FolderNames(), expected);
}

// The list shows what each file says of itself after its rows.
TEST_F(LogFolderTest, FileListShowsTheMarksOfEachFile) {
  MakeFolder();
  LogDataSet log;
  FillLog(log, "1234567890", {"20180101093059"});
  struct Case {
    const char* name;
    bool incomplete;
    bool imported;
    const char* marks;
  };
  const Case cases[] = {
      {"1234567890_20180101_0930.dtrl", false, false, ""},
      {"1234567890_20180101_0931.dtrl", true, false, "incomplete"},
      {"1234567890_20180101_0932.dtrl", false, true, "imported"},
      {"1234567890_20180101_0933.dtrl", true, true, "incomplete, imported"},
  };
  for (const Case& c : cases) {
    // The log is shared by the cases, so both marks are cleared first; otherwise the "imported"
    // case would still carry the completeness of the case before it.
    log.completeness.reset();
    log.origin.reset();
    if (c.incomplete) log.completeness = DownloadCompleteness{1, 60000u, DownloadEnd::Cancelled};
    if (c.imported) log.origin = LogOrigin{"book.xlsx"};
    ASSERT_TRUE(SaveLayoutB(Folder() / c.name, log).ok());
  }
  // Has the right form of name but no log content. Its minute, 0934, sorts it behind the four real
  // logs, so it is entry 4 below.
  Touch("1234567890_20180101_0934.dtrl", "not a log");
  const FileListTree tree = *RefreshFileList(root_);
  ASSERT_EQ(tree.groups.size(), 1u);
  ASSERT_EQ(tree.groups[0].files.size(), 5u);
  // Files are listed in name order and the minutes rise from 0930 to 0933, so index k is the same
  // file in the list and in the table.
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(tree.groups[0].files[k].text, cases[k].name);
    EXPECT_EQ(tree.groups[0].files[k].marks, cases[k].marks) << cases[k].name;
  }
  EXPECT_EQ(tree.groups[0].files[4].marks, "");  // listed; its open says what is wrong
}

TEST_F(LogFolderTest, SecondSaveInTheSameMinuteOverwrites) {
  MakeFolder();
  LogDataSet log;
  CurrentLogFile current;
  std::vector<std::string> paths;
  // Writes a real log, not a marker, because an existing file is replaced only when it is known to
  // belong to the same logger. It captures the log by reference and so writes whatever rows the
  // log holds at the time of the call.
  auto saver = [&](const std::string& path) {
    paths.push_back(path);
    return Status(SaveLayoutB(path, log));
  };
  FillLog(log, "1234567890", {"20180101093001"});
  ASSERT_TRUE(SaveDownloadedLog(log, root_, current, saver));
  // Ends at 09:30:58 where the first log ended at 09:30:01: same serial, same minute, same name.
  FillLog(log, "1234567890", {"20180101092000", "20180101093058"});
  const SaveResult second = SaveDownloadedLog(log, root_, current, saver);
  ASSERT_TRUE(second);
  // Replacing the logger's own earlier file brings up no message.
  EXPECT_EQ(second->dialogText, "");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], paths[1]);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"1234567890_20180101_0930.dtrl"});
  LogDataSet back;
  ASSERT_TRUE(LoadLogFile(paths[1], back).ok());
  // The first save had one row, so 2 proves that the file was replaced.
  EXPECT_EQ(back.SampleCount(), 2u);
}

// Serial numbers that clean to one file name: each logger's file is kept, a logger's own file
// is replaced by its newer download, and anything that is not known to be that logger's stays.
TEST_F(LogFolderTest, CollidingSerialNumbersNeverReplaceAnotherLoggersFile) {
  MakeFolder();
  const std::string stem = "AB-CD00001_20180101_0930";
  // Occupies the third name with something whose owner cannot be read, so the search has to step
  // over it.
  Touch(stem + "_3.dtrl", "not a log");
  struct Case {
    std::string serial;
    std::size_t rows;
    bool complete;
    std::string savedAs;  // empty: refused
  };
  // The serials differ only in a character that is cleaned to '-', so all share one stem. Run in
  // order, the saves build on each other: "AB/" takes the plain name, "AB:" finds it owned by
  // another logger and takes _2, and each returns to its own file later. "AB*" passes those two
  // and the unreadable _3 to reach _4. The incomplete "AB:" save is refused and does not move on
  // to a free name, while the incomplete "AB?" has no file of its own to protect and gets _5.
  const Case cases[] = {
      {"AB/CD00001", 1, true, stem + ".dtrl"},
      {"AB:CD00001", 2, true, stem + "_2.dtrl"},
      {"AB/CD00001", 3, true, stem + ".dtrl"},    // its own file: a newer download of its memory
      {"AB:CD00001", 4, true, stem + "_2.dtrl"},
      {"AB*CD00001", 5, true, stem + "_4.dtrl"},  // _3 holds no log: kept
      {"AB:CD00001", 6, false, ""},               // incomplete: its own file is kept
      {"AB?CD00001", 7, false, stem + "_5.dtrl"},
  };
  // A later save under the same name overwrites the entry, so the map ends with the last accepted
  // save for each file.
  std::map<std::string, std::pair<std::string, std::size_t>> expected;  // file: serial, rows
  for (const Case& c : cases) {
    LogDataSet log;
    std::vector<std::string> times;
    // One digit completes the seconds, giving 20180101093000, 20180101093001 and so on. This holds
    // for up to ten rows and keeps them all in the minute 0930.
    for (std::size_t k = 0; k < c.rows; ++k) times.push_back("2018010109300" + std::to_string(k));
    FillLog(log, c.serial, times);
    CurrentLogFile current;
    const SaveResult out = SaveDownloadedLog(
        log, root_, current, [&](const std::string& path) { return Status(SaveLayoutB(path, log)); },
        c.complete);
    SCOPED_TRACE(c.serial + " " + std::to_string(c.rows));
    if (c.savedAs.empty()) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.failure().kind, FailureKind::Refused);
      EXPECT_EQ(out.failure().text, kIncompleteNotSavedText);
      // Leaves the expected entry as it was: _2 must still hold the 4 rows of the earlier complete
      // download.
      continue;
    }
    ASSERT_TRUE(out) << out.failure().detail;
    EXPECT_EQ(current.CurrentFilePath, LogFilePath(root_, c.savedAs));
    EXPECT_EQ(out->statusPrompt, "Save the logs to " + c.savedAs + "...");
    // The message appears whenever the log does not get the plain name, so also when "AB:" saves
    // to its own _2 again.
    EXPECT_EQ(out->dialogText, c.savedAs == stem + ".dtrl"
                                  ? ""
                                  : std::string(kOtherLoggersFileText) + c.savedAs + ".");
    expected[c.savedAs] = {c.serial, c.rows};
  }
  for (const auto& [name, owner] : expected) {
    LogDataSet back;
    ASSERT_TRUE(LoadLogFile(Folder() / name, back).ok()) << name;
    // The serial is compared as stored in the file, uncleaned, since the cleaned form is the same
    // for all of these loggers. The row count tells which save wrote the file.
    EXPECT_EQ(back.identity.LoggerId, Id(owner.first)) << name;
    EXPECT_EQ(back.SampleCount(), owner.second) << name;
  }
  EXPECT_EQ(ReadAll(Folder() / (stem + "_3.dtrl")), "not a log");
  // Four saved logs and the _3 file make five; no leftover files remain.
  EXPECT_EQ(FolderNames().size(), expected.size() + 1);
}

TEST_F(LogFolderTest, SaveWithoutRowsWritesNothing) {
  LogDataSet log;
  FillLog(log, "1234567890", {});
  // A value that one or no row would not give, to show that a failed save leaves the count alone.
  log.FullCount = 7;
  CurrentLogFile current{"old.dtrl", "/old/old.dtrl"};
  bool called = false;
  const SaveResult out = SaveDownloadedLog(log, root_, current, [&](const std::string&) {
    called = true;
    return Status::Done();
  });
  EXPECT_FALSE(called);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.failure().kind, FailureKind::Refused);
  EXPECT_EQ(out.failure().text, "No samples to save: no log file was written.");
  EXPECT_EQ(current.CurrentFileName, "old.dtrl");
  EXPECT_EQ(current.CurrentFilePath, "/old/old.dtrl");
  EXPECT_EQ(log.FullCount, 7u);
  // The refusal comes before the folder is created, so not even an empty folder is left behind.
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(LogFolderTest, FailedWriteKeepsThePathOfTheLogInUse) {
  LogDataSet log;
  FillLog(log, "1234567890", {"20180101093059"});
  log.FullCount = 7;
  CurrentLogFile current{"old.dtrl", "/old/old.dtrl"};
  const SaveResult out = SaveDownloadedLog(
      log, root_, current, [](const std::string&) { return Status::Failed(FailureKind::Io, "Permission denied"); });
  ASSERT_FALSE(out);
  // The writer's cause follows the fixed text on a line of its own.
  EXPECT_EQ(out.failure().text,
            "\r\n Save Failed. File Path no found, Please configuration download path or delete "
            "file datrel.ini.\r\nPermission denied");
  // The detail names the file and the bare cause, while the text above is the full message with
  // its fixed wording.
  EXPECT_EQ(out.failure().detail, "1234567890_20180101_0930.dtrl: Permission denied");
  EXPECT_EQ(out.failure().kind, FailureKind::Io);
  // The downloaded data stay shown under their name; a reload still reads the old file.
  EXPECT_EQ(current.CurrentFileName, "1234567890_20180101_0930.dtrl");
  EXPECT_EQ(current.CurrentFilePath, "/old/old.dtrl");
  EXPECT_EQ(log.FullCount, 7u);
}

TEST_F(LogFolderTest, FolderThatCannotBeCreatedFailsBeforeWriting) {
  // A regular file blocks the path, so creating "root/Logfiles" fails with "Not a directory" and
  // the callback is never reached.
  WriteFile(temp_ / "root", "a file where the root folder should be");
  LogDataSet log;
  FillLog(log, "1234567890", {"20180101093059"});
  CurrentLogFile current{"old.dtrl", "/old/old.dtrl"};
  bool called = false;
  const SaveResult out = SaveDownloadedLog(log, root_, current, [&](const std::string&) {
    called = true;
    return Status::Done();
  });
  EXPECT_FALSE(called);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.failure().text,
            "\r\n Save Failed. File Path no found, Please configuration download path or delete "
            "file datrel.ini.\r\nCannot create the folder \"" + root_ + "Logfiles\": Not a directory.");
  EXPECT_NE(out.failure().detail.find(root_ + "Logfiles"), std::string::npos) << out.failure().detail;
  EXPECT_EQ(out.failure().kind, FailureKind::Io);
  EXPECT_EQ(current.CurrentFilePath, "/old/old.dtrl");
}

TEST_F(LogFolderTest, HostileSerialIsSavedInsideTheLogFolder) {
  // Ten bytes each, with path separators, dots and NULs. Used as they are, some would lead out of
  // the folder or end the name early.
  const std::string serials[] = {"../../x\0\0\0"s, "/tmp/a_b.."s, ".........."s, "\0/\0/\0/\0/\0/"s};
  for (const std::string& serial : serials) {
    LogDataSet log;
    FillLog(log, serial, {"20180101093059"});
    CurrentLogFile current;
    const SaveResult out = SaveDownloadedLog(log, root_, current, [&](const std::string& path) {
      return Status(SaveLayoutB(path, log));
    });
    ASSERT_TRUE(out) << out.failure().detail;
    EXPECT_EQ(fs::path(current.CurrentFilePath).parent_path(), Folder());
    EXPECT_TRUE(fs::is_regular_file(Folder() / current.CurrentFileName));
  }
  // The last two clean to the same name: neither replaces the other.
  const std::vector<std::string> expected = {
      "----------_20180101_0930.dtrl", "----------_20180101_0930_2.dtrl",
      "------x---_20180101_0930.dtrl", "-tmp-a-b--_20180101_0930.dtrl"};
  EXPECT_EQ(FolderNames(), expected);
  // AllPaths also returns folders, so both have to be in the expected list; any further entry
  // would be a file written in the wrong place.
  std::vector<std::string> inside = {"root", "root/Logfiles"};
  for (const std::string& n : expected) inside.push_back("root/Logfiles/" + n);
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(AllPaths(), inside);
  // And they are listed, one group each.
  EXPECT_EQ(RefreshFileList(root_)->groups.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// File list

// The groups and their files; a folder that cannot be read shows as its failure.
std::vector<std::pair<std::string, std::vector<std::string>>> Shape(const Result<FileListTree>& tree) {
  std::vector<std::pair<std::string, std::vector<std::string>>> shape;
  // A failure becomes a single group holding the message, so a failed comparison prints the reason
  // instead of an empty list.
  if (!tree) return {{"failed: " + tree.failure().text, {}}};
  for (const FileListGroup& g : tree->groups) {
    std::vector<std::string> files;
    for (const FileListEntry& e : g.files) files.push_back(e.text);
    shape.emplace_back(g.text, files);
  }
  return shape;
}

TEST_F(LogFolderTest, MissingFolderShowsOnlyTheRoot) {
  // A missing folder counts as an empty list, not a failure, since nothing may have been saved
  // yet.
  const Result<FileListTree> tree = RefreshFileList(root_);
  ASSERT_TRUE(tree) << tree.failure().text;
  EXPECT_EQ(tree->rootText, "Files");
  EXPECT_TRUE(tree->groups.empty());
}

TEST_F(LogFolderTest, ListGroupsBySerialNumberInNameOrder) {
  MakeFolder();
  // Only four of these names are listed. The others lack the '_' or have nothing on one side of
  // it, start with a dot, or do not end in exactly ".dtrl": the case counts, and ".dtrl.bak" is
  // not enough.
  for (const char* name :
       {"2222222222_20180102_1000.dtrl", "1111111111_20180101_0930.dtrl",
        "2222222222_20180101_0800.dtrl", "1111111111_20180101_0930_C.dtrl", "a_b.dtrl",
        "abc.dtrl", "x_.dtrl", "_.dtrl", "a_b.txt", "a_b.dtrl.bak", "A_B.DTRL", ".h_idden.dtrl",
        "note.txt"}) {
    Touch(name);
  }
  // A folder is left out even though its name fits.
  fs::create_directory(Folder() / "d_folder.dtrl");
  fs::create_symlink(Folder() / "a_b.dtrl", Folder() / "l_link.dtrl");

  const Result<FileListTree> tree = RefreshFileList(root_);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"1111111111", {"1111111111_20180101_0930.dtrl", "1111111111_20180101_0930_C.dtrl"}},
      {"2222222222", {"2222222222_20180101_0800.dtrl", "2222222222_20180102_1000.dtrl"}},
      {"a", {"a_b.dtrl"}},
      {"l", {"l_link.dtrl"}},  // a link to a log is a log
  };
  // Has to stop the test on a mismatch, because the lines below index into the groups.
  ASSERT_EQ(Shape(tree), expected);
  EXPECT_EQ(tree->groups[2].files[0].path, root_ + "Logfiles/a_b.dtrl");
  EXPECT_EQ(tree->groups[0].files[1].path, root_ + "Logfiles/1111111111_20180101_0930_C.dtrl");
}

TEST_F(LogFolderTest, GroupsFollowTheOrderOfTheNames) {
  MakeFolder();
  // "a1_" sorts before "a_" ('1' < '_'), so group a1 comes first; bytes compare unsigned.
  for (const char* name : {"a_z.dtrl", "a1_b.dtrl", "a_a.dtrl", "\xC3\xA9_x.dtrl", "z_x.dtrl",
                           "B_x.dtrl"}) {
    Touch(name);
  }
  // Groups appear in the order of their first file. 'B' (0x42) comes before 'a' (0x61), and the
  // byte 0xC3 counts as 195, after 'z' at 122; compared as a signed char it would be -61 and come
  // first.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"B", {"B_x.dtrl"}},
      {"a1", {"a1_b.dtrl"}},
      {"a", {"a_a.dtrl", "a_z.dtrl"}},
      {"z", {"z_x.dtrl"}},
      {"\xC3\xA9", {"\xC3\xA9_x.dtrl"}},
  };
  EXPECT_EQ(Shape(RefreshFileList(root_)), expected);
}

TEST_F(LogFolderTest, UnreadableFolderSaysWhy) {
  // The root must be a real folder here so that only the log folder is wrong. Unlike a missing
  // folder, a path that exists but is no folder is reported as a failure.
  fs::create_directory(temp_ / "root");
  WriteFile(Folder(), "a file where the log folder should be");
  const Result<FileListTree> tree = RefreshFileList(root_);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.failure().kind, FailureKind::Io);
  EXPECT_EQ(tree.failure().text, root_ + "Logfiles: Not a directory");
}

TEST(FileListItems, DoubleClickOpensOnlyFileNames) {
  // The decision rests on the text of the item alone and is not the same as the rule for listing:
  // "abcdefg_" opens without the ending ".dtrl".
  const std::pair<std::string, bool> cases[] = {
      {"Files", false},     {"1234567890", false}, {"a_b.dtrl", true},
      {"x_.dtrl", false},   {"_abcdefgh", false},  {"abcdefg_", true},
      {"1234567890_20180101_0930.dtrl", true},     {"a/b_c.dtrl", false},
      {"", false},
  };
  for (const auto& [text, opens] : cases) EXPECT_EQ(OpensOnDoubleClick(text), opens) << text;
}

TEST(FileListItems, OpenSetsTheLogInUse) {
  CurrentLogFile current{"old.dtrl", "/r/Logfiles/old.dtrl"};
  // A group title is refused, and the log in use must stay as it was.
  EXPECT_FALSE(OpenFromFileList("1234567890", "/r/", current));
  EXPECT_EQ(current.CurrentFileName, "old.dtrl");
  // The test creates no such file: the item text decides, and the path is joined from the root and
  // the name.
  ASSERT_TRUE(OpenFromFileList("a_b.dtrl", "/r/", current));
  EXPECT_EQ(current.CurrentFileName, "a_b.dtrl");
  EXPECT_EQ(current.CurrentFilePath, "/r/Logfiles/a_b.dtrl");
}

TEST(FileListItems, RightClickOffersTheMenuOnLogNames) {
  // Looks for "dtrl" behind at least one other character; neither the dot nor a '_' is needed, so
  // "xdtrl" passes and "dtrl" does not.
  const std::pair<std::string, bool> cases[] = {
      {"Files", false}, {"1234567890", false}, {"a_b.dtrl", true}, {"dtrl", false},
      {"xdtrl", true},  {"", false},
  };
  for (const auto& [text, offers] : cases) EXPECT_EQ(OffersFileMenu(text), offers) << text;
}

// ---------------------------------------------------------------------------------------------
// Rename and delete

TEST(RenameRules, ValidNewNames) {
  // Tests the name typed by the user. The last case is a std::string literal with an embedded NUL:
  // read as a C string it would look like the valid "a_b.dtrl", so the check has to cover the full
  // length.
  const std::pair<std::string, bool> cases[] = {
      {"a_b.dtrl", true},
      {"1234567890_20180101_0930_C.dtrl", true},
      {"x_y.dtrl.bak", true},  // '_' and ".dtrl" after the first character are enough
      {"_x.dtrl", false},
      {"x_y.txt", false},
      {"", false},
      {"x", false},
      {"..", false},
      {"../a_b.dtrl", false},
      {"a/b_c.dtrl", false},
      {"a_b.dtrl/", false},
      {"a\\b_c.dtrl", false},
      {"a_..dtrl", false},
      {".a_b.dtrl", false},
      {"*_*.dtrl", false},  // the dialog's preset is only a hint
      {"a_b?.dtrl", false},
      {"a_b\x01.dtrl", false},
      {"a_b\n.dtrl", false},
      {"a_b.dtrl\0/../x"s, false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidNewName(name), valid) << name;
}

TEST(RenameRules, DialogAndConfirmTexts) {
  EXPECT_EQ(kRenameCaption, "Rename");
  EXPECT_EQ(kRenameFormatLabel, "Format: *_*.dtrl");
  EXPECT_EQ(kRenameNewNameLabel, "New Name:");
  EXPECT_EQ(DeleteConfirmText("1234567890_20180101_0930.dtrl"),
            "Are you sure to delete the log file 1234567890_20180101_0930.dtrl?");
}

TEST_F(LogFolderTest, RenameMovesTheFile) {
  MakeFolder();
  Touch("1234567890_20180101_0930.dtrl", "data");
  const Status out = RenameLogFile(root_, "1234567890_20180101_0930.dtrl", "x_y.dtrl");
  EXPECT_TRUE(out) << out.detail();
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"x_y.dtrl"});
  EXPECT_EQ(ReadAll(Folder() / "x_y.dtrl"), "data");
}

TEST_F(LogFolderTest, RenameNeverReplacesAFile) {
  MakeFolder();
  Touch("a_b.dtrl", "first");
  Touch("c_d.dtrl", "second");
  // A plain POSIX rename would silently replace the target, so the taken name has to be detected,
  // and both files must keep their content.
  const Status out = RenameLogFile(root_, "a_b.dtrl", "c_d.dtrl");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.kind(), FailureKind::Io);  // the list is refreshed
  EXPECT_EQ(out.text(), "");  // a failed move shows no message
  EXPECT_EQ(out.detail(), "rename a_b.dtrl to c_d.dtrl: File exists");
  EXPECT_EQ(ReadAll(Folder() / "a_b.dtrl"), "first");
  EXPECT_EQ(ReadAll(Folder() / "c_d.dtrl"), "second");
}

TEST_F(LogFolderTest, RenameOfAMissingFileSaysWhich) {
  MakeFolder();
  const Status out = RenameLogFile(root_, "a_b.dtrl", "c_d.dtrl");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.text(), "");
  // Names the old and the new file together with the system's reason, as the empty text tells the
  // user nothing.
  EXPECT_EQ(out.detail(), "rename a_b.dtrl to c_d.dtrl: No such file or directory");
}

TEST_F(LogFolderTest, InvalidNewNamesAreRefusedAndNothingMoves) {
  MakeFolder();
  Touch("a_b.dtrl", "data");
  // Some of these would be well-formed names but for their path part. "../../root_x.dtrl" would
  // land directly in the temp folder, where AllPaths would find it.
  for (const std::string& bad : {"_x.dtrl"s, "x_y.txt"s, ""s, ".."s, "../x_y.dtrl"s,
                                 "../../root_x.dtrl"s, "sub/x_y.dtrl"s, ".x_y.dtrl"s}) {
    const Status out = RenameLogFile(root_, "a_b.dtrl", bad);
    ASSERT_FALSE(out) << bad;
    EXPECT_EQ(out.kind(), FailureKind::Usage) << bad;  // nothing was tried: the list stays
    EXPECT_EQ(out.text(), "Invalid new file name.") << bad;
  }
  EXPECT_EQ(AllPaths(), (std::vector<std::string>{"root", "root/Logfiles", "root/Logfiles/a_b.dtrl"}));
}

TEST_F(LogFolderTest, OnlyListedFilesAreRenamedOrDeleted) {
  MakeFolder();
  // Fits the name pattern but lies one level above the log folder, so only the "../" in the
  // context can be the reason to refuse it.
  WriteFile(temp_ / "root" / "out_side.dtrl", "outside");
  // Really exists in the folder and would get the file menu, yet it is not a listed log name, so
  // rename and delete must both leave it alone.
  Touch("xdtrl", "group-like name");
  for (const std::string& context : {"../out_side.dtrl"s, "xdtrl"s, ""s, "."s, ".."s}) {
    // The new name is valid, so the refusal must come from the old one.
    const Status renamed = RenameLogFile(root_, context, "n_ew.dtrl");
    ASSERT_FALSE(renamed) << context;
    EXPECT_EQ(renamed.text(), "") << context;
    EXPECT_NE(renamed.detail(), "") << context;
    const Status deleted = DeleteLogFile(root_, context);
    ASSERT_FALSE(deleted) << context;
    EXPECT_NE(deleted.detail(), "") << context;
  }
  EXPECT_EQ(ReadAll(temp_ / "root" / "out_side.dtrl"), "outside");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"xdtrl"});
}

TEST_F(LogFolderTest, DeleteRemovesTheFile) {
  MakeFolder();
  Touch("a_b.dtrl");
  Touch("c_d.dtrl");
  const Status out = DeleteLogFile(root_, "a_b.dtrl");
  EXPECT_TRUE(out) << out.detail();
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"c_d.dtrl"});
  // Group "a" disappears with its last file, as the groups are built from the names found in the
  // folder.
  EXPECT_EQ(Shape(RefreshFileList(root_)),
            (std::vector<std::pair<std::string, std::vector<std::string>>>{{"c", {"c_d.dtrl"}}}));
}

TEST_F(LogFolderTest, DeleteFailureSaysWhichAndWhy) {
  MakeFolder();
  const Status out = DeleteLogFile(root_, "a_b.dtrl");
  ASSERT_FALSE(out);
  // Deleting a file that is already gone is a failure with an empty text, the same pattern as a
  // failed rename.
  EXPECT_EQ(out.kind(), FailureKind::Io);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(out.detail(), "delete a_b.dtrl: No such file or directory");
}

}  // namespace
}  // namespace datrel
