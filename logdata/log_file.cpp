/*
 * Converts a log to and from the bytes of a log file, which has one of two header layouts, then
 * the rows, then optional checked blocks. Writing builds the whole file in memory with
 * EncodeLogFile and passes it to SaveFileBytes, which puts it in place atomically. Reading loads
 * the bytes, lets ProbeAndParse choose the layout and collect everything but the rows in a
 * ParsedLog, and calls Commit once the file has passed, so a refused file leaves the caller's log
 * as it was. ReadLogFileMarks reads just the header and the blocks.
 */
#include "logdata/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "base/atomic_file.h"
#include "base/codepage.h"
#include "base/crc32.h"
#include "base/little_endian.h"
#include "base/regular_file.h"
#include "base/unique_fd.h"

namespace datrel {
namespace {

// No log file comes near this: 140,000 rows of 8 channels are 6.44 MB.
constexpr std::uint64_t kMaxLogFileBytes = 64ull << 20;

// Both layouts share the first 41 bytes. From there layout A has the 10 bytes of LoggerId, while
// layout B has four 16-bit model words first, which puts LoggerId 8 bytes later, at 49.
constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kFirmwareOffset = 24;
constexpr std::size_t kFirmwareSize = 5;
constexpr std::size_t kSampleCountOffset = 29;
constexpr std::size_t kChannelCountOffset = 33;
constexpr std::size_t kLayoutModeOffset = 37;
constexpr std::size_t kCountsEnd = 41;
constexpr std::size_t kLoggerIdOffsetA = 41;
constexpr std::size_t kModelWordsOffset = 41;
constexpr std::size_t kModelWordsEnd = 49;
constexpr std::size_t kLoggerIdOffsetB = 49;
constexpr std::size_t kLoggerIdSize = 10;

// 2 channels make a row of 22 bytes, 8 channels one of 46. The 64-bit result keeps a product with
// a 32-bit row count from wrapping.
std::uint64_t RowSize(std::uint64_t channels) { return kSampleTimeSize + 4 * channels; }

// Optional blocks follow the rows, where a reader that goes by the counts stops: each is a
// 4-byte tag, version u16, payload length u32, the payload and the CRC-32 of the block before
// it. Each may be missing; those present come in the order of kBlocks. A log that needs none
// keeps the bytes it always had.
constexpr std::size_t kBlockHeaderSize = 10;
constexpr std::size_t kBlockCheckSize = 4;
// 14 bytes, the size of a block with an empty payload and so the least any block can take;
// ParseBlocks relies on that.
constexpr std::size_t kBlockOverhead = kBlockHeaderSize + kBlockCheckSize;

// Limits: per channel a flags byte (1: low set, 2: high set) and the two limits as floats.
constexpr std::size_t kLimitsPerChannel = 9;
// Completeness: rows received u32, rows announced u32, flags (1: announced known), how it ended.
constexpr std::size_t kCompletenessSize = 10;
// Origin: the kind (1: a workbook import), then the workbook's file name.
constexpr std::uint8_t kOriginWorkbook = 1;
constexpr std::size_t kMaxOriginNameSize = 4096;
// Alarm rules: a count u16, then per rule the channel, direction (0 above, 1 below) and kind
// (0 single, 1 cumulative) bytes, the threshold as a float and the delay in seconds u32.
constexpr std::size_t kRuleSize = 11;
constexpr std::size_t kMaxRules = 64;
// Time zone: its name in the zone database, in the characters such names use.
constexpr std::size_t kMaxZoneNameSize = 255;
constexpr std::string_view kZoneNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/_+-";

bool HasLimits(const LogView& log) {
  // Limits set on slots past ChannelCount do not call for a block, since WriteLimits does not
  // write them. The clamp keeps the iterator within the array for a log whose channel count is too
  // high.
  const std::size_t c = std::min<std::size_t>(log.ChannelCount, kMaxChannels);
  return std::any_of(log.limits.begin(), log.limits.begin() + static_cast<std::ptrdiff_t>(c),
                     [](const AlarmLimits& l) { return l.Any(); });
}

// Declared ahead because the reader pointers in BlockCodec take it, while its definition comes
// later.
struct ParsedLog;

// One kind of block: whether a log needs it, its payload, and the reader that checks a payload
// into the parse (empty on success, otherwise what is wrong). `what` names it in messages.
struct BlockCodec {
  std::array<std::uint8_t, 4> tag;
  // ParseBlocks accepts exactly this version, so raising it makes files with the earlier one
  // unreadable unless the reader is extended too.
  std::uint16_t version;
  const char* what;
  // AppendBlocks and BlocksSize both ask this, and must get the same answer for the same log, or
  // the computed file size is off. It also guards the write function, which may dereference an
  // optional.
  bool (*present)(const LogView&);
  void (*write)(const LogView&, std::vector<std::uint8_t>&);
  // Called after the length and the checksum have been checked. For a block of fixed size the
  // payload therefore has exactly that size, and the reader may index it without testing again.
  std::string (*read)(std::span<const std::uint8_t>, ParsedLog&);
  // The payload size a file of C channels must have; 0 when it varies.
  std::size_t (*fixedSize)(std::uint32_t channels);
};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void WriteLimits(const LogView& log, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < log.ChannelCount; ++i) {
    const AlarmLimits& l = log.limits[i];
    // The flags tell an unset limit from one that is really 0, as both are stored as 0.0. Every
    // channel takes 9 bytes either way, which is the size the reader insists on.
    out.push_back(static_cast<std::uint8_t>((l.low ? 1 : 0) | (l.high ? 2 : 0)));
    PutU32(out, std::bit_cast<std::uint32_t>(l.low.value_or(0.0f)));
    PutU32(out, std::bit_cast<std::uint32_t>(l.high.value_or(0.0f)));
  }
}

void WriteCompleteness(const LogView& log, std::vector<std::uint8_t>& out) {
  const DownloadCompleteness& c = *log.completeness;
  PutU32(out, c.rowsReceived);
  PutU32(out, c.rowsAnnounced.value_or(0));
  out.push_back(c.rowsAnnounced ? 1 : 0);
  out.push_back(static_cast<std::uint8_t>(c.end));
}

// What the reader accepts back: no NUL, at most kMaxOriginNameSize bytes.
std::string_view OriginName(const LogView& log) {
  std::string_view name = log.origin->workbook;
  // Without a NUL, find gives npos and the minimum is the size limit; substr then stops at the end
  // of a shorter name.
  name = name.substr(0, std::min(name.find('\0'), kMaxOriginNameSize));
  return name;
}

void WriteOrigin(const LogView& log, std::vector<std::uint8_t>& out) {
  out.push_back(kOriginWorkbook);
  const std::string_view name = OriginName(log);
  out.insert(out.end(), name.begin(), name.end());
}



// The rules the reader takes back: at most kMaxRules, on channels the log has, each as it can
// be saved (a delay in whole seconds below 2^32).
std::vector<ChannelRule> SavedRules(const LogView& log) {
  std::vector<ChannelRule> rules;
  for (const ChannelRule& r : log.rules) {
    // Counts the rules kept, so rules that are skipped do not use up the 64 places.
    if (rules.size() == kMaxRules) break;
    // The delay tests are negated comparisons so that a NaN delay, for which every comparison is
    // false, is skipped as well. The upper bound, 2^32, keeps the conversion to 32 bits in
    // WriteRules within range.
    if (r.channel >= std::min<std::size_t>(log.ChannelCount, kMaxChannels) || !std::isfinite(r.rule.threshold) ||
        !(r.rule.delaySeconds >= 0) || !(r.rule.delaySeconds < 4294967296.0)) {
      continue;
    }
    rules.push_back(r);
  }
  return rules;
}

// A log whose rules can none of them be saved gets no block, because ReadRules refuses a count of
// 0. The first test spares logs without rules the building of a list.
bool HasRules(const LogView& log) { return !log.rules.empty() && !SavedRules(log).empty(); }

void WriteRules(const LogView& log, std::vector<std::uint8_t>& out) {
  const std::vector<ChannelRule> rules = SavedRules(log);
  out.push_back(static_cast<std::uint8_t>(rules.size()));
  out.push_back(static_cast<std::uint8_t>(rules.size() >> 8));
  for (const ChannelRule& r : rules) {
    out.push_back(static_cast<std::uint8_t>(r.channel));
    out.push_back(r.rule.direction == AlarmDirection::Below ? 1 : 0);
    out.push_back(r.rule.kind == AlarmKind::Cumulative ? 1 : 0);
    PutU32(out, std::bit_cast<std::uint32_t>(r.rule.threshold));
    // The fraction of a second is cut off: 90.7 is saved as 90.
    PutU32(out, static_cast<std::uint32_t>(r.rule.delaySeconds));
  }
}

bool HasTimeZone(const LogView& log) {
  // The same conditions as in ReadTimeZone. A name the reader would refuse is left out of the
  // file; written, it would make the whole file unreadable.
  return log.timeZone && !log.timeZone->empty() && log.timeZone->size() <= kMaxZoneNameSize &&
         log.timeZone->find_first_not_of(kZoneNameCharacters) == std::string::npos;
}

void WriteTimeZone(const LogView& log, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), log.timeZone->begin(), log.timeZone->end());
}

