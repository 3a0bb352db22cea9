#pragma once
// Points and rectangles in pixels: x to the right, y downwards. A rectangle
// holds the pixels Left <= x < Right and Top <= y < Bottom, so one whose
// Right <= Left or Bottom <= Top holds none.

namespace sonolog::gfx {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// A width and a height, as the platform names them.
struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// The pixels both rectangles hold; an empty rectangle when they share none.
TRect IntersectRect(const TRect& A, const TRect& B);

} // namespace sonolog::gfx
