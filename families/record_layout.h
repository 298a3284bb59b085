// How the values of one download record sit in its bytes. The family units describe their
// records with these; the download decoders walk frames of them.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "logdata/log_data_set.h"

namespace datrel {

enum class Enc : std::uint8_t { I16, U16, I32, I32Wrap16 };
enum class Scale : std::uint8_t { Divide, Quotient, Nmea };
enum class Dew : std::uint8_t {
  None,
  MultiChannel,        // ch2 = DewPoint(ch1, ch0) with more than one channel
  MultiChannelCh2Dew,  // the same, only when channel 2 is a dew point channel
  TwoPairs,            // ch2 from ch1/ch0 and ch5 from ch4/ch3
};

struct RecordField {
  std::uint8_t channel;
  std::uint8_t offset;
  Enc enc;
  Scale scale;
  std::int32_t divisor;
};

// A record starts with its packed time (4 bytes); the fields follow at their offsets.
struct RecordLayout {
  std::uint8_t size = 4;
  std::uint8_t fieldCount = 0;
  std::array<RecordField, kMaxChannels> fields{};
  Dew dew = Dew::None;
  bool dropZero = false;  // a record whose first raw value is 0 is no sample
};

constexpr RecordLayout Record(std::uint8_t size, std::initializer_list<RecordField> fields,
                              Dew dew = Dew::None, bool dropZero = false) {
  RecordLayout l;
  l.size = size;
  for (const RecordField& f : fields) l.fields[l.fieldCount++] = f;
  l.dew = dew;
  l.dropZero = dropZero;
  return l;
}

// A value divided by `div` in double precision.
constexpr RecordField Div(std::uint8_t ch, std::uint8_t off, Enc enc, std::int32_t div) {
  return {ch, off, enc, Scale::Divide, div};
}
// The integer quotient of a 32-bit value.
constexpr RecordField Quot(std::uint8_t ch, std::uint8_t off, std::int32_t div) {
  return {ch, off, Enc::I32, Scale::Quotient, div};
}
// A coordinate sent as ddmm.mmmm × 100000.
constexpr RecordField Nmea(std::uint8_t ch, std::uint8_t off) {
  return {ch, off, Enc::I32, Scale::Nmea, 100000};
}

// A model's record layout in a family's table.
struct ModelRecord {
  std::uint8_t model;
  const RecordLayout* layout;
  std::uint8_t channelCount = 0;  // the row holds only for a log of this many channels; 0: any
};

// Records shared by several families: four 32-bit values in ten-thousandths, and the packet
// records of loggers without a row of their own.
inline constexpr RecordLayout kFourValuesBy10000 =
    Record(20, {Div(0, 4, Enc::I32, 10000), Div(1, 8, Enc::I32, 10000), Div(2, 12, Enc::I32, 10000),
                Div(3, 16, Enc::I32, 10000)});
inline constexpr RecordLayout kPacketDefault =
    Record(14, {Div(0, 4, Enc::I32, 10), Div(1, 8, Enc::I16, 10), Div(2, 10, Enc::I16, 10),
                Div(3, 12, Enc::I16, 10)});
inline constexpr RecordLayout kPacketDefaultDew =
    Record(14, {Div(0, 4, Enc::I32, 10), Div(1, 8, Enc::I16, 10), Div(3, 10, Enc::I16, 10),
                Div(4, 12, Enc::I16, 10)},
           Dew::TwoPairs);
// Clamped packets of models without a row carry times only.
inline constexpr RecordLayout kTimeOnly = Record(4, {});

}  // namespace datrel
