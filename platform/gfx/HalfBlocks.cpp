#include "platform/gfx/HalfBlocks.h"

#include <optional>
#include <string>

namespace gfx {

namespace {

std::string Rgb(TColor Color) {
  return std::to_string(GetRValue(Color)) + ";" + std::to_string(GetGValue(Color)) + ";" +
         std::to_string(GetBValue(Color)) + "m";
}

} // namespace

int HalfBlockLines(int Height) { return Height / 2 + Height % 2; }

void WriteHalfBlocks(std::ostream& Out, const TBitmap& Bitmap) {
  std::string Text;
  for (int Y = 0; Y < Bitmap.Height(); Y += 2) {
    const TColor* Upper = Bitmap.ScanLine(Y);
    const TColor* Lower = Y + 1 < Bitmap.Height() ? Bitmap.ScanLine(Y + 1) : nullptr;
    std::optional<TColor> Foreground, Background;
    if (Lower == nullptr && Bitmap.Width() > 0) {
      Text += "\x1b[49m";
    }
    for (int X = 0; X < Bitmap.Width(); ++X) {
      if (Foreground != Upper[X]) {
        Foreground = Upper[X];
        Text += "\x1b[38;2;" + Rgb(Upper[X]);
      }
      if (Lower != nullptr && Background != Lower[X]) {
        Background = Lower[X];
        Text += "\x1b[48;2;" + Rgb(Lower[X]);
      }
      Text += "\u2580";
    }
    Text += "\x1b[0m\n";
  }
  Out << Text;
}

} // namespace gfx
