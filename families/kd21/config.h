// The KD21 configuration pieces that the KD50 shares: the settings of the reply and the write,
// the write tails of models both know, the pane's layout and how many channels it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/family_config.h"

namespace datrel {

// Offsets 47..76 of the reply; byte 52 is the logger's mode.
void DecodeKdSettings(const ReplyReader& r, LoggerConfig& c, std::uint8_t& modeByte);
// The limits of CH1 (4 bytes each) and CH2 (2 bytes each) at 77..88.
void DecodeKdFirstLimits(const ReplyReader& r, LoggerConfig& c);

// The write's settings after the head, then limits and raw offsets by model.
extern const WriteField kKdSettings[9];
extern const WriteField kKdModel45Tail[12];
extern const WriteField kKdModel42Tail[9];
extern const WriteField kKdModel30Tail[10];
extern const WriteField kKdOtherTail[6];

// The pane's categories; the KD50's also hold AuxValue and eight offsets.
std::vector<CategoryLayout> KdPaneLayout(bool kd50);

// The channels the pane shows: one or two, or all of a model's `modelChannels` (0: none) when
// the log has that many.
std::size_t KdPaneChannels(const PaneContext& ctx, std::uint32_t modelChannels);

}  // namespace datrel
