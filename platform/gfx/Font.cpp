#include "platform/gfx/Font.h"

#include <cstdint>
#include <cstdlib>

#include "platform/rtl/Exceptions.h"

namespace gfx {

int MulDiv(int Number, int Numerator, int Denominator) {
  const std::int64_t Product = std::int64_t(Number) * Numerator;
  const std::int64_t Quotient = (std::llabs(Product) + std::llabs(Denominator) / 2) / std::llabs(Denominator);
  return int((Product < 0) != (Denominator < 0) ? -Quotient : Quotient);
}

void TFont::SetHeight(int Value) {
  if (Value < -MaxFontHeight || Value > MaxFontHeight) {
    throw rtl::ERangeError();
  }
  FHeight = Value;
}

int TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch); }

void TFont::SetSize(int Value) {
  // Checked before the product, which could leave the range of int.
  if (Value < -MaxFontHeight || Value > MaxFontHeight) {
    throw rtl::ERangeError();
  }
  SetHeight(-MulDiv(Value, PixelsPerInch, 72));
}

void TFont::Assign(const TFont& Source) { *this = Source; }

} // namespace gfx
