#pragma once

// Decimal conversion of floating-point values, shared by Format. The value is
// first taken to 18 significant decimal digits (as Delphi's Extended does) and
// that decimal string is rounded, halves away from zero, so that 0.125 gives
// 0.13 while 1.005, whose double lies just below, gives 1.00.
// All functions write NaN as "NAN" and infinities as "INF" / "-INF", and never
// put a minus sign before a result that rounded to zero.

#include <string>

#include "sonolog/platform/rtl/Format.h"

namespace sonolog::rtl {

// Fixed notation with exactly Decimals digits after the separator (0..18),
// with ThousandSeparator between groups of three integer digits if Grouped.
std::string FloatToTextFixed(long double Value, int Decimals, bool Grouped, const TFormatSettings& Settings);

// "-d.ddd...E+ddd" with Precision significant digits (1..18) and at least
// three exponent digits.
std::string FloatToTextExponent(long double Value, int Precision, const TFormatSettings& Settings);

// The shorter of fixed and scientific notation with at most Precision
// significant digits (1..18) and no trailing zeros. Fixed notation is used
// while the value has at most Precision integer digits and is not below
// 0.00001; scientific notation looks like "1.5E20" or "2E-7".
std::string FloatToTextGeneral(long double Value, int Precision, const TFormatSettings& Settings);

} // namespace sonolog::rtl
