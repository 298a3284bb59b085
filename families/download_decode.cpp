/*
 * Turns the bytes of a download into rows of a LogDataSet and reports the outcome in a
 * DecodeResult. Three shapes are read: package frames with a record count, blocks between markers
 * with one start time and an interval, and a capture of fixed 8-byte records. Frame decoders share
 * WalkFrames, which takes each record through Raw, Value and, where the layout asks, DewPoint. The
 * caller owns the log and the PackageCounters and must pass the same ones for all replies of one
 * download, because repeats and missing packages are recognised from them. A full log ends
 * decoding and sets `cut`.
 */
#include "families/download_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/calendar.h"
#include "base/little_endian.h"
#include "wire/frame.h"

namespace datrel {
namespace {

// Within the header, WalkFrames reads the total number of packages at offset 16, this package's
// number at 18 and the record count at 20.
constexpr std::size_t kFrameHeader = 21;  // records start here
constexpr std::size_t kFrameTrailer = 5;  // check code and 29 7D 7E 04


struct TimeFields {
  int year, month, day, hour, minute, second;  // year within the century
};

// The four bytes form a little-endian word: 6 bits of seconds, 6 of minutes, 5 of hours, 5 of day,
// 4 of month and 6 of year, from the lowest bit up. For example 8F E7 CA 60 gives year 24, month
// 3, day 5, 14:30:15. Nothing is checked here, so month 0 or minute 63 can come out.
TimeFields Unpack(const std::uint8_t* b) {
  return {b[3] >> 2,
          (b[2] >> 6) | ((b[3] & 0x03) << 2),
          (b[2] >> 1) & 0x1F,
          (b[1] >> 4) | ((b[2] & 0x01) << 4),
          (b[0] >> 6) | ((b[1] & 0x0F) << 2),
          b[0] & 0x3F};
}

// A field out of range gets a fixed replacement, not the nearest bound: month 13 becomes 1 and
// minute 63 becomes 0. The other fields keep their values. Hour 24 passes unchanged.
TimeFields Clamp(TimeFields t) {
  if (t.year < 0 || t.year > 99) t.year = 20;
  if (t.month < 1 || t.month > 12) t.month = 1;
  if (t.day < 1 || t.day > 31) t.day = 1;
  if (t.hour < 0 || t.hour > 24) t.hour = 0;
  if (t.minute < 0 || t.minute > 59) t.minute = 0;
  if (t.second < 0 || t.second > 59) t.second = 0;
  return t;
}

// Writes exactly two characters and no terminator; higher digits are dropped, so 107 gives "07".
void Put2(char* out, int v) {
  out[0] = static_cast<char>('0' + (v / 10) % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

// "20" + two-digit fields, as the logger counts years from 2000.
void FormatPacked(const TimeFields& t, char* out) {
  out[0] = '2';
  out[1] = '0';
  Put2(out + 2, t.year);
  Put2(out + 4, t.month);
  Put2(out + 6, t.day);
  Put2(out + 8, t.hour);
  Put2(out + 10, t.minute);
  Put2(out + 12, t.second);
}

std::int32_t Raw(const std::uint8_t* rec, const RecordField& f) {
  const std::uint8_t* p = rec + f.offset;
  switch (f.enc) {
    case Enc::I16: return LoadI16(p);
    case Enc::U16: return LoadU16(p);
    case Enc::I32: return LoadI32(p);
    case Enc::I32Wrap16: {
      const std::int32_t v = LoadI32(p);
      // Undoes a 16-bit negative stored without sign extension: 65535 becomes -1 and 65436 becomes
      // -100. Values below 32768, including ones already negative, pass unchanged.
      return v >= 32768 ? v - 65536 : v;
    }
  }
  return 0;
}

float Value(std::int32_t raw, const RecordField& f) {
  switch (f.scale) {
    case Scale::Divide: return static_cast<float>(raw / static_cast<double>(f.divisor));
    // With an integer divisor the fraction is dropped before the conversion: 237 by 10 gives 23,
    // where Divide gives 23.7.
    case Scale::Quotient: return static_cast<float>(raw / f.divisor);
    case Scale::Nmea: return static_cast<float>(NmeaToDegrees(raw / static_cast<double>(f.divisor)));
  }
  return 0.0f;
}

// Decodes one record into values; false when the record is no sample.
bool DecodeValues(const std::uint8_t* rec, const RecordLayout& layout, const LogDataSet& log,
                  std::array<float, kMaxChannels>& v) {
  // Channels that the layout does not fill must read 0, not the value of the previous record,
  // because the caller reuses the array.
  v.fill(0.0f);
  for (std::uint8_t i = 0; i < layout.fieldCount; ++i) {
    const RecordField& f = layout.fields[i];
    const std::int32_t raw = Raw(rec, f);
    // Just the first field decides: a raw zero there marks an empty record when the layout sets
    // dropZero. A zero in a later field is an ordinary reading.
    if (i == 0 && layout.dropZero && raw == 0) return false;
    v[f.channel] = Value(raw, f);
  }
  // Dew points take temperature from the first channel of a pair and humidity from the second. The
  // unit of channel 0 holds for both pairs, so a second pair is expected in the same unit.
  const ChannelUnit first = log.channels[0].UnitCode;
  switch (layout.dew) {
    case Dew::None: break;
    case Dew::MultiChannel:
      if (log.ChannelCount > 1) v[2] = DewPoint(v[1], v[0], first);
      break;
    case Dew::MultiChannelCh2Dew:
      if (log.ChannelCount > 1 && log.channels[2].UnitCode == kUnitDewPoint)
        v[2] = DewPoint(v[1], v[0], first);
      break;
    case Dew::TwoPairs:
      v[2] = DewPoint(v[1], v[0], first);
      v[5] = DewPoint(v[4], v[3], first);
      break;
  }
  return true;
}

// Holds a reference to the layout, which must outlive the walk.
struct Walk {
  const RecordLayout& layout;
  PacketTimes time;
  bool packageTest;  // a package number not above LastPackage ends the walk
  bool firstFrameOnly;
};

// Walks download frames back to back. Stops at a repeated package, a frame without records,
// a frame cut short (its whole records are kept) or a full log.
void WalkFrames(std::span<const std::uint8_t> buf, const Walk& w, LogDataSet& log,
                PackageCounters& counters, DecodeResult& result) {
  const std::size_t n = buf.size();
  const std::uint8_t* b = buf.data();
  std::array<float, kMaxChannels> values{};
  std::array<char, kSampleTimeSize> time{};
  const std::uint32_t before = log.SampleCount();
  std::size_t p = 0;
  // The step over the trailer can carry p past the end: when the data stops right after the last
  // record, p becomes n + 5. Testing p < n first keeps the unsigned n - p from wrapping.
  while (p < n && n - p >= kFrameHeader) {
    counters.TotalPackages = LoadU16(b + p + 16);
    const std::uint32_t k = LoadU16(b + p + 18);
    // Numbers have to rise: after package 7, another 7 is skipped and 8 is decoded. If 9 follows
    // 7, a late 8 counts as a repeat too.
    if (w.packageTest && k <= counters.LastPackage) {
      // A repeated package is not decoded, but packages behind it in the same delivery are:
      // a logger sending faster than the read gap puts several frames in one delivery.
      const std::size_t repeat = kFrameHeader + std::size_t{b[p + 20]} * w.layout.size + kFrameTrailer;
      // The skip needs the whole repeated frame to be present, otherwise p would land beyond the
      // data.
      if (b[p + 20] == 0 || n - p < repeat) break;
      p += repeat;
      continue;
    }
    // The counters move before the records are read, so a new package without records still counts
    // as received.
    counters.LastPackage = k;
    if (w.packageTest) ++counters.ReceivedPackages;
    const unsigned count = b[p + 20];
    if (count == 0) break;
    p += kFrameHeader;
    bool stop = false;
    for (unsigned i = 0; i < count; ++i) {
      if (n - p < w.layout.size) {
        stop = true;
        break;
      }
      const std::uint8_t* rec = b + p;
      // Advancing before the decode lets `continue` pass over a dropped record and go on to the
      // next one.
      p += w.layout.size;
      if (!DecodeValues(rec, w.layout, log, values)) continue;
      const TimeFields t = Unpack(rec);
      // Clamping affects the text alone; a record with an impossible time still becomes a row.
      FormatPacked(w.time == PacketTimes::Clamped ? Clamp(t) : t, time.data());
      if (!log.AppendRow(time, values)) {
        result.cut = true;
        stop = true;
        break;
      }
    }
    if (stop || w.firstFrameOnly) break;
    p += kFrameTrailer;
  }
  result.rowsAdded = log.SampleCount() - before;
}

// The long long parameters widen whatever integer type a caller passes, so the arguments match
// %lld in the pattern. Text beyond 127 characters is cut.
std::string Format(const char* pattern, long long a, long long b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

void Update(DecodeResult& r, std::string text, bool final) {
  r.updates.push_back({std::move(text), final, false});
}

// What FinishDownload shows and does after a packet or manual download.
void FinishPackets(DecodeResult& r, const LogDataSet& log) {
  r.finish = true;
  // Looks at the whole log, so rows from earlier replies are saved even if this one added none.
  r.save = log.SampleCount() > 0;
  Update(r, kTextSuccessLine, true);
}

void FormatSeconds(std::int64_t s, char* out) {
  const CivilTime t = CivilFromSeconds(s);
  // Four digits are all a row holds; a time beyond year 9999 wraps instead of overflowing.
  const int year = static_cast<int>(t.date.year % 10000);
  Put2(out, year / 100);
  Put2(out + 2, year % 100);
  Put2(out + 4, static_cast<int>(t.date.month));
  Put2(out + 6, static_cast<int>(t.date.day));
  Put2(out + 8, t.hour);
  Put2(out + 10, t.minute);
  Put2(out + 12, t.second);
}

// Years before 2011 are refused, so the substitute start of 2010-01-01 in ProcessBlock cannot be
// confused with an accepted one.
bool ValidBlockStart(const TimeFields& t) {
  return t.year >= 11 && t.year <= 99 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= 31 && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// One block of `len` bytes from `s`: start time, interval, then the samples.
bool ProcessBlock(const std::uint8_t* s, std::size_t len, int bytesPerSample, LogDataSet& log,
                  DecodeResult& result) {
  // Offsets count from the start marker: packed time at 6, interval in seconds at 10, samples from
  // 14. A block with no room for a sample is skipped, and true lets the caller go on to the next.
  if (len <= 14) return true;
  TimeFields t = Unpack(s + 6);
  if (!ValidBlockStart(t)) {
    t = {10, 1, 1, 0, 0, 0};
    ++result.invalidStartTimes;
  }
  const CivilDate date{2000 + t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)};
  const std::int64_t start = SecondsFromCivil({date, t.hour, t.minute, t.second});
  const std::int64_t interval = LoadU32(s + 10);
  // A partial sample at the end is dropped: a block of 35 bytes with 4-byte samples holds 21 / 4 =
  // 5. DecodeBlocks admits just 2 or 4 bytes per sample, so the divisor is not zero.
  const std::size_t samples = (len - 14) / static_cast<std::size_t>(bytesPerSample);
  const ChannelUnit first = log.channels[0].UnitCode;
  std::array<float, kMaxChannels> v{};
  std::array<char, kSampleTimeSize> time{};
  for (std::size_t k = 0; k < samples; ++k) {
    const std::uint8_t* q = s + 14 + k * static_cast<std::size_t>(bytesPerSample);
    v.fill(0.0f);
    v[0] = static_cast<float>(LoadI16(q) / 10.0);
    if (bytesPerSample == 4 && log.ChannelCount > 1) v[1] = static_cast<float>(LoadI16(q + 2) / 10.0);
    if (log.ChannelCount == 3) v[2] = DewPoint(v[1], v[0], first);
    // Samples carry no time of their own. With a start of 10:00:00 and an interval of 60, sample k
    // = 3 is stamped 10:03:00; 64-bit arithmetic leaves room for long intervals.
    FormatSeconds(start + static_cast<std::int64_t>(k) * interval, time.data());
    if (!log.AppendRow(time, v)) {
      result.cut = true;
      return false;
    }
  }
  return true;
}

}  // namespace

// Magnus formula with humidity in percent: log10(rh) - 2 is log10(rh / 100), and dividing by
// 0.4343 turns it into a natural logarithm. 50 % at 20 °C gives about 9.3 °C; at 100 % the result
// equals the temperature. Fahrenheit is converted on the way in and back on the way out; other
// units are taken as Celsius.
float DewPoint(double rh, double t, ChannelUnit firstChannelUnit) {
  const bool fahrenheit = firstChannelUnit == kUnitFahrenheit;
  if (fahrenheit) t = (t - 32.0) / 1.8;
  const double g = (std::log10(rh) - 2.0) / 0.4343 + 17.62 * t / (243.12 + t);
  double d = 243.12 * g / (17.62 - g);
  if (fahrenheit) d = d * 1.8 + 32.0;
  return static_cast<float>(d);
}

// Input is degrees times 100 plus minutes. 3112.5 splits into 31 degrees, 12 minutes and 5000
// ten-thousandths of a minute: 31 + 0.2 + 0.00833 = 31.20833. Truncation toward zero gives all
// three parts the same sign, so negative positions work too. Digits past the fourth decimal are
// dropped.
double NmeaToDegrees(double x) {
  const long long a = static_cast<long long>(x);
  const long long f = static_cast<long long>(x * 10000.0);
  return static_cast<double>(a / 100) + static_cast<double>(a % 100) / 60.0 +
         static_cast<double>(f % 10000) / 600000.0;
}

namespace {
// A packet reply: "No logs." when it carries nothing, else its frames, the package counter
// and, with the last package, the end of the download.
DecodeResult DecodePacketReply(std::span<const std::uint8_t> reply, const Walk& walk,
                               LogDataSet& log, PackageCounters& counters) {
  DecodeResult r;
  if (reply.size() < 21) {
    r.ignored = true;
    return r;
  }
  if (reply.size() == 21) {
    Update(r, kTextNoLogs, true);
    return r;
  }
  WalkFrames(reply, walk, log, counters, r);
  Update(r,
         Format("\r\nDownloading %lld packages, total %lld packages...", counters.LastPackage,
                counters.TotalPackages),
         false);
  // The download goes on until the last package number reaches the total; until then the reply
  // yields just its rows and the progress text.
  if (counters.LastPackage != counters.TotalPackages) return r;
  // Repeats do not raise ReceivedPackages, so a smaller count means numbers were jumped over: with
  // 10 in total, the last being 10 and 8 received, two packages are missing.
  if (counters.ReceivedPackages < counters.TotalPackages) {
    // Saying "Success." here would pass a log with holes for a whole download.
    r.finish = true;
    r.save = log.SampleCount() > 0;
    r.incomplete = true;
    r.end = DownloadEnd::PackagesMissing;
    char text[200];
    std::snprintf(text, sizeof text, kTextPackagesSkipped, unsigned(counters.ReceivedPackages),
                  unsigned(counters.TotalPackages));
    Update(r, text, true);
    return r;
  }
  FinishPackets(r, log);
  return r;
}
}  // namespace

DecodeResult DecodePacketReply(std::span<const std::uint8_t> reply, const RecordLayout& layout,
                               PacketTimes times, LogDataSet& log, PackageCounters& counters) {
  return DecodePacketReply(reply, Walk{layout, times, true, false}, log, counters);
}

// Returns the length of the prefix that can be decoded now; the rest is an unfinished frame or one
// without records. With 8-byte records and a count of 10, a frame takes 21 + 80 + 5 = 106 bytes,
// so 150 bytes give 106 if the second frame is incomplete. p grows only by frames that fit, so n -
// p cannot wrap.
std::size_t WholeFramesLength(std::span<const std::uint8_t> pieces, const RecordLayout& layout) {
  const std::size_t n = pieces.size();
  std::size_t p = 0;
  while (n - p >= kFrameHeader) {
    const std::size_t count = pieces[p + 20];
    if (count == 0) break;
    const std::size_t frame = kFrameHeader + count * layout.size + kFrameTrailer;
    if (n - p < frame) break;
    p += frame;
  }
  return p;
}

DecodeResult DecodeManualReply(std::span<const std::uint8_t> reply, const RecordLayout& layout,
                               LogDataSet& log, PackageCounters& counters) {
  DecodeResult r;
  if (reply.size() < 26) {
    r.ignored = true;
    return r;
  }
  // 26 bytes are a header and a trailer with no record between them.
  if (reply.size() == 26) {
    Update(r, kTextNoManuLogs, true);
    return r;
  }
  // The package test applies here too: the frame's number must be above counters.LastPackage, or
  // the frame is skipped as a repeat.
  const Walk w{layout, PacketTimes::Clamped, true, true};
  WalkFrames(reply, w, log, counters, r);
  FinishPackets(r, log);
  return r;
}

DecodeResult DecodeFrames(std::span<const std::uint8_t> stream, const RecordLayout& layout,
                          LogDataSet& log, PackageCounters& counters) {
  DecodeResult r;
  // Without the package test, frames are decoded whatever their numbers; LastPackage follows them,
  // but ReceivedPackages stays as it was.
  const Walk w{layout, PacketTimes::AsSent, false, false};
  WalkFrames(stream, w, log, counters, r);
  return r;
}

std::optional<DownloadFrameCounters> LastDownloadFrameCounters(std::span<const std::uint8_t> piece) {
  constexpr std::array<std::uint8_t, 3> kDownloadReplies{0x58, 0x5C, 0x5E};
  std::optional<DownloadFrameCounters> last;
  // The search resumes one byte after each match, so a head pattern that occurs by chance inside
  // data cannot hide a real frame behind it.
  for (auto at = std::search(piece.begin(), piece.end(), kFrameHead.begin(), kFrameHead.end());
       at != piece.end(); at = std::search(at + 1, piece.end(), kFrameHead.begin(), kFrameHead.end())) {
    const std::span<const std::uint8_t> frame(at, piece.end());
    // A later match would have even fewer bytes behind it, so the search can end here.
    if (frame.size() < kFrameHeader) break;
    const std::uint16_t total = ReadU16At(frame, 16);
    const std::uint16_t package = ReadU16At(frame, 18);
    const bool download = std::find(kDownloadReplies.begin(), kDownloadReplies.end(),
                                    frame[kCommandOffset]) != kDownloadReplies.end();
    // Plausible counters are required as well as the command: package 6 of 5, or a zero in either
    // field, is passed over. The last frame that qualifies wins.
    if (download && total > 0 && package > 0 && package <= total) last = DownloadFrameCounters{package, total};
  }
  return last;
}

bool LooksLikeDownloadData(std::span<const std::uint8_t> piece) {
  constexpr std::array<std::uint8_t, 4> kBlockStart{0x24, 0x10, 0xA5, 0xA5};
  constexpr std::array<std::uint8_t, 4> kBlockEnd{0x08, 0x12, 0x5A, 0x5A};
  return std::search(piece.begin(), piece.end(), kBlockStart.begin(), kBlockStart.end()) != piece.end() ||
         std::search(piece.begin(), piece.end(), kBlockEnd.begin(), kBlockEnd.end()) != piece.end() ||
         LastDownloadFrameCounters(piece).has_value();
}

DecodeResult DecodeBlocks(std::span<const std::uint8_t> stream, int bytesPerSample,
                          LogDataSet& log) {
  DecodeResult r;
  // Another sample size yields an empty result and never reaches the division in ProcessBlock.
  if (bytesPerSample != 2 && bytesPerSample != 4) return r;
  const std::uint32_t before = log.SampleCount();
  const std::size_t n = stream.size();
  const std::uint8_t* b = stream.data();
  bool open = false;
  std::size_t s = 0;
  std::size_t p = 0;
  // A closed block is never processed again, whichever marker comes next.
  const auto close = [&](std::size_t end) {
    open = false;
    return end > s ? ProcessBlock(b + s, end - s, bytesPerSample, log, r) : true;
  };
  // n >= 4 is tested first because n - 4 would wrap on a shorter stream. Samples are decoded when
  // a following marker closes their block.
  while (n >= 4 && p <= n - 4) {
    const std::uint8_t* m = b + p;
    if (m[0] == 0x24 && m[1] == 0x10 && m[2] == 0xA5 && m[3] == 0xA5) {
      // A start marker also ends a block that is still open, and that block runs right up to the
      // new marker.
      if (open && !close(p)) break;
      open = true;
      s = p;
      p += 4;
    } else if (m[0] == 0x08 && m[1] == 0x12 && m[2] == 0x5A && m[3] == 0x5A) {
      // The 8 bytes before the end marker are no sample data.
      if (open && !close(p >= s + 8 ? p - 8 : s)) break;
      p += 4;
    } else if (m[0] == 0x29 && m[1] == 0x7D && m[2] == 0x7E && m[3] == 0x04) {
      // Nor is the check code before a frame trailer.
      if (open && !close(p - 1)) break;
      p += 1;
    } else {
      ++p;
    }
  }
  r.rowsAdded = log.SampleCount() - before;
  return r;
}

DecodeResult DecodeType16Frame(std::span<const std::uint8_t> stream, LogDataSet& log) {
  DecodeResult r;
  const std::size_t n = stream.size();
  const std::uint32_t before = log.SampleCount();
  std::array<float, kMaxChannels> v{};
  std::array<char, kSampleTimeSize> time{};
  // Records end 5 bytes before the capture does; a record must be there whole.
  for (std::size_t rec = 16; n > 5 && rec < n - 5 && n - rec >= 8; rec += 8) {
    const std::uint8_t* q = stream.data() + rec;
    v.fill(0.0f);
    v[0] = static_cast<float>(LoadI16(q + 4) / 10.0);
    v[1] = static_cast<float>(LoadI16(q + 6) / 10.0);
    FormatPacked(Unpack(q), time.data());
    if (!log.AppendRow(time, v)) {
      r.cut = true;
      break;
    }
  }
  r.rowsAdded = log.SampleCount() - before;
  return r;
}

DecodeResult NoLogsFound() {
  DecodeResult r;
  Update(r, kTextNoLogsFound, true);
  return r;
}

// Wraps up rows that were already decoded: the caller runs the decoder first and passes its result
// as `rows`, with the log it filled. The opening update depends on `start`, and the closing text
// follows it.
DecodeResult CapturedStreamResult(std::span<const std::uint8_t> stream, StreamStart start,
                                  const DecodeResult& rows, const char* successText,
                                  bool standbyAfter, const LogDataSet& log) {
  DecodeResult r;
  if (start == StreamStart::ReceivedCount) {
    Update(r, Format("Received total data: %lld bytes!", static_cast<long long>(stream.size())), true);
  } else {
    r.updates.push_back({std::string(), true, true});
  }
  r.rowsAdded = rows.rowsAdded;
  r.cut = rows.cut;
  r.invalidStartTimes = rows.invalidStartTimes;
  r.finish = true;
  r.save = log.SampleCount() > 0;
  // The success text depends on the log holding rows at all, not on rows.rowsAdded.
  Update(r, r.save ? successText : kTextNoLogs, true);
  r.standbyAfter = standbyAfter;
  return r;
}

}  // namespace datrel
