#pragma once
// Pictures as text, for tests that compare small bitmaps pixel by pixel: each
// pixel becomes the character its colour has in a legend ('?' for a colour
// the legend lacks), rows joined by newlines, so that a failed comparison
// shows the whole picture.

#include <map>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace gfx::testing {

using TLegend = std::map<TColor, char>;

inline char PixelChar(const TLegend& Legend, TColor Color) {
  const auto Found = Legend.find(Color);
  return Found == Legend.end() ? '?' : Found->second;
}

inline std::string RowText(const TBitmap& Bitmap, int Y, const TLegend& Legend) {
  std::string Text;
  for (int X = 0; X < Bitmap.Width(); ++X) {
    Text += PixelChar(Legend, Bitmap.ScanLine(Y)[X]);
  }
  return Text;
}

inline std::string ColumnText(const TBitmap& Bitmap, int X, const TLegend& Legend) {
  std::string Text;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    Text += PixelChar(Legend, Bitmap.ScanLine(Y)[X]);
  }
  return Text;
}

// The rows, each followed by a newline.
inline std::string PictureText(const TBitmap& Bitmap, const TLegend& Legend) {
  std::string Text;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    Text += RowText(Bitmap, Y, Legend) + "\n";
  }
  return Text;
}

// A line of pixels written as runs: "K1 G11 S1" is one K, eleven G, one S.
inline std::string Runs(const std::string& Line) {
  std::string Text;
  for (std::size_t I = 0; I < Line.size();) {
    std::size_t End = I;
    while (End < Line.size() && Line[End] == Line[I]) {
      ++End;
    }
    Text += (Text.empty() ? "" : " ") + std::string(1, Line[I]) + std::to_string(End - I);
    I = End;
  }
  return Text;
}

} // namespace gfx::testing
