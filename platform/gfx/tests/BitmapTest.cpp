#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include "PictureText.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"

namespace gfx {
namespace {

const testing::TLegend Legend{{clBlack, '.'}, {clRed, 'r'}, {clLime, 'g'}};

TEST(BitmapTest, StartsEmpty) {
  TBitmap Bitmap;
  EXPECT_EQ(Bitmap.Width(), 0);
  EXPECT_EQ(Bitmap.Height(), 0);
}

TEST(BitmapTest, ResizingKeepsTheOverlapAndBlackensTheRest) {
  TBitmap Bitmap;
  Bitmap.SetSize(3, 2);
  Bitmap.Canvas().Brush().SetColor(clRed);
  Bitmap.Canvas().FillRect({0, 0, 3, 2});
  Bitmap.Canvas().SetPixels(0, 1, clLime);
  Bitmap.SetWidth(4);
  Bitmap.SetHeight(3);
  EXPECT_EQ(testing::PictureText(Bitmap, Legend), "rrr.\ngrr.\n....\n");
  Bitmap.SetWidth(1);
  EXPECT_EQ(testing::PictureText(Bitmap, Legend), "r\ng\n.\n");
}

TEST(BitmapTest, SettingTheSameSizeKeepsThePixelsWhereTheyAre) {
  TBitmap Bitmap;
  Bitmap.SetSize(80, 17);
  const TColor* Before = Bitmap.ScanLine(0);
  Bitmap.SetWidth(80);
  Bitmap.SetHeight(17);
  EXPECT_EQ(Bitmap.ScanLine(0), Before);
}

TEST(BitmapTest, RefusedSizesLeaveTheBitmapAsItWas) {
  TBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  Bitmap.Canvas().SetPixels(1, 0, clRed);
  EXPECT_THROW(Bitmap.SetWidth(-1), rtl::ERangeError);
  EXPECT_THROW(Bitmap.SetHeight(MaxBitmapSide + 1), rtl::EOutOfMemory);
  // Both sides within the limit, but 16 GiB together.
  EXPECT_THROW(Bitmap.SetSize(MaxBitmapSide, MaxBitmapSide), rtl::EOutOfMemory);
  EXPECT_THROW(Bitmap.SetSize(16385, 16384), rtl::EOutOfMemory);
  EXPECT_EQ(Bitmap.Width(), 2);
  EXPECT_EQ(Bitmap.Height(), 1);
  EXPECT_EQ(testing::PictureText(Bitmap, Legend), ".r\n");
}

TEST(BitmapTest, ScanLineOutsideTheRowsIsARangeError) {
  TBitmap Bitmap;
  Bitmap.SetSize(1, 2);
  EXPECT_THROW(Bitmap.ScanLine(2), rtl::ERangeError);
  EXPECT_THROW(Bitmap.ScanLine(-1), rtl::ERangeError);
}

} // namespace
} // namespace gfx