// Everything of a file but its rows, checked against the file's size.
struct ParsedLog {
  LogLayout layout = LogLayout::A;
  std::uint32_t sampleCount = 0;
  std::uint32_t channelCount = 0;
  std::uint32_t layoutMode = 0;
  std::uint16_t modelCode = 0;
  // True for a layout B file that holds channel names where others hold unit codes; unitCodes then
  // stays zero and Commit does not use it.
  bool channelNames = false;
  std::array<std::string, kMaxChannels> names;
  std::array<ChannelUnit, kMaxChannels> unitCodes{};
  std::array<std::string, kMaxChannels> unitTexts;
  std::array<std::int32_t, kMaxChannels> decimals{};
  std::array<AlarmLimits, kMaxChannels> limits{};
  std::optional<DownloadCompleteness> completeness;
  std::optional<LogOrigin> origin;
  std::vector<ChannelRule> rules;
  std::optional<std::string> timeZone;
  // 41 in layout A, 49 in layout B.
  std::size_t loggerIdOffset = 0;
  // Varies from file to file, because the names, when present, have lengths of their own.
  std::size_t rowsOffset = 0;
};

std::string ReadLimits(std::span<const std::uint8_t> payload, ParsedLog& out) {
  for (std::size_t i = 0; i < out.channelCount; ++i) {
    const std::uint8_t* at = &payload[kLimitsPerChannel * i];
    const float low = std::bit_cast<float>(LoadU32(at + 1));
    const float high = std::bit_cast<float>(LoadU32(at + 5));
    // Flag bits other than 1 and 2 are refused. A limit that is not finite matters just when its
    // flag is set; the bytes of an unset limit are ignored.
    if ((at[0] & ~3u) != 0 || ((at[0] & 1) && !std::isfinite(low)) || ((at[0] & 2) && !std::isfinite(high))) {
      return "the alarm limits of channel " + std::to_string(i + 1) + " are not valid";
    }
    out.limits[i] = {};
    if (at[0] & 1) out.limits[i].low = low;
    if (at[0] & 2) out.limits[i].high = high;
  }
  return {};
}

std::string ReadCompleteness(std::span<const std::uint8_t> payload, ParsedLog& out) {
  DownloadCompleteness c;
  c.rowsReceived = LoadU32(&payload[0]);
  const std::uint32_t announced = LoadU32(&payload[4]);
  const std::uint8_t flags = payload[8];
  const std::uint8_t end = payload[9];
  // The range test is what makes the cast below yield a known DownloadEnd. A value added to the
  // enumeration after PackagesMissing needs this upper bound moved, or files carrying it are
  // refused.
  if ((flags & ~1u) != 0 || end < static_cast<std::uint8_t>(DownloadEnd::Cancelled) ||
      end > static_cast<std::uint8_t>(DownloadEnd::PackagesMissing)) {
    return "its download figures after the rows are not valid";
  }
  // With the flag clear the stored figure is ignored, and the count reads back as unknown rather
  // than as 0.
  if (flags & 1) c.rowsAnnounced = announced;
  c.end = static_cast<DownloadEnd>(end);
  out.completeness = c;
  return {};
}

std::string ReadOrigin(std::span<const std::uint8_t> payload, ParsedLog& out) {
  // The size test comes first, as payload[0] needs a byte to be there. A payload of the kind byte
  // alone is accepted and gives an empty workbook name.
  if (payload.empty() || payload[0] != kOriginWorkbook || payload.size() - 1 > kMaxOriginNameSize ||
      std::find(payload.begin() + 1, payload.end(), 0) != payload.end()) {
    return "its import details after the rows are not valid";
  }
  out.origin = LogOrigin{std::string(reinterpret_cast<const char*>(payload.data() + 1), payload.size() - 1)};
  return {};
}

