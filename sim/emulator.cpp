#include "sim/emulator.h"

#include <algorithm>
#include <array>
#include <utility>

namespace datrel::sim {

namespace {
constexpr std::uint8_t kReplyFlag = 1;  // the reply to command c carries c + 1
// Input that has not formed a frame by this size is noise; keeps a babbling line bounded.
constexpr std::size_t kMaxPending = 4 * kFrameBufferSize;
// Identification data offsets, counted from the frame start.
constexpr std::size_t kStatusOffset = kDataOffset;
constexpr std::size_t kModelOffset = kDataOffset + 1;
constexpr std::size_t kLimitsOffset = 42;
constexpr std::size_t kTrailerSize = 5;  // check code and tail

bool MatchesAt(std::span<const std::uint8_t> bytes, std::size_t pos,
               std::span<const std::uint8_t> pattern) {
  return pos + pattern.size() <= bytes.size() &&
         std::equal(pattern.begin(), pattern.end(), bytes.begin() + pos);
}

// Length of the first well-formed frame starting at `bytes[0]`, or 0.
std::size_t FrameLengthAt(std::span<const std::uint8_t> bytes) {
  for (std::size_t n = kFrameOverhead; n <= bytes.size(); ++n) {
    if (!MatchesAt(bytes, n - kFrameTail.size(), kFrameTail)) continue;
    const auto frame = bytes.first(n);
    if (CheckCodeOf(frame) == frame[n - kTrailerSize]) return n;
  }
  return 0;
}

void Append(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> WithLength(const std::vector<std::uint8_t>& reply, std::size_t length) {
  if (length < kFrameOverhead || reply.size() < kFrameOverhead) {
    // Too short to close as a frame: a plain cut.
    std::vector<std::uint8_t> out(reply.begin(), reply.begin() + std::min(length, reply.size()));
    out.resize(length, 0);
    return out;
  }
  LoggerIdBytes id{};
  std::copy_n(reply.begin() + kFrameHead.size(), id.size(), id.begin());
  std::vector<std::uint8_t> data(reply.begin() + kDataOffset, reply.end() - kTrailerSize);
  data.resize(length - kFrameOverhead, 0);
  return BuildFrame(id, reply[kCommandOffset], data);
}
}  // namespace

LoggerIdBytes IdFromText(std::string_view text) {
  LoggerIdBytes id{};
  std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
  return id;
}

EmulatorSettings SettingsFor(const Profile& profile) {
  EmulatorSettings s;
  s.replyLength = profile.replyLength;
  s.modelCode = profile.modelCode;
  s.id = IdFromText(profile.defaultId);
  return s;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Answered: return "answered";
    case Outcome::NoReply: return "no reply";
    case Outcome::UnknownCommand: return "unknown command";
    case Outcome::BaudNotServed: return "baud not served";
    case Outcome::Silenced: return "silenced";
    case Outcome::HungUp: return "hung up";
  }
  return "?";
}

Emulator::Emulator(EmulatorSettings settings) : settings_(std::move(settings)) {}

std::span<const Emulator::CommandRow> Emulator::Commands() {
  static constexpr std::array kRows{
      CommandRow{kConnectCommand, &Emulator::Identify},
  };
  return kRows;
}

std::vector<std::uint8_t> Emulator::Identify(const Request& request) {
  const std::size_t length = std::max(settings_.replyLength, kFrameOverhead);
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  // Offsets below are frame offsets; data starts at kDataOffset.
  auto put = [&](std::size_t offset, std::uint8_t value) {
    if (offset - kDataOffset < data.size()) data[offset - kDataOffset] = value;
  };
  put(kStatusOffset, settings_.status);
  put(kModelOffset, settings_.modelCode);
  if (kLimitsOffset + 4 <= kDataOffset + data.size()) {
    const Limits& l = settings_.limits;
    put(kLimitsOffset + 0, static_cast<std::uint8_t>(l.high1));
    put(kLimitsOffset + 1, static_cast<std::uint8_t>(l.low1));
    put(kLimitsOffset + 2, static_cast<std::uint8_t>(l.high2));
    put(kLimitsOffset + 3, static_cast<std::uint8_t>(l.low2));
  }
  return BuildFrame(settings_.id, static_cast<std::uint8_t>(request.command + kReplyFlag), data);
}

std::vector<Action> Emulator::Feed(std::span<const std::uint8_t> bytes, int currentBaud) {
  Append(pending_, bytes);
  std::vector<Action> actions;
  std::vector<std::uint8_t> frame;
  while (ExtractFrame(frame)) {
    if (!Handle(frame, currentBaud, actions)) {
      pending_.clear();
      break;
    }
  }
  return actions;
}

bool Emulator::ExtractFrame(std::vector<std::uint8_t>& frame) {
  const std::span<const std::uint8_t> all(pending_);
  std::size_t firstHead = all.size();
  for (std::size_t h = 0; h < all.size(); ++h) {
    if (!MatchesAt(all, h, kFrameHead)) continue;
    firstHead = std::min(firstHead, h);
    // A later head with a whole frame behind it means anything before it was broken.
    if (const std::size_t n = FrameLengthAt(all.subspan(h)); n > 0) {
      frame.assign(all.begin() + h, all.begin() + h + n);
      pending_.erase(pending_.begin(), pending_.begin() + h + n);
      return true;
    }
  }
  if (firstHead == all.size()) {
    // Keep a tail that may be the start of a head still arriving.
    const std::size_t keep = std::min(pending_.size(), kFrameHead.size() - 1);
    pending_.erase(pending_.begin(), pending_.end() - keep);
  } else {
    pending_.erase(pending_.begin(), pending_.begin() + firstHead);
    if (pending_.size() > kMaxPending) {
      // The oldest head never closed: give it up and wait at the next one.
      const auto next = std::search(pending_.begin() + 1, pending_.end(), kFrameHead.begin(),
                                    kFrameHead.end());
      pending_.erase(pending_.begin(), next);
    }
  }
  return false;
}

bool Emulator::Serves(int baud) const {
  return settings_.bauds.empty() || settings_.bauds.contains(baud);
}

bool Emulator::Handle(std::span<const std::uint8_t> frame, int baud,
                      std::vector<Action>& actions) {
  const std::size_t index = requests_++;
  const Request request{frame, frame[kCommandOffset],
                        frame.subspan(kDataOffset, frame.size() - kFrameOverhead), baud};
  LoggedRequest& entry =
      log_.emplace_back(LoggedRequest{request.command, {frame.begin(), frame.end()}, baud,
                                      Outcome::Answered});

  if (settings_.faults.hangUpAtRequest == index + 1) {
    entry.outcome = Outcome::HungUp;
    actions.emplace_back(HangUp{});
    return false;
  }
  if (!Serves(baud)) {
    entry.outcome = Outcome::BaudNotServed;
    return true;
  }
  const auto rows = Commands();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const CommandRow& r) { return r.command == request.command; });
  if (row == rows.end()) {
    entry.outcome = Outcome::UnknownCommand;
    return true;
  }
  if (settings_.faults.silence.Covers(index)) {
    entry.outcome = Outcome::Silenced;
    return true;
  }
  auto reply = (this->*(row->handler))(request);
  if (reply.empty()) {
    entry.outcome = Outcome::NoReply;
    return true;
  }
  Send(std::move(reply), actions);
  return true;
}

