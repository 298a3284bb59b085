// Downloads through the engine: requests by type, packet frames, captured streams, the
// availability exchange, manual logs, and the saved log file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "engine_fakes.h"
#include "logdata/log_file.h"
#include "logdata/log_naming.h"
#include "logdata/time_zone.h"
#include "protocol/engine.h"

namespace datrel {
namespace {

using test::RecordingOperator;
using test::ScriptedLink;
using test::VirtualTimers;

const LoggerIdBytes kId{'D', 'L', '0', '0', '0', '0', '0', '0', '0', '7'};

std::vector<std::uint8_t> PackedTime(int year, int month, int day, int hour, int minute, int second) {
  const std::uint32_t w = static_cast<std::uint32_t>(second) | static_cast<std::uint32_t>(minute) << 6 |
                          static_cast<std::uint32_t>(hour) << 12 | static_cast<std::uint32_t>(day) << 17 |
                          static_cast<std::uint32_t>(month) << 22 | static_cast<std::uint32_t>(year) << 26;
  return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
}

void PutLe(std::vector<std::uint8_t>& out, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A download frame: package `number` of `total` with the given records (time + value bytes).
std::vector<std::uint8_t> DownloadFrame(std::uint8_t command, int total, int number,
                                        const std::vector<std::vector<std::uint8_t>>& records) {
  std::vector<std::uint8_t> data{0};
  PutLe(data, total, 2);
  PutLe(data, number, 2);
  data.push_back(static_cast<std::uint8_t>(records.size()));
  for (const auto& r : records) data.insert(data.end(), r.begin(), r.end());
  return BuildFrame(kId, command, data);
}

// Model 51: four channels, i32 each ×10000.
std::vector<std::uint8_t> Model51Record(int minute, std::int32_t value) {
  auto r = PackedTime(26, 12, 1, 8, minute, 0);
  for (int ch = 0; ch < 4; ++ch) PutLe(r, value + ch * 10000, 4);
  return r;
}

std::vector<std::uint8_t> StatusReply(std::uint8_t command, std::uint8_t status) {
  const std::uint8_t data[1] = {status};
  return BuildFrame(kId, command, data);
}

class DownloadTest : public ::testing::Test, protected test::EngineHarness {
 protected:
  DownloadTest() {
    char pattern[] = "/tmp/datrel-download-XXXXXX";
    root = std::string(mkdtemp(pattern)) + "/";
    settings.LogRoot = root;
  }
  ~DownloadTest() override { std::filesystem::remove_all(root); }

  void ConnectedAs(int type, int model, std::uint32_t channels, std::vector<ChannelUnit> units) {
    Inside(engine).State().Connected = true;
    Inside(engine).State().LoggerType = type;
    data.identity.LoggerId = kId;
    data.identity.ModelCode = static_cast<std::uint16_t>(model);
    data.ChannelCount = channels;
    for (std::size_t ch = 0; ch < units.size(); ++ch) data.SetChannelUnit(units[ch], ch);
    config.OperationMode = 2;
    link.StartWorker();
  }
  std::uint8_t LastCommand() const { return link.sent.back().at(kCommandOffset); }
  std::string FinalText() const {
    for (auto it = op.events.rbegin(); it != op.events.rend(); ++it) {
      if (it->kind == "progress-final") return it->text;
    }
    return "(none)";
  }

  std::string root;
};

TEST_F(DownloadTest, PacketDownloadEndsWithTheLastPackageAndSavesTheLog) {
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  engine.DownloadCommand();
  ASSERT_EQ(LastCommand(), 0x57);
  EXPECT_EQ(Inside(engine).State().PendingCommand, 0x58);
  EXPECT_EQ(timers.Period(TimerId::Reply), 2600);
  EXPECT_TRUE(op.Has("progress-open", "Begin to download logs from the logger. Please wait..."));

  Deliver(DownloadFrame(0x58, 2, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
  EXPECT_TRUE(op.Has("progress", "\r\nDownloading 1 packages, total 2 packages..."));
  EXPECT_TRUE(op.finished.empty());
  Deliver(DownloadFrame(0x58, 2, 1, {Model51Record(0, 215000)}));  // a repeat adds nothing
  Deliver(DownloadFrame(0x58, 2, 2, {Model51Record(2, 217000)}));

  ASSERT_EQ(data.SampleCount(), 3u);
  EXPECT_EQ(data.SampleTime(2), "20261201080200");
  EXPECT_FLOAT_EQ(data.SampleValues(0)[0], 21.5f);
  EXPECT_FLOAT_EQ(data.SampleValues(2)[3], 24.7f);
  EXPECT_EQ(FinalText(), "\r\nSuccess.");
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, true}}));
  ASSERT_EQ(op.saved.size(), 1u);
  EXPECT_EQ(op.saved[0], root + "Logfiles/DL00000007_20261201_0802.dtrl");

