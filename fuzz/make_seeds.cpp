// Writes the seed corpora of the fuzz targets: the engine talks to the emulator in memory for
// every profile, and what crosses the line (identification, configuration replies, download
// packets and streams, realtime readings) becomes seeds; the log files it saves and a few
// files made by the log writers seed the loader; the settings record, connection file and
// Excel export writers seed their readers.
//   make_fuzz_seeds OUTPUT_FOLDER
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "config/settings_record.h"
#include "export/database_export.h"
#include "export/xlsx_export.h"
#include "fuzz/workbook_parts.h"
#include "logdata/log_file.h"
#include "protocol/engine.h"
#include "families/identification.h"
#include "sim/emulator.h"
#include "sim/profiles.h"
#include "tests/protocol/engine_fakes.h"

namespace {

using namespace datrel;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Seeds store a position in this table rather than a length. config_reply.cpp picks from a table
// of its own by that position, so both must keep the same order.
constexpr int kIdentificationLengths[] = {22, 23, 47, 51};
// Indexes into the decoder table of download_decode.cpp and the command table of
// receive_dispatch.cpp.
constexpr std::uint8_t kPacketDecoders[] = {0, 1, 2};
constexpr std::uint8_t kStreamDecoders[] = {3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::uint8_t kCmdDownload = 0, kCmdConfigRead = 2, kCmdRealtime = 4,
                       kCmdStopRealtime = 5, kCmdWrite = 6, kCmdCalibrationRead = 13;

// A length of 47 gives 2. A length outside the table gives 0, the same as 22.
std::uint8_t LengthIndex(std::size_t length) {
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (kIdentificationLengths[i] == static_cast<int>(length)) return i;
  }
  return 0;
}

// Puts each seed in a folder named after its fuzz target. A second seed of the same name replaces
// the first, so callers build distinct names.
class SeedWriter {
 public:
  explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
  void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path root_;
};

// A link whose other end is the emulator: sent frames go in, its writes queue up as deliveries.
class EmulatorLink : public ILink {
 public:
  // Keeps a reference, so the emulator must outlive the link; Session declares the emulator first
  // for that reason.
  explicit EmulatorLink(sim::Emulator& emulator) : emulator_(emulator) {}
  // Replies wait here until Session::Pump hands them over, so the engine is not called back from
  // inside its own Send.
  std::deque<Bytes> pending;

  std::optional<std::vector<int>> ScanPorts() override { return std::vector<int>{3}; }
  Result<std::string> Open(int, int baud) override {
    // Kept because the emulator is told the line speed with every frame it is fed.
    baud_ = baud;
    return std::string();  // no device behind it
  }
  void StartWorker() override {}
  void StopWorker() override {}
  void Close() override {}
  void Send(std::span<const std::uint8_t> frame) override {
    for (const sim::Action& action : emulator_.Feed(frame, baud_)) {
      // Other kinds of action are dropped; just the bytes the emulator writes reach the engine.
      if (const auto* w = std::get_if<sim::Write>(&action)) pending.push_back(w->bytes);
    }
  }

 private:
  sim::Emulator& emulator_;
  int baud_ = 19200;
};

// One engine wired to one emulated logger. While commands run, it records a replayable script, the
// single deliveries and the download buffers, which SeedsOfProfile turns into seeds. The timer
// callback holds a pointer to the session, so a session must not be copied or moved.
struct Session {
  Session(const sim::Profile& profile, const fs::path& logRoot)
      : emulator(sim::SettingsFor(profile)), link(emulator) {
    settings.LogRoot = logRoot.string() + "/";
    // A fixed clock keeps the present time out of the seeds, so it does not change them from run
    // to run.
    engine.SetClock([] { return LocalTime{2024, 3, 1, 12, 0, 0}; });
    timers.onTick = [this](TimerId id) {
      // The buffer is copied before OnTimer runs, while it still holds what the timer found. An
      // empty buffer leaves no stream.
      if (id == TimerId::Reply && state().PendingCommand != 0) {
        // The stream is complete: keep what the decoders will see.
        const auto buffer = engine.DownloadBuffer();
        if (!buffer.empty()) streams.emplace_back(buffer.begin(), buffer.end());
      }
      engine.OnTimer(id);
    };
  }
  ConnectionState& state() { return Inside(engine).State(); }

