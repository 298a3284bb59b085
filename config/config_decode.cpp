/*
 * Marks channel 0 Fahrenheit when TemperatureUnit is 0, otherwise changes nothing.
 */
#include "config/config_decode.h"

namespace datrel {

void FahrenheitChannelZero(const LoggerConfig& c, LogDataSet& data) {
  if (c.TemperatureUnit == 0) data.SetChannelUnit(kUnitFahrenheit, 0);
}

}  // namespace datrel