  // The file holds what was downloaded.
  LogDataSet loaded;
  ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
  ASSERT_EQ(loaded.SampleCount(), 3u);
  EXPECT_EQ(loaded.SampleTime(1), "20261201080100");
  EXPECT_FLOAT_EQ(loaded.SampleValues(1)[2], 23.6f);
}

// The saved file holds, at offset 37, the layout the statistics pass chooses for the log with
// the display options in force; the log keeps all its channels.
TEST_F(DownloadTest, TheSavedLayoutIsTheOneTheGraphIsDrawnIn) {
  struct Case {
    std::vector<ChannelUnit> units;
    bool showDewPoint;
    bool combined;
    std::uint32_t layout;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, true, true, 3},   // one unit: a common axis
      {{0, 1, 0, 0}, true, true, 4},   // mixed units: a band each
      {{0, 1, 7}, true, true, 5},      // temperature, humidity, dew point combined
      {{0, 1, 7}, true, false, 4},     // the same in bands
      {{0, 1, 7}, false, true, 4},     // without the dew point: temperature and humidity bands
      {{0, 0, 7}, false, true, 3},     // without the dew point both left have one unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.units.size() << " channels, dew point " << c.showDewPoint
                                      << ", combined " << c.combined);
    op.saved.clear();
    std::filesystem::remove_all(root + "Logfiles");
    settings.ShowDewPoint = c.showDewPoint;
    settings.ShowTHCombined = c.combined;
    ConnectedAs(12, 51, static_cast<std::uint32_t>(c.units.size()), c.units);
    engine.DownloadCommand();
    Deliver(DownloadFrame(0x58, 1, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
    ASSERT_EQ(op.saved.size(), 1u);
    std::ifstream in(op.saved[0], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 41u);
    EXPECT_EQ(bytes[37] | bytes[38] << 8 | bytes[39] << 16 | bytes[40] << 24,
              static_cast<int>(c.layout));
    EXPECT_EQ(bytes[33], c.units.size());  // no channel dropped from the file
  }
}

// Every question that leads to a delete says how many of the logs the configuration reply
// counted this connection has not downloaded or deleted yet.
TEST_F(DownloadTest, DeleteQuestionsCountTheLogsNotDownloaded) {
  const std::string question = "Delete: Do you want to delete all logs from memory?";
  const auto asked = [&]() {
    op.events.clear();
    op.questionAnswer = false;
    engine.DeleteCommand();
    for (const auto& e : op.events) {
      if (e.kind == "question") return e.text;
    }
    return std::string("(no question)");
  };
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  EXPECT_EQ(asked(), question);  // no configuration read: the count is not known
  Inside(engine).State().ConfigKnown = true;
  config.LogCount = 3;
  EXPECT_EQ(asked(), question + "\r\nThe logger holds 3 logs that were not downloaded.");

  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 1, 1,
                        {Model51Record(0, 215000), Model51Record(1, 216000), Model51Record(2, 217000)}));
  ASSERT_EQ(op.saved.size(), 1u);
  EXPECT_EQ(asked(), question);

  config.LogCount = 4;  // a later read counted one more
  EXPECT_EQ(asked(), question + "\r\nThe logger holds 1 log that was not downloaded.");

  op.questionAnswer = true;
  engine.DeleteCommand();
  ASSERT_EQ(LastCommand(), 0x72);
  Deliver(StatusReply(0x73, 1));
  EXPECT_EQ(asked(), question);
}

// The alarm limits of the configuration read go with the log into its file; before any
// configuration was read the log has none.
TEST_F(DownloadTest, TheConfigurationsAlarmLimitsAreSavedWithTheLog) {
  for (const bool configRead : {true, false}) {
    SCOPED_TRACE(configRead ? "configuration read" : "no configuration read");
    op.saved.clear();
    ConnectedAs(12, 51, 4, {8, 8, 8, 8});
    for (std::size_t ch = 0; ch < 4; ++ch) {
      config.HighLimit[ch] = static_cast<std::int32_t>(25 + ch);
      config.LowLimit[ch] = static_cast<std::int32_t>(ch) - 5;
    }
    Inside(engine).State().ConfigKnown = configRead;
    Inside(engine).State().ConfigPane = ConfigFamily::PV608;
    engine.DownloadCommand();
    Deliver(DownloadFrame(0x58, 1, 1, {Model51Record(0, 215000), Model51Record(configRead ? 1 : 2, 216000)}));
    ASSERT_EQ(op.saved.size(), 1u);
    LogDataSet loaded;
    ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
      if (configRead && ch < 4) {
        EXPECT_EQ(loaded.limits[ch], (AlarmLimits{static_cast<float>(ch) - 5, 25.0f + ch})) << ch;
      } else {
        EXPECT_FALSE(loaded.limits[ch].Any()) << ch;
      }
    }
  }
}

TEST_F(DownloadTest, AFailedSaveTellsTheOperatorWhy) {
  // A plain file where the log folder should be: the folder cannot be made, nothing is written.
  { std::FILE* f = std::fopen((root + "Logfiles").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 1, 1, {Model51Record(0, 215000)}));
  EXPECT_TRUE(op.saved.empty());
  // The dialog ends with the failure and its cause where it would have said "Success.".
  EXPECT_EQ(FinalText(),
            "\r\n Save Failed. File Path no found, Please configuration download path or "
            "delete file datrel.ini.\r\nCannot create the folder \"" + root + "Logfiles\": Not a directory.");
  for (const auto& e : op.events) EXPECT_EQ(e.text.find("Success"), std::string::npos) << e.kind;
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  const auto reason = std::find_if(op.events.begin(), op.events.end(),
                                   [](const auto& e) { return e.kind == "save-failed"; });
  ASSERT_NE(reason, op.events.end());
  EXPECT_NE(reason->text.find("Logfiles"), std::string::npos) << reason->text;
  EXPECT_EQ(data.SampleCount(), 1u);  // the downloaded rows stay in memory
}

