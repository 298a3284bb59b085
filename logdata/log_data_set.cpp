/*
 * Keeps the rows of a log in two flat arrays, 14 time characters and 8 floats to a row, which
 * Reserve grows together. sampleCount_ marks how many of the stored rows belong to the log:
 * appending raises it, while clearing and restricting lower it and leave the storage as large as
 * it was. Members that change rows or units also bump changes_, which Generation reports to views.
 * The remaining functions turn unit codes, download ends and import marks into the texts shown for
 * them.
 */
#include "logdata/log_data_set.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace datrel {

UnitTexts UnitTextsFor(ChannelUnit code, const UserUnitTexts& userUnits) {
  switch (code) {
    case 0: return {"oC", "Temp(oC)"};
    case 1: return {"%RH", "Humi(%RH)"};
    case 2: return {"PPM", "PPM"};
    case 3: return {"mBar", "mBar"};
    case 4: return {"Lux", "Lux"};
    case 5: return {"F", "F"};
    case 6: return {"I/O", "I/O"};
    case 7: return {"DP", "Dew Point"};
    case 9: return {"uw/cm2", "uw/cm2"};
    case 10: return {"mV", "Voltage(mV)"};
    case 11: return {"Pa", "Pa"};
    case 12: return {"g", "g"};
    case 13: return {"ug/m3", "ug/m3"};
    case 14: return {"", ""};
    case 15:
    case 16: return {"PPM", "PPM"};
    case 17:
    case 18:
    // Codes 17, 18 and 19 pick entries 0, 1 and 2 of the user texts, and one text serves as both
    // unit and axis label.
    case 19: {
      const std::string& text = userUnits[code - 17];
      return {text, text};
    }
    default: return {"Un", "Un"};  // 8 and 20..255
  }
}

ChannelUnit UnitFromText(std::string_view text) {
  struct Probe {
    std::string_view needle;
    ChannelUnit code;
  };
  // Order matters: "Dew Point" has no "DP" and falls through to 17; any capital F means F.
  static constexpr Probe kProbes[] = {
      {"oC", 0}, {"\xA1\xE6", 0}, {"%RH", 1}, {"DP", 7}, {"F", 5},
      {"\xA8\x48", 5}, {"Lux", 4}, {"uw/cm2", 9},
  };
  for (const Probe& probe : kProbes) {
    // A search anywhere in the text, so "oC" and "Temp(oC)" both give 0. Units without a probe,
    // such as "mBar" or "PPM", come back as 17.
    if (text.find(probe.needle) != std::string_view::npos) return probe.code;
  }
  return 17;
}