std::string ReadRules(std::span<const std::uint8_t> payload, ParsedLog& out) {
  const std::string invalid = "its alarm rules after the rows are not valid";
  if (payload.size() < 2) return invalid;
  const std::size_t count = payload[0] | (std::size_t{payload[1]} << 8);
  // The count and the block length must agree: 2 rules take 2 + 2 * 11 = 24 bytes. This also
  // bounds the indexing in the loop.
  if (count == 0 || count > kMaxRules || payload.size() != 2 + kRuleSize * count) return invalid;
  // Collected apart and moved over at the end, so that an invalid rule halfway does not leave part
  // of the list in the parse.
  std::vector<ChannelRule> rules;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = &payload[2 + kRuleSize * i];
    const float threshold = std::bit_cast<float>(LoadU32(at + 3));
    // The channel is checked against the count from the header, so ParseHeader must have filled
    // channelCount before the blocks are read.
    if (at[0] >= out.channelCount || at[1] > 1 || at[2] > 1 || !std::isfinite(threshold)) return invalid;
    rules.push_back({at[0],
                     {at[1] == 1 ? AlarmDirection::Below : AlarmDirection::Above, threshold,
                      static_cast<double>(LoadU32(at + 7)), at[2] == 1 ? AlarmKind::Cumulative : AlarmKind::Single}});
  }
  out.rules = std::move(rules);
  return {};
}

