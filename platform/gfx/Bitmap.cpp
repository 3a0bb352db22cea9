#include "sonolog/platform/gfx/Bitmap.h"

#include <algorithm>
#include <new>

#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {

TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int Value) { SetSize(Value, FHeight); }

void TBitmap::SetHeight(int Value) { SetSize(FWidth, Value); }

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) {
    return;
  }
  if (AWidth < 0 || AHeight < 0) {
    throw rtl::ERangeError();
  }
  if (AWidth > MaxBitmapSide || AHeight > MaxBitmapSide) {
    throw rtl::EOutOfMemory();
  }
  const std::size_t count = std::size_t(AWidth) * std::size_t(AHeight);
  if (count > MaxBitmapPixels) {
    throw rtl::EOutOfMemory();
  }
  try {
    // Rows stay where they are when only the height changes.
    if (AWidth == FWidth) {
      FPixels.resize(count, clBlack);
      FHeight = AHeight;
      return;
    }
    std::vector<TColor> pixels(count, clBlack);
    const int rows = std::min(FHeight, AHeight);
    const int columns = std::min(FWidth, AWidth);
    for (int y = 0; y < rows; ++y) {
      std::copy_n(FPixels.data() + std::size_t(y) * FWidth, columns, pixels.data() + std::size_t(y) * AWidth);
    }
    FPixels = std::move(pixels);
    FWidth = AWidth;
    FHeight = AHeight;
  } catch (const std::bad_alloc&) {
    throw rtl::EOutOfMemory();
  }
}

TColor* TBitmap::ScanLine(int Y) {
  if (Y < 0 || Y >= FHeight) {
    throw rtl::ERangeError();
  }
  return FPixels.data() + std::size_t(Y) * FWidth;
}

const TColor* TBitmap::ScanLine(int Y) const {
  if (Y < 0 || Y >= FHeight) {
    throw rtl::ERangeError();
  }
  return FPixels.data() + std::size_t(Y) * FWidth;
}

} // namespace sonolog::gfx
