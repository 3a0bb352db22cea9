/*
 * Checks that WriteHalfBlocks prints two pixel rows per terminal line as upper-half blocks. The
 * top pixel sets the foreground and the bottom pixel the background. Colour codes are written only
 * when they change.
 */
#include "sonolog/platform/gfx/HalfBlocks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sonolog/platform/gfx/Canvas.h"

namespace sonolog::gfx {
namespace {

TEST(HalfBlocksTest, TwoRowsPerLineColoursOnlyWhenTheyChange) {
  // Row 0: red red; row 1: white lime; row 2: lime black.
  TBitmap bitmap;
  bitmap.SetSize(2, 3);
  TCanvas& canvas = bitmap.Canvas();
  canvas.SetPixels(0, 0, clRed), canvas.SetPixels(1, 0, clRed);
  canvas.SetPixels(0, 1, clWhite), canvas.SetPixels(1, 1, clLime);
  // Pixel (1,2) is left unset and is expected to print black; the odd last row has no lower pixel,
  // so it gets the default background, \x1b[49m.
  canvas.SetPixels(0, 2, clLime);
  std::ostringstream out;
  WriteHalfBlocks(out, bitmap);
  EXPECT_EQ(out.str(), "\x1b[38;2;255;0;0m\x1b[48;2;255;255;255m\u2580\x1b[48;2;0;255;0m\u2580\x1b[0m\n"
                       "\x1b[49m\x1b[38;2;0;255;0m\u2580\x1b[38;2;0;0;0m\u2580\x1b[0m\n");
  // Lines round up: 3 rows take 2 lines.
  EXPECT_EQ(HalfBlockLines(3), 2);
  EXPECT_EQ(HalfBlockLines(4), 2);
  EXPECT_EQ(HalfBlockLines(0), 0);
}

} // namespace
} // namespace sonolog::gfx