std::string ReadTimeZone(std::span<const std::uint8_t> payload, ParsedLog& out) {
  const std::string_view name(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (name.empty() || name.size() > kMaxZoneNameSize ||
      name.find_first_not_of(kZoneNameCharacters) != std::string_view::npos) {
    return "its time zone after the rows is not valid";
  }
  out.timeZone = std::string(name);
  return {};
}

// The order in which the blocks are written and must be read.
constexpr BlockCodec kBlocks[] = {
    {{'L', 'I', 'M', 'T'}, 1, "its alarm limits after the rows", HasLimits, WriteLimits, ReadLimits,
     [](std::uint32_t c) { return kLimitsPerChannel * c; }},
    {{'C', 'M', 'P', 'L'}, 1, "its download figures after the rows",
     [](const LogView& log) { return log.completeness.has_value(); }, WriteCompleteness,
     ReadCompleteness, [](std::uint32_t) { return kCompletenessSize; }},
    {{'O', 'R', 'I', 'G'}, 1, "its import details after the rows",
     [](const LogView& log) { return log.origin.has_value(); }, WriteOrigin, ReadOrigin,
     [](std::uint32_t) { return std::size_t{0}; }},
    {{'A', 'L', 'R', 'M'}, 1, "its alarm rules after the rows", HasRules, WriteRules, ReadRules,
     [](std::uint32_t) { return std::size_t{0}; }},
    {{'T', 'Z', 'O', 'N'}, 1, "its time zone after the rows", HasTimeZone, WriteTimeZone,
     ReadTimeZone, [](std::uint32_t) { return std::size_t{0}; }},
};

// Appends each block the log needs, in the order of kBlocks, which is the order ParseBlocks
// demands. Whatever `out` already holds stays in front.
void AppendBlocks(const LogView& log, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> payload;
  for (const BlockCodec& block : kBlocks) {
    if (!block.present(log)) continue;
    payload.clear();
    block.write(log, payload);
    const std::size_t start = out.size();
    out.insert(out.end(), block.tag.begin(), block.tag.end());
    out.push_back(static_cast<std::uint8_t>(block.version & 0xFF));
    out.push_back(static_cast<std::uint8_t>(block.version >> 8));
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // The checksum covers the tag, version, length and payload of this block, from `start` up to
    // here, and not itself.
    PutU32(out, Crc32(std::span<const std::uint8_t>(out.data() + start, out.size() - start)));
  }
}

std::uint64_t BlocksSize(const LogView& log) {
  std::uint64_t size = 0;
  for (const BlockCodec& block : kBlocks) {
    if (!block.present(log)) continue;
    std::size_t payload = block.fixedSize(log.ChannelCount);
    // A block of varying size is written to a scratch buffer just to measure it, so its size
    // cannot drift from what AppendBlocks writes.
    if (payload == 0) {
      std::vector<std::uint8_t> bytes;
      block.write(log, bytes);
      payload = bytes.size();
    }
    size += kBlockOverhead + payload;
  }
  return size;
}

const BlockCodec* BlockTagged(std::span<const std::uint8_t> bytes) {
  // Fewer than 4 bytes cannot hold a tag; ParseBlocks reports them as bytes that belong to no
  // block.
  if (bytes.size() < 4) return nullptr;
  for (const BlockCodec& block : kBlocks) {
    if (std::equal(block.tag.begin(), block.tag.end(), bytes.begin())) return &block;
  }
  return nullptr;
}

// The blocks after the rows, which must fill `after` exactly, in order, each at most once.
// Empty on success, otherwise what is wrong; `rowsText` describes the rows for a message about
// bytes that are no block.
std::string ParseBlocks(std::span<const std::uint8_t> after, const std::string& rowsText,
                        ParsedLog& out) {
  const std::uint32_t channels = out.channelCount;
  std::size_t next = 0;  // the first kBlocks entry that may still come
  const char* previous = nullptr;
  while (!after.empty()) {
    const BlockCodec* block = BlockTagged(after);
    if (block == nullptr) {
      // Unknown bytes directly after the rows point to wrong counts in the header, while after a
      // good block they are more likely another kind of block; hence the two messages.
      if (previous == nullptr) {
        return std::to_string(after.size()) + " bytes follow the last of " + rowsText +
               " (the counts do not match the file)";
      }
      return std::to_string(after.size()) + " bytes follow " + previous +
             ", which are not a block this program knows";
    }
    const std::size_t index = static_cast<std::size_t>(block - kBlocks);
    // `next` is one past the block read last. Meeting index 2 while `next` is 3 is the same block
    // again; a smaller index is a block that should have come earlier. Skipping ahead is allowed,
    // since blocks are optional.
    if (index < next) {
      return std::string(block->what) + " come" + (index + 1 == next ? " twice" : " out of order");
    }
    const std::string what = block->what;
    // The version at byte 4 and the length at byte 6 can be read after this test, and not before
    // it.
    if (after.size() < kBlockOverhead) {
      return what + " are cut short (" + std::to_string(after.size()) + " bytes)";
    }
    const std::uint16_t version = LoadU16(&after[4]);
    if (version != block->version) {
      return what + " have version " + std::to_string(version) + ", which this program cannot read";
    }
    // Held in 64 bits so that adding the overhead to a length near 2^32 does not wrap round to a
    // small size that would pass.
    const std::uint64_t length = LoadU32(&after[6]);
    const std::size_t fixed = block->fixedSize(channels);
    const std::uint64_t declared = kBlockOverhead + length;
    // Fewer bytes after a block than any block takes belong to it: they are no block of their own.
    const std::uint64_t extent =
        declared <= after.size() && after.size() - declared < kBlockOverhead ? after.size() : declared;
    // A block with length 20 declares 34 bytes. If 40 are left, the 6 extra are too few for
    // another block, the extent becomes 40 and the block is refused. If 30 are left, the block is
    // cut short and refused through the last condition.
    if ((fixed != 0 && length != fixed) || extent != declared || declared > after.size()) {
      std::string why = what + " take " + std::to_string(std::min<std::uint64_t>(extent, after.size())) +
                        " bytes where ";
      // The first entry is the limits block, whose size depends on the channel count, so its
      // message names that count.
      if (block == &kBlocks[0]) {
        why += std::to_string(channels) + " channels take " + std::to_string(kBlockOverhead + fixed);
      } else if (fixed != 0) {
        why += "they take " + std::to_string(kBlockOverhead + fixed);
      } else {
        why += "its length says " + std::to_string(declared);
      }
      return why;
    }
    const std::size_t checked = static_cast<std::size_t>(declared) - kBlockCheckSize;
    // Checked before the payload is interpreted, so random damage is reported as such and not as
    // an invalid rule or limit.
    if (Crc32(after.first(checked)) != LoadU32(&after[checked])) {
      return what + " are damaged (their checksum does not match)";
    }
    // A later block can fail after earlier ones have filled `out`; callers therefore use the parse
    // just when the result is empty.
    if (std::string why = block->read(after.subspan(kBlockHeaderSize, static_cast<std::size_t>(length)), out);
        !why.empty()) {
      return why;
    }
    // At least 14 bytes are consumed on each turn, so the loop ends.
    after = after.subspan(static_cast<std::size_t>(declared));
    next = index + 1;
    previous = block->what;
  }
  return {};
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
  return out;
}

std::string ErrnoText(int error) { return std::strerror(error); }

LogFileResult Fail(FailureKind kind, std::string message) { return Status::Failed(kind, std::move(message)); }

// ---- parsing -----------------------------------------------------------------------------

// Everything up to the rows, from the first bytes of a file (all of it, or a part that holds
// the header). Empty on success, otherwise what is wrong.
std::string ParseHeader(std::span<const std::uint8_t> file, LogLayout layout, ParsedLog& out) {
  const std::size_t size = file.size();
  if (size == 0) return "the file is empty";
  // The two counts and the layout mode lie within the first 41 bytes, so they can be loaded once
  // this passes. The 13 bytes in the message are what one channel adds to the header: its unit
  // code, unit text and decimals.
  if (size < kCountsEnd) {
    return "the file is " + std::to_string(size) +
           " bytes long and ends inside its header (a log file has at least " +
           std::to_string(kLogHeaderSizeA + 13) + " bytes)";
  }
  // Drops what an earlier attempt left behind, since one ParsedLog may be used for more than one
  // try.
  out = ParsedLog{};
  out.layout = layout;
  out.sampleCount = LoadU32(&file[kSampleCountOffset]);
  out.channelCount = LoadU32(&file[kChannelCountOffset]);
  out.layoutMode = LoadU32(&file[kLayoutModeOffset]);
  const std::uint32_t c = out.channelCount;
  // Everything below indexes arrays of kMaxChannels by this count and multiplies by it, so it is
  // checked before any other use.
  if (c < 1 || c > kMaxChannels) {
    return "the channel count is " + std::to_string(c) + "; a log has 1 to 8 channels";
  }
  if (out.sampleCount > kMaxRows) {
    return "the row count is " + std::to_string(out.sampleCount) +
           "; a log holds at most 140000 rows";
  }

  std::size_t offset = 0;
  if (layout == LogLayout::A) {
    out.loggerIdOffset = kLoggerIdOffsetA;
    offset = kLogHeaderSizeA;
  } else {
    out.loggerIdOffset = kLoggerIdOffsetB;
    offset = kLogHeaderSizeB;
  }
  // Also keeps `size - offset` in the tests below from wrapping.
  if (size < offset) {
    return "the file is " + std::to_string(size) + " bytes long and ends inside its header (" +
           std::to_string(offset) + " bytes)";
  }
  if (layout == LogLayout::B) {
    // The first of the four model words stands for all; both callers that try layout B have found
    // them equal with ModelWordsEqual.
    out.modelCode = LoadU16(&file[kModelWordsOffset]);
    out.channelNames = LayoutBUsesChannelNames(c, out.modelCode);
  }

  if (out.channelNames) {
    for (std::size_t i = 0; i < c; ++i) {
      // Moves `offset` past the name, so the place of all that follows depends on how long the
      // names are. It does not move past the end of the bytes, which the subtraction further down
      // needs.
      if (!ReadArchiveString(file, offset, out.names[i])) {
        return "the file ends inside the name of channel " + std::to_string(i + 1);
      }
    }
  } else {
    if (size - offset < c) {
      return "the file ends inside the unit codes of its " + std::to_string(c) + " channels";
    }
    std::copy_n(&file[offset], c, out.unitCodes.begin());
    offset += c;
  }

  // 12 bytes per channel: a unit text field and a 4-byte decimals value. All texts come first,
  // then all decimals.
  if (size - offset < 12ull * c) {
    return "the file ends inside the unit texts and decimals of its " + std::to_string(c) +
           " channels";
  }
  for (std::size_t i = 0; i < c; ++i) {
    const std::uint8_t* text = &file[offset + kUnitTextFieldSize * i];
    // A text that fills its whole field has no NUL; the search then ends at the field's end and
    // takes all of it.
    const std::size_t length = static_cast<std::size_t>(
        std::find(text, text + kUnitTextFieldSize, 0) - text);
    out.unitTexts[i].assign(reinterpret_cast<const char*>(text), length);
  }
  offset += kUnitTextFieldSize * c;
  for (std::size_t i = 0; i < c; ++i) {
    out.decimals[i] = static_cast<std::int32_t>(LoadU32(&file[offset + 4 * i]));
  }
  offset += 4 * c;

  out.rowsOffset = offset;
  return {};
}

// Empty when the file is a whole log file of `layout`; otherwise what is wrong.
std::string Parse(std::span<const std::uint8_t> file, LogLayout layout, ParsedLog& out) {
  if (std::string why = ParseHeader(file, layout, out); !why.empty()) return why;
  const std::uint32_t c = out.channelCount;
  const std::size_t offset = out.rowsOffset;
  // The multiplication is done in 64 bits. 100 rows of 2 channels need 2200 bytes.
  const std::uint64_t need = out.sampleCount * RowSize(c);
  const std::uint64_t have = file.size() - offset;
  if (have < need) {
    return "its " + std::to_string(out.sampleCount) + " rows of " + std::to_string(c) +
           " channels need " + std::to_string(need) + " bytes but only " + std::to_string(have) +
           " follow the header (the file is truncated or its counts are wrong)";
  }
  // Exactly as many bytes as the rows need is a file without blocks; whatever goes beyond must
  // parse as blocks down to the last byte.
  if (have > need) {
    return ParseBlocks(file.subspan(static_cast<std::size_t>(offset + need)),
                       "its " + std::to_string(out.sampleCount) + " rows of " + std::to_string(c) +
                           " channels",
                       out);
  }
  return {};
}

bool ModelWordsEqual(std::span<const std::uint8_t> file) {
  // The words lie at 41, 43, 45 and 47, so the file must reach byte 49.
  if (file.size() < kModelWordsEnd) return false;
  const std::uint16_t first = LoadU16(&file[kModelWordsOffset]);
  for (std::size_t at = kModelWordsOffset + 2; at < kModelWordsEnd; at += 2) {
    if (LoadU16(&file[at]) != first) return false;
  }
  return true;
}

bool AllTimesAreDigits(std::span<const std::uint8_t> file, const ParsedLog& parsed) {
  // Expects a parse that succeeded, which guarantees that all the rows lie within the file.
  const std::size_t rowSize = static_cast<std::size_t>(RowSize(parsed.channelCount));
  const std::uint8_t* row = file.data() + parsed.rowsOffset;
  for (std::uint32_t r = 0; r < parsed.sampleCount; ++r, row += rowSize) {
    for (std::size_t i = 0; i < kSampleTimeSize; ++i) {
      if (row[i] < '0' || row[i] > '9') return false;
    }
  }
  return true;
}

// The probe and the parse of the layout it chose. Empty on success, otherwise what is wrong.
// Four equal words mean layout B, unless the file is not a whole layout-B file but is a whole
// layout-A file whose row times are all digits: a layout-A file whose LoggerId starts with
// four equal words ("0000000012"). The digit check keeps a layout-B file cut short by exactly
// 8 bytes (layout B without names is always 8 bytes longer than A) from passing for A.
std::string ProbeAndParse(std::span<const std::uint8_t> file, ParsedLog& parsed) {
  // Words that differ rule out layout B, as EncodeLogFile writes the same code four times, so
  // there is no second attempt.
  if (!ModelWordsEqual(file)) return Parse(file, LogLayout::A, parsed);
  std::string whyNotB = Parse(file, LogLayout::B, parsed);
  if (whyNotB.empty()) return whyNotB;
  // Parsed apart so that a failed attempt as layout A leaves the layout B parse, and the message
  // that goes with it, in place.
  ParsedLog asA;
  if (Parse(file, LogLayout::A, asA).empty() && AllTimesAreDigits(file, asA)) {
    parsed = std::move(asA);
    return {};
  }
  parsed.layout = LogLayout::B;
  return whyNotB;
}

const char* LayoutName(LogLayout layout) { return layout == LogLayout::A ? "A" : "B"; }

// Fills the data set from a file that Parse accepted. Cannot fail.
void Commit(std::span<const std::uint8_t> file, ParsedLog& parsed, LogDataSet& log) {
  LoggerIdentity& id = log.identity;
  std::copy_n(&file[kNameOffset], kNameSize, id.Name.begin());
  // The file holds 24 bytes of name; the 25th in memory is set here to end it.
  id.Name[kNameSize] = 0;
  std::copy_n(&file[kFirmwareOffset], kFirmwareSize, id.FirmwareText.begin());
  std::copy_n(&file[parsed.loggerIdOffset], kLoggerIdSize, id.LoggerId.begin());

  const std::uint32_t c = parsed.channelCount;
  // Layout A has no model words, so the log keeps the ModelCode it had.
  if (parsed.layout == LogLayout::B) id.ModelCode = parsed.modelCode;
  if (parsed.channelNames) {
    for (std::size_t i = 0; i < c; ++i) id.ConfigChannelName[i] = std::move(parsed.names[i]);
  }
  // Set before the rows are appended, because AppendRow stores no more values than ChannelCount.
  log.ChannelCount = c;
  log.LayoutMode = parsed.layoutMode;
  log.limits = parsed.limits;
  log.completeness = parsed.completeness;
  log.origin = std::move(parsed.origin);
  log.rules = std::move(parsed.rules);
  log.timeZone = std::move(parsed.timeZone);
  for (std::size_t i = 0; i < c; ++i) {
    // Sets the standard texts for the code, which the file's own text replaces just below, so the
    // order matters. A file with channel names holds no unit codes, and its channels get the
    // Celsius code.
    log.SetChannelUnit(parsed.channelNames ? kUnitCelsius : parsed.unitCodes[i], i);
    ChannelInfo& channel = log.channels[i];
    channel.UnitText = parsed.unitTexts[i];
    // The move comes after the copy into UnitText; the other way round the copy would find the
    // string emptied.
    channel.AxisLabel = std::move(parsed.unitTexts[i]);
    channel.Decimals = parsed.decimals[i];
  }

  log.ClearRows();
  const std::size_t rowSize = static_cast<std::size_t>(RowSize(c));
  const std::uint8_t* row = &file[0] + parsed.rowsOffset;
  std::array<float, kMaxChannels> values{};
  for (std::uint32_t r = 0; r < parsed.sampleCount; ++r, row += rowSize) {
    const std::uint8_t* value = row + kSampleTimeSize;
    for (std::size_t i = 0; i < c; ++i) values[i] = std::bit_cast<float>(LoadU32(value + 4 * i));
    // Cannot run out of room: the rows were cleared above and ParseHeader refused counts over
    // kMaxRows.
    log.AppendRow(std::span(reinterpret_cast<const char*>(row), kSampleTimeSize),
                  std::span(values.data(), c));
  }
}

// ---- files -------------------------------------------------------------------------------

}  // namespace

