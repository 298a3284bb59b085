// The engine's receive path for every logger type: a connection is made through the real
// handshake (the input picks the identification length and model code), then the input is
// a script of deliveries, port errors, timer ticks and operator commands. Every delivery is
// also checked against an independent reading of the check code rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "protocol/engine.h"
#include "wire/frame.h"
#include "families/identification.h"
#include "families/registry.h"
#include "tests/protocol/engine_fakes.h"

namespace datrel::fuzz {
namespace {

constexpr int kIdentificationLengths[] = {22, 23, 47, 51};

// The rule as the frame layout states it, written out separately from the product's code.
bool ReferenceCheckCodeValid(std::span<const std::uint8_t> reply) {
  if (reply.size() > 200) return true;
  if (reply.size() < 6) return false;
  std::uint8_t x = 0;
  for (std::size_t i = 4; i <= reply.size() - 6; ++i) x ^= reply[i];
  return reply[reply.size() - 5] == x;
}

// Commands the operator may give while a logger is connected.
using Command = void (*)(LoggerEngine&);
const Command kCommands[] = {
    [](LoggerEngine& e) { e.DownloadCommand(); },
    [](LoggerEngine& e) { e.DownloadManuCommand(); },
    [](LoggerEngine& e) { e.ConfigRead(); },
    [](LoggerEngine& e) { e.PropertyCommand(); },
    [](LoggerEngine& e) { e.RealtimeCommand(); },
    [](LoggerEngine& e) { e.StopRealtimeCommand(); },
    [](LoggerEngine& e) { e.WriteConfig(); },
    [](LoggerEngine& e) { e.SyncTime(); },
    [](LoggerEngine& e) { e.DeleteCommand(); },
    [](LoggerEngine& e) { e.DeleteManuCommand(); },
    [](LoggerEngine& e) { e.ModeCommand(1); },
    [](LoggerEngine& e) { e.ModeCommand(2); },
    [](LoggerEngine& e) { e.ModeCommand(3); },
    [](LoggerEngine& e) { e.CalibrationReadCommand(); },
    [](LoggerEngine& e) { e.CalibrationSyncCommand(); },
    [](LoggerEngine& e) { e.Connect(); },
};

const Settings& SettingsTemplate() {
  static const Settings settings = [] {
    Settings s;
    s.LogRoot = "/dev/null/";  // no folder can be made there: saves fail without touching disk
    return s;
  }();
  return settings;
}

void Deliver(LoggerEngine& engine, std::span<const std::uint8_t> bytes) {
  if (CheckCodeValid(bytes) != ReferenceCheckCodeValid(bytes)) std::abort();
  engine.OnDelivery(LinkEvent::Data, bytes);
}

}  // namespace
}  // namespace datrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  using namespace datrel::fuzz;
  InputReader in(data, size);
  const int replyLength = kIdentificationLengths[in.Byte() % 4];
  const std::uint8_t model = in.Byte();
  const std::uint8_t flags = in.Byte();

  // A log of its own for every input: it allocates nothing until rows come, and nothing an
  // earlier input left in it (rows past the count included) can change this one.
  LogDataSet log;
  LoggerConfig config{log.identity};
  Settings settings = SettingsTemplate();
  settings.ShowDewPoint = (flags & 1) != 0;
  test::ScriptedLink link;
  test::VirtualTimers timers;
  test::RecordingOperator op;
  op.dialogAnswer = (flags & 2) != 0;
  op.questionAnswer = (flags & 4) != 0;
  op.downloadChoice = (flags & 8) != 0 ? LogKindChoice::Manu : LogKindChoice::Auto;
  op.deleteChoice = op.downloadChoice;
  op.password = std::string((flags & 16) != 0 ? "pellun" : "KIRTH");
  LoggerEngine engine(log, config, settings, link, timers, op);
  engine.SetClock([] { return LocalTime{2024, 2, 29, 23, 59, 58}; });
  engine.SetTrace((flags & 32) != 0);
  timers.onTick = [&engine](TimerId id) { engine.OnTimer(id); };

  // Connect through the handshake with a well-formed identification reply.
  engine.Connect();
  std::vector<std::uint8_t> identData(static_cast<std::size_t>(replyLength) - kFrameOverhead, 0);
  identData[0] = 1;  // accepted
  identData[1] = model;
  const LoggerIdBytes id{'F', 'U', 'Z', 'Z', '0', '0', '0', '0', '0', '1'};
  Deliver(engine, BuildFrame(id, 0x52, identData));
  if (!Inside(engine).State().Connected) return 0;

  // With the capture flag the stream download of the type is under way.
  if ((flags & 64) != 0) {
    Inside(engine).State().PendingCommand = TypeRowOf(Inside(engine).State().LoggerType).captureCommand;
  }

  // The script: FF n: n ms pass; FE c: operator command c; FD: port error; otherwise a
  // 16-bit length and that many bytes as one delivery.
  while (!in.Empty()) {
    const std::uint8_t step = in.Byte();
    if (step == 0xFF) {
      timers.Advance(static_cast<std::int64_t>(in.Byte()) * 50);
    } else if (step == 0xFE) {
      kCommands[in.Byte() % std::size(kCommands)](engine);
    } else if (step == 0xFD) {
      engine.OnDelivery(LinkEvent::PortError, {});
    } else {
      const std::size_t length = static_cast<std::size_t>(step | (in.Byte() << 8)) % 1600;
      // Its own allocation, so a read past the delivery is caught.
      const auto piece = in.Take(length);
      std::vector<std::uint8_t> bytes(piece.begin(), piece.end());
      Deliver(engine, bytes);
    }
  }
  // The line goes quiet: a captured stream is decoded.
  timers.Advance(6000);
  return 0;
}
