/*
 * Stores TFont's values and reports real changes. Each setter returns early on an equal value, so
 * OnChange runs only when a stored value differs; Size is derived from Height through MulDiv.
 */
#include "sonolog/platform/gfx/Font.h"

#include <cstdint>
#include <cstdlib>

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {

// The product is taken in 64 bits, the magnitude rounded half up, and the sign restored: MulDiv(8,
// 96, 72) is (768 + 36) / 72 = 11, and MulDiv(-3, 1, 2) is -2.
int MulDiv(int Number, int Numerator, int Denominator) {
  const std::int64_t product = std::int64_t(Number) * Numerator;
  const std::int64_t quotient = (std::llabs(product) + std::llabs(Denominator) / 2) / std::llabs(Denominator);
  return int((product < 0) != (Denominator < 0) ? -quotient : quotient);
}

void TFont::Changed() {
  if (FOnChange) {
    FOnChange();
  }
}

void TFont::SetName(const std::string& Value) {
  if (Value == FName) {
    return;
  }
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (Value < -MaxFontHeight || Value > MaxFontHeight) {
    throw rtl::ERangeError();
  }
  if (Value == FHeight) {
    return;
  }
  FHeight = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  // Unknown bits are dropped before the comparison, so a value differing only in them fires no
  // OnChange.
  Value &= fsBold | fsItalic | fsUnderline | fsStrikeOut;
  if (Value == FStyle) {
    return;
  }
  FStyle = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) {
    return;
  }
  FColor = Value;
  Changed();
}

int TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch); }

void TFont::SetSize(int Value) {
  // Checked before the product, which could leave the range of int.
  if (Value < -MaxFontHeight || Value > MaxFontHeight) {
    throw rtl::ERangeError();
  }
  SetHeight(-MulDiv(Value, PixelsPerInch, 72));
}

void TFont::Assign(const TFont& Source) {
  // Compared before copying, so OnChange fires at most once; FOnChange itself is never copied.
  const bool differs =
      FName != Source.FName || FHeight != Source.FHeight || FStyle != Source.FStyle || FColor != Source.FColor;
  FName = Source.FName;
  FHeight = Source.FHeight;
  FStyle = Source.FStyle;
  FColor = Source.FColor;
  if (differs) {
    Changed();
  }
}

} // namespace sonolog::gfx