// ---- public ------------------------------------------------------------------------------

bool LayoutBUsesChannelNames(std::uint32_t channelCount, std::uint16_t modelCode) {
  // Reader, writer and size calculation all decide by this rule whether names or unit codes follow
  // the header. A change here alters how existing layout B files are read.
  return channelCount == 8 || modelCode == kModelWithChannelNames;
}

bool LayoutBUsesChannelNames(const LogView& log) {
  return LayoutBUsesChannelNames(log.ChannelCount, log.identity.ModelCode);
}

std::size_t ArchiveStringSize(std::string_view text) {
  const std::uint64_t length = text.size();
  // The prefix grows with the text: 254 bytes take 1 + 254, 255 take 3 + 255 and 65534 take 7 +
  // 65534. The thresholds must match those in AppendArchiveString, because EncodeLogFile copies
  // into space measured here.
  if (length < 0xFF) return 1 + text.size();
  if (length < 0xFFFE) return 3 + text.size();
  if (length < 0xFFFFFFFFull) return 7 + text.size();
  return 15 + text.size();
}

void AppendArchiveString(std::string_view text, std::vector<std::uint8_t>& out) {
  const std::uint64_t length = text.size();
  std::uint8_t prefix[15];
  std::size_t prefixSize = 0;
  if (length < 0xFF) {
    prefix[prefixSize++] = static_cast<std::uint8_t>(length);
  } else {
    prefix[prefixSize++] = 0xFF;
    // A 16-bit length stops at 0xFFFD: the reader takes 0xFFFE for the two-byte character marker
    // and 0xFFFF for the sign that a longer length follows.
    if (length < 0xFFFE) {
      StoreU16(&prefix[prefixSize], static_cast<std::uint16_t>(length));
      prefixSize += 2;
    } else {
      StoreU16(&prefix[prefixSize], 0xFFFF);
      prefixSize += 2;
      if (length < 0xFFFFFFFFull) {
        StoreU32(&prefix[prefixSize], static_cast<std::uint32_t>(length));
        prefixSize += 4;
      } else {
        // All ones in the 32-bit field announce a 64-bit length, stored low half first. With it
        // the prefix is 1 + 2 + 4 + 8 = 15 bytes, the size of the buffer.
        StoreU32(&prefix[prefixSize], 0xFFFFFFFFu);
        StoreU32(&prefix[prefixSize + 4], static_cast<std::uint32_t>(length));
        StoreU32(&prefix[prefixSize + 8], static_cast<std::uint32_t>(length >> 32));
        prefixSize += 12;
      }
    }
  }
  out.insert(out.end(), prefix, prefix + prefixSize);
  out.insert(out.end(), text.begin(), text.end());
}