TEST_F(DownloadTest, PacketDownloadThatStopsBeforeTheLastPackageKeepsWhatCame) {
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 3, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
  Deliver(DownloadFrame(0x58, 3, 2, {Model51Record(2, 217000)}));
  EXPECT_TRUE(op.finished.empty());
  // Package 3 never comes: one quiet reply period later the download ends.
  timers.Advance(2599);
  EXPECT_TRUE(op.finished.empty());
  timers.Advance(1);
  EXPECT_EQ(FinalText(),
            "\r\nThe logger stopped sending after package 2 of 3. The logs received so far have "
            "been kept.");
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  EXPECT_EQ(Inside(engine).State().PendingCommand, 0);
  EXPECT_FALSE(timers.IsRunning(TimerId::Reply));
  ASSERT_EQ(op.saved.size(), 1u);
  LogDataSet loaded;
  ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
  EXPECT_EQ(loaded.SampleCount(), 3u);
}

// Package 2 of 3 never comes but 3 does: the download is reported as incomplete, not as a
// success, and it is saved unless a file of its name exists, which it never replaces.
TEST_F(DownloadTest, PacketDownloadWithAMissingMiddlePackageIsIncompleteAndReplacesNoFile) {
  const std::string skipped =
      "\r\nOnly 2 of 3 packages arrived: the logs of the missing packages are not in the log. "
      "The logs received have been kept.";
  const std::string path = root + "Logfiles/DL00000007_20261201_0803.dtrl";
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  // Packages 1 to 3 of the same four rows; `packages` says which are sent.
  const auto download = [&](std::vector<int> packages) {
    const std::vector<std::vector<std::vector<std::uint8_t>>> records = {
        {Model51Record(0, 215000), Model51Record(1, 216000)},
        {Model51Record(2, 217000)},
        {Model51Record(3, 218000)}};
    op.events.clear();
    op.finished.clear();
    op.saved.clear();
    engine.DownloadCommand();
    for (int k : packages) Deliver(DownloadFrame(0x58, 3, k, records[k - 1]));
  };

  download({1, 3});
  EXPECT_EQ(FinalText(), skipped);
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  ASSERT_EQ(op.saved, std::vector<std::string>{path});  // nothing of that name yet
  EXPECT_EQ(data.SampleCount(), 3u);

  // The whole download saves over the incomplete one as usual.
  download({1, 2, 3});
  EXPECT_EQ(FinalText(), "\r\nSuccess.");
  ASSERT_EQ(op.saved, std::vector<std::string>{path});
  std::vector<std::uint8_t> complete;
  ASSERT_TRUE(ReadLogFileBytes(path, complete).ok());
  LogDataSet whole;
  ASSERT_TRUE(LoadLogFile(path, whole).ok());
  EXPECT_EQ(whole.SampleCount(), 4u);

  // An incomplete download of the same logs leaves the complete file as it was.
  download({1, 3});
  EXPECT_EQ(FinalText(), skipped);
  EXPECT_TRUE(op.Has("dialog", std::string(kIncompleteNotSavedText)));
  EXPECT_TRUE(op.saved.empty());
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  std::vector<std::uint8_t> after;
  ASSERT_TRUE(ReadLogFileBytes(path, after).ok());
  EXPECT_EQ(after, complete);
  EXPECT_EQ(data.SampleCount(), 3u);  // what came stays on screen
}

TEST_F(DownloadTest, PacketDownloadWithoutAnyReplyEnablesTheDialogWithAClearText) {
  ConnectedAs(1, 5, 3, {0, 1, 7});
  op.downloadChoice = LogKindChoice::Auto;
  engine.DownloadCommand();
  timers.Advance(2 * 2600);
  EXPECT_EQ(link.sent.size(), 3u);  // the request and two re-sends
  EXPECT_TRUE(op.finished.empty());
  timers.Advance(2600);
  EXPECT_EQ(FinalText(), "Downloading data, please wait...\r\nNo answer from the logger.");
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  EXPECT_TRUE(op.saved.empty());
  EXPECT_FALSE(timers.IsRunning(TimerId::Reply));
}

TEST_F(DownloadTest, StreamDownloadOfASilentLoggerIsNoAnswerNotAnEmptyLogger) {
  ConnectedAs(7, 1, 2, {0, 1});
  engine.DownloadCommand();
  ASSERT_EQ(LastCommand(), 0x59);
  timers.Advance(3 * 2600);
  EXPECT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(FinalText(), "\r\nDownloading...\r\nNo answer from the logger.");
  EXPECT_FALSE(op.Has("progress-final", "No logs."));
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  EXPECT_EQ(Inside(engine).State().PendingCommand, 0);
}

// Packages sent back to back fill whole read blocks, so frames run across deliveries.
std::vector<std::uint8_t> BackToBackPackages(int packages, int recordsEach) {
  std::vector<std::uint8_t> all;
  for (int k = 1; k <= packages; ++k) {
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < recordsEach; ++i) {
      const int row = (k - 1) * recordsEach + i;
      records.push_back(Model51Record(row % 60, 200000 + row));
    }
    const auto frame = DownloadFrame(0x58, packages, k, records);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  return all;
}

// Cuts the stream where the read blocks end, so pieces start in the middle of frames.
void DeliverInReadBlocks(test::EngineHarness& h, const std::vector<std::uint8_t>& stream) {
  for (std::size_t at = 0; at < stream.size(); at += kFrameBufferSize) {
    const std::size_t end = std::min(stream.size(), at + kFrameBufferSize);
    h.Deliver({stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(end)});
  }
}

