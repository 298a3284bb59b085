// The settings file reader over arbitrary files: whatever it takes in must be written back as a
// record that reads to the same settings, and that record must be a fixed point.
#include <cstddef>
#include <cstdint>

#include "config/settings_record.h"

namespace {

bool SameStored(const datrel::Settings& a, const datrel::Settings& b) {
  // The record keeps the port in one byte and the baud rate in three.
  return (a.PortNumber & 0xFF) == (b.PortNumber & 0xFF) &&
         (a.BaudRate & 0xFFFFFF) == (b.BaudRate & 0xFFFFFF) && a.ReservedByte == b.ReservedByte &&
         a.ShowDewPoint == b.ShowDewPoint && a.ShowTHCombined == b.ShowTHCombined &&
         a.ShowHighLowLines == b.ShowHighLowLines &&
         a.ShowDeleteAfterSync == b.ShowDeleteAfterSync && a.ShowExcelComma == b.ShowExcelComma;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace datrel;
  const std::string defaultRoot = "/default/root/";
  Settings first;
  first.LogRoot = defaultRoot;
  DecodeSettingsRecord(std::span<const std::uint8_t>(data, size), first);
  if (first.LogRoot.empty() || first.LogRoot.back() != '/') __builtin_trap();
  if (first.LogRoot.find('\0') != std::string::npos) __builtin_trap();

  const SettingsRecord record = EncodeSettingsRecord(first);
  Settings second;
  second.LogRoot = defaultRoot;
  DecodeSettingsRecord(record, second);
  if (!SameStored(first, second)) __builtin_trap();
  // A folder the record cannot hold is left out, so the next start uses the default.
  const std::string& expectedRoot = SettingsPathFits(first.LogRoot) ? first.LogRoot : defaultRoot;
  if (second.LogRoot != expectedRoot) __builtin_trap();
  if (EncodeSettingsRecord(second) != record) __builtin_trap();
  return 0;
}
