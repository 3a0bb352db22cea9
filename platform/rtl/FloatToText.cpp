#include "platform/rtl/FloatToText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace rtl {

namespace {

constexpr int MaxDigits = 18;

// A finite value as Negative? -0.Digits × 10^Exponent; Digits is empty for
// zero and holds no trailing zeros.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

TDecimal ToDecimal(long double Value) {
  TDecimal Result;
  Result.Negative = std::signbit(Value);
  const long double Magnitude = std::fabs(Value);
  if (Magnitude == 0) {
    return Result;
  }
  // "%.17Le" gives exactly 18 significant digits: "d.ddddddddddddddddde+XX".
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.17Le", Magnitude);
  const std::string_view Text(Buffer);
  const std::size_t E = Text.find('e');
  Result.Digits.reserve(MaxDigits);
  Result.Digits.push_back(Text[0]);
  Result.Digits.append(Text.substr(2, E - 2));
  Result.Exponent = std::atoi(Buffer + E + 1) + 1;
  while (!Result.Digits.empty() && Result.Digits.back() == '0') {
    Result.Digits.pop_back();
  }
  return Result;
}

// Keeps Keep leading digits (Keep may be negative or beyond the digits held)
// and rounds the rest away, halves away from zero.
void RoundDigits(TDecimal& D, int Keep) {
  if (Keep >= static_cast<int>(D.Digits.size())) {
    return;
  }
  if (Keep < 0) {
    D.Digits.clear();
    return;
  }
  const bool Up = D.Digits[Keep] >= '5';
  D.Digits.resize(Keep);
  if (Up) {
    int I = Keep - 1;
    while (I >= 0 && D.Digits[I] == '9') {
      D.Digits[I] = '0';
      --I;
    }
    if (I >= 0) {
      ++D.Digits[I];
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

std::string Sign(const TDecimal& D) {
  return D.Negative && !D.Digits.empty() ? "-" : "";
}

} // namespace

std::string FloatToTextFixed(long double Value, int Decimals, bool Grouped,
                             const TFormatSettings& Settings) {
  std::string Result;
  if (SpecialValue(Value, Result)) {
    return Result;
  }
  Decimals = std::clamp(Decimals, 0, MaxDigits);
  TDecimal D = ToDecimal(Value);
  RoundDigits(D, D.Exponent + Decimals);
  if (D.Digits.empty()) {
    D.Exponent = 0;
  }
  Result = Sign(D);
  const int IntegerDigits = std::max(D.Exponent, 1);
  for (int I = 0; I < IntegerDigits; ++I) {
    if (Grouped && I > 0 && (IntegerDigits - I) % 3 == 0) {
      Result.push_back(Settings.ThousandSeparator);
    }
    Result.push_back(DigitAt(D, D.Exponent - IntegerDigits + I));
  }
  if (Decimals > 0) {
    Result.push_back(Settings.DecimalSeparator);
    for (int I = 0; I < Decimals; ++I) {
      Result.push_back(DigitAt(D, D.Exponent + I));
    }
  }
  return Result;
}

std::string FloatToTextExponent(long double Value, int Precision,
                                const TFormatSettings& Settings) {
  std::string Result;
  if (SpecialValue(Value, Result)) {
    return Result;
  }
  Precision = std::clamp(Precision, 1, MaxDigits);
  TDecimal D = ToDecimal(Value);
  RoundDigits(D, Precision);
  Result = Sign(D);
  Result.push_back(DigitAt(D, 0));
  if (Precision > 1) {
    Result.push_back(Settings.DecimalSeparator);
    for (int I = 1; I < Precision; ++I) {
      Result.push_back(DigitAt(D, I));
    }
  }
  const int Exponent = D.Digits.empty() ? 0 : D.Exponent - 1;
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "E%c%03d", Exponent < 0 ? '-' : '+', std::abs(Exponent));
  return Result + Buffer;
}

std::string FloatToTextGeneral(long double Value, int Precision,
                               const TFormatSettings& Settings) {
  std::string Result;
  if (SpecialValue(Value, Result)) {
    return Result;
  }
  Precision = std::clamp(Precision, 1, MaxDigits);
  TDecimal D = ToDecimal(Value);
  RoundDigits(D, Precision);
  if (D.Digits.empty()) {
    return "0";
  }
  Result = Sign(D);
  const int Digits = static_cast<int>(D.Digits.size());
  if (D.Exponent <= Precision && D.Exponent >= -4) {
    const int IntegerDigits = std::max(D.Exponent, 1);
    for (int I = 0; I < IntegerDigits; ++I) {
      Result.push_back(DigitAt(D, D.Exponent - IntegerDigits + I));
    }
    if (Digits > D.Exponent) {
      Result.push_back(Settings.DecimalSeparator);
      for (int I = D.Exponent; I < Digits; ++I) {
        Result.push_back(DigitAt(D, I));
      }
    }
    return Result;
  }
  Result.push_back(D.Digits[0]);
  if (Digits > 1) {
    Result.push_back(Settings.DecimalSeparator);
    Result.append(D.Digits, 1, std::string::npos);
  }
  return Result + "E" + std::to_string(D.Exponent - 1);
}

} // namespace rtl