TEST_F(DownloadTest, PackagesRunningAcrossReadBlocksAreDecodedAsTheirFramesComplete) {
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  config.LogCount = 150;
  engine.DownloadCommand();
  const auto stream = BackToBackPackages(5, 30);  // 5 × 626 bytes: two full blocks and a rest
  ASSERT_GT(stream.size(), 2 * kFrameBufferSize);
  // The first block holds two whole frames and the start of the third.
  Deliver({stream.begin(), stream.begin() + kFrameBufferSize});
  EXPECT_EQ(data.SampleCount(), 60u);
  EXPECT_TRUE(op.Has("progress", "\r\nDownloading 2 packages, total 5 packages..."));
  EXPECT_TRUE(timers.IsRunning(TimerId::Reply));
  ASSERT_EQ(op.transfers.size(), 1u);
  EXPECT_EQ(op.transfers[0].bytes, kFrameBufferSize);
  EXPECT_EQ(op.transfers[0].packages, 2u);
  EXPECT_EQ(op.transfers[0].totalPackages, 5u);
  EXPECT_EQ(op.transfers[0].rows, 60u);
  EXPECT_EQ(op.transfers[0].expectedRows, 150u);  // the log count read on connecting
  EXPECT_EQ(op.transfers[0].expectedBytes, 0u);    // packages are counted instead
  DeliverInReadBlocks(*this, {stream.begin() + kFrameBufferSize, stream.end()});
  EXPECT_EQ(data.SampleCount(), 150u);
  // Each full block reports, and the end of the download once more with what it ends with.
  ASSERT_EQ(op.transfers.size(), 3u);
  EXPECT_EQ(op.transfers[1].bytes, 2 * kFrameBufferSize);
  EXPECT_EQ(op.transfers[1].packages, 4u);
  EXPECT_EQ(op.transfers[1].rows, 120u);
  EXPECT_EQ(op.transfers[2].bytes, stream.size());
  EXPECT_EQ(op.transfers[2].packages, 5u);
  EXPECT_EQ(op.transfers[2].rows, 150u);
  EXPECT_FLOAT_EQ(data.SampleValues(149)[0], 20.0149f);
  EXPECT_EQ(FinalText(), "\r\nSuccess.");
  EXPECT_EQ(op.saved.size(), 1u);
}

TEST_F(DownloadTest, PiecesEndingOnABlockEdgeAreDecodedWhenTheReplyTimeRunsOut) {
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  engine.DownloadCommand();
  auto stream = BackToBackPackages(5, 30);
  stream.resize(2 * kFrameBufferSize);  // package 5 ends 27 records and 7 bytes in
  DeliverInReadBlocks(*this, stream);
  EXPECT_EQ(data.SampleCount(), 4u * 30u);  // package 5 waits: a full block may be followed by more
  EXPECT_TRUE(op.finished.empty());
  timers.Advance(2600);
  EXPECT_EQ(data.SampleCount(), 4u * 30u + 27u);
  EXPECT_EQ(op.saved.size(), 1u);
}

TEST_F(DownloadTest, EmptyLoggerSavesNothing) {
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  engine.DownloadCommand();
  Deliver(StatusReply(0x58, 0));
  EXPECT_EQ(FinalText(), "No logs.");
  EXPECT_TRUE(op.saved.empty());
  EXPECT_FALSE(timers.IsRunning(TimerId::Reply));
  EXPECT_FALSE(std::filesystem::exists(root + "Logfiles"));
}

// Type 2 streams 6-byte records of one channel (i16 ×10) after 0x57.
std::vector<std::uint8_t> Type2Record(int minute, std::int16_t tenths) {
  auto r = PackedTime(26, 12, 2, 9, minute, 30);
  PutLe(r, tenths, 2);
  return r;
}

TEST_F(DownloadTest, CapturedStreamIsDecodedAfterAQuietPeriod) {
  ConnectedAs(2, 1, 1, {0});
  config.LogCount = 3;
  engine.DownloadCommand();
  ASSERT_EQ(Inside(engine).State().PendingCommand, 0x58);
  auto stream = DownloadFrame(0x58, 1, 1, {Type2Record(0, 205), Type2Record(1, -15)});
  const auto second = DownloadFrame(0x58, 1, 1, {Type2Record(2, 0)});
  stream.insert(stream.end(), second.begin(), second.end());
  // Pieces of any size are data while the stream is captured.
  Deliver({stream.begin(), stream.begin() + 7});
  Deliver({stream.begin() + 7, stream.begin() + 24});
  Deliver({stream.begin() + 24, stream.end()});
  EXPECT_EQ(Inside(engine).Download().DownloadedBytes, static_cast<std::int32_t>(stream.size()));
  // A stream's rows come at its end; until then the bytes tell how far it has come, against
  // the log count times the bytes of a record (time and one 16-bit value).
  ASSERT_EQ(op.transfers.size(), 3u);
  EXPECT_EQ(op.transfers[1].bytes, 24u);
  EXPECT_EQ(op.transfers[2].bytes, stream.size());
  EXPECT_EQ(op.transfers[2].expectedBytes, 3u * 6u);
  EXPECT_EQ(op.transfers[2].rows, 0u);

  timers.Advance(2600);  // data came during this period: wait another
  EXPECT_EQ(data.SampleCount(), 0u);
  timers.Advance(2600);
  ASSERT_EQ(data.SampleCount(), 3u);
  ASSERT_EQ(op.transfers.size(), 4u);  // the end reports the rows decoded
  EXPECT_EQ(op.transfers[3].rows, 3u);
  EXPECT_FLOAT_EQ(data.SampleValues(1)[0], -1.5f);
  EXPECT_EQ(data.SampleTime(0), "20261202090030");
  EXPECT_TRUE(op.Has("progress-final",
                     "Received total data: " + std::to_string(stream.size()) + " bytes!") ||
              op.Has("progress", "Received total data: " + std::to_string(stream.size()) + " bytes!"));
  EXPECT_EQ(FinalText(), "Succeeded to download all the logs.");
  EXPECT_EQ(op.saved.size(), 1u);
  EXPECT_EQ(Inside(engine).State().PendingCommand, 0);
}

