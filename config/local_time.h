// The PC's local date and time, as the loggers' clocks take it.
#pragma once

namespace datrel {

struct LocalTime {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime NowLocal();

}  // namespace datrel
