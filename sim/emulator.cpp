#include "sim/emulator.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "sim/families/model_channels.h"
#include "sim/families/registry.h"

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

constexpr std::uint8_t kReadConfig = 0x53;
constexpr std::uint8_t kWriteConfig = 0x55;
constexpr std::uint8_t kSetMode = 0x57;
constexpr std::uint8_t kDelete = 0x59;
constexpr std::uint8_t kSetClock = 0x5B;
constexpr std::uint8_t kReadRealtime = 0x67;
constexpr std::uint8_t kSamplingOrManu = 0x5D;
constexpr std::uint8_t kReadSampling = 0x5F;
constexpr std::uint8_t kDeleteByCode = 0x72;
constexpr std::uint8_t kReadCalibration = 0x10;
constexpr std::uint8_t kWriteCalibration = 0x12;
constexpr std::uint8_t kDataMarker = 0x01;  // first data byte of every write
// One channel's words at two bytes each; a calibration write carries whole blocks of this size.
constexpr std::size_t kCalBlockSize = 2 * kCalWordsPerChannel;
constexpr std::size_t kAdjustDataSize = 1 + 2 * kAdjustWords;  // never a calibration size
constexpr std::uint8_t kDownloadReply = 0x58;
constexpr std::uint8_t kKdDownloadReply = 0x5C;
constexpr std::uint8_t kAvailabilityReply = 0x5A;
constexpr std::uint8_t kStreamReply = 0x5E;
constexpr std::array<std::uint8_t, 3> kKdDownloadData{0x01, 0x01, 0x00};
constexpr std::array<std::uint8_t, 1> kStreamRequestData{0x01};
// The empty answers the PC side takes for "no logs": 21-byte packet, 26-byte manual frame,
// 19 bytes for the single frame.
constexpr std::size_t kEmptySingleFrame = 19;

// Low byte first: 34 12 reads as 0x1234. The caller has to make sure that at + 1 is inside
// `bytes`.
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool MatchesAt(std::span<const std::uint8_t> bytes, std::size_t pos,
               std::span<const std::uint8_t> pattern) {
  // The length test comes first, so a position too close to the end gives false instead of reading
  // past it.
  return pos + pattern.size() <= bytes.size() &&
         std::equal(pattern.begin(), pattern.end(), bytes.begin() + pos);
}

// Length of the first well-formed frame starting at `bytes[0]`, or 0.
std::size_t FrameLengthAt(std::span<const std::uint8_t> bytes) {
  // The tail's bytes can also occur inside the data, so a tail alone does not end the frame: the
  // check code in front of it has to match as well, otherwise the search goes on to the next tail.
  // The caller has already found a head at bytes[0].
  for (std::size_t n = kFrameOverhead; n <= bytes.size(); ++n) {
    if (!MatchesAt(bytes, n - kFrameTail.size(), kFrameTail)) continue;
    const auto frame = bytes.first(n);
    if (CheckCodeOf(frame) == frame[n - kTrailerSize]) return n;
    // The realtime request of the KD50 family carries 0x5D instead of a check code.
    if (n == kFrameOverhead && frame[kCommandOffset] == 0x67 && frame[n - kTrailerSize] == 0x5D) {
      return n;
    }
  }
  return 0;
}

