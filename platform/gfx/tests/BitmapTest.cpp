/*
 * Checks that a new bitmap is 0 x 0, that resizing keeps overlapping pixels and blackens new ones,
 * that an unchanged size keeps the same storage, and that a refused size throws and leaves the
 * size and pixels untouched.
 */
#include "sonolog/platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include "PictureText.h"
#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {
namespace {

const testing::TLegend Legend{{clBlack, '.'}, {clRed, 'r'}, {clLime, 'g'}};

TEST(BitmapTest, StartsEmpty) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

TEST(BitmapTest, ResizingKeepsTheOverlapAndBlackensTheRest) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  bitmap.Canvas().Brush().SetColor(clRed);
  bitmap.Canvas().FillRect({0, 0, 3, 2});
  bitmap.Canvas().SetPixels(0, 1, clLime);
  bitmap.SetWidth(4);
  bitmap.SetHeight(3);
  // The new fourth column and third row read black, and the lime pixel stays at (0, 1).
  EXPECT_EQ(testing::PictureText(bitmap, Legend), "rrr.\ngrr.\n....\n");
  bitmap.SetWidth(1);
  EXPECT_EQ(testing::PictureText(bitmap, Legend), "r\ng\n.\n");
}

TEST(BitmapTest, SettingTheSameSizeKeepsThePixelsWhereTheyAre) {
  TBitmap bitmap;
  bitmap.SetSize(80, 17);
  const TColor* before = bitmap.ScanLine(0);
  bitmap.SetWidth(80);
  bitmap.SetHeight(17);
  // The same row pointer shows the storage was not reallocated.
  EXPECT_EQ(bitmap.ScanLine(0), before);
}

TEST(BitmapTest, RefusedSizesLeaveTheBitmapAsItWas) {
  TBitmap bitmap;
  bitmap.SetSize(2, 1);
  bitmap.Canvas().SetPixels(1, 0, clRed);
  EXPECT_THROW(bitmap.SetWidth(-1), rtl::ERangeError);
  EXPECT_THROW(bitmap.SetHeight(MaxBitmapSide + 1), rtl::EOutOfMemory);
  // Both sides within the limit, but 16 GiB together.
  EXPECT_THROW(bitmap.SetSize(MaxBitmapSide, MaxBitmapSide), rtl::EOutOfMemory);
  EXPECT_THROW(bitmap.SetSize(16385, 16384), rtl::EOutOfMemory);
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 1);
  EXPECT_EQ(testing::PictureText(bitmap, Legend), ".r\n");
}

TEST(BitmapTest, ScanLineOutsideTheRowsIsARangeError) {
  TBitmap bitmap;
  bitmap.SetSize(1, 2);
  EXPECT_THROW(bitmap.ScanLine(2), rtl::ERangeError);
  EXPECT_THROW(bitmap.ScanLine(-1), rtl::ERangeError);
}

} // namespace
} // namespace sonolog::gfx
