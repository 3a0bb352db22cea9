#pragma once
// A bitmap shown in a terminal that understands 24-bit colour: each text line
// holds two pixel rows, each character is an upper half block whose
// foreground is the upper pixel and whose background is the lower one. A
// bitmap of odd height leaves the lower half of its last line in the
// terminal's own background.
//
// Colours are sent only when they change along a line, and every line ends by
// resetting them and a newline. A caller that redraws in place, as a live
// level display does, moves the cursor up HalfBlockLines(Height) lines before
// writing the next picture.

#include <ostream>

#include "sonolog/platform/gfx/Bitmap.h"

namespace sonolog::gfx {

int HalfBlockLines(int Height);
void WriteHalfBlocks(std::ostream& Out, const TBitmap& Bitmap);

} // namespace sonolog::gfx
