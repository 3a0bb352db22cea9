#pragma once
// Pictures as text, for tests that compare small bitmaps pixel by pixel: each
// pixel becomes the character its colour has in a legend ('?' for a colour
// the legend lacks), rows joined by newlines, so that a failed comparison
// shows the whole picture.

#include <map>
#include <string>

#include "sonolog/platform/gfx/Bitmap.h"

namespace sonolog::gfx::testing {

using TLegend = std::map<TColor, char>;

inline char PixelChar(const TLegend& Legend, TColor Color) {
  const auto found = Legend.find(Color);
  return found == Legend.end() ? '?' : found->second;
}

inline std::string RowText(const TBitmap& Bitmap, int Y, const TLegend& Legend) {
  std::string text;
  for (int x = 0; x < Bitmap.Width(); ++x) {
    text += PixelChar(Legend, Bitmap.ScanLine(Y)[x]);
  }
  return text;
}

inline std::string ColumnText(const TBitmap& Bitmap, int X, const TLegend& Legend) {
  std::string text;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    text += PixelChar(Legend, Bitmap.ScanLine(y)[X]);
  }
  return text;
}

// The rows, each followed by a newline.
inline std::string PictureText(const TBitmap& Bitmap, const TLegend& Legend) {
  std::string text;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    text += RowText(Bitmap, y, Legend) + "\n";
  }
  return text;
}

// A line of pixels written as runs: "K1 G11 S1" is one K, eleven G, one S.
inline std::string Runs(const std::string& Line) {
  std::string text;
  for (std::size_t i = 0; i < Line.size();) {
    std::size_t end = i;
    while (end < Line.size() && Line[end] == Line[i]) {
      ++end;
    }
    text += (text.empty() ? "" : " ") + std::string(1, Line[i]) + std::to_string(end - i);
    i = end;
  }
  return text;
}

} // namespace sonolog::gfx::testing
