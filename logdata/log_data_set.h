// The one log in memory: logger identity, channel table and up to 140,000 timed rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/alarm_rule.h"

namespace datrel {

inline constexpr std::size_t kMaxRows = 140000;
inline constexpr std::size_t kMaxChannels = 8;
inline constexpr std::size_t kSampleTimeSize = 14;  // YYYYMMDDhhmmss, no terminator
inline constexpr std::size_t kNameSize = 24;

// One-byte unit code of a channel: 0 oC, 1 %RH, 5 F, 7 dew point, ...
using ChannelUnit = std::uint8_t;

inline constexpr ChannelUnit kUnitCelsius = 0;
inline constexpr ChannelUnit kUnitHumidity = 1;
inline constexpr ChannelUnit kUnitPressure = 3;
inline constexpr ChannelUnit kUnitFahrenheit = 5;
inline constexpr ChannelUnit kUnitDewPoint = 7;

struct UnitTexts {
  std::string unitText;
  std::string axisLabel;
};

// The KD21 channel setup defines three unit texts of its own (codes 17, 18, 19).
using UserUnitTexts = std::array<std::string, 3>;

UnitTexts UnitTextsFor(ChannelUnit code, const UserUnitTexts& userUnits);

// Unit code for a unit text read back from a workbook; 17 when nothing matches.
ChannelUnit UnitFromText(std::string_view text);

// Identity of the logger that recorded the log. The connection's log shares it with the
// connected logger's configuration; a log shown in the window has an identity of its own.
struct LoggerIdentity {
  std::array<std::uint8_t, kNameSize + 1> Name{};  // the extra byte keeps it terminated
  std::array<std::uint8_t, 5> FirmwareText{};
  std::array<std::uint8_t, 10> LoggerId{};
  std::uint16_t ModelCode = 0;
  std::array<std::string, kMaxChannels> ConfigChannelName;

  // The name as shown: up to the first NUL or 0xFF (erased memory) within 24 bytes.
  std::string NameText() const;
  // The serial number as text: up to the first NUL within 10 bytes.
  std::string LoggerIdText() const;
};

// A channel's alarm limits in the channel's unit; either side may be unset. A value above the
// high limit or below the low one is outside.
struct AlarmLimits {
  std::optional<float> low;
  std::optional<float> high;
  bool Any() const { return low.has_value() || high.has_value(); }
  bool operator==(const AlarmLimits&) const = default;
};

// Why a download ended before the logger had sent every row it holds.
enum class DownloadEnd : std::uint8_t {
  Cancelled = 1,        // the operator cancelled it
  Stopped = 2,          // the program was told to stop (SIGINT, SIGTERM)
  LinkLost = 3,         // the port failed: cable pulled, device gone
  MemoryFull = 4,       // the log reached what one log can hold; the rest was dropped
  LoggerStopped = 5,    // the logger stopped sending before its last package
  PackagesMissing = 6,  // the last package came, some before it never did
};

// Only a log that is not every row of its download carries one; a full download has none.
struct DownloadCompleteness {
  std::uint32_t rowsReceived = 0;
  // The logger's log count when it was read before the download; unknown otherwise.
  std::optional<std::uint32_t> rowsAnnounced;
  DownloadEnd end = DownloadEnd::Cancelled;
  bool operator==(const DownloadCompleteness&) const = default;
};

// Where a log came from when it is not a download: a workbook read back in.
struct LogOrigin {
  std::string workbook;  // the workbook's file name, without its folder
  bool operator==(const LogOrigin&) const = default;
};

// Texts of the marks, the same wherever a log is shown.
std::string_view DownloadEndText(DownloadEnd end);  // "cancelled", "link lost", ...
// "Incomplete download: 21633 of 60000 rows (cancelled)"; "... 21633 rows, of an unknown
// number (link lost)" when the logger's count was not read.
std::string CompletenessText(const DownloadCompleteness& completeness);
std::string OriginText(const LogOrigin& origin);  // "Imported from the workbook fridge 3.xlsx"
// The short form for lists and titles: "incomplete", "imported", "incomplete, imported", or "".
std::string MarksText(const std::optional<DownloadCompleteness>& completeness,
                      const std::optional<LogOrigin>& origin);

struct ChannelInfo {
  ChannelUnit UnitCode = kUnitCelsius;
  std::string UnitText;
  std::string AxisLabel;
  int Decimals = 1;
  bool Visible = false;
};

// How often a log changed. A copy or a move into a log counts as a change of the log it lands
// in, so that a count never comes back for other rows.
class ChangeCount {
 public:
  ChangeCount() = default;
  ChangeCount(const ChangeCount& other) = default;
  ChangeCount& operator=(const ChangeCount& other) {
    value_ = std::max(value_, other.value_) + 1;
    return *this;
  }
  void Bump() { ++value_; }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0;
};

class LogDataSet {
 public:
  // No rows are allocated up front: the storage grows as rows are appended, never past
  // kMaxRows, and is kept when the rows are cleared.
  LogDataSet() = default;