// A stream of more rows than a log holds is cut at 140,000 rows: the file says its memory was
// full, with the logger's count.
TEST_F(DownloadTest, AStreamCutAtTheLogsCapacityIsMarkedInItsFile) {
  ConnectedAs(2, 1, 1, {0});
  Inside(engine).State().ConfigKnown = true;
  config.LogCount = 140250;
  engine.DownloadCommand();
  std::vector<std::uint8_t> stream;
  const std::vector<std::vector<std::uint8_t>> records(255, Type2Record(1, 205));
  for (int frame = 0; frame < 550; ++frame) {
    const auto bytes = DownloadFrame(0x58, 550, frame + 1, records);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  for (std::size_t at = 0; at < stream.size(); at += 1536) {
    Deliver({stream.begin() + static_cast<std::ptrdiff_t>(at),
             stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1536, stream.size()))});
  }
  timers.Advance(2 * 2600);
  ASSERT_EQ(op.saved.size(), 1u);
  LogDataSet loaded;
  ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
  EXPECT_EQ(loaded.SampleCount(), kMaxRows);
  EXPECT_EQ(loaded.completeness, (DownloadCompleteness{140000, 140250u, DownloadEnd::MemoryFull}));
}

// The operator stops a download: what arrived is kept and saved as an incomplete download,
// the exchange ends as cancelled, and frames the logger still sends change nothing.
TEST_F(DownloadTest, CancelledDownloadKeepsWhatArrived) {
  struct Case {
    const char* name;
    int type;
    int model;
    std::uint32_t channels;
    std::vector<std::vector<std::uint8_t>> deliveries;  // before the cancel
    std::uint32_t rowsKept;
  };
  auto stream = DownloadFrame(0x58, 1, 1, {Type2Record(0, 205), Type2Record(1, -15)});
  const auto packet = [](int number) {
    return DownloadFrame(0x58, 4, number, {Model51Record(number, 215000 + number)});
  };
  const std::vector<Case> cases = {
      {"packets, after one of four", 12, 51, 4, {packet(1)}, 1},
      {"packets, after three of four", 12, 51, 4, {packet(1), packet(2), packet(3)}, 3},
      {"packets, before the first", 12, 51, 4, {}, 0},
      {"stream, part of it captured", 2, 1, 1, {stream}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root + "Logfiles");
    op = {};
    op.clock = &timers.now;
    ConnectedAs(c.type, c.model, c.channels, std::vector<ChannelUnit>(c.channels, 8));
    engine.DownloadCommand();
    for (const auto& delivery : c.deliveries) Deliver(delivery);
    ASSERT_TRUE(op.statuses.empty());

    engine.CancelDownload();
    ASSERT_EQ(op.statuses.size(), 1u);
    EXPECT_EQ(op.statuses[0].first, Exchange::Download);
    EXPECT_TRUE(op.statuses[0].second.Is(FailureKind::Cancelled));
    EXPECT_EQ(FinalText(), "\r\nThe download was cancelled. The " + std::to_string(c.rowsKept) +
                               " logs received so far have been kept.");
    EXPECT_EQ(data.SampleCount(), c.rowsKept);
    EXPECT_EQ(Inside(engine).State().PendingCommand, 0);
    EXPECT_FALSE(timers.IsRunning(TimerId::Reply));
    EXPECT_FALSE(timers.IsRunning(TimerId::Command));
    if (c.rowsKept == 0) {
      EXPECT_TRUE(op.saved.empty());
    } else {
      ASSERT_EQ(op.saved.size(), 1u);
      LogDataSet loaded;
      ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
      EXPECT_EQ(loaded.SampleCount(), c.rowsKept);
    }

    // The logger goes on sending: nothing ends a second time and nothing is added.
    Deliver(packet(4));
    timers.Advance(10000);
    EXPECT_EQ(op.statuses.size(), 1u);
    EXPECT_EQ(data.SampleCount(), c.rowsKept);
    engine.CancelDownload();  // nothing is running any more
    EXPECT_EQ(op.statuses.size(), 1u);
  }
}

// After a cancelled stream download the logger goes on sending. The next Connect says so, with
// what is left of what the download announced, and the operator may end that wait: the port is
// closed and nothing more is sent.
TEST_F(DownloadTest, ConnectAfterACancelledDownloadTellsWhatIsLeftAndCanBeCancelled) {
  ConnectedAs(2, 1, 1, {0});
  config.LogCount = 100000;
  engine.DownloadCommand();
  const auto stream = DownloadFrame(0x58, 1, 1, {Type2Record(0, 205), Type2Record(1, -15)});
  Deliver(stream);
  engine.CancelDownload();
  ASSERT_FALSE(op.transfers.empty());
  const std::uint64_t announced = op.transfers.back().expectedBytes;
  ASSERT_GT(announced, 3 * 1024 + stream.size());
  Deliver(std::vector<std::uint8_t>(700, 0x5A));  // still connected: part of the rest too
  engine.Disconnect();

  engine.CancelConnect();  // no Connect runs: nothing happens
  EXPECT_TRUE(op.outcomes.empty());

  op = {};
  const int closes = link.closes;
  engine.Connect();
  const std::size_t requests = link.sent.size();
  const std::vector<std::uint8_t> rest(1024, 0x5A);
  for (int i = 0; i < 3; ++i) {
    Deliver(rest);
    timers.Advance(400);
  }
  std::vector<std::string> prompts;
  for (const auto& e : op.events) {
    if (e.kind == "comm-cancellable") prompts.push_back(e.text);
  }
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Connect to the logger. COM:3, Baud:19200\r\nThe logger is still sending "
                        "the rest of the cancelled download: 1024 bytes received, about " +
                            std::to_string(announced - stream.size() - 700 - 1024) +
                            " bytes left.\r\nCancelling ends the wait and closes the port.");

  engine.CancelConnect();
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Cancelled});
  EXPECT_EQ(link.closes, closes + 1);
  EXPECT_FALSE(timers.IsRunning(TimerId::Command));
  EXPECT_EQ(op.events.back().kind, "comm-hide");
  timers.Advance(20000);
  EXPECT_EQ(link.sent.size(), requests);
  EXPECT_TRUE(op.Messages().empty());
}

