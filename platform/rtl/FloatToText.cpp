/*
 * Formats long double values in three steps. First, snprintf turns the value into an 18-digit
 * decimal mantissa and exponent. Second, that digit string is rounded by hand. Third, it is laid
 * out as fixed, scientific or general notation. NaN and infinities are answered before any digit
 * work, and a result that rounds away entirely loses its minus sign. TDecimal is the shared
 * intermediate form. DigitAt pads with zeros on both sides, so each layout can index positions
 * outside the digits held.
 */
#include "sonolog/platform/rtl/FloatToText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sonolog::rtl {

namespace {

// Decimals and Precision are clamped to this, the number of digits ToDecimal produces.
constexpr int MaxDigits = 18;

// A finite value as Negative? -0.Digits × 10^Exponent; Digits is empty for
// zero and holds no trailing zeros.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

TDecimal ToDecimal(long double Value) {
  TDecimal result;
  result.Negative = std::signbit(Value);
  const long double magnitude = std::fabs(Value);
  if (magnitude == 0) {
    return result;
  }
  // "%.17Le" gives exactly 18 significant digits: "d.ddddddddddddddddde+XX".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Le", magnitude);
  const std::string_view text(buffer);
  const std::size_t e = text.find('e');
  result.Digits.reserve(MaxDigits);
  result.Digits.push_back(text[0]);
  result.Digits.append(text.substr(2, e - 2));
  // The exponent is one more than the printed one because the mantissa is read as 0.ddd, not
  // d.ddd: "1.5e+02" becomes digits 15, exponent 3, that is 0.15 × 10^3.
  result.Exponent = std::atoi(buffer + e + 1) + 1;
  while (!result.Digits.empty() && result.Digits.back() == '0') {
    result.Digits.pop_back();
  }
  return result;
}

// Keeps Keep leading digits (Keep may be negative or beyond the digits held)
// and rounds the rest away, halves away from zero.
void RoundDigits(TDecimal& D, int Keep) {
  if (Keep >= static_cast<int>(D.Digits.size())) {
    return;
  }
  // With Keep 0 the first digit can still round up to a new leading 1, so 0.006 to two decimals
  // becomes 0.01. With Keep below 0 the value cannot reach the last kept place and becomes zero.
  if (Keep < 0) {
    D.Digits.clear();
    return;
  }
  // Only the first dropped digit decides, which rounds halves away from zero on the decimal
  // string: digits 125, Keep 2 gives 13.
  const bool up = D.Digits[Keep] >= '5';
  D.Digits.resize(Keep);
  if (up) {
    int i = Keep - 1;
    // A carry turns trailing nines into zeros. If it runs past the first digit, a new leading 1
    // raises the exponent: 999 kept to 2 becomes 1 with the exponent one higher.
    while (i >= 0 && D.Digits[i] == '9') {
      D.Digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++D.Digits[i];
    } else {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Exponent;
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') {
    D.Digits.pop_back();
  }
}

char DigitAt(const TDecimal& D, int Index) {
  return Index >= 0 && Index < static_cast<int>(D.Digits.size()) ? D.Digits[Index] : '0';
}

bool SpecialValue(long double Value, std::string& Text) {
  if (std::isnan(Value)) {
    Text = "NAN";
    return true;
  }
  if (std::isinf(Value)) {
    Text = Value < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

// A value that rounded to zero gets no sign, and this also hides the sign of a negative zero.
std::string Sign(const TDecimal& D) { return D.Negative && !D.Digits.empty() ? "-" : ""; }

} // namespace

std::string FloatToTextFixed(long double Value, int Decimals, bool Grouped, const TFormatSettings& Settings) {
  std::string result;
  if (SpecialValue(Value, result)) {
    return result;
  }
  Decimals = std::clamp(Decimals, 0, MaxDigits);
  TDecimal d = ToDecimal(Value);
  // Since Exponent counts the digits before the point, keeping Exponent + Decimals digits rounds
  // at the last decimal place.
  RoundDigits(d, d.Exponent + Decimals);
  if (d.Digits.empty()) {
    // A value that rounded to nothing is zero, and resetting the exponent makes it print as one
    // integer digit.
    d.Exponent = 0;
  }
  result = Sign(d);
  // At least one integer digit is printed: 0.25 to one decimal gives digits 3 with exponent 0, so
  // DigitAt(-1) supplies the leading 0 of "0.3".
  const int integerDigits = std::max(d.Exponent, 1);
  for (int i = 0; i < integerDigits; ++i) {
    // A separator goes before each digit that starts a group of three counted from the right. With
    // seven integer digits it comes before indices 1 and 4, giving 1,234,567.
    if (Grouped && i > 0 && (integerDigits - i) % 3 == 0) {
      result.push_back(Settings.ThousandSeparator);
    }
    result.push_back(DigitAt(d, d.Exponent - integerDigits + i));
  }
  if (Decimals > 0) {
    result.push_back(Settings.DecimalSeparator);
    for (int i = 0; i < Decimals; ++i) {
      result.push_back(DigitAt(d, d.Exponent + i));
    }
  }
  return result;
}

std::string FloatToTextExponent(long double Value, int Precision, const TFormatSettings& Settings) {
  std::string result;
  if (SpecialValue(Value, result)) {
    return result;
  }
  Precision = std::clamp(Precision, 1, MaxDigits);
  TDecimal d = ToDecimal(Value);
  RoundDigits(d, Precision);
  result = Sign(d);
  result.push_back(DigitAt(d, 0));
  if (Precision > 1) {
    result.push_back(Settings.DecimalSeparator);
    for (int i = 1; i < Precision; ++i) {
      result.push_back(DigitAt(d, i));
    }
  }
  // One digit stands before the point, so the printed exponent is one less than the stored one:
  // 1234 has exponent 4 and prints E+003. Zero prints E+000.
  const int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
  char buffer[16];
  // %03d pads to at least three digits; a longer exponent prints in full.
  std::snprintf(buffer, sizeof buffer, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return result + buffer;
}

std::string FloatToTextGeneral(long double Value, int Precision, const TFormatSettings& Settings) {
  std::string result;
  if (SpecialValue(Value, result)) {
    return result;
  }
  Precision = std::clamp(Precision, 1, MaxDigits);
  TDecimal d = ToDecimal(Value);
  RoundDigits(d, Precision);
  if (d.Digits.empty()) {
    return "0";
  }
  result = Sign(d);
  const int digits = static_cast<int>(d.Digits.size());
  // Fixed notation is used when the value has at most Precision integer digits and its first
  // significant digit is no further right than the fifth decimal place. Exponent -4 corresponds to
  // 0.0000ddd.
  if (d.Exponent <= Precision && d.Exponent >= -4) {
    const int integerDigits = std::max(d.Exponent, 1);
    for (int i = 0; i < integerDigits; ++i) {
      result.push_back(DigitAt(d, d.Exponent - integerDigits + i));
    }
    // A separator and fraction are added only if digits remain after the integer part. DigitAt
    // supplies the leading zeros for a negative Exponent: digits 15 with exponent -2 print as
    // 0.0015.
    if (digits > d.Exponent) {
      result.push_back(Settings.DecimalSeparator);
      for (int i = d.Exponent; i < digits; ++i) {
        result.push_back(DigitAt(d, i));
      }
    }
    return result;
  }
  result.push_back(d.Digits[0]);
  if (digits > 1) {
    result.push_back(Settings.DecimalSeparator);
    result.append(d.Digits, 1, std::string::npos);
  }
  // The scientific form has no padding and no plus sign: 1.5e20 holds digits 15 with exponent 21
  // and prints 1.5E20.
  return result + "E" + std::to_string(d.Exponent - 1);
}

} // namespace sonolog::rtl