  // Delivers what the emulator sent and lets virtual time pass until nothing happens.
  void Pump() {
    // Counts steps of 100 ms in a row without a delivery. Each delivery sets the count back to 0,
    // so the loop ends after 6 seconds of silent virtual time.
    for (int quiet = 0; quiet < 60;) {
      if (!link.pending.empty()) {
        Bytes bytes = std::move(link.pending.front());
        link.pending.pop_front();
        // Recorded before the engine sees the bytes, so the script has the delivery ahead of
        // whatever it sets off.
        AppendDelivery(bytes);
        delivered.push_back(bytes);
        engine.OnDelivery(LinkEvent::Data, bytes);
        quiet = 0;
        continue;
      }
      // 0xFF leads a time step in the script, as 0xFE leads a command in Command(); AppendDelivery
      // keeps lengths clear of both.
      script.push_back(0xFF);
      script.push_back(2);  // 100 ms
      timers.Advance(100);
      ++quiet;
    }
  }
  // Notes the command before running it, then pumps until the line is silent, so one command's
  // replies do not mix with the next. A configuration read starts as FE 02 in the script.
  void Command(std::uint8_t index, void (LoggerEngine::*command)()) {
    script.push_back(0xFE);
    script.push_back(index);
    (engine.*command)();
    Pump();
  }
  void AppendDelivery(const Bytes& bytes) {
    // A delivery is its length, low byte first, followed by its bytes: 300 bytes start with 2C 01.
    const std::size_t n = bytes.size();
    // 253 bytes would start with FD. With 1600 added the length is 1853, written 3D 07, and 1853
    // modulo 1600 is 253 again. The sum turns low bytes FD, FE and FF into 3D, 3E and 3F, so no
    // reserved value remains.
    if ((n & 0xFF) >= 0xFD) {
      // The script reserves those lead bytes: deliver with a length that wraps to the same value.
      script.push_back(static_cast<std::uint8_t>((n + 1600) & 0xFF));
      script.push_back(static_cast<std::uint8_t>((n + 1600) >> 8));
    } else {
      script.push_back(static_cast<std::uint8_t>(n & 0xFF));
      script.push_back(static_cast<std::uint8_t>(n >> 8));
    }
    script.insert(script.end(), bytes.begin(), bytes.end());
  }

