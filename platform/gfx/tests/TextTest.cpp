// Text on the canvas. The glyphs' shapes depend on the font and on the
// FreeType version, so these tests check what does not: how extents grow,
// which pixels may change, how coverage blends the font colour, and that
// clipping cuts the same picture rather than moving it.

#include "sonolog/platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "sonolog/platform/gfx/FontEngine.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {
namespace {

// A white bitmap whose canvas writes red text on a clear brush.
void Prepare(TBitmap& Bitmap, int Width, int Height) {
  Bitmap.SetSize(Width, Height);
  TCanvas& canvas = Bitmap.Canvas();
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(clWhite);
  canvas.FillRect(Bitmap.BoundsRect());
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.Font().SetName("DejaVu Sans");
  canvas.Font().SetSize(12);
  canvas.Font().SetColor(clRed);
}

// Whether Pixel lies on the way from Back to Fore, channel by channel, as
// blending a coverage between 0 and 255 puts it.
bool IsBlendOf(TColor Pixel, TColor Back, TColor Fore) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int p = int(Pixel >> shift & 0xFF), b = int(Back >> shift & 0xFF), f = int(Fore >> shift & 0xFF);
    if (p < std::min(b, f) || p > std::max(b, f)) return false;
  }
  // All channels must have moved the same part of the way, within rounding.
  double part = -1;
  for (int shift = 0; shift < 24; shift += 8) {
    const int p = int(Pixel >> shift & 0xFF), b = int(Back >> shift & 0xFF), f = int(Fore >> shift & 0xFF);
    if (b == f) continue;
    const double here = double(p - b) / (f - b);
    if (part >= 0 && std::abs(here - part) > 2.0 / 255) return false;
    part = here;
  }
  return true;
}

int Count(const TBitmap& Bitmap, TColor Color) {
  int n = 0;
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) n += Bitmap.ScanLine(y)[x] == Color;
  return n;
}

TEST(FontTest, SizeAndHeightAreOneValueInPointsAndPixels) {
  TFont font;
  EXPECT_EQ(font.Name(), "Tahoma");
  EXPECT_EQ(font.Height(), -11);
  EXPECT_EQ(font.Size(), 8);
  EXPECT_EQ(font.Style(), 0);
  EXPECT_EQ(font.Color(), clWindowText);
  const struct { int Size, Height; } cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {1, -1}, {0, 0}, {-15, 20}};
  for (const auto& c : cases) {
    font.SetSize(c.Size);
    EXPECT_EQ(font.Height(), c.Height) << c.Size;
    font.SetHeight(c.Height);
    EXPECT_EQ(font.Size(), c.Size) << c.Height;
  }
  // A height pixels of the cell reads back as a negative size, as on the
  // platform; one point in between rounds.
  font.SetHeight(-15);
  EXPECT_EQ(font.Size(), 11);
  font.SetHeight(-11);
  for (const int bad : {MaxFontHeight + 1, -MaxFontHeight - 1, INT32_MAX, INT32_MIN}) {
    EXPECT_THROW(font.SetHeight(bad), rtl::ERangeError) << bad;
    EXPECT_THROW(font.SetSize(bad), rtl::ERangeError) << bad;
  }
  EXPECT_EQ(font.Height(), -11);
  font.SetStyle(fsBold | fsStrikeOut | 0x80);
  EXPECT_EQ(font.Style(), fsBold | fsStrikeOut);
}

TEST(FontTest, EachChangeCallsOnChangeOnceAndAssignKeepsTheOwnHandler) {
  TFont font, other;
  int changes = 0, otherChanges = 0;
  font.SetOnChange([&changes] { ++changes; });
  other.SetOnChange([&otherChanges] { ++otherChanges; });
  font.SetName("DejaVu Serif");
  font.SetSize(12);
  font.SetStyle(fsItalic);
  font.SetColor(clNavy);
  EXPECT_EQ(changes, 4);
  // Setting what it holds changes nothing.
  font.SetName("DejaVu Serif");
  font.SetHeight(-16);
  font.SetStyle(fsItalic);
  font.SetColor(clNavy);
  EXPECT_THROW(font.SetHeight(MaxFontHeight + 1), rtl::ERangeError);
  EXPECT_EQ(changes, 4);
  other.Assign(font);
  EXPECT_EQ(otherChanges, 1);
  EXPECT_EQ(other.Name(), "DejaVu Serif");
  EXPECT_EQ(other.Height(), -16);
  EXPECT_EQ(other.Style(), fsItalic);
  EXPECT_EQ(other.Color(), clNavy);
  other.Assign(font);
  EXPECT_EQ(otherChanges, 1);
  EXPECT_EQ(changes, 4);
}