// Returns false when the bytes end inside the prefix or the text. `text` is then unchanged, but
// `offset` may already have moved, so the caller cannot simply go on from there.
bool ReadArchiveString(std::span<const std::uint8_t> bytes, std::size_t& offset,
                       std::string& text) {
  auto left = [&] { return offset <= bytes.size() ? bytes.size() - offset : 0; };
  std::size_t charSize = 1;
  std::uint64_t length = 0;
  // The prefix as MFC's CArchive reads it: the 16-bit marker 0xFFFE may come once, first.
  for (bool markerAllowed = true;; markerAllowed = false) {
    if (left() < 1) return false;
    const std::uint8_t byteLength = bytes[offset++];
    if (byteLength < 0xFF) {
      length = byteLength;
      break;
    }
    if (left() < 2) return false;
    const std::uint16_t wordLength = LoadU16(&bytes[offset]);
    offset += 2;
    // After the marker the length starts over from its one-byte form: FF FE FF 03 announces 3
    // characters in 6 bytes. A second 0xFFFE is taken as a plain length of 65534.
    if (wordLength == 0xFFFE && markerAllowed) {
      charSize = 2;
      continue;
    }
    if (wordLength < 0xFFFF) {
      length = wordLength;
      break;
    }
    if (left() < 4) return false;
    const std::uint32_t longLength = LoadU32(&bytes[offset]);
    offset += 4;
    if (longLength < 0xFFFFFFFFu) {
      length = longLength;
      break;
    }
    if (left() < 8) return false;
    length = LoadU64(&bytes[offset]);
    offset += 8;
    break;
  }
  // Divides what is left instead of multiplying the length, which could overflow for a huge 64-bit
  // value. Once this passes, the byte count fits in what is there.
  if (length > left() / charSize) return false;
  const std::size_t byteCount = static_cast<std::size_t>(length) * charSize;
  const std::span<const std::uint8_t> body = bytes.subspan(offset, byteCount);
  offset += byteCount;
  if (charSize == 1) {
    text.assign(reinterpret_cast<const char*>(body.data()), body.size());
  } else {
    // Two-byte text is converted, so callers get single-byte strings whichever form the file used.
    text = Utf16LeToGbkLenient(body);
  }
  return true;
}

std::uint64_t LogFileSize(const LogView& log, LogLayout layout) {
  const std::uint64_t c = log.ChannelCount;
  std::uint64_t size = layout == LogLayout::A ? kLogHeaderSizeA : kLogHeaderSizeB;
  if (layout == LogLayout::B && LayoutBUsesChannelNames(log)) {
    for (std::size_t i = 0; i < std::min<std::uint64_t>(c, kMaxChannels); ++i) {
      size += ArchiveStringSize(log.identity.ConfigChannelName[i]);
    }
  } else {
    // One unit code byte per channel takes the place of the names.
    size += c;
  }
  // For layout A with 2 channels and 100 rows this adds 24 + 2200 bytes to the header and the 2
  // unit codes.
  size += 12 * c + log.SampleCount() * RowSize(c);
  return size + BlocksSize(log);
}

LogLayout ProbeLayout(std::span<const std::uint8_t> file) {
  ParsedLog parsed;
  // The result is ignored on purpose: a damaged file still gets the layout it was judged to be,
  // and an empty one the default, A.
  ProbeAndParse(file, parsed);
  return parsed.layout;
}