// The rest of a download cancelled here is waited for on the port and rate it ran on, and only
// as long as what it announced takes at the slowest rate. Data on another port is no rest:
// that port is passed like a silent one.
TEST_F(DownloadTest, TheRestIsWaitedForOnlyWhereTheDownloadRanAndOnlyAsLongAsItCanLast) {
  ConnectedAs(2, 1, 1, {0});
  config.LogCount = 200;
  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 1, 1, {Type2Record(0, 205)}));
  engine.CancelDownload();
  ASSERT_GT(download().CancelledRest, 0u);
  engine.Disconnect();

  // Port 6, listed first, sends the same kind of bytes all the time; the logger on port 3
  // sends its rest, and answers the request that follows the quiet.
  link.ports = std::vector<int>{6, 3};
  op = {};
  timers.running.clear();
  engine.Connect();
  const std::vector<std::uint8_t> noise(100, 0x5A);
  const std::vector<std::uint8_t> identification = BuildFrame(kId, 0x52, std::vector<std::uint8_t>{1, 57});
  std::size_t answered = 0;
  bool restSent = false;
  for (std::int64_t t = 0; t < 600000 && op.outcomes.empty(); t += 10) {
    timers.Advance(10);
    if (!link.workerRunning) continue;
    const int port = link.opens.back().first;
    if (port == 6 && t % 500 == 0) Deliver(noise);
    if (port != 3) continue;
    if (!restSent) {
      for (int i = 0; i < 3; ++i) Deliver(noise);
      restSent = true;
      answered = link.sent.size();  // busy sending: the first request goes unanswered
    } else if (link.sent.size() > answered) {
      answered = link.sent.size();
      Deliver(identification);
    }
  }
  std::vector<std::string> prompts;
  for (const auto& e : op.events) {
    if (e.kind == "comm-cancellable") prompts.push_back(e.text.substr(0, e.text.find("\r\n")));
  }
  EXPECT_EQ(prompts, std::vector<std::string>{"Connect to the logger. COM:3, Baud:19200"});
  EXPECT_EQ(op.outcomes, std::vector<ConnectOutcome>{ConnectOutcome::Identified});
  EXPECT_EQ(link.opens, (std::vector<std::pair<int, int>>{{6, 19200}, {6, 38400}, {6, 115200}, {3, 19200}}));
  EXPECT_TRUE(op.Messages().empty());
}

// A rest that goes on longer than what the download announced can take at the slowest rate
// is no rest: the wait ends and the attempt goes on to the next rate, as on a silent port.
TEST_F(DownloadTest, ARestLongerThanTheDownloadAnnouncedEndsTheWait) {
  ConnectedAs(2, 1, 1, {0});
  config.LogCount = 200;
  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 1, 1, {Type2Record(0, 205)}));
  engine.CancelDownload();
  const std::uint64_t rest = download().CancelledRest;
  ASSERT_GT(rest, 0u);
  engine.Disconnect();

  op = {};
  timers.running.clear();
  engine.Connect();
  const std::int64_t start = timers.now;
  const std::int64_t limit = static_cast<std::int64_t>(rest * 10 * 1000 / 9600) + 1300;
  const std::vector<std::uint8_t> piece(100, 0x5A);
  while (timers.now - start < limit + 10000 && link.opens.back().second == 19200) {
    if (link.workerRunning) Deliver(piece);
    timers.Advance(500);
  }
  const std::int64_t movedAfter = timers.now - start;
  EXPECT_EQ(link.opens.back(), (std::pair<int, int>{3, 38400}));
  EXPECT_GE(movedAfter, limit);
  EXPECT_LE(movedAfter, limit + 2 * 1300 + 500);
  EXPECT_FALSE(download().Draining);
  EXPECT_EQ(op.events.back().kind, "comm-show");
  EXPECT_EQ(op.events.back().text, "Connect to the logger. COM:3, Baud:38400");
  EXPECT_TRUE(op.Messages().empty());
}

// A cancelled download never replaces a log file of the same name.
TEST_F(DownloadTest, CancelledDownloadReplacesNoEarlierFile) {
  ConnectedAs(12, 51, 4, {8, 8, 8, 8});
  engine.DownloadCommand();
  for (int k = 1; k <= 2; ++k) {
    Deliver(DownloadFrame(0x58, 2, k, {Model51Record(0, 215000 + k), Model51Record(1, 216000)}));
  }
  ASSERT_EQ(op.saved.size(), 1u);
  const std::string path = op.saved[0];
  std::vector<std::uint8_t> complete;
  ASSERT_TRUE(ReadLogFileBytes(path, complete).ok());

  op = {};
  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 2, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
  engine.CancelDownload();
  EXPECT_TRUE(op.saved.empty());
  EXPECT_TRUE(op.Has("dialog", std::string(kIncompleteNotSavedText)));
  std::vector<std::uint8_t> after;
  ASSERT_TRUE(ReadLogFileBytes(path, after).ok());
  EXPECT_EQ(after, complete);
  ASSERT_EQ(op.statuses.size(), 1u);
  EXPECT_TRUE(op.statuses[0].second.Is(FailureKind::Cancelled));
}

