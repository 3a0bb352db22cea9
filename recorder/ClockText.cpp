/*
 * Formats seconds as minutes, seconds and tenths, rounding once to whole tenths so 59.96 reads
 * 1:00.0.
 */
#include "sonolog/recorder/ClockText.h"

#include <cmath>
#include <cstdio>

namespace sonolog::recorder {

std::string ClockText(double Seconds) {
  const long tenths = std::lround(Seconds * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

} // namespace sonolog::recorder