LogFileResult EncodeLogFile(const LogView& log, LogLayout layout,
                            std::vector<std::uint8_t>& out) {
  out.clear();
  const std::uint32_t c = log.ChannelCount;
  // Comes before the size calculation and the loops below, which index the channel arrays by this
  // count.
  if (c < 1 || c > kMaxChannels) {
    return Fail(FailureKind::Format, "the log has " + std::to_string(c) +
                                          " channels; a log file holds 1 to 8");
  }
  const std::uint32_t n = log.SampleCount();
  const LoggerIdentity& id = log.identity;
  const std::uint64_t blocks = BlocksSize(log);
  // Makes room for the header and rows alone, which are written in place through `p`. The blocks
  // are appended at the end, so `p` must not be used after that, as the vector may move.
  out.resize(static_cast<std::size_t>(LogFileSize(log, layout) - blocks));
  std::uint8_t* p = out.data();

  std::copy_n(id.Name.begin(), kNameSize, p + kNameOffset);
  std::copy_n(id.FirmwareText.begin(), kFirmwareSize, p + kFirmwareOffset);
  StoreU32(p + kSampleCountOffset, n);
  StoreU32(p + kChannelCountOffset, c);
  StoreU32(p + kLayoutModeOffset, log.LayoutMode);
  std::size_t offset = 0;
  const bool names = layout == LogLayout::B && LayoutBUsesChannelNames(c, id.ModelCode);
  if (layout == LogLayout::A) {
    std::copy_n(id.LoggerId.begin(), kLoggerIdSize, p + kLoggerIdOffsetA);
    offset = kLogHeaderSizeA;
  } else {
    // Repeating the code four times is the mark by which ModelWordsEqual recognises layout B.
    for (std::size_t at = kModelWordsOffset; at < kModelWordsEnd; at += 2) {
      StoreU16(p + at, id.ModelCode);
    }
    std::copy_n(id.LoggerId.begin(), kLoggerIdSize, p + kLoggerIdOffsetB);
    offset = kLogHeaderSizeB;
  }

  if (names) {
    std::vector<std::uint8_t> name;
    for (std::size_t i = 0; i < c; ++i) {
      name.clear();
      // The name lands in space that LogFileSize measured with ArchiveStringSize, so both must see
      // the same strings.
      AppendArchiveString(id.ConfigChannelName[i], name);
      std::copy(name.begin(), name.end(), p + offset);
      offset += name.size();
    }
  } else {
    for (std::size_t i = 0; i < c; ++i) p[offset++] = log.channels[i].UnitCode;
  }
  for (std::size_t i = 0; i < c; ++i) {
    const std::string& text = log.channels[i].UnitText;
    // A longer unit text is cut to the field without an ending NUL; a shorter one is filled with
    // zeros, at which ParseHeader stops.
    const std::size_t stored = std::min(text.size(), kUnitTextFieldSize);
    std::copy_n(text.begin(), stored, p + offset);
    std::fill_n(p + offset + stored, kUnitTextFieldSize - stored, 0);
    offset += kUnitTextFieldSize;
  }
  for (std::size_t i = 0; i < c; ++i) {
    StoreU32(p + offset, static_cast<std::uint32_t>(log.channels[i].Decimals));
    offset += 4;
  }
  for (std::uint32_t r = 0; r < n; ++r) {
    const std::string_view time = log.SampleTime(r);
    std::copy_n(time.begin(), kSampleTimeSize, p + offset);
    offset += kSampleTimeSize;
    const std::span<const float> values = log.SampleValues(r);
    for (std::size_t i = 0; i < c; ++i) {
      StoreU32(p + offset, std::bit_cast<std::uint32_t>(values[i]));
      offset += 4;
    }
  }
  AppendBlocks(log, out);
  return {};
}

LogFileResult DecodeLogFile(std::span<const std::uint8_t> file, std::string_view fileLabel,
                            LogDataSet& log, LogLayout* layoutRead) {
  ParsedLog parsed;
  const std::string problem = ProbeAndParse(file, parsed);
  if (!problem.empty()) {
    std::string message = "File format error in " + Quoted(fileLabel);
    // Below 41 bytes the header was not read and no layout was judged, so the message names none.
    if (file.size() >= kCountsEnd) message += std::string(" (layout ") + LayoutName(parsed.layout) + ")";
    return Fail(FailureKind::Format, message + ": " + problem + ".");
  }
  Commit(file, parsed, log);
  // Set on success alone, and may be null when the caller does not care.
  if (layoutRead != nullptr) *layoutRead = parsed.layout;
  return {};
}

LogFileResult ReadLogFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
  out.clear();
  const std::string name = path.string();
  const RegularFile file = OpenRegularFile(path);
  if (file.notRegular) {
    return Fail(FailureKind::Io, "Cannot read " + Quoted(name) + ": it is not a regular file.");
  }
  if (!file.ok()) {
    return Fail(FailureKind::Io, "Cannot open " + Quoted(name) + ": " + ErrnoText(file.error) + ".");
  }
  const UniqueFd& fd = file.fd;
  const std::uint64_t size = file.size;
  // Tested before the buffer is allocated, so a huge file is refused without taking memory for it.
  if (size > kMaxLogFileBytes) {
    return Fail(FailureKind::Format, "File format error in " + Quoted(name) + ": the file is " +
                                          std::to_string(size) +
                                          " bytes long, larger than any log file.");
  }
  out.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < out.size()) {
    // read may return fewer bytes than asked for, hence the loop; a signal that interrupts it is
    // no failure.
    const ssize_t n = ::read(fd.Get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept at once, since later calls may change errno before the message is built.
      const int error = errno;
      out.clear();
      return Fail(FailureKind::Io, "Cannot read " + Quoted(name) + ": " + ErrnoText(error) + ".");
    }
    if (n == 0) break;  // the file shrank while we read it; the parse judges what is there
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the zeros that resize put where no bytes arrived.
  out.resize(got);
  return {};
}

LogFileResult SaveFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            bool keepExisting) {
  AtomicFileOptions options;
  options.keepExisting = keepExisting;
  const AtomicWriteResult written = WriteFileAtomically(path, bytes, options);
  if (written.ok()) return {};
  // With keepExisting, a name already taken shows up as EEXIST at the rename step. It gets the
  // kind Refused, so a caller can tell it from a disk error.
  if (keepExisting && written.step == AtomicWriteStep::Rename && written.error == EEXIST) {
    return Fail(FailureKind::Refused, "Cannot save " + Quoted(path.string()) + ": a file of that name exists.");
  }
  const std::string temp = Quoted(written.tempPath.string());
  const std::string error = ErrnoText(written.error);
  std::string why;
  switch (written.step) {
    case AtomicWriteStep::Name:
      why = "it does not name a file";
      break;
    case AtomicWriteStep::Create:
      why = "cannot create a temporary file in " + Quoted(written.tempPath.parent_path().string()) +
            ": " + error;
      break;
    case AtomicWriteStep::Rename:
      why = "renaming " + temp + " into place failed: " + error;
      break;
    default: {  // writing, flushing or closing the temporary file
      const char* verb = written.step == AtomicWriteStep::Write   ? "writing"
                         : written.step == AtomicWriteStep::Flush ? "flushing"
                                                                  : "closing";
      why = std::string(verb) + " " + temp + " failed: " + error;
    }
  }
  return Fail(FailureKind::Io, "Cannot save " + Quoted(path.string()) + ": " + why + ".");
}