TEST(TextTest, ExtentsGrowWithTheTextAndTheSizeAndEmptyTextIsZeroWide) {
  TCanvas canvas; // measuring needs no surface
  canvas.Font().SetName("DejaVu Sans");
  canvas.Font().SetSize(10);
  EXPECT_EQ(canvas.TextWidth(""), 0);
  const int one = canvas.TextWidth("Level");
  EXPECT_GT(one, 0);
  EXPECT_GT(canvas.TextWidth("Level meter"), one);
  const int height = canvas.TextHeight("Level");
  EXPECT_GT(height, 0);
  // The cell's height is the font's, whatever the text.
  EXPECT_EQ(canvas.TextHeight(""), height);
  EXPECT_EQ(canvas.TextHeight("gÄ|"), height);
  EXPECT_EQ(canvas.TextExtent("Level"), (TSize{one, height}));
  EXPECT_EQ(canvas.TextExtent(""), (TSize{0, height}));

  canvas.Font().SetSize(30);
  EXPECT_GT(canvas.TextWidth("Level"), 2 * one);
  EXPECT_GT(canvas.TextHeight("Level"), 2 * height);
  // A positive height asks for the whole cell.
  canvas.Font().SetHeight(40);
  EXPECT_NEAR(canvas.TextHeight("Level"), 40, 1);
  // Faces are cached per size: going back gives the first answer again.
  canvas.Font().SetSize(10);
  EXPECT_EQ(canvas.TextWidth("Level"), one);
  EXPECT_EQ(canvas.TextHeight("Level"), height);
}

TEST(TextTest, StylesAndNamesChooseTheFace) {
  TCanvas canvas;
  canvas.Font().SetName("DejaVu Sans");
  canvas.Font().SetSize(20);
  const int regular = canvas.TextWidth("Recording");
  canvas.Font().SetStyle(fsBold);
  EXPECT_GT(canvas.TextWidth("Recording"), regular);
  // Underline and strike-out are drawn lines and take no room.
  canvas.Font().SetStyle(fsUnderline | fsStrikeOut);
  EXPECT_EQ(canvas.TextWidth("Recording"), regular);
  canvas.Font().SetStyle(0);
  canvas.Font().SetName("DejaVu Sans Mono");
  EXPECT_EQ(canvas.TextWidth("iiii"), canvas.TextWidth("MMMM"));
  // A name fontconfig does not know gets its best match, not an error.
  canvas.Font().SetName("No Such Family Anywhere");
  EXPECT_GT(canvas.TextWidth("Recording"), 0);
  canvas.Font().SetName("");
  EXPECT_GT(canvas.TextWidth("Recording"), 0);
}

TEST(TextTest, GlyphsBlendTheFontColourInsideTheCellAndLeaveEveryOtherPixel) {
  TBitmap bitmap;
  Prepare(bitmap, 120, 40);
  TCanvas& canvas = bitmap.Canvas();
  const TSize cell = canvas.TextExtent("Hello");
  canvas.TextOut(5, 4, "Hello");
  int red = 0, blended = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor pixel = bitmap.ScanLine(y)[x];
      const bool inside = x >= 5 && x < 5 + cell.cx && y >= 4 && y < 4 + cell.cy;
      if (!inside) {
        ASSERT_EQ(pixel, clWhite) << x << "," << y;
        continue;
      }
      ASSERT_TRUE(IsBlendOf(pixel, clWhite, clRed)) << std::hex << pixel << " at " << std::dec << x << "," << y;
      red += pixel == clRed;
      blended += pixel != clRed && pixel != clWhite;
    }
  }
  // The stems of H, l and l cover whole pixels; their edges are antialiased.
  EXPECT_GT(red, 20);
  EXPECT_GT(blended, 0);
  EXPECT_EQ(canvas.PenPos(), (TPoint{5 + cell.cx, 4}));
}

