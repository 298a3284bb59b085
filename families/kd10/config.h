// The KD10 type that other families' panes tell apart.
#pragma once

namespace datrel {

// KD10 loggers of this type carry the sampling interval and all eight model characters.
inline constexpr int kKd10SampledType = 6;

}  // namespace datrel
