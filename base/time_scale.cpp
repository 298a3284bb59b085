/*
 * Shortens waits by dividing them by a factor that is taken from the environment on first use and
 * kept from then on.
 */
#include "base/time_scale.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace datrel {

double ParseTimeScale(std::string_view text) {
  const std::string owned(text);
  char* end = nullptr;
  const double value = std::strtod(owned.c_str(), &end);
  if (owned.empty() || end != owned.c_str() + owned.size()) return 1.0;
  if (!(value >= 1.0 && value <= 100.0)) return 1.0;
  return value;
}

double TimeScale() {
  static const double scale = [] {
    const char* text = std::getenv("DATREL_TIME_SCALE");
    return text == nullptr ? 1.0 : ParseTimeScale(text);
  }();
  return scale;
}

int ScaledMs(int ms, double scale) {
  if (ms <= 0) return ms;
  const double scaled = std::round(ms / scale);
  // At scale 5, 12 ms gives 2.4 and so 2, while 2 ms gives 0.4, rounds to 0 and becomes 1.
  return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

int ScaledMs(int ms) { return ScaledMs(ms, TimeScale()); }

}  // namespace datrel