namespace {

// Reads `size` bytes at `offset`; false on an error or a file that ended before them.
bool ReadAt(int fd, std::uint64_t offset, std::vector<std::uint8_t>& out, std::size_t size) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    // pread takes its own offset, so the header and the blocks can be read without seeking past
    // the rows.
    const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LogFileResult ReadLogFileMarks(const std::filesystem::path& path, LogFileMarks& marks) {
  // Headers of real logs are far smaller; the blocks after the rows too.
  constexpr std::size_t kHeadBytes = 64 * 1024;
  constexpr std::uint64_t kMaxBlocksBytes = 1 << 20;
  const std::string name = path.string();
  const RegularFile file = OpenRegularFile(path);
  if (!file.ok()) {
    return Fail(FailureKind::Io, "Cannot read " + Quoted(name) + ": " +
                                     (file.notRegular ? "it is not a regular file" : ErrnoText(file.error)) + ".");
  }
  const UniqueFd& fd = file.fd;
  const std::uint64_t size = file.size;
  std::vector<std::uint8_t> head;
  if (!ReadAt(fd.Get(), 0, head, static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)))) {
    return Fail(FailureKind::Io, "Cannot read " + Quoted(name) + ": " + ErrnoText(errno) + ".");
  }
  std::string why = "the file is no log file";
  // Equal model words try layout B first and then A, since a layout A file can have them by chance
  // in its LoggerId. Otherwise both entries are A, and the second try repeats the first one's
  // verdict.
  const LogLayout order[2] = {ModelWordsEqual(head) ? LogLayout::B : LogLayout::A, LogLayout::A};
  for (const LogLayout layout : order) {
    ParsedLog parsed;
    if (std::string problem = ParseHeader(head, layout, parsed); !problem.empty()) {
      why = std::move(problem);
      continue;
    }
    const std::uint64_t rowsEnd =
        parsed.rowsOffset + std::uint64_t{parsed.sampleCount} * RowSize(parsed.channelCount);
    // The first test keeps the subtraction from wrapping, and the second bounds the buffer for the
    // blocks to 1 MiB. Counts read with the wrong layout usually fail here and lead on to the next
    // one.
    if (rowsEnd > size || size - rowsEnd > kMaxBlocksBytes) {
      why = "its counts do not match its size";
      continue;
    }
    std::vector<std::uint8_t> after;
    // Also right for a file without blocks: nothing is read, and ParseBlocks accepts the empty
    // span.
    if (!ReadAt(fd.Get(), rowsEnd, after, static_cast<std::size_t>(size - rowsEnd))) {
      return Fail(FailureKind::Io, "Cannot read " + Quoted(name) + ": " + ErrnoText(errno) + ".");
    }
    why = ParseBlocks(after, "its rows", parsed);
    if (!why.empty()) continue;
    // `marks` is first written here, after header and blocks have passed, so a failure leaves it
    // as the caller gave it.
    marks.completeness = parsed.completeness;
    marks.origin = std::move(parsed.origin);
    std::copy_n(&head[parsed.loggerIdOffset], kLoggerIdSize, marks.loggerId.begin());
    return {};
  }
  return Fail(FailureKind::Format, "File format error in " + Quoted(name) + ": " + why + ".");
}

LogFileResult ProbeLogFile(const std::filesystem::path& path, LogLayout& layout) {
  std::vector<std::uint8_t> bytes;
  LogFileResult result = ReadLogFileBytes(path, bytes);
  if (!result) return result;
  // Refused here because ProbeLayout would answer layout A for no bytes at all.
  if (bytes.empty()) {
    return Fail(FailureKind::Format,
                "File format error in " + Quoted(path.string()) + ": the file is empty.");
  }
  // Names the layout but does not vouch for the file: a damaged one gets an answer too.
  layout = ProbeLayout(bytes);
  return {};
}

LogFileResult SaveLogFile(const std::filesystem::path& path, const LogView& log,
                          LogLayout layout) {
  std::vector<std::uint8_t> bytes;
  // The log is encoded completely before the disk is touched, so a log that cannot be encoded
  // leaves an existing file alone.
  LogFileResult result = EncodeLogFile(log, layout, bytes);
  if (!result) {
    return Fail(result.kind(), "Cannot save " + Quoted(path.string()) + ": " + result.text() + ".");
  }
  return SaveFileBytes(path, bytes);
}

LogFileResult SaveNewLogFile(const std::filesystem::path& path, const LogView& log,
                             LogLayout layout) {
  std::vector<std::uint8_t> bytes;
  LogFileResult result = EncodeLogFile(log, layout, bytes);
  if (!result) {
    return Fail(result.kind(), "Cannot save " + Quoted(path.string()) + ": " + result.text() + ".");
  }
  // The last argument asks for an existing file to be kept; a name already taken comes back as
  // Refused.
  return SaveFileBytes(path, bytes, true);
}

LogFileResult SaveLimitsInFile(const std::filesystem::path& path,
                               const std::array<AlarmLimits, kMaxChannels>& limits) {
  std::vector<std::uint8_t> bytes;
  LogFileResult result = ReadLogFileBytes(path, bytes);
  if (!result) return result;
  auto log = std::make_unique<LogDataSet>();
  LogLayout layout = LogLayout::A;
  result = DecodeLogFile(bytes, path.string(), *log, &layout);
  if (!result) return result;
  // The limits are replaced as a whole; rows, other blocks and layout are written back as they
  // were decoded. When no channel in use has a limit left, HasLimits drops the block from the
  // file.
  log->limits = limits;
  return SaveLogFile(path, *log, layout);
}

LogFileResult SaveLayoutA(const std::filesystem::path& path, const LogView& log) {
  return SaveLogFile(path, log, LogLayout::A);
}

LogFileResult SaveLayoutB(const std::filesystem::path& path, const LogView& log) {
  return SaveLogFile(path, log, LogLayout::B);
}

namespace {

LogFileResult ReadInto(const std::filesystem::path& path, LogDataSet& log) {
  std::vector<std::uint8_t> bytes;
  LogFileResult result = ReadLogFileBytes(path, bytes);
  if (!result) return result;
  return DecodeLogFile(bytes, path.string(), log);
}

// Shows the channels of the log just read and hides the unused slots.
void ShowChannelsInUse(LogDataSet& log) {
  for (std::size_t slot = 0; slot < kMaxChannels; ++slot) log.channels[slot].Visible = slot < log.ChannelCount;
}

}  // namespace

LogFileResult LoadLogFile(const std::filesystem::path& path, LogDataSet& log) {
  LogFileResult result = ReadInto(path, log);
  if (!result) return result;
  // One more than the rows just read: 100 rows give 101.
  log.FullCount = log.SampleCount() + 1;
  ShowChannelsInUse(log);
  // Looks for "_C.dtrl" anywhere in the path from its second character on, not just at the end. A
  // match marks the log as not convertible.
  log.Convertible = path.string().find("_C.dtrl", 1) == std::string::npos;
  return result;
}

LogFileResult OpenDocumentFile(const std::filesystem::path& path, LogDataSet& log) {
  LogFileResult result = ReadInto(path, log);
  if (!result) return result;
  log.FullCount = log.SampleCount() + 1;
  // A file does not hold the channel choice: the log of another logger, or the first one
  // after start, would otherwise show none or only some of its channels.
  ShowChannelsInUse(log);
  // Unlike LoadLogFile, the file's name has no say here.
  log.Convertible = true;
  return result;
}

}  // namespace datrel