  LoggerIdentity identity;
  std::uint32_t ChannelCount = 0;
  std::uint32_t LayoutMode = 3;
  std::uint32_t FullCount = 0;
  bool Convertible = false;
  std::array<ChannelInfo, kMaxChannels> channels;
  UserUnitTexts userUnits;
  // Saved with the log when any is set; they travel with its rows through copies, queries and
  // zooms.
  std::array<AlarmLimits, kMaxChannels> limits{};
  // Marks saved with the log after its rows; like the limits they travel with copies,
  // queries, zooms and conversions.
  std::optional<DownloadCompleteness> completeness;  // empty: a complete log
  std::optional<LogOrigin> origin;                   // empty: downloaded from a logger
  // Alarm rules saved with the log, in the order given; they travel as the limits do, and a
  // conversion converts their thresholds.
  std::vector<ChannelRule> rules;
  // The machine's time zone (its name in the zone database) when a download or realtime run
  // recorded the rows; empty: not known.
  std::optional<std::string> timeZone;

  std::uint32_t SampleCount() const { return sampleCount_; }
  // Bumped by every member that changes rows or units (the writable SampleValues included), and
  // by a copy into this log: a view that saw the same generation of the same log sees the same
  // values. A producer that sets ChannelCount directly appends or clears rows after it.
  std::uint64_t Generation() const { return changes_.Value(); }
  // Rows the storage holds now (SampleCount <= RowsAllocated <= kMaxRows).
  std::size_t RowsAllocated() const { return values_.size() / kMaxChannels; }

  // Sets the channel's unit code and its texts. Channels outside 0..7 are ignored.
  void SetChannelUnit(ChannelUnit code, std::size_t channel);

  // Writes a row at SampleCount and counts it. False when the log already holds 140,000 rows:
  // nothing is written and the caller stops producing.
  bool AppendRow(std::span<const char> sampleTime, std::span<const float> values);
  bool Full() const { return sampleCount_ >= kMaxRows; }

  // Keeps rows [a, b) and moves them to the start. False (nothing changed) when a >= b or
  // b lies past the rows in use. The caller reruns the statistics after a change.
  bool RestrictRows(std::size_t a, std::size_t b);

  // A new document: no rows; everything else keeps its value.
  void ClearRows() {
    sampleCount_ = 0;
    changes_.Bump();
  }

  // Becomes a copy of `other`: identity, channel table, flags and the rows in use (only those
  // are copied, so a realtime row costs one row, not the whole allocation).
  void CopyFrom(const LogDataSet& other);
  // The same with rows [a, b) of `other` only, as CopyFrom then RestrictRows(a, b) would leave
  // it without copying the rest. False (nothing changed) when a >= b or b lies past its rows.
  bool CopyRowsFrom(const LogDataSet& other, std::size_t a, std::size_t b);

  // A row is 14 time characters and 8 values. A row below kMaxRows that was never written
  // reads as "00000000000000" and zeros; past kMaxRows the result is empty. The writable
  // form makes room for the row it is asked for. Views last until the storage grows (an
  // append, a copy into this log, a write past RowsAllocated).
  std::string_view SampleTime(std::size_t row) const;
  std::span<const float> SampleValues(std::size_t row) const;
  std::span<float> SampleValues(std::size_t row);

 private:
  // Makes room for rows [0, rows), rows <= kMaxRows, in a few steps up to kMaxRows; the new
  // rows read as never written.
  void Reserve(std::size_t rows);
  void CopyRange(const LogDataSet& other, std::size_t a, std::size_t b);

  std::vector<char> times_;    // RowsAllocated * 14
  std::vector<float> values_;  // RowsAllocated * 8
  std::uint32_t sampleCount_ = 0;
  ChangeCount changes_;
};

}  // namespace datrel
