#pragma once
// TBitmap: a resizable picture of 32-bit pixels, each a TColor with its top
// byte 0, stored row by row from the top.
//
// A new bitmap is empty (0 x 0). Resizing keeps the pixels where the old and
// the new size overlap and makes the others black; setting the size it
// already has costs nothing, so a bitmap reused at one size is never
// reallocated. A negative side raises ERangeError; a side above MaxBitmapSide,
// more than MaxBitmapPixels pixels or memory that cannot be had raises
// EOutOfMemory. Either way the bitmap
// keeps its size and pixels.
//
// The bitmap owns its canvas, which draws on the whole bitmap and follows its
// size; the canvas lives as long as the bitmap.

#include <cstddef>
#include <memory>
#include <vector>

#include "sonolog/platform/gfx/Color.h"
#include "sonolog/platform/gfx/Types.h"
#include "sonolog/platform/rtl/Object.h"

namespace sonolog::gfx {

class TCanvas;

// Large enough for any screen, small enough that coordinates one or two
// pixels beyond a side never leave the range of int.
constexpr int MaxBitmapSide = 65535;
// 1 GiB of pixels, far above any screen: sizes come from files (a form, the
// meter's arguments), and two sides within MaxBitmapSide would otherwise
// ask for 16 GiB.
constexpr std::size_t MaxBitmapPixels = std::size_t(1) << 28;

class TBitmap : public rtl::TObject {
public:
  TBitmap();
  ~TBitmap() override;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetSize(int AWidth, int AHeight);
  TRect BoundsRect() const { return {0, 0, FWidth, FHeight}; }

  TCanvas& Canvas() { return *FCanvas; }

  // The pixels of row Y, Width() of them. Raises ERangeError for a row
  // outside 0..Height()-1.
  TColor* ScanLine(int Y);
  const TColor* ScanLine(int Y) const;

private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<TColor> FPixels;
  std::unique_ptr<TCanvas> FCanvas;
};

} // namespace sonolog::gfx
