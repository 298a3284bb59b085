// What a logger family is on the configuration side: how its configuration replies decode,
// what its Write sends and checks first, and what its property pane shows. Each family's
// config.cpp fills one FamilyConfig; families/configuration.h picks it by logger type or family.
#pragma once

#include <cstddef>

#include "config/config_decode.h"
#include "config/config_write.h"
#include "config/pane_traits.h"
#include "config/validation.h"

namespace datrel {

// Shorthands for the write layout tables of the families. The names tell the fields' widths,
// and keep them apart from the pane's item ids that a family's unit uses beside them.
namespace write_field {
constexpr WriteField N(NumberField n, std::uint8_t i = 0) { return {FieldKind::Number, n, i, 0}; }
constexpr WriteField Off(std::uint8_t i, std::int16_t scale) { return {FieldKind::Scaled16, NumberField::Offset, i, scale}; }
constexpr WriteField Off10(std::uint8_t i) { return Off(i, 10); }
constexpr WriteField OffRaw(std::uint8_t i) { return Off(i, 1); }
constexpr WriteField OffCenti(std::uint8_t i) { return {FieldKind::Centi16, NumberField::Offset, i, 0}; }
constexpr WriteField OffByte(std::uint8_t i) { return {FieldKind::Whole8, NumberField::Offset, i, 0}; }
constexpr WriteField OffSplit(std::uint8_t i) { return {FieldKind::Split16, NumberField::Offset, i, 0}; }
constexpr WriteField H16(std::uint8_t i, std::int16_t scale = 1) {
  return {FieldKind::Times16, NumberField::HighLimit, i, scale};
}
constexpr WriteField L16(std::uint8_t i, std::int16_t scale = 1) {
  return {FieldKind::Times16, NumberField::LowLimit, i, scale};
}
constexpr WriteField HByte(std::uint8_t i) { return {FieldKind::Low8, NumberField::HighLimit, i, 0}; }
constexpr WriteField LByte(std::uint8_t i) { return {FieldKind::Low8, NumberField::LowLimit, i, 0}; }
inline constexpr WriteField kAux16{FieldKind::Times16, NumberField::AuxValue, 0, 1};

inline constexpr WriteField kSamplingByte = N(NumberField::SamplingInterval);
inline constexpr WriteField kLogInterval32 = N(NumberField::LogInterval);
inline constexpr WriteField kUnitByte = N(NumberField::TemperatureUnit);
inline constexpr WriteField kStartModeByte = N(NumberField::StartMode);
inline constexpr WriteField kStartParam32 = N(NumberField::StartParam);
inline constexpr WriteField kHigh32 = N(NumberField::HighLimit);
inline constexpr WriteField kLow32 = N(NumberField::LowLimit);
}  // namespace write_field

// What a family's Write sends, what it checks first, and how it asks and waits.
struct WriteRules {
  WriteLayout (*layout)(const LoggerConfig& config, const WriteContext& context);
  double lowestLogInterval = 2;  // that the Write accepts
  // Where the lowest interval depends on the form the logger answered with; else the above.
  double (*lowestLogIntervalOf)(const LoggerConfig& config) = nullptr;
  // The checks run before the ranges of what the frame carries.
  CheckPlan (*checks)(const LoggerConfig& config);
  SyncPlan sync;
};

struct FamilyConfig {
  // Decodes a configuration reply of one of the family's types into the record. `result`
  // comes with the logger type; the decoder may change it or name another family's pane.
  ConfigReplyStatus (*decode)(const ReplyReader& reply, const ConfigDecodeInput& input,
                              LoggerConfig& config, LogDataSet& data, ConfigDecodeResult& result);
  const WriteRules* write;
  const PaneTraits* pane;
};

enum class NameCoding { Raw, Utf16ToGbk };

// The head every configuration reply starts with: the logger id, name, model code and
// `modelChars` (6 or 8) characters of the model text.
void DecodeHead(const ReplyReader& r, std::size_t modelChars, LoggerConfig& c,
                NameCoding coding = NameCoding::Raw);

// The row of `code` in a table of rows that each name a code (a model, a logger type), or
// `other` where no row names it.
template <typename Row, std::size_t N>
constexpr const Row& RowOf(const Row (&rows)[N], int code, const Row& other) {
  for (const Row& row : rows) {
    if (row.code == code) return row;
  }
  return other;
}

}  // namespace datrel