TEST(TextTest, ASolidBrushFillsTheCellAndAClearOneLeavesTheBackground) {
  TBitmap bitmap;
  Prepare(bitmap, 120, 40);
  TCanvas& canvas = bitmap.Canvas();
  const TSize cell = canvas.TextExtent("Hello");
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(clLime);
  canvas.TextOut(5, 4, "Hello");
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor pixel = bitmap.ScanLine(y)[x];
      const bool inside = x >= 5 && x < 5 + cell.cx && y >= 4 && y < 4 + cell.cy;
      if (inside) {
        ASSERT_TRUE(IsBlendOf(pixel, clLime, clRed)) << x << "," << y;
      } else {
        ASSERT_EQ(pixel, clWhite) << x << "," << y;
      }
    }
  }
  // The cell's first row lies above every capital.
  for (int x = 5; x < 5 + cell.cx; ++x) EXPECT_EQ(bitmap.ScanLine(4)[x], clLime) << x;
  EXPECT_GT(Count(bitmap, clRed), 20);

  // Empty text has an empty cell: the brush fills nothing.
  TBitmap empty;
  Prepare(empty, 10, 10);
  empty.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  empty.Canvas().Brush().SetColor(clLime);
  empty.Canvas().TextOut(2, 2, "");
  EXPECT_EQ(Count(empty, clWhite), 100);
  EXPECT_EQ(empty.Canvas().PenPos(), (TPoint{2, 2}));
}

TEST(TextTest, UnderlineAndStrikeOutAddLinesOfTheFontColourAcrossTheCell) {
  TBitmap plain, lined;
  Prepare(plain, 140, 40);
  Prepare(lined, 140, 40);
  plain.Canvas().TextOut(2, 2, "Hello");
  lined.Canvas().Font().SetStyle(fsUnderline | fsStrikeOut);
  lined.Canvas().TextOut(2, 2, "Hello");
  const int width = plain.Canvas().TextWidth("Hello");
  // Each line is a full row of the cell in the font colour; the plain text
  // has no such row, since its letters have gaps.
  int fullRows = 0;
  for (int y = 0; y < lined.Height(); ++y) {
    bool full = true;
    for (int x = 2; x < 2 + width; ++x) full = full && lined.ScanLine(y)[x] == clRed;
    fullRows += full;
    bool plainFull = true;
    for (int x = 2; x < 2 + width; ++x) plainFull = plainFull && plain.ScanLine(y)[x] == clRed;
    EXPECT_FALSE(plainFull) << y;
  }
  EXPECT_GE(fullRows, 2);
  // The lines add to the glyphs and take none of their pixels away.
  for (int y = 0; y < plain.Height(); ++y)
    for (int x = 0; x < plain.Width(); ++x) {
      if (plain.ScanLine(y)[x] == clRed) {
        ASSERT_EQ(lined.ScanLine(y)[x], clRed) << x << "," << y;
      }
    }
  EXPECT_EQ(lined.Canvas().PenPos(), plain.Canvas().PenPos());
}

// The pixels of Small equal those of Large from (DX, DY) on.
void ExpectSameWindow(const TBitmap& Small, const TBitmap& Large, int DX, int DY) {
  for (int y = 0; y < Small.Height(); ++y)
    for (int x = 0; x < Small.Width(); ++x)
      ASSERT_EQ(Small.ScanLine(y)[x], Large.ScanLine(y + DY)[x + DX]) << x << "," << y;
}