void Append(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Gives the reply another length but keeps it a valid frame: the id and command stay, the data is
// cut or zero-padded, and BuildFrame closes it anew. A 60-byte reply asked down to 50 loses its
// last 10 data bytes.
std::vector<std::uint8_t> WithLength(const std::vector<std::uint8_t>& reply, std::size_t length) {
  if (length < kFrameOverhead || reply.size() < kFrameOverhead) {
    // Too short to close as a frame: a plain cut.
    std::vector<std::uint8_t> out(reply.begin(), reply.begin() + std::min(length, reply.size()));
    // Pads with zeros when the reply was shorter than the wanted length.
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

// A longer text is cut to the id's size, a shorter one is padded with zeros.
LoggerIdBytes IdFromText(std::string_view text) {
  LoggerIdBytes id{};
  std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
  return id;
}

// Later changes to the id or the log count are not carried over from here. The Emulator
// constructor copies the id into the configuration again, but LogCount stays as it was set.
EmulatorSettings SettingsFor(const Profile& profile) {
  EmulatorSettings s;
  s.replyLength = profile.replyLength;
  s.modelCode = profile.modelCode;
  s.id = IdFromText(profile.defaultId);
  s.loggerType = profile.loggerType;
  s.configLength = profile.configLength;
  s.config = DefaultRecord(profile);
  s.config.Identity().LoggerId = s.id;
  // A logger's configuration counts the logs its memory holds.
  s.config.Config().LogCount = static_cast<std::uint32_t>(s.logs.count);
  return s;
}

LoggerCodes CodesOf(const EmulatorSettings& settings) {
  return {settings.loggerType, settings.modelCode, settings.replyLength};
}

std::vector<ConfigForm> ConfigFormsOf(const EmulatorSettings& settings) {
  return AnsweringFamily(settings.loggerType).configForms(CodesOf(settings));
}

// A configLength of 0 takes the family's first form; otherwise the length has to match exactly.
// With no match ReadConfig returns nothing and the request ends as NoReply.
std::optional<ConfigForm> ChosenConfigForm(const EmulatorSettings& settings) {
  auto forms = ConfigFormsOf(settings);
  const auto it = std::find_if(forms.begin(), forms.end(), [&](const ConfigForm& f) {
    return settings.configLength == 0 || f.length == settings.configLength;
  });
  if (it == forms.end()) return std::nullopt;
  return std::move(*it);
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

// The later initialisers read settings_, since the parameter has been moved from by then;
// settings_ therefore has to be declared before those members. family_ keeps the address of the
// object AnsweringFamily returns, which must outlive the emulator.
Emulator::Emulator(EmulatorSettings settings)
    : settings_(std::move(settings)),
      codes_(CodesOf(settings_)),
      family_(&AnsweringFamily(settings_.loggerType)),
      config_(settings_.config),
      calibration_(settings_.calibration),
      aux_(settings_.aux) {
  // The identity answers as the identification does.
  config_.Identity().LoggerId = settings_.id;
  // Overwrites a ModelCode set in the configuration record, just as the line above does with
  // LoggerId.
  config_.Identity().ModelCode = settings_.modelCode;
}

// Maps a command byte to its handler. The table is static, so the returned span stays valid, and
// Handle takes the first matching row. Handlers that serve several commands tell them apart by
// request.command.
std::span<const Emulator::CommandRow> Emulator::Commands() {
  static constexpr std::array kRows{
      CommandRow{kConnectCommand, &Emulator::Identify},
      CommandRow{kReadConfig, &Emulator::ReadConfig},
      CommandRow{kWriteConfig, &Emulator::WriteConfig},
      CommandRow{kSetMode, &Emulator::SetMode},
      CommandRow{kDelete, &Emulator::Delete},
      CommandRow{kDeleteByCode, &Emulator::Delete},
      CommandRow{kSetClock, &Emulator::SetClock},
      CommandRow{kSamplingOrManu, &Emulator::WriteSamplingOrDeleteManu},
      CommandRow{kReadSampling, &Emulator::ReadSampling},
      CommandRow{kReadCalibration, &Emulator::ReadCalibration},
      CommandRow{kWriteCalibration, &Emulator::WriteCalibration},
      CommandRow{kReadRealtime, &Emulator::ReadRealtime},
      // GSM, GPRS, second GPRS, KD21 channels, KD22 universal inputs: read and write each
      CommandRow{0x8A, &Emulator::AnswerAuxRequest}, CommandRow{0x80, &Emulator::AnswerAuxRequest},
      CommandRow{0x8E, &Emulator::AnswerAuxRequest}, CommandRow{0x8C, &Emulator::AnswerAuxRequest},
      CommandRow{0x84, &Emulator::AnswerAuxRequest}, CommandRow{0x82, &Emulator::AnswerAuxRequest},
      CommandRow{0x69, &Emulator::AnswerAuxRequest}, CommandRow{0x6D, &Emulator::AnswerAuxRequest},
      CommandRow{0xA6, &Emulator::AnswerAuxRequest}, CommandRow{0xA4, &Emulator::AnswerAuxRequest},
  };
  return kRows;
}

// The current readings of the k-th request, laid out as the family's realtime reply carries
// them.
std::vector<std::uint8_t> Emulator::ReadRealtime(const Request&) {
  // The counter moves on even if the family has no realtime reply, so k numbers the requests that
  // got here, starting at 0.
  const std::size_t k = realtimeReadings_++;
  const auto reply = family_->realtime(codes_);
  if (!reply) return {};
  std::vector<std::uint8_t> data(reply->length - kFrameOverhead, 0);
  data[0] = kStatusAccepted;
  for (const RealtimeValue& v : reply->values) {
    const std::size_t channel = v.reading == Reading::Temperature ? 0 : 1;
    // If TenthsOf gives 235 with scale 1 and plus 400, the value is 635, or 0x027B, and width 2
    // sends 7B 02.
    const std::int64_t value = std::int64_t{TenthsOf(channel, k)} * v.scale + v.plus;
    for (std::size_t i = 0; i < v.width; ++i) {
      const std::size_t at = v.offset - kDataOffset + i;
      // Bytes that fall outside the reply are dropped one at a time.
      if (at < data.size()) data[at] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  return Reply(kReadRealtime + kReplyFlag, data);
}

// One handler covers the read and write commands of these settings; AnswerAux gets the command to
// tell them apart and aux_ to work on.
std::vector<std::uint8_t> Emulator::AnswerAuxRequest(const Request& request) {
  return Reply(request.command + kReplyFlag, AnswerAux(aux_, request.command, request.data));
}

std::vector<std::uint8_t> Emulator::Reply(std::uint8_t command,
                                          std::span<const std::uint8_t> data) const {
  return BuildFrame(settings_.id, command, data);
}

// The form is picked from settings_, the values come from config_, so a mode, sampling interval or
// delete taken earlier shows in this reply.
std::vector<std::uint8_t> Emulator::ReadConfig(const Request&) {
  const auto form = ChosenConfigForm(settings_);
  if (!form) return {};
  return Reply(kReadConfig + kReplyFlag,
               EncodeConfigData(*form, config_, settings_.modelCode, kStatusAccepted));
}

// An accepted write is kept, for as long as the emulator runs, whoever opens the link next;
// the PC side's encoder is checked against the log.
std::vector<std::uint8_t> Emulator::WriteConfig(const Request& request) {
  if (settings_.writeStatus == kStatusAccepted) {
    if (const auto form = family_->writeForm(codes_, request.frame.size())) {
      DecodeConfigWrite(*form, request.frame, config_);
    }
  }
  return Reply(kWriteConfig + kReplyFlag, std::array{settings_.writeStatus});
}

// An empty return with queued_ filled means a download, not silence: Handle looks at queued_
// first. For the two excluded dialects an empty request falls through to the plain confirmation
// and leaves OperationMode as it was.
std::vector<std::uint8_t> Emulator::SetMode(const Request& request) {
  // Without data 0x57 asks for the logs, except where 0x59 does.
  const Dialect dialect = OwnDialect();
  if (request.data.empty() && dialect != Dialect::None && dialect != Dialect::Availability) {
    QueueDownload(dialect == Dialect::KdPackets ? kKdDownloadReply : kDownloadReply);
    return {};
  }
  if (!request.data.empty()) config_.Config().OperationMode = request.data[0];
  return Reply(kSetMode + kReplyFlag, std::array{kStatusAccepted});
}

// Serves 0x59 and 0x72. Under the Availability dialect 0x59 is a question about stored logs unless
// deleteOn59 is set, and that case has to be settled first because the code below may empty the
// memory.
std::vector<std::uint8_t> Emulator::Delete(const Request& request) {
  // The same bytes ask whether there are logs; the operator picks the meaning.
  if (request.command == kDelete && OwnDialect() == Dialect::Availability &&
      !settings_.logs.deleteOn59) {
    const std::uint8_t status = settings_.logs.count > 0 ? kStatusAccepted : 0;
    return Reply(kAvailabilityReply, std::array{status});
  }
  // Where 0x5A announces the logs it cannot confirm a delete too.
  const DeleteReplies replies =
      OwnDialect() == Dialect::Availability ? DeleteReplies{0x73, 0x73} : family_->deleteReplies;
  const std::uint8_t command =
      request.command == kDeleteByCode ? replies.toDeleteByCode : replies.toDelete;
  // A delete that the logger confirms empties its memory, so that the next download finds none.
  if (settings_.deleteStatus == kStatusAccepted) {
    // Both counts go together: downloads use the first, the configuration reply carries the
    // second. A refused delete leaves both standing.
    settings_.logs.count = 0;
    config_.Config().LogCount = 0;
  }
  return Reply(command, std::array{settings_.deleteStatus});
}

// The command has three meanings, tested in this order: no data asks for the manual logs where the
// family has them, 01 01 00 asks a KdPackets logger for its download, and the rest is taken as a
// clock setting. The download test has to precede the clock test because both kinds start with the
// marker 01.
std::vector<std::uint8_t> Emulator::SetClock(const Request& request) {
  const auto& d = request.data;
  if (const auto manual = family_->manualRecords(codes_); d.empty() && manual) {
    QueueManualLogs(*manual);
    return {};
  }
  if (OwnDialect() == Dialect::KdPackets && std::ranges::equal(d, kKdDownloadData)) {
    QueueDownload(kKdDownloadReply);
    return {};
  }
  // Bytes beyond the clock are ignored. Data that is too short or lacks the marker is answered
  // with status 0 and leaves clock_ unchanged.
  const bool wellFormed = d.size() >= 1 + ClockBytes{}.size() && d[0] == kDataMarker;
  if (wellFormed) {
    ClockBytes clock{};
    std::copy_n(d.begin() + 1, clock.size(), clock.begin());
    clock_ = clock;
  }
  const std::uint8_t status = wellFormed ? kStatusAccepted : 0;
  return Reply(kSetClock + kReplyFlag, std::array{status});
}

// Without data the MANU logs go; with 01 S ... the sampling interval becomes S.
// Where 0x59 announced the logs, 01 alone asks for the stream.
std::vector<std::uint8_t> Emulator::WriteSamplingOrDeleteManu(const Request& request) {
  const auto& d = request.data;
  // Has to match the data exactly: 01 followed by an interval is a sampling write under this
  // dialect too.
  if (OwnDialect() == Dialect::Availability && std::ranges::equal(d, kStreamRequestData)) {
    QueueDownload(kStreamReply);
    return {};
  }
  // 01 0A sets the interval to 10. Other data changes nothing but is still confirmed.
  if (d.size() >= 2 && d[0] == kDataMarker) config_.Config().SamplingInterval = d[1];
  return Reply(kSamplingOrManu + kReplyFlag, std::array{kStatusAccepted});
}

std::vector<std::uint8_t> Emulator::ReadSampling(const Request&) {
  // Reports the interval last written with 0x5D, the same value the configuration reply draws on.
  const std::array<std::uint8_t, 5> data{kStatusAccepted, config_.Config().SamplingInterval, 0,
                                         0, 0};
  return Reply(kReadSampling + kReplyFlag, data);
}

std::vector<std::uint8_t> Emulator::ReadCalibration(const Request&) {
  // At least one block, as the write sends.
  const std::size_t blocks =
      std::clamp<std::size_t>(calibration_.channels, 1, kCalChannelsMax);
  // The header repeats the stored channel number unclamped: with 0 channels the reply says 0 and
  // still carries one block.
  std::vector<std::uint8_t> data{kDataMarker, calibration_.channels, calibration_.points};
  for (std::size_t i = 0; i < blocks * kCalWordsPerChannel; ++i) {
    // Made unsigned before it is split, so -2 becomes 0xFFFE and goes out as FE FF.
    const auto word = static_cast<std::uint16_t>(calibration_.words[i]);
    data.push_back(static_cast<std::uint8_t>(word));
    data.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return Reply(kReadCalibration + kReplyFlag, data);
}

// Both the calibration table and the KD10 adjustment words come with 0x12; the sizes differ.
std::vector<std::uint8_t> Emulator::WriteCalibration(const Request& request) {
  const auto& d = request.data;
  bool taken = false;
  // Needs the exact size, and is tested before the looser calibration rule, which accepts one or
  // more whole blocks after three leading bytes.
  if (d.size() == kAdjustDataSize && d[0] == kDataMarker) {
    for (std::size_t i = 0; i < kAdjustWords; ++i) {
      config_.Config().AdjustTable[i] = WordAt(d, 1 + 2 * i);
    }
    taken = true;
  } else if (d.size() >= 3 + kCalBlockSize && d[0] == kDataMarker &&
             (d.size() - 3) % kCalBlockSize == 0) {
    calibration_.channels = d[1];
    calibration_.points = d[2];
    // Words beyond the table are dropped; entries past the ones sent keep their old values.
    const std::size_t words =
        std::min((d.size() - 3) / 2, calibration_.words.size());
    for (std::size_t i = 0; i < words; ++i) {
      calibration_.words[i] = static_cast<std::int16_t>(WordAt(d, 3 + 2 * i));
    }
    taken = true;
  }
  const std::uint8_t status = taken ? kStatusAccepted : 0;
  return Reply(kWriteCalibration + kReplyFlag, std::array{status});
}

std::vector<std::uint8_t> Emulator::Identify(const Request& request) {
  // The configured length decides how much of the identification exists. Raising it to the
  // overhead keeps the subtraction below from wrapping and leaves a frame without data.
  const std::size_t length = std::max(settings_.replyLength, kFrameOverhead);
  std::vector<std::uint8_t> data(length - kFrameOverhead, 0);
  // Offsets below are frame offsets; data starts at kDataOffset.
  auto put = [&](std::size_t offset, std::uint8_t value) {
    // An offset below kDataOffset wraps to a huge unsigned number, so one comparison covers both
    // ends.
    if (offset - kDataOffset < data.size()) data[offset - kDataOffset] = value;
  };
  put(kStatusOffset, settings_.status);
  put(kModelOffset, settings_.modelCode);
  // The four limits go in together or not at all. They take frame offsets 42 to 45, so with five
  // trailer bytes the reply has to be at least 51 bytes long.
  if (kLimitsOffset + 4 <= kDataOffset + data.size()) {
    const Limits& l = settings_.limits;
    put(kLimitsOffset + 0, static_cast<std::uint8_t>(l.high1));
    put(kLimitsOffset + 1, static_cast<std::uint8_t>(l.low1));
    put(kLimitsOffset + 2, static_cast<std::uint8_t>(l.high2));
    put(kLimitsOffset + 3, static_cast<std::uint8_t>(l.low2));
  }
  return BuildFrame(settings_.id, static_cast<std::uint8_t>(request.command + kReplyFlag), data);
}

// One call may complete several frames or none; an unfinished one waits in pending_ for the next
// call. After a hang-up the remaining bytes are thrown away, so a new connection does not start
// with old input.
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
      // The frame is copied out before the erase, which shifts the bytes that `all` looks at.
      // Whatever stood before the head goes with it.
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
    // Noise before the first head is dropped, so pending_ now starts with that head.
    pending_.erase(pending_.begin(), pending_.begin() + firstHead);
    if (pending_.size() > kMaxPending) {
      // The oldest head never closed: give it up and wait at the next one.
      const auto next = std::search(pending_.begin() + 1, pending_.end(), kFrameHead.begin(),
                                    kFrameHead.end());
      // The search began one byte in, past the current head. If no other head follows, `next` is
      // the end and the buffer is emptied.
      pending_.erase(pending_.begin(), next);
    }
  }
  return false;
}

// An empty set of bauds means the logger answers at whatever speed it is addressed.
bool Emulator::Serves(int baud) const {
  return settings_.bauds.empty() || settings_.bauds.contains(baud);
}

bool Emulator::Handle(std::span<const std::uint8_t> frame, int baud,
                      std::vector<Action>& actions) {
  // Counts each extracted frame, including those at a wrong baud or with an unknown command, so
  // fault positions refer to what arrived and not to what was answered.
  const std::size_t index = requests_++;
  const Request request{frame, frame[kCommandOffset],
                        frame.subspan(kDataOffset, frame.size() - kFrameOverhead), baud};
  // Logged before the checks, so unanswered requests appear too. The outcome starts as Answered,
  // and the exits below replace it where that does not hold.
  LoggedRequest& entry =
      log_.emplace_back(LoggedRequest{request.command, {frame.begin(), frame.end()}, baud,
                                      Outcome::Answered});

  // Counted from 1, so 0 matches no request and switches the fault off.
  if (settings_.faults.hangUpAtRequest == index + 1) {
    entry.outcome = Outcome::HungUp;
    actions.emplace_back(HangUp{});
    return false;
  }
  // Strikes once per emulator: the flag lets a retry of the same command through after the
  // reconnection.
  if (settings_.faults.hangUpOn == request.command && !hungUpOnCommand_) {
    hungUpOnCommand_ = true;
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
  // The right side runs only for the matching command, so silentOnSeen_ counts that command's
  // requests alone. Computing this before the test below keeps the count moving even when the
  // general silence already covers the request.
  const bool silencedByCommand = settings_.faults.silentOn == request.command &&
                                 settings_.faults.silentOnReach.Covers(silentOnSeen_++);
  // Silenced requests do not reach their handler, so a silenced write or delete leaves the state
  // as it was.
  if (settings_.faults.silence.Covers(index) || silencedByCommand) {
    entry.outcome = Outcome::Silenced;
    return true;
  }
  // Send compares this with faultsOn, because the reply itself carries a different command byte.
  requestCommand_ = request.command;
  auto reply = (this->*(row->handler))(request);
  // Checked before reply.empty(), since a handler that queued a download returns an empty reply.
  // The queue goes out without passing Send, so reply faults do not touch it and replies_ does not
  // advance.
  if (!queued_.empty()) {
    // QueueStream puts a hang-up last, so looking at the final action is enough. Returning false
    // makes Feed discard the remaining input.
    const bool hungUp = std::holds_alternative<HangUp>(queued_.back());
    actions.insert(actions.end(), std::make_move_iterator(queued_.begin()),
                   std::make_move_iterator(queued_.end()));
    queued_.clear();
    if (hungUp) {
      entry.outcome = Outcome::HungUp;
      return false;
    }
    return true;
  }
  if (reply.empty()) {
    entry.outcome = Outcome::NoReply;
    return true;
  }
  Send(std::move(reply), actions);
  return true;
}

void Emulator::Send(std::vector<std::uint8_t> reply, std::vector<Action>& actions) {
  const Faults& f = settings_.faults;
  // Replies to other commands leave before the counter below, so with faultsOn set the fault
  // positions count that command's replies alone.
  if (f.faultsOn && *f.faultsOn != requestCommand_) {
    actions.emplace_back(Write{std::move(reply)});
    return;
  }
  const std::size_t index = replies_++;
  // The faults build on one another in this order. The new length comes first because it rebuilds
  // the frame and would undo the later changes.
  if (f.length.reach.Covers(index)) reply = WithLength(reply, f.length.length);
  if (f.wrongCommand.Covers(index) && reply.size() >= kFrameOverhead) {
    reply[kCommandOffset] = f.replyCommand;
    // The check code is made to fit the new command, so the command is the sole thing wrong with
    // the frame.
    reply[reply.size() - kTrailerSize] = CheckCodeOf(reply);
  }
  if (f.badCheckCode.Covers(index) && reply.size() >= kTrailerSize + kFrameHead.size()) {
    // Comes after the step above, which would otherwise repair it. Flipping all bits is sure to
    // change the value: 0x3C becomes 0xC3.
    reply[reply.size() - kTrailerSize] ^= 0xFF;
  }

  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
  if (f.garbage.reach.Covers(index)) {
    before = GarbageBytes(f.garbage.before);
    after = GarbageBytes(f.garbage.after);
  }
  // Counted in bytes of the reply without the leading garbage. A split point at or past the end
  // leaves a single write.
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
  // With a split at 0 and no leading garbage the first write would be empty and is skipped; the
  // pause remains, so the whole reply comes late.
  if (!first.bytes.empty()) actions.emplace_back(std::move(first));
  actions.emplace_back(Pause{f.split.pauseMs});
  actions.emplace_back(std::move(second));
}

// Asked anew at each use because it depends on DownloadVariant in config_, not just on the fixed
// codes.
Dialect Emulator::OwnDialect() const {
  return family_->download(codes_, config_.Config().DownloadVariant);
}

// Cuts the log memory into numbered frames, counting packages from 1. An empty memory gives an
// empty list, so QueueDownload handles that case itself.
std::vector<std::vector<std::uint8_t>> Emulator::DownloadFrames(std::uint8_t command) const {
  const LogMemory& m = settings_.logs;
  const RecordLayout layout = family_->records(codes_);
  // Rounds up: with 10 records per frame, 25 logs would need (25 + 9) / 10 = 3 frames.
  const std::size_t total = (m.count + kRecordsPerFrame - 1) / kRecordsPerFrame;
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t package = 1; package <= total; ++package) {
    // `total` still counts the dropped package, so the receiver sees a gap in the numbers. The
    // other frames keep their own records because k runs over the whole memory.
    if (package == m.dropPackage) continue;
    std::vector<std::vector<std::uint8_t>> records;
    const std::size_t first = (package - 1) * kRecordsPerFrame;
    for (std::size_t k = first; k < std::min(m.count, first + kRecordsPerFrame); ++k) {
      // Record k lies k intervals after the start: at 60 seconds, record 3 is 180 seconds later.
      // The cast does the multiplication in long long, out of reach of 32-bit overflow.
      const DateTime t = AddSeconds(m.start, static_cast<long long>(k) * m.intervalS);
      records.push_back(EncodeRecord(layout, t, k));
    }
    frames.push_back(Reply(command, FrameData(total, package, records)));
    // The copy follows its original directly, with the same package number. A package that is also
    // dropped does not get this far.
    if (package == m.repeatPackage) frames.push_back(frames.back());
  }
  return frames;
}

// Fills queued_ in the form the dialect asks for; `command` is the reply's command byte, chosen by
// the handler. Packet dialects send their frames as separate writes, while the others join
// everything into one stream that QueueStream cuts without regard to frame borders.
void Emulator::QueueDownload(std::uint8_t command) {
  const LogMemory& m = settings_.logs;
  const Dialect dialect = OwnDialect();
  const bool empty = m.count == 0;
  switch (dialect) {
    case Dialect::Packets:
    case Dialect::KdPackets:
      if (empty) {
        QueueFrames({Reply(command, std::array<std::uint8_t, 1>{0})});
      } else {
        QueueFrames(DownloadFrames(command));
      }
      return;
    case Dialect::StreamFrames:
    case Dialect::Availability: {
      // An empty memory still sends one frame, with no records, so the walk ends at once.
      const auto frames = empty ? std::vector<std::vector<std::uint8_t>>{Reply(
                                      command, FrameData(0, 0, {}))}
                                : DownloadFrames(command);
      std::vector<std::uint8_t> stream;
      for (const auto& f : frames) Append(stream, f);
      QueueStream(std::move(stream));
      return;
    }
    case Dialect::Blocks2:
    case Dialect::Blocks4: {
      const std::size_t bytes = dialect == Dialect::Blocks2 ? 2 : 4;
      QueueStream(Reply(command, Blocks(m, bytes, ChannelCount(codes_))));
      return;
    }
    case Dialect::SingleFrame: {
      if (empty) {
        auto frame = Reply(command, {});
        // A frame without data is 20 bytes long, so this takes off the last byte of the tail.
        frame.resize(kEmptySingleFrame);
        QueueStream(std::move(frame));
        return;
      }
      const RecordLayout layout = family_->records(codes_);
      // The leading count stops at 255 instead of wrapping: 300 logs give 255, not 44.
      std::vector<std::uint8_t> data{static_cast<std::uint8_t>(std::min<std::size_t>(m.count, 255))};
      for (std::size_t k = 0; k < m.count; ++k) {
        const DateTime t = AddSeconds(m.start, static_cast<long long>(k) * m.intervalS);
        Append(data, EncodeRecord(layout, t, k));
      }
      QueueStream(Reply(command, data));
      return;
    }
    case Dialect::None: return;
  }
}

// One frame with the first M manual records.
void Emulator::QueueManualLogs(const RecordLayout& layout) {
  // The times come from the same start and interval as the ordinary logs, so manual record k has
  // the time of log k; the layout is the manual one the caller passes in.
  const LogMemory& m = settings_.logs;
  std::vector<std::vector<std::uint8_t>> records;
  const std::size_t n = std::min<std::size_t>(m.manualCount, 255);
  for (std::size_t k = 0; k < n; ++k) {
    const DateTime t = AddSeconds(m.start, static_cast<long long>(k) * m.intervalS);
    records.push_back(EncodeRecord(layout, t, k));
  }
  // Says package 1 of 1, or 0 of 0 when there are no manual records, so a frame goes out in both
  // cases.
  QueueFrames({Reply(kKdDownloadReply, FrameData(n > 0 ? 1 : 0, n > 0 ? 1 : 0, records))});
}

void Emulator::QueueFrames(const std::vector<std::vector<std::uint8_t>>& frames) {
  for (const auto& f : frames) {
    // Pauses stand between writes, not before the first.
    if (!queued_.empty()) queued_.emplace_back(Pause{kPacketPauseMs});
    queued_.emplace_back(Write{f});
  }
}

// Pieces of a few hundred bytes; a piece too small to pass the PC side's entry test rides
// with the one before it.
void Emulator::QueueStream(std::vector<std::uint8_t> stream) {
  const std::size_t cut = settings_.logs.cutStreamAfter;
  // 0 means no cut, and a cut at or past the end leaves the stream whole without a hang-up.
  const bool hangUp = cut != 0 && cut < stream.size();
  if (hangUp) stream.resize(cut);
  const std::span<const std::uint8_t> all(stream);
  for (std::size_t at = 0; at < all.size();) {
    std::size_t n = std::min(kStreamPiece, all.size() - at);
    // A rest shorter than the frame overhead joins this piece: a stream 10 bytes longer than
    // kStreamPiece goes out as one write.
    if (all.size() - at - n < kFrameOverhead) n = all.size() - at;
    if (!queued_.empty()) queued_.emplace_back(Pause{kStreamPauseMs});
    Write piece;
    Append(piece.bytes, all.subspan(at, n));
    queued_.emplace_back(std::move(piece));
    at += n;
  }
  // Has to be the last action, since Handle recognises the hang-up by the end of the queue.
  if (hangUp) queued_.emplace_back(HangUp{});
}

namespace {
// Bytes as two hex digits each, separated by blanks.
std::string HexWithDigits(std::span<const std::uint8_t> bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    // The high half goes first and a leading zero stays, so 10 is written as 0A.
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}
}  // namespace

// Upper-case digits; RecordLine gives the same layout in lower case.
std::string Hex(std::span<const std::uint8_t> bytes) {
  return HexWithDigits(bytes, "0123456789ABCDEF");
}

std::string RecordLine(std::span<const std::uint8_t> bytes) {
  return HexWithDigits(bytes, "0123456789abcdef");
}

std::vector<std::uint8_t> ChatterLine(std::size_t length) {
  std::string line = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
  line.resize(length > 2 ? length - 2 : 0, ',');
  line += "\r\n";
  line.resize(length);
  return {line.begin(), line.end()};
}

// Alternates from AA, so a count of 3 gives AA 55 AA; a count of 0 gives no bytes and leaves that
// side of the reply bare.
std::vector<std::uint8_t> GarbageBytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = (i % 2 == 0) ? 0xAA : 0x55;
  return out;
}

}  // namespace datrel::sim
