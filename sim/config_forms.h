// The configuration reply (command 0x54). A form is a list of byte spots filled from the
// record, each family's forms are in sim/families/; the PC side's decoder reads the same spots
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/config_record.h"

namespace datrel::sim {

enum class Item : std::uint8_t {
  FirmwareText,
  ChannelName,
  KD21ModeByte,
  OperationMode,
  BatteryLow,
  SamplingInterval,
  LogInterval,
  DownMode,
  LogStartMode,
  StopMode,
  StartDelay,
  LogCount,
  Capacity,
  ManuCount,
  AlarmSwitch,
  LcdSwitch,
  PowerMode,
  TemperatureUnit,
  FireRate,
  StartMode,
  StartParam,
  Offset,
  HighLimit,
  LowLimit,
  AuxValue,
  AdjustWord,
};

struct Spot {
  std::size_t offset = 0;  // from the frame start
  Item item = Item::LogInterval;
  std::size_t width = 1;  // bytes, little-endian; texts are cut or NUL-padded to it
  int scale = 1;          // the reply carries the record's value times this, rounded
  std::size_t index = 0;  // channel or word
};

struct ConfigForm {
  std::size_t length = 0;  // the whole reply frame
  std::string_view label;
  std::size_t modelTextSize = 6;
  bool utf16Name = false;  // the name travels as UTF-16LE converted from code page 936
  std::vector<Spot> spots;
};

// Where a configuration write (command 0x55) carries what the logger keeps: the name after
// the head the family's write uses, then byte spots in the frame, the record's value times
// `scale` as the reply has them.
struct WriteForm {
  std::size_t nameOffset = 23;  // 16 (name only), 23 (time-stamped), 24 (after the model text)
  bool modelText = false;       // the 8 model characters at 16
  bool utf16Name = false;
  std::vector<Spot> spots;
};

// Takes a write frame into the record: what the spots and the name hold. Spots that reach the
// check code are left out, and so is all of a frame too short for its name.
void DecodeConfigWrite(const WriteForm& form, std::span<const std::uint8_t> frame, ConfigRecord& record);

// The data bytes (offset 15 up to the check code) of the reply in `form`. Spots that do not
// fit before the check code are left out.
std::vector<std::uint8_t> EncodeConfigData(const ConfigForm& form, const ConfigRecord& record,
                                           std::uint8_t model, std::uint8_t status);

// The 24 name bytes as UTF-16LE, at most 12 units, NUL-padded; the name is read as code page
// 936 up to its first NUL. Bytes that do not convert end the text.
std::array<std::uint8_t, kNameSize> Utf16Name(std::span<const std::uint8_t> name);

}  // namespace datrel::sim