std::string LoggerIdentity::NameText() const {
  std::string out;
  for (std::size_t i = 0; i < kNameSize; ++i) {
    const std::uint8_t b = Name[i];
    if (b == 0x00 || b == 0xFF) break;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string LoggerIdentity::LoggerIdText() const {
  std::string out;
  for (std::uint8_t b : LoggerId) {
    if (b == 0x00) break;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

namespace {

// The steps of the storage: 256 rows (a realtime log, a short download), four times more at
// each step, and all kMaxRows once a step would pass a 32nd of them (256, 1024, 4096, 140000).
// Filling the largest log moves 5,376 rows in all, so it costs about what one allocation of
// the whole size did.
constexpr std::size_t kFirstRows = 256;
constexpr std::size_t kGrowth = 4;
// 140000 / 32 is 4375: the steps 256, 1024 and 4096 stay below it, and the next, 16384, passes it
// and becomes 140000.
constexpr std::size_t kLastStepRows = kMaxRows / 32;

// What a row that was never written reads as.
constexpr std::array<char, kSampleTimeSize> kBlankTime = [] {
  std::array<char, kSampleTimeSize> t{};
  t.fill('0');
  return t;
}();
constexpr std::array<float, kMaxChannels> kBlankValues{};

}  // namespace

// Grows both arrays to the same number of rows and does not shrink them. Growing moves the
// storage, so views handed out earlier become invalid. It does not touch sampleCount_ or the
// change count; callers do that.
void LogDataSet::Reserve(std::size_t rows) {
  const std::size_t have = RowsAllocated();
  if (rows <= have) return;
  // A large request can skip steps: 3000 rows on an empty log allocate 3000, and the step after
  // that, 12000, goes straight to kMaxRows.
  std::size_t grown = std::max({rows, kFirstRows, kGrowth * have});
  if (grown > kLastStepRows) grown = kMaxRows;
  // reserve() allocates exactly what it is asked for; resize() alone could take more.
  times_.reserve(grown * kSampleTimeSize);
  times_.resize(grown * kSampleTimeSize, '0');
  values_.reserve(grown * kMaxChannels);
  values_.resize(grown * kMaxChannels, 0.0f);
}

void LogDataSet::CopyFrom(const LogDataSet& other) {
  if (&other == this) return;
  CopyRange(other, 0, other.sampleCount_);
}

bool LogDataSet::CopyRowsFrom(const LogDataSet& other, std::size_t a, std::size_t b) {
  if (a >= b || b > other.sampleCount_) return false;
  // Source and target would be the same storage here, so the rows are moved down in place instead.
  if (&other == this) return RestrictRows(a, b);
  CopyRange(other, a, b);
  return true;
}

// Callers have checked that a <= b and that b lies within the rows of `other`, and that `other` is
// another log. This log's change count goes on from its own value rather than taking over the
// other's.
void LogDataSet::CopyRange(const LogDataSet& other, std::size_t a, std::size_t b) {
  changes_.Bump();
  identity = other.identity;
  ChannelCount = other.ChannelCount;
  LayoutMode = other.LayoutMode;
  FullCount = other.FullCount;
  Convertible = other.Convertible;
  channels = other.channels;
  userUnits = other.userUnits;
  limits = other.limits;
  completeness = other.completeness;
  origin = other.origin;
  rules = other.rules;
  timeZone = other.timeZone;
  sampleCount_ = static_cast<std::uint32_t>(b - a);
  // Must come before the copies, which write through iterators and need the room. All 8 columns of
  // a row are copied, whatever ChannelCount says.
  Reserve(sampleCount_);
  std::copy_n(other.times_.begin() + static_cast<std::ptrdiff_t>(a * kSampleTimeSize),
              std::size_t{sampleCount_} * kSampleTimeSize, times_.begin());
  std::copy_n(other.values_.begin() + static_cast<std::ptrdiff_t>(a * kMaxChannels),
              std::size_t{sampleCount_} * kMaxChannels, values_.begin());
}

void LogDataSet::SetChannelUnit(ChannelUnit code, std::size_t channel) {
  if (channel >= kMaxChannels) return;
  changes_.Bump();
  // Codes 17 to 19 take the user texts as they are now; a later change of userUnits does not reach
  // texts already set. Decimals and Visible keep their values.
  UnitTexts texts = UnitTextsFor(code, userUnits);
  ChannelInfo& info = channels[channel];
  info.UnitCode = code;
  info.UnitText = std::move(texts.unitText);
  info.AxisLabel = std::move(texts.axisLabel);
}

bool LogDataSet::AppendRow(std::span<const char> sampleTime, std::span<const float> values) {
  if (Full()) return false;
  const std::size_t row = sampleCount_;
  if (row >= RowsAllocated()) {
    // The row given may be one of this log's own rows, in the storage that is about to move.
    std::array<char, kSampleTimeSize> timeCopy = kBlankTime;
    std::copy_n(sampleTime.begin(), std::min(sampleTime.size(), kSampleTimeSize), timeCopy.begin());
    std::array<float, kMaxChannels> valuesCopy{};
    const std::size_t given = std::min(values.size(), kMaxChannels);
    std::copy_n(values.begin(), given, valuesCopy.begin());
    Reserve(row + 1);
    // Runs one level deep: after Reserve the row lies within the storage, so the second call goes
    // past this branch.
    return AppendRow(timeCopy, std::span<const float>(valuesCopy.data(), given));
  }
  changes_.Bump();
  char* time = &times_[row * kSampleTimeSize];
  // A time shorter than 14 characters is filled up with zeros: "2024" is stored as
  // "20240000000000".
  std::fill_n(time, kSampleTimeSize, '0');
  std::copy_n(sampleTime.begin(), std::min(sampleTime.size(), kSampleTimeSize), time);
  float* out = &values_[row * kMaxChannels];
  // Values beyond ChannelCount are dropped, so a producer has to set ChannelCount before it
  // appends.
  const std::size_t used = std::min<std::size_t>({values.size(), ChannelCount, kMaxChannels});
  std::copy_n(values.begin(), used, out);
  ++sampleCount_;
  return true;
}

bool LogDataSet::RestrictRows(std::size_t a, std::size_t b) {
  if (a >= b || b > sampleCount_) return false;
  changes_.Bump();
  const std::size_t channelsUsed = std::min<std::size_t>(ChannelCount, kMaxChannels);
  // Ascending copy: a row is always moved down, never over a row still to be moved.
  for (std::size_t from = a, to = 0; from < b; ++from, ++to) {
    // With a == 0 nothing moves and just the count falls. For [2, 5) rows 2, 3 and 4 move to 0, 1
    // and 2 and the count becomes 3.
    if (from == to) continue;
    std::memmove(&times_[to * kSampleTimeSize], &times_[from * kSampleTimeSize], kSampleTimeSize);
    std::copy_n(&values_[from * kMaxChannels], channelsUsed, &values_[to * kMaxChannels]);
  }
  sampleCount_ = static_cast<std::uint32_t>(b - a);
  return true;
}

std::string_view LogDataSet::SampleTime(std::size_t row) const {
  if (row >= kMaxRows) return {};
  // The blank row is a constant with static storage, so reading an unallocated row neither
  // allocates nor gives a view that can expire.
  if (row >= RowsAllocated()) return {kBlankTime.data(), kSampleTimeSize};
  return {&times_[row * kSampleTimeSize], kSampleTimeSize};
}

std::span<const float> LogDataSet::SampleValues(std::size_t row) const {
  if (row >= kMaxRows) return {};
  if (row >= RowsAllocated()) return kBlankValues;
  return {&values_[row * kMaxChannels], kMaxChannels};
}

std::span<float> LogDataSet::SampleValues(std::size_t row) {
  if (row >= kMaxRows) return {};
  // Counted when the span is handed out; writes made later through a span that was kept are not
  // counted again. SampleCount does not rise, even for a row past it.
  changes_.Bump();
  Reserve(row + 1);
  return {&values_[row * kMaxChannels], kMaxChannels};
}

}  // namespace datrel

namespace datrel {

std::string_view DownloadEndText(DownloadEnd end) {
  switch (end) {
    case DownloadEnd::Cancelled: return "cancelled";
    case DownloadEnd::Stopped: return "stopped";
    case DownloadEnd::LinkLost: return "link lost";
    case DownloadEnd::MemoryFull: return "memory full";
    case DownloadEnd::LoggerStopped: return "the logger stopped sending";
    case DownloadEnd::PackagesMissing: return "packages missing";
  }
  // Reached for a value outside the enumeration; the switch has no default, so a compiler can
  // point out an enumerator without a text.
  return "unknown";
}

std::string CompletenessText(const DownloadCompleteness& c) {
  std::string text = "Incomplete download: " + std::to_string(c.rowsReceived);
  text += c.rowsAnnounced ? " of " + std::to_string(*c.rowsAnnounced) + " rows" : " rows, of an unknown number";
  text += " (";
  text += DownloadEndText(c.end);
  text += ")";
  return text;
}

std::string OriginText(const LogOrigin& origin) {
  return "Imported from the workbook " + origin.workbook;
}

std::string MarksText(const std::optional<DownloadCompleteness>& completeness,
                      const std::optional<LogOrigin>& origin) {
  std::string text = completeness ? "incomplete" : "";
  if (origin) text += text.empty() ? "imported" : ", imported";
  return text;
}

}  // namespace datrel
