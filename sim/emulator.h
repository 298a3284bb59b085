// The logger's side of the line as pure logic: bytes in, actions out. The caller owns the
// device and the clock; a pause is handed back as data so nothing here waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "protocol/frame.h"
#include "sim/profiles.h"

namespace datrel::sim {

inline constexpr std::uint8_t kConnectCommand = 0x51;
inline constexpr std::uint8_t kStatusAccepted = 1;
inline constexpr int kDefaultSplitPauseMs = 300;  // longer than the PC side's 130 ms read gap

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
  bool operator==(const Faults&) const = default;
};

struct Limits {
  std::int8_t high1 = 70;
  std::int8_t low1 = -40;
  std::int8_t high2 = 100;
  std::int8_t low2 = 0;
  bool operator==(const Limits&) const = default;
};

struct EmulatorSettings {
  std::size_t replyLength = 22;  // identification reply, whole frame
  std::uint8_t modelCode = 0;
  LoggerIdBytes id{};
  std::uint8_t status = kStatusAccepted;
  Limits limits;
  std::set<int> bauds;  // rates it answers at; empty: all
  Faults faults;
  bool operator==(const EmulatorSettings&) const = default;
};

// The id text as 10 bytes, cut or padded with zero bytes.
LoggerIdBytes IdFromText(std::string_view text);
EmulatorSettings SettingsFor(const Profile& profile);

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

  bool ExtractFrame(std::vector<std::uint8_t>& frame);
  // False when the line was dropped and the rest of the input must go.
  bool Handle(std::span<const std::uint8_t> frame, int baud, std::vector<Action>& actions);
  void Send(std::vector<std::uint8_t> reply, std::vector<Action>& actions);
  bool Serves(int baud) const;

  EmulatorSettings settings_;
  std::vector<std::uint8_t> pending_;
  std::vector<LoggedRequest> log_;
  std::size_t requests_ = 0;
  std::size_t replies_ = 0;
};

// "01 16 7B 28 ..." for traces.
std::string Hex(std::span<const std::uint8_t> bytes);
// The garbage pattern: AA 55 AA 55 ...
std::vector<std::uint8_t> GarbageBytes(std::size_t count);

}  // namespace datrel::sim