// A download that ends before its last row says so in its file, after the rows: how many rows
// came, of how many the logger announced (when its log count was read) and why it ended.
TEST_F(DownloadTest, AnEarlyEndIsRecordedInTheSavedFile) {
  struct Case {
    const char* name;
    std::function<void(LoggerEngine&)> end;
    bool countRead;
    DownloadEnd why;
  };
  const Case cases[] = {
      {"cancelled, count read", [](LoggerEngine& e) { e.CancelDownload(); }, true, DownloadEnd::Cancelled},
      {"cancelled, count unknown", [](LoggerEngine& e) { e.CancelDownload(); }, false, DownloadEnd::Cancelled},
      {"stopped", [](LoggerEngine& e) { e.CancelDownload(DownloadEnd::Stopped); }, true, DownloadEnd::Stopped},
      {"cable pulled", [](LoggerEngine& e) { e.OnDelivery(LinkEvent::PortError, {}); }, true, DownloadEnd::LinkLost},
      {"logger went quiet", [this](LoggerEngine&) { timers.Advance(3 * 2600); }, true, DownloadEnd::LoggerStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root + "Logfiles");
    op = {};
    op.clock = &timers.now;
    ConnectedAs(12, 51, 4, {8, 8, 8, 8});
    Inside(engine).State().ConfigKnown = c.countRead;
    config.LogCount = 60000;
    engine.DownloadCommand();
    Deliver(DownloadFrame(0x58, 3, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
    c.end(engine);

    ASSERT_EQ(op.saved.size(), 1u);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadLogFileBytes(op.saved[0], bytes).ok());
    // The record comes before the block of the machine's time zone, which ends the file: tag,
    // version 1, length 10, the figures, CRC-32.
    const std::optional<std::string> zone = MachineTimeZone();
    ASSERT_TRUE(zone);
    const std::size_t zoneBlock = 14 + zone->size();
    ASSERT_GT(bytes.size(), 24u + zoneBlock);
    const std::uint8_t* block = bytes.data() + bytes.size() - zoneBlock - 24;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 24), 4), "TZON");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 4), "CMPL");
    EXPECT_EQ(LoadU16(block + 4), 1u);
    EXPECT_EQ(LoadU32(block + 6), 10u);
    EXPECT_EQ(LoadU32(block + 10), 2u);
    EXPECT_EQ(LoadU32(block + 14), c.countRead ? 60000u : 0u);
    EXPECT_EQ(block[18], c.countRead ? 1 : 0);
    EXPECT_EQ(block[19], static_cast<std::uint8_t>(c.why));
    LogDataSet loaded;
    ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
    ASSERT_TRUE(loaded.completeness.has_value());
    EXPECT_EQ(loaded.completeness->rowsAnnounced, c.countRead ? std::optional(60000u) : std::nullopt);
  }

  // The next, full download of the same engine carries no mark and its file no record.
  std::filesystem::remove_all(root + "Logfiles");
  op = {};
  link.StartWorker();
  Inside(engine).State().Connected = true;
  engine.DownloadCommand();
  Deliver(DownloadFrame(0x58, 1, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
  ASSERT_EQ(op.saved.size(), 1u);
  EXPECT_FALSE(data.completeness.has_value());
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadLogFileBytes(op.saved[0], bytes).ok());
  EXPECT_EQ(bytes.size(), LogFileSize(data, LogLayout::B));
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("CMPL"), std::end("CMPL") - 1), bytes.end());
}

// A download records the zone its wall-clock times were taken in: TZ when set, as a machine
// set to another zone would.
TEST_F(DownloadTest, TheSavedFileNamesTheMachinesTimeZone) {
  const char* before = std::getenv("TZ");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    std::filesystem::remove_all(root + "Logfiles");
    op = {};
    ConnectedAs(12, 51, 4, {8, 8, 8, 8});
    engine.DownloadCommand();
    Deliver(DownloadFrame(0x58, 1, 1, {Model51Record(0, 215000), Model51Record(1, 216000)}));
    ASSERT_EQ(op.saved.size(), 1u);
    LogDataSet loaded;
    ASSERT_TRUE(LoadLogFile(op.saved[0], loaded).ok());
    EXPECT_EQ(loaded.timeZone, std::optional<std::string>(zone));
  }
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
}

TEST_F(DownloadTest, SilentStreamLoggerIsAskedThreeTimes) {
  ConnectedAs(2, 1, 1, {0});
  engine.DownloadCommand();
  timers.Advance(3 * 2600);
  EXPECT_EQ(link.sent.size(), 3u);  // the request and two re-sends
  // Not "No logs were found.": an empty logger still sends its empty frame.
  EXPECT_EQ(FinalText(),
            "Begin to download logs from the logger. Please wait...\r\nNo answer from the logger.");
  EXPECT_EQ(op.finished, (std::vector<std::pair<Exchange, bool>>{{Exchange::Download, false}}));
  EXPECT_TRUE(op.saved.empty());
}

// Type 7, model 1, three channels: 12-byte records, ch0 i32 ×10, ch1 i16 ×10, ch2 dew point.
std::vector<std::uint8_t> Type7Record(int minute, std::int32_t t, std::int16_t rh) {
  auto r = PackedTime(26, 11, 30, 23, minute, 0);
  PutLe(r, t, 4);
  PutLe(r, rh, 2);
  PutLe(r, 0, 2);
  return r;
}

