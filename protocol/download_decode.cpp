/*
 * Turns the bytes a logger sends during a download into rows of a LogDataSet, and reports in a
 * DecodeResult what to show and do next. The entry points pick a record Layout, and WalkFrames
 * steps through the frames, decoding each record's values and packed time. Block streams take a
 * second path: DecodeBlocks looks for markers and ProcessBlock computes sample times from a start
 * and an interval. Model, channel count and units must be set in the log beforehand, because they
 * select the layout. The caller owns the PackageCounters and must keep them between the replies of
 * one packet download.
 */
#include "protocol/download_decode.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace datrel {
namespace {

// Within the header the package total is at byte 16, the package number at 18 and the record count
// at 20.
constexpr std::size_t kFrameHeader = 21;  // records start here
constexpr std::size_t kFrameTrailer = 5;  // check code and 29 7D 7E 04
constexpr std::size_t kManualRecordSize = 14;

// Values arrive low byte first and are put together byte by byte, which works at odd offsets (type
// 21 has one at 7) and with either host byte order.
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::int16_t I16(const std::uint8_t* p) { return static_cast<std::int16_t>(U16(p)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

struct TimeFields {
  int year, month, day, hour, minute, second;  // year within the century
};

// The four bytes form one little-endian number; from the low end it holds 6 bits of seconds, 6 of
// minutes, 5 of hours, 5 of days, 4 of months and 6 of years. AD A7 DE 60 gives 24-03-15 10:30:45.
TimeFields Unpack(const std::uint8_t* b) {
  return {b[3] >> 2,
          (b[2] >> 6) | ((b[3] & 0x03) << 2),
          (b[2] >> 1) & 0x1F,
          (b[1] >> 4) | ((b[2] & 0x01) << 4),
          (b[0] >> 6) | ((b[1] & 0x0F) << 2),
          b[0] & 0x3F};
}

// Each field is replaced on its own and the others are kept: month 0 with day 12 becomes month 1,
// day 12.
TimeFields Clamp(TimeFields t) {
  if (t.year < 0 || t.year > 99) t.year = 20;
  if (t.month < 1 || t.month > 12) t.month = 1;
  if (t.day < 1 || t.day > 31) t.day = 1;
  if (t.hour < 0 || t.hour > 24) t.hour = 0;
  if (t.minute < 0 || t.minute > 59) t.minute = 0;
  if (t.second < 0 || t.second > 59) t.second = 0;
  return t;
}

// Writes two characters and no terminator. v must not be negative; hundreds are dropped.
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

// ---- Record layouts, one per row of the model tables ----

enum class Enc : std::uint8_t { I16, U16, I32, I32Wrap16 };
// Divide keeps the fraction, Quotient is an integer division that cuts it off: raw 123456 with
// divisor 10000 gives 12.3456 or 12. Nmea divides first and then converts degrees and minutes to
// degrees.
enum class Scale : std::uint8_t { Divide, Quotient, Nmea };
enum class Dew : std::uint8_t {
  None,
  MultiChannel,        // ch2 = DewPoint(ch1, ch0) with more than one channel
  MultiChannelCh2Dew,  // the same, only when channel 2 is a dew point channel
  TwoPairs,            // ch2 from ch1/ch0 and ch5 from ch4/ch3
};

// The offset counts from the start of the record, whose first 4 bytes are the packed time, so
// values begin at 4 or later. The channel is the position in the row and need not follow the byte
// order.
struct Field {
  std::uint8_t channel;
  std::uint8_t offset;
  Enc enc;
  Scale scale;
  std::int32_t divisor;
};

struct Layout {
  std::uint8_t size = 4;
  std::uint8_t fieldCount = 0;
  std::array<Field, kMaxChannels> fields{};
  Dew dew = Dew::None;
  bool dropZero = false;  // a record whose first raw value is 0 is no sample
};

// The size must cover the whole record, unread bytes included, because WalkFrames steps by it.
// More fields than kMaxChannels would index past the array, which stops the compilation of a
// constexpr layout.
constexpr Layout L(std::uint8_t size, std::initializer_list<Field> fields, Dew dew = Dew::None,
                   bool dropZero = false) {
  Layout l;
  l.size = size;
  for (const Field& f : fields) l.fields[l.fieldCount++] = f;
  l.dew = dew;
  l.dropZero = dropZero;
  return l;
}

constexpr Field D(std::uint8_t ch, std::uint8_t off, Enc enc, std::int32_t div) {
  return {ch, off, enc, Scale::Divide, div};
}
constexpr Field Q(std::uint8_t ch, std::uint8_t off, std::int32_t div) {
  return {ch, off, Enc::I32, Scale::Quotient, div};
}
constexpr Field N(std::uint8_t ch, std::uint8_t off) { return {ch, off, Enc::I32, Scale::Nmea, 100000}; }

using E = Enc;

// Packet records.
constexpr Layout kPk4x32By100 = L(20, {D(0, 4, E::I32, 100), D(1, 8, E::I32, 100),
                                       D(2, 12, E::I32, 100), D(3, 16, E::I32, 100)});
constexpr Layout kPk4x32By10000 = L(20, {D(0, 4, E::I32, 10000), D(1, 8, E::I32, 10000),
                                         D(2, 12, E::I32, 10000), D(3, 16, E::I32, 10000)});
constexpr Layout kPk8x16 =
    L(20, {D(0, 4, E::I16, 10), D(1, 6, E::I16, 10), D(2, 8, E::I16, 10), D(3, 10, E::I16, 10),
           D(4, 12, E::I16, 10), D(5, 14, E::I16, 10), D(6, 16, E::I16, 10), D(7, 18, E::I16, 10)});
constexpr Layout kPkModel2 = L(14, {D(0, 4, E::I16, 10), D(1, 8, E::I16, 10)});
constexpr Layout kPkModel4 = L(14, {D(0, 4, E::I16, 10), D(1, 8, E::I16, 10),
                                    D(2, 10, E::I16, 10), D(3, 12, E::I16, 10)});
// Reads the same bytes as kPkDefault, but the third and fourth values go to channels 3 and 4,
// which leaves 2 and 5 free for the computed dew points.
constexpr Layout kPkDefaultDew = L(14, {D(0, 4, E::I32, 10), D(1, 8, E::I16, 10),
                                        D(3, 10, E::I16, 10), D(4, 12, E::I16, 10)},
                                   Dew::TwoPairs);
constexpr Layout kPkDefault = L(14, {D(0, 4, E::I32, 10), D(1, 8, E::I16, 10),
                                     D(2, 10, E::I16, 10), D(3, 12, E::I16, 10)});

// Clamped packet records.
constexpr Layout kCp3x32 = L(16, {D(0, 4, E::I32, 10000), D(1, 8, E::I32, 10000),
                                  D(2, 12, E::I32, 10000)});
constexpr Layout kTimeOnly = L(4, {});

// Stream records.
constexpr Layout kSt2Multi = L(8, {D(0, 4, E::I16, 10), D(1, 6, E::I16, 10)}, Dew::MultiChannel);
constexpr Layout kSt2Single = L(6, {D(0, 4, E::I16, 10)});
constexpr Layout kSt56 = L(10, {D(0, 4, E::I16, 10), D(1, 6, E::I16, 10)}, Dew::MultiChannel);
constexpr Layout kSt18 = L(10, {D(0, 4, E::I32, 10)}, Dew::None, true);
constexpr Layout kSt21 = L(12, {D(0, 4, E::I16, 10), D(1, 7, E::I16, 10), D(2, 10, E::I16, 10)});

// Type-7 records.
constexpr Layout kT7Model77 = L(20, {Q(0, 4, 10000)});
constexpr Layout kT7Model97 =
    L(32, {D(0, 4, E::U16, 10), D(1, 6, E::U16, 10), D(2, 16, E::U16, 10), D(3, 18, E::U16, 10),
           D(4, 20, E::U16, 10), D(5, 22, E::U16, 10), D(6, 24, E::U16, 10), D(7, 26, E::U16, 10)});
constexpr Layout kT7Model70 =
    L(14, {D(0, 8, E::U16, 1000), D(1, 10, E::U16, 1000), D(2, 12, E::U16, 1)});
constexpr Layout kT7Model71 =
    L(14, {D(1, 4, E::U16, 10), D(2, 6, E::U16, 10), D(0, 8, E::U16, 1000)});
constexpr Layout kT7Model72 =
    L(14, {D(1, 4, E::U16, 10), D(2, 6, E::U16, 10), D(0, 10, E::U16, 1000)});
constexpr Layout kT7Model129 = L(20, {Q(0, 4, 10000), Q(1, 8, 10000), D(2, 12, E::I32, 10000),
                                      D(3, 16, E::I32, 10000)});
constexpr Layout kT7Model69 = L(14, {D(0, 4, E::I32Wrap16, 10), D(1, 8, E::I16, 10),
                                     D(2, 10, E::I16, 10), D(3, 12, E::U16, 10)});
constexpr Layout kT7Model96 = L(20, {D(0, 4, E::I32, 10), D(1, 8, E::I16, 10), N(2, 12), N(3, 16)});
constexpr Layout kT7ThreeFirst =
    L(12, {D(0, 4, E::I32, 10), D(1, 8, E::I16, 10), D(2, 10, E::I16, 10)});
constexpr Layout kT7ThreeLast =
    L(12, {D(2, 4, E::I32, 10), D(0, 8, E::I16, 10), D(1, 10, E::I16, 10)});
constexpr Layout kT7Other =
    L(12, {D(0, 4, E::I32, 10), D(1, 8, E::I16, 10)}, Dew::MultiChannelCh2Dew);

bool In(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (v == s) return true;
  return false;
}

const Layout& PacketLayout(int model, bool showDewPoint) {
  if (In(model, {40, 41})) return kPk4x32By100;
  if (In(model, {51, 53, 54, 57})) return kPk4x32By10000;
  if (In(model, {50, 80, 81})) return kPk8x16;
  // The dew point choice matters only for models without a layout of their own.
  return model == 2 ? kPkModel2 : model == 4 ? kPkModel4 : showDewPoint ? kPkDefaultDew : kPkDefault;
}

const Layout& ManualLayout(int model, bool showDewPoint) {
  return model == 2 ? kPkModel2 : model == 4 ? kPkModel4 : showDewPoint ? kPkDefaultDew : kPkDefault;
}

const Layout& ClampedLayout(int model) {
  if (In(model, {57, 98})) return kPk4x32By10000;
  if (In(model, {64, 65, 66, 128})) return kCp3x32;
  // For other models a record is just its 4 time bytes; the rows get a time and zeros in the
  // channels.
  return kTimeOnly;
}

// The model decides first, then the channel count, then the units. The order matters: a
// fixed-layout model must not reach the unit tests, whose layouts have other record sizes or
// offsets.
const Layout& Type7Layout(const LogDataSet& log) {
  const int model = log.identity.ModelCode;
  const auto unit = [&](std::size_t ch) { return log.channels[ch].UnitCode; };
  switch (model) {
    case 77: return kT7Model77;
    case 97: return kT7Model97;
    case 70: return kT7Model70;
    case 71: return kT7Model71;
    case 72: return kT7Model72;
    case 129: return kT7Model129;
    case 57: return kPk4x32By10000;
    default: break;
  }
  if (log.ChannelCount == 4 && model == 69) return kT7Model69;
  if (log.ChannelCount == 4 && model == 96) return kT7Model96;
  // With three channels, unit code 3 shows which channel owns the 32-bit value at offset 4:
  // channel 0 or channel 2. With all three unit codes 0, channel 0 is taken; other combinations
  // fall through to kT7Other.
  if (log.ChannelCount == 3) {
    if (unit(0) == 3) return kT7ThreeFirst;
    if (unit(2) == 3) return kT7ThreeLast;
    if (unit(0) == 0 && unit(1) == 0 && unit(2) == 0) return kT7ThreeFirst;
  }
  return kT7Other;
}

const Layout& StreamLayout(StreamRecords records, const LogDataSet& log) {
  switch (records) {
    case StreamRecords::Type2: return log.ChannelCount > 1 ? kSt2Multi : kSt2Single;
    case StreamRecords::Type56: return kSt56;
    case StreamRecords::Type18: return kSt18;
    case StreamRecords::Type21: return kSt21;
    case StreamRecords::Type7: break;
  }
  return Type7Layout(log);
}

std::int32_t Raw(const std::uint8_t* rec, const Field& f) {
  const std::uint8_t* p = rec + f.offset;
  switch (f.enc) {
    case Enc::I16: return I16(p);
    case Enc::U16: return U16(p);
    case Enc::I32: return I32(p);
    case Enc::I32Wrap16: {
      // The value is a signed 16-bit number widened without its sign: 65526 becomes -10, which
      // divisor 10 turns into -1.0. Values below 32768 stay as they are.
      const std::int32_t v = I32(p);
      return v >= 32768 ? v - 65536 : v;
    }
  }
  return 0;
}

float Value(std::int32_t raw, const Field& f) {
  switch (f.scale) {
    case Scale::Divide: return static_cast<float>(raw / static_cast<double>(f.divisor));
    case Scale::Quotient: return static_cast<float>(raw / f.divisor);
    case Scale::Nmea: return static_cast<float>(NmeaToDegrees(raw / static_cast<double>(f.divisor)));
  }
  return 0.0f;
}

// Decodes one record into values; false when the record is no sample.
bool DecodeValues(const std::uint8_t* rec, const Layout& layout, const LogDataSet& log,
                  std::array<float, kMaxChannels>& v) {
  // The array is reused from record to record, so it is cleared first; channels without a field
  // read 0 instead of the previous record's value.
  v.fill(0.0f);
  for (std::uint8_t i = 0; i < layout.fieldCount; ++i) {
    const Field& f = layout.fields[i];
    const std::int32_t raw = Raw(rec, f);
    // The test looks at the raw number of the first listed field, before scaling, and leaves the
    // rest of the record undecoded.
    if (i == 0 && layout.dropZero && raw == 0) return false;
    v[f.channel] = Value(raw, f);
  }
  // Dew points come after the loop because they need the decoded humidity and temperature. The
  // unit of channel 0 tells DewPoint which temperature scale to use, also for the second pair.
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

enum class TimeRule : std::uint8_t { AsSent, Clamped };

// The layout is held by reference, so it must outlive the walk; the layout functions return
// namespace constants.
struct Walk {
  const Layout& layout;
  TimeRule time;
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
  // rowsAdded is a difference of sample counts, so rows from earlier replies are not counted
  // again.
  const std::uint32_t before = log.SampleCount();
  std::size_t p = 0;
  // Stepping over a trailer can carry p past n. The test p < n must therefore come first, or the
  // unsigned n - p would wrap to a huge value.
  while (p < n && n - p >= kFrameHeader) {
    counters.TotalPackages = U16(b + p + 16);
    const std::uint32_t k = U16(b + p + 18);
    if (w.packageTest && k <= counters.LastPackage) {
      // A repeated package is not decoded, but packages behind it in the same delivery are:
      // a logger sending faster than the read gap puts several frames in one delivery.
      const std::size_t repeat = kFrameHeader + std::size_t{b[p + 20]} * w.layout.size + kFrameTrailer;
      // A repeat is skipped only when it has records and is there in full with its trailer, so p
      // lands exactly on the next header.
      if (b[p + 20] == 0 || n - p < repeat) break;
      p += repeat;
      continue;
    }
    // LastPackage takes the number as sent, even after a gap, while ReceivedPackages counts the
    // packages taken. Comparing the two kinds of count is how DecodePacketReply finds holes.
    counters.LastPackage = k;
    if (w.packageTest) ++counters.ReceivedPackages;
    const unsigned count = b[p + 20];
    if (count == 0) break;
    p += kFrameHeader;
    bool stop = false;
    for (unsigned i = 0; i < count; ++i) {
      // A partial last record is not read; the rows before it stay in the log.
      if (n - p < w.layout.size) {
        stop = true;
        break;
      }
      const std::uint8_t* rec = b + p;
      // Stepping on before decoding lets the continue below drop a record without losing the
      // position.
      p += w.layout.size;
      if (!DecodeValues(rec, w.layout, log, values)) continue;
      const TimeFields t = Unpack(rec);
      FormatPacked(w.time == TimeRule::Clamped ? Clamp(t) : t, time.data());
      // AppendRow returning false is treated as a full log: the walk ends and cut tells the
      // caller.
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
  // Saving depends on everything in the log, not on what the last reply added.
  r.save = log.SampleCount() > 0;
  Update(r, kTextSuccessLine, true);
}

// ---- Calendar arithmetic for block times ----

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the year. The result is days since 1970-01-01: 2000-03-01 has era 5 and day 0 within it, so 5
  // * 146097 - 719468 = 11017.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11. Adding -3 to the unsigned m wraps around to the
  // right value. For April, (153 * 1 + 2) / 5 gives the 31 days of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year; the last term moves January and
// February back into the following calendar year.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// s is seconds since 1970 and must not be negative, or the remainder would be negative too. Block
// times meet this, as their earliest start is in 2010.
void FormatSeconds(std::int64_t s, char* out) {
  const std::int64_t days = s / 86400;
  const std::int64_t rest = s % 86400;
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  // Four digits are all a row holds; a time beyond year 9999 wraps instead of overflowing.
  const int year = static_cast<int>(y % 10000);
  Put2(out, year / 100);
  Put2(out + 2, year % 100);
  Put2(out + 4, static_cast<int>(m));
  Put2(out + 6, static_cast<int>(d));
  Put2(out + 8, static_cast<int>(rest / 3600));
  Put2(out + 10, static_cast<int>(rest / 60 % 60));
  Put2(out + 12, static_cast<int>(rest % 60));
}

// Negative values need no test for hour, minute and second, since Unpack cannot produce them. Day
// 31 passes in any month and DaysFromCivil carries it over: 2023-02-31 becomes 2023-03-03.
bool ValidBlockStart(const TimeFields& t) {
  return t.year >= 11 && t.year <= 99 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= 31 && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

// One block of `len` bytes from `s`: start time, interval, then the samples.
bool ProcessBlock(const std::uint8_t* s, std::size_t len, int bytesPerSample, LogDataSet& log,
                  DecodeResult& result) {
  // The first 14 bytes are the block header, with the packed start time at 6 and the interval in
  // seconds at 10. A block without samples returns true so that the scan goes on; false means the
  // log is full.
  if (len <= 14) return true;
  TimeFields t = Unpack(s + 6);
  if (!ValidBlockStart(t)) {
    // The samples are kept with times counted from 2010-01-01 00:00:00, a year the check above
    // refuses, and the replacement is counted once per block.
    t = {10, 1, 1, 0, 0, 0};
    ++result.invalidStartTimes;
  }
  const std::int64_t start =
      DaysFromCivil(2000 + t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
          86400 +
      t.hour * 3600 + t.minute * 60 + t.second;
  // Held in 64 bits so that k * interval cannot overflow as a 32-bit product would.
  const std::int64_t interval = U32(s + 10);
  // Leftover bytes are ignored: a 34-byte block with 4 bytes per sample has 20 / 4 = 5 samples.
  const std::size_t samples = (len - 14) / static_cast<std::size_t>(bytesPerSample);
  const ChannelUnit first = log.channels[0].UnitCode;
  std::array<float, kMaxChannels> v{};
  std::array<char, kSampleTimeSize> time{};
  for (std::size_t k = 0; k < samples; ++k) {
    const std::uint8_t* q = s + 14 + k * static_cast<std::size_t>(bytesPerSample);
    v.fill(0.0f);
    v[0] = static_cast<float>(I16(q) / 10.0);
    if (bytesPerSample == 4 && log.ChannelCount > 1) v[1] = static_cast<float>(I16(q + 2) / 10.0);
    if (log.ChannelCount == 3) v[2] = DewPoint(v[1], v[0], first);
    FormatSeconds(start + static_cast<std::int64_t>(k) * interval, time.data());
    if (!log.AppendRow(time, v)) {
      result.cut = true;
      return false;
    }
  }
  return true;
}

// These models use the type 7 records under some other logger types too. DecodeCapturedStream asks
// after types 2, 3, 4, 16 and 21 but before 5, 6 and 18, so a type 5 logger of model 70 is decoded
// as type 7.
bool IsType7Model(int model) { return In(model, {57, 70, 71, 72, 77, 129}); }

}  // namespace

// Uses the Magnus formula, which works in Celsius, so Fahrenheit is converted on the way in and
// out. Since 0.4343 is about log10(e), the first term of g is ln(rh / 100). For rh 50 and t 20, g
// is about 0.646 and the dew point about 9.3.
float DewPoint(double rh, double t, ChannelUnit firstChannelUnit) {
  const bool fahrenheit = firstChannelUnit == kUnitFahrenheit;
  if (fahrenheit) t = (t - 32.0) / 1.8;
  const double g = (std::log10(rh) - 2.0) / 0.4343 + 17.62 * t / (243.12 + t);
  double d = 243.12 * g / (17.62 - g);
  if (fahrenheit) d = d * 1.8 + 32.0;
  return static_cast<float>(d);
}

// The input is degrees times 100 plus minutes. 3015.5 gives 30 degrees, 15 / 60 = 0.25 and 5000 /
// 600000 = 0.00833, together 30.25833. Four decimals of the minutes are used. Casts and remainders
// go toward zero, so for a negative x all three parts are negative and add up correctly.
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
  // A bare header of 21 bytes is the empty answer; the counters stay untouched.
  if (reply.size() == 21) {
    Update(r, kTextNoLogs, true);
    return r;
  }
  WalkFrames(reply, walk, log, counters, r);
  Update(r,
         Format("\r\nDownloading %lld packages, total %lld packages...", counters.LastPackage,
                counters.TotalPackages),
         false);
  // The download ends when the newest package number equals the total. If package 3 of 5 was lost,
  // LastPackage is 5 but ReceivedPackages is 4, and the result is marked incomplete.
  if (counters.LastPackage != counters.TotalPackages) return r;
  if (counters.ReceivedPackages < counters.TotalPackages) {
    // Saying "Success." here would pass a log with holes for a whole download.
    r.finish = true;
    r.save = log.SampleCount() > 0;
    r.incomplete = true;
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

DecodeResult DecodePackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                           PackageCounters& counters, bool showDewPoint) {
  const Walk w{PacketLayout(log.identity.ModelCode, showDewPoint), TimeRule::AsSent, true, false};
  return DecodePacketReply(reply, w, log, counters);
}

DecodeResult DecodeClampedPackets(std::span<const std::uint8_t> reply, LogDataSet& log,
                                  PackageCounters& counters) {
  const Walk w{ClampedLayout(log.identity.ModelCode), TimeRule::Clamped, true, false};
  return DecodePacketReply(reply, w, log, counters);
}

DecodeResult DecodeManualLogs(std::span<const std::uint8_t> reply, LogDataSet& log,
                              PackageCounters& counters, bool showDewPoint) {
  DecodeResult r;
  // An empty manual reply is a header of 21 bytes and a trailer of 5, hence 26.
  if (reply.size() < 26) {
    r.ignored = true;
    return r;
  }
  if (reply.size() == 26) {
    Update(r, kTextNoManuLogs, true);
    return r;
  }
  const Layout& layout = ManualLayout(log.identity.ModelCode, showDewPoint);
  static_assert(kPkModel2.size == kManualRecordSize && kPkDefault.size == kManualRecordSize);
  // One frame is the whole manual download, so it is finished below without comparing the
  // counters. The package test still applies: a number not above LastPackage adds no rows.
  const Walk w{layout, TimeRule::Clamped, true, true};
  WalkFrames(reply, w, log, counters, r);
  FinishPackets(r, log);
  return r;
}

DecodeResult DecodeStreamFrames(std::span<const std::uint8_t> stream, StreamRecords records,
                                LogDataSet& log, PackageCounters& counters) {
  DecodeResult r;
  // Without the package test each frame is decoded whatever its number, and ReceivedPackages is
  // not advanced.
  const Walk w{StreamLayout(records, log), TimeRule::AsSent, false, false};
  WalkFrames(stream, w, log, counters, r);
  return r;
}

// Scans byte by byte for three markers: one opens a block, and any of them closes an open one.
// Rows are added when a block is closed, so samples without a closing marker behind them add none.
DecodeResult DecodeBlocks(std::span<const std::uint8_t> stream, int bytesPerSample,
                          LogDataSet& log) {
  DecodeResult r;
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
    // An end at or before the start holds no data; the check also keeps end - s from wrapping.
    return end > s ? ProcessBlock(b + s, end - s, bytesPerSample, log, r) : true;
  };
  // n >= 4 is tested first because n - 4 would wrap for a shorter stream.
  while (n >= 4 && p <= n - 4) {
    const std::uint8_t* m = b + p;
    if (m[0] == 0x24 && m[1] == 0x10 && m[2] == 0xA5 && m[3] == 0xA5) {
      // A new start marker also ends the block before it. The scan stops when close returns false,
      // that is, when the log is full.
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

// Each 8-byte record has the packed time at 0 and two signed tenths at 4 and 6. A 37-byte capture
// holds two records, at 16 and 24. The time is taken as sent, without Clamp.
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
    v[0] = static_cast<float>(I16(q + 4) / 10.0);
    v[1] = static_cast<float>(I16(q + 6) / 10.0);
    FormatPacked(Unpack(q), time.data());
    if (!log.AppendRow(time, v)) {
      r.cut = true;
      break;
    }
  }
  r.rowsAdded = log.SampleCount() - before;
  return r;
}

// Chooses the decoder for a whole capture by logger type. Empty captures of types 2, 3, 4, 16 and
// 21 return early with a message and neither finish nor save; the other decoded types always reach
// the common end below.
DecodeResult DecodeCapturedStream(std::span<const std::uint8_t> stream, const StreamContext& ctx,
                                  LogDataSet& log, PackageCounters& counters) {
  DecodeResult r;
  const int type = ctx.loggerType;
  const std::size_t n = stream.size();
  const auto received = [&] {
    Update(r, Format("Received total data: %lld bytes!", static_cast<long long>(n)), true);
  };
  // Adds an update with no text and both flags set, where received() would show the byte count.
  const auto keepText = [&] { r.updates.push_back({std::string(), true, true}); };
  // Updates of the inner result are not carried over; the stream and block decoders called here
  // add none.
  const auto merge = [&](const DecodeResult& d) {
    r.rowsAdded += d.rowsAdded;
    r.cut = r.cut || d.cut;
    r.invalidStartTimes += d.invalidStartTimes;
  };
  const char* successText = nullptr;

  if (type == 2 || type == 4) {
    if (n <= 21) {
      Update(r, kTextNoLogsFound, true);
      return r;
    }
    received();
    merge(type == 2 ? DecodeStreamFrames(stream, StreamRecords::Type2, log, counters)
                    : DecodeBlocks(stream, 2, log));
    successText = kTextSucceededAll;
  } else if (type == 3) {
    if (n < 1) {
      Update(r, kTextNoLogsFound, true);
      return r;
    }
    received();
    merge(DecodeBlocks(stream, 4, log));
    successText = kTextSucceededAll;
  } else if (type == 16) {
    // The empty answer of this type is recognised by its exact length, not by an upper limit.
    if (n == 19) {
      Update(r, kTextNoLogsFound, true);
      return r;
    }
    received();
    merge(DecodeType16Frame(stream, log));
    successText = kTextSucceededAll;
  } else if (type == 21) {
    if (n <= 21) {
      Update(r, kTextNoLogsFound, true);
      return r;
    }
    keepText();
    merge(DecodeStreamFrames(stream, StreamRecords::Type21, log, counters));
    successText = kTextSuccessLine;
  } else if (type == 7 || IsType7Model(log.identity.ModelCode)) {
    keepText();
    merge(DecodeStreamFrames(stream, StreamRecords::Type7, log, counters));
    successText = kTextSuccessLine;
  } else if (type == 5 || type == 6) {
    keepText();
    // Type 6 sends frames in variant 10 and blocks otherwise. A block capture under 41 bytes is
    // not decoded but still runs to the end below.
    if (type == 5 || ctx.downloadVariant == 10)
      merge(DecodeStreamFrames(stream, StreamRecords::Type56, log, counters));
    else if (n >= 41)
      merge(DecodeBlocks(stream, 4, log));
    successText = kTextSuccess;
  } else if (type == 18) {
    keepText();
    merge(DecodeStreamFrames(stream, StreamRecords::Type18, log, counters));
    successText = kTextSuccess;
  } else {
    return r;  // a packet-mode download that got no reply: the dialog keeps its text
  }

  r.finish = true;
  r.save = log.SampleCount() > 0;
  // The success text is shown only if the log holds samples, even when the decoder ran to its end.
  Update(r, r.save ? successText : kTextNoLogs, true);
  // Type 19 has no branch of its own and gets here only through IsType7Model.
  r.standbyAfter = In(type, {5, 6, 7, 18, 19, 21});
  return r;
}

}  // namespace datrel
