// The KD21 logger shows unit symbols on a 14-segment display: six characters packed into
// eleven bytes of its channel setup frame.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace datrel {

inline constexpr std::size_t kSegmentCount = 14;
inline constexpr std::size_t kDisplayCharacters = 6;
inline constexpr std::size_t kDisplayBytes = 11;

// Segment i of character c is lit; characters the display cannot show light nothing.
bool SegmentLit(char c, std::size_t segment);

// The eleven display bytes for up to six characters; missing characters are blanks.
std::array<std::uint8_t, kDisplayBytes> EncodeDisplay(std::string_view characters);

}  // namespace datrel
