/*
 * Turns each pair of bitmap rows into one terminal line of upper half blocks, builds the whole
 * picture in one string and writes it once.
 */
#include "sonolog/platform/gfx/HalfBlocks.h"

#include <optional>
#include <string>

namespace sonolog::gfx {

namespace {

std::string Rgb(TColor Color) {
  return std::to_string(GetRValue(Color)) + ";" + std::to_string(GetGValue(Color)) + ";" +
         std::to_string(GetBValue(Color)) + "m";
}

} // namespace

// Rounds up: a height of 5 takes 3 lines.
int HalfBlockLines(int Height) { return Height / 2 + Height % 2; }

void WriteHalfBlocks(std::ostream& Out, const TBitmap& Bitmap) {
  std::string text;
  for (int y = 0; y < Bitmap.Height(); y += 2) {
    const TColor* upper = Bitmap.ScanLine(y);
    const TColor* lower = y + 1 < Bitmap.Height() ? Bitmap.ScanLine(y + 1) : nullptr;
    // Empty at the start of each line, which follows a reset, so the first pixel always sends its
    // colours.
    std::optional<TColor> foreground, background;
    if (lower == nullptr && Bitmap.Width() > 0) {
      text += "\x1b[49m";
    }
    for (int x = 0; x < Bitmap.Width(); ++x) {
      if (foreground != upper[x]) {
        foreground = upper[x];
        text += "\x1b[38;2;" + Rgb(upper[x]);
      }
      if (lower != nullptr && background != lower[x]) {
        background = lower[x];
        text += "\x1b[48;2;" + Rgb(lower[x]);
      }
      text += "\u2580";
    }
    text += "\x1b[0m\n";
  }
  Out << text;
}

} // namespace sonolog::gfx