TEST_F(DownloadTest, AvailabilityThenStream) {
  ConnectedAs(7, 1, 3, {0, 1, 7});
  config.OperationMode = 1;
  engine.DownloadCommand();
  ASSERT_EQ(LastCommand(), 0x59);
  EXPECT_EQ(Inside(engine).State().PendingCommand, 0x5A);
  Deliver(StatusReply(0x5A, 1));
  ASSERT_EQ(LastCommand(), 0x5D);
  EXPECT_EQ(link.sent.back()[kDataOffset], 0x01);
  EXPECT_EQ(Inside(engine).State().PendingCommand, 0x5E);
  Deliver(DownloadFrame(0x5E, 1, 1, {Type7Record(58, 250, 600), Type7Record(59, 251, 610)}));
  timers.Advance(2 * 2600);
  ASSERT_EQ(data.SampleCount(), 2u);
  EXPECT_FLOAT_EQ(data.SampleValues(0)[1], 60.0f);
  EXPECT_NEAR(data.SampleValues(0)[2], 16.7f, 0.1f);  // dew point of 25 °C at 60 %RH
  EXPECT_EQ(FinalText(), "\r\nSuccess.");
  EXPECT_EQ(config.OperationMode, 2);
}

TEST_F(DownloadTest, AvailabilityAnswers) {
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {StatusReply(0x5A, 0), "No logs."},
      {StatusReply(0x5A, 3), "\r\nFailed."},
  };
  for (const auto& [reply, text] : cases) {
    op.events.clear();
    ConnectedAs(21, 21, 3, {17, 18, 19});
    engine.DownloadCommand();
    Deliver(reply);
    EXPECT_EQ(FinalText(), text);
    EXPECT_EQ(Inside(engine).State().PendingCommand, 0);
  }
}

TEST_F(DownloadTest, ManualLogsOfAPV608) {
  ConnectedAs(1, 5, 3, {0, 1, 7});
  op.downloadChoice = LogKindChoice::Manu;
  engine.DownloadCommand();
  ASSERT_EQ(LastCommand(), 0x5B);
  EXPECT_EQ(link.sent.back().size(), 20u);
  EXPECT_TRUE(op.Has("progress-open", "\r\nDownload Manu-logs..."));
  std::vector<std::uint8_t> data26(6, 0);  // 26 bytes: no manual logs
  Deliver(BuildFrame(kId, 0x5C, data26));
  EXPECT_EQ(FinalText(), "\r\nNo MANU logs.");
  op.downloadChoice = LogKindChoice::Cancel;
  const std::size_t sent = link.sent.size();
  engine.DownloadCommand();
  EXPECT_EQ(link.sent.size(), sent);
}

TEST_F(DownloadTest, OversizedCaptureIsCutAndReported) {
  ConnectedAs(2, 1, 1, {0});
  engine.DownloadCommand();
  std::vector<std::uint8_t> piece(1536, 0);
  for (std::size_t sent = 0; sent < kDownloadBufferSize + 4000; sent += piece.size()) Deliver(piece);
  EXPECT_EQ(Inside(engine).Download().DownloadedBytes, static_cast<std::int32_t>(kDownloadBufferSize));
  timers.Advance(2 * 2600);
  bool reported = false;
  for (const auto& m : op.Messages()) reported |= m.find("the log was cut") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A reply decoded where it was delivered is counted, never copied, and never shows the bytes
// an earlier stream left in the buffer as its own.
TEST(DownloadExchangeBytes, RepliesAreReadWhereTheyLieAndCapturesOnlyWhatTheyWrote) {
  DownloadExchange download;
  download.Capture(std::vector<std::uint8_t>(3000, 0x11));
  ASSERT_EQ(download.Captured().size(), 3000u);
  const std::size_t capacity = download.Capacity();

  const std::vector<std::uint8_t> reply(21, 0x22);
  const auto decoded = download.CountReply(reply);
  EXPECT_EQ(decoded.data(), reply.data());
  EXPECT_EQ(decoded.size(), reply.size());
  EXPECT_EQ(download.DownloadedBytes, 21);
  EXPECT_TRUE(download.Captured().empty());
  EXPECT_FALSE(download.DownloadCut);

  const std::vector<std::uint8_t> oversized(kDownloadBufferSize + 5, 0x33);
  EXPECT_EQ(download.CountReply(oversized).size(), kDownloadBufferSize);
  EXPECT_TRUE(download.DownloadCut);
  EXPECT_EQ(download.Capacity(), capacity);  // the replies took no room

  download.DownloadedBytes = 0;  // the next download
  download.Capture(std::vector<std::uint8_t>(10, 0x44));
  ASSERT_EQ(download.Captured().size(), 10u);
  EXPECT_EQ(download.Captured().back(), 0x44);
}

// Packet frames that run across read blocks: what was decoded goes, the cut frame stays for the
// next block, and the last decode takes the rest.
TEST(DownloadExchangeBytes, PiecesKeepOnlyWhatIsNotDecodedYet) {
  DownloadExchange download;
  EXPECT_FALSE(download.Joining());
  download.AddPiece(std::vector<std::uint8_t>{1, 2, 3, 4});
  download.AddPiece(std::vector<std::uint8_t>{5, 6});
  ASSERT_TRUE(download.Joining());
  EXPECT_EQ(std::vector<std::uint8_t>(download.Pieces().begin(), download.Pieces().end()),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  download.DropPieces(4);
  EXPECT_EQ(download.TakePieces(), (std::vector<std::uint8_t>{5, 6}));
  EXPECT_FALSE(download.Joining());
  download.AddPiece(std::vector<std::uint8_t>{7});
  download.DropPieces(9);  // never past the pieces
  EXPECT_FALSE(download.Joining());
}

}  // namespace
}  // namespace datrel
