// The logger's side of the line as pure logic: bytes in, actions out. The caller owns the
// device and the clock; a pause is handed back as data so nothing here waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "wire/frame.h"
#include "sim/aux_records.h"
#include "sim/config_forms.h"
#include "sim/config_record.h"
#include "sim/families/family.h"
#include "sim/log_memory.h"
#include "sim/profiles.h"

namespace datrel::sim {

inline constexpr std::uint8_t kConnectCommand = 0x51;
inline constexpr std::uint8_t kStatusAccepted = 1;
inline constexpr int kDefaultSplitPauseMs = 300;  // longer than the PC side's 130 ms read gap
// Download pieces follow each other under the PC side's 130 ms read gap, so the stream is not
// taken for finished.
inline constexpr int kPacketPauseMs = 30;
inline constexpr int kStreamPauseMs = 40;
inline constexpr std::size_t kStreamPiece = 256;

// How many requests or replies a fault touches, counted from the first one.
struct Reach {
  std::size_t count = 0;  // 0: off

  static constexpr Reach Off() { return {0}; }
  static constexpr Reach First(std::size_t n) { return {n}; }
  static constexpr Reach Every() { return {std::numeric_limits<std::size_t>::max()}; }
  bool Covers(std::size_t index) const { return index < count; }
  bool operator==(const Reach&) const = default;
};

struct SplitFault {
  Reach reach;
  std::size_t at = 0;  // offset in the reply frame where the second piece starts
  int pauseMs = kDefaultSplitPauseMs;
  bool operator==(const SplitFault&) const = default;
};

struct GarbageFault {
  Reach reach;
  std::size_t before = 0;
  std::size_t after = 0;
  bool operator==(const GarbageFault&) const = default;
};

// The reply is cut or zero-padded to `length` bytes and closed with a fresh check code and
// tail, so the PC side sees a well-formed frame of a length it does not expect.
struct LengthFault {
  Reach reach;
  std::size_t length = 0;
  bool operator==(const LengthFault&) const = default;
};

struct Faults {
  Reach silence;                      // by request: ignored, no reply
  std::size_t hangUpAtRequest = 0;    // 1-based; 0: never. Fires instead of answering.
  Reach badCheckCode;                 // by reply
  SplitFault split;                   // by reply
  GarbageFault garbage;               // by reply
  LengthFault length;                 // by reply
  Reach wrongCommand;                 // by reply: the reply carries replyCommand instead
  std::uint8_t replyCommand = 0;
  // By command byte of the request: no reply to it; the line drops at the first one; the
  // reply faults above touch only replies to it.
  std::optional<std::uint8_t> silentOn;
  Reach silentOnReach = Reach::Every();  // counted over the requests with that command
  std::optional<std::uint8_t> hangUpOn;
  std::optional<std::uint8_t> faultsOn;
  bool operator==(const Faults&) const = default;
};

struct Limits {
  std::int8_t high1 = 70;
  std::int8_t low1 = -40;
  std::int8_t high2 = 100;
  std::int8_t low2 = 0;
  bool operator==(const Limits&) const = default;
};

inline constexpr std::size_t kCalChannelsMax = 4;
inline constexpr std::size_t kCalWordsPerChannel = 10;  // five points, STD then Meter

// The calibration table as the frames carry it: values ×10 as 16-bit words.
struct CalibrationWords {
  std::uint8_t channels = 0;
  std::uint8_t points = 2;
  std::array<std::int16_t, kCalChannelsMax * kCalWordsPerChannel> words{};
  bool operator==(const CalibrationWords&) const = default;
};

// Lines the device sends on its own, whatever it is asked, as a GPS receiver or another
// instrument on a serial port does.
struct Chatter {
  int everyMs = 0;  // 0: off
  std::size_t length = 67;
  bool operator==(const Chatter&) const = default;
};

struct EmulatorSettings {
  std::size_t replyLength = 22;  // identification reply, whole frame
  std::uint8_t modelCode = 0;
  LoggerIdBytes id{};
  std::uint8_t status = kStatusAccepted;
  Limits limits;
  std::set<int> bauds;  // rates it answers at; empty: all
  Faults faults;
  int loggerType = 0;              // chooses the family whose dialect the emulator speaks
  std::size_t configLength = 0;    // configuration reply form; 0: the family's usual one
  ConfigRecord config;
  std::uint8_t writeStatus = kStatusAccepted;
  std::uint8_t deleteStatus = kStatusAccepted;
  CalibrationWords calibration;
  LogMemory logs;
  AuxRecords aux;  // GSM, GPRS, KD21 channels, KD22 inputs
  Chatter chatter;
  bool operator==(const EmulatorSettings&) const = default;
};

// The id text as 10 bytes, cut or padded with zero bytes.
LoggerIdBytes IdFromText(std::string_view text);
EmulatorSettings SettingsFor(const Profile& profile);

// What the identification of the settings tells the PC side.
LoggerCodes CodesOf(const EmulatorSettings& settings);
// The configuration forms the settings' logger answers with, the usual one first.
std::vector<ConfigForm> ConfigFormsOf(const EmulatorSettings& settings);
// The configuration form the settings answer with; nullopt when the type has none or no form
// has the asked length.
std::optional<ConfigForm> ChosenConfigForm(const EmulatorSettings& settings);

// BCD: second, minute, hour, day, month, century, year within the century.
using ClockBytes = std::array<std::uint8_t, 7>;

struct Write {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Write&) const = default;
};
struct Pause {
  int ms = 0;
  bool operator==(const Pause&) const = default;
};
// Drop the line: the device goes away and the PC side must open it again.
struct HangUp {
  bool operator==(const HangUp&) const = default;
};
using Action = std::variant<Write, Pause, HangUp>;