TEST(TextTest, ClippingCutsThePictureAtTheBitmapsEdgesAndAtTheClipRectangle) {
  TBitmap large;
  Prepare(large, 200, 80);
  large.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  large.Canvas().Brush().SetColor(clLime);
  large.Canvas().Font().SetStyle(fsUnderline);
  large.Canvas().TextOut(20, 20, "Wave");
  ASSERT_GT(Count(large, clRed), 0);

  const struct { int X, Y; } places[] = {{-7, -9}, {10, 6}, {-30, 10}, {5, -15}};
  for (const auto& place : places) {
    SCOPED_TRACE(std::to_string(place.X) + "," + std::to_string(place.Y));
    TBitmap small;
    Prepare(small, 24, 12);
    small.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    small.Canvas().Brush().SetColor(clLime);
    small.Canvas().Font().SetStyle(fsUnderline);
    small.Canvas().TextOut(place.X, place.Y, "Wave");
    ExpectSameWindow(small, large, 20 - place.X, 20 - place.Y);
  }

  // Far outside, and at the ends of int, nothing is drawn and nothing wraps.
  TBitmap far;
  Prepare(far, 8, 8);
  far.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  for (const auto& [x, y] : {std::pair{INT32_MAX - 3, 0}, {INT32_MIN, 0}, {0, INT32_MAX - 2}, {0, INT32_MIN}})
    far.Canvas().TextOut(x, y, "Wave");
  EXPECT_EQ(Count(far, clWhite), 64);

  // A canvas with an origin and a clip rectangle draws the same picture,
  // moved, and only inside the rectangle.
  TBitmap clipped;
  Prepare(clipped, 200, 80);
  TCanvas canvas(&clipped);
  canvas.SetSurface(&clipped, {10, 5}, TRect{25, 22, 50, 40});
  canvas.Brush().SetColor(clLime);
  canvas.Font().SetName("DejaVu Sans");
  canvas.Font().SetSize(12);
  canvas.Font().SetColor(clRed);
  canvas.Font().SetStyle(fsUnderline);
  canvas.TextOut(10, 15, "Wave");
  for (int y = 0; y < clipped.Height(); ++y) {
    for (int x = 0; x < clipped.Width(); ++x) {
      const bool inside = x >= 25 && x < 50 && y >= 22 && y < 40;
      ASSERT_EQ(clipped.ScanLine(y)[x], inside ? large.ScanLine(y)[x] : clWhite) << x << "," << y;
    }
  }
}

TEST(TextTest, DrawingNeedsASurfaceAndMeasuringDoesNot) {
  TCanvas canvas;
  EXPECT_THROW(canvas.TextOut(0, 0, "x"), rtl::EInvalidOperation);
  EXPECT_GT(canvas.TextWidth("x"), 0);
}

TEST(TextTest, Utf8IsDecodedAndMalformedBytesStandForTheReplacementCharacter) {
  const struct {
    const char* Name;
    std::string Text;
    std::u32string Codes;
  } cases[] = {
      {"ascii", "Ab", U"Ab"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x8E\xA4", U"\U0001F3A4"},
      {"lone continuation", "\x80z", U"\uFFFDz"},
      {"truncated at the end", "a\xE2\x82", U"a\uFFFD"},
      {"truncated before ascii", "\xE2x", U"\uFFFDx"},
      {"overlong", "\xC0\xAF", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"beyond Unicode", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"invalid lead", "\xFF!", U"\uFFFD!"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::DecodeUtf8(c.Text), c.Codes) << c.Name;

  // Text in another script measures and draws like any other.
  TBitmap bitmap;
  Prepare(bitmap, 100, 30);
  EXPECT_GT(bitmap.Canvas().TextWidth("Größe"), bitmap.Canvas().TextWidth("Gr"));
  bitmap.Canvas().TextOut(1, 1, "Größe \xFF");
  EXPECT_GT(Count(bitmap, clRed), 0);
}

TEST(TextDeathTest, AMachineWithoutAnyFontRaisesAClearError) {
  // The child starts afresh, so that fontconfig reads the empty configuration
  // rather than the one this process has loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "sonolog-no-fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        TCanvas Canvas;
        try {
          Canvas.TextWidth("x");
        } catch (const EFontError& e) {
          std::cerr << e.Message() << std::endl;
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "No font is installed: fontconfig found none for 'Tahoma'");
  std::filesystem::remove(config);
}

} // namespace
} // namespace sonolog::gfx