void Emulator::Send(std::vector<std::uint8_t> reply, std::vector<Action>& actions) {
  const std::size_t index = replies_++;
  const Faults& f = settings_.faults;
  if (f.length.reach.Covers(index)) reply = WithLength(reply, f.length.length);
  if (f.badCheckCode.Covers(index) && reply.size() >= kTrailerSize + kFrameHead.size()) {
    reply[reply.size() - kTrailerSize] ^= 0xFF;
  }

  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
  if (f.garbage.reach.Covers(index)) {
    before = GarbageBytes(f.garbage.before);
    after = GarbageBytes(f.garbage.after);
  }
  const std::size_t cut = f.split.reach.Covers(index) ? std::min(f.split.at, reply.size())
                                                      : reply.size();
  const std::span<const std::uint8_t> whole(reply);

  Write first{std::move(before)};
  Append(first.bytes, whole.first(cut));
  if (cut == reply.size()) {
    Append(first.bytes, after);
    actions.emplace_back(std::move(first));
    return;
  }
  Write second;
  Append(second.bytes, whole.subspan(cut));
  Append(second.bytes, after);
  if (!first.bytes.empty()) actions.emplace_back(std::move(first));
  actions.emplace_back(Pause{f.split.pauseMs});
  actions.emplace_back(std::move(second));
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::vector<std::uint8_t> GarbageBytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = (i % 2 == 0) ? 0xAA : 0x55;
  return out;
}

}  // namespace datrel::sim