enum class Outcome {
  Answered,
  NoReply,         // the handler had nothing to say
  UnknownCommand,
  BaudNotServed,
  Silenced,
  HungUp,
};
const char* OutcomeName(Outcome outcome);

struct LoggedRequest {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> bytes;  // the whole frame
  int baud = 0;
  Outcome outcome = Outcome::Answered;
  bool operator==(const LoggedRequest&) const = default;
};

class Emulator {
 public:
  explicit Emulator(EmulatorSettings settings);

  // Takes bytes read from the line at `currentBaud` and returns what to do, in order.
  // Incomplete frames wait for the next call; bytes that cannot start a frame are dropped.
  std::vector<Action> Feed(std::span<const std::uint8_t> bytes, int currentBaud);

  const EmulatorSettings& Settings() const { return settings_; }
  const std::vector<LoggedRequest>& Log() const { return log_; }
  // The logger's state as the requests changed it.
  const ConfigRecord& Config() const { return config_; }
  const std::optional<ClockBytes>& Clock() const { return clock_; }
  const CalibrationWords& Calibration() const { return calibration_; }
  const AuxRecords& Aux() const { return aux_; }

 private:
  struct Request {
    std::span<const std::uint8_t> frame;
    std::uint8_t command = 0;
    std::span<const std::uint8_t> data;
    int baud = 0;
  };
  // A reply frame, or nothing to send.
  using Handler = std::vector<std::uint8_t> (Emulator::*)(const Request&);
  struct CommandRow {
    std::uint8_t command;
    Handler handler;
  };
  static std::span<const CommandRow> Commands();

  std::vector<std::uint8_t> Identify(const Request& request);
  std::vector<std::uint8_t> ReadConfig(const Request& request);
  std::vector<std::uint8_t> WriteConfig(const Request& request);
  std::vector<std::uint8_t> SetMode(const Request& request);
  std::vector<std::uint8_t> Delete(const Request& request);
  std::vector<std::uint8_t> SetClock(const Request& request);
  std::vector<std::uint8_t> WriteSamplingOrDeleteManu(const Request& request);
  std::vector<std::uint8_t> ReadSampling(const Request& request);
  std::vector<std::uint8_t> ReadCalibration(const Request& request);
  std::vector<std::uint8_t> WriteCalibration(const Request& request);
  std::vector<std::uint8_t> ReadRealtime(const Request& request);
  std::vector<std::uint8_t> AnswerAuxRequest(const Request& request);

  std::vector<std::uint8_t> Reply(std::uint8_t command, std::span<const std::uint8_t> data) const;

  Dialect OwnDialect() const;
  // Downloads answer with several writes and pauses; they queue them here and return no frame.
  void QueueDownload(std::uint8_t command);
  void QueueManualLogs(const RecordLayout& layout);
  void QueueFrames(const std::vector<std::vector<std::uint8_t>>& frames);
  void QueueStream(std::vector<std::uint8_t> stream);
  std::vector<std::vector<std::uint8_t>> DownloadFrames(std::uint8_t command) const;

  bool ExtractFrame(std::vector<std::uint8_t>& frame);
  // False when the line was dropped and the rest of the input must go.
  bool Handle(std::span<const std::uint8_t> frame, int baud, std::vector<Action>& actions);
  void Send(std::vector<std::uint8_t> reply, std::vector<Action>& actions);
  bool Serves(int baud) const;

  EmulatorSettings settings_;
  LoggerCodes codes_;
  const LoggerFamily* family_;  // never null; the registry's, so copies may share it
  ConfigRecord config_;
  std::optional<ClockBytes> clock_;
  std::uint32_t realtimeReadings_ = 0;  // realtime requests answered so far
  CalibrationWords calibration_;
  AuxRecords aux_;
  std::vector<std::uint8_t> pending_;
  std::vector<LoggedRequest> log_;
  std::vector<Action> queued_;
  std::size_t requests_ = 0;
  std::size_t replies_ = 0;
  std::uint8_t requestCommand_ = 0;  // of the request being answered
  bool hungUpOnCommand_ = false;
  std::size_t silentOnSeen_ = 0;
};

// "01 16 7B 28 ..." for traces.
std::string Hex(std::span<const std::uint8_t> bytes);
// "01 16 7b 28 ...": one line of the request record file, without the line end.
std::string RecordLine(std::span<const std::uint8_t> bytes);
// The garbage pattern: AA 55 AA 55 ...
std::vector<std::uint8_t> GarbageBytes(std::size_t count);
// A chatter line of `length` bytes: a position sentence as GPS receivers send it, cut or
// padded with commas, ending in CR LF.
std::vector<std::uint8_t> ChatterLine(std::size_t length);

}  // namespace datrel::sim
