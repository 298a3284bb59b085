// Text in the loggers' Chinese code page (GBK, 936) turned into the UTF-16LE some models store.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace datrel {

// UTF-16LE bytes of `gbk`, without a byte-order mark. A byte that does not start a valid GBK
// character becomes '?'. Empty when the system has no GBK converter.
std::optional<std::vector<std::uint8_t>> ConvertGbkToUtf16le(std::span<const std::uint8_t> gbk);

}  // namespace datrel
