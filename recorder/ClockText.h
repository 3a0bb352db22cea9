#pragma once
// A length of sound as a person reads it in a message or on a display.

#include <string>

namespace sonolog::recorder {

// Seconds as "m:ss.s", rounded to tenths: 75.25 is "1:15.3".
std::string ClockText(double Seconds);

} // namespace sonolog::recorder