  // The order of these members matters: link refers to emulator, config to data.identity, and
  // engine to most of the others. The engine is therefore built last and destroyed first.
  sim::Emulator emulator;
  EmulatorLink link;
  LogDataSet data;
  LoggerConfig config{data.identity};
  Settings settings;
  test::VirtualTimers timers;
  test::RecordingOperator op;
  LoggerEngine engine{data, config, settings, link, timers, op};
  Bytes script;
  // Excludes the identification reply, which SeedsOfProfile hands to the engine itself.
  std::vector<Bytes> delivered;
  std::vector<Bytes> streams;
};

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Connects one emulated logger, runs the commands in turn and splits the recorded traffic among
// three fuzz targets. A profile that sends nothing or does not connect gives no seeds, and the run
// goes on with the next.
void SeedsOfProfile(const sim::Profile& profile, const fs::path& logRoot, SeedWriter& out) {
  Session s(profile, logRoot);
  s.engine.Connect();
  if (s.link.pending.empty()) return;
  // Delivered by hand instead of through Pump, which keeps it out of the script; its length and
  // the model travel in the seed's leading bytes instead.
  const Bytes identification = s.link.pending.front();
  s.link.pending.pop_front();
  s.engine.OnDelivery(LinkEvent::Data, identification);
  if (!s.state().Connected) {
    std::fprintf(stderr, "%s: not connected\n", std::string(profile.name).c_str());
    return;
  }
  const std::uint8_t lengthIndex = LengthIndex(identification.size());
  const std::uint8_t model = profile.modelCode;
  const int type = s.state().LoggerType;
  s.Pump();  // the configuration read of the Property command
  s.Command(kCmdConfigRead, &LoggerEngine::ConfigRead);
  s.Command(kCmdCalibrationRead, &LoggerEngine::CalibrationReadCommand);
  s.Command(kCmdDownload, &LoggerEngine::DownloadCommand);
  s.Command(kCmdWrite, &LoggerEngine::WriteConfig);
  s.Command(kCmdRealtime, &LoggerEngine::RealtimeCommand);
  s.Command(kCmdStopRealtime, &LoggerEngine::StopRealtimeCommand);

  const std::string name(profile.name);
  // flags: dew point on, dialogs and questions answered OK/Yes
  out.Write("receive_dispatch", name, Concat({lengthIndex, model, 0x07}, s.script));

  int index = 0;
  for (const Bytes& reply : s.delivered) {
    const std::string seed = name + "-" + std::to_string(index++);
    // Frames with any other command byte go to the configuration decoders. The three listed
    // commands, and frames too short to hold a command byte, go to the packet decoders below.
    if (reply.size() > kCommandOffset && reply[kCommandOffset] != 0x58 &&
        reply[kCommandOffset] != 0x5C && reply[kCommandOffset] != 0x5E) {
      // The target computes 1 + byte % 21, so type 18 is stored as 17 and comes back as 18. The
      // second byte chooses the identification length.
      out.Write("config_reply", seed,
                Concat({static_cast<std::uint8_t>(type - 1), lengthIndex}, reply));
      continue;
    }
    // Each packet is stored once per decoder, so every decoder also meets packets meant for
    // another.
    for (std::uint8_t decoder : kPacketDecoders) {
      out.Write("download_decode", seed + "-" + std::to_string(decoder),
                Concat({decoder, model, static_cast<std::uint8_t>(lengthIndex | 4), 0, 0, 0}, reply));
    }
  }
  // Numbering starts again at 0; the "-stream" in the name keeps these apart from the packet
  // seeds.
  index = 0;
  // Packs two choices into one byte: type 18 with a DownloadVariant of 10 gives 18 + 22 * 1 = 40,
  // from which 40 % 22 is the type and 40 / 22 the tens.
  const auto variant = static_cast<std::uint8_t>(type + 22 * (s.config.DownloadVariant / 10));
  for (const Bytes& stream : s.streams) {
    const std::string seed = name + "-stream" + std::to_string(index++);
    for (std::uint8_t decoder : kStreamDecoders) {
      out.Write("download_decode", seed + "-" + std::to_string(decoder),
                Concat({decoder, model, static_cast<std::uint8_t>(lengthIndex | 4), variant, 0, 0},
                       stream));
    }
  }
}

// Small logs of both layouts: one, two and eight channels, and the model that stores names;
// some with alarm limits, the marks of an incomplete download or of an import after their rows.
void LogFileSeeds(SeedWriter& out) {
  struct Shape {
    const char* name;
    std::uint32_t channels;
    std::uint16_t model;
    LogLayout layout;
    bool limits = false;
    bool marks = false;
  };
  const Shape shapes[] = {
      {"a-1ch", 1, 5, LogLayout::A},  {"a-2ch", 2, 5, LogLayout::A},
      {"a-8ch", 8, 50, LogLayout::A}, {"b-1ch", 1, 5, LogLayout::B},
      {"b-2ch", 2, 37, LogLayout::B}, {"b-8ch", 8, 50, LogLayout::B},
      {"b-model39", 2, kModelWithChannelNames, LogLayout::B},
      {"a-2ch-limits", 2, 5, LogLayout::A, true}, {"b-8ch-limits", 8, 50, LogLayout::B, true},
      {"b-2ch-marks", 2, 37, LogLayout::B, true, true}, {"a-1ch-marks", 1, 5, LogLayout::A, false, true},
  };
  LogDataSet log;
  for (const Shape& shape : shapes) {
    // One log serves all shapes, so everything optional is cleared first. Otherwise the 85.5 limit
    // that "a-2ch-limits" puts on channel 2 would turn up in "b-8ch-limits".
    log.ClearRows();
    log.limits = {};
    if (shape.limits) {
      log.limits[0] = {2.0f, 8.0f};
      // Sets just the upper limit of the last channel, leaving its lower one cleared.
      log.limits[shape.channels - 1].high = 85.5f;
    }
    log.completeness.reset();
    log.origin.reset();
    if (shape.marks) {
      // The 3 agrees with the three rows appended below.
      log.completeness = DownloadCompleteness{3, 60000u, DownloadEnd::Cancelled};
      log.origin = LogOrigin{"seed book.xlsx"};
    }
    log.ChannelCount = shape.channels;
    log.identity.ModelCode = shape.model;
    const char id[] = "SEED000001";
    std::copy_n(id, 10, log.identity.LoggerId.begin());
    for (std::uint32_t ch = 0; ch < shape.channels; ++ch) {
      log.SetChannelUnit(ch % 2 == 0 ? kUnitCelsius : kUnitHumidity, ch);
      log.identity.ConfigChannelName[ch] = "Channel " + std::to_string(ch + 1);
    }
    for (int row = 0; row < 3; ++row) {
      // One digit completes the 14-digit time, 20240301120000 to 20240301120002, so this holds for
      // at most ten rows.
      const std::string time = "2024030112000" + std::to_string(row);
      // Eight values fit the widest shape; narrower logs are passed the same full array.
      const float values[8] = {20.5f + row, 50, 1, 2, 3, 4, 5, 6};
      log.AppendRow(time, values);
    }
    Bytes file;
    EncodeLogFile(log, shape.layout, file);
    out.Write("log_file", shape.name, file);
  }
}

// The settings file as the program writes it, a short one and one without a folder.
void SettingsSeeds(SeedWriter& out) {
  Settings settings;
  settings.LogRoot = "/home/operator/.local/share/datrel/";
  const SettingsRecord standard = EncodeSettingsRecord(settings);
  out.Write("settings_record", "standard", Bytes(standard.begin(), standard.end()));
  // The first 12 bytes alone, for a reader that meets a record cut short.
  out.Write("settings_record", "short", Bytes(standard.begin(), standard.begin() + 12));
  settings.PortNumber = 17;
  settings.BaudRate = 115200;
  settings.ShowDewPoint = false;
  settings.ShowExcelComma = true;
  // With the slash the path is exactly kSettingsMaxPathLength characters; the next seed goes two
  // steps on, to one character over the limit.
  settings.LogRoot = std::string(kSettingsMaxPathLength - 1, 'x') + "/";
  const SettingsRecord longest = EncodeSettingsRecord(settings);
  out.Write("settings_record", "longest-folder", Bytes(longest.begin(), longest.end()));
  settings.LogRoot = std::string(kSettingsMaxPathLength + 1, 'x');
  const SettingsRecord noFolder = EncodeSettingsRecord(settings);
  out.Write("settings_record", "no-folder", Bytes(noFolder.begin(), noFolder.end()));
}

// Connection files of every type, each after the log folder and the stored password.
void OdbcSeeds(SeedWriter& out) {
  struct Seed {
    const char* name;
    OdbcConnectionFile file;
    std::string logRoot;
    std::string storedPassword;
  };
  // Some values hold a semicolon, an equals sign or a brace, characters with a meaning of their
  // own in ODBC connection strings.
  const Seed seeds[] = {
      {"dsn", {1, "datrel", "operator", "secret"}, "/srv/logs/", "58403967"},
      {"dsn-stored-password", {1, "datrel", "operator", ""}, "/srv/logs/", "58403967"},
      {"mars", {2, "plant;room", "op=1", "p{w"}, "/srv/logs/", ""},
      {"none", {kOdbcTypeNone, "", "", ""}, "/srv/logs/", ""},
      {"built-in", {0, "", "", ""}, "/home/operator/.local/share/datrel/", ""},
      {"built-in-odd-folder", {7, "", "", ""}, "/logs with = sign", ""},
  };
  for (const Seed& seed : seeds) {
    // Each of the two strings follows a byte with its length, so neither may exceed 255
    // characters; "/srv/logs/" starts with 0A. The connection file takes the rest and needs no
    // length.
    Bytes bytes{static_cast<std::uint8_t>(seed.logRoot.size())};
    bytes.insert(bytes.end(), seed.logRoot.begin(), seed.logRoot.end());
    bytes.push_back(static_cast<std::uint8_t>(seed.storedPassword.size()));
    bytes.insert(bytes.end(), seed.storedPassword.begin(), seed.storedPassword.end());
    const auto file = EncodeOdbcConnectionFile(seed.file);
    bytes.insert(bytes.end(), file.begin(), file.end());
    out.Write("odbc_ini", seed.name, bytes);
  }
}

// Returns an empty result for an entry the archive lacks. Reading stops at the end or at an error,
// and what was read until then is returned.
Bytes ReadZipEntry(zip_t* archive, std::string_view name) {
  Bytes bytes;
  const std::unique_ptr<zip_file_t, fuzz::ZipFileClose> file(
      zip_fopen(archive, std::string(name).c_str(), 0));
  if (!file) return bytes;
  char buffer[4096];
  for (zip_int64_t got; (got = zip_fread(file.get(), buffer, sizeof buffer)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

// Workbooks written by the Excel export, whole and as their XML parts.
void WorkbookSeeds(SeedWriter& out, const fs::path& scratch) {
  struct Shape {
    const char* name;
    std::uint32_t channels;
    int rows;
  };
  const Shape shapes[] = {{"1ch", 1, 2}, {"2ch", 2, 3}, {"8ch", 8, 1}};
  LogDataSet log;
  const char id[] = "SEED000001";
  std::copy_n(id, 10, log.identity.LoggerId.begin());
  const char name[] = "Cold room";
  std::copy_n(name, sizeof name - 1, log.identity.Name.begin());
  for (const Shape& shape : shapes) {
    log.ClearRows();
    log.ChannelCount = shape.channels;
    for (std::uint32_t ch = 0; ch < shape.channels; ++ch) {
      log.SetChannelUnit(ch % 2 == 0 ? kUnitCelsius : kUnitHumidity, ch);
      log.channels[ch].Decimals = 1;
    }
    for (int row = 0; row < shape.rows; ++row) {
      const std::string time = "2024030112000" + std::to_string(row);
      const float values[8] = {20.5f + row, 50, -1, 2, 3, 4, 5, 6};
      log.AppendRow(time, values);
    }
    const fs::path path = scratch / (std::string(shape.name) + ".xlsx");
    XlsxExporter exporter;
    // A failed export costs just this shape its seeds; the others are still written.
    if (const Status written = exporter.write(log, path.string()); !written) {
      std::fprintf(stderr, "%s\n", written.text().c_str());
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    // The leading byte tells the two seed forms apart: 0 for a whole archive, 1 for separate
    // parts. The braces make a vector holding that one byte, not a vector of that size.
    Bytes whole{0};
    whole.insert(whole.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.Write("xlsx_import", std::string("archive-") + shape.name, whole);

    int code = 0;
    const std::unique_ptr<zip_t, fuzz::ZipDiscard> archive(
        zip_open(path.c_str(), ZIP_RDONLY, &code));
    // The whole-archive seed is already written at this point, so only the parts seed is lost.
    if (!archive) continue;
    Bytes parts{1};
    for (std::size_t p = 0; p < fuzz::kWorkbookParts.size(); ++p) {
      // A zero byte divides the parts, which works because XML text cannot contain one. A missing
      // part leaves an empty stretch between dividers, so later parts keep their place.
      if (p > 0) parts.push_back(0);
      const Bytes part = ReadZipEntry(archive.get(), fuzz::kWorkbookParts[p]);
      parts.insert(parts.end(), part.begin(), part.end());
    }
    out.Write("xlsx_import", std::string("parts-") + shape.name, parts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  SeedWriter out(root);
  const fs::path logRoot = root / "saved-logs";
  fs::create_directories(logRoot);
  // Must run before the closing loop, which collects the logs that these sessions saved under
  // logRoot.
  for (const sim::Profile& profile : sim::Profiles()) SeedsOfProfile(profile, logRoot, out);
  LogFileSeeds(out);
  SettingsSeeds(out);
  OdbcSeeds(out);
  const fs::path workbooks = root / "workbooks";
  fs::create_directories(workbooks);
  WorkbookSeeds(out, workbooks);
  // The workbooks were needed on disk just for the export and the zip reader; their seeds are
  // already stored under xlsx_import.
  fs::remove_all(workbooks);
  // The logs the downloads saved, as the loader meets them.
  int index = 0;
  // Directory order is unspecified, so the number a saved log receives can differ between runs.
  for (const auto& entry : fs::recursive_directory_iterator(logRoot)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.Write("log_file", "saved-" + std::to_string(index++), bytes);
  }
  // Removed only after the loop has copied each log, which leaves the seed folders in the output.
  fs::remove_all(logRoot);
  return 0;
}
